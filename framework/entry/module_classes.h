#pragma once
// The module's static class objects, by their registration nodes, and the two registration
// steps that make class objects at registration time. LinkRegistrationLists
// (registration_order.h) links the nodes in the module's order.
#include "framework/entry/registration_nodes.h"

namespace Pressora::Registration {

// Calculation functions.
ZELClassObject& BPAlignClass();
ZELClassObject& BPAverageClass();
ZELClassObject& BPShowAverageClass();
ZELClassObject& BPRegionClass();
ZELClassObject& BPAnalysisClass();
ZELClassObject& CommentClass();
// The channel calculation and its settings class.
ZELClassObject& ChanCalcClass();
ZELClassObject& ChanCalcSettingsClass();
// Named message classes.
ORV::LinkedClassObject& CopyToTabulonMessageClass();
ORV::LinkedClassObject& ClearAnalysisMessageClass();
ORV::LinkedClassObject& AnalyzeMessageClass();

}  // namespace Pressora::Registration

// Registers the document class and the three view classes with the class registry.
void RegisterDocumentAndViewClasses();
// Registers the module's unit-test object with the host's unit-test registry.
void RegisterUnitTest();

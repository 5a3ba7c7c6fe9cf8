/*
 * Holds two intrusive lists that grow at the head, so linking A, then B walks as B, A.
 */
#include "framework/entry/registration_nodes.h"

namespace {
constinit ZELClassObject* gClassObjects = nullptr;
constinit ORV::LinkedClassObject* gMessageClasses = nullptr;
}  // namespace

ZELClassObject* ClassObjectListHead() noexcept { return gClassObjects; }
ORV::LinkedClassObject* MessageClassListHead() noexcept { return gMessageClasses; }

void LinkClassObject(ZELClassObject& node) noexcept {
  // The old head is saved before it is replaced; linking a node twice would make a cycle.
  node.next = gClassObjects;
  gClassObjects = &node;
}

void LinkMessageClass(ORV::LinkedClassObject& node) noexcept {
  node.next = gMessageClasses;
  gMessageClasses = &node;
}

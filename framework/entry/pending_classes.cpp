// The module's static class objects: the calculation functions' class objects over their
// descriptors and parameter tables, the channel calculation's two class objects (the module
// document's, document/chancalc/chancalc_classes.cpp) and the named messages' classes.
#include "framework/calc/calc_class.h"
#include "framework/entry/module_classes.h"
#include "framework/messages/named_messages.h"
#include "analysis/align/bpalign.h"
#include "analysis/average/bpaverage.h"
#include "analysis/comments/comment_enum.h"
#include "analysis/measure/bpanalysis.h"
#include "analysis/showaverage/bpshowaverage.h"
#include "analysis/region/bpregion.h"

namespace Pressora::Registration {

ZELClassObject& BPAlignClass() { return BPEnums::BPAlignClassObject(); }
ZELClassObject& BPAverageClass() { return BPEnums::BPAverageClassObject(); }
ZELClassObject& BPShowAverageClass() { return BPEnums::BPShowAverageClassObject(); }
ZELClassObject& BPRegionClass() { return BPEnums::BPRegionClassObject(); }
ZELClassObject& BPAnalysisClass() { return BPEnums::BPAnalysisClassObject(); }
ZELClassObject& CommentClass() { return Pressora::Comments::CommentEnumClassObject(); }
ORV::LinkedClassObject& CopyToTabulonMessageClass() { return Pressora::Messages::CopyToTabulonMessage(); }
ORV::LinkedClassObject& ClearAnalysisMessageClass() { return Pressora::Messages::ClearAnalysisMessage(); }
ORV::LinkedClassObject& AnalyzeMessageClass() { return Pressora::Messages::AnalyzeMessage(); }

}  // namespace Pressora::Registration

// RegisterDocumentAndViewClasses and RegisterUnitTest are in framework/registration/.

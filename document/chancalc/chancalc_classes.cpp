// The two static class objects of the channel calculation and their registration nodes.
#include "document/chancalc/chancalc.h"
#include "framework/calc/chancalc_class.h"
#include "framework/entry/module_classes.h"

namespace Pressora {

namespace {

// String 119 "Pressora" and 120 "Show measurements from the Pressora extension in a channel".
constexpr UINT kNameId = 119;
constexpr UINT kDescriptionId = 120;

constinit CalcEnums::ChanCalcDescriptor gDescriptor{kNameId,     kDescriptionId, 0, &GUID_ChanCalcClass,
                                                    kChanCalcSubId, kChanCalcSettingsSubId};
constinit CalcEnums::CalcClass<ChanCalc>::SettingsClass gSettingsClass{&gDescriptor};
constinit CalcEnums::CalcClass<ChanCalc> gCalcClass{&gDescriptor, &gSettingsClass};

}  // namespace

ICalculationClass* ChanCalcClassObject() noexcept { return &gCalcClass; }

}  // namespace Pressora

// The module's registration list names these in place of the stand-ins of
// framework/entry/pending_classes.cpp.
namespace Pressora::Registration {

ZELClassObject& ChanCalcClass() { return Pressora::gCalcClass; }
ZELClassObject& ChanCalcSettingsClass() { return Pressora::gSettingsClass; }

}  // namespace Pressora::Registration

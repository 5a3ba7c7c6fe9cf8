#pragma once
// The module over a started host (tests/support/module_host.h) with prime_lv opened as a host
// document with its module document, and the module's channel calculation put on new channels.
#include <string>

#include "chancalc/table.h"
#include "document/chancalc/chancalc.h"
#include "support/module_host.h"

namespace chancalctest {

using quellmar::Ref;
using quellmar::RecordingDocument;

class WithHost : public testsupport::ModuleHost {
 protected:
  // Opens prime_lv (LVP first, AoP second) as a host document with the module's document; null
  // when that fails.
  Pressora::Doc* OpenPrimeLv() {
    auto recording = Import("ventricular/prime_lv", {L"LVP", L"AoP"});
    if (!recording.records.empty()) interval_ = recording.records[0].sample_interval_s;
    return Open(Document(std::move(recording), L"prime_lv"));
  }

  IUnknown* Recording() const { return static_cast<IKymarDocument*>(recording_.get()); }

  // A new heap settings object with one reference for the caller.
  static Ref<IPersistObject> Settings(int32_t type, double minimum, double maximum, bool autoScale = false) {
    auto* s = new Pressora::ChanCalcSettings;
    s->measurementType = type;
    s->outputMinimum = minimum;
    s->outputMaximum = maximum;
    s->autoScale = autoScale;
    s->AddRef();
    return Ref<IPersistObject>::Adopt(s);
  }

  // Puts a module calculation on a new channel of the recording; the channel, or -1.
  LONG PutCalculation(int32_t type, double minimum, double maximum, HRESULT* result = nullptr) {
    const LONG channel = recording_->AddChannel({L"", L""});
    HRESULT hr = recording_->calculations().Set(channel, Pressora::ChanCalcClassId(),
                                                Settings(type, minimum, maximum).get());
    if (result) *result = hr;
    return SUCCEEDED(hr) ? channel : -1;
  }

  double interval_ = 0.0;  // prime_lv's sample interval, seconds
};

}  // namespace chancalctest

#pragma once
// A started host (tests/support/module_host.h) with only the module document's class
// registered, and recordings opened as host documents with a module document each.
#include <string>
#include <vector>

#include "support/module_host.h"

namespace doctest {

using quellmar::Ref;
using quellmar::RecordingDocument;

class WithDocHost : public testsupport::ModuleHost {
 protected:
  void Prepare() override {
    ASSERT_NO_FATAL_FAILURE(RegisterDocumentClass());
    host_.workspace().SetupClasses();
  }

  // A recording of `channels` channels ("Ch 0", ...) and one record per entry of `lengths`
  // (sample i of channel c is c * 1000 + i), not opened yet.
  Ref<RecordingDocument> MakeRecording(int channels, std::vector<LONG> lengths) {
    Ref<RecordingDocument> r = host_.workspace().MakeRecording(L"doc test");
    for (int c = 0; c < channels; ++c) r->AddChannel(quellmar::ChannelSpec{L"Ch " + std::to_wstring(c), L"mmHg"});
    for (LONG n : lengths) {
      quellmar::RecordSpec rec;
      rec.sample_interval_s = 0.001;
      for (int c = 0; c < channels; ++c) {
        std::vector<float> v(static_cast<size_t>(n));
        for (LONG i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(c * 1000 + i);
        rec.channels.push_back(std::move(v));
      }
      r->AppendRecord(std::move(rec));
    }
    return r;
  }

  // Opens `recording` as a host document; its module document (announced: first update done).
  Pressora::Doc* Open(Ref<RecordingDocument> recording) { return ModuleHost::Open(recording, L""); }
};

}  // namespace doctest

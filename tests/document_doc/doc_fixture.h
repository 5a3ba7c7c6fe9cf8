#pragma once
// A started host with the module document's class registered, and recordings opened as host
// documents with a module document each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doc/doc.h"
#include "framework/entry/module_ids.h"
#include "framework/registration/document_registration.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "host.h"
#include "recording/recording_document.h"

namespace doctest {

using quellmar::Ref;
using quellmar::RecordingDocument;

class WithDocHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
    IZELClassObject* cls = NewModuleDocumentClass(static_cast<LONG>(MsgIdClass<CVPDocGUID, 0>::Id()));
    cls->AddRef();
    ASSERT_EQ(GetClassRegistry()->RegisterClassObject(cls), S_OK);
    cls->Release();
    host_.workspace().SetupClasses();
  }
  void TearDown() override {
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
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
  Pressora::Doc* Open(Ref<RecordingDocument> recording) {
    std::wstring error;
    EXPECT_EQ(host_.workspace().OpenRecording(L"", recording, nullptr, &error), S_OK) << quellmar::Narrow(error);
    auto docs = host_.workspace().Documents();
    if (docs.empty() || !docs.back().document) return nullptr;
    Pressora::IDocInterface* face = nullptr;
    if (FAILED(docs.back().document->QueryInterface(iid_of<Pressora::IDocInterface>::value,
                                                    reinterpret_cast<void**>(&face))))
      return nullptr;
    face->Release();  // the host holds the document
    return static_cast<Pressora::Doc*>(face);
  }

  quellmar::Host host_;
  std::vector<std::string> lines_;
};

}  // namespace doctest

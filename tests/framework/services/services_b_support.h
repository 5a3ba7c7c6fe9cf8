#pragma once
// A started host with one recording document, closed and released before the host's audit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "recording/recording_document.h"

namespace servicesbtest {

class WithRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([](const std::string&) {});
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Recording");
  }
  void TearDown() override {
    if (doc_) doc_->Close();
    doc_ = nullptr;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  // The document as the module receives it.
  IUnknown* HostObject() { return static_cast<IKymarDocument*>(doc_.get()); }
  IKymarChildDataStore* Store() { return static_cast<IKymarChildDataStore*>(doc_.get()); }
  IKymarChannelList* List() { return static_cast<IKymarChannelList*>(doc_.get()); }
  DWORD PreviewSourceId() { return host_.framework().MakeId(ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0); }

  quellmar::Host host_;
  quellmar::Ref<quellmar::RecordingDocument> doc_;
};

}  // namespace servicesbtest

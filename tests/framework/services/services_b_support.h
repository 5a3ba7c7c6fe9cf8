#pragma once
// A started host with one recording document, closed and released before the host's audit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "support/host_test.h"
#include "recording/recording_document.h"

namespace servicesbtest {

class WithRecording : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Recording");
  }
  void TearDown() override {
    if (doc_) doc_->Close();
    doc_ = nullptr;
    HostTest::TearDown();
  }
  // The document as the module receives it.
  IUnknown* HostObject() { return static_cast<IKymarDocument*>(doc_.get()); }
  IKymarChildDataStore* Store() { return static_cast<IKymarChildDataStore*>(doc_.get()); }
  IKymarChannelList* List() { return static_cast<IKymarChannelList*>(doc_.get()); }
  DWORD PreviewSourceId() { return host_.framework().MakeId(ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0); }

  quellmar::Ref<quellmar::RecordingDocument> doc_;
};

}  // namespace servicesbtest

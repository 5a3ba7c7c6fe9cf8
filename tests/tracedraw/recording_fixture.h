#pragma once
// A started host with a recording of two channels, pressure (mmHg) {0, 4, 2, 8, 6, 1} and flow
// {3, 3, 3, 3, 3, 3}, and a second record of pressure only, and a position map over it (one
// sample a column, no gaps) that drawers attach to.
#include <gtest/gtest.h>

#include <cmath>

#include "quellmar/recordmap.h"
#include "recording/recording_document.h"
#include "support/host_test.h"

namespace tracetest {

class RecordingTest : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Traces");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    doc_->AddChannel({L"Flow", L"l/min"});
    doc_->AppendRecord({0.001, NAN, {{0, 4, 2, 8, 6, 1}, {3, 3, 3, 3, 3, 3}}});
    doc_->AppendRecord({0.001, NAN, {{5, 5, 5, 5}}});
    auto maps = quellmar::QueryAs<IKymarRecordMaps>(static_cast<IKymarDataDocument*>(doc_.get()));
    ASSERT_TRUE(maps);
    ASSERT_EQ(maps->CreatePixMap(0, map_.Out()), S_OK);
  }
  void TearDown() override {
    map_.Reset();
    doc_.Reset();
    HostTest::TearDown();
  }

  quellmar::Ref<quellmar::RecordingDocument> doc_;
  quellmar::Ref<IRecordDataPixMap> map_;
};

}  // namespace tracetest

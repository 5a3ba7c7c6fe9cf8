#pragma once
// A started host per test with the module's analysis functions registered (BPRegion, BPAlign,
// BPAverage, BPAnalysis) and its calculation service; recording documents from samples or from
// the real recordings; evaluation of expression texts over one record, reading the averaging
// stream's event objects and the measurement stream's records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/average/bpaverage.h"
#include "analysis/measure/bpanalysis.h"
#include "analysis/region/bpregion.h"
#include "engine/calc_service.h"
#include "host.h"
#include "support/host_test.h"
#include "import/import.h"
#include "quellmar/engine.h"
#include "recording/recording_document.h"

namespace b1 {

using quellmar::Ref;

class HostFixture : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    for (ICalcEnumClass2* c : {BPEnums::BPRegionClass(), BPEnums::BPAlignClass(), BPEnums::BPAverageClass(),
                               BPEnums::BPAnalysisClass()})
      ASSERT_EQ(host_.framework().RegisterClassObject(c), S_OK);
  }
  void TearDown() override {
    service_ = nullptr;
    for (auto& d : docs_) d->Close();
    docs_.clear();
    HostTest::TearDown();
  }

  // A document of one record with the given channels (titles Ch1, ...; unit mmHg).
  IUnknown* MakeDocument(std::vector<std::vector<float>> channels, double interval) {
    auto doc = quellmar::RecordingDocument::Create(&host_.framework(), L"Test recording");
    for (size_t c = 0; c < channels.size(); ++c) {
      quellmar::ChannelSpec spec;
      spec.title = L"Ch" + std::to_wstring(c + 1);
      spec.unit = L"mmHg";
      doc->AddChannel(spec);
    }
    quellmar::RecordSpec spec;
    spec.sample_interval_s = interval;
    spec.channels = std::move(channels);
    doc->AppendRecord(std::move(spec));
    docs_.push_back(doc);
    return static_cast<IKymarDocument*>(doc.get());
  }
  // A document of a real recording's chosen signals; null when it cannot be read.
  IUnknown* ImportDocument(const std::filesystem::path& header, const quellmar::import::Selection& sel) {
    auto rec = quellmar::import::ImportWfdb(header, sel);
    auto doc = quellmar::DocumentFromImport(&host_.framework(), L"recording", std::move(rec));
    docs_.push_back(doc);
    return static_cast<IKymarDocument*>(doc.get());
  }

  quellmar::engine::CalcService* Service() {
    if (!service_) {
      service_ = quellmar::engine::FindCalcService(host_.framework());
      if (!service_) service_ = quellmar::engine::InstallCalcService(host_.framework());
    }
    return service_.get();
  }

  // An evaluator of `text` begun on record 0 (null with a failure when it cannot be).
  Ref<ICalcEnum> Begin(IUnknown* doc, const std::wstring& text, double interval) {
    Ref<ICalcEnum> e;
    EXPECT_EQ(Service()->CreateEnum(doc, e.Out()), S_OK);
    if (!e) return e;
    DWORD flags = 0;
    HRESULT hr = e->SetNumericParams(quellmar::HostString(text).get(), &flags);
    EXPECT_EQ(hr, S_OK) << std::string(text.begin(), text.end());
    if (FAILED(hr)) return nullptr;
    hr = e->BeginRecord(0, 0, nullptr, nullptr, interval, 0);
    EXPECT_EQ(hr, S_OK) << std::string(text.begin(), text.end());
    if (FAILED(hr)) return nullptr;
    return e;
  }

  // Every record of an event stream (IEnumEventEx) of `text`, read in blocks of three.
  template <class Record>
  std::vector<Record> Events(IUnknown* doc, const std::wstring& text, double interval) {
    std::vector<Record> out;
    Ref<ICalcEnum> e = Begin(doc, text, interval);
    if (!e) return out;
    IEnumEventEx* events = nullptr;
    EXPECT_EQ(e->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(&events)), S_OK);
    if (!events) return out;
    LONG size = 0;
    events->GetRecordSize(&size);
    EXPECT_EQ(size, static_cast<LONG>(sizeof(Record)));
    for (int guard = 0; guard < 100000; ++guard) {
      Record block[3];
      ULONG count = 0;
      LONG reached = 0;
      HRESULT hr = events->Next(static_cast<LONG>(sizeof block), CALC_NO_LIMIT, block, &count, &reached);
      for (ULONG i = 0; i < count; ++i) out.push_back(block[i]);
      if (hr != S_OK || (count == 0 && reached == CALC_NO_LIMIT)) break;
      if (count == 0) {
        ADD_FAILURE() << "no progress at " << reached;
        break;
      }
    }
    events->Release();
    e->EndRecord();
    return out;
  }

  // Every averaged waveform of an averaging expression, with the records' positions.
  struct Average {
    LONG position;
    BPEnums::AverageEventRef event;
  };
  std::vector<Average> Averages(IUnknown* doc, const std::wstring& text, double interval) {
    std::vector<Average> out;
    Ref<ICalcEnum> e = Begin(doc, text, interval);
    if (!e) return out;
    IEnumEventObjectEx* objects = nullptr;
    EXPECT_EQ(e->QueryInterface(iid_of<IEnumEventObjectEx>::value, reinterpret_cast<void**>(&objects)), S_OK);
    if (!objects) return out;
    for (int guard = 0; guard < 100000; ++guard) {
      CalcEventObjectRecord block[2];
      ULONG count = 0;
      LONG reached = 0;
      HRESULT hr = objects->Next(2, CALC_NO_LIMIT, block, &count, &reached);
      for (ULONG i = 0; i < count; ++i) {
        BPEnums::BPAverageEvent* ev = BPEnums::BPAverageEvent::From(block[i].object);
        EXPECT_TRUE(ev);
        out.push_back({block[i].position, BPEnums::AverageEventRef(ev)});
        block[i].object->Release();
      }
      if (hr != S_OK || count == 0) break;
    }
    objects->Release();
    e->EndRecord();
    return out;
  }

  std::vector<Ref<quellmar::RecordingDocument>> docs_;
  Ref<quellmar::engine::CalcService> service_;
};

// The settings of a whole-record analysis of channel 1 of `samples` samples.
inline BPSettings Settings(bool arterial, LONG samples) {
  BPSettings s;
  s.SetDefaults();
  s.pressureType = arterial ? 1 : 0;
  s.regionEndSample = samples;
  return s;
}

inline std::wstring Text(const ORV::String& s) { return std::wstring(s.c_str()); }

}  // namespace b1

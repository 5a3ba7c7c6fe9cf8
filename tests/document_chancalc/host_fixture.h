#pragma once
// A started host with the module attached and registered (its document class, calculation
// functions, channel calculation and named messages), and prime_lv opened as a host document
// with its module document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chancalc/table.h"
#include "document/chancalc/chancalc.h"
#include "document/doc/doc.h"
#include "framework/entry/module_ids.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "host.h"
#include "import/import.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" HRESULT DllRegisterClassObjects(IUnknown* hostObject);

namespace chancalctest {

using quellmar::Ref;
using quellmar::RecordingDocument;

class WithHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
    ASSERT_TRUE(DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
    ASSERT_EQ(DllRegisterClassObjects(nullptr), S_OK);
    host_.workspace().SetupClasses();
  }
  void TearDown() override {
    doc_ = nullptr;
    recording_ = nullptr;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
    DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr);
  }

  // Opens prime_lv (LVP first, AoP second) as a host document with the module's document; null
  // when that fails.
  Pressora::Doc* OpenPrimeLv() {
    quellmar::import::Selection selection{quellmar::import::SignalSelector::ByTitle(L"LVP"),
                                          quellmar::import::SignalSelector::ByTitle(L"AoP")};
    auto recording = quellmar::import::ImportWfdb(
        std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv", selection);
    if (!recording.records.empty()) interval_ = recording.records[0].sample_interval_s;
    recording_ = quellmar::DocumentFromImport(&host_.framework(), L"prime_lv", std::move(recording));
    std::wstring error;
    EXPECT_EQ(host_.workspace().OpenRecording(L"Pressora Document", recording_, nullptr, &error), S_OK)
        << quellmar::Narrow(error);
    auto documents = host_.workspace().Documents();
    if (documents.empty() || !documents.back().document) return nullptr;
    Pressora::IDocInterface* face = nullptr;
    if (FAILED(documents.back().document->QueryInterface(iid_of<Pressora::IDocInterface>::value,
                                                         reinterpret_cast<void**>(&face))) ||
        !face)
      return nullptr;
    face->Release();  // the workspace holds the document
    doc_ = static_cast<Pressora::Doc*>(face);
    return doc_;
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

  quellmar::Host host_;
  std::vector<std::string> lines_;
  Ref<RecordingDocument> recording_;
  Pressora::Doc* doc_ = nullptr;
  double interval_ = 0.0;  // prime_lv's sample interval, seconds
};

}  // namespace chancalctest

#pragma once
// A started host with the module attached and registered (its document class, calculation
// functions, channel calculation and named messages), and real recordings opened as host
// documents, each with its module document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/doc/doc.h"
#include "framework/entry/module_ids.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "host.h"
#include "import/import.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" HRESULT DllRegisterClassObjects(IUnknown* hostObject);

namespace runtest {

using quellmar::Ref;
using quellmar::RecordingDocument;

constexpr const wchar_t* kDocClassName = L"Pressora Document";

class WithDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
    ASSERT_TRUE(DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
    // What the host does with the module: its classes, functions and messages register.
    ASSERT_EQ(DllRegisterClassObjects(nullptr), S_OK);
    host_.workspace().SetupClasses();
  }
  void TearDown() override {
    doc_ = nullptr;
    recording_ = nullptr;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
    DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr);
  }

  // Opens `recording` as a host document; the module document made for it, or null.
  Pressora::Doc* Open(Ref<RecordingDocument> recording) {
    std::wstring error;
    recording_ = recording;
    EXPECT_EQ(host_.workspace().OpenRecording(kDocClassName, recording, nullptr, &error), S_OK)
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

  // An imported recording with the chosen signals (by title) as its channels.
  static quellmar::import::Recording Import(const std::string& relative, const std::vector<std::wstring>& titles) {
    quellmar::import::Selection selection;
    for (const auto& t : titles) selection.push_back(quellmar::import::SignalSelector::ByTitle(t));
    return quellmar::import::ImportWfdb(std::filesystem::path(testenv::DataDir()) / relative, selection);
  }
  Ref<RecordingDocument> Document(quellmar::import::Recording&& recording, const wchar_t* title = L"recording") {
    return quellmar::DocumentFromImport(&host_.framework(), title, std::move(recording));
  }
  // prime_lv with LVP as the first channel (and AoP second).
  Ref<RecordingDocument> PrimeLv() { return Document(Import("ventricular/prime_lv", {L"LVP", L"AoP"}), L"prime_lv"); }

  // The module's cycle comments in the open recording.
  std::vector<RecordingDocument::CommentView> CycleComments() const {
    std::vector<RecordingDocument::CommentView> out;
    for (auto& c : recording_->Comments())
      if (c.owner == MsgIdClass<CVPDocGUID, 1>::Id()) out.push_back(c);
    return out;
  }
  std::string AllPrinted() const {
    std::string all;
    for (auto& l : lines_) all += l + "\n";
    return all;
  }

  quellmar::Host host_;
  std::vector<std::string> lines_;
  Ref<RecordingDocument> recording_;
  Pressora::Doc* doc_ = nullptr;
};

}  // namespace runtest

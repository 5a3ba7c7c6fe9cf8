#pragma once
// The module over a started host, in process (libquellmar.so with the module's object
// libraries linked into the test): the host prints into lines_, the module is attached and
// registered (by default the way the host has it register itself), and recordings open as host
// documents, each with its module document. At the end the references the test holds go, the
// host's audit findings fail the test and the module is detached.
//
// A fixture that needs another start overrides Prepare(), built from Attach(),
// RegisterDocumentClass() and the host's SetupClasses().
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "document/doc/doc.h"
#include "framework/entry/module_ids.h"
#include "framework/registration/document_registration.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "host.h"
#include "support/host_test.h"
#include "import/import.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" HRESULT DllRegisterClassObjects(IUnknown* hostObject);

namespace testsupport {

using quellmar::RecordingDocument;
using quellmar::Ref;

// The host document class the module registers.
constexpr const wchar_t* kModuleDocClass = L"Pressora Document";

class ModuleHost : public HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(Prepare());
  }
  void TearDown() override {
    doc_ = nullptr;
    recording_ = nullptr;
    HostTest::TearDown();
    if (attached_) DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr);
  }

  // What happens once the host has started: by default the module is attached, registers its
  // classes, calculation functions, channel calculation and named messages, and the host sets
  // the classes up.
  virtual void Prepare() {
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_EQ(DllRegisterClassObjects(nullptr), S_OK);
    host_.workspace().SetupClasses();
  }

  // Attaches the module (DllMain makes its module object); it is detached at the end.
  void Attach() {
    attached_ = true;
    ASSERT_TRUE(DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
  }
  // Registers the module document's class only, without attaching the module.
  static void RegisterDocumentClass() {
    IZELClassObject* cls = NewModuleDocumentClass(static_cast<LONG>(MsgIdClass<CVPDocGUID, 0>::Id()));
    cls->AddRef();
    ASSERT_EQ(GetClassRegistry()->RegisterClassObject(cls), S_OK);
    cls->Release();
  }

  // Opens `recording` as a host document of `className` (empty: the host's choice) and keeps
  // it in recording_; the module document made for it (also in doc_), or null.
  Pressora::Doc* Open(Ref<RecordingDocument> recording, const wchar_t* className = kModuleDocClass) {
    recording_ = recording;
    std::wstring error;
    EXPECT_EQ(host_.workspace().OpenRecording(className, recording, nullptr, &error), S_OK)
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

  // A real recording (relative to the data folder) imported with the chosen signals (by
  // title) as its channels.
  static quellmar::import::Recording Import(const std::string& relative, const std::vector<std::wstring>& titles) {
    quellmar::import::Selection selection;
    for (const auto& t : titles) selection.push_back(quellmar::import::SignalSelector::ByTitle(t));
    return quellmar::import::ImportWfdb(std::filesystem::path(testenv::DataDir()) / relative, selection);
  }
  // A recording document over an imported recording.
  Ref<RecordingDocument> Document(quellmar::import::Recording&& recording, const wchar_t* title = L"recording") {
    return quellmar::DocumentFromImport(&host_.framework(), title, std::move(recording));
  }
  // prime_lv with LVP as the first channel (and AoP second).
  Ref<RecordingDocument> PrimeLv() {
    return Document(Import("ventricular/prime_lv", {L"LVP", L"AoP"}), L"prime_lv");
  }

  Ref<RecordingDocument> recording_;
  Pressora::Doc* doc_ = nullptr;

 private:
  bool attached_ = false;
};

}  // namespace testsupport

// The module entry: the version announcement, the module object and the registration order.
#include <map>
#include <vector>

#include "framework/entry/module_classes.h"
#include "framework/entry/module_object.h"
#include "framework/entry/registration_order.h"
#include "framework/entry/version_announcement.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/module_ids.h"
#include "framework/messages/message_ids.h"
#include "framework/services/host_services.h"
#include "framework/view/view_ids.h"
#include "framework_test_support.h"
#include "ui/host_seam.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" HRESULT DllRegisterClassObjects(IUnknown* host);

namespace {

using frameworktest::WithHost;

TEST(VersionAnnouncement, AlphaBetaAndFinalVersionsAreAnnounced) {
  struct Case {
    const wchar_t* version;
    bool announced;
  } cases[] = {
      {L"2.1 beta", true},      {L"3.0 Final", true},   {L"1.2 alpha", true},      {L"3.0 dev", false},
      {L"3.0", false},          {L"N/A beta", false},   {L"2.0 Beta", true},       {L"2.0 FINAL", false},
      {L"4.0 beta dev", true},  {L"4.0 devfinal", false}, {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAnnouncedVersionText(c.version), c.announced) << quellmar::Narrow(c.version);
}

TEST(VersionAnnouncement, TheTextIsDescriptionAndVersion) {
  WCHAR text[256];
  ASSERT_TRUE(AnnouncementText(0x00000001, L"Pressora", L"2.1 beta", text));
  EXPECT_STREQ(text, L"Pressora 2.1 beta");
  ASSERT_TRUE(AnnouncementText(1023, nullptr, L"1.0 Final", text));
  EXPECT_STREQ(text, L"N/A 1.0 Final") << "a missing description reads N/A";
  EXPECT_FALSE(AnnouncementText(1024, L"Pressora", L"2.1 beta", text)) << "fourth number 1024";
  EXPECT_FALSE(AnnouncementText(0x0001FFFF, L"Pressora", L"2.1 beta", text));
  EXPECT_FALSE(AnnouncementText(1, L"Pressora", nullptr, text)) << "a missing version reads N/A";
  std::wstring longDescription(400, L'd');
  ASSERT_TRUE(AnnouncementText(1, longDescription.c_str(), L"1.0 Final", text));
  EXPECT_EQ(std::wstring(text), std::wstring(255, L'd')) << "cut to the 256-character buffer";
}

TEST_F(WithHost, TheModuleAnnouncesItsVersionResource) {
  AnnounceModuleVersion(GetModuleHandleW(nullptr));
  EXPECT_EQ(host_.app().Announcements(), std::vector<std::wstring>{L"Pressora blood-pressure analysis 1.0 Final"});
  host_.app().SetSkipAnnouncements(true);
  AnnounceModuleVersion(GetModuleHandleW(nullptr));
  EXPECT_EQ(host_.app().Announcements().size(), 1u);
}

TEST_F(WithHost, AttachMakesTheModuleObjectAndDetachDestroysIt) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_EQ(ModuleObject(), nullptr);
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
  ASSERT_NE(ModuleObject(), nullptr);
  EXPECT_EQ(ModuleObject()->GetHandle(), self);
  EXPECT_EQ(host_.app().Announcements().size(), 1u);
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(ModuleObject(), nullptr);
}

// The module's start makes the toolkit (dialog templates, resource strings) follow the host's
// user-interface language, as `quellmar --language` sets it, also when it changes later.
TEST_F(WithHost, AttachMakesTheToolkitFollowTheHostsLanguage) {
  const LANGID german = MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
  host_.app().SetUILanguage(german);
  HINSTANCE self = GetModuleHandleW(nullptr);
  ASSERT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
  LANGID language = 0;
  EXPECT_TRUE(HostUILanguage(&language));
  EXPECT_EQ(language, german);
  host_.app().SetUILanguage(MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT));
  EXPECT_TRUE(HostUILanguage(&language));
  EXPECT_EQ(language, MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT));
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, nullptr));
}

// A module detached from one host and attached to the next one started in the same process
// announces itself to the new host: it does not reach the first host's application object,
// which went with that host.
TEST(ModuleEntry, AReattachedModuleAsksTheNewHost) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    quellmar::Host host;
    host.SetOutput([](const std::string&) {});
    ASSERT_EQ(host.Start(), S_OK) << host.error();
    ASSERT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(host.app().Announcements().size(), 1u);
    EXPECT_EQ(GetHostApplication(), static_cast<IZELHostApplication*>(&host.app()));
    EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, nullptr));
    for (auto& f : host.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
}

// The ids the module works out from GUIDs (message ids, class ids, function ids) belong to the
// host that numbered the GUIDs. A second host started in the same process numbers them in the
// order it is asked (here it has numbered other GUIDs first), and the module, detached from the
// first and attached to it, registers its classes and messages under the second host's ids.
TEST(ModuleEntry, AReattachedModuleTakesTheNewHostsIds) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  std::vector<DWORD> analyzeIds;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    quellmar::Host host;
    host.SetOutput([](const std::string&) {});
    ASSERT_EQ(host.Start(), S_OK) << host.error();
    auto& framework = host.framework();
    for (int i = 0; i <= round; ++i) {
      GUID other = pl::guid("{0D6A42C1-3F4B-4E58-9C1A-7B2E5D8F9A00}");
      other.Data4[7] = static_cast<BYTE>(i);
      framework.MakeId(other, 0);
    }
    ASSERT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
    ASSERT_EQ(DllRegisterClassObjects(nullptr), S_OK);
    const DWORD analyze = framework.MakeId(CVPDocGUID, 2);
    analyzeIds.push_back(analyze);
    EXPECT_EQ(GetAnalyzeMsgId(), analyze);
    std::map<std::wstring, DWORD> messages;
    for (auto& m : framework.MessageClasses()) messages[m.name] = m.id;
    EXPECT_EQ(messages[L"BP_Analyze"], analyze);
    EXPECT_EQ(messages[L"BP_ClearAnalysis"], framework.MakeId(CVPDocGUID, 1));
    EXPECT_EQ(messages[L"BP_TableView_CopyToTabulon"], framework.MakeId(GUID_BPTableViewEx, 0));
    std::map<std::wstring, LONG> classes;
    for (auto& c : framework.Classes()) classes[c.name] = c.id;
    EXPECT_EQ(classes[L"Pressora Analysis View"], static_cast<LONG>(framework.MakeId(GUID_AnalysisView, kViewClassSubId)));
    EXPECT_EQ(classes[L"Pressora Table View"], static_cast<LONG>(framework.MakeId(GUID_BPTableViewEx, kViewClassSubId)));
    CalcEnums::FunctionDescriptor d{L"F", L"", 0, &CVPDocGUID, 3};
    LONG function = 0;
    EXPECT_EQ(CalcEnums::FunctionId(d, &function), S_OK);
    EXPECT_EQ(function, static_cast<LONG>(framework.MakeId(CVPDocGUID, 3)));
    EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, nullptr));
    for (auto& f : host.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  ASSERT_EQ(analyzeIds.size(), 2u);
  EXPECT_NE(analyzeIds[0], analyzeIds[1]) << "the second host numbers the module's class otherwise";
}

TEST(ModuleEntry, AttachWithoutAHostApplicationAnnouncesNothing) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_NE(ModuleObject(), nullptr);
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, nullptr));
}

TEST_F(WithHost, RegistrationFollowsTheModulesOrderAndGoesOnPastRefusals) {
  const std::vector<std::wstring> classOrder = {L"BPComment", L"PressoraSettings", L"Pressora",     L"BPAnalysisV",
                                                L"BPRegion",  L"BPShowAverage",    L"BPAverage",    L"BPAlignV"};
  const std::vector<std::wstring> messageOrder = {L"BP_Analyze", L"BP_ClearAnalysis", L"BP_TableView_CopyToTabulon"};
  const std::vector<std::wstring> docAndViews = {L"Pressora Document", L"Pressora Classifier View",
                                                 L"Pressora Analysis View", L"Pressora Table View"};
  // A second registration is refused by the host object by object (S_FALSE); the export goes
  // on and answers S_OK. The document and view classes are new objects each time, so each run
  // adds them again after the list classes.
  std::vector<std::wstring> expected = classOrder;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(DllRegisterClassObjects(nullptr), S_OK);
    expected.insert(expected.end(), docAndViews.begin(), docAndViews.end());
    std::vector<std::wstring> classes, messages;
    for (auto& c : host_.framework().Classes()) classes.push_back(c.name);
    for (auto& m : host_.framework().MessageClasses()) messages.push_back(m.name);
    EXPECT_EQ(classes, expected);
    EXPECT_EQ(messages, messageOrder);
  }
  // Linking again changes nothing: the lists keep their length.
  LinkRegistrationLists();
  size_t n = 0;
  for (ZELClassObject* node = ClassObjectListHead(); node; node = node->next) ++n;
  EXPECT_EQ(n, classOrder.size());
}

// A framework class object that answers the class registry only and refuses every class.
class RefusingClassRegistry final : public IZELClassRegistry {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IZELClassRegistry>::value) return E_NOINTERFACE;
    *out = static_cast<IZELClassRegistry*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateObject(IUnknown*, DWORD, REFIID, void**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetService(DWORD, REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE RegisterClassObject(IZELClassObject*) noexcept override {
    ++offered;
    return E_FAIL;
  }
  int offered = 0;
};

TEST(Registration, RefusedClassesDoNotStopItButAMissingMessageFactoryFailsIt) {
  RefusingClassRegistry registry;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ZELFrameWork, &registry, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_EQ(DllRegisterClassObjects(nullptr), E_FAIL);
  EXPECT_EQ(registry.offered, 12)
      << "every class object, the document class and the three view classes are offered although each is refused";
  CoRevokeClassObject(cookie);
}

}  // namespace

// The host application object and the services the module fetches by id.
#include <gtest/gtest.h>

#include "host_fixture.h"

namespace {

using hosttest::HostTest;
using quellmar::HostApplication;
using quellmar::Ref;

// These tests call the host application and its services through their COM interfaces, as a module
// would, and compare the returned values with the host's own records. Service fetches an interface
// by service id, and the Ref it returns holds the reference. What a test scripts, such as a queued
// answer or a cancel position, has to be set before the call it should influence. What the host
// noted, such as message boxes, help topics, announcements and printed lines, is read back
// afterwards. The button test calls static helpers and needs no started host.
template <class I>
Ref<I> Service(quellmar::Host& host, DWORD id) {
  Ref<I> p;
  EXPECT_EQ(host.framework().GetService(id, iid_of<I>::value, reinterpret_cast<void**>(p.Out())), S_OK);
  return p;
}

// The style carries both the button set and the default position. MB_OKCANCEL | MB_DEFBUTTON2
// names the set OK, Cancel and its second button, so the result is IDCANCEL; icon bits such as
// MB_ICONWARNING change nothing.
TEST(HostApplicationDefaults, DefaultButtonFollowsTheStyle) {
  struct Case {
    UINT style;
    int button;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
  };
  for (auto& c : cases) EXPECT_EQ(HostApplication::DefaultButton(c.style), c.button) << std::hex << c.style;
  // Names are matched with their case: "cancel" is known, while "Cancel" gives 0, which is no
  // button's id.
  EXPECT_EQ(HostApplication::ButtonFromName("cancel"), IDCANCEL);
  EXPECT_EQ(HostApplication::ButtonFromName("Cancel"), 0);
  EXPECT_EQ(HostApplication::ButtonName(IDNO), "no");
}

TEST_F(HostTest, MessageBoxesAreRecordedPrintedAndAnsweredByScriptThenDefault) {
  Ref<IZELHostApplication> app;
  ASSERT_EQ(CoGetClassObject(CLSID_ZELHostApplication, ZEL_CLASS_CONTEXT, nullptr,
                             iid_of<IZELHostApplication>::value, reinterpret_cast<void**>(app.Out())),
            S_OK);
  // One queued answer serves one box. The first box below takes IDCANCEL; the second finds the
  // queue empty and gets the default of its style, IDOK.
  host_.app().QueueAnswer(IDCANCEL);
  INT result = 0;
  // 0x31 is MB_OKCANCEL with MB_ICONWARNING, whose default would be IDOK, so an IDCANCEL result
  // must have come from the queue.
  EXPECT_EQ(app->MessageBox(nullptr, L"Clear the analysis?", L"Pressora", 0x31, 7, &result, 0, 0, E_FAIL), S_OK);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(app->MessageBox(nullptr, L"Done", L"Pressora", MB_OKCANCEL, 0, &result, 0, 0, S_OK), S_OK);
  EXPECT_EQ(result, IDOK);
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, L"Clear the analysis?");
  EXPECT_EQ(boxes[0].caption, L"Pressora");
  EXPECT_EQ(boxes[0].style, 0x31u);
  EXPECT_EQ(boxes[0].context, 7u);
  EXPECT_EQ(boxes[0].error, E_FAIL);
  EXPECT_TRUE(boxes[0].scripted);
  EXPECT_FALSE(boxes[1].scripted);
  EXPECT_EQ(Printed("message box [Pressora] Clear the analysis? -> cancel (scripted)"), 1u) << AllPrinted();
  EXPECT_EQ(Printed("message box [Pressora] Done -> ok (default)"), 1u) << AllPrinted();
}

TEST_F(HostTest, ApplicationServesWindowHelpLanguageOptionsAndVersion) {
  IZELHostApplication* app = &host_.app();
  HWND window = nullptr;
  app->GetMainWindow(&window);
  EXPECT_NE(window, nullptr);
  EXPECT_EQ(window, host_.main_window());
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window)) << "the main window is shown";

  // The temporary strings live until the end of this statement, long enough for the raw pointers
  // passed to the call.
  app->ShowHelpTopic(quellmar::HostString(L"bp_intro").get(), quellmar::HostString(L"PressoraHelp").get());
  auto help = host_.app().HelpTopics();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].topic, L"bp_intro");
  EXPECT_EQ(help[0].file, L"PressoraHelp");
  EXPECT_EQ(Printed("help: topic \"bp_intro\" of \"PressoraHelp\""), 1u);

  LANGID lang = 0;
  app->GetUILanguage(&lang);
  EXPECT_EQ(lang, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  host_.app().SetUILanguage(MAKELANGID(LANG_SPANISH, SUBLANG_DEFAULT));
  app->GetUILanguage(&lang);
  // The low byte is enough to tell the primary language here: LANG_SPANISH is 0x0A, so MAKELANGID
  // gives 0x040A and the mask leaves 10.
  EXPECT_EQ(lang & 0xFF, 10);

  Ref<IZELOptionStore> options;
  ASSERT_EQ(app->GetOptionStore(options.Out()), S_OK);
  VARIANT_BOOL visible = VARIANT_TRUE;
  auto path = quellmar::HostString(L"orv\\application\\visible");
  EXPECT_EQ(options->GetBoolean(path.get(), &visible), S_FALSE);
  EXPECT_EQ(visible, VARIANT_TRUE);  // unset: the caller's default stays
  // This writes to the store behind the pointer fetched above, so the new value is visible without
  // asking for the store again.
  host_.app().options().SetBoolean(L"orv\\application\\visible", false);
  EXPECT_EQ(options->GetBoolean(path.get(), &visible), S_OK);
  EXPECT_EQ(visible, VARIANT_FALSE);

  // Starting at 9 shows that the zeros were written by the call and were not there before.
  DWORD skip = 9, second = 9;
  app->GetVersionPolicy(0, &skip, &second);
  EXPECT_EQ(skip, 0u);
  EXPECT_EQ(second, 0u);
  host_.app().SetSkipAnnouncements(true);
  app->GetVersionPolicy(0, &skip, &second);
  EXPECT_EQ(skip, 1u);
  app->AnnounceVersion(0, quellmar::HostString(L"Pressora 2.1 beta").get());
  EXPECT_EQ(host_.app().Announcements(), std::vector<std::wstring>{L"Pressora 2.1 beta"});
  EXPECT_EQ(Printed("module version: Pressora 2.1 beta"), 1u);

  // Shutdown returns a finding for a host object that is still referenced, so the test gives up
  // its own references before it expects an empty list.
  options.Reset();
  path.Reset();
  EXPECT_TRUE(host_.Shutdown().empty());
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(HostTest, ColourProviderAndGraphSettingsGiveTheHostsValues) {
  // The colour provider is another interface of the application object, reached by a query and not
  // through a service id.
  auto provider = quellmar::QueryAs<IZELColorProvider>(static_cast<IZELHostApplication*>(&host_.app()));
  ASSERT_TRUE(provider);
  COLORREF c = 0;
  provider->GetColor(7, &c);
  EXPECT_EQ(c, RGB(192, 192, 192));
  COLORREF wrapped = 0;
  // The colours repeat after 16 indices: 7 + 16 = 23 gives the same grey as 7. A negative index is
  // answered as well; -1 gives white.
  provider->GetColor(7 + 16, &wrapped);
  EXPECT_EQ(wrapped, c);
  provider->GetColor(-1, &wrapped);
  EXPECT_EQ(wrapped, RGB(255, 255, 255));
  provider.Reset();

  auto factory = Service<IZELObjectFactory>(host_, ZEL_SERVICE_OBJECT_FACTORY);
  IZELSettingsStore* store = &host_.graph_settings();
  struct Case {
    DWORD key;
    int op;  // 12, 18 or 20
    LONG value;
  } cases[] = {
      {ZEL_KEY_GRAPH_TRACE_COUNT, 12, 8}, {ZEL_KEY_GRAPH_TRACE_COLOR, 12, 0}, {ZEL_KEY_GRAPH_GRID_COLOR, 12, 7},
      {ZEL_KEY_GRAPH_VALUE_B, 18, 0},     {ZEL_KEY_GRAPH_GRID_MODE, 20, 0},   {ZEL_KEY_GRAPH_GRID_VISIBLE, 18, 1},
  };
  for (auto& k : cases) {
    Ref<IUnknown> key;
    ASSERT_EQ(factory->CreateKey(k.key, 0, key.Out()), S_OK);
    // No case expects -5, so a getter that returned S_OK without writing would be noticed.
    LONG v = -5;
    // op picks the getter, with 20 falling through to GetEnumValue. The entry
    // {ZEL_KEY_GRAPH_GRID_VISIBLE, 18, 1} is therefore read with GetBoolean and must give 1.
    HRESULT hr = k.op == 12 ? store->GetInteger(key.get(), &v)
                 : k.op == 18 ? store->GetBoolean(key.get(), &v)
                              : store->GetEnumValue(key.get(), &v);
    EXPECT_EQ(hr, S_OK) << std::hex << k.key;
    EXPECT_EQ(v, k.value) << std::hex << k.key;
  }
  // Unknown keys and foreign objects.
  Ref<IUnknown> unknown;
  factory->CreateKey(0x800C0077, 0, unknown.Out());
  LONG v = 3;
  // Unlike the option store, which leaves the caller's value alone, this store answers S_FALSE and
  // overwrites the 3 with 0.
  EXPECT_EQ(store->GetInteger(unknown.get(), &v), S_FALSE);
  EXPECT_EQ(v, 0);
  // The factory is a valid COM object but no key, which is an error and not merely an unset value.
  EXPECT_EQ(store->GetInteger(factory.get(), &v), E_INVALIDARG);
  // A channel key falls back to the store's general value.
  Ref<IUnknown> channel;
  ASSERT_EQ(factory->CreateChannelKey(ZEL_KEY_GRAPH_TRACE_COUNT, 2, nullptr, reinterpret_cast<void**>(channel.Out())),
            S_OK);
  // This call changes neither channel 2 nor the general value, so the key made for channel 2 still
  // reads 8.
  host_.graph_settings().Set(ZEL_KEY_GRAPH_TRACE_COUNT, 3, 1);
  EXPECT_EQ(store->GetInteger(channel.get(), &v), S_OK);
  EXPECT_EQ(v, 8);
}

TEST_F(HostTest, UnitsServiceMakesUnitsOfPrefixAndName) {
  // The id is asked of the running host, where the object factory above is fetched with a
  // constant.
  auto units = Service<IZELUnitsService>(host_, host_.units_service_id());
  Ref<IZELUnit> unit;
  ASSERT_EQ(units->CreateUnit(ZEL_PREFIX_MILLI, quellmar::HostString(L"mmHg").get(), 0, unit.Out()), S_OK);
  LONG prefix = 0;
  unit->GetPrefix(&prefix);
  EXPECT_EQ(prefix, ZEL_PREFIX_MILLI);
  IORVString* name = nullptr;
  unit->GetName(&name);
  EXPECT_EQ(quellmar::TakeString(name), L"mmHg");
}

TEST_F(HostTest, ProgressIndicatorsRecordTheirTextsAndCancelByScript) {
  auto service = Service<IZELProgressService>(host_, host_.progress_service_id());
  host_.progress().CancelAt(50, 1);  // the second indicator, at 50 %
  for (int n = 0; n < 2; ++n) {
    // The indicator is released at the end of each pass, so the first is gone before the second is
    // created.
    Ref<IZELProgressIndicator> p;
    ASSERT_EQ(service->CreateIndicator(1, quellmar::HostString(L"Processing").get(), quellmar::HostString(L"").get(),
                                       quellmar::HostString(L"").get(), 1, p.Out()),
              S_OK);
    p->SetText(quellmar::HostString(L"Block 1").get());
    HRESULT last = S_OK;
    LONG reached = 0;
    // The loop ends at the first result other than S_OK, and reached is set after the call. The
    // first indicator takes 0, 25, 50, 75 and 100; the second answers S_FALSE at 50, so reached
    // stays 50 and 75 is not sent.
    for (LONG pos = 0; pos <= 100 && last == S_OK; pos += 25) {
      last = p->SetPosition(pos);
      reached = pos;
    }
    EXPECT_EQ(last, n == 0 ? S_OK : S_FALSE);
    EXPECT_EQ(reached, n == 0 ? 100 : 50);
  }
  auto records = host_.progress().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].caption, L"Processing");
  EXPECT_EQ(records[0].texts, std::vector<std::wstring>{L"Block 1"});
  EXPECT_EQ(records[0].positions, (std::vector<LONG>{0, 25, 50, 75, 100}));
  EXPECT_FALSE(records[0].cancelled);
  EXPECT_TRUE(records[1].cancelled);
  EXPECT_EQ(Printed("progress: cancelled at 50%"), 1u) << AllPrinted();
}

TEST_F(HostTest, HostChildrenAreChildDataKeptUnderThePreviewSourceId) {
  auto service = Service<IZELHostChildService>(host_, host_.host_child_service_id());
  Ref<IUnknown> child;
  ASSERT_EQ(service->CreateChild(child.Out()), S_OK);
  auto data = child.As<IKymarDataChildData>();
  ASSERT_TRUE(data);
  EXPECT_TRUE(child.As<IZELPreviewChannelSource>());
  // COM identity: asking either interface for IUnknown must give the same pointer, which shows
  // that both belong to one object.
  EXPECT_EQ(data.As<IUnknown>().get(), child.As<IZELPreviewChannelSource>().As<IUnknown>().get());
  // Its id is the one the module looks the child up by.
  DWORD id = 0;
  ASSERT_EQ(data->GetChildId(&id), S_OK);
  EXPECT_EQ(id, host_.framework().MakeId(ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0));
  // A child made from it is another object kept under the same id; the change notifications
  // are taken.
  Ref<IKymarDataChildData> made;
  ASSERT_EQ(data->CreateChild(0, 0, 0, nullptr, made.Out()), S_OK);
  ASSERT_TRUE(made);
  EXPECT_NE(made.get(), data.get());
  DWORD madeId = 0;
  made->GetChildId(&madeId);
  EXPECT_EQ(madeId, id);
  EXPECT_EQ(data->OnRecordsChanged(0, 0, 0, 0, 1), S_OK);
  EXPECT_EQ(data->OnRecordsShifted(0, 2, 1), S_OK);
  EXPECT_EQ(data->OnRecordsChanged2(0, 0, 1, 0, 0, 0, 0, 1), S_OK);
}

TEST_F(HostTest, KeysAnswerTheSettingsKeyFaceTheChannelSettingsAskFor) {
  auto factory = Service<IZELObjectFactory>(host_, ZEL_SERVICE_OBJECT_FACTORY);
  IZELSettingsKey* key = nullptr;
  ASSERT_EQ(factory->CreateChannelKey(0x00050000, 3, &iid_of<IZELSettingsKey>::value, reinterpret_cast<void**>(&key)),
            S_OK);
  ASSERT_NE(key, nullptr);
  // Adopt takes over the reference the factory returned, so it is released once, when held goes
  // away.
  Ref<IZELSettingsKey> held = Ref<IZELSettingsKey>::Adopt(key);
  quellmar::HostKey* k = quellmar::HostKey::From(key);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->id(), 0x00050000u);
  EXPECT_EQ(k->channel(), 3);
  // The same object as its IUnknown; an interface keys do not have is refused with null.
  EXPECT_EQ(held.As<IUnknown>().get(), static_cast<IUnknown*>(key));
  // The non-null start value is not dereferenced; it shows that a refused request writes null to
  // the caller's pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateChannelKey(1, 0, &iid_of<IZELUnit>::value, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

}  // namespace

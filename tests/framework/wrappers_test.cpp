// The wrappers around host calls, against a running host.
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework_test_support.h"
#include "tracedraw/palette.h"

namespace {

using frameworktest::WithHost;
using quellmar::HostCommand;
using quellmar::Ref;

// Gets from the interface to the host's own object, whose fields the tests read. A command that
// does not know the private id gives null. The added reference is released at once, so the result
// is borrowed and lasts no longer than the caller's hold on `c`.
HostCommand* AsHostCommand(IZELCommand* c) {
  IUnknown* self = nullptr;
  if (FAILED(c->QueryInterface(quellmar::IID_HostCommandSelf, reinterpret_cast<void**>(&self)))) return nullptr;
  self->Release();
  // The downcast goes through IZELCommand because the pointer arrived as a bare IUnknown; this
  // relies on HostCommand answering with the IUnknown of that base, or the address would be off.
  return static_cast<HostCommand*>(static_cast<IZELCommand*>(self));
}

TEST_F(WithHost, HostMessageBoxShowsThroughTheHostAndAnswersItsButton) {
  // The answer is queued before the call, as nobody is there to press a button. IDNO is 7, so it
  // cannot be confused with the 1 returned when there is no host.
  host_.app().QueueAnswer(IDNO);
  EXPECT_EQ(HostMessageBox(nullptr, L"Analyze again?", L"Pressora", MB_YESNO, 77, E_FAIL), IDNO);
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Analyze again?");
  EXPECT_EQ(boxes[0].caption, L"Pressora");
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes[0].context, 77u);
  EXPECT_EQ(boxes[0].error, E_FAIL);
}

// A plain TEST, so no fixture starts a host. The fallback 1 equals IDOK: without a host, callers
// carry on as if OK had been pressed.
TEST(HostMessageBoxWithoutHost, AnswersOne) {
  // No host application anywhere: the framework library is loaded, but it has no application
  // object to offer.
  EXPECT_EQ(HostMessageBox(nullptr, L"text", L"caption", MB_OKCANCEL, 0, S_OK), 1);
}

TEST_F(WithHost, ProgressIndicatorsComeFromTheHostsService) {
  IZELProgressIndicator* indicator = nullptr;
  ASSERT_EQ(CreateProgressIndicator(&indicator, ORV::String(L"Analyzing"), ORV::String(L"Record 1"),
                                    ORV::String(L"of 3")),
            S_OK);
  ASSERT_NE(indicator, nullptr);
  // A second indicator into the same slot releases the first.
  ASSERT_EQ(CreateProgressIndicator(&indicator, ORV::String(L"Again"), ORV::String(), ORV::String()), S_OK);
  // One release is enough, as the slot now holds the second indicator. The host's records outlive
  // the indicators and are in order of creation.
  indicator->Release();
  auto records = host_.progress().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].caption, L"Analyzing");
  EXPECT_EQ(records[0].texts, (std::vector<std::wstring>{L"Record 1", L"of 3"}));
  EXPECT_EQ(records[1].caption, L"Again");
}

TEST_F(WithHost, UnitsAreMadeWithTheHostsPrefixCodes) {
  // Case matters: 'm' gives 7 and 'M' 10, while 'k' gives 9 and 'K' is unknown. No prefix is code
  // 1, whereas 0 marks an unknown one, for which the unit is still made with S_OK. The letter u
  // and the micro sign share code 6.
  struct Case {
    WCHAR prefix;
    LONG code;
  } cases[] = {{0, 1},     {L'a', 2}, {L'f', 3},  {L'p', 4},  {L'n', 5},      {L'u', 6}, {L'\u00B5', 6},
               {L'm', 7},  {L'k', 9}, {L'M', 10}, {L'G', 11}, {L'c', 0},      {L'K', 0}, {L'?', 0}};
  for (const Case& c : cases) {
    UnitSpec unit{ORV::String(L"mmHg"), c.prefix};
    Ref<IZELUnit> made;
    ASSERT_EQ(unit.MakeHostUnit(made.Out()), S_OK);
    // -1 is not among the expected codes, so a prefix that is never written cannot pass.
    LONG prefix = -1;
    made->GetPrefix(&prefix);
    EXPECT_EQ(prefix, c.code) << static_cast<unsigned>(c.prefix);
    IORVString* name = nullptr;
    made->GetName(&name);
    EXPECT_EQ(quellmar::TakeString(name), L"mmHg");
  }
}

TEST_F(WithHost, SimpleCommandsAreSeparatorsOnlyForADash) {
  // The whole text has to be a single dash; "--" merely begins with one and becomes an ordinary
  // item.
  struct Case {
    const wchar_t* text;
    HostCommand::Kind kind;
  } cases[] = {{L"-", HostCommand::Kind::Separator},
               {L"--", HostCommand::Kind::Item},
               {L"Pressora|&Settings...", HostCommand::Kind::Item}};
  for (const Case& c : cases) {
    ORV::COMPtr<IZELCommand> command;
    ASSERT_EQ(CreateSimpleCommand(command, ORV::String(c.text)), S_OK) << c.text;
    HostCommand* hc = AsHostCommand(command.Get());
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(hc->kind, c.kind) << c.text;
  }
}

TEST_F(WithHost, FullCommandsCarryShortcutAcceleratorAndHelpKey) {
  // The 64-bit shortcut has one part in each half, and the host gets them folded into 32 bits:
  // 0x0003 above and 0x0041 below become 0x00030041. Zero stays zero, meaning no shortcut.
  struct Case {
    ULONGLONG shortcut;
    DWORD expected;
  } cases[] = {{(ULONGLONG{0x0003} << 32) | 0x0041, 0x00030041}, {0, 0}};
  for (const Case& c : cases) {
    ORV::COMPtr<IZELCommand> command;
    ASSERT_EQ(CreateCommand(command, 4, nullptr, 0, ORV::String(L"Pressora|Analy&ze"), c.shortcut,
                            ZEL_COMMAND_STYLE_ICON, 12, ORV::String(L"bp_intro"), ORV::String(L"group"),
                            ORV::String(L"extra")),
              S_OK);
    HostCommand* hc = AsHostCommand(command.Get());
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(hc->shortcut, c.expected);
    EXPECT_EQ(hc->accelerator, c.expected);
    EXPECT_EQ(hc->help_key, L"bp_intro");
    EXPECT_EQ(hc->sub_id, 4);
    EXPECT_EQ(hc->icon_id, 12u);
    EXPECT_EQ(hc->style, ZEL_COMMAND_STYLE_ICON);
    // The text before the bar is split off and the ampersand stays in the item.
    EXPECT_EQ(hc->item, L"Analy&ze");
  }
  ORV::COMPtr<IZELCommand> plain;
  ASSERT_EQ(CreateCommandWithIdF(plain, 9, nullptr, 0, ORV::String(L"Pressora|Clear")), S_OK);
  EXPECT_EQ(AsHostCommand(plain.Get())->sub_id, 9);
  EXPECT_EQ(AsHostCommand(plain.Get())->style, ZEL_COMMAND_STYLE_ITEM);
}

TEST_F(WithHost, CommandSetsTakeCommandsAndRaiseTheFlagForShortcuts) {
  constexpr GUID kOwner = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
  // Static because locals of the body are destroyed before the fixture's TearDown runs.
  static frameworktest::CountedObject owner;  // the host holds it until it shuts down
  {
    CommandListBuilder builder = RegisterCommandSet(kOwner, &owner, nullptr);
    ASSERT_TRUE(builder.commandSet);
    EXPECT_FALSE(builder.flag);
    ORV::COMPtr<IZELCommand> plain;
    ASSERT_EQ(CreateCommandF(plain, nullptr, 0, ORV::String(L"Pressora|Plain")), S_OK);
    EXPECT_EQ(builder.Add(plain.Get()), S_OK);
    EXPECT_FALSE(builder.flag);
    ORV::COMPtr<IZELCommand> keyed;
    // 0x41 fills just the lower half of the shortcut; that is enough to raise the flag, which the
    // plain command above left alone.
    ASSERT_EQ(CreateCommand(keyed, 2, nullptr, 0, ORV::String(L"Pressora|Keyed"), 0x41, ZEL_COMMAND_STYLE_ITEM, 0,
                            ORV::String(), ORV::String(), ORV::String()),
              S_OK);
    EXPECT_EQ(builder.Add(keyed.Get()), S_OK);
    EXPECT_TRUE(builder.flag);
    // The command's id combines the set's owner GUID with the sub-id 2 given to CreateCommand.
    EXPECT_EQ(AsHostCommand(keyed.Get())->id, host_.framework().MakeId(kOwner, 2));
  }
  // Counted after the block, when the builder and the test's own command references are gone, so
  // the two items are there through the host's references.
  size_t items = 0;
  for (auto& e : host_.menus().Entries())
    if (e.command->kind == HostCommand::Kind::Item) ++items;
  EXPECT_EQ(items, 2u);
}

TEST_F(WithHost, GraphSettingsReadTheHostsValuesAndColours) {
  // The host's defaults: grid shown, grid colour index 7, 8 traces, trace colour 0, mode 0.
  IZELColorProvider* colors = static_cast<IZELColorProvider*>(&host_.app());
  HostGraphSettings s{&host_.graph_settings(), colors};
  s.Load();
  EXPECT_EQ(s.countC, 8);
  EXPECT_EQ(s.value9, 1);
  EXPECT_EQ(s.valueE, 0);
  EXPECT_EQ(s.valueB, 0);
  // The grid colour is looked up in the host's table through the provider, whereas the trace
  // colour below comes from the drawing palette.
  EXPECT_EQ(s.colourA, quellmar::HostApplication::TableColor(7));
  EXPECT_EQ(s.colourD, RGB(213, 0, 0)) << "entry 0 of the 37-colour palette";

  // An index beyond the palette wraps around it; without a colour provider the grid colour comes
  // from the second range of the palette selected on request (20 colours from 0).
  host_.graph_settings().Set(ZEL_KEY_GRAPH_TRACE_COLOR, 38);
  host_.graph_settings().Set(ZEL_KEY_GRAPH_TRACE_COUNT, 0);
  HostGraphSettings t{&host_.graph_settings(), nullptr};
  t.Load();
  EXPECT_EQ(t.countC, 1) << "a count of 0 reads as 1";
  // The palette choice is shared state, not part of `t`: loading without a provider leaves the
  // 20-colour palette selected afterwards.
  EXPECT_EQ(KymarDraw::CurrentTracePalette().size, 20);
  // This pins the order inside Load: the trace colour is resolved before the grid colour switches
  // palettes. With the 20 colours already selected, 38 would wrap to entry 18 instead of 1.
  EXPECT_EQ(t.colourD, RGB(234, 88, 0)) << "38 mod 37: entry 1 of the palette selected before";
  // The grid index is still the default 7, as only the trace colour and trace count were changed.
  EXPECT_EQ(t.colourA, RGB(128, 0, 128)) << "second range entry 7";
}

}  // namespace

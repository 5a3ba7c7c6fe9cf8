// The module's menu as the host received it, the command images, and the ids the document's
// commands, messages and notifications use.
#include <atomic>
#include <cstring>
#include <thread>

#include "commands_support.h"
#include "framework/document/document_class.h"
#include "framework/services/host_wrappers.h"

namespace commandstest {
namespace {

using Kind = quellmar::HostCommand::Kind;

// Compares what the module registered with the host against literal tables: the menu entries by
// position, the PNG and SVG resources behind the icon numbers, and the numeric ids. The menu test
// walks ModuleEntries() and checks item ids both through GetDocCommandId and through the host
// framework's MakeId. The registration test takes the module object away with DllMain, registers
// into a command set of its own, then attaches again and registers once more. The last test calls
// the id getters from two threads and compares the lists with ids made directly from class GUID
// and sub number.
TEST_F(DocCommands, TheMenuIsRegisteredInOrderWithItsTextsIconsAndHelpKeys) {
  struct Expected {
    Kind kind;
    WORD sub;
    const wchar_t* path;
    const wchar_t* label;
    const wchar_t* status;
    const wchar_t* shortName;
    DWORD icon;
    const wchar_t* help;
  };
  // Rows are matched to entries by index, so a new or moved menu command needs its row at the same
  // place. Path and label are separate texts and may differ: command 7 has "Classify all Cycles
  // &Good" in its path but "Classify All Cycles as &Good " as its label, and the trailing space
  // counts.
  const Expected expected[] = {
      {Kind::Group, 0, L"", L"Pressora", L"", L"", 0, L""},
      {Kind::MenuRoot, 0, L"Pressure^EXTENSION|", L"Pressora", L"", L"", 0, L""},
      {Kind::Item, 2, L"Pressure|&Settings...", L"&Settings...", L"Open the Pressora Settings dialog", L"Settings", 111,
       L"settings"},
      {Kind::Separator, 0, L"Pressure|-", L"", L"", L"", 0, L""},
      {Kind::Item, 3, L"Pressure|&Classifier View", L"&Classifier View", L"Open the Pressora Classifier View",
       L"Classifier View", 112, L"window_BPClass"},
      {Kind::Item, 4, L"Pressure|&Analysis View", L"&Analysis View", L"Open the Pressora Analysis View",
       L"Analysis View", 113, L"window_BPAnalysis"},
      {Kind::Item, 5, L"Pressure|&Table View", L"&Table View", L"Open the Pressora Table View", L"Table View", 114,
       L"table_view"},
      {Kind::Separator, 0, L"Pressure|-", L"", L"", L"", 0, L""},
      {Kind::Item, 6, L"Pressure|Show Cycle &Markers", L"Show Cycle &Markers",
       L"Toggle the display of Pressora Cycle Markers in the Kymar View", L"", 0, L""},
      {Kind::Item, 7, L"Pressure|Classify all Cycles &Good", L"Classify All Cycles as &Good ",
       L"Toggle forced inclusion of all cycles in the analysis", L"", 0, L""},
      {Kind::Item, 8, L"Pressure|Analy&ze while sampling", L"Analy&ze while sampling",
       L"Enable/disable online analysis", L"", 0, L""},
      {Kind::Separator, 0, L"Pressure|-", L"", L"", L"", 0, L""},
      {Kind::Item, 9, L"Pressure|&Reselect Analyzed Data", L"&Reselect Analyzed Data",
       L"Select analyzed data in the Kymar View", L"", 0, L""},
      {Kind::Item, 10, L"Pressure|C&lear Analysis", L"C&lear Analysis", L"Clear all analysis results", L"", 0, L""},
      {Kind::Item, 11, L"Pressure|A&nalyze", L"A&nalyze", L"Perform analysis", L"Analyze", 115, L"analyse"},
  };
  auto entries = ModuleEntries();
  // Fatal on purpose: the loop indexes expected by the entry count, so a longer menu would read
  // past the table.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const quellmar::HostCommand& c = *entries[i].command;
    const Expected& x = expected[i];
    // The index is needed in the trace because the three separators share the path "Pressure|-".
    SCOPED_TRACE("entry " + std::to_string(i) + " " + quellmar::Narrow(x.path));
    EXPECT_EQ(c.kind, x.kind);
    EXPECT_EQ(c.path, x.path);
    EXPECT_EQ(c.icon_id, x.icon);
    EXPECT_EQ(c.help_key, x.help);
    // A separator has no id, text or style to compare; its kind, path, icon and help key were
    // checked above.
    if (x.kind == Kind::Separator) continue;
    EXPECT_EQ(c.label, x.label);
    EXPECT_EQ(c.status, x.status);
    EXPECT_EQ(c.short_name, x.shortName);
    if (x.kind == Kind::Item) {
      // Asking both the getter and the host catches a getter that builds its id from the wrong
      // GUID or sub number, even if the menu was registered with that same getter.
      EXPECT_EQ(c.id, Pressora::GetDocCommandId(x.sub));
      EXPECT_EQ(c.id, host_.framework().MakeId(CVPDocGUID, x.sub));
    }
    // The commands with an icon belong to the group; the others carry only their texts.
    EXPECT_EQ(c.style, x.icon ? ZEL_COMMAND_STYLE_ICON : x.kind == Kind::Group ? ZEL_COMMAND_STYLE_GROUP
                                                                                : ZEL_COMMAND_STYLE_ITEM);
    if (x.icon) {
      EXPECT_EQ(c.key, L"PRESSORA");
    }
  }
  const quellmar::HostCommand& group = *entries[0].command;
  EXPECT_EQ(group.name, L"Pressora");
  EXPECT_EQ(group.key, L"PRESSORA");
  EXPECT_EQ(group.order, 10000u);
  // The root's path "Pressure^EXTENSION|" arrives split: the part before the caret is the menu
  // name, the part after it the anchor.
  EXPECT_EQ(entries[1].command->anchor, L"EXTENSION");
  EXPECT_EQ(entries[1].command->menu, L"Pressure");
  // Help (12) and Table View Options (13) have no menu item.
  for (auto& e : entries)
    for (WORD n : {12, 13}) EXPECT_NE(e.command->id, Pressora::GetDocCommandId(n));
}

TEST_F(DocCommands, EveryCommandWithAnIconHasAPngAndAnSvgImage) {
  HMODULE module = ModuleObject()->GetHandle();
  // These are the icon numbers of commands 2, 3, 4, 5 and 11 in the menu table; an icon outside
  // this range would need the bounds widened. PNG and SVG can share a number because the resource
  // type is part of the lookup.
  for (WORD id = 111; id <= 115; ++id) {
    SCOPED_TRACE(id);
    HRSRC png = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    HRSRC svg = FindResourceW(module, MAKEINTRESOURCEW(id), L"SVG");
    ASSERT_NE(png, nullptr);
    ASSERT_NE(svg, nullptr);
    const auto* pngBytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, png)));
    // 24 bytes cover the 8-byte signature, the chunk's length and type, and the two 4-byte sizes,
    // so the reads at 19 and 23 below stay inside the resource.
    ASSERT_GE(SizeofResource(module, png), 24u);
    EXPECT_EQ(std::memcmp(pngBytes, "\x89PNG\r\n\x1a\n", 8), 0);
    // 32 x 32 pixels (the header chunk's width and height, big-endian).
    EXPECT_EQ(pngBytes[16 + 3], 32);
    EXPECT_EQ(pngBytes[20 + 3], 32);
    const auto* svgText = static_cast<const char*>(LockResource(LoadResource(module, svg)));
    // Resource data carries no terminating zero, so the length has to come from SizeofResource.
    const std::string text(svgText, SizeofResource(module, svg));
    // With start position 0, rfind can match at the very beginning and nowhere else, which makes
    // this a prefix test.
    EXPECT_EQ(text.rfind("<svg ", 0), 0u);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
  }
}

TEST_F(DocCommands, WithoutTheModuleObjectNoCommandIsMade) {
  // The set is created while the module object still exists, so the later difference comes from
  // RegisterModuleCommands alone.
  CommandListBuilder builder = RegisterCommandSet(CVPDocGUID, nullptr, nullptr);
  ASSERT_TRUE(builder.commandSet);
  DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr);
  ASSERT_EQ(ModuleObject(), nullptr);
  RegisterModuleCommands(builder);
  // Attaching again restores the module object that the second registration below depends on.
  ASSERT_TRUE(DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
  size_t inNewSet = 0;
  // Entries are filtered by their set so that commands registered under another set are not
  // counted.
  for (auto& e : host_.menus().Entries())
    if (static_cast<IZELCommandSet*>(e.set.get()) == builder.commandSet.Get()) ++inNewSet;
  EXPECT_EQ(inNewSet, 0u);
  // With it, the same set gets the whole menu.
  RegisterModuleCommands(builder);
  // The counter is not reset; it goes on from the zero expected above.
  for (auto& e : host_.menus().Entries())
    if (static_cast<IZELCommandSet*>(e.set.get()) == builder.commandSet.Get()) ++inNewSet;
  // One group, one menu root, three separators and ten items, as in the menu table.
  EXPECT_EQ(inNewSet, 15u);
}

// Each test runs in a process of its own, so the getters are asked here for the first time, by
// two threads at once.
TEST_F(DocCommands, IdGettersGiveOneValuePerProcessAlsoWhenFirstAskedByTwoThreads) {
  using namespace Pressora;
  // The position in this list identifies the getter, so the expected list below must be built in
  // the same order.
  auto all = [] {
    std::vector<DWORD> ids;
    for (WORD n = 2; n <= 13; ++n) ids.push_back(GetDocCommandId(n));
    for (WORD sub : {4, 6, 8, 14, 16, 18, 20, 22, 34}) ids.push_back(GetHostDocNotificationId(sub));
    for (WORD sub : {5, 6, 7}) ids.push_back(GetAnalysisManagerNotificationId(sub));
    for (int kind : {0, 1, 2}) ids.push_back(GetViewOpenPayloadId(kind));
    ids.push_back(GetSelectionObjectId());
    ids.push_back(GetChanCalcSwitchOffObjectId());
    ids.push_back(GetModuleCommentOwnerId());
    ids.push_back(GetAnalyzeMsgId());
    ids.push_back(GetClearAnalysisMsgId());
    ids.push_back(GetCopyToTabulonMsgId());
    return ids;
  };
  // Works as a starting gate: each thread adds one and spins until both have arrived, so the first
  // calls to the getters overlap as far as possible.
  std::atomic<int> ready{0};
  std::vector<DWORD> first, second;
  auto run = [&](std::vector<DWORD>& out) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    out = all();
  };
  std::thread a(run, std::ref(first));
  std::thread b(run, std::ref(second));
  // Both joins must come before the vectors are read, since the threads write them.
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(all(), first);

  auto& fw = host_.framework();
  // Built after the threads have finished, so the getters, not these MakeId calls, are the first
  // to ask for the ids in this test.
  std::vector<DWORD> expected;
  for (WORD n = 2; n <= 13; ++n) expected.push_back(fw.MakeId(CVPDocGUID, n));
  for (WORD sub : {4, 6, 8, 14, 16, 18, 20, 22, 34})
    expected.push_back(fw.MakeId(pl::guid("{3A7D80F0-59D6-11D3-80AE-005004AD3C53}"), sub));
  for (WORD sub : {5, 6, 7}) expected.push_back(fw.MakeId(pl::guid("{659C39BA-EB97-4486-842E-10E185D5C17A}"), sub));
  // View kinds 0, 1 and 2 have a GUID each and share sub number 1.
  expected.push_back(fw.MakeId(pl::guid("{4E7CA327-2709-40F9-A04B-941EDACD881E}"), 1));
  expected.push_back(fw.MakeId(pl::guid("{913A1B9E-F2C1-49B2-BBD2-5D5558317F53}"), 1));
  expected.push_back(fw.MakeId(pl::guid("{49AB5317-8F0A-472A-918F-4E0B20AC2B80}"), 1));
  expected.push_back(fw.MakeId(pl::guid("{C203FC30-7AAA-11D3-80B9-005004AD3C53}"), 2));
  expected.push_back(fw.MakeId(pl::guid("{4B0E4BC0-0DBD-11D3-B870-008048C36FE8}"), 11));
  // The comment owner and, two lines down, the clear-analysis message both use sub number 1 of the
  // document's GUID, so their ids are equal.
  expected.push_back(fw.MakeId(CVPDocGUID, 1));
  expected.push_back(fw.MakeId(CVPDocGUID, 2));
  expected.push_back(fw.MakeId(CVPDocGUID, 1));
  // Same GUID as view kind 2, but with sub number 0, which keeps the two ids apart.
  expected.push_back(fw.MakeId(pl::guid("{49AB5317-8F0A-472A-918F-4E0B20AC2B80}"), 0));
  EXPECT_EQ(first, expected);
  // The upper word must be set: in an id such as 0x00070002 it is 7, and the lower word is the sub
  // number 2. A getter that returned 0 for "no id" would fail here.
  for (DWORD id : first) EXPECT_NE(id >> 16, 0u);

  // "BP_Analyze" has the value of command 2; outside the document's commands and view kinds
  // there is no id.
  EXPECT_EQ(GetAnalyzeMsgId(), GetDocCommandId(2));
  // 1 and 14 lie just outside the command range 2 to 13, as -1 and 3 do for view kinds 0 to 2.
  EXPECT_EQ(GetDocCommandId(1), 0u);
  EXPECT_EQ(GetDocCommandId(14), 0u);
  EXPECT_EQ(GetViewOpenPayloadId(-1), 0u);
  EXPECT_EQ(GetViewOpenPayloadId(3), 0u);
}

}  // namespace
}  // namespace commandstest

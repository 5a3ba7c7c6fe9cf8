// The module's menu: the command group "Pressora", the "Pressure" menu under the host's
// extension menu and the document's commands in it. The document class calls this once when it
// registers its command set; the commands' ids are the document class's registry id << 16 | n,
// and their texts come from this module's string table (menu text, status text, short name).
#include "document/commands/doc_ids.h"
#include "document/commands/doc_strings.h"
#include "framework/document/document_class.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"

namespace {

using namespace Pressora;

// The menu path of every command.
constexpr const WCHAR* kMenuRootPath = L"Pressure^EXTENSION|";
constexpr const WCHAR* kSeparatorPath = L"Pressure|-";
// The command group the commands with an icon belong to.
constexpr const WCHAR* kGroupName = L"Pressora";
constexpr const WCHAR* kGroupKey = L"PRESSORA";
constexpr DWORD kGroupOrder = 10000;

// One entry of the menu, in the order the entries are made.
struct MenuItem {
  enum Kind { Separator, Icon, Plain } kind;
  WORD subId;
  UINT stringId;
  const WCHAR* path;
  DWORD iconId;
  const WCHAR* helpKey;
};

constexpr MenuItem kMenu[] = {
    {MenuItem::Icon, kCmdSettings, IDS_MENU_SETTINGS, L"Pressure|&Settings...", IDI_CMD_SETTINGS, L"settings"},
    {MenuItem::Separator, 0, 0, kSeparatorPath, 0, nullptr},
    {MenuItem::Icon, kCmdClassifierView, IDS_MENU_CLASSIFIER_VIEW, L"Pressure|&Classifier View",
     IDI_CMD_CLASSIFIER_VIEW, L"window_BPClass"},
    {MenuItem::Icon, kCmdAnalysisView, IDS_MENU_ANALYSIS_VIEW, L"Pressure|&Analysis View", IDI_CMD_ANALYSIS_VIEW,
     L"window_BPAnalysis"},
    {MenuItem::Icon, kCmdTableView, IDS_MENU_TABLE_VIEW, L"Pressure|&Table View", IDI_CMD_TABLE_VIEW, L"table_view"},
    {MenuItem::Separator, 0, 0, kSeparatorPath, 0, nullptr},
    {MenuItem::Plain, kCmdShowCycleMarkers, IDS_MENU_SHOW_CYCLE_MARKERS, L"Pressure|Show Cycle &Markers", 0, nullptr},
    {MenuItem::Plain, kCmdClassifyAllGood, IDS_MENU_CLASSIFY_ALL_GOOD, L"Pressure|Classify all Cycles &Good", 0,
     nullptr},
    {MenuItem::Plain, kCmdAnalyzeWhileSampling, IDS_MENU_ANALYZE_WHILE_SAMPLING, L"Pressure|Analy&ze while sampling",
     0, nullptr},
    {MenuItem::Separator, 0, 0, kSeparatorPath, 0, nullptr},
    {MenuItem::Plain, kCmdReselectAnalyzedData, IDS_MENU_RESELECT, L"Pressure|&Reselect Analyzed Data", 0, nullptr},
    {MenuItem::Plain, kCmdClearAnalysis, IDS_MENU_CLEAR_ANALYSIS, L"Pressure|C&lear Analysis", 0, nullptr},
    {MenuItem::Icon, kCmdAnalyze, IDS_MENU_ANALYZE, L"Pressure|A&nalyze", IDI_CMD_ANALYZE, L"analyse"},
};

// Adds a made command to the set; a command that could not be made is left out.
void AddMade(CommandListBuilder& holder, HRESULT made, ORV::COMPtr<IZELCommand>& command) {
  if (SUCCEEDED(made) && command) holder.Add(command.Get());
}

}  // namespace

void RegisterModuleCommands(CommandListBuilder& holder) {
  owl::TModule* module = ModuleObject();
  if (!module) return;
  const HINSTANCE resources = module->GetHandle();

  // The command group. The host's menu-command service is asked for once and kept.
  if (IZELMenuCommandService* service = GetMenuCommandService()) {
    ORV::String name(kGroupName);
    ORV::String key(kGroupKey);
    ORV::COMPtr<IZELCommand> group;
    HRESULT made = service->CreateCommand(0, nullptr, name.Rep(), nullptr, 0, 0, key.Rep(), nullptr, nullptr,
                                          ZEL_COMMAND_STYLE_GROUP, 0, 0, kGroupOrder, group.Out());
    AddMade(holder, made, group);
  }

  // The "Pressure" menu under the host's extension menu.
  {
    ORV::COMPtr<IZELCommand> root;
    HRESULT made = CreateCommandF(root, resources, IDS_MENU_ROOT, ORV::String(kMenuRootPath));
    AddMade(holder, made, root);
  }

  const ORV::String groupKey(kGroupKey);
  const ORV::String noText;
  for (const MenuItem& item : kMenu) {
    ORV::COMPtr<IZELCommand> command;
    HRESULT made = E_FAIL;
    switch (item.kind) {
      case MenuItem::Separator:
        made = CreateSimpleCommand(command, ORV::String(item.path));
        break;
      case MenuItem::Icon:
        made = CreateCommand(command, item.subId, resources, item.stringId, ORV::String(item.path), 0,
                             ZEL_COMMAND_STYLE_ICON, item.iconId, ORV::String(item.helpKey), groupKey, noText);
        break;
      case MenuItem::Plain:
        made = CreateCommandWithIdF(command, item.subId, resources, item.stringId, ORV::String(item.path));
        break;
    }
    AddMade(holder, made, command);
  }
  // Help (12) and Table View Options (13) have no menu item: they are ids of the document's
  // event table only.
}

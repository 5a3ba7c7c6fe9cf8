#pragma once
// String-table and image ids of the module document's menu and commands (their texts and
// images are in resources/strings_document.rc).
#include <windows.h>

namespace Pressora {

// The caption of the module's message boxes (in the analysis strings).
inline constexpr UINT IDS_DOC_CAPTION = 100;
// The Analyze command's text as the whole-channel flag says.
inline constexpr UINT IDS_ANALYZE_CHANNEL = 106;
inline constexpr UINT IDS_ANALYZE_SELECTION = 107;
// The warning before online analysis would make the analysed data discontinuous.
inline constexpr UINT IDS_ONLINE_DISCONTINUOUS = 138;
// Out of memory (in the detector strings).
inline constexpr UINT IDS_OUT_OF_MEMORY = 139;

// Menu texts: each command's menu text, then its status text and short name at the next ids.
// (The string table also has 2080 "Table &View Options..." and 2160 "&Pressora Help", which no
// command uses.)
inline constexpr UINT IDS_MENU_ROOT = 2000;
inline constexpr UINT IDS_MENU_SETTINGS = 2016;
inline constexpr UINT IDS_MENU_CLASSIFIER_VIEW = 2032;
inline constexpr UINT IDS_MENU_ANALYSIS_VIEW = 2048;
inline constexpr UINT IDS_MENU_TABLE_VIEW = 2064;
inline constexpr UINT IDS_MENU_SHOW_CYCLE_MARKERS = 2096;
inline constexpr UINT IDS_MENU_CLASSIFY_ALL_GOOD = 2104;
inline constexpr UINT IDS_MENU_ANALYZE_WHILE_SAMPLING = 2112;
inline constexpr UINT IDS_MENU_CLEAR_ANALYSIS = 2128;
inline constexpr UINT IDS_MENU_ANALYZE = 2144;
inline constexpr UINT IDS_MENU_RESELECT = 2176;

// Image resources (PNG and SVG of the same id) of the menu's commands.
inline constexpr UINT IDI_CMD_SETTINGS = 111;
inline constexpr UINT IDI_CMD_CLASSIFIER_VIEW = 112;
inline constexpr UINT IDI_CMD_ANALYSIS_VIEW = 113;
inline constexpr UINT IDI_CMD_TABLE_VIEW = 114;
inline constexpr UINT IDI_CMD_ANALYZE = 115;

}  // namespace Pressora

#pragma once
// Read-only views of the dialog and menu templates in resources, for the platform's dialog and
// menu code. The templates themselves are the bytes Windows defines (DLGTEMPLATEEX with its
// DLGITEMTEMPLATEEX items; the standard MENUITEMTEMPLATE menu); texts in them are UTF-16 and
// come out here as WCHAR text (surrogate pairs combined, unpaired surrogates kept as they are).
// The parsers check every count and string against the bytes given and fail with a message on
// a template that does not fit.
#include <string>
#include <vector>

#include "pl/wintypes.h"

namespace pl {

// A name-or-ordinal field: an ordinal (0xFFFF then a 16-bit value), a text, or nothing (an
// empty text that is not an ordinal).
struct TemplateName {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::wstring text;
};

// The ordinals of the predefined window classes in a dialog item's class field.
constexpr WORD kDialogClassButton = 0x0080;
constexpr WORD kDialogClassEdit = 0x0081;
constexpr WORD kDialogClassStatic = 0x0082;
constexpr WORD kDialogClassListBox = 0x0083;
constexpr WORD kDialogClassScrollBar = 0x0084;
constexpr WORD kDialogClassComboBox = 0x0085;

struct DialogItemTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD id = 0;
  TemplateName windowClass;
  TemplateName title;  // text, or the ordinal of a resource (icons, bitmaps)
  std::vector<BYTE> creationData;
};

struct DialogTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  TemplateName menu;
  TemplateName windowClass;
  std::wstring title;
  bool hasFont = false;  // DS_SETFONT: the font fields below are present
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::wstring typeface;
  std::vector<DialogItemTemplate> items;
};

// Reads an extended dialog template (DLGTEMPLATEEX). False, with `error` set when given, when the
// bytes are not one.
PLAPI bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string* error = nullptr);

struct MenuItemTemplate {
  WORD flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, ... (MF_END removed)
  WORD id = 0;     // 0 for pop-ups
  std::wstring text;
  bool popup = false;
  bool separator = false;  // an item with id 0 and no text, or with MF_SEPARATOR
  std::vector<MenuItemTemplate> items;  // a pop-up's items
};

struct MenuTemplate {
  std::vector<MenuItemTemplate> items;
};

// Reads a standard menu template (MENUITEMTEMPLATEHEADER version 0 and its items). False, with
// `error` set when given, when the bytes are not one.
PLAPI bool ParseMenuTemplate(const void* data, size_t size, MenuTemplate& out, std::string* error = nullptr);

}  // namespace pl

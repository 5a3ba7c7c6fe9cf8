#pragma once
// Automation for GDI's later parts: metafiles as pictures and files, the clipboard as tests and
// `quellmar` see it, and the scripted answers of the print dialogs.
#include <string>
#include <vector>

#include "pl/export.h"
#include "pl/internal/surface.h"
#include "pl/wintypes.h"

namespace pl::automation {

// ---- Display ------------------------------------------------------------------------------------
// Whether the screen's pixels have been made: they are made the first time something draws on
// a display DC or reads its pixels, not when a display DC is only taken.
PLAPI bool DisplayPixelsMade();

// ---- Metafiles -----------------------------------------------------------------------------------
// An enhanced (or Windows) metafile played at its recorded size onto white.
PLAPI bool RenderMetaFile(const void* metafile, Surface* out, std::wstring* error = nullptr);
// The same picture as a file: PNG (8-bit RGB), SVG or PDF (Cairo; the picture as an image at
// the reference device's resolution, sized by the metafile's frame). Written to a temporary
// file beside `path`, then renamed. SVG and PDF refuse ("too large") a frame wider or taller
// than 14400 pt, or whose page at 300 pixels per inch would have more than 64 M pixels.
PLAPI bool WriteMetaFilePng(const void* metafile, const wchar_t* path, std::wstring* error = nullptr);
PLAPI bool WriteMetaFileSvg(const void* metafile, const wchar_t* path, std::wstring* error = nullptr);
PLAPI bool WriteMetaFilePdf(const void* metafile, const wchar_t* path, std::wstring* error = nullptr);

// ---- Clipboard -----------------------------------------------------------------------------------
// Reads and writes without opening the clipboard (they fail while it is open).
PLAPI bool ReadClipboardText(std::wstring* text);
PLAPI bool WriteClipboardText(const std::wstring& text);
// The formats on the clipboard, in the order they were set.
PLAPI std::vector<UINT> ClipboardFormats();
// The clipboard's CF_ENHMETAFILE (or, without one, CF_METAFILEPICT) as a picture.
PLAPI bool ReadClipboardPicture(Surface* out, std::wstring* error = nullptr);
// Busy: another owner holds the clipboard open, so OpenClipboard fails until this is undone.
PLAPI void SetClipboardBusy(bool busy);
// Empties the clipboard and forgets the owner (between tests).
PLAPI void ResetClipboard();

// ---- Print dialogs ---------------------------------------------------------------------------------
// The answer the next PrintDlgW/PrintDlgExW gets: OK with the printer (empty: the default one),
// copies and page range, or Cancel. A dialog without an answer fails at once (the failure
// handler of pl/automation.h), quoting its title.
struct PrintDialogAnswer {
  bool ok = true;
  std::wstring printer;
  int copies = 1;
  int fromPage = 0;  // 0: all pages
  int toPage = 0;
};
PLAPI void PushPrintDialogAnswer(const PrintDialogAnswer& answer);
PLAPI int PendingPrintDialogAnswers();
// Where print jobs go: the folder in which a document without an output file name is written
// as "<document name>.pdf" (default: the current directory).
PLAPI void SetPrintOutputFolder(const std::wstring& folder);
// The PDF files written by print jobs since the start or the last call, oldest first.
PLAPI std::vector<std::wstring> TakePrintedFiles();

}  // namespace pl::automation

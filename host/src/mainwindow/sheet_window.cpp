/*
 * Shows a worksheet as a grid in a child window. CreateSheetWindow makes the window, ties a
 * heap-allocated state with a reference to the worksheet to it, and installs a change hook that
 * marks the window for repainting. Each paint then redraws the headers, the grid and a snapshot of
 * the cells from nothing. Painting takes its geometry from SheetWindowMetrics, so callers that ask
 * for the metrics get the same numbers. WM_NCDESTROY undoes the setup by removing the hook and
 * freeing the state.
 */
#include "mainwindow/sheet_window.h"

#include <algorithm>

namespace quellmar::mainwindow {

namespace {

constexpr wchar_t kSheetClass[] = L"QuellmarTabulonSheet";
constexpr int kColumnWidth = 72;  // at 96 DPI
constexpr int kHeaderWidth = 40;
constexpr int kTextPadding = 3;
constexpr COLORREF kGridLine = RGB(212, 212, 212);

// Converts a length at 96 DPI to the system's DPI, rounded to the nearest pixel: at 144 DPI a
// length of 72 becomes 108.
int Scaled(int length) { return MulDiv(length, static_cast<int>(GetDpiForSystem()), 96); }

// Owned by the window through GWLP_USERDATA and deleted in WM_NCDESTROY.
struct SheetState {
  Ref<tabulon::Tabulon> sheet;
};

// Null until CreateSheetWindow has stored the state, so messages sent during CreateWindowExW find
// none, and null again once WM_NCDESTROY has cleared it.
SheetState* StateOf(HWND hwnd) { return reinterpret_cast<SheetState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// `cell` is a copy, so the padding taken off here leaves the caller's rectangle alone. DT_NOPREFIX
// keeps an '&' in the text as it is.
void DrawCellText(HDC dc, const std::wstring& text, RECT cell, UINT align) {
  InflateRect(&cell, -Scaled(kTextPadding), 0);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &cell,
            align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void Paint(HWND hwnd, HDC dc) {
  SheetState* state = StateOf(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  const SheetMetrics m = SheetWindowMetrics(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  // The headers.
  RECT top{0, 0, client.right, m.header_height};
  RECT left{0, 0, m.header_width, client.bottom};
  FillRect(dc, &top, GetSysColorBrush(COLOR_BTNFACE));
  FillRect(dc, &left, GetSysColorBrush(COLOR_BTNFACE));
  // Rounds up so that a partly visible last column counts: a client width of 410 with a header of
  // 40 and columns of 72 gives (370 + 71) / 72 = 6. The rows below work the same way, with the
  // header height as row height.
  const int columns = std::max(0, (client.right - m.header_width + m.column_width - 1) / m.column_width);
  const int rows = std::max(0, (client.bottom - m.header_height + m.header_height - 1) / m.header_height);
  HPEN grid = CreatePen(PS_SOLID, 1, kGridLine);
  HPEN edge = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  for (int c = 0; c <= columns; ++c) {
    const int x = m.header_width + c * m.column_width - 1;
    MoveToEx(dc, x, m.header_height, nullptr);
    LineTo(dc, x, client.bottom);
  }
  for (int r = 0; r <= rows; ++r) {
    const int y = m.header_height + r * m.header_height - 1;
    MoveToEx(dc, m.header_width, y, nullptr);
    LineTo(dc, client.right, y);
  }
  SelectObject(dc, edge);
  for (int c = 0; c <= columns; ++c) {
    const int x = m.header_width + c * m.column_width - 1;
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, m.header_height);
  }
  for (int r = 0; r <= rows; ++r) {
    const int y = m.header_height + r * m.header_height - 1;
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, m.header_width, y);
  }
  MoveToEx(dc, m.header_width - 1, 0, nullptr);
  LineTo(dc, m.header_width - 1, client.bottom);
  MoveToEx(dc, 0, m.header_height - 1, nullptr);
  LineTo(dc, client.right, m.header_height - 1);
  // The pens can be deleted only once neither is selected in the DC.
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(edge);

  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int c = 0; c < columns; ++c) {
    RECT cell{m.header_width + c * m.column_width, 0, m.header_width + (c + 1) * m.column_width - 1,
              m.header_height - 1};
    DrawCellText(dc, ColumnName(c), cell, DT_CENTER);
  }
  for (int r = 0; r < rows; ++r) {
    // Row r starts one height further down because the header takes the first: with a height of
    // 20, row 0 covers 20 to 39.
    RECT cell{0, m.header_height + r * m.header_height, m.header_width - 1, m.header_height * (r + 2) - 1};
    DrawCellText(dc, std::to_wstring(r + 1), cell, DT_CENTER);
  }
  // The cells that show.
  if (state && state->sheet) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const tabulon::Sheet cells = state->sheet->Snapshot();
    cells.ForEach([&](int32_t row, int32_t column, const tabulon::Cell& cell) {
      // A column past the right edge is only skipped, as later cells may still be in view.
      if (row >= rows) return false;
      if (column >= columns) return true;
      RECT box{m.header_width + column * m.column_width, m.header_height * (row + 1),
               m.header_width + (column + 1) * m.column_width - 1, m.header_height * (row + 2) - 1};
      // A text is cut at its cell's edges.
      HRGN clip = CreateRectRgnIndirect(&box);
      // The DC keeps its own copy of the region, so the handle can be deleted after use.
      SelectClipRgn(dc, clip);
      DrawCellText(dc, cell.text, box, cell.number ? DT_RIGHT : DT_LEFT);
      SelectClipRgn(dc, nullptr);
      DeleteObject(clip);
      return true;
    });
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing first would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      // The window class has no redraw-on-resize style, so the whole area is invalidated here.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_NCDESTROY:
      if (SheetState* state = StateOf(hwnd)) {
        // The pointer is cleared before the state goes, so that later messages find null. The hook
        // holds this window's handle and must not outlive it.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (state->sheet) state->sheet->SetChangeHook(nullptr);
        delete state;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

std::wstring ColumnName(int column) {
  std::wstring name;
  // Letters count from 1 with no zero digit, hence the n - 1. Column 27: n = 28 gives 'B', then n
  // = 27 / 26 = 1 gives 'A', so "AB". A negative column gives an empty name.
  for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<wchar_t>(L'A' + (n - 1) % 26));
  return name;
}

SheetMetrics SheetWindowMetrics(HWND sheetWindow) {
  int height = Scaled(20);
  if (HDC dc = GetDC(sheetWindow)) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    // The row height follows the font: a text height of 16 at 96 DPI gives 16 + 2 * 3 = 22. The
    // scaled 20 stays when the font can't be measured.
    if (GetTextMetricsW(dc, &tm)) height = tm.tmHeight + 2 * Scaled(kTextPadding);
    SelectObject(dc, old);
    ReleaseDC(sheetWindow, dc);
  }
  return SheetMetrics{Scaled(kHeaderWidth), height, Scaled(kColumnWidth)};
}

HWND CreateSheetWindow(HWND parent, tabulon::Tabulon* sheet) {
  // Runs once per process, on the first call; a class that is already registered counts as
  // success.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = kSheetClass;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered || !parent || !sheet) return nullptr;
  RECT r{};
  GetClientRect(parent, &r);
  // The size is taken from the parent once; nothing here follows a later resize of the parent.
  HWND hwnd = CreateWindowExW(0, kSheetClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, r.right, r.bottom, parent, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return nullptr;
  auto* state = new SheetState{Ref<tabulon::Tabulon>::Share(sheet)};
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  // The hook only invalidates, so several changes before the next WM_PAINT end in one redraw.
  sheet->SetChangeHook([hwnd] { InvalidateRect(hwnd, nullptr, FALSE); });
  return hwnd;
}

}  // namespace quellmar::mainwindow

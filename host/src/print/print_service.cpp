/*
 * Sends a printout to a printer job, to an open report or to page pictures for a preview. Each
 * route sets the device first, then counts the pages, then draws them in order, leaving out
 * skipped ones. Print uses a printer unless BeginReport has opened a report; its pages then gather
 * in that one job until EndReport finishes or aborts it. The list of jobs and the latest preview
 * are shared under mutex_, and readers get copies. Documents reach the service through the site
 * made at the end.
 */
#include "print/print_service.h"

#include <algorithm>
#include <cwctype>

#include <owl/dc.h>
#include <pl/capture.h>
#include <pl/commdlg.h>
#include <pl/gdiprint.h>

#include "framework_object.h"
#include "hostapp.h"

namespace quellmar::print {

namespace {

// The printer DC the dialog gives (default printer without asking when `ask` is 0). False with
// *cancelled when the user cancelled.
struct Chosen {
  // Owned by whoever called ChoosePrinter, who must delete it.
  HDC dc = nullptr;
  bool pages = false;
  int from = 0, to = 0;  // 1-based, with `pages`
  int copies = 1;
};
bool ChoosePrinter(HWND owner, bool ask, Chosen* out, bool* cancelled) {
  *cancelled = false;
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  // PD_RETURNDEFAULT makes PrintDlgW fill in the default printer without showing a dialog.
  pd.Flags = PD_RETURNDC | PD_NOSELECTION | (ask ? 0 : PD_RETURNDEFAULT);
  pd.nMinPage = 1;
  pd.nMaxPage = 0xFFFF;
  pd.nFromPage = 1;
  pd.nToPage = 0xFFFF;
  pd.nCopies = 1;
  const BOOL ok = PrintDlgW(&pd);
  // The dialog allocates both blocks for the caller. The DC does not need them, so they are freed
  // on success and failure alike.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  // PrintDlgW returns FALSE both for a cancel and for an error; an extended error of 0 tells that
  // the user cancelled.
  if (!ok) {
    *cancelled = CommDlgExtendedError() == 0;
    return false;
  }
  if (!pd.hDC) return false;
  out->dc = pd.hDC;
  out->pages = ask && (pd.Flags & PD_PAGENUMS);
  out->from = pd.nFromPage;
  out->to = pd.nToPage;
  // Held to 1..99, so 0 becomes 1 and 250 becomes 99.
  out->copies = ask ? std::clamp<int>(pd.nCopies, 1, 99) : 1;
  return true;
}

std::wstring TitleOf(IZELPrintout* p) {
  BSTR title = nullptr;
  std::wstring t;
  // The length comes from the BSTR itself, so a title with embedded zeros is kept whole.
  if (SUCCEEDED(p->GetTitle(&title)) && title) t.assign(title, SysStringLen(title));
  SysFreeString(title);
  return t;
}

RECT PrintableArea(HDC printer) {
  return RECT{0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)};
}

// Prints pages `first` to `last` of a printout into the job of `dc`, each between StartPage and
// EndPage with the DC's state saved around it, past the end or skipped ones left out; counts them.
HRESULT PrintPages(IZELPrintout* p, IZELPrintoutType* type, HDC dc, const RECT& page, LONG first, LONG last,
                   int* printed) {
  // Page numbers are 0-based here and `last` is included, so a count of 0 gives a last page of -1
  // and the loop does not run.
  for (LONG i = first; i <= last; ++i) {
    if (p->IsPastEnd(i) == 1) break;
    if (type && type->IsPageSkipped(i) == 1) continue;
    if (StartPage(dc) <= 0) return E_FAIL;
    const int saved = SaveDC(dc);
    const HRESULT drawn = p->PrintPage(i, &page);
    RestoreDC(dc, saved);
    ++*printed;
    // EndPage is called even when drawing failed, so each started page is closed; the drawing's
    // own error is preferred over E_FAIL.
    if (EndPage(dc) <= 0 || FAILED(drawn)) return FAILED(drawn) ? drawn : E_FAIL;
  }
  return S_OK;
}

}  // namespace

// Replaces control characters and those not allowed in file names by underscores, then trims dots
// and spaces at both ends: "a/b: c." becomes "a_b_ c". A name with nothing left becomes
// "Printout".
std::wstring SafeJobName(const std::wstring& title) {
  std::wstring name;
  for (wchar_t c : title) {
    const bool bad = c < 0x20 || c == 0x7F || std::wcschr(L"/\\:*?\"<>|", c) != nullptr;
    name.push_back(bad ? L'_' : c);
  }
  auto trim = [](wchar_t c) { return c == L'.' || c == L' '; };
  while (!name.empty() && trim(name.front())) name.erase(name.begin());
  while (!name.empty() && trim(name.back())) name.pop_back();
  // The cut can leave a dot or space at the new end, which is why the end is trimmed once more
  // below.
  if (name.size() > 120) name.resize(120);
  while (!name.empty() && trim(name.back())) name.pop_back();
  return name.empty() ? L"Printout" : name;
}

// Returns S_OK when pages were printed, S_FALSE when the user cancelled or no page came out, and
// an error otherwise.
HRESULT PrintService::Print(IUnknown* printout, LONG ask) noexcept {
  auto p = QueryAs<IZELPrintout>(printout);
  if (!p) return printout ? E_NOINTERFACE : E_POINTER;
  auto type = QueryAs<IZELPrintoutType>(printout);
  // An open report takes the pages without a dialog, and `ask` has no effect.
  if (report_) return PrintIntoReport(p.get(), type.get());
  Chosen chosen;
  bool cancelled = false;
  if (!ChoosePrinter(owner_, ask != 0, &chosen, &cancelled)) {
    if (app_) app_->Print(cancelled ? "print: cancelled" : "print: no printer");
    return cancelled ? S_FALSE : E_FAIL;
  }
  HDC dc = chosen.dc;
  const RECT page = PrintableArea(dc);
  // The device comes before CountPages because the number of pages can depend on the page size and
  // resolution.
  HRESULT hr = p->SetDevice(&page, dc, nullptr);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = p->CountPages(&count, 0, 0);
  const std::wstring title = TitleOf(p.get());
  const std::wstring name = SafeJobName(title);
  int printed = 0;
  bool started = false;
  if (SUCCEEDED(hr)) {
    DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)), name.c_str(), nullptr, nullptr, 0};
    started = StartDocW(dc, &info) > 0;
    if (!started) hr = E_FAIL;
  }
  // Turns the dialog's 1-based range into 0-based pages cut to the count: 2 to 4 of 10 becomes 1
  // to 3, and an upper end of 0xFFFF becomes 9.
  const LONG first = chosen.pages ? std::max(chosen.from - 1, 0) : 0;
  const LONG last = chosen.pages ? std::min<LONG>(chosen.to - 1, count - 1) : count - 1;
  // `printed` runs on over the copies, so 3 pages in 2 copies count as 6. A failed copy stops the
  // rest.
  for (int copy = 0; SUCCEEDED(hr) && copy < chosen.copies; ++copy)
    hr = PrintPages(p.get(), type.get(), dc, page, first, last, &printed);
  if (started) {
    // A job that failed, or printed nothing, leaves no file.
    if (FAILED(hr) || printed == 0) {
      AbortDoc(dc);
    } else if (EndDoc(dc) <= 0) {
      hr = E_FAIL;
    }
  }
  DeleteDC(dc);
  // Without this a printout whose pages were all skipped would be recorded as a job.
  if (SUCCEEDED(hr) && printed == 0) hr = S_FALSE;
  if (hr == S_OK) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({title, printed});
  }
  if (app_)
    app_->Print("print: \"" + Narrow(title) + "\" " +
                (hr == S_OK ? std::to_string(printed) + " page(s) to \"" + Narrow(name) + ".pdf\""
                            : std::string(hr == S_FALSE ? "no pages" : "failed")));
  return hr;
}

// Draws each page into a bitmap against the default printer's measures, without a dialog. The
// pictures replace the stored preview only when the whole run succeeds.
HRESULT PrintService::PrintPreview(IUnknown* printout) noexcept {
  auto p = QueryAs<IZELPrintout>(printout);
  if (!p) return printout ? E_NOINTERFACE : E_POINTER;
  auto type = QueryAs<IZELPrintoutType>(printout);
  Chosen chosen;
  bool cancelled = false;
  if (!ChoosePrinter(owner_, false, &chosen, &cancelled)) return E_FAIL;
  HDC printer = chosen.dc;
  const RECT page = PrintableArea(printer);
  // A page picture at the screen's resolution.
  HDC screen = GetDC(nullptr);
  const int screenDpiX = GetDeviceCaps(screen, LOGPIXELSX), screenDpiY = GetDeviceCaps(screen, LOGPIXELSY);
  const int printerDpiX = std::max(1, GetDeviceCaps(printer, LOGPIXELSX));
  const int printerDpiY = std::max(1, GetDeviceCaps(printer, LOGPIXELSY));
  // Scales printer pixels to screen pixels: 4960 across at 600 dpi on a 96 dpi screen is 793.6,
  // which MulDiv rounds to 794.
  const int width = std::max(1, MulDiv(page.right, screenDpiX, printerDpiX));
  const int height = std::max(1, MulDiv(page.bottom, screenDpiY, printerDpiY));
  struct Picture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
  };
  auto make = [&](int w, int h) {
    Picture pic;
    pic.dc = CreateCompatibleDC(screen);
    pic.bitmap = CreateCompatibleBitmap(screen, w, h);
    if (pic.dc && pic.bitmap) {
      pic.old = SelectObject(pic.dc, pic.bitmap);
      RECT all{0, 0, w, h};
      FillRect(pic.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    return pic;
  };
  auto drop = [](Picture& pic) {
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    if (pic.dc && pic.old) SelectObject(pic.dc, pic.old);
    if (pic.bitmap) DeleteObject(pic.bitmap);
    if (pic.dc) DeleteDC(pic.dc);
    pic = Picture{};
  };
  std::vector<pl::Surface> pages;
  // A one-pixel picture gives the printout a device to count pages with before any page picture
  // exists.
  Picture scratch = make(1, 1);
  HRESULT hr = scratch.dc ? p->SetDevice(&page, scratch.dc, printer) : E_OUTOFMEMORY;
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = p->CountPages(&count, 0, 0);
  // Each page's preview DC draws onto its picture when the next SetDevice replaces it.
  Picture drawn;
  auto take = [&](Picture& pic) {
    // In the first round there is no earlier picture, so nothing is taken.
    if (!pic.dc) return;
    pl::Surface s;
    if (pl::CopyDCPixels(pic.dc, &s)) pages.push_back(std::move(s));
    drop(pic);
  };
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    if (p->IsPastEnd(i) == 1) break;
    if (type && type->IsPageSkipped(i) == 1) continue;
    Picture pic = make(width, height);
    if (!pic.dc || !pic.old) {
      drop(pic);
      hr = E_OUTOFMEMORY;
      break;
    }
    // This call makes the previous page appear in its picture, so take(drawn) must follow it.
    // Taking first would copy a blank page and delete a DC still in use by the printout.
    hr = p->SetDevice(&page, pic.dc, printer);
    take(drawn);
    if (SUCCEEDED(hr)) hr = p->PrintPage(i, &page);
    // Handed over even after a failure, so that the take after the loop frees the picture.
    drawn = pic;
  }
  // The last page is shown when the printout lets go of its preview DC.
  p->SetDevice(&page, scratch.dc, nullptr);
  take(drawn);
  const std::wstring title = TitleOf(p.get());
  drop(scratch);
  ReleaseDC(nullptr, screen);
  DeleteDC(printer);
  // Checked only after the cleanup, so a failed run releases its DCs and bitmaps too.
  if (FAILED(hr)) return hr;
  // Read before the move below empties the vector.
  const size_t n = pages.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    preview_ = std::move(pages);
    preview_title_ = title;
  }
  if (app_) app_->Print("print preview: \"" + Narrow(title) + "\" " + std::to_string(n) + " page(s)");
  return S_OK;
}

// Adds the pages to the report's running job, so it neither starts nor ends a document and leaves
// the DC open for the next printout.
HRESULT PrintService::PrintIntoReport(IZELPrintout* p, IZELPrintoutType* type) {
  const RECT page = PrintableArea(report_);
  HRESULT hr = p->SetDevice(&page, report_, nullptr);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = p->CountPages(&count, 0, 0);
  int printed = 0;
  if (SUCCEEDED(hr)) hr = PrintPages(p, type, report_, page, 0, count - 1, &printed);
  // What the caller does next (pictures, copies) comes after these pages are in the file.
  pl::WaitForPrintedPages(report_);
  report_pages_ += printed;
  // One failed printout spoils the whole report: EndReport then aborts it even when asked to keep
  // it.
  if (FAILED(hr)) report_failed_ = true;
  if (SUCCEEDED(hr) && printed == 0) hr = S_FALSE;
  const std::wstring title = TitleOf(p);
  if (hr == S_OK) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({title, printed});
  }
  if (app_)
    app_->Print("print: \"" + Narrow(title) + "\" " +
                (hr == S_OK ? std::to_string(printed) + " page(s) into the report"
                            : std::string(hr == S_FALSE ? "no pages" : "failed")));
  return hr;
}

// Opens one job on the default printer, with `path` as its output file. Later Print calls add to
// it until EndReport.
bool PrintService::BeginReport(const std::wstring& path, std::wstring* error) {
  if (report_) {
    *error = L"a report is being printed already";
    return false;
  }
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
  const BOOL ok = PrintDlgW(&pd);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  if (!ok || !pd.hDC) {
    if (pd.hDC) DeleteDC(pd.hDC);
    *error = L"there is no default printer";
    return false;
  }
  DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)), L"Report", path.c_str(), nullptr, 0};
  if (StartDocW(pd.hDC, &info) <= 0) {
    DeleteDC(pd.hDC);
    *error = L"cannot write " + path;
    return false;
  }
  // Set only once the document has started, so after a failed begin Print still goes to a printer.
  report_ = pd.hDC;
  report_pages_ = 0;
  report_failed_ = false;
  return true;
}

int PrintService::ReportPages() const { return report_ ? report_pages_ : 0; }

// With `keep`, true means the file was finished; a failed printout or a report without pages
// aborts the job instead. Without `keep` the job is thrown away and the result is true, even if no
// report was open.
bool PrintService::EndReport(bool keep, std::wstring* error) {
  if (!report_) {
    if (keep) *error = L"no report is being printed";
    return !keep;
  }
  HDC dc = report_;
  // Cleared first, so whatever the outcome the next Print goes to a printer and a new report can
  // begin.
  report_ = nullptr;
  bool ok = keep;
  if (keep && report_failed_) {
    *error = L"a printout of the report failed";
    ok = false;
  } else if (keep && report_pages_ == 0) {
    *error = L"the report has no pages";
    ok = false;
  }
  if (ok) {
    if (EndDoc(dc) <= 0) {
      *error = L"the report's file cannot be written";
      ok = false;
    }
  } else {
    AbortDoc(dc);
  }
  DeleteDC(dc);
  return keep ? ok : true;
}

// Returns a copy made under the lock, so a later preview can replace the stored pages while the
// caller still uses these.
std::vector<pl::Surface> PrintService::PreviewPages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return preview_;
}

std::wstring PrintService::PreviewTitle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return preview_title_;
}

std::vector<PrintService::Job> PrintService::Jobs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

// The caller receives its own reference and must release it.
HRESULT DocumentSite::GetPrintService(IUnknown** service) noexcept {
  if (!service) return E_POINTER;
  *service = static_cast<IZELPrintService*>(service_.get());
  (*service)->AddRef();
  return S_OK;
}

HRESULT DocumentSite::ShowHelpTopic(IORVString* topic, IORVString* file) noexcept {
  HostApplication* app = service_->app();
  return app ? app->ShowHelpTopic(topic, file) : E_NOTIMPL;
}

Ref<PrintService> InstallPrintService(Framework& framework, HostApplication* app, HWND owner) {
  auto service = Ref<PrintService>::Adopt(new PrintService(app, owner));
  framework.AddService(ZEL_SERVICE_PRINT, static_cast<IZELPrintService*>(service.get()));
  return service;
}

// Needs the registered print service to be a PrintService, as InstallPrintService sets it up,
// because the interface pointer is cast down to that class. Without a framework or a service the
// answer is E_NOTIMPL and a null site.
HRESULT MakeDocumentSite(Framework* framework, IUnknown** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  Ref<IZELPrintService> service;
  if (!framework ||
      FAILED(framework->GetService(ZEL_SERVICE_PRINT, iid_of<IZELPrintService>::value,
                                   reinterpret_cast<void**>(service.Out()))) ||
      !service)
    return E_NOTIMPL;
  // Turns an exception from the allocation into a result code for the caller.
  try {
    *site = static_cast<IZELHostDocumentSite*>(new DocumentSite(static_cast<PrintService*>(service.get())));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar::print

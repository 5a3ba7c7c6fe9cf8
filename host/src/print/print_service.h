#pragma once
// The host's print service (quellmar/print.h): printouts printed through the platform's
// printer DCs to PDF files in the print folder, and a print preview that draws every page onto
// a page picture through a print-preview DC; and the document site that hands it out with help.
#include <mutex>
#include <string>
#include <vector>

#include <pl/internal/surface.h>

#include "comutil.h"
#include "quellmar/print.h"
#include "tracked.h"

namespace quellmar {
class Framework;
class HostApplication;
}

namespace quellmar::print {

// The file name a print job of `title` gets (without ".pdf"): the title with every character
// that is not allowed in a file name (control characters, / \ : * ? " < > |) replaced by '_',
// leading dots and blanks and trailing dots and blanks removed, at most 120 characters;
// "Printout" when nothing is left.
QMAPI std::wstring SafeJobName(const std::wstring& title);

class QMAPI PrintService final : public IZELPrintService, public Tracked {
 public:
  // `app` (not held: it outlives its services) records help topics and prints what the service
  // did; `owner` owns the dialog.
  PrintService(HostApplication* app, HWND owner) : Tracked("PrintService"), app_(app), owner_(owner) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE Print(IUnknown* printout, LONG ask) noexcept override;
  QM_RESERVED(04)
  HRESULT STDMETHODCALLTYPE PrintPreview(IUnknown* printout) noexcept override;

  void SetOwner(HWND owner) { owner_ = owner; }
  HostApplication* app() const { return app_; }
  // Automation: the pages of the last preview, its title, and the jobs printed (title, pages).
  struct Job {
    std::wstring title;
    int pages = 0;
  };
  std::vector<pl::Surface> PreviewPages() const;
  std::wstring PreviewTitle() const;
  std::vector<Job> Jobs() const;

  // One job for several printouts (a report): from BeginReport until EndReport every printout
  // printed goes, without the print dialog, to the default printer's one job, the PDF file
  // `path`, its pages after those of the printouts before it. False (with `error`) when a
  // report is open already or the job cannot start.
  bool BeginReport(const std::wstring& path, std::wstring* error);
  // The pages the open report holds so far (0 without one).
  int ReportPages() const;
  // Ends the report: with `keep` the file is finished and put in place (false with `error`
  // when it cannot be, when a printout of it failed or when it holds no page); without, or on
  // failure, it is abandoned and no file is left.
  bool EndReport(bool keep, std::wstring* error);

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELPrintService>::value) return static_cast<IZELPrintService*>(this);
    return nullptr;
  }
  HRESULT PrintIntoReport(IZELPrintout* p, IZELPrintoutType* type);
  HostApplication* app_;
  HWND owner_;
  mutable std::mutex mutex_;
  std::vector<pl::Surface> preview_;
  std::wstring preview_title_;
  std::vector<Job> jobs_;
  // The open report: its printer DC, the pages printed into it, whether a printout failed.
  HDC report_ = nullptr;
  int report_pages_ = 0;
  bool report_failed_ = false;
};

class QMAPI DocumentSite final : public IZELHostDocumentSite, public Tracked {
 public:
  explicit DocumentSite(PrintService* service)
      : Tracked("DocumentSite"), service_(Ref<PrintService>::Share(service)) {}
  QM_IUNKNOWN_METHODS
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15) QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(18) QM_RESERVED(19)
  HRESULT STDMETHODCALLTYPE GetPrintService(IUnknown** service) noexcept override;
  HRESULT STDMETHODCALLTYPE ShowHelpTopic(IORVString* topic, IORVString* file) noexcept override;

 protected:
  void Dispose() noexcept override { service_.Reset(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELHostDocumentSite>::value)
      return static_cast<IZELHostDocumentSite*>(this);
    return nullptr;
  }
  Ref<PrintService> service_;
};

// Registers a print service under ZEL_SERVICE_PRINT and returns it.
QMAPI Ref<PrintService> InstallPrintService(Framework& framework, HostApplication* app, HWND owner);
// A document site over the framework's print service (E_NOTIMPL, null, when it has none).
QMAPI HRESULT MakeDocumentSite(Framework* framework, IUnknown** site);

}  // namespace quellmar::print

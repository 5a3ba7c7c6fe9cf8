// The print service through the SDK: a printout of two pages printed to PDF through the print
// dialog's answers (pages, range, cancel, skipped pages), previewed into page pictures whose
// pixels show each page, reached from the host application and from a document's site; the
// job's safe file name.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <owl/dc.h>
#include <pl/automation_gdi.h>
#include <pl/gdiprint.h>

#include "host/app/host_fixture.h"
#include "quellmar/print.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

using quellmar::Ref;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A printout as the module's printout base makes one: SetDevice draws through a print-preview
// DC over the target when it is given a printer DC. Page 0 fills the upper left quarter of the
// page red, page 1 the lower right quarter blue.
class TwoPagePrintout final : public IZELPrintoutEx, public IZELPrintoutType {
 public:
  explicit TwoPagePrintout(std::wstring title) : title_(std::move(title)) {}
  ~TwoPagePrintout() { DropDevice(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Both bases carry their own IUnknown, so IUnknown is answered through the IZELPrintoutEx base
    // each time; COM compares objects by that one pointer. The IZELPrintoutType base has a
    // different address and needs its own cast.
    if (iid == IID_IUnknown || iid == iid_of<IZELPrintout>::value || iid == iid_of<IZELPrintoutEx>::value)
      *out = static_cast<IZELPrintoutEx*>(this);
    else if (iid == iid_of<IZELPrintoutType>::value)
      *out = static_cast<IZELPrintoutType*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  // Reaching zero deletes nothing, because the tests keep their printouts on the stack. The count
  // serves to show whether a caller gave back what it took.
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetMode(LONG* mode) noexcept override {
    *mode = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept override {
    // The incoming value is freed first, so the caller must pass null or a valid BSTR, not an
    // uninitialised variable. An empty title goes out as a null BSTR, which COM treats as an empty
    // string.
    SysFreeString(*title);
    *title = title_.empty() ? nullptr : SysAllocString(title_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetDevice(const RECT* page, HDC target, HDC printer) noexcept override {
    page_ = *page;
    // The old DCs must go before new ones are assigned: replacing print_ first would destroy a DC
    // that the old preview DC in draw_ was built over.
    DropDevice();
    if (printer) {
      // NoAutoDelete leaves the printer's HDC with the caller; the wrapper must not delete it when
      // DropDevice runs.
      print_ = std::make_unique<owl::TPrintDC>(printer, owl::NoAutoDelete);
      screen_ = std::make_unique<owl::TDC>(target);
      draw_ = std::make_unique<owl::TPrintPreviewDC>(*screen_, *print_);
    } else {
      draw_ = std::make_unique<owl::TDC>(target);
    }
    ++devices;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CountPages(LONG* count, LPARAM, LPARAM) noexcept override {
    *count = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return S_OK; }
  // The answer travels in the HRESULT: 1 (S_FALSE) means past the end, 0 means the page exists.
  // Pages count from 0, so 0 and 1 exist and 2 is the first one past the end, in step with
  // CountPages.
  HRESULT STDMETHODCALLTYPE IsPastEnd(LONG page) noexcept override { return page >= 2 ? 1 : 0; }
  // Needs an earlier SetDevice, which supplies both draw_ and page_. Halving right and bottom
  // takes the page to start at 0,0; the rectangle passed in here is ignored.
  HRESULT STDMETHODCALLTYPE PrintPage(LONG page, const RECT*) noexcept override {
    const LONG w = page_.right / 2, h = page_.bottom / 2;
    RECT r = page == 0 ? RECT{0, 0, w, h} : RECT{w, h, page_.right, page_.bottom};
    HBRUSH brush = CreateSolidBrush(page == 0 ? kRed : kBlue);
    // FillRect leaves out the right and bottom edges, so the red quarter ends exactly where the
    // blue one would begin.
    FillRect(draw_->GetHDC(), &r, brush);
    DeleteObject(brush);
    // The page is noted before the result is chosen, so a page set to fail is still listed as
    // drawn.
    pages.push_back(page);
    return page == failing ? E_FAIL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocument(IUnknown** document) noexcept override {
    *document = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPageSet(IORVBitset*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsPageSkipped(LONG page) noexcept override { return page == skipped ? 1 : 0; }
  HRESULT STDMETHODCALLTYPE SetFlags(DWORD, DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    *flags = 0;
    return S_OK;
  }

  // Starts at 1 for the test's own hold, so a service that balances its calls brings it back to 1.
  std::atomic<LONG> refs{1};
  // Pages count from 0, so -1 matches no page and nothing is skipped; failing uses the same
  // convention.
  LONG skipped = -1;
  LONG failing = -1;  // a page whose drawing fails
  int devices = 0;
  std::vector<LONG> pages;

 private:
  // The preview DC in draw_ was built over *screen_ and *print_, so it is destroyed before them.
  // With a plain target the other two are already null and resetting them does nothing.
  void DropDevice() {
    draw_.reset();
    screen_.reset();
    print_.reset();
  }
  std::wstring title_;
  RECT page_{};
  std::unique_ptr<owl::TPrintDC> print_;
  std::unique_ptr<owl::TDC> screen_;
  std::unique_ptr<owl::TDC> draw_;
};

// Counts page objects by searching the raw bytes, so it relies on them being uncompressed and
// written with exactly one space. A file that can't be opened reads as empty and gives 0.
int PdfPages(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int pages = 0;
  // The searched text is 11 characters long, so at + 11 is the character after it. An 's' there
  // means "/Type /Pages", a node of the page tree and not a page.
  for (size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; ++at)
    if (at + 11 < pdf.size() && pdf[at + 11] != 's') ++pages;
  return pages;
}

// Pixels are three bytes each in red, green, blue order, with no padding between rows. For x 10, y
// 10 and width 816 the offset is (10 * 816 + 10) * 3 = 24510. Nothing is range-checked, so the
// caller must stay inside the picture.
COLORREF At(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

class PrintServiceTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    folder_ = testenv::TempDir() + "/prints";
    std::filesystem::create_directories(folder_);
    pl::automation::SetPrintOutputFolder(std::filesystem::path(folder_).wstring());
    // Taking the list also empties it, so files printed earlier don't count towards this test.
    pl::automation::TakePrintedFiles();
    Ref<IUnknown> object;
    ASSERT_EQ(host_.app().GetPrintService(object.Out()), S_OK);
    service_ = object.As<IZELPrintService>();
    ASSERT_TRUE(service_);
  }
  // The service reference is given up before the base fixture tears down the host it came from.
  void TearDown() override {
    service_.Reset();
    HostTest::TearDown();
  }
  std::string folder_;
  Ref<IZELPrintService> service_;
};

TEST_F(PrintServiceTest, APrintoutOfTwoPagesBecomesAPdfOfTwoPagesNamedAfterItsTitle) {
  TwoPagePrintout printout(L"Doc: Analysis/Plot");
  // The answer has to be queued before Print asks for it; a pending count of 0 afterwards shows
  // that it was used.
  pl::automation::PushPrintDialogAnswer({});
  ASSERT_EQ(service_->Print(static_cast<IZELPrintoutEx*>(&printout), 1), S_OK);
  EXPECT_EQ(pl::automation::PendingPrintDialogAnswers(), 0) << "the dialog was asked";
  EXPECT_EQ(printout.pages, (std::vector<LONG>{0, 1}));
  auto files = pl::automation::TakePrintedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename().wstring(), L"Doc_ Analysis_Plot.pdf");
  EXPECT_EQ(std::filesystem::path(files[0]).parent_path(), std::filesystem::path(folder_));
  EXPECT_EQ(PdfPages(files[0]), 2);
  EXPECT_EQ(printout.refs, 1) << "the service holds no reference after the call";
  ASSERT_EQ(host_.print_service().Jobs().size(), 1u);
  EXPECT_EQ(host_.print_service().Jobs()[0].pages, 2);
}

TEST_F(PrintServiceTest, TheDialogsAnswerChoosesPagesAndCopiesOrCancels) {
  // The last three numbers of an answer are copies, first page and last page. The dialog counts
  // pages from 1 and the printout from 0, so 2 to 2 draws page 1, and 2 to 9 is cut to the same
  // page. A range of 0 to 0 means every page.
  struct Case {
    const char* what;
    pl::automation::PrintDialogAnswer answer;
    LONG skipped;
    HRESULT result;
    std::vector<LONG> pages;
  } cases[] = {
      {"page 2 only", {true, L"", 1, 2, 2}, -1, S_OK, {1}},
      {"two copies", {true, L"", 2, 0, 0}, -1, S_OK, {0, 1, 0, 1}},
      {"a range past the end", {true, L"", 1, 2, 9}, -1, S_OK, {1}},
      {"page 1 skipped by the printout", {true, L"", 1, 0, 0}, 0, S_OK, {1}},
      {"every page skipped", {true, L"", 1, 1, 1}, 0, S_FALSE, {}},
      {"cancelled", {false, L"", 1, 0, 0}, -1, S_FALSE, {}},
  };
  for (auto& c : cases) {
    TwoPagePrintout printout(L"Table");
    printout.skipped = c.skipped;
    pl::automation::PushPrintDialogAnswer(c.answer);
    EXPECT_EQ(service_->Print(static_cast<IZELPrintoutEx*>(&printout), 1), c.result) << c.what;
    EXPECT_EQ(printout.pages, c.pages) << c.what;
    auto files = pl::automation::TakePrintedFiles();
    EXPECT_EQ(files.size(), c.result == S_OK ? 1u : 0u) << c.what << ": a job without pages leaves no file";
    if (!files.empty()) {
      // Copies are drawn again as pages of the same file, so two copies of two pages make a PDF of
      // four.
      EXPECT_EQ(PdfPages(files[0]), static_cast<int>(c.pages.size())) << c.what;
    }
  }
  // With an error code the iterator doesn't throw when the folder can't be opened; the loop then
  // has nothing to visit.
  std::error_code ec;
  for (auto& f : std::filesystem::directory_iterator(folder_, ec))
    EXPECT_EQ(f.path().extension(), ".pdf") << "no temporary file is left: " << f.path();
}

TEST_F(PrintServiceTest, WithoutAskingTheDefaultPrinterPrintsEveryPage) {
  TwoPagePrintout printout(L"");
  ASSERT_EQ(service_->Print(static_cast<IZELPrintoutEx*>(&printout), 0), S_OK);
  auto files = pl::automation::TakePrintedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename().wstring(), L"Printout.pdf") << "an empty title";
  EXPECT_EQ(PdfPages(files[0]), 2);
  // The service itself serves as a valid COM object that is no printout, so the refusal comes from
  // the missing interface and not from a null pointer.
  Ref<IUnknown> notAPrintout = Ref<IUnknown>::Share(static_cast<IZELPrintService*>(service_.get()));
  EXPECT_EQ(service_->Print(notAPrintout.get(), 0), E_NOINTERFACE);
  EXPECT_EQ(service_->PrintPreview(nullptr), E_POINTER);
}

TEST_F(PrintServiceTest, ThePreviewDrawsEveryPageOntoAPagePicture) {
  TwoPagePrintout printout(L"Preview me");
  ASSERT_EQ(service_->PrintPreview(static_cast<IZELPrintoutEx*>(&printout)), S_OK);
  EXPECT_EQ(pl::automation::PendingPrintDialogAnswers(), 0);
  EXPECT_TRUE(pl::automation::TakePrintedFiles().empty()) << "a preview prints nothing";
  auto pages = host_.print_service().PreviewPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(host_.print_service().PreviewTitle(), L"Preview me");
  // The default printer's page (8.5 x 11 in at 600 DPI) at 96 DPI.
  for (auto& p : pages) {
    EXPECT_EQ(p.width, 816);
    EXPECT_EQ(p.height, 1056);
  }
  // Half of 816 x 1056 is 408 x 528. The inner probes at 400,520 and 420,540 lie just either side
  // of that corner, which leaves a few pixels for rounding when the page is scaled.
  struct Probe {
    size_t page;
    int x, y;
    COLORREF colour;
  } probes[] = {
      {0, 10, 10, kRed},     {0, 400, 520, kRed},    {0, 420, 540, kWhite}, {0, 800, 1040, kWhite},
      {1, 10, 10, kWhite},   {1, 400, 520, kWhite},  {1, 420, 540, kBlue},  {1, 800, 1040, kBlue},
  };
  for (auto& p : probes) {
    EXPECT_EQ(At(pages[p.page], p.x, p.y), p.colour) << "page " << p.page << " at " << p.x << "," << p.y;
  }
  EXPECT_EQ(printout.refs, 1);
}

TEST_F(PrintServiceTest, ADocumentsSiteHandsOutThePrintServiceAndShowsHelp) {
  auto doc = quellmar::RecordingDocument::Create(&host_.framework(), L"Site");
  Ref<IUnknown> object;
  ASSERT_EQ(static_cast<IZELHostDocument*>(doc.get())->GetDocumentSite(object.Out()), S_OK);
  auto site = object.As<IZELHostDocumentSite>();
  ASSERT_TRUE(site);
  Ref<IUnknown> service;
  ASSERT_EQ(site->GetPrintService(service.Out()), S_OK);
  // Both pointers are for the same interface, so equality shows that the site hands out the
  // application's service and not a second one.
  EXPECT_EQ(service.As<IZELPrintService>().get(), service_.get());
  auto topic = quellmar::HostString(L"Analysis");
  auto file = quellmar::HostString(L"PressoraHelp");
  EXPECT_EQ(site->ShowHelpTopic(topic.get(), file.get()), S_OK);
  auto help = host_.app().HelpTopics();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].topic, L"Analysis");
  EXPECT_EQ(help[0].file, L"PressoraHelp");
  site.Reset();
  object.Reset();
  service.Reset();
  doc->Close();
}

// A report: the printouts printed between BeginReport and EndReport go, without the dialog,
// into one file in the order printed; a failed printout, an empty or an abandoned report leaves
// no file.
TEST_F(PrintServiceTest, AReportJoinsThePrintoutsPrintedIntoOneFileInOrder) {
  const std::filesystem::path reports = folder_ + "/reports";
  std::filesystem::create_directories(reports);
  const std::wstring path = (reports / "report.pdf").wstring();
  quellmar::print::PrintService& service = host_.print_service();
  std::wstring error;
  TwoPagePrintout first(L"First"), second(L"Second");
  // The second printout adds only its page 1, so the report grows from 2 pages to 3.
  second.skipped = 0;
  ASSERT_TRUE(service.BeginReport(path, &error)) << quellmar::Narrow(error);
  // The refused call must leave the open report as it was, since the prints below still go into
  // it.
  EXPECT_FALSE(service.BeginReport(path, &error)) << "one report at a time";
  EXPECT_EQ(service_->Print(static_cast<IZELPrintoutEx*>(&first), 1), S_OK) << "no dialog is asked";
  EXPECT_EQ(service.ReportPages(), 2);
  EXPECT_EQ(service_->Print(static_cast<IZELPrintoutEx*>(&second), 0), S_OK);
  EXPECT_EQ(service.ReportPages(), 3);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file appears when the report ends";
  ASSERT_TRUE(service.EndReport(true, &error)) << quellmar::Narrow(error);
  EXPECT_EQ(first.pages, (std::vector<LONG>{0, 1}));
  EXPECT_EQ(second.pages, (std::vector<LONG>{1}));
  EXPECT_EQ(PdfPages(path), 3);
  EXPECT_EQ(pl::automation::TakePrintedFiles(), std::vector<std::wstring>{path});
  EXPECT_EQ(first.refs, 1);
  // The cases below check that this path and its folder are empty, so the finished report has to
  // go first.
  std::filesystem::remove(path);

  struct Case {
    const char* what;
    LONG failing;  // a page of the printout that fails
    bool print;    // a printout is printed at all
    bool keep;
    bool kept;
  };
  const Case cases[] = {
      {"a failed printout", 1, true, true, false},
      {"no printout", -1, false, true, false},
      {"abandoned", -1, true, false, false},
  };
  for (const Case& c : cases) {
    TwoPagePrintout printout(L"P");
    printout.failing = c.failing;
    ASSERT_TRUE(service.BeginReport(path, &error)) << c.what;
    if (c.print) service_->Print(static_cast<IZELPrintoutEx*>(&printout), 1);
    // EndReport succeeds when the report was kept or when dropping it was asked for. The failed
    // and the empty report ask to keep and get false; the abandoned one passes keep as false and
    // gets true.
    EXPECT_EQ(service.EndReport(c.keep, &error), c.kept || !c.keep) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    EXPECT_TRUE(pl::automation::TakePrintedFiles().empty()) << c.what;
    // Anything found in the folder is a failure, which also catches temporary files under other
    // names.
    for (const auto& e : std::filesystem::directory_iterator(reports)) ADD_FAILURE() << c.what << ": " << e.path();
  }
  // Printing is as before once the report ended: the dialog is asked again.
  TwoPagePrintout after(L"After");
  pl::automation::PushPrintDialogAnswer({});
  EXPECT_EQ(service_->Print(static_cast<IZELPrintoutEx*>(&after), 1), S_OK);
  EXPECT_EQ(pl::automation::PendingPrintDialogAnswers(), 0);
}

// Separators, reserved characters and control characters each become an underscore, while dots and
// spaces are trimmed from both ends. "../../etc/passwd" thus loses its leading dots and keeps the
// inner ones. If nothing remains the name is "Printout", and 200 characters are cut to 120.
TEST(PrintJobName, KeepsTheTitleInTheFolder) {
  struct Case {
    std::wstring title, name;
  } cases[] = {
      {L"Analysis", L"Analysis"},
      {L"../../etc/passwd", L"_.._etc_passwd"},
      {L"a\\b:c*d?e\"f<g>h|i", L"a_b_c_d_e_f_g_h_i"},
      {L"tab\there\n", L"tab_here_"},
      {L"  .hidden.  ", L"hidden"},
      {L"", L"Printout"},
      {L"...", L"Printout"},
      {std::wstring(200, L'x'), std::wstring(120, L'x')},
  };
  for (auto& c : cases) EXPECT_EQ(quellmar::print::SafeJobName(c.title), c.name) << quellmar::Narrow(c.title);
}

}  // namespace

// The module's document, view and test classes through the host: the host opens each view class
// on a document in a frame, routes the framework's commands and messages to it, takes its
// picture and closes it with nothing left; the host runs the module's unit test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>

#include "host.h"
#include "report.h"
#include "e2e_support.h"
#include "support/test_env.h"
#include "support/view_picture.h"
#include "viewframes.h"

namespace {

using quellmar::Ref;

constexpr GUID kModule = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
constexpr GUID kClassifier = pl::guid("{4E7CA327-2709-40F9-A04B-941EDACD881E}");
constexpr GUID kAnalysis = pl::guid("{913A1B9E-F2C1-49B2-BBD2-5D5558317F53}");
constexpr GUID kTable = pl::guid("{49AB5317-8F0A-472A-918F-4E0B20AC2B80}");

class ViewsThroughHost : public e2etest::HostWithModule {
 protected:
  // A new document of the module's document class; its host object.
  IUnknown* NewDocument() {
    std::wstring error;
    EXPECT_EQ(host_.workspace().NewDocument(L"Pressora Document", &error), S_OK) << quellmar::Narrow(error);
    auto docs = host_.workspace().Documents();
    return docs.empty() ? nullptr : static_cast<IKymarDocument*>(docs.back().host_object.get());
  }
};

TEST_F(ViewsThroughHost, TheDocumentAndViewClassesFollowTheFunctionClasses) {
  auto classes = host_.framework().Classes();
  struct Expected {
    const wchar_t* name;
    GUID guid;
    WORD sub;
    GUID category;
  } expected[] = {
      {L"Pressora Document", kModule, 0, ZEL_CATEGORY_DOCUMENT_CLASS},
      {L"Pressora Classifier View", kClassifier, 1, ZEL_CATEGORY_VIEW_CLASS},
      {L"Pressora Analysis View", kAnalysis, 1, ZEL_CATEGORY_VIEW_CLASS},
      {L"Pressora Table View", kTable, 1, ZEL_CATEGORY_VIEW_CLASS},
  };
  ASSERT_GE(classes.size(), std::size(expected));
  // Right after the class objects of the module's list (the calculation functions and the
  // channel calculation, whose category is neither).
  const size_t first = classes.size() - std::size(expected);
  for (size_t i = 0; i < first; ++i) {
    EXPECT_NE(classes[i].category, ZEL_CATEGORY_DOCUMENT_CLASS) << i;
    EXPECT_NE(classes[i].category, ZEL_CATEGORY_VIEW_CLASS) << i;
  }
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& c = classes[first + i];
    EXPECT_EQ(c.name, expected[i].name) << i;
    EXPECT_EQ(static_cast<DWORD>(c.id), host_.framework().MakeId(expected[i].guid, expected[i].sub)) << i;
    EXPECT_EQ(c.category, expected[i].category) << i;
  }
  EXPECT_EQ(host_.unit_tests().Count(), 1u);
}

TEST_F(ViewsThroughHost, EachViewClassOpensOnADocumentTakesItsCommandsAndClosesCleanly) {
  struct Case {
    GUID guid;
    const wchar_t* title;
    const wchar_t* copy;
    const wchar_t* print;
    // GDI objects the view leaves for the rest of the process: the Table view's button font
    // (one per process).
    size_t kept;
  } cases[] = {
      {kClassifier, L"Pressora Classifier View", L"Copy Cycle Classification View", L"Print Classifier View...", 0},
      {kAnalysis, L"Pressora Analysis View", L"Copy Analysis View", L"Print Analysis View...", 0},
      {kTable, L"Pressora Table View", L"Copy Table View", L"Print Table View...", 1},
  };
  IUnknown* document = NewDocument();
  ASSERT_NE(document, nullptr);
  const int windowsBefore = pl::automation::LiveWindowCount();
  size_t gdiBefore = pl::GetLiveGdiObjectCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.title));
    const LONG id = static_cast<LONG>(host_.framework().MakeId(c.guid, 1));
    ASSERT_EQ(host_.workspace().OpenViewOf(id, document), S_OK) << AllPrinted();
    auto views = host_.workspace().Views();
    ASSERT_EQ(views.size(), 1u);
    auto open = views.front();
    ASSERT_TRUE(open.frame) << AllPrinted();
    HWND window = open.frame->view_window();
    ASSERT_TRUE(IsWindow(window));
    wchar_t caption[64] = {};
    GetWindowTextW(open.frame->frame_window(), caption, 64);
    EXPECT_STREQ(caption, c.title);
    BSTR title = nullptr;
    open.view->GetTitle(&title);
    EXPECT_EQ(quellmar::TakeBstr(title), c.title);

    // The framework's commands and messages reach the window through the view's proxy.
    auto copy = quellmar::QueryViewCommand(open.view.get(), quellmar::ZEL_FRAMEWORK_CMD_COPY);
    EXPECT_TRUE(copy.answered);
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.text, c.copy);
    auto print = quellmar::QueryViewCommand(open.view.get(), quellmar::ZEL_FRAMEWORK_CMD_PRINT);
    EXPECT_TRUE(print.answered);
    EXPECT_TRUE(print.enabled) << "the host's view site has content";
    EXPECT_EQ(print.text, c.print);
    auto viewCommand = quellmar::QueryViewCommand(open.view.get(), quellmar::ZEL_FRAMEWORK_CMD_VIEW);
    EXPECT_TRUE(viewCommand.answered);
    EXPECT_TRUE(viewCommand.enabled) << "a view enables it while its site has content";
    EXPECT_EQ(quellmar::InvokeViewCommand(open.view.get(), quellmar::ZEL_FRAMEWORK_CMD_COPY), S_FALSE)
        << "the empty view has no command handler";
    EXPECT_EQ(quellmar::SendViewMessage(host_.framework(), open.view.get(), quellmar::ZEL_FRAMEWORK_MSG_SITE_CHANGED),
              S_FALSE)
        << "the site-object message goes on to others";

    // Its picture, the size of its client area (what each view draws is tested in tests/views).
    const std::wstring path = quellmar::Widen(testenv::TempDir()) + L"/view.png";
    std::wstring error;
    ASSERT_TRUE(quellmar::CaptureViewPng(*open.frame, path, &error)) << quellmar::Narrow(error);
    pl::Surface picture;
    ASSERT_TRUE(pl::ReadPngFile(path.c_str(), &picture, &error)) << quellmar::Narrow(error);
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_EQ(picture.width, client.right);
    ASSERT_EQ(picture.height, client.bottom);
    EXPECT_GT(picture.width, 500);
    EXPECT_NE(picture.pixels, testsupport::EmptyViewPicture(client.right, client.bottom, false).pixels)
        << "the view draws more than an empty view window";

    LONG openCount = -1;
    quellmar::QueryAs<IDocViewClass>(open.view_class)->GetOpenViewCount(&openCount);
    EXPECT_EQ(openCount, 1);
    IDocView2* view = open.view.get();
    open = {};
    views.clear();
    EXPECT_EQ(host_.workspace().CloseView(view), S_OK) << AllPrinted();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(host_.workspace().Views().empty());
    EXPECT_EQ(pl::automation::LiveWindowCount(), windowsBefore) << "no window left";
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), gdiBefore + c.kept) << "no GDI object left";
    gdiBefore += c.kept;
    for (auto& cls : host_.framework().Classes())
      if (cls.id == id) {
        quellmar::QueryAs<IDocViewClass>(cls.object.get())->GetOpenViewCount(&openCount);
        EXPECT_EQ(openCount, 0);
      }
  }
  auto findings = host_.Shutdown();
  for (auto& f : findings) ADD_FAILURE() << quellmar::FormatFinding(f);
}

TEST_F(ViewsThroughHost, ViewsLeftOpenCloseWithTheirDocumentOrAtShutdown) {
  IUnknown* document = NewDocument();
  ASSERT_NE(document, nullptr);
  const int windowsBefore = pl::automation::LiveWindowCount();
  for (const GUID& g : {kClassifier, kAnalysis, kTable})
    ASSERT_EQ(host_.workspace().OpenViewOf(static_cast<LONG>(host_.framework().MakeId(g, 1)), document), S_OK);
  EXPECT_EQ(host_.workspace().Views().size(), 3u);
  // The frame window's close button closes its view.
  HWND frame = host_.workspace().Views().front().frame->frame_window();
  SendMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(host_.workspace().Views().size(), 2u);
  // The document takes the rest with it.
  quellmar::RecordingDocument* recording = host_.workspace().Documents().back().host_object.get();
  ASSERT_EQ(host_.workspace().CloseDocument(recording), S_OK);
  EXPECT_TRUE(host_.workspace().Views().empty());
  EXPECT_EQ(pl::automation::LiveWindowCount(), windowsBefore);

  // And at shutdown.
  document = NewDocument();
  ASSERT_EQ(host_.workspace().OpenViewOf(static_cast<LONG>(host_.framework().MakeId(kTable, 1)), document), S_OK);
  auto findings = host_.Shutdown();
  for (auto& f : findings) ADD_FAILURE() << quellmar::FormatFinding(f);
}

// Pixels of exactly `colour` in a picture.
int PixelsOf(const pl::Surface& s, COLORREF colour) {
  int n = 0;
  for (size_t i = 0; i + 2 < s.pixels.size(); i += 3)
    n += s.pixels[i] == GetRValue(colour) && s.pixels[i + 1] == GetGValue(colour) && s.pixels[i + 2] == GetBValue(colour);
  return n;
}

// A change of the host's graph display settings reaches a view open on a document: the
// Analysis view's grid takes the new colour at once, then goes when hidden; a view that has
// closed hears nothing.
TEST_F(ViewsThroughHost, AChangeOfTheGraphDisplaySettingsReachesAnOpenView) {
  IUnknown* document = NewDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(host_.workspace().OpenViewOf(static_cast<LONG>(host_.framework().MakeId(kAnalysis, 1)), document), S_OK);
  auto open = host_.workspace().Views().front();
  ASSERT_TRUE(open.frame);
  const COLORREF grid = quellmar::HostApplication::TableColor(3);
  pl::automation::RunUntilIdle();
  pl::Surface before, after;
  ASSERT_TRUE(pl::CaptureWindow(open.frame->view_window(), &before));
  EXPECT_EQ(PixelsOf(before, grid), 0);

  host_.SetGraphSetting(ZEL_KEY_GRAPH_GRID_COLOR, 3);
  pl::automation::RunUntilIdle();
  ASSERT_TRUE(pl::CaptureWindow(open.frame->view_window(), &after));
  EXPECT_GT(PixelsOf(after, grid), 200) << "the grid is drawn in the new colour";

  host_.SetGraphSetting(ZEL_KEY_GRAPH_GRID_VISIBLE, 0);
  pl::automation::RunUntilIdle();
  ASSERT_TRUE(pl::CaptureWindow(open.frame->view_window(), &after));
  EXPECT_EQ(PixelsOf(after, grid), 0) << "the grid is hidden";

  IDocView2* view = open.view.get();
  open = {};  // the workspace holds the view until it closes
  ASSERT_EQ(host_.workspace().CloseView(view), S_OK);
  host_.SetGraphSetting(ZEL_KEY_GRAPH_GRID_COLOR, 7);
}

TEST_F(ViewsThroughHost, TheViewCommandOpensAViewReportsItsCommandsWritesItsPictureAndClosesIt) {
  const std::wstring png = quellmar::Widen(testenv::TempDir()) + L"/table.png";
  EXPECT_TRUE(quellmar::RunView(host_, "Pressora Table View", png)) << AllPrinted();
  for (const char* line : {"document opened: Pressora Document",
                           "view \"Pressora Table View\": copy (0x80170004) \"Copy Table View\" enabled",
                           "view \"Pressora Table View\": print (0x80170000) \"Print Table View...\" enabled",
                           "view \"Pressora Table View\": view command (0x80170001) \"\" enabled",
                           "view picture: ", "view closed: Pressora Table View"})
    EXPECT_NE(AllPrinted().find(line), std::string::npos) << line << "\n" << AllPrinted();
  pl::Surface picture;
  std::wstring error;
  ASSERT_TRUE(pl::ReadPngFile(png.c_str(), &picture, &error)) << quellmar::Narrow(error);
  // The view's table and buttons, not an empty view window.
  EXPECT_NE(picture.pixels, testsupport::EmptyViewPicture(picture.width, picture.height, false).pixels);
  EXPECT_TRUE(host_.workspace().Views().empty());

  // By id, without a picture; an unknown class is refused.
  const std::string id = quellmar::HexId(host_.framework().MakeId(kAnalysis, 1));
  EXPECT_TRUE(quellmar::RunView(host_, id, L"")) << AllPrinted();
  EXPECT_NE(AllPrinted().find("\"Copy Analysis View\" enabled"), std::string::npos) << AllPrinted();
  EXPECT_FALSE(quellmar::RunView(host_, "Pressora Document", L""));
  EXPECT_NE(AllPrinted().find("quellmar: view Pressora Document: no such view class"), std::string::npos)
      << AllPrinted();
  EXPECT_FALSE(quellmar::RunView(host_, "Pressora Table View", quellmar::Widen(testenv::TempDir()) + L"/no/such/dir.png"));
  EXPECT_TRUE(host_.workspace().Views().empty()) << "a failed picture still closes the view";
  auto findings = host_.Shutdown();
  for (auto& f : findings) ADD_FAILURE() << quellmar::FormatFinding(f);
}

// The command line's "view analysis" on an analysed recording: a group chosen with the keys, the
// picture as PNG and as SVG, the print as a PDF file; bad options are usage errors.
TEST(ViewCommand, TheAnalysisViewAsPngSvgAndPdf) {
  REQUIRE_RECORDINGS();
  const std::string dir = testenv::TempDir();
  const std::string open = "open " + testenv::DataDir() + "/ventricular/prime_lv.hea --signals LVP message BP_Analyze ";
  auto r = e2etest::QuellmarOnModule(open + "view analysis --group 24 --capture " + dir + "/a.png --print " + dir +
                                     "/a.pdf view analysis --capture " + dir + "/a.svg");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines{"view group: 24", "view picture: " + dir + "/a.png",
                                       "view printed: " + dir + "/a.pdf", "view picture: " + dir + "/a.svg"};
  for (const std::string& line : lines)
    EXPECT_TRUE(r.Has(line)) << line << "\n" << r.out;
  pl::Surface png;
  std::wstring error;
  ASSERT_TRUE(pl::ReadPngFile(quellmar::Widen(dir + "/a.png").c_str(), &png, &error)) << quellmar::Narrow(error);
  int blue = 0;
  for (size_t i = 0; i + 2 < png.pixels.size(); i += 3)
    if (png.pixels[i] == 0 && png.pixels[i + 1] == 0 && png.pixels[i + 2] == 0xFF) ++blue;
  EXPECT_GT(blue, 3) << "group 24 has a tau curve";
  for (const char* file : {"/a.pdf", "/a.svg"}) {
    std::ifstream in(dir + file, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_TRUE(head == "%PDF-" || head == "<?xml" || head.rfind("<svg", 0) == 0) << file << ": " << head;
  }
  // A group the view does not have fails the command and writes nothing; the largest number the
  // command takes is refused at once (not after queuing a key press for each group).
  for (const char* group : {"54", "2147483647"}) {
    r = e2etest::QuellmarOnModule(open + "view analysis --group " + group + " --capture " + dir + "/b.png");
    EXPECT_EQ(r.status, 1) << group;
    EXPECT_TRUE(r.Has(std::string("there is no group ") + group + " (the view has 54)")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.png"));
  }
  for (const char* bad : {"view analysis --capture x.bmp", "view analysis --print x.png", "view analysis --group -1",
                          "view analysis --group x", "view"}) {
    r = e2etest::QuellmarOnModule(bad);
    EXPECT_EQ(r.status, 2) << bad << "\n" << r.out;
  }
}

// The command line's "view classifier" on an analysed arterial recording: the picture as PNG
// (the cycles in their class colours, the limit lines) and as SVG, the print as a PDF file.
TEST(ViewCommand, TheClassifierViewAsPngSvgAndPdf) {
  REQUIRE_RECORDINGS();
  const std::string dir = testenv::TempDir();
  const std::string open = "open " + testenv::DataDir() + "/arterial/03700181.hea --signals ABP message BP_Analyze ";
  auto r = e2etest::QuellmarOnModule(open + "view classifier --capture " + dir + "/c.png --print " + dir +
                                     "/c.pdf view classifier --capture " + dir + "/c.svg");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const std::string& line : {"view picture: " + dir + "/c.png", "view printed: " + dir + "/c.pdf",
                                  "view picture: " + dir + "/c.svg"})
    EXPECT_TRUE(r.Has(line)) << line << "\n" << r.out;
  pl::Surface png;
  std::wstring error;
  ASSERT_TRUE(pl::ReadPngFile(quellmar::Widen(dir + "/c.png").c_str(), &png, &error)) << quellmar::Narrow(error);
  // Classify all Cycles Good is on by default: green points (0x00BF00), and the red lines.
  int green = 0, red = 0;
  for (size_t i = 0; i + 2 < png.pixels.size(); i += 3) {
    if (png.pixels[i] == 0 && png.pixels[i + 1] == 0xBF && png.pixels[i + 2] == 0) ++green;
    if (png.pixels[i] == 0xFF && png.pixels[i + 1] == 0 && png.pixels[i + 2] == 0) ++red;
  }
  EXPECT_GT(green, 50) << "the cycles";
  EXPECT_GT(red, 20) << "the limit lines";
  for (const char* file : {"/c.pdf", "/c.svg"}) {
    std::ifstream in(dir + file, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_TRUE(head == "%PDF-" || head == "<?xml" || head.rfind("<svg", 0) == 0) << file << ": " << head;
  }
}

TEST_F(ViewsThroughHost, TheHostRunsTheModulesUnitTest) {
  EXPECT_TRUE(quellmar::RunUnitTests(host_));
  EXPECT_NE(AllPrinted().find("PASS Pressora Pressora_Document::TestCalculations (60)"), std::string::npos)
      << AllPrinted();
  EXPECT_NE(AllPrinted().find("unit tests: 1 passed, 0 failed"), std::string::npos) << AllPrinted();
}

std::string RunQuellmar(const std::string& args, int* status) {
  e2etest::CommandResult r = e2etest::QuellmarOnModule(args);
  *status = r.status;
  return r.out;
}

TEST(QuellmarOnTheModuleViews, ListsTheClassesAndRunsTheUnitTest) {
  int status = -1;
  std::string out = RunQuellmar("list unittests", &status);
  EXPECT_EQ(status, 0) << out;
  for (const char* line : {"\"Pressora Document\" (document class)", "\"Pressora Classifier View\" (view class)",
                           "\"Pressora Analysis View\" (view class)", "\"Pressora Table View\" (view class)",
                           "document opened: Pressora Document",
                           "PASS Pressora Pressora_Document::TestCalculations (60)"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("audit:"), std::string::npos) << out;
}

}  // namespace

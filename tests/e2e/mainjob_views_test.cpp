// The main job's view outputs through the command: the data window over a real recording with
// its cycle comments, the Analysis and Classifier views as PNG pictures (their size at the DPI
// asked for, drawn, with what each view shows) and SVG files (that librsvg reads and draws), their
// printouts as one report.pdf of one page per view in order; --views chooses, and a run with
// fewer views leaves none of the earlier run's others; a failed or interrupted view output leaves
// the folder as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pl/capture.h>

#include "e2e_support.h"
#include "support/test_env.h"
// After the platform's headers: glib defines TRUE and FALSE as macros.
#include <cairo.h>
#include <librsvg/rsvg.h>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

e2etest::CommandResult Job(const std::string& args) { return e2etest::QuellmarOnModule("--no-progress " + args); }

// The pages of a PDF file as its page objects count them.
int PdfPages(const fs::path& path) {
  const std::string pdf = Slurp(path);
  if (pdf.rfind("%PDF-", 0) != 0) return -1;
  // "/Type /Page" (blanks between the names optional), but not "/Type /Pages".
  int pages = 0;
  for (size_t at = pdf.find("/Type"); at != std::string::npos; at = pdf.find("/Type", at + 1)) {
    size_t name = pdf.find_first_not_of(" \r\n\t", at + 5);
    if (name != std::string::npos && pdf.compare(name, 5, "/Page") == 0 && name + 5 < pdf.size() &&
        pdf[name + 5] != 's')
      ++pages;
  }
  return pages;
}

struct Picture {
  pl::Surface pixels;
  bool read = false;
};
Picture Png(const fs::path& path) {
  Picture p;
  std::wstring error;
  p.read = pl::ReadPngFile(path.wstring().c_str(), &p.pixels, &error);
  return p;
}

// Pixels of exactly one colour.
int CountColour(const pl::Surface& s, uint8_t r, uint8_t g, uint8_t b) {
  int n = 0;
  for (size_t i = 0; i + 2 < s.pixels.size(); i += 3) n += s.pixels[i] == r && s.pixels[i + 1] == g && s.pixels[i + 2] == b;
  return n;
}
size_t Colours(const pl::Surface& s) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 2 < s.pixels.size(); i += 3)
    seen.insert(s.pixels[i] << 16 | s.pixels[i + 1] << 8 | s.pixels[i + 2]);
  return seen.size();
}

// An SVG file as librsvg draws it onto white: its size, and the share of pixels that are not
// white (-1 when librsvg refuses the file).
double SvgInk(const fs::path& path, int* width, int* height) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return -1;
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) w = h = 0;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  double ink = -1;
  if (w >= 1 && h >= 1) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, *width, *height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    RsvgRectangle viewport{0, 0, w, h};
    if (rsvg_handle_render_document(handle, cr, &viewport, &error)) {
      cairo_surface_flush(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      long inked = 0;
      for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x)
          inked += (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != 0xFFFFFF;
      ink = static_cast<double>(inked) / (w * h);
    }
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  g_object_unref(handle);
  return ink;
}

// The files of a folder (name to bytes), without the job's lock.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != ".quellmar-job.lock") m[e.path().filename().string()] = Slurp(e.path());
  return m;
}

// The columns of the picture's vertical lines of colour (r, g, b) at least `rows` tall between
// rows `top` and `bottom`: one column per line (the first of adjacent columns), left to right.
std::vector<int> VerticalLines(const pl::Surface& s, int top, int bottom, int rows, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<int> lines;
  int last = -2;
  for (int x = 0; x < s.width; ++x) {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, s.height); ++y) {
      const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
      n += p[0] == r && p[1] == g && p[2] == b;
    }
    if (n >= rows) {
      if (x != last + 1) lines.push_back(x);
      last = x;
    }
  }
  return lines;
}

// The time_s column of comments.csv, in order.
std::vector<double> CommentTimes(const fs::path& csv) {
  std::istringstream in(Slurp(csv));
  std::string line;
  std::getline(in, line);
  std::vector<double> times;
  while (std::getline(in, line)) {
    // cycle,record,sample,time_s,...
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) at = line.find(',', at + 1);
    if (at != std::string::npos) times.push_back(std::atof(line.c_str() + at + 1));
  }
  return times;
}

// The data window's picture: drawn, the first lane's trace, and a comment mark (a green line
// through the lane, grey for a cycle the analysis did not use) at each cycle comment's time, in
// the order and with the spacing of the comments' times.
void ExpectDataWindow(const fs::path& out, int dpi) {
  Picture png = Png(out / "data.png");
  ASSERT_TRUE(png.read);
  const pl::Surface& s = png.pixels;
  EXPECT_GT(s.width, 800 * dpi / 96);
  EXPECT_LT(s.width, 900 * dpi / 96);
  EXPECT_GT(s.height, 300 * dpi / 96);
  EXPECT_GT(Colours(s), 8u) << "a drawn window, not a blank one";
  // The first lane is the top of the window; its marks run through most of it.
  const int laneTop = 10 * dpi / 96, laneBottom = 80 * dpi / 96;
  std::vector<int> marks = VerticalLines(s, laneTop, laneBottom, 50 * dpi / 96, 0, 0xFF, 0);
  const std::vector<int> unused = VerticalLines(s, laneTop, laneBottom, 50 * dpi / 96, 0x80, 0x80, 0x80);
  marks.insert(marks.end(), unused.begin(), unused.end());
  std::sort(marks.begin(), marks.end());
  const std::vector<double> times = CommentTimes(out / "comments.csv");
  ASSERT_GE(marks.size(), 5u) << "the cycle comments of the first seconds";
  ASSERT_GE(times.size(), marks.size());
  EXPECT_LT(times[marks.size() - 1], 16.0) << "the first seconds of the recording";
  // Column = a + b * time through the first and the last mark; every mark between on it.
  const size_t n = marks.size();
  const double b = (marks[n - 1] - marks[0]) / (times[n - 1] - times[0]);
  for (size_t i = 0; i < n; ++i)
    EXPECT_NEAR(marks[i], marks[0] + b * (times[i] - times[0]), 2.0) << "mark " << i << " at " << times[i] << " s";
  EXPECT_GT(CountColour(s, 0xD5, 0, 0), s.width / 2) << "the first channel's trace";
  // The channel's title in a column of its own left of the axes: dark text on the window's
  // white, in the first lane's rows (the axis strip beside it has the face colour).
  int white = 0, dark = 0, area = 0;
  for (int y = laneTop; y < laneBottom; ++y)
    for (int x = 8 * dpi / 96; x < 28 * dpi / 96; ++x, ++area) {
      const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
      white += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
      dark += p[0] < 0x60 && p[1] < 0x60 && p[2] < 0x60;
    }
  EXPECT_GT(white, area / 2) << "the title column";
  EXPECT_GT(dark, 10 * dpi / 96) << "the first lane's title";
}

struct Recording {
  const char* name;
  std::string args;
  int group;   // a group besides the first
  bool tau;    // ventricular: the Analysis view draws a tau curve (blue) in some groups
};

class ViewOutputsOfRecordings : public ::testing::TestWithParam<Recording> {};

TEST_P(ViewOutputsOfRecordings, EveryPictureAndTheReportShowTheirViews) {
  REQUIRE_RECORDINGS();
  const Recording& rec = GetParam();
  const fs::path out = fs::path(testenv::TempDir()) / "out";
  auto r = Job(testenv::DataDir() + "/" + rec.args + " --group " + std::to_string(rec.group) + " --output " +
               out.string());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string group = "analysis-group-" + std::to_string(rec.group);
  // Every view by default: the data window, the Analysis view's two groups, the Classifier view,
  // the Table view with its exports.
  const std::set<std::string> expected = {"comments.csv", "channels.csv", "document.qmd", "data.png", "analysis.png",
                                          "analysis.svg", group + ".png", group + ".svg", "classifier.png",
                                          "classifier.svg", "table.png", "table.txt", "table.csv", "tabulon.csv",
                                          "report.pdf"};
  std::set<std::string> found;
  for (const auto& [name, bytes] : Files(out)) found.insert(name);
  EXPECT_EQ(found, expected);

  // The pictures: the view window of a frame at 96 DPI, drawn in several colours.
  std::map<std::string, Picture> png;
  for (const std::string stem : {"analysis", group.c_str(), "classifier"}) {
    SCOPED_TRACE(stem);
    png[stem] = Png(out / (stem + ".png"));
    ASSERT_TRUE(png[stem].read);
    EXPECT_GT(png[stem].pixels.width, 560);
    EXPECT_LT(png[stem].pixels.width, 640);
    EXPECT_GT(png[stem].pixels.height, 380);
    EXPECT_LT(png[stem].pixels.height, 480);
    EXPECT_GT(Colours(png[stem].pixels), 8u) << "a drawn view, not a blank window";
    int w = 0, h = 0;
    const double ink = SvgInk(out / (stem + ".svg"), &w, &h);
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    EXPECT_GT(ink, 0.005) << "librsvg reads and draws the copy";
    EXPECT_LT(ink, 0.9);
  }
  // The group asked for is another picture than the first group's.
  EXPECT_NE(png["analysis"].pixels.pixels, png[group].pixels.pixels);
  if (rec.tau) {
    EXPECT_GT(CountColour(png[group].pixels, 0, 0, 0xFF) + CountColour(png["analysis"].pixels, 0, 0, 0xFF), 3);
  }
  // The classifier's cycles (green while all are classified good) and its red limit lines.
  EXPECT_GT(CountColour(png["classifier"].pixels, 0, 0xBF, 0), 50);
  EXPECT_GT(CountColour(png["classifier"].pixels, 0xFF, 0, 0), 20);
  // One page per printout: the first group, the other group, the classifier; then the table's
  // main and summary pages, as many as its groups need (a page holds fewer than 30).
  const size_t at = r.out.find("groups: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const int groups = std::atoi(r.out.c_str() + at + 8);
  EXPECT_GE(PdfPages(out / "report.pdf"), 3 + 1 + groups / 30) << groups << " groups";
  ExpectDataWindow(out, 96);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ViewOutputsOfRecordings,
    ::testing::Values(Recording{"arterial", "arterial/03700181.hea --signals ABP --pressure arterial --min-peak-height 8", 3, false},
                      Recording{"ventricular", "ventricular/prime_lv.hea --signals LVP", 24, true}),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

// The Table view of a recording: its picture, its export as tab-separated text and CSV with one
// numbered row per cycle group (as many as the summary counts), the worksheet after "Add to
// Tabulon", and its printouts (main and summary tables) as the report's pages. On a ventricular
// recording and on arterial ones (their columns are the arterial measurements): the short ICU
// segment and 03700181's ten minutes (some 1200 groups, 46 pages).
class TableOutputsOfRecordings : public ::testing::TestWithParam<Recording> {};

TEST_P(TableOutputsOfRecordings, TheTablesExportsCopyAndPrintoutHoldEveryGroup) {
  REQUIRE_RECORDINGS();
  const fs::path out = fs::path(testenv::TempDir()) / "out";
  auto r = Job(testenv::DataDir() + "/" + GetParam().args + " --views table --output " + out.string());
  ASSERT_EQ(r.status, 0) << r.out;
  std::set<std::string> found;
  for (const auto& [name, bytes] : Files(out)) found.insert(name);
  EXPECT_EQ(found, (std::set<std::string>{"comments.csv", "channels.csv", "document.qmd", "table.png", "table.txt",
                                          "table.csv", "tabulon.csv", "report.pdf"}));
  const size_t at = r.out.find("groups: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const int groups = std::atoi(r.out.c_str() + at + 8);
  ASSERT_GT(groups, 3);
  // Rows that begin with their group's number, 1 to N, in order; the header names the measurements.
  auto numbered = [](const std::string& text, char separator, std::string* header) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    std::getline(in, *header);
    while (std::getline(in, line))
      if (line.rfind(std::to_string(n + 1) + separator, 0) == 0) ++n;
    return n;
  };
  std::string header;
  EXPECT_EQ(numbered(Slurp(out / "table.txt"), '\t', &header), groups);
  EXPECT_NE(header.find("\tHeart Rate (BPM)"), std::string::npos) << header;
  // The columns of the recording's pressure type.
  const bool arterial = std::string(GetParam().name).rfind("arterial", 0) == 0;
  EXPECT_EQ(header.find("\tSystolic Pressure (mmHg)") != std::string::npos, arterial) << header;
  EXPECT_EQ(header.find("\tEDP (mmHg)") != std::string::npos, !arterial) << header;
  EXPECT_EQ(numbered(Slurp(out / "table.csv"), ',', &header), groups);
  EXPECT_NE(header.find(",Heart Rate (BPM)"), std::string::npos) << header;
  const std::string tabulon = Slurp(out / "tabulon.csv");
  EXPECT_NE(tabulon.find("Heart Rate (BPM)"), std::string::npos) << tabulon.substr(0, 300);
  EXPECT_GE(std::count(tabulon.begin(), tabulon.end(), '\n'), groups);
  Picture png = Png(out / "table.png");
  ASSERT_TRUE(png.read);
  EXPECT_GT(png.pixels.width, 560);
  EXPECT_GT(Colours(png.pixels), 8u) << "a drawn table, not a blank window";
  // The main table's pages and the summary table's.
  EXPECT_GE(PdfPages(out / "report.pdf"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, TableOutputsOfRecordings,
    ::testing::Values(Recording{"arterial", "arterial/03700181.hea --signals ABP --pressure arterial --min-peak-height 8", 0, false},
                      Recording{"arterial_segment", "arterial/041s01.hea --signals ABP --pressure arterial", 0, false},
                      Recording{"ventricular", "ventricular/prime_lv.hea --signals LVP", 0, false}),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

TEST(ViewOutputs, TheDpiScalesThePictures) {
  REQUIRE_RECORDINGS();
  const std::string recording = testenv::DataDir() + "/ventricular/prime_lv.hea --signals LVP --views data,analysis";
  std::map<int, pl::Surface> at, data;
  for (int dpi : {96, 144, 192}) {
    const fs::path out = fs::path(testenv::TempDir()) / ("dpi" + std::to_string(dpi));
    auto r = Job("--dpi " + std::to_string(dpi) + " " + recording + " --output " + out.string());
    ASSERT_EQ(r.status, 0) << dpi << "\n" << r.out;
    Picture p = Png(out / "analysis.png");
    ASSERT_TRUE(p.read) << dpi;
    EXPECT_GT(Colours(p.pixels), 8u) << dpi;
    EXPECT_EQ(PdfPages(out / "report.pdf"), 1) << dpi;
    at[dpi] = p.pixels;
    {
      SCOPED_TRACE(dpi);
      ExpectDataWindow(out, dpi);
    }
    data[dpi] = Png(out / "data.png").pixels;
  }
  // The frame is sized at the DPI; its borders and caption take the same share.
  for (int dpi : {144, 192}) {
    EXPECT_NEAR(at[dpi].width, at[96].width * dpi / 96, 3 * dpi / 96) << dpi;
    EXPECT_NEAR(at[dpi].height, at[96].height * dpi / 96, 12 * dpi / 96) << dpi;
    EXPECT_NEAR(data[dpi].width, data[96].width * dpi / 96, 2 * dpi / 96) << dpi;
    EXPECT_NEAR(data[dpi].height, data[96].height * dpi / 96, 2 * dpi / 96) << dpi;
  }
}

// A channel title of a megabyte (one word, or words) is drawn in the data window's title column
// as quickly as a short one, and shows what its first characters show: the picture is the one
// the title cut to 400 characters gives.
TEST(ViewOutputs, AMegabyteChannelTitleShowsWhatItsFirstCharactersShow) {
  std::string words;
  while (words.size() < (1u << 20)) words += "lane ";
  words.resize(1u << 20);  // the longest title a recording may have
  for (const std::string& title : {std::string(1u << 20, 'x'), words}) {
    std::map<size_t, Picture> drawn;
    for (size_t length : {title.size(), size_t{400}}) {
      const fs::path dir = fs::path(testenv::TempDir()) / ("title" + std::to_string(length));
      fs::create_directories(dir);
      std::ofstream csv(dir / "input.csv", std::ios::binary);
      csv << "Time (s)," << title.substr(0, length) << " (mmHg)\n";
      for (int i = 0; i < 2500; ++i) csv << i * 0.004 << ',' << 70 + 40 * ((i / 25) % 10 == 0) << '\n';
      csv.close();
      auto r = Job((dir / "input.csv").string() + " --views data --output " + (dir / "out").string());
      ASSERT_EQ(r.status, 0) << r.out;
      drawn[length] = Png(dir / "out" / "data.png");
      ASSERT_TRUE(drawn[length].read);
    }
    EXPECT_EQ(drawn[title.size()].pixels.pixels, drawn[400].pixels.pixels) << title.substr(0, 10);
  }
}

TEST(ViewOutputs, TheViewsOptionChoosesWhatIsWritten) {
  struct Case {
    const char* views;
    std::set<std::string> files;
    int pages;
  };
  const std::set<std::string> base = {"comments.csv", "channels.csv", "document.qmd"};
  auto with = [&](std::set<std::string> more) {
    more.insert(base.begin(), base.end());
    return more;
  };
  const Case cases[] = {
      {"none", base, -1},
      {"data", with({"data.png"}), -1},
      {"classifier", with({"classifier.png", "classifier.svg", "report.pdf"}), 1},
      {"classifier,analysis",
       with({"analysis.png", "analysis.svg", "classifier.png", "classifier.svg", "report.pdf"}), 2},
      // Groups count from 0: group 0 is the first group, written under its own name too.
      {"analysis --group 0",
       with({"analysis.png", "analysis.svg", "analysis-group-0.png", "analysis-group-0.svg", "report.pdf"}), 2},
      {"analysis --group 1",
       with({"analysis.png", "analysis.svg", "analysis-group-1.png", "analysis-group-1.svg", "report.pdf"}), 2},
  };
  for (const Case& c : cases) {
    std::string folder = c.views;
    std::replace(folder.begin(), folder.end(), ' ', '_');
    const fs::path out = fs::path(testenv::TempDir()) / folder;
    auto r = Job(std::string("--seconds 10 --views ") + c.views + " --output " + out.string());
    ASSERT_EQ(r.status, 0) << c.views << "\n" << r.out;
    std::set<std::string> found;
    for (const auto& [name, bytes] : Files(out)) found.insert(name);
    EXPECT_EQ(found, c.files) << c.views;
    if (found.count("analysis-group-0.png")) {
      EXPECT_EQ(Png(out / "analysis-group-0.png").pixels.pixels, Png(out / "analysis.png").pixels.pixels)
          << "group 0 is the first group";
    }
    if (c.pages > 0) {
      EXPECT_EQ(PdfPages(out / "report.pdf"), c.pages) << c.views;
    }
  }
  for (const char* bad : {"--views analysis,analysis", "--views table,graph", "--views ''", "--views analysis,",
                          "--dpi 100", "--dpi", "--group -2", "--group x", "--views classifier --group 2"}) {
    auto r = Job(std::string("--seconds 10 ") + bad + " --output " + (fs::path(testenv::TempDir()) / "bad").string());
    EXPECT_EQ(r.status, 2) << bad << "\n" << r.out;
    EXPECT_FALSE(fs::exists(fs::path(testenv::TempDir()) / "bad")) << bad << ": refused before the work";
  }
}

// A run with fewer views than the one before replaces the view outputs as a set: the earlier
// run's others go, files that are not the job's stay.
TEST(ViewOutputs, ARunWithFewerViewsLeavesNoneOfTheEarlierRunsOthers) {
  const fs::path out = fs::path(testenv::TempDir()) / "out";
  ASSERT_EQ(Job("--seconds 10 --group 2 --output " + out.string()).status, 0);
  for (const char* name : {"data.png", "analysis.png", "analysis-group-2.svg", "classifier.png", "report.pdf"})
    ASSERT_TRUE(fs::exists(out / name)) << name;
  std::ofstream(out / "notes.txt") << "mine";
  std::ofstream(out / "analysis-before.png") << "mine";
  auto r = Job("--seconds 10 --views classifier --output " + out.string());
  ASSERT_EQ(r.status, 0) << r.out;
  std::set<std::string> found;
  for (const auto& [name, bytes] : Files(out)) found.insert(name);
  EXPECT_EQ(found, (std::set<std::string>{"comments.csv", "channels.csv", "document.qmd", "classifier.png",
                                          "classifier.svg", "report.pdf", "notes.txt", "analysis-before.png"}));
  EXPECT_EQ(PdfPages(out / "report.pdf"), 1) << "this run's report";
  ASSERT_EQ(Job("--seconds 10 --views none --output " + out.string()).status, 0);
  found.clear();
  for (const auto& [name, bytes] : Files(out)) found.insert(name);
  EXPECT_EQ(found, (std::set<std::string>{"comments.csv", "channels.csv", "document.qmd", "notes.txt",
                                          "analysis-before.png"}));
}

TEST(ViewOutputs, AFailedViewOutputLeavesTheFolderAsItWas) {
  const fs::path out = fs::path(testenv::TempDir()) / "out";
  ASSERT_EQ(Job("--seconds 10 --group 2 --output " + out.string()).status, 0);
  const auto before = Files(out);
  ASSERT_EQ(before.count("analysis-group-2.png"), 1u);
  // A group the recording does not have: found while the views are written, after the other
  // outputs are complete.
  auto r = Job("--seconds 20 --group 500 --output " + out.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.Has("there is no group 500")) << r.out;
  EXPECT_EQ(Files(out), before) << "no new file, none replaced, no temporary left";
}

// A job killed at moments through its run, the views' part included: the folder holds the
// previous run's files or the killed run's whole set, and the next run clears what it left.
TEST(ViewOutputs, AKilledJobLeavesEitherThePreviousSetOrItsOwnWhole) {
  const fs::path out = fs::path(testenv::TempDir()) / "out", whole = fs::path(testenv::TempDir()) / "whole";
  const std::string quellmar = std::string(QUELLMAR_EXE) + " --module " + PRESSORA_MODULE + " --no-progress ";
  ASSERT_EQ(Job("--seconds 10 --output " + out.string()).status, 0);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Job("--seconds 20 --output " + whole.string()).status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto after = Files(whole);
  for (double share : {0.7, 0.85, 0.95}) {
    const auto before = Files(out);
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + quellmar + "--seconds 20 --output " + out.string() + " >/dev/null 2>&1").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * share));
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    // The next job (one that fails at once on its recording) first finishes a killed commit.
    const fs::path bad = fs::path(testenv::TempDir()) / "bad.csv";
    std::ofstream(bad) << "not a table\n";
    ASSERT_EQ(Job(bad.string() + " --output " + out.string()).status, 1);
    const auto now = Files(out);
    const bool previous = now.at("comments.csv") == before.at("comments.csv");
    ASSERT_EQ(now.size(), (previous ? before : after).size()) << share;
    for (const auto& [name, bytes] : previous ? before : after) {
      const std::string& kept = now.at(name);
      if (previous || (name != "document.qmd" && name != "report.pdf")) {
        EXPECT_TRUE(kept == bytes) << name << " at " << share << (previous ? ": the previous file" : ": the new file");
      } else {
        // The new run's document and report are complete files of their own (a save and a
        // print job carry their time).
        EXPECT_TRUE(kept.rfind("SQLite format 3", 0) == 0 || kept.find("%%EOF") != std::string::npos)
            << name << " at " << share;
      }
    }
    // Back to the short run's files for the next moment.
    ASSERT_EQ(Job("--seconds 10 --output " + out.string()).status, 0);
  }
}

}  // namespace

// The table data of the module document over analysed real recordings: a short arterial
// recording exported byte for byte (every cell worked out from the document's own evaluation
// and printf), and the ventricular analysis of prime_lv with one row per group and finite
// pressures and heart rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/doc/doc.h"
#include "support/module_host.h"
#include "views/tabledata/bp_table_view_data.h"

namespace {

class AnalysedRecording : public testsupport::ModuleHost {
 protected:
  // Opens a real recording with the chosen signals; the module document made for it.
  Pressora::Doc* Open(const std::string& relative, const std::vector<std::wstring>& titles) {
    return ModuleHost::Open(Document(Import(relative, titles)));
  }

  std::string Export(const std::string& name) {
    Pressora::BPTableViewData* table = doc_->GetTableViewData();
    EXPECT_NE(table, nullptr);
    if (!table) return {};
    int32_t columns = 0;
    table->GetColumns(0, &columns);
    table->ComputeSummary();
    const std::string path = testenv::TempDir() + "/" + name;
    EXPECT_EQ(table->ExportText(std::wstring(path.begin(), path.end()).c_str()), S_OK);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// The value (byte 8) and cycles used (byte 84) of every BPAnalysis event of a record.
struct Measured {
  double value;
  int32_t used;
};
std::vector<Measured> Evaluate(Pressora::Doc* doc, LONG record, LONG outParamNum) {
  std::vector<Measured> out;
  double interval = 0;
  LONG length = 0;
  IEnumEventEx* stream = nullptr;
  doc->EvaluateAnalysis(record, outParamNum, &interval, &length, &stream);
  if (!stream) return out;
  LONG size = 0;
  stream->GetRecordSize(&size);
  std::vector<unsigned char> event(static_cast<size_t>(size));
  for (;;) {
    ULONG count = 0;
    LONG reached = 0;
    stream->Next(size, length, event.data(), &count, &reached);
    if (count == 0) break;
    Measured m{};
    std::memcpy(&m.value, event.data() + 8, sizeof m.value);
    std::memcpy(&m.used, event.data() + 84, sizeof m.used);
    out.push_back(m);
  }
  stream->Release();
  return out;
}

// printf's text of a value with six significant figures, as the table shows it.
std::string Sig6(double v) {
  if (!std::isfinite(v)) return " ";
  char text[64];
  std::snprintf(text, sizeof text, "%#.6g", v);
  std::string s = text;
  if (s.back() == '.') s.pop_back();
  return s;
}

// One summary column worked out from its cell texts.
struct Column {
  std::vector<std::string> cells;
  bool measurement;
};
std::vector<std::string> SummaryOf(const Column& c) {
  int n = 0;
  double sum = 0;
  float max = -3.4028235e38f, min = 3.4028235e38f;
  for (const auto& t : c.cells) {
    if (t.empty() || t == " ") continue;
    const double v = std::strtod(t.c_str(), nullptr);
    ++n;
    sum += v;
    if (v > max) max = static_cast<float>(v);
    if (v < min) min = static_cast<float>(v);
  }
  if (!c.measurement) return {"", "", "", n ? std::to_string(n) : ""};
  if (n == 0) return {" ", " ", " ", ""};
  return {Sig6(sum / n), Sig6(min), Sig6(max), std::to_string(n)};
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, sep)) out.push_back(cell);
  if (!line.empty() && line.back() == sep) out.push_back("");
  return out;
}

TEST_F(AnalysedRecording, AShortArterialRecordingExportsEveryCellAsTheDocumentMeasuresIt) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(Open("arterial/041s01", {L"ABP"}), nullptr);
  BPSettings& s = doc_->Settings();
  s.pressureType = 1;
  // The Settings dialog clears the four ventricular-only columns for an arterial signal.
  for (int flag : {7, 12, 13, 15}) s.tableColumns[flag - 1] = false;
  doc_->RunAnalysis(false);
  const Pressora::CycleDetector& d = *doc_->detector;
  ASSERT_GE(d.groups.size(), 8u);  // 12 to 13 beats in 8 s

  // kind -> OutParamNum, header (arterial), in column order.
  struct Kind {
    LONG param;
    const char* header;
  };
  const std::vector<Kind> measurements = {
      {0, "Systolic Pressure (mmHg)"}, {1, "Diastolic Pressure (mmHg)"}, {9, "Dicrotic Notch Pressure (mmHg)"},
      {2, "Mean Pressure (mmHg)"},     {3, "Pulse Pressure (mmHg)"},     {5, "Ejection Duration (s)"},
      {6, "Non-Ejection Duration (s)"}, {8, "Cycle Duration (s)"},       {4, "Heart Rate (BPM)"},
      {7, "Time to Peak (s)"},         {10, "Mean Diastolic Pressure (mmHg)"}};

  std::vector<Column> columns;
  columns.push_back({{}, false});  // TimeDate
  for (const Kind& k : measurements) {
    const std::vector<Measured> events = Evaluate(doc_, 0, k.param);
    Column c{{}, true};
    for (const auto& g : d.groups) {
      ASSERT_EQ(g.record, 0);
      const bool has = static_cast<size_t>(g.groupInRecord) < events.size() && events[g.groupInRecord].used > 0;
      c.cells.push_back(has ? Sig6(events[g.groupInRecord].value) : "");
    }
    columns.push_back(c);
  }
  Column first{{}, false}, last{{}, false}, used{{}, false};
  const std::vector<Measured> usedEvents = Evaluate(doc_, 0, 11);
  for (const auto& g : d.groups) {
    std::wstring label = doc_->detector->GetCycleLabel(static_cast<size_t>(g.firstCycle));
    columns[0].cells.push_back(std::string(label.begin(), label.end()));
    first.cells.push_back(std::to_string(g.firstCycle + 1));
    last.cells.push_back(std::to_string(g.firstCycle + s.numToAvg));
    const bool has = static_cast<size_t>(g.groupInRecord) < usedEvents.size() && usedEvents[g.groupInRecord].used > 0;
    used.cells.push_back(has ? std::to_string(std::lround(usedEvents[g.groupInRecord].value)) : std::to_string(s.numToAvg));
  }
  columns.push_back(first);
  columns.push_back(last);
  columns.push_back(used);

  std::string header = "\tTimeDate";
  for (const Kind& k : measurements) header += std::string("\t") + k.header;
  header += "\tFirst Cycle\tLast Cycle\tUsed\r\n";
  std::string expected = header;
  for (size_t r = 0; r < d.groups.size(); ++r) {
    expected += std::to_string(r + 1);
    for (const Column& c : columns) expected += "\t" + c.cells[r];
    expected += "\r\n";
  }
  expected += "\r\n" + header;
  const char* names[] = {"Avg", "Min", "Max", "Count"};
  std::vector<std::vector<std::string>> summary;
  for (const Column& c : columns) summary.push_back(SummaryOf(c));
  for (int row = 0; row < 4; ++row) {
    expected += names[row];
    for (const auto& column : summary) expected += "\t" + column[row];
    expected += "\r\n";
  }

  const std::string exported = Export("arterial.txt");
  EXPECT_EQ(exported, expected);

  // What the recording shows by hand: systolic 81 to 88, diastolic 41 to 44 mmHg.
  for (const std::string& t : columns[1].cells) {
    if (t.empty()) continue;
    EXPECT_GT(std::strtod(t.c_str(), nullptr), 75.0) << t;
    EXPECT_LT(std::strtod(t.c_str(), nullptr), 95.0) << t;
  }
}

TEST_F(AnalysedRecording, PrimeLvExportsOneRowPerGroupWithFinitePressuresAndHeartRates) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(Open("ventricular/prime_lv", {L"LVP", L"AoP"}), nullptr);
  ASSERT_EQ(doc_->Settings().pressureType, 0);
  doc_->RunAnalysis(false);
  const size_t groups = doc_->detector->groups.size();
  ASSERT_GT(groups, 40u);

  const std::string text = Export("prime_lv.txt");
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // The header, one row per group, an empty line and the five summary rows.
  ASSERT_EQ(lines.size(), 1 + groups + 1 + 5);
  EXPECT_EQ(lines[1 + groups], "");
  const std::vector<std::string> header = Split(lines[0], '\t');
  ASSERT_EQ(header.size(), 20u);
  const std::vector<std::pair<std::string, std::pair<double, double>>> checked = {
      // The preload reduction lowers the peak pressure from about 60 to below 40 mmHg.
      {"Max Pressure (mmHg)", {25.0, 70.0}},
      {"Min Pressure (mmHg)", {-15.0, 10.0}},
      {"Mean Pressure (mmHg)", {0.0, 50.0}},
      // Beat intervals of about 0.6 to 1.3 s.
      {"Heart Rate (BPM)", {40.0, 110.0}}};
  for (const auto& [name, range] : checked) {
    size_t column = 0;
    while (column < header.size() && header[column] != name) ++column;
    ASSERT_LT(column, header.size()) << name;
    for (size_t r = 1; r <= groups; ++r) {
      const std::vector<std::string> cells = Split(lines[r], '\t');
      ASSERT_EQ(cells.size(), 20u) << r;
      EXPECT_EQ(cells[0], std::to_string(r));
      char* end = nullptr;
      const double v = std::strtod(cells[column].c_str(), &end);
      EXPECT_TRUE(!cells[column].empty() && *end == '\0' && std::isfinite(v)) << name << " row " << r << ": '"
                                                                                << cells[column] << "'";
      EXPECT_GE(v, range.first) << name << " row " << r;
      EXPECT_LE(v, range.second) << name << " row " << r;
    }
  }
  EXPECT_EQ(Split(lines[1 + groups + 5], '\t')[0], "Count");
  EXPECT_EQ(Split(lines[1 + groups + 5], '\t')[2], std::to_string(groups));
}

}  // namespace

// The table data over a stand-in document: columns by pressure type and settings flags, the
// header, row-header and data texts, cell kinds, row counts, the stream cache and the summary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tabledata_support.h"
#include "views/tabledata/summary_stats.h"
#include "views/tabledata/table_columns.h"

namespace {

using namespace tabledatatest;
using Pressora::CycleGroup;

constexpr DWORD kMain = TableView::kMainGridId;
constexpr DWORD kSummary = TableView::kSummaryGridId;

std::vector<std::string> Headers(const Table& t) {
  std::vector<std::string> out;
  const int32_t n = t.Columns();
  for (int32_t c = 1; c < n; ++c) out.push_back(t.Text(kMain, c, 0));
  return out;
}

TEST(TableData, VentricularHeadersNameEveryColumnWithItsUnits) {
  DocState doc;
  doc.settings.pressureType = 0;
  Table t(&doc);
  EXPECT_EQ(t.Columns(), 20);
  EXPECT_EQ(Headers(t), (std::vector<std::string>{
                            "TimeDate", "Max Pressure (u0)", "Min Pressure (u1)", "EDP (u7)", "Mean Pressure (u2)",
                            "Max-Min Pressure (u3)", "Systolic Duration (u8)", "Diastolic Duration (u9)",
                            "Cycle Duration (u10)", "Heart Rate (u4)", "Max dP/dt (u5)", "Contractility Index (u13)",
                            "Min dP/dt (u6)", "IRP Average dP/dt (u14)", "Tau (u11)", "Pressure Time Index (u12)",
                            "First Cycle", "Last Cycle", "Used"}));
}

TEST(TableData, ArterialHeadersLeaveTheVentricularOnlyKindsWithoutAName) {
  DocState doc;
  doc.settings.pressureType = 1;
  Table t(&doc);
  EXPECT_EQ(Headers(t), (std::vector<std::string>{
                            "TimeDate", "Systolic Pressure (u0)", "Diastolic Pressure (u1)",
                            "Dicrotic Notch Pressure (u9)", "Mean Pressure (u2)", "Pulse Pressure (u3)",
                            "Ejection Duration (u5)", "Non-Ejection Duration (u6)", "Cycle Duration (u8)",
                            "Heart Rate (u4)", "Time to Peak (u7)", "Mean Diastolic Pressure (u10)", " (u0)", " (u0)",
                            " (u0)", " (u0)", "First Cycle", "Last Cycle", "Used"}));
}

TEST(TableData, EachFlagShowsItsOwnKindAndTheFourFixedKindsAlwaysShow) {
  // flag (1-based, the settings' order) -> the kind it shows
  const int32_t kindOfFlag[15] = {1, 2, 4, 5, 9, 10, 12, 3, 6, 7, 8, 14, 15, 11, 13};
  for (int flag = 0; flag <= 15; ++flag) {
    DocState doc;
    for (bool& f : doc.settings.tableColumns) f = false;
    if (flag > 0) doc.settings.tableColumns[flag - 1] = true;
    Table t(&doc);
    std::vector<int32_t> expected = {0, 16, 17, 18};
    if (flag > 0) expected.insert(expected.begin() + 1, kindOfFlag[flag - 1]);
    ASSERT_EQ(t.Columns(), static_cast<int32_t>(expected.size()) + 1) << flag;
    for (size_t c = 0; c < expected.size(); ++c)
      EXPECT_EQ(t->VisibleKind(static_cast<int32_t>(c) + 1), expected[c]) << "flag " << flag << " column " << c + 1;
    EXPECT_EQ(t->VisibleKind(0), Pressora::TableColumns::kNoKind);
    EXPECT_EQ(t->VisibleKind(static_cast<int32_t>(expected.size()) + 1), Pressora::TableColumns::kNoKind);
  }
}

TEST(TableData, RowCountsCellKindsAndRowHeaders) {
  DocState doc;
  Table t(&doc);
  EXPECT_EQ(t.Rows(kMain), 1);  // no analysis: only the header row
  EXPECT_EQ(t.Rows(kSummary), 5);
  doc.groups = {CycleGroup{0, 0, 10, 1}, CycleGroup{0, 1, 900, 2}, CycleGroup{1, 0, 5, 4}};
  EXPECT_EQ(t.Rows(kMain), 4);
  EXPECT_EQ(t.Rows(0), 4);

  const std::vector<std::tuple<int32_t, int32_t, DWORD>> kinds = {
      {0, 0, 0}, {1, 0, 0x10}, {19, 0, 0x10}, {0, 1, 0x20}, {0, 3, 0x20}, {2, 2, 0}};
  for (auto [column, row, kind] : kinds) {
    DWORD k = 99;
    EXPECT_EQ(t->GetCellKind(kMain, TableView::MakeCellAddress(column, row), &k), S_OK);
    EXPECT_EQ(k, kind) << column << "," << row;
  }

  t.Columns();
  EXPECT_EQ(t.Text(kMain, 0, 0), "");
  EXPECT_EQ(t.Text(kMain, 0, 3), "3");
  EXPECT_EQ(t.Text(kSummary, 0, 0), "");
  const char* names[] = {"Avg", "Min", "Max", "Count", ""};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(t.Text(kSummary, 0, r), names[r - 1]);
  ORV::String aux(L"x"), title(L"x");
  EXPECT_EQ(t->GetAuxText(0, &aux), S_OK);
  EXPECT_EQ(t->GetTableTitle(0, &title), S_OK);
  EXPECT_TRUE(aux.IsEmpty());
  EXPECT_TRUE(title.IsEmpty());
}

TEST(TableData, InterfacesShareOneCount) {
  DocState doc;
  Table t(&doc);
  ITableStoredRowInfo* rows = nullptr;
  ASSERT_EQ(t->QueryInterface(iid_of<ITableStoredRowInfo>::value, reinterpret_cast<void**>(&rows)), S_OK);
  EXPECT_EQ(rows, t->RowInfoFace());
  IUnknown* unknown = nullptr;
  ASSERT_EQ(rows->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(t->DataFace()));
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(t->QueryInterface(iid_of<ITableUserActionHandler>::value, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(unknown->Release(), 2u);
  EXPECT_EQ(rows->Release(), 1u);
}

// Three groups in two records; Max Pressure (OutParamNum 0) and Heart Rate (4) have events.
void ThreeGroups(DocState& doc) {
  for (bool& f : doc.settings.tableColumns) f = false;
  doc.settings.tableColumns[0] = true;  // kind 1, Max Pressure
  doc.settings.tableColumns[4] = true;  // kind 9, Heart Rate
  doc.settings.numToAvg = 2;
  doc.groups = {CycleGroup{0, 0, 10, 1}, CycleGroup{0, 1, 900, 3}, CycleGroup{1, 0, 5, 6}};
  doc.events[{0, 0}] = {{120.0, 2}, {121.5, 2}};
  doc.events[{1, 0}] = {{std::numeric_limits<double>::quiet_NaN(), 2}};
  doc.events[{0, 4}] = {{72.0, 2}, {75.0, 0}};  // the second average used no cycle
  doc.units = {{0, L"mmHg"}, {4, L"BPM"}};
}

TEST(TableData, DataCellsReadTheirGroupsEventOrFallBack) {
  DocState doc;
  ThreeGroups(doc);
  Table t(&doc);
  ASSERT_EQ(t.Columns(), 7);  // TimeDate, Max Pressure, Heart Rate, First, Last, Used
  const std::vector<std::vector<std::string>> expected = {
      {"1", "t1", "120.000", "72.0000", "2", "3", "2"},
      {"2", "t3", "121.500", "", "4", "5", "2"},
      {"3", "t6", " ", "", "7", "8", "2"},  // NaN is a blank; no stream for record 1, kind 9
  };
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(t.Text(kMain, c, r), expected[r - 1][c]) << r << "," << c;
}

TEST(TableData, AColumnScanCostsOneEvaluationPerRecord) {
  DocState doc;
  ThreeGroups(doc);
  doc.groups.push_back(CycleGroup{1, 1, 50, 8});
  doc.events[{1, 0}].push_back({99.0, 1});
  Table t(&doc);
  t.Columns();
  for (int32_t r = 1; r <= 4; ++r) t.Text(kMain, 2, r);
  EXPECT_EQ(doc.evaluations, 2);
  EXPECT_EQ(doc.liveStreams, 1);  // the cache keeps one stream
  EXPECT_EQ(t.Text(kMain, 2, 4), "99.0000");
  EXPECT_EQ(t.Text(kMain, 2, 1), "120.000");  // back to record 0: one more evaluation
  EXPECT_EQ(doc.evaluations, 3);
}

TEST(TableData, SignificantFiguresChangeMeasurementCellsButNeverTheIntegerColumns) {
  DocState doc;
  ThreeGroups(doc);
  Table t(&doc);
  t.Columns();
  t->ComputeSummary();
  for (int32_t kind : {1, 16, 17, 18}) t->FindOrInsertFormat(kind).sigFigs = 2;
  EXPECT_EQ(t.Text(kMain, 2, 2), "1.2e+02");
  EXPECT_EQ(t.Text(kSummary, 2, 1), "1.2e+02");
  EXPECT_EQ(t.Text(kMain, 4, 2), "4");
  EXPECT_EQ(t.Text(kMain, 6, 2), "2");
}

TEST(TableData, TheSummaryHoldsAverageExtremesAndCountOfEveryColumn) {
  DocState doc;
  ThreeGroups(doc);
  Table t(&doc);
  HRESULT hr = S_OK;
  t.Columns();
  EXPECT_EQ(t.Text(kSummary, 2, 1, &hr), "unset");  // not computed yet
  EXPECT_EQ(hr, S_FALSE);
  t->ComputeSummary();
  ASSERT_EQ(t->Summary().size(), 6u);
  const std::vector<std::vector<std::string>> expected = {
      // TimeDate, Max Pressure, Heart Rate, First, Last, Used
      {"", "120.750", "72.0000", "", "", ""},
      {"", "120.000", "72.0000", "", "", ""},
      {"", "121.500", "72.0000", "", "", ""},
      {"3", "2", "1", "3", "3", "3"},
  };
  for (int32_t r = 1; r <= 4; ++r)
    for (int32_t c = 1; c < 7; ++c) EXPECT_EQ(t.Text(kSummary, c, r), expected[r - 1][c - 1]) << r << "," << c;
  EXPECT_EQ(t.Text(kSummary, 2, 0), "Max Pressure (mmHg)");

  doc.settings.tableColumns[1] = true;  // a column more than the statistics hold
  EXPECT_EQ(t.Columns(), 8);
  EXPECT_EQ(t.Text(kSummary, 7, 4, &hr), "unset");
  EXPECT_EQ(hr, S_FALSE);
}

uint64_t Bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return std::isnan(v) ? 0x7FF8000000000000u : b;
}

// The summary as the column's cell texts give it: each text read back as a number.
std::vector<Pressora::SummaryStats> SummaryOfTexts(const Table& t) {
  std::vector<Pressora::SummaryStats> out;
  const int32_t columns = t.Columns(), rows = t.Rows(kMain);
  for (int32_t c = 1; c < columns; ++c) {
    Pressora::SummaryAccumulator column;
    for (int32_t r = 1; r < rows; ++r) {
      ORV::String text;
      t->GetCellText(kMain, TableView::MakeCellAddress(c, r), &text);
      column.Add(text.c_str());
    }
    out.push_back(column.Result());
  }
  return out;
}

void ExpectSummaryOfTexts(const Table& t, const std::string& what) {
  const std::vector<Pressora::SummaryStats> expected = SummaryOfTexts(t);
  const std::vector<Pressora::SummaryStats>& got = t->Summary();
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t c = 0; c < got.size(); ++c) {
    EXPECT_EQ(got[c].count, expected[c].count) << what << ", column " << c + 1;
    EXPECT_EQ(Bits(got[c].average), Bits(expected[c].average)) << what << ", column " << c + 1;
    EXPECT_EQ(Bits(got[c].minimum), Bits(expected[c].minimum)) << what << ", column " << c + 1;
    EXPECT_EQ(Bits(got[c].maximum), Bits(expected[c].maximum)) << what << ", column " << c + 1;
  }
}

// Records of many groups: runs longer than a read of the stream holds, numbers that skip,
// streams that end early or stop at an event beyond the limit, events without cycles used,
// NaNs, values on rounding ties, and a record without any stream.
void ManyGroups(DocState& doc, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> pressure(20.0, 200.0);
  std::uniform_int_distribution<int> percent(0, 99);
  doc.settings.pressureType = 1;
  doc.settings.numToAvg = 3;
  doc.groups.clear();
  doc.events.clear();
  int32_t cycle = 0;
  for (LONG record = 0; record < 4; ++record) {
    const int32_t groups = record == 1 ? 700 : 300;
    for (int32_t g = 0; g < groups; ++g) {
      if (record == 2 && g % 97 == 5) continue;  // a group number the table does not show
      doc.groups.push_back(CycleGroup{record, g, g * 100, cycle});
      cycle += 3;
    }
    if (record == 3) continue;  // no stream for any measurement
    for (LONG outParamNum = 0; outParamNum <= 11; ++outParamNum) {
      std::vector<Event>& events = doc.events[{record, outParamNum}];
      const int32_t length = record == 1 && outParamNum == 4 ? groups - 40 : groups;  // ends early
      for (int32_t g = 0; g < length; ++g) {
        const int p = percent(random);
        Event e{static_cast<float>(pressure(random)), 3, 0};
        if (p < 3) e.used = 0;
        if (p == 3) e.value = std::numeric_limits<double>::quiet_NaN();
        if (p == 4) e.value = 120.125;  // a tie at 5 figures
        if (p == 5) e.position = 5000;  // beyond the limit: that group has no value
        if (outParamNum == 11) e.value = 3;
        events.push_back(e);
      }
    }
  }
}

TEST(TableData, TheSummaryIsWhatTheCellTextsReadAs) {
  DocState doc;
  ManyGroups(doc, 55);
  Table t(&doc);
  t->ComputeSummary();
  ExpectSummaryOfTexts(t, "default formats");

  // Other figures, a measurement column formatted as whole numbers, "Used" with its own.
  t->FindOrInsertFormat(1).sigFigs = 2;
  t->FindOrInsertFormat(2).sigFigs = 10;
  t->FindOrInsertFormat(4).sigFigs = 1;
  t->FindOrInsertFormat(5).formatKind = 16;
  t->FindOrInsertFormat(18).sigFigs = 1;
  t->ComputeSummary();
  ExpectSummaryOfTexts(t, "changed formats");

  doc.settings.pressureType = 0;  // other measurements: the ventricular ones have streams up to 11 only
  t->ComputeSummary();
  ExpectSummaryOfTexts(t, "ventricular");
}

TEST(TableData, TheSummaryReadsEachRecordsEventsInBatches) {
  DocState doc;
  ManyGroups(doc, 7);
  for (bool& f : doc.settings.tableColumns) f = false;
  doc.settings.tableColumns[0] = true;  // kind 1: OutParamNum 0
  Table t(&doc);
  t->ComputeSummary();
  // Two columns read the streams (kind 1 and Used) of three records with streams: each
  // record one evaluation per column, and far fewer reads than the 1300 groups.
  EXPECT_EQ(doc.evaluations, 2 * 4);
  EXPECT_LT(doc.streamReads, 200);
  EXPECT_EQ(doc.liveStreams, 0);  // the last column's last record has no stream
  ExpectSummaryOfTexts(t, "one measurement");
}

// A column keeps its statistics while the source's key, the number of groups and the column's
// format stay; any of them changed, it is read again and shows what its cells show. The time
// texts are the host's: they are counted afresh every time.
TEST(TableData, TheSummaryKeepsAColumnOnlyWhileWhatItWasReadFromStays) {
  struct Case {
    const char* what;
    void (*change)(DocState&, Pressora::BPTableViewData&);
  };
  const Case cases[] = {
      {"another key", [](DocState& d, Pressora::BPTableViewData&) {
         d.analysisKey = L"run 2";
         for (auto& [at, events] : d.events)
           for (Event& e : events) e.value += 1.0;
       }},
      {"a group more", [](DocState& d, Pressora::BPTableViewData&) {
         d.groups.push_back(CycleGroup{0, 300, 30000, 5000});
         for (auto& [at, events] : d.events)
           if (at.first == 0) events.push_back({500.0, 3});
       }},
      {"other figures", [](DocState&, Pressora::BPTableViewData& t) { t.FindOrInsertFormat(1).sigFigs = 2; }},
      {"whole numbers", [](DocState&, Pressora::BPTableViewData& t) { t.FindOrInsertFormat(4).formatKind = 16; }},
      {"no time texts", [](DocState& d, Pressora::BPTableViewData&) { d.noLabels = true; }},
  };
  for (const Case& c : cases) {
    DocState doc;
    ManyGroups(doc, 31);
    doc.analysisKey = L"run 1";
    Table t(&doc);
    t->ComputeSummary();
    c.change(doc, *t.data);
    t->ComputeSummary();
    ExpectSummaryOfTexts(t, c.what);
  }

  DocState doc;
  ManyGroups(doc, 31);
  doc.analysisKey = L"run 1";
  Table t(&doc);
  t->ComputeSummary();
  const int evaluations = doc.evaluations;
  const int labels = doc.labelsMade;
  EXPECT_EQ(labels, static_cast<int>(doc.groups.size()));
  t->ComputeSummary();
  EXPECT_EQ(doc.evaluations, evaluations);  // nothing read again
  EXPECT_EQ(doc.labelsMade, 2 * labels);    // but the time texts
  ExpectSummaryOfTexts(t, "kept");

  // A source that cannot tell what its cells are read from is read every time.
  doc.analysisKey.clear();
  doc.evaluations = 0;
  t->ComputeSummary();
  t->ComputeSummary();
  EXPECT_EQ(doc.evaluations, 2 * evaluations);
}

// Over groups that only grow at the end (a record being sampled: the source's growth key stays),
// a column takes up the groups it read before, all but the last two, and reads the others; what
// it shows is what its cells show, step after step. Another growth key reads every group again.
TEST(TableData, TheSummaryOfGroupsThatOnlyGrowReadsTheNewOnes) {
  DocState all;
  ManyGroups(all, 47);
  DocState doc = all;
  doc.analysisKey = L"run 1";
  doc.growthKey = L"growing";
  const size_t steps[] = {1, 2, 1, 7, 40, 1, 300, 3, 1};
  size_t shown = 5;
  doc.groups.assign(all.groups.begin(), all.groups.begin() + static_cast<std::ptrdiff_t>(shown));
  Table t(&doc);
  t->ComputeSummary();
  ExpectSummaryOfTexts(t, "the first groups");
  for (size_t step : steps) {
    shown += step;
    doc.groups.assign(all.groups.begin(), all.groups.begin() + static_cast<std::ptrdiff_t>(shown));
    const int reads = doc.streamReads;
    t->ComputeSummary();
    const int grownReads = doc.streamReads - reads;
    ExpectSummaryOfTexts(t, std::to_string(shown) + " groups");
    if (step <= 3 && shown > 300) {
      // Read afresh, every group of the records before is read again.
      DocState fresh = doc;
      fresh.growthKey.clear();
      fresh.streamReads = 0;
      Table again(&fresh);
      again->ComputeSummary();
      EXPECT_LT(grownReads, fresh.streamReads) << shown << " groups";
    }
  }
  // The last groups' values change with the growth key: every group is read again.
  doc.growthKey = L"another run";
  for (auto& [at, events] : doc.events)
    for (Event& e : events) e.value += 1.0;
  doc.groups.push_back(all.groups[shown]);
  t->ComputeSummary();
  ExpectSummaryOfTexts(t, "another growth key");
}

// A scheduled summary reads nothing until a summary cell is asked for, then only that cell's
// column; every text is the one the summary computed at once gives.
TEST(TableData, AScheduledSummaryReadsAColumnWhenItsCellsAreFirstAskedFor) {
  auto texts = [](const Table& t) {
    std::vector<std::string> out;
    for (int32_t c = 1; c < t.Columns(); ++c)
      for (int32_t r = 0; r <= 5; ++r) out.push_back(t.Text(kSummary, c, r));
    return out;
  };
  DocState eagerDoc;
  ManyGroups(eagerDoc, 41);
  Table eager(&eagerDoc);
  eager->ComputeSummary();
  const std::vector<std::string> expected = texts(eager);

  DocState doc;
  ManyGroups(doc, 41);
  Table t(&doc);
  t->ScheduleSummary();
  EXPECT_EQ(doc.evaluations, 0);
  EXPECT_EQ(doc.labelsMade, 0);
  EXPECT_EQ(t.Text(kSummary, 2, 0), eager.Text(kSummary, 2, 0));  // a header reads nothing
  EXPECT_EQ(t.Text(kSummary, 2, 5), "");                            // nor a row past the four
  EXPECT_EQ(doc.evaluations, 0);
  EXPECT_EQ(t.Text(kSummary, 2, 2), eager.Text(kSummary, 2, 2));
  EXPECT_EQ(doc.evaluations, 4);  // one column: one evaluation per record
  EXPECT_EQ(t.Text(kSummary, 2, 3), eager.Text(kSummary, 2, 3));
  EXPECT_EQ(doc.evaluations, 4);  // computed once
  EXPECT_EQ(doc.labelsMade, 0);
  EXPECT_EQ(texts(t), expected);
  ExpectSummaryOfTexts(t, "scheduled");
}

TEST(TableData, RowsReadLeftToRightCostOneEvaluationPerRecordAndMeasurement) {
  DocState doc;
  ManyGroups(doc, 11);
  std::vector<std::string> byColumns;
  {
    Table t(&doc);
    const int32_t columns = t.Columns(), rows = t.Rows(kMain);
    for (int32_t c = 0; c < columns; ++c)
      for (int32_t r = 0; r < rows; ++r) byColumns.push_back(t.Text(kMain, c, r));
  }
  doc.evaluations = 0;
  Table t(&doc);
  const int32_t columns = t.Columns(), rows = t.Rows(kMain);
  size_t different = 0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      different += t.Text(kMain, c, r) != byColumns[static_cast<size_t>(c) * rows + r];
  EXPECT_EQ(different, 0u);
  // 16 columns read a measurement (the arterial kinds 12 to 15 read OutParamNum 0 as kind 1
  // does), 12 different ones: each record with streams costs one evaluation per measurement,
  // the record without streams one per cell read.
  const int32_t groupsWithoutStreams = 300;
  EXPECT_EQ(doc.evaluations, 3 * 12 + groupsWithoutStreams * 16);
  EXPECT_LE(doc.liveStreams, 12);
}

TEST(TableData, WithoutAnalysisTheSummaryShowsBlanksAndNoCounts) {
  DocState doc;
  Table t(&doc);
  t->ComputeSummary();
  ASSERT_EQ(t->Summary().size(), 19u);
  EXPECT_EQ(t.Text(kSummary, 2, 1), " ");
  EXPECT_EQ(t.Text(kSummary, 2, 3), " ");
  EXPECT_EQ(t.Text(kSummary, 2, 4), "");
  EXPECT_EQ(t.Text(kSummary, 1, 4), "");
  EXPECT_TRUE(std::isnan(t->Summary()[1].average));
}

TEST(TableData, CellsOutsideTheColumnsMakeNoFormatEntry) {
  DocState doc;
  ThreeGroups(doc);
  Table t(&doc);
  t.Columns();
  EXPECT_EQ(t.Text(kMain, 7, 1), "");
  EXPECT_EQ(t.Text(kMain, 2, 9), "");
  EXPECT_EQ(t->Formats().Find(Pressora::TableColumns::kNoKind), nullptr);
}

}  // namespace

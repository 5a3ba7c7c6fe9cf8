// The Tabulon worksheet through the SDK (IKymarDocument slot 25 and IKymarTabulon slots 30 and
// 31): cells written and read back, the used range, CSV and TSV files, the stream kept in the
// document file, and refused streams.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "host/app/host_fixture.h"
#include "docfile/docfile.h"
#include "quellmar/tabulon.h"
#include "recording/objects.h"
#include "recording/recording_document.h"
#include "support/test_env.h"
#include "tabulon/sheet.h"
#include "tabulon/tabulon.h"

using quellmar::Ref;
using quellmar::RecordingDocument;
namespace tab = quellmar::tabulon;

namespace {

// A copy of a cell of the worksheet (an empty cell: an empty text).
tab::Cell CellOf(tab::Tabulon* t, LONG row, LONG column) {
  const tab::Sheet sheet = t->Snapshot();
  return sheet.Get(row, column).value_or(tab::Cell{});
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TabulonTest : public hosttest::HostTest {
 protected:
  Ref<RecordingDocument> NewDocument() {
    auto doc = RecordingDocument::Create(&host_.framework(), L"Tabulon");
    doc->AddChannel({L"Pressure", L"mmHg"});
    doc->AppendRecord({0.001, NAN, {{1.0f, 2.0f, 3.0f}}});
    return doc;
  }
  // As the table finds it: the document's object of the Tabulon's class, asked for its face.
  Ref<IKymarTabulon> Find(RecordingDocument* doc, LONG create = 1) {
    WORD id = 0;
    static_cast<IZELIdRegistry&>(host_.framework()).GuidToId(&KYMAR_TABULON_CLASS_GUID, &id);
    Ref<IUnknown> object;
    static_cast<IKymarDocument*>(doc)->GetFrameworkObject(DWORD(id) << 16, create, object.Out());
    return object.As<IKymarTabulon>();
  }
  static std::wstring Text(IKymarTabulon* t, LONG row, LONG column) {
    IORVString* s = nullptr;
    EXPECT_EQ(t->GetCellText(0, 0, row, column, &s), S_OK);
    return quellmar::TakeString(s);
  }
  static HRESULT Put(IKymarTabulon* t, LONG row, LONG column, const wchar_t* text) {
    return t->SetCellText(0, 0, row, column, text ? quellmar::HostString(text).get() : nullptr, VARIANT_TRUE);
  }
};

TEST_F(TabulonTest, CellsWrittenAreReadBackAndTheRestIsEmpty) {
  auto doc = NewDocument();
  EXPECT_FALSE(Find(doc.get(), 0)) << "no worksheet until one is asked for";
  auto t = Find(doc.get());
  ASSERT_TRUE(t);
  EXPECT_EQ(Find(doc.get()).get(), t.get()) << "one worksheet per document";

  struct Case {
    LONG row, column;
    const wchar_t* text;
    bool number;
  } cases[] = {
      {1, 0, L"Cycle", false},       {1, 1, L"Systolic (mmHg)", false}, {2, 0, L"1", true},
      {2, 1, L"121.5", true},        {3, 1, L" -7e2 ", true},          {3, 2, L"12 mmHg", false},
      {4, 3, L"\u00B5V \"x\"", false}, {KYMAR_TABULON_ROWS - 1, KYMAR_TABULON_COLUMNS - 1, L"last", false},
  };
  for (auto& c : cases) ASSERT_EQ(Put(t.get(), c.row, c.column, c.text), S_OK) << c.row;
  auto* host = doc->GetTabulon(false);
  for (auto& c : cases) {
    EXPECT_EQ(Text(t.get(), c.row, c.column), c.text);
    EXPECT_EQ(CellOf(host, c.row, c.column).number, c.number) << c.row << "," << c.column;
  }
  EXPECT_DOUBLE_EQ(CellOf(host, 3, 1).value, -700);
  EXPECT_EQ(Text(t.get(), 0, 0), L"");
  EXPECT_EQ(Text(t.get(), 2, 5), L"");

  // Outside the sheet.
  IORVString* s = nullptr;
  for (auto [row, column] : {std::pair<LONG, LONG>{-1, 0}, {0, -1}, {KYMAR_TABULON_ROWS, 0}, {0, KYMAR_TABULON_COLUMNS}}) {
    EXPECT_EQ(t->GetCellText(0, 0, row, column, &s), E_INVALIDARG);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Put(t.get(), row, column, L"x"), E_INVALIDARG);
  }
  // An empty or null text empties the cell; a text kept as text is not a number.
  EXPECT_EQ(Put(t.get(), KYMAR_TABULON_ROWS - 1, KYMAR_TABULON_COLUMNS - 1, nullptr), S_OK);
  EXPECT_EQ(Put(t.get(), 4, 3, L""), S_OK);
  EXPECT_EQ(t->SetCellText(0, 0, 2, 0, quellmar::HostString(L"1").get(), VARIANT_FALSE), S_OK);
  EXPECT_FALSE(CellOf(host, 2, 0).number);
  auto range = host->UsedRange();
  EXPECT_FALSE(range.empty);
  EXPECT_EQ(range.firstRow, 1);
  EXPECT_EQ(range.lastRow, 3);
  EXPECT_EQ(range.firstColumn, 0);
  EXPECT_EQ(range.lastColumn, 2);
}

TEST_F(TabulonTest, SavedAsCsvAndTsvFromTheFirstCell) {
  auto doc = NewDocument();
  auto t = Find(doc.get());
  Put(t.get(), 1, 0, L"Cycle");
  Put(t.get(), 1, 2, L"a,b");
  Put(t.get(), 2, 0, L"1");
  Put(t.get(), 2, 1, L"say \"hi\"");
  Put(t.get(), 2, 2, L"two\nlines");
  Put(t.get(), 3, 1, L"tab\there");
  auto* host = doc->GetTabulon(false);
  const std::string dir = testenv::TempDir();
  std::string error;
  ASSERT_TRUE(host->SaveAs(dir + "/sheet.csv", &error)) << error;
  EXPECT_EQ(ReadFile(dir + "/sheet.csv"),
            ",,\r\nCycle,,\"a,b\"\r\n1,\"say \"\"hi\"\"\",\"two\nlines\"\r\n,tab\there,\r\n");
  ASSERT_TRUE(host->SaveAs(dir + "/sheet.TSV", &error)) << error;
  EXPECT_EQ(ReadFile(dir + "/sheet.TSV"),
            "\t\t\r\nCycle\t\ta,b\r\n1\t\"say \"\"hi\"\"\"\t\"two\nlines\"\r\n\t\"tab\there\"\t\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/sheet.csv.partial"));

  // A file that cannot be written leaves what was there.
  std::filesystem::create_directory(dir + "/taken.csv.partial");
  { std::ofstream(dir + "/taken.csv") << "old"; }
  EXPECT_FALSE(host->SaveAs(dir + "/taken.csv", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(dir + "/taken.csv"), "old");
  EXPECT_FALSE(host->SaveAs(dir + "/no/such/folder/x.csv", &error));

  // An empty worksheet saves an empty file.
  tab::Sheet empty;
  ASSERT_TRUE(tab::SaveDelimited(empty, dir + "/empty.csv", L',', &error));
  EXPECT_EQ(ReadFile(dir + "/empty.csv"), "");
}

TEST_F(TabulonTest, TheWorksheetIsKeptInTheDocumentFile) {
  const std::string path = testenv::TempDir() + "/with_tabulon.qdoc";
  {
    auto doc = NewDocument();
    auto t = Find(doc.get());
    Put(t.get(), 0, 0, L"Mean");
    Put(t.get(), 0, 1, L"93.25");
    Put(t.get(), 5, 7, L"\u00E9t\u00E9 \U0001F600");
    EXPECT_EQ(quellmar::QueryAs<IPersistStreamInit>(t.get())->IsDirty(), S_OK);
    quellmar::docfile::Error error;
    ASSERT_TRUE(quellmar::docfile::Save(*doc, path, &error)) << error.message;
    doc->Close();
  }
  {
    quellmar::docfile::Error error;
    auto doc = quellmar::docfile::Open(&host_.framework(), path, &error);
    ASSERT_TRUE(doc) << error.message;
    auto t = Find(doc.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(Text(t.get(), 0, 0), L"Mean");
    EXPECT_EQ(Text(t.get(), 0, 1), L"93.25");
    EXPECT_EQ(Text(t.get(), 5, 7), L"\u00E9t\u00E9 \U0001F600");
    EXPECT_TRUE(CellOf(doc->GetTabulon(false), 0, 1).number);
    EXPECT_EQ(quellmar::QueryAs<IPersistStreamInit>(t.get())->IsDirty(), S_FALSE);
    // Saved again without being asked for, the worksheet stays in the file.
    doc->Close();
  }
  {
    auto doc = quellmar::docfile::Open(&host_.framework(), path);
    ASSERT_TRUE(doc);
    const std::string again = testenv::TempDir() + "/again.qdoc";
    ASSERT_TRUE(quellmar::docfile::Save(*doc, again));
    doc->Close();
    auto reopened = quellmar::docfile::Open(&host_.framework(), again);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(Text(Find(reopened.get()).get(), 5, 7), L"\u00E9t\u00E9 \U0001F600");
    reopened->Close();
  }
}

TEST(TabulonStream, AStreamRoundTripsAndBadStreamsAreRefused) {
  tab::Sheet sheet;
  sheet.Set(0, 0, L"a", false);
  sheet.Set(0, 3, L"2.5", true);
  sheet.Set(9, 1, L"\u00B5", false);
  const auto bytes = tab::EncodeSheet(sheet);
  tab::Sheet back;
  std::string error;
  ASSERT_TRUE(tab::DecodeSheet(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(tab::EncodeSheet(back), bytes);
  EXPECT_TRUE(back.Get(0, 3)->number);

  auto with = [&](size_t at, uint8_t value) {
    auto b = bytes;
    b[at] = value;
    return b;
  };
  // Cells start at byte 12: row (4), column (4), kind (1), length (4), text.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      {{}, "not a worksheet"},
      {with(0, 'X'), "not a worksheet"},
      {with(4, 2), "version"},
      {with(8, 200), "cell count"},
      {with(12 + 3, 0x80), "outside"},        // a negative row
      {with(12 + 8, 7), "kind"},              // kind 7
      {with(12 + 9, 0), "no text"},           // length 0
      {with(12 + 9, 100), "exceeds"},         // text past the end
      {with(12 + 13, 0xFF), "UTF-8"},         // "a" becomes a bad byte
      {with(12 + 14 + 4, 0), "order"},        // the second cell (0, 3) becomes (0, 0) again
  };
  for (auto& c : cases) {
    tab::Sheet out;
    out.Set(1, 1, L"kept", false);
    std::string why;
    const bool ok = tab::DecodeSheet(c.bytes.data(), c.bytes.size(), &out, &why);
    EXPECT_FALSE(ok) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    ASSERT_TRUE(out.Has(1, 1)) << "a refused stream leaves the sheet alone";
  }
  auto longer = bytes;
  longer.push_back(0);
  tab::Sheet out;
  EXPECT_FALSE(tab::DecodeSheet(longer.data(), longer.size(), &out, &error));
  // A number cell whose text is no number.
  tab::Sheet wrong;
  wrong.Set(0, 0, L"abc", false);
  auto w = tab::EncodeSheet(wrong);
  w[12 + 8] = 1;
  EXPECT_FALSE(tab::DecodeSheet(w.data(), w.size(), &out, &error));
}

TEST_F(TabulonTest, AWorksheetRefusesABadStreamAndKeepsItsCells) {
  auto t = Ref<tab::Tabulon>::Adopt(new tab::Tabulon);
  t->Write(0, 0, L"kept", false);
  const uint8_t junk[] = {'T', 'B', 'L', 'N', 1, 0, 0, 0, 9, 0, 0, 0};
  auto stream = Ref<quellmar::MemoryStream>::Adopt(
      new quellmar::MemoryStream(std::vector<uint8_t>(junk, junk + sizeof junk)));
  EXPECT_EQ(t->Load(stream.get()), STG_E_READFAULT);
  EXPECT_FALSE(t->load_error().empty());
  EXPECT_EQ(CellOf(t.get(), 0, 0).text, L"kept");
}

}  // namespace

// A text is a number cell's when the classic locale's stream reads all of it as a finite number
// (blanks around it allowed): the reading without a stream takes the same texts and values.
TEST(TabulonNumbers, TextsReadAsTheStreamReadsThem) {
  auto streamed = [](const std::wstring& text, double* value) {
    std::string narrow;
    for (wchar_t c : text) {
      if (c > 0x7F) return false;
      narrow.push_back(static_cast<char>(c));
    }
    std::istringstream in(narrow);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> std::ws >> v;
    if (in.fail()) return false;
    in >> std::ws;
    if (!in.eof() || !std::isfinite(v)) return false;
    *value = v;
    return true;
  };
  const std::vector<std::wstring> texts = {
      L"120.5",  L" 120.5 ", L"\t-3\r\n", L"+7",     L"-0",      L"1e5",    L"1E-5",   L".5",     L"5.",
      L"-.25",   L"1e400",   L"-1e400",  L"1e-400", L"4.9e-324", L"1.5e+02x", L"0x1p3", L"inf",   L"nan",
      L"",       L"   ",     L".",       L"e5",     L"5e",      L"5e+",    L"1 2",    L"--1",    L"12\u00e9",
      L"0.10000000000000001", L"123456789012345678901234567890", L"1,5"};
  for (const std::wstring& text : texts) {
    double expected = -1, got = -2;
    const bool wanted = streamed(text, &expected);
    EXPECT_EQ(tab::ParseNumber(text, &got), wanted) << std::string(text.begin(), text.end());
    if (wanted) {
      EXPECT_EQ(got, expected) << std::string(text.begin(), text.end());
    }
  }
}

// Cells written out of row and column order, over one another and emptied, are kept in order.
TEST(TabulonSheet, CellsWrittenInAnyOrderAreSavedInRowAndColumnOrder) {
  tab::Sheet sheet;
  ASSERT_TRUE(sheet.Set(1, 1, L"d", false));
  ASSERT_TRUE(sheet.Set(0, 2, L"b", false));
  ASSERT_TRUE(sheet.Set(0, 0, L"a", false));
  ASSERT_TRUE(sheet.Set(2, 0, L"x", false));
  ASSERT_TRUE(sheet.Set(1, 1, L"e,f", false));
  ASSERT_TRUE(sheet.Set(2, 0, L"", false));
  ASSERT_TRUE(sheet.Set(1, 0, L"3", true));
  EXPECT_EQ(tab::DelimitedText(sheet, L','), "a,,b\r\n3,\"e,f\",\r\n");
  ASSERT_TRUE(sheet.Get(1, 0).has_value());
  EXPECT_TRUE(sheet.Get(1, 0)->number);
  EXPECT_FALSE(sheet.Has(2, 0));
}

// Texts read back as written however the row keeps them: ASCII and wide texts side by side, a
// code unit UTF-8 cannot carry, a cell written over many times (its row's texts packed again) and
// emptied cells that leave no row behind.
TEST(TabulonSheet, CellsReadBackAsWrittenAfterOverwritesAndEmptying) {
  tab::Sheet sheet;
  const std::wstring lone(1, static_cast<wchar_t>(0xD800));
  ASSERT_TRUE(sheet.Set(4, 2, L"\u00B5mol", false));
  ASSERT_TRUE(sheet.Set(4, 0, L"12.5", true));
  ASSERT_TRUE(sheet.Set(4, 5, lone, false));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(sheet.Set(4, 3, std::to_wstring(i) + L" mmHg", i % 2 == 0));
  ASSERT_TRUE(sheet.Set(7, 9, L"gone", false));
  ASSERT_TRUE(sheet.Set(7, 9, L"", false));
  ASSERT_TRUE(sheet.Set(1, 1, L"", false));
  struct Case {
    int32_t row, column;
    std::wstring text;
    bool number;
  } cases[] = {{4, 0, L"12.5", true}, {4, 2, L"\u00B5mol", false}, {4, 3, L"199 mmHg", false}, {4, 5, lone, false}};
  for (const Case& c : cases) {
    const auto cell = sheet.Get(c.row, c.column);
    ASSERT_TRUE(cell.has_value()) << c.column;
    EXPECT_EQ(cell->text, c.text) << c.column;
    EXPECT_EQ(cell->number, c.number) << c.column;
  }
  EXPECT_EQ(sheet.Get(4, 0)->value, 12.5);
  EXPECT_EQ(sheet.size(), 4u);
  EXPECT_FALSE(sheet.Has(7, 9));
  const tab::Range r = sheet.UsedRange();
  EXPECT_EQ(r.firstRow, 4);
  EXPECT_EQ(r.lastRow, 4);
  EXPECT_EQ(r.firstColumn, 0);
  EXPECT_EQ(r.lastColumn, 5);
  tab::Sheet again;
  std::string error;
  const auto bytes = tab::EncodeSheet(sheet);
  ASSERT_TRUE(tab::DecodeSheet(bytes.data(), bytes.size(), &again, &error)) << error;
  EXPECT_EQ(tab::EncodeSheet(again), bytes);
  EXPECT_EQ(tab::DelimitedText(again, L','), ",,,,,\r\n,,,,,\r\n,,,,,\r\n,,,,,\r\n12.5,,\u00B5mol,199 mmHg,,\xEF\xBF\xBD\r\n");
}

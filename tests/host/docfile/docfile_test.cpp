// Saving and opening documents: round trips of everything a user and a module put into a
// document, saves that fail, and files that are not (good) documents.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixture.h"
// After the platform's headers, whose LOCK_WRITE the C library's fcntl.h also defines.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace doctest;
using quellmar::docfile::Error;
using quellmar::docfile::ErrorKind;
namespace docfile = quellmar::docfile;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Runs SQL on a file as another program would.
void Sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << sql << ": " << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

std::string Bytes(const TestStream* s) { return s->state; }

TEST_F(DocFileTest, ADocumentComesBackWithEverythingInItAndItsModuleStreamsByteForByte) {
  auto doc = MakeDocument();
  // A stream no attached object claims (another module's) passes through.
  std::vector<quellmar::SavedStream> earlier{{kThirdClass, {0, 1, 2, 255}}};
  ASSERT_EQ(doc->LoadStreams(earlier), S_OK);
  std::string big(docfile::kChunkBytes * 2 + 3, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 9));
  Attach(doc.get(), kModuleClass, big);
  Attach(doc.get(), kOtherClass, "");
  const std::string path = PathOf("day.qmd");
  Error err;
  ASSERT_TRUE(docfile::Save(*doc, path, &err)) << err.message;
  EXPECT_FALSE(Exists(path + "-journal"));

  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*doc, *back);
  // Each module object that attaches to the reopened document gets its own bytes.
  auto* module = Attach(back.get(), kModuleClass, "defaults");
  auto* other = Attach(back.get(), kOtherClass, "defaults");
  EXPECT_EQ(module->loads, 1);
  EXPECT_EQ(Bytes(module), big);
  EXPECT_EQ(other->loads, 1);
  EXPECT_EQ(Bytes(other), "");
  // Saved again and reopened: the unclaimed stream is still there, unchanged.
  module->state = "v2";
  ASSERT_TRUE(docfile::Save(*back, path, &err)) << err.message;
  auto third = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(third) << err.message;
  ExpectSameDocument(*doc, *third);
  std::vector<quellmar::SavedStream> streams;
  ASSERT_EQ(third->SaveStreams(&streams), S_OK);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].class_id, kThirdClass);
  EXPECT_EQ(streams[0].bytes, (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(std::string(streams[1].bytes.begin(), streams[1].bytes.end()), "v2");
  EXPECT_TRUE(streams[2].bytes.empty());
}

TEST_F(DocFileTest, EmptyAndMinimalDocumentsComeBack) {
  struct Case {
    const char* name;
    void (*build)(RecordingDocument&);
  };
  const Case cases[] = {
      {"nothing", [](RecordingDocument&) {}},
      {"channels only", [](RecordingDocument& d) { d.AddChannel({L"A", L"V"}); }},
      {"a record without data", [](RecordingDocument& d) { d.AppendRecord({0.01, 0.0, {}}); }},
      {"one sample", [](RecordingDocument& d) { d.AppendRecord({0.01, 5.0, {{42.0f}}}); }},
      {"exactly one block", [](RecordingDocument& d) { d.AppendRecord({1e-6, 0.0, {Wave(65536, 1.0f)}}); }},
      {"a start clock", [](RecordingDocument& d) { d.SetStartClock(776971665.25); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Keep(RecordingDocument::Create(fw(), L""));
    c.build(*doc);
    const std::string path = PathOf(std::string(c.name) + ".qmd");
    Error err;
    ASSERT_TRUE(docfile::Save(*doc, path, &err)) << err.message;
    auto back = Keep(docfile::Open(fw(), path, &err));
    ASSERT_TRUE(back) << err.message;
    ExpectSameDocument(*doc, *back);
    EXPECT_EQ(back->has_start_clock(), doc->has_start_clock());
    EXPECT_EQ(back->start_clock(), doc->start_clock());
  }
}

TEST_F(DocFileTest, ReopeningHandsTheStreamsToTheModuleBeforeTheFirstUpdate) {
  auto doc = MakeDocument();
  Attach(doc.get(), kModuleClass, "settings");
  const std::string path = PathOf("a.qmd");
  ASSERT_TRUE(docfile::Save(*doc, path));

  // As the workspace does it: open, the module document attaches its stream, then it is
  // subscribed and told the first update.
  std::vector<std::string> log;
  auto back = Keep(docfile::Open(fw(), path));
  ASSERT_TRUE(back);
  auto* stream = new TestStream(kModuleClass, "");
  streams_.push_back(Ref<TestStream>::Adopt(stream));
  stream->log = &log;
  ASSERT_EQ(back->AttachStream(nullptr, 0, stream, 0, 0, nullptr), S_OK);
  auto observer = Ref<TestObserver>::Adopt(new TestObserver(&log));
  ASSERT_EQ(back->Announce(observer.get()), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"load", "first update"}));
  EXPECT_EQ(stream->state, "settings");
  back->Close();
}

TEST_F(DocFileTest, SavingAgainReplacesTheEarlierDocumentWhole) {
  auto big = MakeDocument(L"big");
  Attach(big.get(), kModuleClass, "big settings");
  const std::string path = PathOf("doc.qmd");
  ASSERT_TRUE(docfile::Save(*big, path));
  auto small = Keep(RecordingDocument::Create(fw(), L"small"));
  small->AddChannel({L"Only", L"V"});
  small->AppendRecord({0.1, 0.0, {{1.0f, 2.0f}}});
  Error err;
  ASSERT_TRUE(docfile::Save(*small, path, &err)) << err.message;
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*small, *back);
  std::vector<quellmar::SavedStream> streams;
  back->SaveStreams(&streams);
  EXPECT_TRUE(streams.empty());
}

TEST_F(DocFileTest, AFailingModuleStreamAbandonsTheSaveAndLeavesThePreviousFile) {
  auto first = MakeDocument(L"first");
  const std::string path = PathOf("doc.qmd");
  ASSERT_TRUE(docfile::Save(*first, path));
  const std::string before = ReadAll(path);

  auto second = MakeDocument(L"second");
  second->AppendRecord({0.001, 0.0, {Wave(100000, 1.0f)}});
  Attach(second.get(), kOtherClass, "fine");
  Attach(second.get(), kModuleClass, "broken")->fail_save = true;
  Error err;
  EXPECT_FALSE(docfile::Save(*second, path, &err));
  EXPECT_EQ(err.kind, ErrorKind::kStreamSave);
  EXPECT_EQ(err.hr, E_FAIL);
  EXPECT_NE(err.message.find(path), std::string::npos) << err.message;
  EXPECT_TRUE(ReadAll(path) == before);
  EXPECT_FALSE(Exists(path + "-journal"));
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*first, *back);

  // A save to a new file that fails leaves no file behind.
  const std::string fresh = PathOf("new.qmd");
  EXPECT_FALSE(docfile::Save(*second, fresh, &err));
  EXPECT_EQ(err.kind, ErrorKind::kStreamSave);
  EXPECT_FALSE(Exists(fresh));
  EXPECT_FALSE(Exists(fresh + "-journal"));
}

TEST_F(DocFileTest, SaveRefusesToReplaceWhatIsNotADocumentOfThisFormat) {
  auto doc = MakeDocument();
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    ErrorKind kind;
  };
  const Case cases[] = {
      {"a text file", [](const std::string& p) { WriteAll(p, "Time (s),Pressure (mmHg)\n0,1\n"); }, ErrorKind::kNotADocument},
      {"another program's database", [](const std::string& p) { Sql(p, "CREATE TABLE t(x); INSERT INTO t VALUES (1)"); },
       ErrorKind::kNotADocument},
      {"a newer document", [](const std::string& p) { Sql(p, "PRAGMA application_id = 1364018243; PRAGMA user_version = 2; CREATE TABLE future(x)"); },
       ErrorKind::kNewerFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("target");
    std::filesystem::remove(path);
    c.make(path);
    const std::string before = ReadAll(path);
    Error err;
    EXPECT_FALSE(docfile::Save(*doc, path, &err));
    EXPECT_EQ(err.kind, c.kind) << err.message;
    EXPECT_FALSE(err.message.empty());
    EXPECT_TRUE(ReadAll(path) == before);
  }
  // A folder that is not there: an I/O error, nothing made.
  Error err;
  EXPECT_FALSE(docfile::Save(*doc, PathOf("missing/doc.qmd"), &err));
  EXPECT_EQ(err.kind, ErrorKind::kIo) << err.message;
}

TEST_F(DocFileTest, ADocumentTheFormatCannotHoldIsNotSaved) {
  struct Case {
    const char* name;
    void (*spoil)(RecordingDocument&);
  };
  const Case cases[] = {
      {"a title character beyond Unicode", [](RecordingDocument& d) { d.AddChannel({std::wstring(1, wchar_t(0x110000)), L""}); }},
      {"a comment text beyond the longest text",
       [](RecordingDocument& d) { d.AddComment(-1, {0, 0}, 1, 0, std::wstring(docfile::kMaxTextBytes + 1, L'x')); }},
      // Fewer characters than the longest text has bytes, but more bytes once encoded.
      {"a comment text beyond the longest text in three-byte characters",
       [](RecordingDocument& d) { d.AddComment(-1, {0, 0}, 1, 0, std::wstring(docfile::kMaxTextBytes / 3 + 1, L'\u4e00')); }},
      {"a comment character beyond Unicode",
       [](RecordingDocument& d) { d.AddComment(0, {5, 0}, 1, 0, L"ok " + std::wstring(1, wchar_t(0x110000))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDocument();
    c.spoil(*doc);
    const std::string path = PathOf("spoilt.qmd");
    Error err;
    EXPECT_FALSE(docfile::Save(*doc, path, &err));
    EXPECT_EQ(err.kind, ErrorKind::kUnstorable) << err.message;
    EXPECT_FALSE(Exists(path));
  }
}

// Each text may be as long as the format lets a text be, also where one row holds two of them
// (a channel's title and unit): such a document saves, in place and into a new file alike, and
// comes back as it was.
TEST_F(DocFileTest, AChannelWhoseTitleAndUnitAreEachOfTheLongestSavesAndComesBack) {
  auto doc = MakeDocument(std::wstring(docfile::kMaxTextBytes, L't'));
  // Three-byte characters up to one byte short of the longest text, and the longest text.
  doc->AddChannel({std::wstring(docfile::kMaxTextBytes / 3, L'\u4e00'), std::wstring(docfile::kMaxTextBytes, L'u')});
  doc->AddChannel({std::wstring(600 * 1024, L'a'), std::wstring(600 * 1024, L'b')});
  const std::string path = PathOf("long-texts.qmd");
  Error err;
  ASSERT_TRUE(docfile::Save(*doc, path, &err)) << err.message;
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*doc, *back);
  // Saved over the document it replaces, and into a new file in steps.
  ASSERT_TRUE(docfile::Save(*back, path, &err)) << err.message;
  const std::string fresh = PathOf("long-texts-new.qmd");
  WriteAll(fresh, "");
  {
    docfile::NewFileSave save(*doc, fresh);
    EXPECT_TRUE(save.WriteSamples());
    ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
  }
  for (const std::string& p : {path, fresh}) {
    auto again = Keep(docfile::Open(fw(), p, &err));
    ASSERT_TRUE(again) << p << ": " << err.message;
    ExpectSameDocument(*doc, *again);
  }
}

TEST_F(DocFileTest, CommentTextsOfEveryLengthAndFormComeBackInTheirOrder) {
  auto doc = MakeDocument();
  // Texts long and short after one another (the writer reuses one buffer for all rows), empty
  // ones, every encoded length of a character, and the longest text the format holds.
  const std::wstring forms[] = {
      L"",
      std::wstring(5000, L'a'),
      L"b",
      L"\u00e9\u4e00\U0001F4C8",
      L"",
      std::wstring(1, wchar_t(0xDFFF)),
      L"after the longest",
  };
  LONG sample = 0;
  for (int round = 0; round < 200; ++round) {
    if (round == 100) doc->AddComment(-1, {sample++ % 300, 2}, 1, 0x10, std::wstring(docfile::kMaxTextBytes / 3, L'\u4e00'));
    for (const auto& text : forms) doc->AddComment(round % 3 - 1, {sample++ % 300, 2}, static_cast<DWORD>(round), 0x10, text);
  }
  const std::string path = PathOf("comments.qmd");
  Error err;
  ASSERT_TRUE(docfile::Save(*doc, path, &err)) << err.message;
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*doc, *back);
  // Saved again from the reopened document: the same file content.
  const std::string again = PathOf("again.qmd");
  ASSERT_TRUE(docfile::Save(*back, again, &err)) << err.message;
  auto third = Keep(docfile::Open(fw(), again, &err));
  ASSERT_TRUE(third) << err.message;
  ExpectSameDocument(*doc, *third);
}

TEST_F(DocFileTest, CommentRowsComeBackWhateverTheirNumberAndWhicheverOfTheirFieldsChanges) {
  // Rows that share their channel, record, owner and colour go into the file differently from
  // rows that do not: long runs of alike comments, each broken by one comment that differs in
  // one of those fields only, the run in record 1 ending in record 2 with nothing else changed;
  // and numbers of comments around the writer's rows per statement.
  struct Case {
    const char* name;
    int count;
    bool breaks;
  };
  const Case cases[] = {{"none", 0, false},  {"one", 1, false},       {"64", 64, false},
                        {"65", 65, false},   {"129", 129, false},      {"runs broken", 600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Keep(RecordingDocument::Create(fw(), L"comments"));
    doc->AddChannel({L"Pressure", L"mmHg"});
    doc->AddChannel({L"ECG", L"mV"});
    doc->AppendRecord({0.001, 0.0, {Wave(1000, 1.0f), Wave(1000, 2.0f)}});
    doc->AppendRecord({0.001, 1.0, {Wave(1000, 1.0f), Wave(1000, 2.0f)}});
    for (int i = 0; i < c.count; ++i) {
      LONG channel = 0, record = i < c.count / 2 ? 0 : 1;
      DWORD owner = 0x00010001, color = 0x00FF00;
      if (c.breaks) {
        if (i == 100) channel = -1;
        if (i == 150) owner = 7;
        if (i == 220) color = 0x0000FF;
        if (i == 450) channel = 1;
      }
      doc->AddComment(channel, {i % 1000, record}, owner, color, L"cycle " + std::to_wstring(i));
    }
    const std::string path = PathOf("rows.qmd");
    Error err;
    ASSERT_TRUE(docfile::Save(*doc, path, &err)) << err.message;
    auto back = Keep(docfile::Open(fw(), path, &err));
    ASSERT_TRUE(back) << err.message;
    ExpectSameDocument(*doc, *back);
  }
}

// A good document file to spoil, written once per test.
class BadFileTest : public DocFileTest {
 protected:
  std::string Good() {
    auto doc = MakeDocument();
    Attach(doc.get(), kModuleClass, std::string(300000, 'm'));
    const std::string path = PathOf("good.qmd");
    Error err;
    EXPECT_TRUE(docfile::Save(*doc, path, &err)) << err.message;
    return path;
  }
};

TEST_F(BadFileTest, FilesThatAreNotDocumentsGiveAClearErrorAndNoDocument) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    ErrorKind kind;
    const char* says;
  };
  const Case cases[] = {
      {"no file", [](const std::string&) {}, ErrorKind::kIo, "cannot open"},
      {"an empty file", [](const std::string& p) { WriteAll(p, ""); }, ErrorKind::kNotADocument, "not a document"},
      {"a text file", [](const std::string& p) { WriteAll(p, "#!/bin/sh\necho hello\n"); }, ErrorKind::kNotADocument, "not a document"},
      {"an SQLite header and nothing else", [](const std::string& p) { WriteAll(p, std::string("SQLite format 3\0", 16)); },
       ErrorKind::kNotADocument, "not a document"},
      {"another program's database", [](const std::string& p) { Sql(p, "CREATE TABLE t(x)"); }, ErrorKind::kNotADocument,
       "another program"},
      {"an empty database", [](const std::string& p) { Sql(p, "CREATE TABLE t(x); DROP TABLE t"); }, ErrorKind::kNotADocument,
       "empty database"},
      {"a newer format", [](const std::string& p) { Sql(p, "PRAGMA application_id = 1364018243; PRAGMA user_version = 7; CREATE TABLE t(x)"); },
       ErrorKind::kNewerFormat, "format 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("case");
    std::filesystem::remove(path);
    c.make(path);
    Error err;
    EXPECT_FALSE(docfile::Open(fw(), path, &err));
    EXPECT_EQ(err.kind, c.kind) << err.message;
    EXPECT_NE(err.message.find(c.says), std::string::npos) << err.message;
  }
}

TEST_F(BadFileTest, DocumentsWhoseContentDoesNotAddUpAreDamagedAndGiveNoDocument) {
  // Each change leaves a valid SQLite database whose content a document cannot have.
  const char* const changes[] = {
      "DELETE FROM document",
      "PRAGMA user_version = 0",
      "DROP TABLE note",
      "CREATE TABLE extra(x)",
      "CREATE INDEX comment_text ON comment(text)",
      "UPDATE document SET title = x'41'",
      "UPDATE document SET title = CAST(x'C0AF' AS TEXT)",
      "UPDATE document SET title = CAST(x'EDA080F4908080' AS TEXT)",
      "UPDATE document SET selection_end_sample = 1000000",
      "UPDATE document SET selection_start_record = 2, selection_end_record = 1",
      "UPDATE document SET view_start_record = 3",
      "UPDATE document SET start_clock = 1e999",
      "UPDATE channel SET idx = idx + 10",
      "UPDATE channel SET prefix = 4294967296",
      "INSERT INTO channel_source VALUES (1, 1)",
      "INSERT INTO channel_source VALUES (1, 3)",
      "UPDATE record SET sample_interval = 0 WHERE idx = 1",
      "UPDATE record SET sample_interval = -1e999 WHERE idx = 1",
      "UPDATE record SET start_time = 'soon' WHERE idx = 2",
      "DELETE FROM record WHERE idx = 0",
      "UPDATE record_channel SET samples = samples + 1 WHERE record = 1 AND channel = 0",
      "UPDATE record_channel SET samples = 2000000000 WHERE record = 1 AND channel = 0",
      "UPDATE record_channel SET samples = 0 WHERE record = 0",
      "UPDATE record_channel SET channel = 9 WHERE record = 0",
      "DELETE FROM sample_block WHERE record = 1 AND block = 1",
      "UPDATE sample_block SET block = 7 WHERE record = 1 AND block = 2",
      "UPDATE sample_block SET data = x'00000000' WHERE record = 1 AND block = 0",
      "UPDATE sample_block SET data = 'text' WHERE record = 0",
      "INSERT INTO sample_block VALUES (0, 2, 0, x'00000000')",
      "UPDATE comment SET record = 9 WHERE seq = 0",
      "UPDATE comment SET channel = 3 WHERE seq = 0",
      "UPDATE comment SET seq = 10 - seq",
      "UPDATE comment SET owner = -1",
      "INSERT INTO selected_channel VALUES (5, 2, 0, 0)",
      "UPDATE selected_channel SET channel = 3",
      "UPDATE module_stream SET class_id = 'settings'",
      "UPDATE module_stream SET bytes = bytes + 1",
      "UPDATE module_stream SET bytes = 100000000000",
      "DELETE FROM module_stream_chunk WHERE chunk = 1",
      "UPDATE module_stream_chunk SET data = x'01' WHERE chunk = 0",
  };
  const std::string good = Good();
  const std::string bytes = ReadAll(good);
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    const std::string path = PathOf("changed.qmd");
    WriteAll(path, bytes);
    Sql(path, change);
    Error err;
    EXPECT_FALSE(docfile::Open(fw(), path, &err));
    EXPECT_EQ(err.kind, ErrorKind::kDamaged) << err.message;
    EXPECT_NE(err.message.find("damaged"), std::string::npos) << err.message;
  }
  // The good one opens, of course.
  Error err;
  EXPECT_TRUE(Keep(docfile::Open(fw(), good, &err))) << err.message;
}

TEST_F(BadFileTest, CorruptDatabaseFilesGiveAClearErrorAndNoDocument) {
  const std::string bytes = ReadAll(Good());
  // The page size, from the database header (big-endian at offset 16; 1 stands for 65536).
  static size_t page = 0;
  page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  if (page == 1) page = 65536;
  ASSERT_GE(page, 512u);
  ASSERT_GT(bytes.size(), 4 * page);
  struct Case {
    const char* name;
    std::string (*spoil)(std::string);
  };
  const Case cases[] = {
      {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"cut after the first page", [](std::string b) { return b.substr(0, page); }},
      {"page headers overwritten",
       [](std::string b) {
         for (size_t p = 1; p * page < b.size(); ++p) b.replace(p * page, 16, 16, '\xA5');
         return b;
       }},
      {"schema page scrambled",
       [](std::string b) {
         for (size_t i = 100; i < page; i += 7) b[i] = static_cast<char>(b[i] ^ 0x5A);
         return b;
       }},
      {"page size changed", [](std::string b) { b[16] = 0x02, b[17] = 0x00; return b; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("corrupt.qmd");
    WriteAll(path, c.spoil(bytes));
    Error err;
    auto doc = docfile::Open(fw(), path, &err);
    EXPECT_FALSE(doc);
    EXPECT_TRUE(err.kind == ErrorKind::kDamaged || err.kind == ErrorKind::kNotADocument) << err.message;
    EXPECT_FALSE(err.message.empty());
  }
}

// Times the document cannot represent (the clock time of a position would overflow the counts it
// is shown in) are refused when the file is opened, the file and the record named; a document
// holding such a time is not saved either, so that whatever saves opens.
TEST_F(BadFileTest, TimesADocumentCannotRepresentAreRefusedNamingTheFileAndTheRecord) {
  struct Case {
    const char* change;
    const char* says;
  } cases[] = {
      {"UPDATE record SET start_time = 1e308 WHERE idx = 2", "record 3 of 3: its start time of 1e+308 s is beyond"},
      {"UPDATE record SET start_time = -1.5e12 WHERE idx = 0", "record 1 of 3: its start time of -1.5e+12 s is beyond"},
      {"UPDATE record SET start_time = 999999999999 WHERE idx = 1", "record 2 of 3: it ends at 1e+12 s, beyond"},
      {"UPDATE record SET sample_interval = 1e300 WHERE idx = 1", "record 2 of 3: it ends at"},
      {"UPDATE document SET start_clock = 1e308", "the recording's start time of 1e+308 s is beyond"},
  };
  const std::string bytes = ReadAll(Good());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string path = PathOf("times.qmd");
    WriteAll(path, bytes);
    Sql(path, c.change);
    Error err;
    EXPECT_FALSE(docfile::Open(fw(), path, &err));
    EXPECT_EQ(err.kind, ErrorKind::kDamaged) << err.message;
    EXPECT_NE(err.message.find(path + " is damaged: "), std::string::npos) << err.message;
    EXPECT_NE(err.message.find(c.says), std::string::npos) << err.message;
  }
  // The limit itself holds: a recording that starts at it opens.
  const std::string path = PathOf("times.qmd");
  WriteAll(path, bytes);
  Sql(path, "UPDATE document SET start_clock = -1e12");
  Error err;
  EXPECT_TRUE(Keep(docfile::Open(fw(), path, &err))) << err.message;
  // Such a document is not saved.
  auto doc = MakeDocument();
  doc->AppendRecord({0.001, 2e12, {Wave(10, 1.0f)}});
  EXPECT_FALSE(docfile::Save(*doc, PathOf("late.qmd"), &err));
  EXPECT_EQ(err.kind, ErrorKind::kUnstorable) << err.message;
  EXPECT_NE(err.message.find("record 4 of 4: its start time of 2e+12 s is beyond"), std::string::npos) << err.message;
}

// A folder whose files nobody may write, not even the superuser: its files and the folder
// itself are made immutable (or, where that is not to be had, read-only, which binds all but the
// superuser). Undone when the object goes.
class WriteProtected {
 public:
  explicit WriteProtected(std::string folder) : folder_(std::move(folder)) {
    for (const auto& e : std::filesystem::directory_iterator(folder_)) paths_.push_back(e.path().string());
    paths_.push_back(folder_);
    for (const auto& p : paths_) Set(p, true);
  }
  ~WriteProtected() {
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) Set(*it, false);
  }
  // Whether writing into the folder is refused here.
  bool holds() const {
    const std::string probe = folder_ + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

 private:
  static void Set(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
    ::chmod(path.c_str(), on ? 0555 : 0755);
  }
  std::string folder_;
  std::vector<std::string> paths_;
};

// A document on a medium that may not be written opens without anything being written: as it
// is, and also when its last save was interrupted (its journal is there), as it was before that
// save, which is undone in a private copy; the file and its journal stay byte for byte.
TEST_F(BadFileTest, ADocumentThatMayNotBeWrittenOpensWithoutWritingAlsoAfterAnInterruptedSave) {
  const std::string folder = PathOf("protected");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/plain");
  std::filesystem::create_directories(folder + "/interrupted");
  const std::string good = Good();
  const std::string plain = folder + "/plain/doc.qmd", interrupted = folder + "/interrupted/doc.qmd";
  std::filesystem::copy_file(good, plain);
  {
    // A save interrupted part way: the file is changed, its journal holds the pages as they were.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(good.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN IMMEDIATE; UPDATE document SET title = 'half saved'; "
                               "DELETE FROM sample_block; DELETE FROM module_stream_chunk",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(std::filesystem::exists(good + "-journal"));
    std::filesystem::copy_file(good, interrupted);
    std::filesystem::copy_file(good + "-journal", interrupted + "-journal");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  Error err;
  auto original = Keep(docfile::Open(fw(), good, &err));
  ASSERT_TRUE(original) << err.message;
  for (const std::string& path : {plain, interrupted}) {
    SCOPED_TRACE(path);
    const std::string bytes = ReadAll(path);
    const bool journal = std::filesystem::exists(path + "-journal");
    const std::string journalBytes = journal ? ReadAll(path + "-journal") : std::string();
    {
      WriteProtected guard(std::filesystem::path(path).parent_path().string());
      if (!guard.holds()) GTEST_SKIP() << "this file system lets everything be written here";
      auto doc = Keep(docfile::Open(fw(), path, &err));
      ASSERT_TRUE(doc) << err.message;
      ExpectSameDocument(*doc, *original);
    }
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(std::filesystem::exists(path + "-journal"), journal);
    if (journal) {
      EXPECT_EQ(ReadAll(path + "-journal"), journalBytes);
    }
  }
  // Where the file may be written, the interrupted save is undone in place.
  auto doc = Keep(docfile::Open(fw(), interrupted, &err));
  ASSERT_TRUE(doc) << err.message;
  ExpectSameDocument(*doc, *original);
  EXPECT_FALSE(std::filesystem::exists(interrupted + "-journal"));
}

}  // namespace

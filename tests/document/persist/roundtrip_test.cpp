// Saved documents opened again by a fresh host process (the quellmar command with the built
// module): the module's stream in the file comes back whole (settings, column formats, column
// order) and the saved region is analysed again at the first update; streams of the older forms
// in a file are read as they were written; a damaged settings record falls back to the defaults
// with its message.
//
// Each case takes a document the module analysed and saved, changes the module's stream in the
// file (and removes the module's cycle comments, which only an analysis puts back), opens the
// file in a new process and saves it again, and reads what the module wrote the second time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "stream_fixtures.h"
#include "support/run_command.h"
#include "support/test_env.h"

namespace {

using namespace persisttest;

constexpr const char* kModuleStream = "{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}";

std::string RunQuellmar(const std::string& args, int* status) {
  return testsupport::RunCommand(std::string(QUELLMAR_EXE) + " --module " + PRESSORA_MODULE + " " + args, status);
}

class Db {
 public:
  explicit Db(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK) << path; }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // The module's stream (one chunk: it is far below the chunk size).
  Bytes Stream() {
    Bytes out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_,
                       "SELECT c.data FROM module_stream m JOIN module_stream_chunk c ON c.stream = m.seq "
                       "WHERE m.class_id = ?1 ORDER BY c.chunk",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, kModuleStream, -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
      out.insert(out.end(), data, data + sqlite3_column_bytes(s, 0));
    }
    sqlite3_finalize(s);
    return out;
  }
  void SetStream(const Bytes& bytes) {
    Exec("BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "UPDATE module_stream SET bytes = ?1 WHERE class_id = ?2", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(bytes.size()));
    sqlite3_bind_text(s, 2, kModuleStream, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db_,
                       "UPDATE module_stream_chunk SET data = ?1 WHERE chunk = 0 AND stream = "
                       "(SELECT seq FROM module_stream WHERE class_id = ?2)",
                       -1, &s, nullptr);
    sqlite3_bind_blob(s, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, kModuleStream, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db_), 1);
    sqlite3_finalize(s);
    Exec("COMMIT");
  }
  int64_t Count(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  void Exec(const char* sql) {
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &msg), SQLITE_OK) << sql << ": " << (msg ? msg : "");
    sqlite3_free(msg);
  }

 private:
  sqlite3* db_ = nullptr;
};

int32_t At(const Bytes& b, size_t offset) {
  int32_t v = 0;
  if (offset + 4 <= b.size()) std::memcpy(&v, b.data() + offset, 4);
  return v;
}
Bytes Tail(const Bytes& b, size_t from) { return from <= b.size() ? Bytes(b.begin() + from, b.end()) : Bytes{}; }

constexpr size_t kBlock = 4 + BPSettings::kRecordBytes;  // where the table block starts
constexpr const char* kCycleComments = "SELECT count(*) FROM comment";

class RoundTripTest : public ::testing::Test {
 protected:
  // A sampled document the module analysed and saved: its file and its module stream.
  void SetUp() override {
    analysed_ = testenv::TempDir() + "/analysed.qmd";
    int status = -1;
    const std::string out =
        RunQuellmar("sample --seconds 6 --rate 500 --kind arterial message BP_Analyze save " + analysed_, &status);
    ASSERT_EQ(status, 0) << out;
    Db db(analysed_);
    stream_ = db.Stream();
    ASSERT_GE(stream_.size(), kBlock + 8) << out;
    ASSERT_EQ(At(stream_, 0), static_cast<int32_t>(0x5515AAAA));
    ASSERT_EQ(At(stream_, 4 + 24), 1) << "the analysed region is valid";
    comments_ = db.Count(kCycleComments);
    ASSERT_GT(comments_, 0) << "the analysis commented its cycles\n" << out;
    settings_ = Bytes(stream_.begin() + 4, stream_.begin() + static_cast<std::ptrdiff_t>(kBlock));
  }

  // `stream` in place of the module's stream in a copy of the analysed file without the
  // module's comments, opened by a new process and saved again: the stream saved then.
  Bytes Reopen(const std::string& name, const Bytes& stream, std::string* out) {
    const std::string first = testenv::TempDir() + "/" + name + ".qmd";
    const std::string second = testenv::TempDir() + "/" + name + "-again.qmd";
    std::filesystem::copy_file(analysed_, first, std::filesystem::copy_options::overwrite_existing);
    {
      Db db(first);
      db.SetStream(stream);
      db.Exec("DELETE FROM comment");
    }
    int status = -1;
    *out = RunQuellmar("open " + first + " save " + second, &status);
    EXPECT_EQ(status, 0) << *out;
    Db db(second);
    reopenedComments_ = db.Count(kCycleComments);
    return db.Stream();
  }

  std::string analysed_;
  Bytes stream_;
  Bytes settings_;  // the settings record the analysis saved
  int64_t comments_ = 0;
  int64_t reopenedComments_ = -1;
};

TEST_F(RoundTripTest, SettingsRegionColumnFormatsAndOrderComeBackInAFreshHostProcess) {
  Bytes stream = Header();
  Bytes settings = settings_;
  const double tauFitEnd = 7.5;
  std::memcpy(settings.data() + 156, &tauFitEnd, 8);  // tauFitEnd
  const int32_t hidden = 0;
  std::memcpy(settings.data() + 204 + 3 * 4, &hidden, 4);  // table column 3 hidden
  Append(stream, settings);
  Put(stream, {-1, 2});
  Put(stream, {3, 1, 4, 3, 16, 1, 2, 16, 20, 20});
  Append(stream, OrderRecord({{1, 0, 2}, {110, 95, 130}}));

  std::string out;
  const Bytes again = Reopen("changed", stream, &out);
  EXPECT_EQ(again, stream) << out;
  EXPECT_EQ(reopenedComments_, comments_) << "the saved region was analysed again when the document opened\n" << out;
  EXPECT_NE(out.find("progress: Processing"), std::string::npos) << out;
}

TEST_F(RoundTripTest, OlderFormsInAFileAreReadAsTheyWereWritten) {
  const Bytes order = OrderRecord({{2, 0, 1}, {100, 101, 102}});
  const Bytes formats = [] {
    Bytes b;
    Put(b, {5, 1, 3, 5, 20, 20});
    return b;
  }();
  auto block = [](std::initializer_list<int32_t> v) {
    Bytes b;
    Put(b, v);
    return b;
  };
  Bytes noFormats = block({20, 20});
  Bytes noOrder = block({2, 0, 1337});
  // The older record of the same settings (version 1 or 2), from the current one.
  auto older = [&](int32_t version) {
    Bytes v3 = settings_;
    Bytes b(v3.begin(), v3.begin() + 116);
    b.insert(b.end(), v3.begin() + 148, v3.begin() + 164);
    b.insert(b.end(), v3.begin() + 204, v3.begin() + 264);
    b.insert(b.end(), v3.begin() + 272, v3.end());
    std::memcpy(b.data(), &version, 4);
    return b;
  };
  struct Case {
    const char* name;
    Bytes stream;
    Bytes formats;  // what the module saves again
    Bytes order;
  };
  std::vector<Case> cases;
  {
    Bytes s = older(1);  // no header word either
    Append(s, block({-1, 2}));
    Append(s, formats);
    Append(s, order);
    cases.push_back({"settings version 1 without a header word", s, noFormats, noOrder});
  }
  {
    Bytes s = older(2);
    Append(s, block({3, 0, 1, 2, 5, 77}));
    Append(s, order);
    cases.push_back({"settings version 2 and a legacy table block", s, noFormats, order});
  }
  {
    Bytes s = Header();
    Append(s, settings_);
    Append(s, block({-1, 3}));
    Append(s, formats);
    Append(s, order);
    cases.push_back({"a table block of version 3", s, noFormats, noOrder});
  }
  {
    Bytes s = Header();
    Append(s, settings_);
    Append(s, block({-1, 2}));
    Append(s, formats);
    Append(s, OrderRecord({{0}, {100}}, 3));
    cases.push_back({"a column order too new", s, formats, noOrder});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string out;
    const Bytes again = Reopen("older" + std::to_string(i), c.stream, &out);
    ASSERT_GE(again.size(), kBlock + 8) << out;
    EXPECT_EQ(At(again, 0), static_cast<int32_t>(0x5515AAAA));
    EXPECT_EQ(At(again, 4), 3) << "written in the current form";
    // The region and its flag, read from every form, and analysed again.
    EXPECT_EQ(Bytes(again.begin() + 4 + 4, again.begin() + 4 + 28), Bytes(settings_.begin() + 4, settings_.begin() + 28));
    EXPECT_EQ(At(again, 4 + 24), 1);
    EXPECT_EQ(reopenedComments_, comments_) << out;
    Bytes table = block({-1, 2});
    Append(table, c.formats);
    Append(table, c.order);
    EXPECT_EQ(Tail(again, kBlock), table) << out;
  }
}

TEST_F(RoundTripTest, ADamagedSettingsRecordFallsBackToTheDefaultsWithItsMessage) {
  Bytes stream = Header();
  Bytes settings = settings_;
  settings[BPSettings::kRecordBytes - 4] ^= 0x01;  // the end marker
  Append(stream, settings);
  Put(stream, {-1, 2, 5, 1, 3, 5, 20, 20});
  Append(stream, OrderRecord({{1, 0}, {100, 100}}));
  std::string out;
  const Bytes again = Reopen("damaged", stream, &out);
  EXPECT_NE(out.find("The Pressora settings could not be loaded. Default values have been used."), std::string::npos)
      << out;
  // The defaults: no region, so nothing is analysed; nothing after the record was read.
  Bytes expected = Header();
  Append(expected, SettingsRecord(BPSettings()));
  Put(expected, {-1, 2, 20, 20, 2, 0, 1337});
  EXPECT_EQ(again, expected) << out;
  EXPECT_EQ(reopenedComments_, 0) << out;
}

}  // namespace

// A document whose channels' sources form a loop is damaged: it does not open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "docfile/docfile.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

namespace {

using quellmar::RecordingDocument;

TEST(SourceLoops, ADocumentWhoseSourcesFormALoopIsDamaged) {
  struct Case {
    const char* what;
    // The pair {1, 0} says that channel 1 reads channel 0.
    std::vector<std::pair<int, int>> sources;  // (channel, source) rows
    bool opens;
  };
  // In the diamond, channel 3 reaches channel 0 through both 1 and 2. Meeting a channel twice is
  // no loop as long as no path returns to its start, so this document has to open.
  for (const Case& c : {Case{"a chain", {{1, 0}, {2, 1}}, true}, Case{"two channels reading each other", {{1, 0}, {0, 1}}, false},
                        Case{"a loop through three", {{1, 0}, {2, 1}, {0, 2}}, false},
                        Case{"a diamond", {{1, 0}, {2, 0}, {3, 1}, {3, 2}}, true}}) {
    auto doc = RecordingDocument::Create(nullptr, L"loops");
    // Four channels, numbered 0 to 3, cover the highest number that a case uses, the 3 of the
    // diamond.
    for (int i = 0; i < 4; ++i) doc->AddChannel({L"C" + std::to_wstring(i), L""});
    quellmar::RecordSpec r;
    r.sample_interval_s = 0.01;
    r.channels = {std::vector<float>(10, 1.0f)};
    doc->AppendRecord(std::move(r));
    const std::string path = testenv::TempDir() + "/loops.qmd";
    // All cases share one path, so the file of the case before is removed first.
    std::remove(path.c_str());
    quellmar::docfile::Error err;
    ASSERT_TRUE(quellmar::docfile::Save(*doc, path, &err)) << err.message;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The rows go in through SQLite after the save, so the loop reaches the file without passing
    // through Save.
    for (auto [channel, source] : c.sources) {
      const std::string sql = "INSERT INTO channel_source(channel, source) VALUES (" + std::to_string(channel) + ", " +
                              std::to_string(source) + ")";
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);
    auto opened = quellmar::docfile::Open(nullptr, path, &err);
    EXPECT_EQ(static_cast<bool>(opened), c.opens) << c.what << ": " << err.message;
    if (!c.opens) {
      EXPECT_EQ(err.kind, quellmar::docfile::ErrorKind::kDamaged) << c.what;
      // Looking for the word keeps damage of some other kind from passing as a detected loop.
      EXPECT_NE(err.message.find("loop"), std::string::npos) << err.message;
    }
    if (opened) opened->Close();
    doc->Close();
  }
}

}  // namespace

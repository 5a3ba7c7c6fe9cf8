// Saving into a new file in steps (the recorded samples first, then perhaps the comments, the
// rest later): the file is the one Save writes, whatever changed in the document between the
// steps, and a save that cannot be made says why.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "fixture.h"

namespace {

using namespace doctest;
using quellmar::docfile::Error;
using quellmar::docfile::ErrorKind;
namespace docfile = quellmar::docfile;

struct Between {
  const char* what;
  bool write_samples;  // WriteSamples runs before the change
  void (*change)(RecordingDocument& doc);
  bool samples_kept;  // what Finish finds
};

const Between kBetween[] = {
    {"nothing", true, [](RecordingDocument&) {}, true},
    {"no samples written first", false, [](RecordingDocument&) {}, false},
    {"comments, notes, a channel and a selection added", true,
     [](RecordingDocument& doc) {
       doc.AddComment(0, {7, 1}, 0x00010001, 0x00FF00, L"added after the samples");
       doc.notes().push_back(L"a later note");
       doc.AddChannel({L"Later", L"s"});
       doc.SetSelection(0, {1, 0}, {2, 0});
     },
     true},
    {"a channel's samples replaced", true, [](RecordingDocument& doc) { doc.SetSamples(1, 1, Wave(4000, 9.0f)); },
     false},
    {"a record added", true, [](RecordingDocument& doc) { doc.AppendRecord({0.01, 5.0, {Wave(50, 4.0f)}}); }, false},
};

TEST_F(DocFileTest, ASaveInTwoStepsWritesTheFileSaveWritesWhateverChangedBetweenThem) {
  for (const Between& b : kBetween) {
    SCOPED_TRACE(b.what);
    auto doc = MakeDocument();
    Attach(doc.get(), kModuleClass, "module settings");
    const std::string path = PathOf("two-steps.qmd"), reference = PathOf("reference.qmd");
    std::remove(reference.c_str());
    WriteAll(path, "");
    {
      docfile::NewFileSave save(*doc, path);
      if (b.write_samples) {
        EXPECT_TRUE(save.WriteSamples());
      }
      b.change(*doc);
      Error err;
      ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
      EXPECT_EQ(save.samples_kept(), b.samples_kept);
    }
    struct stat st {};
    EXPECT_NE(::stat((path + "-journal").c_str(), &st), 0);
    // The same file as a save of the document as it ends up, byte for byte, and it reads back
    // as that document.
    ASSERT_TRUE(docfile::Save(*doc, reference));
    EXPECT_TRUE(ReadAll(path) == ReadAll(reference));
    Error err;
    auto back = Keep(docfile::Open(fw(), path, &err));
    ASSERT_TRUE(back) << err.message;
    ExpectSameDocument(*doc, *back);
  }
}

TEST_F(DocFileTest, TheSamplesAreWrittenOnAThreadWhileTheDocumentChanges) {
  // The thread reads only what the save took; the document is changed meanwhile as an analysis
  // and its calculations change it (comments, a new channel, new samples of a channel).
  auto doc = MakeDocument();
  Attach(doc.get(), kModuleClass, "module settings");
  const std::string path = PathOf("beside.qmd"), reference = PathOf("beside-reference.qmd");
  std::remove(reference.c_str());
  WriteAll(path, "");
  docfile::NewFileSave save(*doc, path);
  bool written = false;
  std::thread samples([&] { written = save.WriteSamples(); });
  for (int i = 0; i < 200; ++i) doc->AddComment(0, {i, 1}, 0x00010001, 0x00FF00, L"cycle " + std::to_wstring(i));
  const LONG added = doc->AddChannel({L"Heart rate", L"bpm"});
  doc->SetSamples(1, added, Wave(2 * 65536 + 17, 0.5f));
  samples.join();
  EXPECT_TRUE(written);
  Error err;
  ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
  // The record that gained a channel is written again.
  EXPECT_FALSE(save.samples_kept());
  ASSERT_TRUE(docfile::Save(*doc, reference));
  EXPECT_TRUE(ReadAll(path) == ReadAll(reference));
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*doc, *back);
}

// The comments' rows written ahead, between the samples and the rest: whatever happens to the
// document after the comments were handed over, the file is the one a save writes that gets
// its comments with the rest, byte for byte.
struct Ahead {
  const char* what;
  bool rows_first;  // WriteComments runs before the change (else after it)
  void (*change)(RecordingDocument& doc);
  bool comments_kept;  // what Finish finds
};

const Ahead kAhead[] = {
    {"nothing", true, [](RecordingDocument&) {}, true},
    {"a channel, a note and a selection added", true,
     [](RecordingDocument& doc) {
       doc.AddChannel({L"Later", L"s"});
       doc.notes().push_back(L"a later note");
       doc.SetSelection(0, {1, 0}, {2, 0});
     },
     true},
    {"a comment added after the rows", true,
     [](RecordingDocument& doc) { doc.AddComment(0, {7, 1}, 0x00010001, 0x00FF00, L"added after the rows"); }, false},
    {"the analysis' comments removed after the rows", true,
     [](RecordingDocument& doc) { EXPECT_EQ(doc.RemoveByOwner(0x00010001), S_OK); }, false},
    {"an update of the comments ended after the rows", true,
     [](RecordingDocument& doc) {
       doc.BeginUpdate();
       doc.EndUpdate();
     },
     false},
    {"a comment added before the rows", false,
     [](RecordingDocument& doc) { doc.AddComment(-1, {3, 2}, 7, 0x00FF00, L"added before the rows"); }, false},
    {"a record inserted before the others", true,
     [](RecordingDocument& doc) { doc.InsertRecord(0, {0.004, 0.0, {Wave(40, 2.0f)}}); }, false},
    // The notes' rows then take pages of their own, which the file has before the comments'.
    {"notes too many for their table's first page", true,
     [](RecordingDocument& doc) {
       for (int i = 0; i < 2000; ++i) doc.notes().push_back(L"a long header note of the imported file, number " + std::to_wstring(i));
     },
     false},
};

// The document with enough comments for several statements' worth of rows.
void AddCycleComments(RecordingDocument& doc, int count) {
  for (int i = 0; i < count; ++i)
    doc.AddComment(0, {i % 300, 2}, 0x00010001, 0x00FF00, L"cycle " + std::to_wstring(i) + (i % 7 ? L"" : L" \u00e9"));
}

TEST_F(DocFileTest, CommentRowsWrittenAheadGiveTheFileOfASaveThatWritesThemLast) {
  for (const Ahead& a : kAhead) {
    SCOPED_TRACE(a.what);
    auto doc = MakeDocument();
    Attach(doc.get(), kModuleClass, "module settings");
    AddCycleComments(*doc, 1000);
    const std::string path = PathOf("ahead.qmd"), reference = PathOf("ahead-reference.qmd");
    WriteAll(path, "");
    {
      docfile::NewFileSave save(*doc, path);
      ASSERT_TRUE(save.WriteSamples());
      save.TakeComments(*doc);
      if (a.rows_first) {
        EXPECT_TRUE(save.WriteComments());
        a.change(*doc);
      } else {
        a.change(*doc);
        EXPECT_FALSE(save.WriteComments());
      }
      Error err;
      ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
      EXPECT_EQ(save.comments_kept(), a.comments_kept);
    }
    // The document as it ends up, saved in two steps with its comments at the end.
    WriteAll(reference, "");
    {
      docfile::NewFileSave save(*doc, reference);
      ASSERT_TRUE(save.WriteSamples());
      Error err;
      ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
      EXPECT_FALSE(save.comments_kept());
    }
    EXPECT_TRUE(ReadAll(path) == ReadAll(reference));
    Error err;
    auto back = Keep(docfile::Open(fw(), path, &err));
    ASSERT_TRUE(back) << err.message;
    ExpectSameDocument(*doc, *back);
    // The save's watch went with it.
    doc->AddComment(-1, {1, 0}, 7, 0, L"after the save");
  }
}

TEST_F(DocFileTest, CommentsChangedWhileTheirRowsAreWrittenOnAThreadAreWrittenAgain) {
  for (int delay_us : {0, 200, 2000}) {
    SCOPED_TRACE(delay_us);
    auto doc = MakeDocument();
    Attach(doc.get(), kModuleClass, "module settings");
    AddCycleComments(*doc, 20000);
    const std::string path = PathOf("moving.qmd"), reference = PathOf("moving-reference.qmd");
    WriteAll(path, "");
    docfile::NewFileSave save(*doc, path);
    std::thread writer([&] {
      save.WriteSamples();
      save.WriteComments();
    });
    save.TakeComments(*doc);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    // Waits for the rows to stop (or to end) before the list changes.
    doc->AddComment(1, {5, 2}, 0x00010001, 0x00FF00, L"while the rows are written");
    writer.join();
    Error err;
    ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
    EXPECT_FALSE(save.comments_kept());
    WriteAll(reference, "");
    docfile::NewFileSave again(*doc, reference);
    ASSERT_TRUE(again.WriteSamples());
    ASSERT_TRUE(again.Finish(*doc, &err)) << err.message;
    EXPECT_TRUE(ReadAll(path) == ReadAll(reference));
  }
}

TEST_F(DocFileTest, AWriterWaitingForTheCommentsIsLetGo) {
  auto doc = MakeDocument();
  const std::string path = PathOf("let-go.qmd");
  WriteAll(path, "");
  {
    // The comments never come: the save ends (as a failing job ends it) and the thread returns.
    docfile::NewFileSave save(*doc, path);
    bool wrote = true;
    std::thread writer([&] {
      save.WriteSamples();
      wrote = save.WriteComments();
    });
    save.DropComments();
    writer.join();
    EXPECT_FALSE(wrote);
    // Handed over too late: nothing is written ahead, the save still writes them.
    save.TakeComments(*doc);
    EXPECT_FALSE(save.WriteComments());
    Error err;
    ASSERT_TRUE(save.Finish(*doc, &err)) << err.message;
    EXPECT_FALSE(save.comments_kept());
  }
  Error err;
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*doc, *back);
}

TEST_F(DocFileTest, ASaveInTwoStepsNeedsANewEmptyFileAndReportsAFailingModuleStream) {
  auto doc = MakeDocument();
  TestStream* stream = Attach(doc.get(), kModuleClass, "module settings");
  const std::string path = PathOf("target.qmd");
  {
    // A file with something in it is not written over.
    WriteAll(path, "someone's notes");
    docfile::NewFileSave save(*doc, path);
    EXPECT_FALSE(save.WriteSamples());
    Error err;
    EXPECT_FALSE(save.Finish(*doc, &err));
    EXPECT_EQ(err.kind, ErrorKind::kIo);
    EXPECT_NE(err.message.find("not a new empty file"), std::string::npos) << err.message;
    EXPECT_TRUE(ReadAll(path) == "someone's notes");
  }
  {
    // No file at all.
    std::remove(path.c_str());
    docfile::NewFileSave save(*doc, path);
    EXPECT_FALSE(save.WriteSamples());
    Error err;
    EXPECT_FALSE(save.Finish(*doc, &err));
    EXPECT_EQ(err.kind, ErrorKind::kIo);
  }
  {
    // A module that cannot save its part fails the save after the samples were written.
    WriteAll(path, "");
    stream->fail_save = true;
    docfile::NewFileSave save(*doc, path);
    EXPECT_TRUE(save.WriteSamples());
    Error err;
    EXPECT_FALSE(save.Finish(*doc, &err));
    EXPECT_EQ(err.kind, ErrorKind::kStreamSave);
    EXPECT_EQ(err.hr, E_FAIL);
    stream->fail_save = false;
  }
}

}  // namespace

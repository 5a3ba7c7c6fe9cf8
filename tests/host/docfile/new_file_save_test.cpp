// Saving into a new file in two steps (the recorded samples first, the rest later): the file is
// the one Save writes, whatever changed in the document between the steps, and a save that
// cannot be made says why.
#include <sys/stat.h>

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

// A process killed in the middle of a save leaves the previous document intact and openable:
// the tests fork, let the child save, and kill it.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixture.h"

namespace {

using namespace doctest;
namespace docfile = quellmar::docfile;

// The child saves and leaves without running any of the parent's clean-up.
pid_t SaveInChild(RecordingDocument& doc, const std::string& path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = docfile::Save(doc, path);
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

void Kill(pid_t pid) {
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST_F(DocFileTest, AProcessKilledWhileItSavesLeavesThePreviousDocument) {
  const std::string path = PathOf("doc.qmd");
  auto first = MakeDocument(L"first");
  Attach(first.get(), kModuleClass, "first settings");
  ASSERT_TRUE(docfile::Save(*first, path));
  const std::string before = ReadAll(path);

  // The second document is far larger than SQLite's page cache, so the child has written into
  // the file itself by the time its module stream is saved (the last step before the commit);
  // that save tells the parent and waits to be killed.
  auto second = MakeDocument(L"second");
  second->AppendRecord({0.001, 0.0, {Wave(8'000'000, 0.5f), Wave(8'000'000, 0.25f)}});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Attach(second.get(), kModuleClass, "second settings")->signal_fd = fds[1];
  pid_t pid = SaveInChild(*second, path);
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 100000), 1) << "the child never reached the module stream";
  char c = 0;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[0]);
  // Caught in the middle: the journal is there and the file has been written to.
  EXPECT_TRUE(std::filesystem::exists(path + "-journal"));
  EXPECT_TRUE(ReadAll(path) != before);
  Kill(pid);

  docfile::Error err;
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*first, *back);
  EXPECT_EQ(Attach(back.get(), kModuleClass, "")->state, "first settings");
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));

  // The file takes the next save as usual.
  second->Close();
  auto again = MakeDocument(L"second");
  ASSERT_TRUE(docfile::Save(*again, path, &err)) << err.message;
  auto reopened = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(reopened) << err.message;
  ExpectSameDocument(*again, *reopened);
}

TEST_F(DocFileTest, KilledAtAnyMomentOfASaveTheFileIsTheOldDocumentOrTheNewOne) {
  const std::string path = PathOf("doc.qmd");
  auto old_doc = MakeDocument(L"old");
  auto new_doc = MakeDocument(L"new");
  new_doc->AppendRecord({0.001, 0.0, {Wave(3'000'000, 0.5f)}});
  for (int delay_ms : {0, 1, 3, 10, 30, 60, 120, 250}) {
    SCOPED_TRACE(delay_ms);
    ASSERT_TRUE(docfile::Save(*old_doc, path));
    pid_t pid = SaveInChild(*new_doc, path);
    ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
    Kill(pid);
    docfile::Error err;
    auto back = Keep(docfile::Open(fw(), path, &err));
    ASSERT_TRUE(back) << err.message;
    ASSERT_TRUE(back->title() == L"old" || back->title() == L"new");
    ExpectSameDocument(back->title() == L"old" ? *old_doc : *new_doc, *back);
  }
}

TEST_F(DocFileTest, ASaveThatRunsOutOfRoomFailsAndLeavesThePreviousDocument) {
  // A file of its own: the room is measured from the old document's size, which a larger
  // document saved earlier at the same path would leave behind (the file does not shrink).
  const std::string path = PathOf("out-of-room.qmd");
  auto old_doc = MakeDocument(L"old");
  ASSERT_TRUE(docfile::Save(*old_doc, path));
  const std::string before = ReadAll(path);
  auto new_doc = MakeDocument(L"new");
  new_doc->AppendRecord({0.001, 0.0, {Wave(2'000'000, 0.5f)}});
  // The child may not grow any file beyond twice the old document's size.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(before.size() * 2), static_cast<rlim_t>(before.size() * 2)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    docfile::Error err;
    bool saved = docfile::Save(*new_doc, path, &err);
    ::_exit(!saved && err.kind == docfile::ErrorKind::kIo && !err.message.empty() ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail as an I/O error";
  const std::string after = ReadAll(path);
  EXPECT_TRUE(after == before) << "the file changed: " << before.size() << " bytes before, " << after.size() << " after";
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  docfile::Error err;
  auto back = Keep(docfile::Open(fw(), path, &err));
  ASSERT_TRUE(back) << err.message;
  ExpectSameDocument(*old_doc, *back);
}

}  // namespace

// Files: dispositions, sharing, delete-on-close, handles, I/O, locks, temporary files, full path
// names and directory searches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kernel_test_support.h"

namespace {

using kt::TempPath;
using kt::U8;
using kt::W;

// Asks the file system directly with lstat rather than through the calls under test, so a file
// counts as present even when CreateFileW refuses to open it. Links are not followed, so a
// dangling link still counts as existing.
bool Exists(const std::wstring& path) {
  struct stat st {};
  return lstat(U8(path).c_str(), &st) == 0;
}

// Goes through a plain stream and so takes part in no handle or sharing bookkeeping. The temporary
// stream is flushed and closed at the end of the statement, so the full text is on disk before the
// next call. An existing file is replaced.
void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream(U8(path), std::ios::binary) << text;
}

// Binary mode and the iterator pair keep embedded zero bytes, which the seek test relies on. A
// file that cannot be opened reads as an empty string, so callers that must tell missing from
// empty check Exists first.
std::string ReadText(const std::wstring& path) {
  std::ifstream in(U8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller owns the returned handle and must close it. Failure shows as INVALID_HANDLE_VALUE,
// not null, with the reason in GetLastError.
HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Runs each disposition against an absent and a present file and checks three results together:
// whether a handle comes back, the last error, and what is left on disk.
TEST(KernelFiles, CreationDispositions) {
  struct Case {
    const char* what;
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD lastError;
    const char* contentAfter;  // nullptr: no file afterwards
  };
  // A successful open can still report an error code: CREATE_ALWAYS and OPEN_ALWAYS give
  // ERROR_ALREADY_EXISTS when the file was there. They differ in content, since CREATE_ALWAYS
  // empties "hello" while OPEN_ALWAYS keeps it.
  const Case cases[] = {
      {"create new, absent", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"create new, present", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "hello"},
      {"create always, absent", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"create always, present", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, absent", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open existing, present", true, OPEN_EXISTING, true, ERROR_SUCCESS, "hello"},
      {"open always, absent", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"open always, present", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "hello"},
      {"truncate existing, absent", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate existing, present", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own name (disp0, disp1 and so on), so a file left by one row cannot turn
    // the next row's absent case into a present one.
    std::wstring path = TempPath("disp" + std::to_string(n++));
    if (c.exists) WriteText(path, "hello");
    // Plants a value that no row expects. Rows listing ERROR_SUCCESS therefore pass only if a
    // successful open actively resets the last error instead of leaving it alone.
    SetLastError(12345);
    HANDLE h = Open(path, kRW, 0, c.disposition);
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    if (c.contentAfter) {
      ASSERT_TRUE(Exists(path));
      EXPECT_EQ(ReadText(path), c.contentAfter);
    } else {
      EXPECT_FALSE(Exists(path));
    }
  }
}

// Separates a missing folder (ERROR_PATH_NOT_FOUND) from the missing file of the disposition test
// (ERROR_FILE_NOT_FOUND), then checks argument combinations that are refused whatever is on disk.
TEST(KernelFiles, MissingFolderAndBadArguments) {
  std::wstring inMissing = TempPath("no-such-folder/file");
  for (DWORD disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS}) {
    EXPECT_EQ(Open(inMissing, kRW, 0, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << disposition;
  }
  // Truncating needs GENERIC_WRITE, so read access alone is a bad argument. This test never
  // creates x, so the expected error also shows that arguments are checked before the file is
  // looked up.
  EXPECT_EQ(Open(TempPath("x"), GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Open(TempPath("x"), kRW, 0, 9), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Overlapped I/O is refused at open time with its own error, so a caller learns of it before
  // issuing any reads or writes.
  EXPECT_EQ(Open(TempPath("x"), kRW, 0, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A directory opens only with backup semantics.
  EXPECT_EQ(Open(W(testenv::TempDir()), GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE dir = Open(W(testenv::TempDir()), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(dir, INVALID_HANDLE_VALUE);
  CloseHandle(dir);
}

// Two opens can coexist only if each one's access is allowed by the other's share mode, and the
// check runs in both directions. In the second row the newcomer wants to write but the first
// handle shares only reading. In the fifth the newcomer shares only reading while the first handle
// already holds write access.
TEST(KernelFiles, SharingBetweenHandlesOfTheProcess) {
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  };
  const Case cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {kRW, 0, GENERIC_READ, kShareAll, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},
      {kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {0, 0, kRW, 0, true},  // a handle without data access takes part in no sharing check
  };
  std::wstring path = TempPath("shared");
  WriteText(path, "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                    << c.share2);
    HANDLE a = Open(path, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    // Handle a must still be open here, as it is what the second open is checked against. The same
    // open is repeated after a is closed, which shows that a refusal came from a and not from the
    // arguments.
    HANDLE b = Open(path, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens);
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(b);
    }
    CloseHandle(a);
    // Once the first handle is gone nothing is in the way.
    b = Open(path, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    CloseHandle(b);
  }
  // A refused CREATE_ALWAYS leaves the content alone.
  HANDLE a = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // The sharing check has to come before truncation. If the file were emptied first and the open
  // refused afterwards, the final read would no longer find "data".
  EXPECT_EQ(Open(path, kRW, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  EXPECT_EQ(ReadText(path), "data");
}

// Follows one file through its states: open with deletion requested, delete-pending once that
// handle closes, and gone when the last remaining handle closes.
TEST(KernelFiles, DeleteOnCloseRemovesTheFileWithTheLastHandle) {
  std::wstring path = TempPath("scratch.tmp");
  HANDLE h = Open(path, kRW, kShareAll, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  struct stat st {};
  ASSERT_EQ(stat(U8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a delete-on-close file is private to its owner";

  // Later opens must share delete access.
  EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  HANDLE second = Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);

  // Closing the delete-on-close handle makes the file delete-pending; it goes with the last one.
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(Exists(path));
  // Even an open that shares everything is refused while deletion is pending, and with
  // ERROR_ACCESS_DENIED rather than the sharing violation seen earlier. The second handle, opened
  // before that, stays valid and keeps the file on disk.
  EXPECT_EQ(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_FALSE(Exists(path));
}

// Deletion on close must apply to the file that was opened, not to whatever now has its name. The
// file is renamed away and a different one is written at the old path, so removing by path alone
// would destroy the newcomer.
TEST(KernelFiles, DeleteOnCloseSparesAFileThatReplacedIt) {
  std::wstring path = TempPath("replaced.tmp");
  std::wstring moved = TempPath("moved.tmp");
  HANDLE h = Open(path, kRW, kShareAll, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_EQ(rename(U8(path).c_str(), U8(moved).c_str()), 0);
  WriteText(path, "someone else's");
  CloseHandle(h);
  EXPECT_EQ(ReadText(path), "someone else's");
}

TEST(KernelFiles, TemporaryFilesAreNotOpenedThroughLinks) {
  std::wstring target = TempPath("target");
  std::wstring link = TempPath("link");
  WriteText(target, "keep");
  ASSERT_EQ(symlink(U8(target).c_str(), U8(link).c_str()), 0);
  // Either flag alone must trigger the refusal. CREATE_ALWAYS is the telling disposition, because
  // following the link would empty the target, and the later read of "keep" shows that did not
  // happen.
  for (DWORD flags : {FILE_FLAG_DELETE_ON_CLOSE, FILE_ATTRIBUTE_TEMPORARY}) {
    EXPECT_EQ(Open(link, kRW, 0, CREATE_ALWAYS, flags), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(ReadText(target), "keep");
  // An ordinary open follows the link, as on the platform.
  HANDLE h = Open(link, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(KernelFiles, StaleHandlesAreRecognised) {
  std::wstring path = TempPath("stale");
  HANDLE h = Open(path, kRW, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  char byte;
  // Starts at a non-zero value so that the later check for 0 proves ReadFile clears the count even
  // when it fails on a closed handle.
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(h, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(n, 0u);
  // The set begins with the closed handle, and every later open must add a value not yet in it. If
  // values were recycled, a stale handle could silently act on a newer file instead of failing
  // with ERROR_INVALID_HANDLE.
  std::set<HANDLE> seen{h};
  for (int i = 0; i < 100; ++i) {
    HANDLE again = Open(path, kRW, 0, OPEN_EXISTING);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(seen.insert(again).second) << "handle value reused";
    CloseHandle(again);
  }
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  // Search handles and file handles are not interchangeable.
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(path.c_str(), &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(find));
  EXPECT_TRUE(FindClose(find));
  HANDLE file = Open(path, kRW, 0, OPEN_EXISTING);
  EXPECT_FALSE(FindClose(file));
  EXPECT_TRUE(CloseHandle(file));
}

// One handle carries its position and contents from step to step, so the order matters. Writing
// six bytes, seeking to 2 and reading three leaves the position at 5. One before the end is also
// 5, and one back from there is 4.
TEST(KernelFiles, ReadWriteSeekAndSize) {
  std::wstring path = TempPath("io");
  HANDLE h = Open(path, kRW, 0, CREATE_ALWAYS, FILE_FLAG_RANDOM_ACCESS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
  EXPECT_EQ(n, 6u);
  LARGE_INTEGER pos{}, at{};
  at.QuadPart = 2;
  ASSERT_TRUE(SetFilePointerEx(h, at, &pos, FILE_BEGIN));
  EXPECT_EQ(pos.QuadPart, 2);
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "cde");
  at.QuadPart = -1;
  ASSERT_TRUE(SetFilePointerEx(h, at, &pos, FILE_END));
  EXPECT_EQ(pos.QuadPart, 5);
  ASSERT_TRUE(SetFilePointerEx(h, at, &pos, FILE_CURRENT));
  EXPECT_EQ(pos.QuadPart, 4);
  // From position 4, moving back 5 would give -1, which is refused. The output variable must keep
  // its earlier value of 4.
  at.QuadPart = -5;
  EXPECT_FALSE(SetFilePointerEx(h, at, &pos, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(pos.QuadPart, 4) << "a failed seek leaves the position";
  at.QuadPart = 3;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  // SetEndOfFile cuts at the current position, here 3, so "abcdef" becomes "abc" and the position
  // sits exactly at the new end for the read that follows.
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 3);
  // Reading at the end succeeds with nothing read.
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  // Writing past the end extends the file.
  at.QuadPart = 10;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(h, "Z", 1, &n, nullptr));
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 11);

  FILETIME now{}, created{}, accessed{}, written{};
  GetSystemTimeAsFileTime(&now);
  ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
  // Joins the two 32-bit halves into one count. The high half is widened before the shift, as
  // shifting a 32-bit value by 32 is undefined.
  auto ticks = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  // FILETIME counts units of 100 nanoseconds, so a second is 10,000,000 of them. A whole minute of
  // tolerance absorbs differences in clock granularity between the system time and the file's
  // stamps.
  const int64_t minute = 60LL * 10000000;
  EXPECT_LT(std::llabs(ticks(now) - ticks(written)), minute);
  EXPECT_LT(std::llabs(ticks(now) - ticks(created)), minute);
  EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, nullptr));
  CloseHandle(h);
  // "abc" survives the cut, bytes 3 to 9 are the gap and read as seven zeros, and "Z" lands at
  // offset 10, giving 11 bytes. The length is passed explicitly because the string would otherwise
  // stop at the first zero.
  EXPECT_EQ(ReadText(path), std::string("abc\0\0\0\0\0\0\0Z", 11));
}

// Both handles refer to the same file, yet each is held to the access it was opened with. The
// refused calls must not move a file pointer either: the later write and read both have to hit
// offset 0, so that Q replaces x and is read back.
TEST(KernelFiles, AccessIsCheckedPerHandle) {
  std::wstring path = TempPath("access");
  WriteText(path, "xyz");
  HANDLE r = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  HANDLE w = Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n;
  char c;
  EXPECT_FALSE(WriteFile(r, "a", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Each handle has its own file pointer.
  ASSERT_TRUE(WriteFile(w, "Q", 1, &n, nullptr));
  ASSERT_TRUE(ReadFile(r, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'Q');
  CloseHandle(r);
  CloseHandle(w);
}

// True when a lock over [offset, offset + length) taken through an unrelated open of the file
// (as another process would) is refused.
bool LockedForOthers(const std::wstring& path, off_t offset, off_t length) {
  // Read-write access is needed because a write lock can only be placed through a descriptor open
  // for writing.
  int fd = open(U8(path).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // Zeroing the structure matters beyond tidiness: the open-file-description lock commands require
  // l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  // These locks belong to the open file description, not the process, so a fresh open conflicts
  // with locks held elsewhere in this same process. Classic F_SETLK locks would not conflict with
  // their own process. The call does not wait, and a probe lock that was granted goes away with
  // close.
  bool refused = fcntl(fd, F_OFD_SETLK, &fl) != 0;
  close(fd);
  return refused;
}

TEST(KernelFiles, ByteRangeLocks) {
  std::wstring path = TempPath("locks");
  WriteText(path, std::string(64, 'x'));
  HANDLE a = Open(path, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  HANDLE b = Open(path, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);

  // LockFile takes the low and high halves of the offset, then those of the length. This locks
  // bytes 0 to 9 for handle a.
  ASSERT_TRUE(LockFile(a, 0, 0, 10, 0));
  struct Case {
    HANDLE h;
    DWORD offset, length;
    bool locks;
  };
  // The rows run in order and build on each other: the third gives b bytes 10 to 14, which is why
  // the fourth is refused. Byte 10 is free for b because a's range ends at 9.
  const Case cases[] = {
      {b, 5, 10, false},   // overlaps a's lock
      {a, 9, 1, false},    // the same handle may not lock an overlapping range either
      {b, 10, 5, true},    // adjacent
      {a, 12, 1, false},   // inside b's lock
      {b, 20, 0, true},    // an empty range conflicts with nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    EXPECT_EQ(LockFile(c.h, c.offset, 0, c.length, 0) != FALSE, c.locks);
    if (!c.locks) {
      EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    }
  }

  // Locked ranges are closed to reads and writes through other handles.
  char buf[4];
  DWORD n;
  // Handle b has not moved yet, so this read covers bytes 0 to 3, inside a's lock. The same read
  // through a succeeds because the owner is not shut out.
  EXPECT_FALSE(ReadFile(b, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(ReadFile(a, buf, 4, &n, nullptr));
  LARGE_INTEGER at{};
  at.QuadPart = 30;
  SetFilePointerEx(b, at, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(b, buf, 4, &n, nullptr));
  at.QuadPart = 8;
  SetFilePointerEx(b, at, nullptr, FILE_BEGIN);
  // Writes bytes 8 and 9, the last two of a's range. The read at 30 just before shows that b is
  // blocked by range, not altogether.
  EXPECT_FALSE(WriteFile(b, "yy", 2, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);

  // Other processes see the locks.
  EXPECT_TRUE(LockedForOthers(path, 0, 10));
  EXPECT_TRUE(LockedForOthers(path, 12, 1));
  EXPECT_FALSE(LockedForOthers(path, 40, 4));

  // Unlocking names a locked range exactly.
  EXPECT_FALSE(UnlockFile(a, 0, 0, 5, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_FALSE(UnlockFile(b, 0, 0, 10, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(UnlockFile(a, 0, 0, 10, 0));
  EXPECT_FALSE(LockedForOthers(path, 0, 10));
  EXPECT_TRUE(LockFile(b, 0, 0, 10, 0));

  // Closing a handle drops its locks.
  CloseHandle(b);
  // Bytes 0 to 19 cover both of b's ranges, 0 to 9 and 10 to 14, so this lock succeeds only if
  // closing b released each of them.
  EXPECT_TRUE(LockFile(a, 0, 0, 20, 0));
  EXPECT_FALSE(LockedForOthers(path, 30, 10));
  CloseHandle(a);
  EXPECT_FALSE(LockedForOthers(path, 0, 20));
}

// Checks that the high halves count. The first lock starts at 0x17FFFFF00 and is 0x100 long, so
// b's byte at 0x17FFFFF80 falls inside it. The next starts at 0xFFFFFFFF00000000, above what a
// signed 64-bit offset can hold, and must still conflict, unlock and be lockable again.
TEST(KernelFiles, LocksFarBeyondFourGigabytes) {
  std::wstring path = TempPath("farlocks");
  HANDLE a = Open(path, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
  HANDLE b = Open(path, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  // Offsets with high parts, up to the end of the 64-bit range.
  EXPECT_TRUE(LockFile(a, 0x7FFFFF00, 1, 0x100, 0));
  EXPECT_FALSE(LockFile(b, 0x7FFFFF80, 1, 1, 0));
  EXPECT_TRUE(LockFile(a, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0));
  EXPECT_FALSE(LockFile(b, 0x10, 0xFFFFFFFF, 1, 0));
  EXPECT_TRUE(UnlockFile(a, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0));
  EXPECT_TRUE(LockFile(b, 0x10, 0xFFFFFFFF, 1, 0));
  CloseHandle(a);
  CloseHandle(b);
}

TEST(KernelFiles, TempPathIsTheTestFolder) {
  WCHAR buf[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, buf);
  std::wstring expected = W(testenv::TempDir()) + L"/";
  EXPECT_EQ(std::wstring(buf), expected);
  EXPECT_EQ(n, expected.size());
  // The two results count differently: success returns the length without the terminating null,
  // while a short buffer returns the size needed with it, hence the extra one.
  EXPECT_EQ(GetTempPathW(3, buf), expected.size() + 1) << "too small a buffer gets the size needed";
}

// With number 0 the call picks a unique name and also creates the file, which reserves the name.
// With a given number it only builds the text and touches nothing on disk.
TEST(KernelFiles, TempFileNames) {
  std::wstring dir = W(testenv::TempDir());
  WCHAR name1[MAX_PATH], name2[MAX_PATH];
  UINT u1 = GetTempFileNameW(dir.c_str(), L"ORVX", 0, name1);
  // The folder is passed with its trailing slash this time. The prefix check below expects a
  // single separator, so the slash must not be doubled.
  UINT u2 = GetTempFileNameW((dir + L"/").c_str(), L"ORV", 0, name2);
  ASSERT_NE(u1, 0u);
  ASSERT_NE(u2, 0u);
  std::wstring a = name1, b = name2;
  EXPECT_NE(a, b);
  for (const std::wstring& n : {a, b}) {
    EXPECT_EQ(n.rfind(dir + L"/ORV", 0), 0u) << U8(n);  // the prefix is cut to three units
    EXPECT_EQ(n.substr(n.size() - 4), L".TMP");
    EXPECT_GE(n.size(), dir.size() + 1 + 3 + 16 + 4) << "the name carries a long random part";
    struct stat st {};
    ASSERT_EQ(lstat(U8(n).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // A given number only forms the name.
  WCHAR formed[MAX_PATH];
  // Only the low 16 bits go into the name, so 0x1234A becomes 234A, while the return value is the
  // full number unchanged.
  EXPECT_EQ(GetTempFileNameW(dir.c_str(), L"abc", 0x1234A, formed), 0x1234Au);
  EXPECT_EQ(std::wstring(formed), dir + L"/abc234A.TMP");
  EXPECT_FALSE(Exists(formed));

  EXPECT_EQ(GetTempFileNameW((dir + L"/missing").c_str(), L"ORV", 0, formed), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // This folder does not exist either, so getting ERROR_BUFFER_OVERFLOW instead of ERROR_DIRECTORY
  // shows that the length is checked before the folder is looked up.
  std::wstring longDir = dir + L"/" + std::wstring(250, L'd');
  EXPECT_EQ(GetTempFileNameW(longDir.c_str(), L"ORV", 0, formed), 0u);
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
}

TEST(KernelFiles, ScratchFileSequence) {
  // Temporary folder, a new name, its full form, then the file reopened for deletion on close.
  WCHAR folder[MAX_PATH], name[MAX_PATH], full[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, folder);
  ASSERT_GT(n, 0u);
  ASSERT_LE(n, MAX_PATH);
  ASSERT_NE(GetTempFileNameW(folder, L"ORV", 0, name), 0u);
  WCHAR* filePart = nullptr;
  ASSERT_GT(GetFullPathNameW(name, MAX_PATH, full, &filePart), 0u);
  EXPECT_EQ(std::wstring(full), std::wstring(name));
  HANDLE h = CreateFileW(full, kRW, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The previous step already created the file to reserve its name, so CREATE_ALWAYS succeeds and
  // reports that it existed.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  WIN32_FIND_DATAW found;
  // The search must work while h holds the file with no sharing, since listing a name is not an
  // open of the file. filePart points into full, so that buffer has to stay unchanged until the
  // comparison.
  HANDLE find = FindFirstFileW(full, &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(found.cFileName), std::wstring(filePart));
  FindClose(find);
  // No other handle may open it (no sharing was granted).
  EXPECT_EQ(Open(full, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  DWORD written;
  ASSERT_TRUE(WriteFile(h, "page", 4, &written, nullptr));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(Exists(full));
}

TEST(KernelFiles, FullPathNames) {
  std::wstring cwd = W(testenv::TempDir());
  // Relative inputs are resolved against the working directory of the process, so it is set to a
  // known folder before the expected results are compared.
  ASSERT_EQ(chdir(testenv::TempDir().c_str()), 0);
  struct Case {
    std::wstring in, out, part;
  };
  // Paths are normalised as text, and none of these files need to exist. Going up from the root
  // stays there: /a/b/../../.. drops b, then a, and the third step has nothing left to remove. A
  // trailing slash is kept and means there is no file part.
  const Case cases[] = {
      {L"/a/b/../c", L"/a/c", L"c"},
      {L"/a/./b//c/", L"/a/b/c/", L""},
      {L"/..", L"/", L""},
      {L"/a/b/../../..", L"/", L""},
      {L"rel/x.txt", cwd + L"/rel/x.txt", L"x.txt"},
      {L"./y", cwd + L"/y", L"y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.in));
    WCHAR buf[MAX_PATH];
    // Starts as a non-null junk value, so the null check for paths without a file part proves that
    // the call really wrote to it.
    WCHAR* part = reinterpret_cast<WCHAR*>(1);
    DWORD n = GetFullPathNameW(c.in.c_str(), MAX_PATH, buf, &part);
    EXPECT_EQ(std::wstring(buf), c.out);
    EXPECT_EQ(n, c.out.size());
    if (c.part.empty()) {
      EXPECT_EQ(part, nullptr);
    } else {
      ASSERT_NE(part, nullptr);
      EXPECT_EQ(std::wstring(part), c.part);
    }
  }
  WCHAR small[4];
  // /abcdef is seven characters, and the eighth is the terminating null. A call that fits returns
  // the length without it.
  EXPECT_EQ(GetFullPathNameW(L"/abcdef", 4, small, nullptr), 8u);
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(KernelFiles, DirectorySearch) {
  std::string dir = testenv::TempDir() + "/search";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  WriteText(W(dir + "/a.txt"), "1");
  WriteText(W(dir + "/b.TXT"), "22");
  WriteText(W(dir + "/c.dat"), "333");
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);

  // Collects the matches in the order they are returned, so the comparisons below also pin that
  // order. No match gives an empty list. After the last entry the loop must have ended with
  // ERROR_NO_MORE_FILES and not with some other failure.
  auto names = [&](const std::string& pattern) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(W(dir + "/" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do out.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    return out;
  };
  EXPECT_EQ(names("*.txt"), (std::vector<std::wstring>{L"a.txt", L"b.TXT"}));
  EXPECT_EQ(names("?.dat"), (std::vector<std::wstring>{L"c.dat"}));
  // The pattern *.* matches every entry, including sub, which has no dot in its name. Wildcards
  // also ignore case, which is why *.txt found b.TXT above.
  EXPECT_EQ(names("*.*"), (std::vector<std::wstring>{L".", L"..", L"a.txt", L"b.TXT", L"c.dat", L"sub"}));
  EXPECT_EQ(names("b.txt"), std::vector<std::wstring>{}) << "an exact name is the file system's (case matters)";
  EXPECT_EQ(names("*.none"), std::vector<std::wstring>{});

  WIN32_FIND_DATAW fd;
  EXPECT_EQ(FindFirstFileW(W(dir + "/*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(W(dir + "/nothere/*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  HANDLE h = FindFirstFileW(W(dir + "/c.dat").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(fd.cFileName), L"c.dat");
  EXPECT_EQ(fd.nFileSizeLow, 3u);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
  h = FindFirstFileW(W(dir + "/sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
}

}  // namespace

// The handle was opened without sharing, so it is closed before the deletion. The second attempt
// on the same name shows that the first really removed the file, and a folder is refused with a
// different error from a missing name.
TEST(KernelDeleteFile, RemovesFilesAndRefusesFoldersAndMissingNames) {
  const std::wstring dir = kt::W(testenv::TempDir());
  const std::wstring file = kt::TempPath("doomed.bin");
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileW(file.c_str()));
  EXPECT_FALSE(DeleteFileW(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(dir.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

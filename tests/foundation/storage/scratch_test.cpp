// The file lock bytes and the scratch store, on real files in the test's temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "foundation/storage/file_lock_bytes.h"
#include "foundation/xorv.h"
#include "support/test_env.h"
#include "tests/foundation/storage/com_fixture.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;
using FileLockBytesImpl::FileLockBytes;

// Counts boot log lines while it lives, by pointing std::wcerr at a private buffer. Two captures
// must end in the reverse order they began, as each puts back the buffer it found.
class BootLog {
 public:
  BootLog() : old_(std::wcerr.rdbuf(text_.rdbuf())) {}
  // Runs before text_ is destroyed, so std::wcerr is not left pointing at a dead buffer.
  ~BootLog() { std::wcerr.rdbuf(old_); }
  // Counts occurrences of the prefix, not line breaks, so a message that itself spans several
  // lines counts once.
  size_t Lines() const {
    const std::wstring t = text_.str();
    size_t n = 0;
    for (size_t at = t.find(L"ORVBOOTLOG: "); at != std::wstring::npos; at = t.find(L"ORVBOOTLOG: ", at + 1)) ++n;
    return n;
  }

 private:
  // Declared before old_ on purpose: the initializer of old_ already hands out the buffer of
  // text_, which must exist by then.
  std::wstringstream text_;
  std::wstreambuf* old_;
};

// Lists the files the store named itself: rfind at position 0 matches "ORV" only at the start of
// the name. Files a test names itself, such as "fresh.bin", stay out.
std::vector<fs::path> ScratchFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(testenv::TempDir()))
    if (e.path().filename().string().rfind("ORV", 0) == 0) out.push_back(e.path());
  return out;
}

std::wstring Wide(const fs::path& p) { return p.wstring(); }

TEST(StorageScratch, LivesInATemporaryFileThatGoesWithTheLastRelease) {
  IStorage* root = nullptr;
  ASSERT_EQ(ORVStorage::CreateScratch(nullptr, 0, 0, &root), S_OK);
  const auto files = ScratchFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".TMP");

  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::wstring(st.pwcsName), Wide(files[0]));  // ".../ORV….TMP" as the file is named
  EXPECT_TRUE(fs::exists(fs::path(st.pwcsName)));
  EXPECT_EQ(st.type, STGTY_STORAGE);
  EXPECT_EQ(st.grfMode, 0x4011012u);
  // Stat allocated the name for the caller, so it is freed here, after the last check that reads
  // it.
  CoTaskMemFree(st.pwcsName);

  {
    // The stream reference must end with this block: a stream holds its storage, and the file
    // would otherwise outlive the ReleaseRef below.
    Ref<IStream> s;
    ASSERT_EQ(root->CreateStream(L"samples", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
    Put(s.get(), Bytes(100000, 1));
    EXPECT_EQ(Get(s.get()), Bytes(100000, 1));
  }
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // 32768-byte clusters: four for the stream, one for the table, one for the map.
  EXPECT_GE(fs::file_size(files[0]), 0x200u + 6 * 32768);
  // Reads the bytes from disk while the store is still open, so the check sees what Commit wrote
  // and not what the objects hold in memory.
  std::vector<uint8_t> image(fs::file_size(files[0]));
  std::ifstream(files[0], std::ios::binary).read(reinterpret_cast<char*>(image.data()), image.size());
  ImageNode tree;
  ImageInfo info;
  ASSERT_EQ(ImageReader(image).Read(tree, &info), "");
  // The shift gives the cluster size: 1 << 15 = 32768.
  EXPECT_EQ(info.shift, 15u);
  EXPECT_EQ(tree.children[Key(false, u"samples")].bytes, Bytes(100000, 1));

  ORVStorage::ReleaseRef(root);
  EXPECT_FALSE(fs::exists(files[0]));
  EXPECT_TRUE(ScratchFiles().empty());
  // A null storage is accepted; getting past the call is the whole check.
  ORVStorage::ReleaseRef(nullptr);
}

TEST(StorageScratch, GivenPathIsCreatedNeverTakenOver) {
  const fs::path existing = fs::path(testenv::TempDir()) / "existing.bin";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // CreateScratch meets the file.
  std::ofstream(existing) << "keep me";
  BootLog log;
  // A non-null start value proves that the failing call itself sets the pointer to null.
  IStorage* root = reinterpret_cast<IStorage*>(1);
  EXPECT_EQ(ORVStorage::CreateScratch(Wide(existing).c_str(), 0, 0, &root), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(log.Lines(), 2u);  // the failed open, then the exception's own line
  std::string content;
  std::getline(std::ifstream(existing), content);
  EXPECT_EQ(content, "keep me");

  // A file at a path the caller chose is also deleted with the last reference, here through plain
  // Release.
  const fs::path fresh = fs::path(testenv::TempDir()) / "fresh.bin";
  ASSERT_EQ(ORVStorage::CreateScratch(Wide(fresh).c_str(), 0, 0, &root), S_OK);
  EXPECT_TRUE(fs::exists(fresh));
  root->Release();
  EXPECT_FALSE(fs::exists(fresh));
}

TEST(StorageScratch, NoTemporaryFolderGivesEFail) {
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string saved = getenv("TMPDIR");
  const std::string tooLong = "/" + std::string(300, 'x');
  setenv("TMPDIR", tooLong.c_str(), 1);
  IStorage* root = reinterpret_cast<IStorage*>(1);
  const HRESULT hr = ORVStorage::CreateScratch(L"", 0, 0, &root);
  // Put back before the checks, so nothing but the call under test runs with the unusable folder.
  setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(root, nullptr);
  EXPECT_TRUE(ScratchFiles().empty());
}

TEST(StorageScratch, PathsTooLongForTheLockBytesAreRefused) {
  // The padding makes the path 301 characters whatever the folder: one of 40 gives 40 + 1 + 260.
  const std::wstring path = Wide(testenv::TempDir()) + L"/" + std::wstring(300 - testenv::TempDir().size(), L'y');
  const auto before = std::distance(fs::directory_iterator(testenv::TempDir()), fs::directory_iterator());
  BootLog log;
  IStorage* root = nullptr;
  EXPECT_EQ(ORVStorage::CreateScratch(path.c_str(), 0, 0, &root), HRESULT_FROM_WIN32(206));
  EXPECT_EQ(root, nullptr);
  // An unchanged entry count shows that the refusal came without leaving a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(testenv::TempDir()), fs::directory_iterator()), before);
}

TEST(StorageFileLockBytes, ReadsWritesResizesAndLocks) {
  const fs::path path = fs::path(testenv::TempDir()) / "lb.bin";
  FileLockBytes* lb = FileLockBytes::Open(Wide(path).c_str(), CREATE_NEW);
  ASSERT_TRUE(lb);
  const auto data = Bytes(10000, 1);
  ULONG n = 0;
  ASSERT_EQ(lb->WriteAt(Size(0), data.data(), 4000, &n), S_OK);
  EXPECT_EQ(n, 4000u);
  ASSERT_EQ(lb->WriteAt(Size(4000), data.data() + 4000, 6000, &n), S_OK);  // adjacent
  // The file now ends at 20010, with a gap after byte 9999.
  ASSERT_EQ(lb->WriteAt(Size(20000), data.data(), 10, &n), S_OK);          // beyond the end
  std::vector<uint8_t> back(10000);
  ASSERT_EQ(lb->ReadAt(Size(0), back.data(), 10000, &n), S_OK);
  EXPECT_EQ(n, 10000u);
  EXPECT_EQ(back, data);
  // Only bytes 20005 to 20009 remain, so a request for 100 gets 5 and still S_OK. Callers must
  // look at the count, as a read wholly past the end succeeds too, with 0.
  ASSERT_EQ(lb->ReadAt(Size(20005), back.data(), 100, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 5), std::vector<uint8_t>(data.begin() + 5, data.begin() + 10));
  ASSERT_EQ(lb->ReadAt(Size(50000), back.data(), 100, &n), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(lb->Flush(), S_OK);

  ASSERT_EQ(lb->SetSize(Size(7000)), S_OK);
  EXPECT_EQ(fs::file_size(path), 7000u);
  STATSTG st;
  ASSERT_EQ(lb->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(st.type, STGTY_LOCKBYTES);
  EXPECT_EQ(st.grfMode, 0x4011012u);
  EXPECT_EQ(st.cbSize.QuadPart, 7000u);
  EXPECT_NE(st.mtime.dwLowDateTime | st.mtime.dwHighDateTime, 0u);

  EXPECT_EQ(lb->LockRegion(Size(100), Size(50), LOCK_EXCLUSIVE), S_OK);
  // Bytes 120 to 129 lie inside the locked 100 to 149, and the overlap is refused even to the
  // object that holds the lock.
  EXPECT_EQ(lb->LockRegion(Size(120), Size(10), LOCK_WRITE), HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION));
  EXPECT_EQ(lb->UnlockRegion(Size(100), Size(50), LOCK_EXCLUSIVE), S_OK);

  void* p = reinterpret_cast<void*>(1);
  // An unsupported mapping leaves the pointer as it was, unlike the failing QueryInterface below,
  // which clears it.
  EXPECT_EQ(lb->MapRange(Size(0), Size(10), &p), FALSE);
  EXPECT_EQ(p, reinterpret_cast<void*>(1));
  DWORD v = 9;
  EXPECT_EQ(lb->GetValue(&v), S_OK);
  EXPECT_EQ(v, 0u);
  // SetValue reports success but keeps nothing: the next read still gives 0.
  EXPECT_EQ(lb->SetValue(5), S_OK);
  EXPECT_EQ(lb->GetValue(&v), S_OK);
  EXPECT_EQ(v, 0u);

  for (const IID& iid : {iid_of_v<IUnknown>, iid_of_v<ILockBytes>, iid_of_v<IORVLockBytes>}) {
    void* q = nullptr;
    ASSERT_EQ(lb->QueryInterface(iid, &q), S_OK);
    EXPECT_EQ(q, static_cast<void*>(lb));
    // Gives back the reference QueryInterface added; otherwise the Release at the end would not be
    // the last and the file would stay.
    static_cast<IUnknown*>(q)->Release();
  }
  void* q = reinterpret_cast<void*>(1);
  EXPECT_EQ(lb->QueryInterface(iid_of_v<IStream>, &q), E_NOINTERFACE);
  EXPECT_EQ(q, nullptr);

  lb->Release();
  EXPECT_FALSE(fs::exists(path));
}

TEST(StorageFileLockBytes, StatNamesTheFullPathInTheFilesOwnCase) {
  const fs::path dir = fs::path(testenv::TempDir()) / "Sub";
  fs::create_directory(dir);
  // The path below is relative, so the working folder decides where the file lands. Stat must
  // still answer with the absolute path, "." and ".." resolved.
  ASSERT_EQ(chdir(testenv::TempDir().c_str()), 0);
  FileLockBytes* lb = FileLockBytes::Open(L"./Sub/../Sub/MixedCase.Bin", CREATE_NEW);
  STATSTG st;
  ASSERT_EQ(lb->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::wstring(st.pwcsName), Wide(dir / "MixedCase.Bin"));
  EXPECT_TRUE(fs::exists(dir / "MixedCase.Bin"));
  CoTaskMemFree(st.pwcsName);
  lb->Release();
  EXPECT_FALSE(fs::exists(dir / "MixedCase.Bin"));
}

TEST(StorageFileLockBytes, AFileThatCannotBeOpenedThrowsAfterTwoBootLogLines) {
  const fs::path path = fs::path(testenv::TempDir()) / "missing" / "file.bin";
  BootLog log;
  try {
    FileLockBytes::Open(Wide(path).c_str(), CREATE_NEW);
    // Open reports failure by throwing, not by a null result; CreateScratch is where such an
    // exception becomes an HRESULT.
    FAIL() << "no exception";
  } catch (const ORV::XLockBytesCreate& x) {
    EXPECT_EQ(x.Code(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  }
  EXPECT_EQ(log.Lines(), 2u);
}

}  // namespace
}  // namespace storage_test

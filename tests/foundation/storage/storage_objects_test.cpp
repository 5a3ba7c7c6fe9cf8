// The IStorage, IStream and IEnumSTATSTG objects of the compound file.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "tests/foundation/storage/com_fixture.h"

namespace storage_test {
namespace {

// Captures the boot log (the wide error stream) while it lives.
class BootLog {
 public:
  BootLog() : old_(std::wcerr.rdbuf(text_.rdbuf())) {}
  // Puts the old buffer back before the members go, so captures may be nested if the inner one
  // ends first.
  ~BootLog() { std::wcerr.rdbuf(old_); }
  std::wstring Text() const { return text_.str(); }

 private:
  // Must stay above old_, whose initializer already uses this stream's buffer.
  std::wstringstream text_;
  std::wstreambuf* old_;
};

// Builds the expected node of a stream, for comparison with trees read from objects or from the
// file.
ImageNode Stream(std::vector<uint8_t> bytes) {
  ImageNode n;
  n.bytes = std::move(bytes);
  return n;
}
// Builds an expected storage node without children; a test then fills in children under
// Key(isStorage, name).
ImageNode Storage() {
  ImageNode n;
  n.storage = true;
  return n;
}

// Applies the same changes to the objects and to a plain model tree, then compares the model with
// the live objects, the committed file and the objects after the commit.
TEST(StorageObjects, TreeOfManyClustersReadsBackThroughFreshObjectsAndFromTheFile) {
  ComFile f(10);  // 1024-byte clusters
  ImageNode model = Storage();
  auto big = Bytes(300 * 1024 + 17, 1);
  auto a = Bytes(5000, 2);
  auto b = Bytes(70000, 3);
  {
    Ref<IStream> s;
    ASSERT_EQ(f.root->CreateStream(L"big", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
    // Pieces of 7000 bytes are no multiple of 1024, so most writes start or end inside a cluster.
    // The 307217 bytes take 44 writes, the last of 6217.
    for (size_t i = 0; i < big.size(); i += 7000)
      Put(s.get(), std::vector<uint8_t>(big.begin() + i, big.begin() + std::min(big.size(), i + 7000)));
    // Shrink, then grow and fill the new part.
    ASSERT_EQ(s->SetSize(Size(200000)), S_OK);
    big.resize(200000);
    ASSERT_EQ(s->SetSize(Size(250000)), S_OK);
    // Fills exactly the bytes from 200000 to 250000 that the second SetSize added, so the
    // comparison does not depend on what grown but unwritten bytes hold.
    auto tail = Bytes(50000, 4);
    ASSERT_EQ(s->Seek(Offset(200000), STREAM_SEEK_SET, nullptr), S_OK);
    Put(s.get(), tail);
    big.insert(big.end(), tail.begin(), tail.end());

    Ref<IStream> small;
    ASSERT_EQ(f.root->CreateStream(L"small", 0, 0, 0, &small), S_OK);
    Put(small.get(), Bytes(10, 5));

    Ref<IStorage> docs, deep;
    ASSERT_EQ(f.root->CreateStorage(L"docs", 0, 0, 0, &docs), S_OK);
    ASSERT_EQ(docs->CreateStorage(L"deep", 0, 0, 0, &deep), S_OK);
    Ref<IStream> sa, sb;
    ASSERT_EQ(docs->CreateStream(L"a", 0, 0, 0, &sa), S_OK);
    Put(sa.get(), a);
    ASSERT_EQ(deep->CreateStream(L"b", 0, 0, 0, &sb), S_OK);
    Put(sb.get(), b);
    // A clone works on the same element with its own cursor.
    Ref<IStream> clone;
    ASSERT_EQ(sa->Clone(&clone), S_OK);
    ASSERT_EQ(clone->Seek(Offset(1000), STREAM_SEEK_SET, nullptr), S_OK);
    // Replaces bytes 1000 to 3999 of 5000 through the clone. Reading them through sa proves that
    // both share the data, not just the starting content.
    auto patch = Bytes(3000, 6);
    Put(clone.get(), patch);
    std::copy(patch.begin(), patch.end(), a.begin() + 1000);
    EXPECT_EQ(Get(sa.get()), a);
    const CLSID id = pl::guid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    ASSERT_EQ(deep->SetClass(id), S_OK);
  }
  {
    // Copy docs into a new storage, then change the copy only.
    Ref<IStorage> docs, copy;
    ASSERT_EQ(f.root->OpenStorage(L"docs", nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &docs), S_OK);
    ASSERT_EQ(f.root->CreateStorage(L"copy", 0, 0, 0, &copy), S_OK);
    ASSERT_EQ(docs->CopyTo(0, nullptr, nullptr, copy.get()), S_OK);
    // Only the copy's stream is renamed. The model keeps "a" under docs, so a copy that shared its
    // table with the source would show up.
    ASSERT_EQ(copy->RenameElement(L"a", L"renamed"), S_OK);
    ASSERT_EQ(f.root->RenameElement(L"small", L"tiny"), S_OK);
  }
  // Once destroyed, the name is free again and can be created without STGM_CREATE.
  ASSERT_EQ(f.root->DestroyElement(L"big"), S_OK);
  {
    Ref<IStream> s;
    ASSERT_EQ(f.root->CreateStream(L"big", 0, 0, 0, &s), S_OK);
    Put(s.get(), big);
  }
  model.children[Key(false, u"big")] = Stream(big);
  model.children[Key(false, u"tiny")] = Stream(Bytes(10, 5));
  ImageNode deepNode = Storage();
  deepNode.children[Key(false, u"b")] = Stream(b);
  const GUID id = pl::guid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // deepNode goes under both docs and copy, so CopyTo is also expected to carry over the class id
  // of a nested storage.
  std::memcpy(deepNode.classId, &id, 16);
  ImageNode docs = Storage();
  docs.children[Key(false, u"a")] = Stream(a);
  docs.children[Key(true, u"deep")] = deepNode;
  model.children[Key(true, u"docs")] = docs;
  ImageNode copy = Storage();
  copy.children[Key(false, u"renamed")] = Stream(a);
  copy.children[Key(true, u"deep")] = deepNode;
  model.children[Key(true, u"copy")] = copy;

  // Compares only the children, leaving the root's own fields out. The first pass runs before the
  // commit, so it sees changes the file does not name yet.
  EXPECT_EQ(ReadTree(f.root.get()).children, model.children);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  ImageNode image;
  ASSERT_EQ(f.Image(image), "");
  EXPECT_EQ(image.children, model.children);
  EXPECT_EQ(ReadTree(f.root.get()).children, model.children);
}

TEST(StorageObjects, CreateStreamOfAnExistingName) {
  ComFile f;
  {
    Ref<IStream> s;
    Ref<IStorage> st;
    // A storage and a stream may share a name: the kind is part of an element's identity.
    ASSERT_EQ(f.root->CreateStorage(L"x", 0, 0, 0, &st), S_OK);
    ASSERT_EQ(f.root->CreateStream(L"x", 0, 0, 0, &s), S_OK);
    Put(s.get(), Bytes(100, 1));
  }
  Ref<IStream> again;
  // Names collide regardless of case, so "X" meets the existing "x". Without STGM_CREATE the call
  // fails and hands out no stream.
  EXPECT_EQ(f.root->CreateStream(L"X", 0, 0, 0, &again), STG_E_FILEALREADYEXISTS);
  EXPECT_FALSE(again);
  // With STGM_CREATE the old stream is replaced: its 100 bytes are gone, and the new spelling "X"
  // is what the enumeration below reports.
  ASSERT_EQ(f.root->CreateStream(L"X", STGM_CREATE, 0, 0, &again), S_OK);
  STATSTG st;
  ASSERT_EQ(again->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
  EXPECT_EQ(st.grfMode, STGM_CREATE);
  // The storage of that name is still there, and so is exactly one stream.
  Ref<IStorage> storage;
  EXPECT_EQ(f.root->OpenStorage(L"x", nullptr, 0, nullptr, 0, &storage), S_OK);
  Ref<IEnumSTATSTG> e;
  ASSERT_EQ(f.root->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG all[4];
  ULONG n = 0;
  // Asking for 4 with 2 present gives S_FALSE yet fills two entries, so n and not the result tells
  // how many names must be freed.
  EXPECT_EQ(e->Next(4, all, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(all[0].type, STGTY_STORAGE);
  EXPECT_EQ(all[1].type, STGTY_STREAM);
  EXPECT_EQ(std::wstring(all[1].pwcsName), L"X");
  for (ULONG i = 0; i < n; ++i) CoTaskMemFree(all[i].pwcsName);
}

TEST(StorageObjects, OpenMatchesNamesRegardlessOfAsciiCase) {
  ComFile f;
  {
    Ref<IStream> s;
    ASSERT_EQ(f.root->CreateStream(L"Data", 0, 0, 0, &s), S_OK);
  }
  struct Case {
    const WCHAR* name;
    HRESULT expected;
  };
  // Only case is ignored: a trailing space is not trimmed, and a prefix is no match.
  for (const Case& c : {Case{L"dATA", S_OK}, Case{L"Data ", STG_E_FILENOTFOUND}, Case{L"Dat", STG_E_FILENOTFOUND}}) {
    Ref<IStream> s;
    EXPECT_EQ(f.root->OpenStream(c.name, nullptr, STGM_READ, 0, &s), c.expected) << "name";
  }
  Ref<IStorage> st;
  // The name exists, but as a stream, so looking for a storage finds nothing.
  EXPECT_EQ(f.root->OpenStorage(L"Data", nullptr, 0, nullptr, 0, &st), STG_E_FILENOTFOUND);
}

TEST(StorageObjects, ArgumentErrors) {
  ComFile f;
  Ref<IStream> s;
  Ref<IStorage> st;
  // One character over the limit: 31 are accepted further down, 32 are refused.
  const std::wstring tooLong(32, L'n');
  EXPECT_EQ(f.root->CreateStream(tooLong.c_str(), 0, 0, 0, &s), STG_E_INVALIDNAME);
  EXPECT_EQ(f.root->CreateStorage(tooLong.c_str(), 0, 0, 0, &st), STG_E_INVALIDNAME);
  EXPECT_EQ(f.root->CreateStream(nullptr, 0, 0, 0, &s), STG_E_INVALIDPOINTER);
  EXPECT_EQ(f.root->CreateStream(L"a", 0, 0, 0, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(f.root->DestroyElement(L"none"), STG_E_FILENOTFOUND);
  EXPECT_EQ(f.root->RenameElement(L"none", L"other"), STG_E_FILENOTFOUND);
  // The new name is checked before the element is looked up, so a bad name wins over a missing
  // element.
  EXPECT_EQ(f.root->RenameElement(L"none", tooLong.c_str()), STG_E_INVALIDNAME);
  EXPECT_EQ(f.root->SetElementTimes(L"none", nullptr, nullptr, nullptr), STG_E_FILENOTFOUND);
  EXPECT_EQ(f.root->MoveElementTo(L"a", f.root.get(), L"b", STGMOVE_MOVE), E_NOTIMPL);
  EXPECT_EQ(f.root->Revert(), E_NOTIMPL);
  // Accepted although it has no effect that the test could observe, unlike the calls above, which
  // refuse with E_NOTIMPL.
  EXPECT_EQ(f.root->SetStateBits(1, 1), S_OK);
  ASSERT_EQ(f.root->CreateStream(std::wstring(31, L'n').c_str(), 0, 0, 0, &s), S_OK);
  EXPECT_EQ(s->Revert(), E_NOTIMPL);
  EXPECT_EQ(s->LockRegion(Size(0), Size(1), LOCK_WRITE), E_NOTIMPL);
  EXPECT_EQ(s->UnlockRegion(Size(0), Size(1), LOCK_WRITE), E_NOTIMPL);
  EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  // 7 is none of the three seek origins, which are 0, 1 and 2.
  EXPECT_EQ(s->Seek(Offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
}

TEST(StorageObjects, QueryInterface) {
  ComFile f;
  Ref<IStream> s;
  ASSERT_EQ(f.root->CreateStream(L"s", 0, 0, 0, &s), S_OK);
  struct Case {
    IUnknown* object;
    IID iid;
    bool answers;
  };
  // Both objects are held as IUnknown so that the table can compare addresses: each supported
  // interface must come back as the same pointer.
  IUnknown* storage = f.root.get();
  IUnknown* stream = s.get();
  const Case cases[] = {
      {storage, iid_of_v<IUnknown>, true},     {storage, iid_of_v<IStorage>, true},
      {storage, iid_of_v<IORVStorage>, true},  {storage, iid_of_v<IStream>, false},
      {stream, iid_of_v<IUnknown>, true},      {stream, iid_of_v<IStream>, true},
      {stream, iid_of_v<IORVStream>, true},    {stream, iid_of_v<IStorage>, false},
      {stream, iid_of_v<ILockBytes>, false},
  };
  for (const Case& c : cases) {
    // Starts non-null, so a refused interface must actively clear it.
    void* p = reinterpret_cast<void*>(1);
    const HRESULT hr = c.object->QueryInterface(c.iid, &p);
    EXPECT_EQ(hr, c.answers ? S_OK : E_NOINTERFACE) << (&c - cases);
    EXPECT_EQ(p, c.answers ? static_cast<void*>(c.object) : nullptr) << (&c - cases);
    // A successful query added a reference, which is returned here.
    if (c.answers) static_cast<IUnknown*>(p)->Release();
  }
  Ref<IEnumSTATSTG> e;
  ASSERT_EQ(f.root->EnumElements(0, nullptr, 0, &e), S_OK);
  void* p = reinterpret_cast<void*>(1);
  // The enumerator refuses even IUnknown, so callers can't reach it by way of QueryInterface and
  // must keep the pointer EnumElements gave them.
  EXPECT_EQ(e->QueryInterface(iid_of_v<IUnknown>, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST(StorageObjects, Enumerator) {
  ComFile f;
  for (const WCHAR* name : {L"one", L"two", L"three"}) {
    Ref<IStream> s;
    ASSERT_EQ(f.root->CreateStream(name, 0, 0, 0, &s), S_OK);
    // The size equals the length of the name, 3 for "one" and 5 for "three", so an entry's cbSize
    // can be checked against its name.
    Put(s.get(), Bytes(std::wcslen(name), 1));
  }
  Ref<IEnumSTATSTG> e;
  ASSERT_EQ(f.root->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st[3];
  // Starts at a wrong value so that a Next that forgot to set the count would be noticed.
  ULONG n = 9;
  ASSERT_EQ(e->Next(1, st, &n), S_OK);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(std::wstring(st[0].pwcsName), L"one");
  EXPECT_EQ(st[0].cbSize.QuadPart, 3u);
  CoTaskMemFree(st[0].pwcsName);
  // Passes over "two", leaving only "three" for a request of 3: S_FALSE with a count of 1.
  EXPECT_EQ(e->Skip(1), S_OK);
  ASSERT_EQ(e->Next(3, st, &n), S_FALSE);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(std::wstring(st[0].pwcsName), L"three");
  CoTaskMemFree(st[0].pwcsName);
  // At the end both Skip and Next answer S_FALSE, and Next reports 0 entries, so there is no name
  // to free.
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Next(1, st, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  // An enumerator runs once, forward only; starting over takes a new one from EnumElements.
  EXPECT_EQ(e->Reset(), E_NOTIMPL);
  IEnumSTATSTG* clone = reinterpret_cast<IEnumSTATSTG*>(1);
  EXPECT_EQ(e->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
}

// Streams and enumerators hold their storage: releasing the storage first is safe and the
// storage's last commit comes when they go.
TEST(StorageObjects, StreamsAndEnumeratorsOutliveTheirStorage) {
  ComFile f;
  Ref<IStream> s;
  Ref<IEnumSTATSTG> e;
  {
    // The only direct reference to the sub-storage ends with this block; from then on s and e
    // alone keep it alive.
    Ref<IStorage> sub;
    ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &sub), S_OK);
    ASSERT_EQ(sub->CreateStream(L"s", 0, 0, 0, &s), S_OK);
    ASSERT_EQ(sub->EnumElements(0, nullptr, 0, &e), S_OK);
  }
  Put(s.get(), Bytes(5000, 1));
  EXPECT_EQ(Get(s.get()), Bytes(5000, 1));
  STATSTG st;
  ULONG n = 0;
  ASSERT_EQ(e->Next(1, &st, &n), S_OK);
  // The enumerator was made while the stream was still empty, yet it reports 5000 bytes: it reads
  // the current elements, not a snapshot.
  EXPECT_EQ(st.cbSize.QuadPart, 5000u);
  CoTaskMemFree(st.pwcsName);
  // Both must go before the root commits. The sub-storage's own commit comes with its last
  // reference, and the root can only put into the file what has reached it by then.
  s.Reset();
  e.Reset();  // the sub-storage's last reference: it commits now
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  ImageNode image;
  ASSERT_EQ(f.Image(image), "");
  EXPECT_EQ(image.children[Key(true, u"sub")].children[Key(false, u"s")].bytes, Bytes(5000, 1));
}

TEST(StorageObjects, StatOfStreamsSubStoragesAndTheRoot) {
  ComFile f;
  // The root has no name of its own: its Stat reports the one of the lock bytes, set here to a
  // recognizable value.
  f.bytes->name = L"/scratch/file";
  Ref<IStorage> sub;
  ASSERT_EQ(f.root->CreateStorage(L"sub", STGM_READWRITE, 0, 0, &sub), S_OK);
  const CLSID id = pl::guid("{11111111-2222-3333-4444-555555555555}");
  ASSERT_EQ(sub->SetClass(id), S_OK);
  Ref<IStream> s;
  ASSERT_EQ(sub->CreateStream(L"s", STGM_WRITE, 0, 0, &s), S_OK);
  Put(s.get(), Bytes(1234, 1));

  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::wstring(st.pwcsName), L"s");
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize.QuadPart, 1234u);
  // The mode given at creation comes back unchanged, for the stream here and for the sub-storage
  // below.
  EXPECT_EQ(st.grfMode, STGM_WRITE);
  // No modification time is kept for a stream, so the field is zero.
  EXPECT_EQ(st.mtime.dwLowDateTime, 0u);
  CoTaskMemFree(st.pwcsName);

  ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(st.type, STGTY_STORAGE);
  EXPECT_EQ(st.grfMode, STGM_READWRITE);
  EXPECT_EQ(st.clsid, id);
  // A storage reports size 0 even though it holds a stream of 1234 bytes.
  EXPECT_EQ(st.cbSize.QuadPart, 0u);

  ASSERT_EQ(f.root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::wstring(st.pwcsName), L"/scratch/file");
  EXPECT_EQ(st.type, STGTY_STORAGE);
  EXPECT_EQ(st.grfMode, 0x4011012u);
  CoTaskMemFree(st.pwcsName);

  // The class id is kept in the file and by a storage opened again.
  sub.Reset();
  s.Reset();
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  ImageNode image;
  ASSERT_EQ(f.Image(image), "");
  EXPECT_EQ(std::memcmp(image.children[Key(true, u"sub")].classId, &id, 16), 0);
  ASSERT_EQ(f.root->OpenStorage(L"sub", nullptr, 0, nullptr, 0, &sub), S_OK);
  ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.clsid, id);
}

TEST(StorageObjects, CopyTo) {
  ComFile f;
  {
    Ref<IStorage> src, inner;
    ASSERT_EQ(f.root->CreateStorage(L"src", 0, 0, 0, &src), S_OK);
    ASSERT_EQ(src->CreateStorage(L"inner", 0, 0, 0, &inner), S_OK);
    for (const WCHAR* name : {L"keep", L"skip"}) {
      Ref<IStream> s;
      ASSERT_EQ(src->CreateStream(name, 0, 0, 0, &s), S_OK);
      // The first letter of the name seeds the data, so "keep" and "skip" differ in content as
      // well as in name.
      Put(s.get(), Bytes(3000, name[0]));
    }
    Ref<IStorage> dst;
    ASSERT_EQ(f.root->CreateStorage(L"dst", 0, 0, 0, &dst), S_OK);

    // Leaving out whole interfaces is not supported: a count or a list is refused, even when the
    // other one is empty.
    IID some = iid_of_v<IStream>;
    EXPECT_EQ(src->CopyTo(1, &some, nullptr, dst.get()), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(src->CopyTo(0, &some, nullptr, dst.get()), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(src->CopyTo(0, nullptr, nullptr, nullptr), STG_E_INVALIDPOINTER);
    // Into itself or a storage of its own it would never end.
    EXPECT_EQ(src->CopyTo(0, nullptr, nullptr, src.get()), STG_E_ACCESSDENIED);
    EXPECT_EQ(src->CopyTo(0, nullptr, nullptr, inner.get()), STG_E_ACCESSDENIED);
    // None of the refused calls may have copied anything before failing.
    EXPECT_EQ(ReadTree(dst.get()).children.size(), 0u);

    // The exclusion list ends with a null pointer, and its names match regardless of case: "SKIP"
    // leaves out "skip". That leaves "keep" and "inner", the two children expected below.
    WCHAR skip[] = L"SKIP";
    OLECHAR* exclude[] = {skip, nullptr};
    ASSERT_EQ(src->CopyTo(0, nullptr, exclude, dst.get()), S_OK);
  }
  ImageNode tree = ReadTree(f.root.get());
  ImageNode& dst = tree.children[Key(true, u"dst")];
  EXPECT_EQ(dst.children.size(), 2u);
  EXPECT_EQ(dst.children[Key(false, u"keep")].bytes, Bytes(3000, L'k'));
  EXPECT_TRUE(dst.children[Key(true, u"inner")].storage);

  // Into another file: the same tree.
  ComFile g;
  // The source and target roots belong to different files, so the data itself has to be copied;
  // sharing clusters is no option here.
  ASSERT_EQ(f.root->CopyTo(0, nullptr, nullptr, g.root.get()), S_OK);
  EXPECT_EQ(ReadTree(g.root.get()).children, ReadTree(f.root.get()).children);
}

TEST(StorageObjects, The1025thElementFailsWithABootLogLine) {
  ComFile f;
  // Fills one storage to its limit, s0 to s1023. Each stream is released at once, so the limit
  // counts elements and not open objects.
  for (int i = 0; i < 1024; ++i) {
    Ref<IStream> s;
    ASSERT_EQ(f.root->CreateStream((L"s" + std::to_wstring(i)).c_str(), 0, 0, 0, &s), S_OK);
  }
  // Starts after the loop, so the text begins with the first failure.
  BootLog log;
  Ref<IStream> s;
  EXPECT_EQ(f.root->CreateStream(L"s1024", 0, 0, 0, &s), STG_E_INSUFFICIENTMEMORY);
  Ref<IStorage> st;
  // The same full table gives a different code here: E_FAIL, where CreateStream answers
  // STG_E_INSUFFICIENTMEMORY.
  EXPECT_EQ(f.root->CreateStorage(L"t1024", 0, 0, 0, &st), E_FAIL);
  const std::wstring text = log.Text();
  // Checks only how the log begins; later lines are ignored. The message names the size the table
  // tried to grow to, 1028, not the 1025 elements asked for.
  EXPECT_EQ(text.rfind(L"ORVBOOTLOG: XORV: ElementTable::Resize : too many entries (1028)", 0), 0u) << text;
}

TEST(StorageObjects, CommitOfAnUnchangedStorageWritesNothing) {
  ComFile f;
  Ref<IStorage> sub;
  ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &sub), S_OK);
  // The inner storage commits first and the root after it, so nothing is left pending when the
  // writes are counted.
  ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const uint64_t writes = f.bytes->writes;
  EXPECT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  // The counter covers every write to the lock bytes, so even rewriting identical data would fail
  // the test.
  EXPECT_EQ(f.bytes->writes, writes);
}

TEST(StorageObjects, DestroyingAnOpenStorageRevertsItsObjects) {
  ComFile f;
  Ref<IStorage> sub, inner;
  Ref<IStream> s;
  ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &sub), S_OK);
  ASSERT_EQ(sub->CreateStorage(L"inner", 0, 0, 0, &inner), S_OK);
  ASSERT_EQ(inner->CreateStream(L"s", 0, 0, 0, &s), S_OK);
  Put(s.get(), Bytes(4000, 1));
  // Destroys a storage with open objects two levels below it. The revert has to reach all of them,
  // as the calls on s, inner and sub show.
  ASSERT_EQ(f.root->DestroyElement(L"sub"), S_OK);
  ULONG n = 0;
  uint8_t buf[4];
  EXPECT_EQ(s->Write(buf, 4, &n), STG_E_REVERTED);
  EXPECT_EQ(s->Read(buf, 4, &n), STG_E_REVERTED);
  Ref<IStream> t;
  EXPECT_EQ(inner->CreateStream(L"t", 0, 0, 0, &t), STG_E_REVERTED);
  EXPECT_EQ(sub->Commit(STGC_DEFAULT), STG_E_REVERTED);
  // Their release writes nothing into the freed clusters.
  s.Reset();
  inner.Reset();
  sub.Reset();
  {
    Ref<IStream> other;
    ASSERT_EQ(f.root->CreateStream(L"other", 0, 0, 0, &other), S_OK);
    // Takes nine clusters of 1024 bytes and may reuse the freed ones, so a late write by a
    // reverted object would damage this stream and show in the image.
    Put(other.get(), Bytes(9000, 2));
  }
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  ImageNode image;
  ASSERT_EQ(f.Image(image), "");
  ASSERT_EQ(image.children.size(), 1u);
  EXPECT_EQ(image.children[Key(false, u"other")].bytes, Bytes(9000, 2));
}

TEST(StorageObjects, StoragesOpenedTwiceShareTheirElements) {
  ComFile f;
  Ref<IStorage> one, two;
  ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &one), S_OK);
  // Opened before the stream exists. Finding it through "two" proves that both objects work on one
  // element table, not on copies read when opened.
  ASSERT_EQ(f.root->OpenStorage(L"sub", nullptr, 0, nullptr, 0, &two), S_OK);
  Ref<IStream> s;
  ASSERT_EQ(one->CreateStream(L"s", 0, 0, 0, &s), S_OK);
  Put(s.get(), Bytes(100, 1));
  Ref<IStream> t;
  ASSERT_EQ(two->OpenStream(L"s", nullptr, 0, 0, &t), S_OK);
  EXPECT_EQ(Get(t.get()), Bytes(100, 1));
}

// A reopened sub-storage reads its children from its table: after an overwrite that moved a
// stream's first cluster, that table must name the new one.
TEST(StorageObjects, ReopenedStorageReadsAStreamWhoseFirstClusterWasCopied) {
  ComFile f;
  auto data = Bytes(100000, 1);
  // Opens the stream through a new storage object each time and drops both at the end, so the
  // sub-storage's table is committed on the way out. A failed ASSERT leaves only this lambda, not
  // the test.
  auto reopen = [&](auto&& body) {
    Ref<IStorage> sub;
    ASSERT_EQ(f.root->OpenStorage(L"sub", nullptr, 0, nullptr, 0, &sub), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(sub->OpenStream(L"s", nullptr, 0, 0, &s), S_OK);
    body(s.get());
  };
  {
    Ref<IStorage> sub;
    ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &sub), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(sub->CreateStream(L"s", 0, 0, 0, &s), S_OK);
    Put(s.get(), data);
  }
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  // Overwrites 10 bytes of committed data. The committed cluster is not changed in place: its
  // content moves to a new cluster, which sub's table must then name.
  reopen([&](IStream* s) { Put(s, Bytes(10, 2)); });
  std::copy_n(Bytes(10, 2).begin(), 10, data.begin());
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);  // the old first cluster is free from here on
  {
    Ref<IStream> filler;  // takes the freed clusters
    ASSERT_EQ(f.root->CreateStream(L"filler", 0, 0, 0, &filler), S_OK);
    // Twenty clusters of other data, enough to land on the freed one. If sub's table still named
    // the old cluster, the final read would return filler bytes.
    Put(filler.get(), Bytes(20000, 3));
  }
  reopen([&](IStream* s) { EXPECT_EQ(Get(s), data); });
}

TEST(StorageObjects, CorruptTableFailsToOpenWithABootLogLine) {
  ComFile f;
  {
    Ref<IStorage> sub;
    ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &sub), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(sub->CreateStream(L"s", 0, 0, 0, &s), S_OK);
  }
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  // Break the count check of sub's table in the file.
  ImageNode image;
  ASSERT_EQ(f.Image(image), "");
  bool broken = false;
  // Clusters start at 0x200 and are 1024 bytes apart, so this visits the start of each one, where
  // a table begins.
  for (size_t off = 0x200; off + 8 <= f.bytes->data.size(); off += 1024) {
    uint8_t* p = f.bytes->data.data() + off;
    // Recognizes sub's table by its content: a count of 1, then the negated count as a check
    // (0xFFFFFFFF for 1), then the 16-bit name "s".
    if (ORV::Storage::GetU32(p) == 1 && ORV::Storage::GetU32(p + 4) == uint32_t(-1) && p[8] == 's' && p[9] == 0 &&
        p[10] == 0) {
      // Clearing one byte is enough: the check value is no longer the negated count.
      p[4] = 0;
      broken = true;
    }
  }
  // Without a match nothing would have been damaged, and the open below would prove nothing.
  ASSERT_TRUE(broken);
  BootLog log;
  Ref<IStorage> sub;
  EXPECT_EQ(f.root->OpenStorage(L"sub", nullptr, 0, nullptr, 0, &sub), STG_E_INSUFFICIENTMEMORY);
  EXPECT_FALSE(sub);
  EXPECT_NE(log.Text().find(L"ORVBOOTLOG: XORV: Error reading Storage Entry Table"), std::wstring::npos);
}

TEST(StorageObjects, LockBytesQueries) {
  // Runs the same calls against a lock bytes with and without the extra value and mapping calls.
  // Without them the storage and stream must answer with defaults instead of failing.
  for (bool extension : {false, true}) {
    ComFile f(10, extension);
    f.lockBytes->value = 42;
    Ref<IStorage> sub;
    ASSERT_EQ(f.root->CreateStorage(L"sub", 0, 0, 0, &sub), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(sub->CreateStream(L"s", 0, 0, 0, &s), S_OK);
    Put(s.get(), Bytes(3000, 1));
    Ref<IORVStorage> root, storage;
    Ref<IORVStream> stream;
    ASSERT_EQ(f.root->QueryInterface(iid_of_v<IORVStorage>, reinterpret_cast<void**>(&root)), S_OK);
    ASSERT_EQ(sub->QueryInterface(iid_of_v<IORVStorage>, reinterpret_cast<void**>(&storage)), S_OK);
    ASSERT_EQ(s->QueryInterface(iid_of_v<IORVStream>, reinterpret_cast<void**>(&stream)), S_OK);

    const HRESULT valueResult = extension ? S_OK : S_FALSE;
    const DWORD value = extension ? 42 : 0;
    // Neither 42 nor 0, so a call that left the variable alone would be noticed.
    DWORD v = 7;
    EXPECT_EQ(root->GetLockBytesValue(&v), valueResult);
    EXPECT_EQ(v, value);
    EXPECT_EQ(stream->GetLockBytesValue(&v), valueResult);
    EXPECT_EQ(v, value);
    // Set through the sub-storage, then through the root: both reach the same lock bytes, so the
    // last value, 9, stays. Without the extension the calls still succeed, but 42 remains.
    EXPECT_EQ(storage->SetLockBytesValue(5), S_OK);
    EXPECT_EQ(root->SetLockBytesValue(9), S_OK);
    EXPECT_EQ(f.lockBytes->value, extension ? 9u : 42u);

    const ULONG before = f.lockBytes->Count();
    Ref<ILockBytes> lb;
    ASSERT_EQ(storage->GetLockBytes(&lb), S_OK);
    EXPECT_EQ(static_cast<void*>(lb.get()), static_cast<void*>(static_cast<ILockBytes*>(f.lockBytes)));
    // The caller gets a reference of its own, which the Ref gives back.
    EXPECT_EQ(f.lockBytes->Count(), before + 1);
    Ref<ILockBytes> lb2;
    ASSERT_EQ(stream->GetLockBytes(&lb2), S_OK);
    EXPECT_EQ(lb2.get(), lb.get());

    // Mapping: only a lock bytes that maps, and only within one cluster.
    void* p = reinterpret_cast<void*>(1);
    // The extension alone does not help while the lock bytes declines to map. The answer is
    // S_FALSE and a null pointer, telling the caller to read instead.
    EXPECT_EQ(stream->MapRange(Size(10), Size(100), &p), S_FALSE);
    EXPECT_EQ(p, nullptr);
    f.lockBytes->canMap = true;
    // Bytes 1000 to 1099 span the boundary at 1024, and neighbouring clusters need not be adjacent
    // in the file.
    EXPECT_EQ(stream->MapRange(Size(1000), Size(100), &p), S_FALSE);  // crosses a cluster end
    EXPECT_EQ(p, nullptr);
    if (extension) {
      // Bytes 2100 to 2149 lie inside the third cluster, 2048 to 3071, so they can be mapped.
      ASSERT_EQ(stream->MapRange(Size(2100), Size(50), &p), S_OK);
      EXPECT_EQ(std::memcmp(p, Bytes(3000, 1).data() + 2100, 50), 0);
    }
  }
}

// A lock bytes that fails every write after the first N, at every N of a workload that ends in
// a commit: whatever fails, the file still names an intact copy, the state before the
// workload or, once every write went through, the state after it.
TEST(StorageObjects, FailedWriteAtAnyPointLeavesTheFileNamingAnIntactCopy) {
  // Builds and commits the state before the workload: s0 and s1 in docs with 3000 and 5000 bytes,
  // s2 in deep with 7000, and top with 10000.
  auto buildA = [](IStorage* root) {
    Ref<IStorage> docs, deep;
    ASSERT_EQ(root->CreateStorage(L"docs", 0, 0, 0, &docs), S_OK);
    ASSERT_EQ(docs->CreateStorage(L"deep", 0, 0, 0, &deep), S_OK);
    for (int i = 0; i < 3; ++i) {
      Ref<IStream> s;
      ASSERT_EQ((i == 2 ? deep : docs)->CreateStream((L"s" + std::to_wstring(i)).c_str(), 0, 0, 0, &s), S_OK);
      Put(s.get(), Bytes(3000 + 2000 * i, i));
    }
    Ref<IStream> top;
    ASSERT_EQ(root->CreateStream(L"top", 0, 0, 0, &top), S_OK);
    Put(top.get(), Bytes(10000, 9));
    // The sub-storages are released before the root's commit, the inner one first, so that their
    // own commits are part of it.
    deep.Reset();
    docs.Reset();
    top.Reset();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  };
  // Every kind of change, with results left unchecked: after a failure they fail too.
  auto modifyB = [](IStorage* root) {
    {
      Ref<IStorage> docs, deep;
      root->OpenStorage(L"docs", nullptr, 0, nullptr, 0, &docs);
      // Any open may already have failed, so each object is tested before use and the workload
      // carries on with the rest.
      if (docs) {
        Ref<IStream> s0, s1;
        docs->OpenStream(L"s0", nullptr, 0, 0, &s0);
        if (s0) {
          s0->Seek(Offset(100), STREAM_SEEK_SET, nullptr);  // the first cluster is copied
          const auto patch = Bytes(1500, 20);
          s0->Write(patch.data(), ULONG(patch.size()), nullptr);
        }
        docs->OpenStream(L"s1", nullptr, 0, 0, &s1);
        if (s1) {
          // s1 goes from 5000 bytes to 1500 and then to 5500, so the new data covers offsets that
          // the committed copy still uses.
          s1->SetSize(Size(1500));  // shrink, then write where committed bytes were
          s1->Seek(Offset(0), STREAM_SEEK_END, nullptr);
          const auto more = Bytes(4000, 21);
          s1->Write(more.data(), ULONG(more.size()), nullptr);
        }
        docs->OpenStorage(L"deep", nullptr, 0, nullptr, 0, &deep);
        // Frees the clusters of a committed stream. They must not be reused before the commit, as
        // the old copy still needs them.
        if (deep) deep->DestroyElement(L"s2");
        Ref<IStream> fresh;
        docs->CreateStream(L"fresh", 0, 0, 0, &fresh);
        if (fresh) {
          const auto data = Bytes(6000, 22);
          fresh->Write(data.data(), ULONG(data.size()), nullptr);
        }
      }
    }
    root->RenameElement(L"top", L"renamed");
    Ref<IStream> top;
    root->OpenStream(L"renamed", nullptr, 0, 0, &top);
    if (top) {
      top->Seek(Offset(5000), STREAM_SEEK_SET, nullptr);
      const auto patch = Bytes(3000, 23);
      top->Write(patch.data(), ULONG(patch.size()), nullptr);
    }
    // Released first, so that no stream of the root is still open when it commits.
    top.Reset();
    root->Commit(STGC_DEFAULT);
  };

  ImageNode a, b;
  uint64_t total = 0;
  {
    // A run without failures supplies both reference images and the number of writes the workload
    // makes, which sets the range of the loop below.
    ComFile f;
    buildA(f.root.get());
    ASSERT_EQ(f.Image(a), "");
    const uint64_t start = f.bytes->writes;
    modifyB(f.root.get());
    total = f.bytes->writes - start;
    ASSERT_EQ(f.Image(b), "");
    // The two states must differ, or the comparisons below could not tell them apart.
    ASSERT_NE(a, b);
  }
  // Guards against a workload so small that it would hardly have any points of failure to try.
  ASSERT_GT(total, 20u);
  // Includes n == total on purpose. With a total of 30 there are 31 runs: n = 0 fails the very
  // first write, n = 29 the last, and n = 30 none.
  for (uint64_t n = 0; n <= total; ++n) {
    ComFile f;
    buildA(f.root.get());
    // Counted from the writes already made, so building the first state always succeeds and only
    // the workload can fail.
    f.bytes->failAfter = static_cast<int64_t>(f.bytes->writes + n);
    {
      BootLog quiet;
      modifyB(f.root.get());
    }
    ImageNode image;
    ASSERT_EQ(f.Image(image), "") << "failure at write " << n;
    // Even when just the last write fails, the old state is expected: that write is the one that
    // switches the file to the new copy.
    if (n < total)
      EXPECT_EQ(image, a) << "failure at write " << n;
    else
      EXPECT_EQ(image, b);
    // Releasing the root may fail and log again, as the lock bytes still refuses writes. The
    // explicit Reset makes that happen while the log is captured; left to f's destructor, it would
    // come after quiet is gone.
    BootLog quiet;
    f.root.Reset();
  }
}

}  // namespace
}  // namespace storage_test

// Random sequences of storage, stream and enumerator calls on one compound file with
// 1024-byte clusters, driving the allocator, copy-on-write and the commits. At the end every
// object is released (each storage commits), the root commits, and the file must hold an
// intact copy whose tree equals what the objects read back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/storage/orv_storage.h"
#include "tests/foundation/storage/cf_reader.h"
#include "tests/foundation/storage/memory_lock_bytes.h"

namespace {

// The fuzz input becomes a repeatable sequence of calls: each turn of the loop draws an operation,
// a storage and a name from this reader, then the arguments that operation needs. Objects the
// calls hand out collect in lists of storages, streams and enumerators, from which later turns
// pick. When the bytes run out, everything but the root is released and the root commits. The
// committed bytes are then parsed separately and compared with the tree walked through the
// interfaces.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  // Gives 0 once the input is used up, so an operation begun on the last byte still gets all its
  // arguments.
  uint32_t Byte() { return p_ == end_ ? 0 : *p_++; }
  uint32_t Word() { return Byte() | (Byte() << 8); }
  template <class T>
  T* Pick(std::vector<T*>& v) {
    // An empty list consumes no byte and gives null, which callers picking streams or enumerators
    // must test for.
    return v.empty() ? nullptr : v[Byte() % v.size()];
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Few names, two differing only in case, so that calls often meet an existing element. The loop's
// `% 5` must match the count.
const WCHAR* const kNames[] = {L"a", L"b", L"c", L"A", L"dd"};

LARGE_INTEGER Offset(int64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}
ULARGE_INTEGER Size(uint64_t v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

// Gives up the list's reference and its slot together; `i` must be a valid index.
template <class T>
void Drop(std::vector<T*>& v, size_t i) {
  v[i]->Release();
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
}

// Rewinds first because the stream's position may be anywhere. A failing read simply ends the
// loop, leaving the bytes gathered so far.
std::vector<uint8_t> ReadAll(IStream* s) {
  std::vector<uint8_t> out;
  if (FAILED(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr))) std::abort();
  uint8_t buf[4096];
  ULONG n = 0;
  while (s->Read(buf, sizeof buf, &n) == S_OK && n > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

std::u16string U16(const WCHAR* t) {
  std::u16string out;
  for (; *t; ++t) out.push_back(static_cast<char16_t>(*t));
  return out;
}

// Walks the storage depth first, opening every element by its enumerated name. The class ids come
// from the parent's enumeration, so the returned node's own is not filled in here.
storage_test::ImageNode Tree(IStorage* storage) {
  storage_test::ImageNode node;
  node.storage = true;
  IEnumSTATSTG* e = nullptr;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &e))) std::abort();
  STATSTG st;
  ULONG n = 0;
  while (e->Next(1, &st, &n) == S_OK && n == 1) {
    auto& child = node.children[storage_test::Key(st.type == STGTY_STORAGE, U16(st.pwcsName))];
    std::memcpy(child.classId, &st.clsid, 16);
    if (st.type == STGTY_STREAM) {
      IStream* s = nullptr;
      if (FAILED(storage->OpenStream(st.pwcsName, nullptr, 0, 0, &s))) std::abort();
      child.bytes = ReadAll(s);
      s->Release();
    } else {
      IStorage* sub = nullptr;
      if (FAILED(storage->OpenStorage(st.pwcsName, nullptr, 0, nullptr, 0, &sub))) std::abort();
      // Assigning the subtree replaces the whole child, so its class id is kept aside and put back
      // afterwards.
      uint8_t id[16];
      std::memcpy(id, child.classId, 16);
      child = Tree(sub);
      std::memcpy(child.classId, id, 16);
      sub->Release();
    }
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
  return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  std::wstringstream sink;
  // `sink` is local, so the old buffer has to be restored before returning, or wcerr would keep a
  // dangling pointer.
  std::wstreambuf* old = std::wcerr.rdbuf(sink.rdbuf());

  auto bytes = std::make_shared<storage_test::MemoryBytes>();
  auto* lockBytes = storage_test::MemoryLockBytes::Make(bytes);
  IStorage* root = nullptr;
  if (FAILED(ORVStorage::CreateOnLockBytes(lockBytes, &root, 10))) std::abort();
  std::vector<IStorage*> storages{root};
  // The list and `root` each hold a reference; both are released at the end.
  root->AddRef();
  std::vector<IStream*> streams;
  std::vector<IEnumSTATSTG*> enums;
  // The bytes streams are written from, made once (filled per input, its 64 K steps, each
  // counted by the coverage, cost more than most inputs' calls) and never changed: reads go to
  // a buffer of their own, so that every input writes the same bytes.
  static std::vector<uint8_t> readInto(65536);
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(65536);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
    return b;
  }();
  int copies = 0;

  Input in(data, size);
  while (!in.Empty()) {
    const uint32_t op = in.Byte() % 20;
    // Never null: the root stays at index 0 throughout the loop.
    IStorage* st = in.Pick(storages);
    const WCHAR* name = kNames[in.Byte() % 5];
    switch (op) {
      case 0:
      case 1: {
        IStream* s = nullptr;
        const HRESULT hr = op == 0 ? st->CreateStream(name, (in.Byte() & 1) ? STGM_CREATE : 0, 0, 0, &s)
                                   : st->OpenStream(name, nullptr, 0, 0, &s);
        if (SUCCEEDED(hr)) streams.push_back(s);
        break;
      }
      case 2:
      case 3: {
        IStorage* sub = nullptr;
        const HRESULT hr = op == 2 ? st->CreateStorage(name, (in.Byte() & 1) ? STGM_CREATE : 0, 0, 0, &sub)
                                   : st->OpenStorage(name, nullptr, 0, nullptr, 0, &sub);
        if (SUCCEEDED(hr)) storages.push_back(sub);
        break;
      }
      case 4:
      case 5: {
        if (IStream* s = in.Pick(streams)) {
          // At most 19999 bytes; with a start offset up to 255 a write ends by byte 20254, well
          // inside the 65536-byte buffer.
          const ULONG n = in.Word() % 20000;
          ULONG done = 0;
          if (op == 4)
            s->Write(buffer.data() + in.Byte(), n, &done);
          else
            s->Read(readInto.data(), std::min<ULONG>(n, 65536), &done);
        }
        break;
      }
      case 6:
        if (IStream* s = in.Pick(streams)) {
          const DWORD origin = in.Byte() % 4;
          const int64_t word = in.Word();
          // From the start, offsets are even, 0 to 131070; otherwise they run from -20000 to
          // 19999, so a word of 50000 gives -10000. Origin 3 is not a valid one and tries the
          // error path.
          const int64_t offset = origin == STREAM_SEEK_SET ? word * 2 : word % 40000 - 20000;
          s->Seek(Offset(offset), origin, nullptr);
        }
        break;
      case 7:
        if (IStream* s = in.Pick(streams)) s->SetSize(Size(in.Word() * 2));
        break;
      case 8:
        if (IStream* s = in.Pick(streams)) {
          IStream* c = nullptr;
          if (SUCCEEDED(s->Clone(&c))) streams.push_back(c);
        }
        break;
      case 9:
        st->DestroyElement(name);
        break;
      case 10:
        st->RenameElement(name, kNames[in.Byte() % 5]);
        break;
      case 11:
      case 12:
        st->Commit(STGC_DEFAULT);
        break;
      case 13:
        if (!streams.empty()) Drop(streams, in.Byte() % streams.size());
        break;
      case 14:
        // Skips index 0: with three storages open, the index is 1 or 2.
        if (storages.size() > 1) Drop(storages, 1 + in.Byte() % (storages.size() - 1));
        break;
      case 15:
        // Copies can multiply the tree's size, so an input gets at most three attempts, failed
        // ones included. Source and destination may be the same storage.
        if (copies < 3) {
          ++copies;
          st->CopyTo(0, nullptr, nullptr, in.Pick(storages));
        }
        break;
      case 16: {
        IEnumSTATSTG* e = nullptr;
        // Enumerators stay open while later operations change the storage beneath them.
        if (SUCCEEDED(st->EnumElements(0, nullptr, 0, &e))) enums.push_back(e);
        break;
      }
      case 17:
        if (IEnumSTATSTG* e = in.Pick(enums)) {
          STATSTG out[3];
          ULONG n = 0;
          e->Next(in.Byte() % 4, out, &n);
          // The caller owns each returned name, and only the first `n` entries are filled.
          for (ULONG k = 0; k < n; ++k) CoTaskMemFree(out[k].pwcsName);
        }
        break;
      case 18:
        if (IStream* s = in.Pick(streams)) {
          IStream* to = in.Pick(streams);
          if (to) s->CopyTo(to, Size(in.Word() % 20000), nullptr, nullptr);
        }
        break;
      case 19: {
        const CLSID id = {in.Byte(), 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
        st->SetClass(id);
        FILETIME t{in.Byte(), 1};
        st->SetElementTimes(name, &t, nullptr, &t);
        STATSTG stat;
        // An odd byte asks for no name (STATFLAG_NONAME); freeing the null pointer is then
        // harmless.
        if (SUCCEEDED(st->Stat(&stat, in.Byte() & 1))) CoTaskMemFree(stat.pwcsName);
        break;
      }
    }
  }

  while (!enums.empty()) Drop(enums, enums.size() - 1);
  while (!streams.empty()) Drop(streams, streams.size() - 1);
  while (storages.size() > 1) Drop(storages, storages.size() - 1);
  // One more element, so that this commit writes even when nothing else changed.
  IStream* last = nullptr;
  // No name in kNames matches this one, so it cannot collide with an element created by the loop.
  if (FAILED(root->CreateStream(L"last", STGM_CREATE, 0, 0, &last))) std::abort();
  last->Release();
  if (root->Commit(STGC_DEFAULT) != S_OK) std::abort();
  storage_test::ImageNode image;
  // Parses the raw bytes without going through the storage objects; an empty text means no defect
  // was found.
  const std::string defect = storage_test::ImageReader(bytes->data).Read(image);
  if (!defect.empty()) {
    std::fprintf(stderr, "file not intact: %s\n", defect.c_str());
    std::abort();
  }
  // Only the children are compared, because Tree leaves the top node's class id unset while
  // operation 19 may have set one on the root.
  if (!(Tree(root).children == image.children)) {
    std::fprintf(stderr, "the file and the objects disagree\n");
    std::abort();
  }
  Drop(storages, 0);
  root->Release();
  lockBytes->Release();
  std::wcerr.rdbuf(old);
  return 0;
}

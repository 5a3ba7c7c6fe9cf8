// The element-table load of OpenStorage, the compound file's one read path: the input
// replaces the table of a committed sub-storage "src" (children x: a 3000-byte stream, y: a
// storage holding a 100-byte stream z, w: an empty stream) and the storage is opened again.
// What loads is then used: every stream is read, written and resized, every storage opened
// (three levels deep), one element destroyed, and everything committed.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>

#include "foundation/storage/orv_storage.h"
#include "tests/foundation/storage/memory_lock_bytes.h"

using namespace ORV::Storage;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

LARGE_INTEGER Offset(int64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

void Write(IStorage* st, const WCHAR* name, size_t n) {
  IStream* s = nullptr;
  if (FAILED(st->CreateStream(name, 0, 0, 0, &s))) return;
  const auto data = Bytes(n, static_cast<uint8_t>(n));
  if (n) s->Write(data.data(), static_cast<ULONG>(n), nullptr);
  s->Release();
}

void Use(IStorage* storage, int depth) {
  IEnumSTATSTG* e = nullptr;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &e))) return;
  STATSTG st;
  ULONG n = 0;
  std::wstring first;
  while (e->Next(1, &st, &n) == S_OK && n == 1) {
    if (first.empty() && st.pwcsName) first = st.pwcsName;
    if (st.type == STGTY_STREAM) {
      IStream* s = nullptr;
      if (SUCCEEDED(storage->OpenStream(st.pwcsName, nullptr, 0, 0, &s))) {
        std::vector<uint8_t> buf(4096);
        ULONG read = 0;
        while (SUCCEEDED(s->Read(buf.data(), static_cast<ULONG>(buf.size()), &read)) && read > 0) {
        }
        s->Seek(Offset(static_cast<int64_t>(st.cbSize.QuadPart / 3)), STREAM_SEEK_SET, nullptr);
        s->Write(buf.data(), 1500, nullptr);
        ULARGE_INTEGER half;
        half.QuadPart = st.cbSize.QuadPart / 2;
        s->SetSize(half);
        s->Release();
      }
    } else if (depth < 3) {
      IStorage* sub = nullptr;
      if (SUCCEEDED(storage->OpenStorage(st.pwcsName, nullptr, 0, nullptr, 0, &sub))) {
        Use(sub, depth + 1);
        sub->Release();
      }
    }
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
  if (!first.empty()) storage->DestroyElement(first.c_str());
  Write(storage, L"new", 2000);
  storage->Commit(STGC_DEFAULT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Damaged tables write boot-log lines; keep them out of the fuzzer's output.
  std::wstringstream sink;
  std::wstreambuf* old = std::wcerr.rdbuf(sink.rdbuf());

  auto bytes = std::make_shared<storage_test::MemoryBytes>();
  auto* lockBytes = storage_test::MemoryLockBytes::Make(bytes);
  IStorage* root = nullptr;
  if (SUCCEEDED(ORVStorage::CreateOnLockBytes(lockBytes, &root, 10))) {
    IStorage* src = nullptr;
    if (SUCCEEDED(root->CreateStorage(L"src", 0, 0, 0, &src))) {
      Write(src, L"x", 3000);
      IStorage* y = nullptr;
      if (SUCCEEDED(src->CreateStorage(L"y", 0, 0, 0, &y))) {
        Write(y, L"z", 100);
        y->Release();
      }
      Write(src, L"w", 0);
      src->Release();
    }
    Write(root, L"other", 5000);
    root->Commit(STGC_DEFAULT);

    // Put the input where src's table is.
    auto* storage = static_cast<ORVStorage*>(root);
    {
      std::lock_guard<std::recursive_mutex> lock(storage->Node()->Allocator().Mutex());
      std::shared_ptr<Element> e = storage->Node()->Find(u"src", kTypeStorage);
      if (e && e->node.expired()) {
        ElementStream raw(&storage->Node()->Allocator(), e, storage->Node());
        raw.SetSize(size);
        raw.Seek(0, 0, nullptr);
        if (size) raw.Write(data, static_cast<ULONG>(size), nullptr);
      }
    }
    if (SUCCEEDED(root->OpenStorage(L"src", nullptr, 0, nullptr, 0, &src))) {
      Use(src, 0);
      src->Release();
    }
    root->Commit(STGC_DEFAULT);
    root->Release();
  }
  lockBytes->Release();
  std::wcerr.rdbuf(old);
  return 0;
}

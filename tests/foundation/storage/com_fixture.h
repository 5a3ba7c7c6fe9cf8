/*
 * Sets up a storage over bytes in memory and offers two independent views of it. One parses the
 * raw bytes, the other walks the live objects through their interfaces, and both produce the same
 * node type, so they can be compared. The remaining helpers make repeatable data and move it in
 * and out of streams.
 */
#pragma once
// Storage objects over an in-memory lock bytes, and helpers that read a whole tree back
// through the interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/storage/orv_storage.h"
#include "tests/foundation/storage/cf_reader.h"
#include "tests/foundation/storage/memory_lock_bytes.h"

namespace storage_test {

// Holds one reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over the caller's reference without adding one; copying is disabled because two holders
  // would release it twice.
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Releases the held object first, so reuse as an output argument does not leak. Merely taking
  // the address therefore empties the holder.
  T** operator&() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct ComFile {
  std::shared_ptr<MemoryBytes> bytes = std::make_shared<MemoryBytes>();
  MemoryLockBytes* lockBytes;
  Ref<IStorage> root;

  explicit ComFile(uint32_t shift = 10, bool extension = false) {
    lockBytes = MemoryLockBytes::Make(bytes, extension);
    EXPECT_EQ(ORVStorage::CreateOnLockBytes(lockBytes, &root, shift), S_OK);
  }
  ~ComFile() {
    // The root goes before the lock bytes under it. Left to the member destructor, it would be
    // released after them.
    root.Reset();
    lockBytes->Release();
  }
  // The file as the selector names it.
  std::string Image(ImageNode& out) const { return ImageReader(bytes->data).Read(out); }
};

inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The same seed gives the same bytes, and a shorter result is a prefix of a longer one. Seed 0
  // starts at 7, because this generator would stay at zero forever.
  uint32_t x = seed * 2654435761u + 7;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 3);
  }
  return v;
}

inline void Put(IStream* s, const std::vector<uint8_t>& data) {
  ULONG written = 0;
  ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), &written), S_OK);
  ASSERT_EQ(written, data.size());
}

inline LARGE_INTEGER Offset(int64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}
inline ULARGE_INTEGER Size(uint64_t v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

// Rewinds first, so the result is the full content wherever the position stood; the position ends
// up behind the last byte. A successful read of 0 bytes marks the end.
inline std::vector<uint8_t> Get(IStream* s) {
  EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  std::vector<uint8_t> out;
  uint8_t buf[4096];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = s->Read(buf, sizeof buf, &read);
    EXPECT_EQ(hr, S_OK);
    if (read == 0 || hr != S_OK) break;
    out.insert(out.end(), buf, buf + read);
  }
  return out;
}

inline std::u16string U16(const WCHAR* text) {
  std::u16string out;
  for (const WCHAR* p = text; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// The tree below a storage, read through fresh objects.
inline ImageNode ReadTree(IStorage* storage) {
  ImageNode node;
  node.storage = true;
  Ref<IEnumSTATSTG> e;
  EXPECT_EQ(storage->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st;
  ULONG fetched = 0;
  while (e->Next(1, &st, &fetched) == S_OK && fetched == 1) {
    ImageNode& child = node.children[Key(st.type == STGTY_STORAGE, U16(st.pwcsName))];
    std::memcpy(child.classId, &st.clsid, 16);
    if (st.type == STGTY_STREAM) {
      Ref<IStream> s;
      EXPECT_EQ(storage->OpenStream(st.pwcsName, nullptr, STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
      if (s) child.bytes = Get(s.get());
      // The size reported by the enumeration must agree with the bytes actually read.
      EXPECT_EQ(child.bytes.size(), st.cbSize.QuadPart);
    } else {
      Ref<IStorage> sub;
      EXPECT_EQ(storage->OpenStorage(st.pwcsName, nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub), S_OK);
      if (sub) {
        const uint8_t* id = child.classId;
        uint8_t keep[16];
        // Assigning the subtree replaces the whole node, and its class id comes back zeroed, so
        // the enumerated id is saved and put back.
        std::memcpy(keep, id, 16);
        child = ReadTree(sub.get());
        std::memcpy(child.classId, keep, 16);
      }
    }
    // The name belongs to the caller and is freed only here, after the open calls that still need
    // it.
    CoTaskMemFree(st.pwcsName);
  }
  return node;
}

}  // namespace storage_test

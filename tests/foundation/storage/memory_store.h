#pragma once
// An in-memory byte store for compound-file tests: the bytes live in a shared buffer that the
// test keeps after the file has taken the store, every write is counted, and a store can be
// told to fail every write after the first N.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/storage/cf_allocator.h"

namespace storage_test {

struct MemoryBytes {
  std::vector<uint8_t> data;
  uint64_t writes = 0;     // WriteAt calls
  uint64_t flushes = 0;
  uint64_t sizeCalls = 0;  // SetSize calls
  int64_t failAfter = -1;  // >= 0: every WriteAt after this many fails
  HRESULT failure = STG_E_WRITEFAULT;
  std::wstring name;
  struct Write_ {
    uint64_t offset;
    uint32_t count;
  };
  std::vector<Write_> log;  // every successful write

  // Performs one write, honouring the failure setting.
  HRESULT Write(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    const uint64_t index = writes++;
    if (failAfter >= 0 && index >= static_cast<uint64_t>(failAfter)) return failure;
    if (offset + count > data.size()) data.resize(offset + count);
    if (count) std::memcpy(data.data() + offset, buffer, count);
    *written = count;
    log.push_back(Write_{offset, count});
    return S_OK;
  }
  HRESULT Read(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) const {
    *read = 0;
    if (offset >= data.size()) return S_OK;
    const uint64_t n = std::min<uint64_t>(count, data.size() - offset);
    if (n) std::memcpy(buffer, data.data() + offset, n);
    *read = static_cast<uint32_t>(n);
    return S_OK;
  }
};

class MemoryStore final : public ORV::Storage::ByteStore {
 public:
  explicit MemoryStore(std::shared_ptr<MemoryBytes> bytes) : bytes_(std::move(bytes)) {}
  HRESULT ReadAt(uint64_t offset, void* buffer, ULONG count, ULONG* read) override {
    return bytes_->Read(offset, buffer, count, read);
  }
  HRESULT WriteAt(uint64_t offset, const void* buffer, ULONG count, ULONG* written) override {
    return bytes_->Write(offset, buffer, count, written);
  }
  HRESULT Flush() override {
    ++bytes_->flushes;
    return S_OK;
  }
  HRESULT SetSize(uint64_t size) override {
    ++bytes_->sizeCalls;
    bytes_->data.resize(size);
    return S_OK;
  }
  bool Name(std::wstring& name) override {
    name = bytes_->name;
    return !name.empty();
  }

 private:
  std::shared_ptr<MemoryBytes> bytes_;
};

}  // namespace storage_test

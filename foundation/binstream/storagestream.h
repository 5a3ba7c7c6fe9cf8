#pragma once
// Binary streams over a structured-storage stream (IStream), as the module stores its state
// inside the host document.
//
// StorageStreamBuf is a byte stream buffer over an IStream with one 1024-byte buffer, used as
// the get area (bytes read) or the put area (bytes to write). Reads fetch up to 1024 bytes at
// once; writes are collected and written when the buffer is full, on a seek outside it, on a
// flush and on destruction. Position queries, and moves inside the buffered data, do not touch
// the storage stream. Offsets are the storage stream's absolute offsets.
//
// A buffer is unattached or attached to exactly one stream (holding one reference); it attaches
// once and detaches when it is destroyed (writing pending bytes first).
#include <cstdint>
#include <streambuf>

#include <windows.h>

#include "foundation/binstream/binstream.h"

namespace ORV {

class StorageStreamBuf : public std::streambuf {
 public:
  static constexpr size_t kBufferSize = 1024;
  // Access bits derived from the stream's STATSTG grfMode & 3.
  static constexpr uint32_t kMayRead = 1;
  static constexpr uint32_t kMayWrite = 2;

  StorageStreamBuf() noexcept;
  StorageStreamBuf(const StorageStreamBuf&) = delete;
  StorageStreamBuf& operator=(const StorageStreamBuf&) = delete;
  ~StorageStreamBuf() override;

  // Attaches to the stream: fails when already attached, for a null stream, or when the
  // stream's Stat or its current offset cannot be had. Takes one reference.
  bool Attach(IStream* stream) noexcept;
  bool IsAttached() const noexcept { return attached_; }
  uint32_t Mode() const noexcept { return mode_; }

  // Writes pending bytes, releases the stream and detaches; for the owning stream's
  // destruction.
  void Detach() noexcept;

 protected:
  int sync() override;
  int_type underflow() override;
  int_type overflow(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  int64_t LogicalPosition() const noexcept;
  pos_type SeekTo(int64_t target);
  pos_type StreamSeek(int64_t offset, DWORD origin);

  IStream* stream_ = nullptr;
  uint32_t mode_ = 0;
  bool attached_ = false;
  // The storage offset of the buffer: for the put area the offset of its first byte, for the
  // get area the offset just after its last byte.
  int64_t position_ = 0;
  // The furthest byte written into the put area, kept when the put position moves back.
  int32_t highWater_ = 0;
  char buffer_[kBufferSize];
};

// The input and the output side; each stream uses its own buffer.
class StorageInStreamBuf : public StorageStreamBuf {};
class StorageOutStreamBuf : public StorageStreamBuf {};

namespace detail {
struct StorageOutBufHolder {
  StorageOutStreamBuf storageBuffer_;
};
struct StorageInBufHolder {
  StorageInStreamBuf storageBuffer_;
};
}  // namespace detail

// An ORV::BinOStream over an IStream. Status 4 when the stream cannot be attached; the owner
// then writes its header word. Destruction writes the pending bytes and releases the stream.
class StorageBinOStreamLite : private detail::StorageOutBufHolder, public BinOStream {
 public:
  explicit StorageBinOStreamLite(IStream* stream) noexcept;
  ~StorageBinOStreamLite() override;
};

// An ORV::BinIStream over an IStream; construction attaches and reads the header word.
class StorageBinIStreamLite : private detail::StorageInBufHolder, public BinIStream {
 public:
  explicit StorageBinIStreamLite(IStream* stream) noexcept;
  ~StorageBinIStreamLite() override;
};

}  // namespace ORV

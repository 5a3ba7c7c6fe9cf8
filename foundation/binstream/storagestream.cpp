/*
 * Turns an IStream into a C++ stream buffer whose single array holds either bytes read ahead or
 * bytes waiting to be written. underflow fills the array and overflow opens it for writing; both
 * call sync first, so the old contents are settled before the array changes role. position_
 * follows the storage stream's own offset, and the caller's position is worked out from it and the
 * area pointers. The two stream classes at the end attach the buffer on construction and detach it
 * on destruction.
 */
#include "foundation/binstream/storagestream.h"

#include <algorithm>
#include <cstring>

namespace ORV {

StorageStreamBuf::StorageStreamBuf() noexcept {
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
}

StorageStreamBuf::~StorageStreamBuf() { Detach(); }

// Everything that can fail happens before AddRef, so a refused attach leaves the buffer unchanged
// and takes no reference.
bool StorageStreamBuf::Attach(IStream* stream) noexcept {
  if (attached_ || stream == nullptr) return false;
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER here{};
  // A zero move from the current offset only asks where the stream stands, which need not be its
  // start.
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &here))) return false;
  stream->AddRef();
  stream_ = stream;
  attached_ = true;
  // STGM_READ is 0, so the access is a value and not a set of bits; 3 matches no case and leaves a
  // buffer that can neither read nor write.
  switch (stat.grfMode & 3) {
    case STGM_READ: mode_ = kMayRead; break;
    case STGM_WRITE: mode_ = kMayWrite; break;
    case STGM_READWRITE: mode_ = kMayRead | kMayWrite; break;
    default: mode_ = 0; break;
  }
  position_ = static_cast<int64_t>(here.QuadPart);
  highWater_ = 0;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return true;
}

// Only a put area is synced; bytes read ahead are dropped without moving the storage stream back.
// Exceptions end here because the method is noexcept. A second call does nothing.
void StorageStreamBuf::Detach() noexcept {
  if (!attached_) return;
  if (pbase() != nullptr) {
    try {
      sync();
    } catch (...) {
    }
  }
  stream_->Release();
  stream_ = nullptr;
  attached_ = false;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
}

// With 1024 bytes fetched from offset 0, position_ is 1024; after 10 of them are consumed the
// answer is 1024 - 1014 = 10.
int64_t StorageStreamBuf::LogicalPosition() const noexcept {
  if (pbase() != nullptr) return position_ + (pptr() - pbase());
  if (eback() != nullptr) return position_ - (egptr() - gptr());
  return position_;
}

// Empties whichever area is open and leaves the storage stream at the logical position. For
// example, 50 bytes written at offset 100 and a put position moved back to 120 give put 20 and
// count 50: all 50 bytes are written, then the stream is moved from 150 to 120.
int StorageStreamBuf::sync() {
  if (!attached_) return pbase() != nullptr || eback() != nullptr ? -1 : 0;
  if (pbase() != nullptr) {
    const int64_t put = pptr() - pbase();
    const int64_t count = std::max<int64_t>(put, highWater_);
    const int64_t start = position_;
    highWater_ = 0;
    setp(nullptr, nullptr);
    if (count > 0) {
      ULONG written = 0;
      const HRESULT hr = stream_->Write(buffer_, static_cast<ULONG>(count), &written);
      position_ += written;
      if (FAILED(hr) || written != static_cast<ULONG>(count)) return -1;
    }
    // A put position moved back inside the buffer stays the logical position.
    if (put < count && StreamSeek(start + put, STREAM_SEEK_SET) == pos_type(off_type(-1))) return -1;
    return 0;
  }
  if (eback() != nullptr) {
    // The storage stream is ahead of the reader by the unread bytes, so it is moved back by that
    // number.
    const int64_t unread = egptr() - gptr();
    setg(nullptr, nullptr, nullptr);
    if (unread > 0) {
      LARGE_INTEGER move{};
      move.QuadPart = -unread;
      ULARGE_INTEGER now{};
      if (FAILED(stream_->Seek(move, STREAM_SEEK_CUR, &now))) return -1;
      position_ = static_cast<int64_t>(now.QuadPart);
    }
  }
  return 0;
}

StorageStreamBuf::int_type StorageStreamBuf::underflow() {
  if (!attached_ || (mode_ & kMayRead) == 0) return traits_type::eof();
  if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Pending writes must reach the storage stream before it is read, as both directions use the
  // same array.
  if (sync() == -1) return traits_type::eof();
  ULONG got = 0;
  const HRESULT hr = stream_->Read(buffer_, static_cast<ULONG>(kBufferSize), &got);
  // Keeps the get area inside buffer_ whatever count the stream reports.
  got = std::min<ULONG>(got, static_cast<ULONG>(kBufferSize));
  position_ += got;  // the storage stream's offset, also after a failed read
  if (FAILED(hr) || got == 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + got);
  return traits_type::to_int_type(*gptr());
}

// Runs when the put area is full or not yet open. An eof argument stores nothing and still answers
// success through not_eof.
StorageStreamBuf::int_type StorageStreamBuf::overflow(int_type c) {
  if (!attached_ || (mode_ & kMayWrite) == 0) return traits_type::eof();
  if (sync() == -1) return traits_type::eof();
  setp(buffer_, buffer_ + kBufferSize);
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

StorageStreamBuf::pos_type StorageStreamBuf::StreamSeek(int64_t offset, DWORD origin) {
  LARGE_INTEGER move{};
  move.QuadPart = offset;
  ULARGE_INTEGER now{};
  if (FAILED(stream_->Seek(move, origin, &now))) return pos_type(off_type(-1));
  position_ = static_cast<int64_t>(now.QuadPart);
  return pos_type(off_type(position_));
}

StorageStreamBuf::pos_type StorageStreamBuf::SeekTo(int64_t target) {
  if (target < 0) return pos_type(off_type(-1));
  if (pbase() != nullptr) {
    // Moving back must not lose bytes already written beyond the new put position, so the furthest
    // point is kept for sync to write.
    highWater_ = std::max<int32_t>(highWater_, static_cast<int32_t>(pptr() - pbase()));
    if (target >= position_ && target <= position_ + highWater_) {
      char* base = pbase();
      char* end = epptr();
      // setp puts pptr back at the base, so that pbump can count from position_.
      setp(base, end);
      pbump(static_cast<int>(target - position_));
      return pos_type(off_type(target));
    }
  } else if (eback() != nullptr) {
    const int64_t start = position_ - (egptr() - eback());
    // position_ itself is excluded, since no byte is buffered there.
    if (target >= start && target < position_) {
      setg(eback(), eback() + (target - start), egptr());
      return pos_type(off_type(target));
    }
  }
  if (sync() == -1) return pos_type(off_type(-1));
  return StreamSeek(target, STREAM_SEEK_SET);
}

StorageStreamBuf::pos_type StorageStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode) {
  if (!attached_) return pos_type(off_type(-1));
  if (dir == std::ios_base::cur && off == 0) return pos_type(off_type(LogicalPosition()));
  if (dir == std::ios_base::end) {
    // Pending bytes may lengthen the stream, so they are written before its end is taken.
    if (sync() == -1) return pos_type(off_type(-1));
    return StreamSeek(off, STREAM_SEEK_END);
  }
  const int64_t target = dir == std::ios_base::beg ? static_cast<int64_t>(off) : LogicalPosition() + off;
  return SeekTo(target);
}

StorageStreamBuf::pos_type StorageStreamBuf::seekpos(pos_type pos, std::ios_base::openmode) {
  if (!attached_) return pos_type(off_type(-1));
  return SeekTo(static_cast<int64_t>(off_type(pos)));
}

// ---------------------------------------------------------------------------------------------

StorageBinOStreamLite::StorageBinOStreamLite(IStream* stream) noexcept : BinOStream(&storageBuffer_, false) {
  if (storageBuffer_.IsAttached())
    status = kStatusFailed;
  else if (!storageBuffer_.Attach(stream))
    status = kStatusNotAttached;
}

// Pending bytes go out here, while the BinOStream part still exists.
StorageBinOStreamLite::~StorageBinOStreamLite() { storageBuffer_.Detach(); }

StorageBinIStreamLite::StorageBinIStreamLite(IStream* stream) noexcept : BinIStream(&storageBuffer_, false) {
  if (storageBuffer_.IsAttached())
    status = kStatusFailed;
  else if (!storageBuffer_.Attach(stream))
    status = kStatusNotAttached;
  // Needs the attached buffer, so it comes after Attach; it settles the version that decides how
  // string records are read.
  ReadHeader();
}

StorageBinIStreamLite::~StorageBinIStreamLite() { storageBuffer_.Detach(); }

}  // namespace ORV

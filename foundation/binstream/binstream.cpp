/*
 * Reads and writes scalars, raw bytes and strings in little-endian form over a std::streambuf.
 * Transfers go through Write or Read, which turn a short transfer or an exception into a failed
 * status; later transfers are then refused, so a caller may make several calls and check the
 * status once at the end. On input, ReadHeader has to run before the first string, because the
 * version it finds selects the string layout. A close listener is told at most once, and then
 * forgotten.
 */
#include "foundation/binstream/binstream.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xorv.h"
#include "pl/utf16.h"

// Neither the writers nor ReadScalar swap bytes, so a big-endian build would change the stored
// format.
static_assert(std::endian::native == std::endian::little, "scalars are written as their memory image");

namespace ORV {

namespace {

// The top bit makes this negative as an int32_t, and a negative kind is how ReadString recognises
// UTF-16 text.
constexpr int32_t kStringRecordKind = static_cast<int32_t>(0x80000001u);
constexpr size_t kPayloadPiece = 64 * 1024;

}  // namespace

// Runs after the derived destructor, so a close listener is called while the buffer still exists.
BinStream::~BinStream() {
  if (ownsBuffer_) delete buffer_;
}

// ---------------------------------------------------------------------------------------------
// Output

BinOStream::BinOStream(std::streambuf* buffer, bool ownsBuffer) noexcept : BinStream(buffer, ownsBuffer) {
  // This status keeps Write, Seek and Tell from ever touching the null buffer.
  if (buffer == nullptr) status = kStatusNotAttached;
}

BinOStream::~BinOStream() {
  if (closeListener_) {
    // The member is cleared before the call, so a Close made from inside the listener does not
    // notify it again.
    IBinStreamCloseListener* listener = closeListener_;
    closeListener_ = nullptr;
    listener->OnStreamClosed();
  }
}

// Sends the bytes in pieces of at most 1 GiB, so 2.5 GiB goes out as 1, 1 and 0.5 GiB. A short
// piece or an exception leaves done below count, which sets the failed status; bytes already
// accepted by the buffer stay written. A count of zero succeeds without using the pointer.
bool BinOStream::Write(const void* bytes, size_t count) noexcept {
  if (status != kStatusGood) return false;
  if (count == 0) return true;
  size_t done = 0;
  try {
    while (done < count) {
      const std::streamsize piece = static_cast<std::streamsize>(std::min<size_t>(count - done, 1u << 30));
      const std::streamsize written = buffer_->sputn(static_cast<const char*>(bytes) + done, piece);
      if (written > 0) done += static_cast<size_t>(written);
      if (written != piece) break;
    }
  } catch (...) {
  }
  if (done != count) status = kStatusFailed;
  return done == count;
}

HRESULT BinOStream::QueryInterface(REFIID, void** ppv) noexcept {
  if (ppv) *ppv = nullptr;
  return E_NOTIMPL;
}
// The reference calls do not govern the lifetime: a Release by a client never destroys the stream.
ULONG BinOStream::AddRef() noexcept { return 1; }
ULONG BinOStream::Release() noexcept { return 1; }

HRESULT BinOStream::GetStatus() noexcept { return Result(); }

// Shared by the Tell of both directions. On failure the offset is -1. The position is cut to 32
// bits, so 3,000,000,000 comes back as -1,294,967,296; cast to uint32_t it is again the value that
// Seek takes.
HRESULT BinStream::TellPosition(std::ios_base::openmode which, int32_t* offset) noexcept {
  if (offset == nullptr) return E_POINTER;
  *offset = -1;
  if (status != kStatusGood) return E_FAIL;
  std::streampos pos(-1);
  try {
    pos = buffer_->pubseekoff(0, std::ios_base::cur, which);
  } catch (...) {
  }
  if (pos == std::streampos(-1)) {
    status = kStatusFailed;
    return E_FAIL;
  }
  *offset = static_cast<int32_t>(static_cast<uint32_t>(static_cast<std::streamoff>(pos)));
  return S_OK;
}

HRESULT BinOStream::Tell(int32_t* offset) noexcept { return TellPosition(std::ios_base::out, offset); }

// A refused seek fails the whole stream, so later writes cannot land at the wrong place.
HRESULT BinOStream::Seek(uint32_t offset) noexcept {
  if (status != kStatusGood) return E_FAIL;
  std::streampos pos(-1);
  try {
    pos = buffer_->pubseekpos(std::streampos(static_cast<std::streamoff>(offset)), std::ios_base::out);
  } catch (...) {
  }
  if (pos == std::streampos(-1)) status = kStatusFailed;
  return Result();
}

HRESULT BinOStream::Reserved_06() noexcept { return E_NOTIMPL; }
HRESULT BinOStream::Reserved_13() noexcept { return E_NOTIMPL; }
HRESULT BinOStream::Reserved_14() noexcept { return E_NOTIMPL; }
HRESULT BinOStream::Reserved_15() noexcept { return E_NOTIMPL; }
HRESULT BinOStream::Reserved_16() noexcept { return E_NOTIMPL; }
HRESULT BinOStream::Reserved_17() noexcept { return E_NOTIMPL; }
HRESULT BinOStream::Reserved_18() noexcept { return E_NOTIMPL; }

// The result of Write can be dropped in these methods, because a failure is kept in the status
// that Result reports.
HRESULT BinOStream::WriteByte(uint8_t value) noexcept {
  Write(&value, 1);
  return Result();
}
HRESULT BinOStream::WriteShort(int16_t value) noexcept {
  Write(&value, 2);
  return Result();
}
HRESULT BinOStream::WriteLong(int32_t value) noexcept {
  Write(&value, 4);
  return Result();
}
HRESULT BinOStream::WriteFloat(float value) noexcept {
  Write(&value, 4);
  return Result();
}
HRESULT BinOStream::WriteDouble(double value) noexcept {
  Write(&value, 8);
  return Result();
}
HRESULT BinOStream::WriteLongLong(int64_t value) noexcept {
  Write(&value, 8);
  return Result();
}
HRESULT BinOStream::WriteBytes(const void* bytes, uint32_t count) noexcept {
  // A bad argument is reported without changing the status, so the stream stays usable.
  if (count != 0 && bytes == nullptr) return E_POINTER;
  Write(bytes, count);
  return Result();
}

// A null text is written as an empty string record. A string of another representation kind is
// first copied into the module's own.
HRESULT BinOStream::WriteString(IORVString* text) noexcept {
  if (status != kStatusGood) return E_FAIL;
  try {
    String s;
    if (text != nullptr) {
      if (text->GetRepKind() == ORVSTRING_REP_KIND) {
        // This reference is for s to give up at the end of the scope; the caller keeps its own.
        text->AddRef();
        s.Attach(text);  // the module's layout: used as it is
      } else {
        s.AssignFrom(text);
      }
    }
    return WriteString(s);
  } catch (...) {
    status = kStatusFailed;
    return E_FAIL;
  }
}

// Writes kind, n, -n and then n UTF-16 units with the terminator, the layout ReadString expects
// from version 10 on. "AB" gives n = 3: 12 bytes of prefix and 6 of text. An empty string still
// has n = 1.
HRESULT BinOStream::WriteString(const String& text) noexcept {
  if (status != kStatusGood) return E_FAIL;
  try {
    const std::wstring_view view(text.c_str(), text.Length());
    const size_t units = pl::utf16::EncodedLength(view) + 1;  // with the terminator
    // Checked before anything is written, so a string too long for the count leaves no partial
    // record.
    if (units > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      status = kStatusFailed;
      return E_FAIL;
    }
    const int32_t n = static_cast<int32_t>(units);
    WriteLong(kStringRecordKind);
    WriteLong(n);
    WriteLong(-n);
    if (status == kStatusGood) {
      std::vector<uint8_t> bytes;
      bytes.reserve(2 * units);
      pl::utf16::AppendLE(bytes, view);
      bytes.push_back(0);
      bytes.push_back(0);
      Write(bytes.data(), bytes.size());
    }
  } catch (...) {
    status = kStatusFailed;
  }
  return Result();
}

IBinOutStream* BinOStream::Flush() noexcept {
  // Starting at -1 makes a missing buffer and an exception count as a failed sync. A successful
  // sync does not clear an earlier failure.
  int r = -1;
  try {
    if (buffer_) r = buffer_->pubsync();
  } catch (...) {
  }
  if (r == -1) status = kStatusNotAttached;
  return this;
}

// Only tells the listener; the buffer stays attached and the status is unchanged.
void BinOStream::Close() noexcept {
  if (closeListener_) {
    IBinStreamCloseListener* listener = closeListener_;
    closeListener_ = nullptr;
    listener->OnStreamClosed();
  }
}

// ---------------------------------------------------------------------------------------------
// Input

BinIStream::BinIStream(std::streambuf* buffer, bool ownsBuffer) noexcept : BinStream(buffer, ownsBuffer) {
  if (buffer == nullptr) status = kStatusNotAttached;
}

BinIStream::~BinIStream() {
  if (closeListener_) {
    IBinStreamCloseListener* listener = closeListener_;
    closeListener_ = nullptr;
    listener->OnStreamClosed();
  }
}

// The counterpart of Write: the end of the data before count bytes fails the stream, and what did
// arrive stays in the caller's memory.
bool BinIStream::Read(void* bytes, size_t count) noexcept {
  if (status != kStatusGood) return false;
  if (count == 0) return true;
  size_t done = 0;
  try {
    while (done < count) {
      const std::streamsize piece = static_cast<std::streamsize>(std::min<size_t>(count - done, 1u << 30));
      const std::streamsize got = buffer_->sgetn(static_cast<char*>(bytes) + done, piece);
      if (got > 0) done += static_cast<size_t>(got);
      if (got != piece) break;
    }
  } catch (...) {
  }
  if (done != count) status = kStatusFailed;
  return done == count;
}

// Takes the version from bits 16 to 23 of a tagged word, so 0x0C there means version 12. Data
// without the tag counts as version 1, and the four bytes are handed back by seeking, which needs
// a buffer that can seek.
void BinIStream::ReadHeader() noexcept {
  if (status != kStatusGood) {
    version_ = 0;
    return;
  }
  uint32_t word = 0;
  if (Read(&word, 4) && (word & kHeaderMask) == kHeaderTag) {
    version_ = static_cast<int32_t>((word >> 16) & 0xFF);
    return;
  }
  version_ = 1;
  if (status == kStatusGood) {
    // The word belongs to the data.
    std::streampos pos(-1);
    try {
      pos = buffer_->pubseekoff(-4, std::ios_base::cur, std::ios_base::in);
    } catch (...) {
    }
    if (pos == std::streampos(-1)) status = kStatusFailed;
  }
}

// Measures by seeking to the end and back. -1 means the amount is unknown, which is no failure
// unless the read position could not be restored.
int64_t BinIStream::BytesLeft() noexcept {
  try {
    const std::streampos here = buffer_->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(-1)) return -1;
    const std::streampos end = buffer_->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    const std::streampos back = buffer_->pubseekpos(here, std::ios_base::in);
    if (back != here) {
      status = kStatusFailed;  // the read position is lost
      return -1;
    }
    if (end == std::streampos(-1) || end < here) return -1;
    return static_cast<int64_t>(end - here);
  } catch (...) {
    return -1;
  }
}

// Grows the buffer only as data arrives, so a false length cannot force one huge allocation:
// 100,000 bytes are read as 65,536 and then 34,464.
bool BinIStream::ReadPayload(std::string& bytes, uint64_t count) {
  bytes.clear();
  while (bytes.size() < count && status == kStatusGood) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count - bytes.size(), kPayloadPiece));
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    Read(bytes.data() + at, piece);
  }
  return status == kStatusGood;
}

// Returns false when the stream fails and throws XORV when the record contradicts itself or the
// data left. Text is emptied first, so neither case leaves an old value in it.
bool BinIStream::ReadString(String& text) {
  text = String();
  if (status != kStatusGood) return false;
  int32_t kind = 0;
  uint64_t n = 0;
  if (version_ >= 10) {
    int32_t count = 0, check = 0;
    if (!Read(&kind, 4) || !Read(&count, 4) || !Read(&check, 4)) return false;
    // The sum is made in 64 bits because two counts of -2147483648 would wrap to zero in 32; 3 and
    // -3 pass.
    if (static_cast<int64_t>(count) + check != 0 || count < 0) throw XORV(XORV_E_BADSTRINGRECORD);
    n = static_cast<uint64_t>(count);
  } else {
    // The older layout has just a byte count; kind stays 0, so its text is read as narrow.
    uint32_t count = 0;
    if (!Read(&count, 4)) return false;
    if (count > kMaxLegacyStringBytes) throw XORV(XORV_E_BADSTRINGRECORD);
    n = count;
  }
  const bool utf16 = kind < 0;
  const uint64_t bytes = utf16 ? 2 * n : n;
  // Fast path: the buffer already holds the text; otherwise ask how much data is left.
  if (bytes > 0 && static_cast<int64_t>(bytes) > buffer_->in_avail()) {
    // Rejects a length beyond the end before reading any of the text. An unknown amount passes,
    // and ReadPayload then finds the end itself.
    const int64_t left = BytesLeft();
    if (status != kStatusGood) return false;
    if (left >= 0 && static_cast<uint64_t>(left) < bytes) throw XORV(XORV_E_BADSTRINGRECORD);
  }
  std::string payload;
  if (!ReadPayload(payload, bytes)) return false;
  if (n == 0) return true;
  if (utf16) {
    std::wstring decoded;
    pl::utf16::DecodeLE(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), decoded);
    // A record normally ends in its terminator; one that does not gets one.
    if (!decoded.empty() && decoded.back() == L'\0') decoded.pop_back();
    text = String::StringFromWString(decoded);
  } else {
    // StringFromNarrow reads up to the first NUL; the buffer always ends in one.
    text = String::StringFromNarrow(payload.c_str(), 1);
  }
  return true;
}

HRESULT BinIStream::QueryInterface(REFIID, void** ppv) noexcept {
  if (ppv) *ppv = nullptr;
  return E_NOTIMPL;
}
ULONG BinIStream::AddRef() noexcept { return 1; }
ULONG BinIStream::Release() noexcept { return 1; }

HRESULT BinIStream::GetStatus() noexcept { return Result(); }

HRESULT BinIStream::Tell(int32_t* offset) noexcept { return TellPosition(std::ios_base::in, offset); }

HRESULT BinIStream::Reserved_05() noexcept { return E_NOTIMPL; }
HRESULT BinIStream::Reserved_12() noexcept { return E_NOTIMPL; }
HRESULT BinIStream::Reserved_13() noexcept { return E_NOTIMPL; }
HRESULT BinIStream::Reserved_14() noexcept { return E_NOTIMPL; }
HRESULT BinIStream::Reserved_15() noexcept { return E_NOTIMPL; }
HRESULT BinIStream::Reserved_16() noexcept { return E_NOTIMPL; }
HRESULT BinIStream::Reserved_17() noexcept { return E_NOTIMPL; }

template <class T>
HRESULT BinIStream::ReadScalar(T* value) noexcept {
  // The value is read into a local first, so the caller's variable keeps its content when the read
  // fails.
  if (value == nullptr) return E_POINTER;
  if (status != kStatusGood) return E_FAIL;
  T v{};
  if (Read(&v, sizeof(T))) *value = v;
  return Result();
}

HRESULT BinIStream::ReadByte(uint8_t* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadShort(int16_t* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadLong(int32_t* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadFloat(float* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadDouble(double* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadUShort(uint16_t* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadULong(uint32_t* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadLongLong(int64_t* value) noexcept { return ReadScalar(value); }
HRESULT BinIStream::ReadULongLong(uint64_t* value) noexcept { return ReadScalar(value); }

HRESULT BinIStream::ReadBytes(void* bytes, uint32_t count) noexcept {
  if (count != 0 && bytes == nullptr) return E_POINTER;
  Read(bytes, count);
  return Result();
}

// Turns the exceptions of the other ReadString into result codes, as none may leave a noexcept
// method. Unless the pointer is null, the caller gets a string it must release, an empty one on
// failure.
HRESULT BinIStream::ReadString(IORVString** text) noexcept {
  if (text == nullptr) return E_POINTER;
  *text = nullptr;
  HRESULT hr = E_FAIL;
  String s;
  try {
    hr = ReadString(s) ? S_OK : E_FAIL;
  } catch (const XORV& x) {
    s = String();
    // After a bad record the position lies somewhere inside it, so the stream is failed to stop
    // further reads.
    status = kStatusFailed;
    hr = x.Code();
  } catch (const std::bad_alloc&) {
    s = String();
    status = kStatusFailed;
    hr = E_OUTOFMEMORY;
  } catch (...) {
    s = String();
    status = kStatusFailed;
    hr = E_FAIL;
  }
  *text = s.Rep();
  (*text)->AddRef();
  return hr;
}

// On a failed stream the version is withheld, and the caller's variable is not changed.
HRESULT BinIStream::GetVersion(int32_t* version) noexcept {
  if (version == nullptr) return E_POINTER;
  if (status != kStatusGood) return E_FAIL;
  *version = version_;
  return S_OK;
}

}  // namespace ORV

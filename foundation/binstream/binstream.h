#pragma once
// Versioned little-endian binary streams: ORV::BinOStream writes scalars, raw bytes and string
// records into a byte stream buffer and ORV::BinIStream reads them back, string records of
// older stream versions included. Both are handed to other code as IBinOutStream and
// IBinInStream.
//
// Status (sticky): 0 good; 2 a read, write or seek failed (short transfer, end of data, failed
// positioning); 4 the storage stream was not attached, or a flush failed. After the first
// failure every operation does nothing and reports failure, so a record can be written or read
// whole and its status tested once. Code that reads or writes scalars straight through the
// buffer follows the same rule: test `status` first, set it to kStatusFailed on a short
// transfer.
//
// Stream header word (written raw by the record's owner at the start of a stream):
// 0x5500AAAA | (version << 16), the bytes AA AA <version> 55. A stream that starts with any
// other word is a version-1 stream without header.
//
// String record (WriteString; read from stream version 10 on):
//   int32 kind   0x80000001 when written; negative: UTF-16 text, 0 or more: narrow text in the
//                ANSI code page
//   int32 n      units that follow, the terminating NUL included (the empty text has n = 1);
//                UTF-16 units are counted after encoding (a character above U+FFFF takes two)
//   int32 check  -n
//   text         n UTF-16 units (2n bytes, little-endian) or n bytes
// Stream versions up to 9 hold narrow records only: uint32 n (at most 64000), then n bytes.
//
// A malformed record throws XORV 0xA0048203 out of BinIStream::ReadString before anything is
// allocated: a check that is not -n, a negative n, a legacy n above 64000, or an n whose text
// would run past the end of the data (when the buffer can tell how much is left). The stream
// stays positioned after the count fields. Through IBinInStream::ReadString the same record
// answers 0xA0048203 with the empty string, and the stream's status becomes 2 so that a reader
// that tests the status once does not take what follows for data.
#include <cstdint>
#include <streambuf>

#include <windows.h>

#include "foundation/orvstring.h"

// The binary output stream handed to record writers. Results: S_OK when the status is good
// after the call, else E_FAIL; nothing is done once the status is bad.
struct IBinOutStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStatus() noexcept = 0;                      // 3
  virtual HRESULT STDMETHODCALLTYPE Tell(int32_t* offset) noexcept = 0;            // 4
  virtual HRESULT STDMETHODCALLTYPE Seek(uint32_t offset) noexcept = 0;            // 5
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;                    // 6
  virtual HRESULT STDMETHODCALLTYPE WriteByte(uint8_t value) noexcept = 0;         // 7
  virtual HRESULT STDMETHODCALLTYPE WriteShort(int16_t value) noexcept = 0;        // 8
  virtual HRESULT STDMETHODCALLTYPE WriteLong(int32_t value) noexcept = 0;         // 9
  virtual HRESULT STDMETHODCALLTYPE WriteFloat(float value) noexcept = 0;          // 10
  virtual HRESULT STDMETHODCALLTYPE WriteDouble(double value) noexcept = 0;        // 11
  virtual HRESULT STDMETHODCALLTYPE WriteBytes(const void* bytes, uint32_t count) noexcept = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteString(IORVString* text) noexcept = 0;    // 19
  virtual HRESULT STDMETHODCALLTYPE WriteLongLong(int64_t value) noexcept = 0;     // 20
  // 21: flushes the buffer (a failed flush sets status 4); returns the stream itself.
  virtual IBinOutStream* STDMETHODCALLTYPE Flush() noexcept = 0;
  // 22: notifies and drops the close listener.
  virtual void STDMETHODCALLTYPE Close() noexcept = 0;

 protected:
  ~IBinOutStream() = default;
};

// The binary input stream handed to record readers; the same result rule.
struct IBinInStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStatus() noexcept = 0;                      // 3
  virtual HRESULT STDMETHODCALLTYPE Tell(int32_t* offset) noexcept = 0;            // 4
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;                    // 5
  virtual HRESULT STDMETHODCALLTYPE ReadByte(uint8_t* value) noexcept = 0;         // 6
  virtual HRESULT STDMETHODCALLTYPE ReadShort(int16_t* value) noexcept = 0;        // 7
  virtual HRESULT STDMETHODCALLTYPE ReadLong(int32_t* value) noexcept = 0;         // 8
  virtual HRESULT STDMETHODCALLTYPE ReadFloat(float* value) noexcept = 0;          // 9
  virtual HRESULT STDMETHODCALLTYPE ReadDouble(double* value) noexcept = 0;        // 10
  virtual HRESULT STDMETHODCALLTYPE ReadBytes(void* bytes, uint32_t count) noexcept = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  // 18: one string record into a new string whose representation is handed out with one
  //     reference; a failed read hands out the empty string and answers E_FAIL, a malformed
  //     record the empty string and 0xA0048203.
  virtual HRESULT STDMETHODCALLTYPE ReadString(IORVString** text) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVersion(int32_t* version) noexcept = 0;     // 19
  virtual HRESULT STDMETHODCALLTYPE ReadUShort(uint16_t* value) noexcept = 0;      // 20
  virtual HRESULT STDMETHODCALLTYPE ReadULong(uint32_t* value) noexcept = 0;       // 21
  virtual HRESULT STDMETHODCALLTYPE ReadLongLong(int64_t* value) noexcept = 0;     // 22
  virtual HRESULT STDMETHODCALLTYPE ReadULongLong(uint64_t* value) noexcept = 0;   // 23

 protected:
  ~IBinInStream() = default;
};

namespace ORV {

// Called once when a stream is closed or destroyed (the module itself never sets one).
struct IBinStreamCloseListener {
  virtual void STDMETHODCALLTYPE Reserved_00() noexcept = 0;
  virtual void STDMETHODCALLTYPE OnStreamClosed() noexcept = 0;

 protected:
  ~IBinStreamCloseListener() = default;
};

// The common part of both streams.
class BinStream {
 public:
  static constexpr int32_t kStatusGood = 0;
  static constexpr int32_t kStatusFailed = 2;
  static constexpr int32_t kStatusNotAttached = 4;
  static constexpr uint32_t kHeaderMask = 0xFF00FFFFu;
  static constexpr uint32_t kHeaderTag = 0x5500AAAAu;
  static constexpr uint32_t HeaderWord(uint32_t version) { return kHeaderTag | ((version & 0xFF) << 16); }

  BinStream(const BinStream&) = delete;
  BinStream& operator=(const BinStream&) = delete;

  std::streambuf* rdbuf() const noexcept { return buffer_; }
  bool good() const noexcept { return status == kStatusGood; }

  int32_t status = kStatusGood;

 protected:
  // `owns`: the stream deletes the buffer when it is destroyed.
  BinStream(std::streambuf* buffer, bool owns) noexcept : buffer_(buffer), ownsBuffer_(owns) {}
  ~BinStream();
  void SetBuffer(std::streambuf* buffer) noexcept { buffer_ = buffer; }
  HRESULT Result() const noexcept { return status == kStatusGood ? S_OK : E_FAIL; }
  // The buffer's position in the `which` sequence as a 32-bit offset (Tell of both streams).
  HRESULT TellPosition(std::ios_base::openmode which, int32_t* offset) noexcept;

  std::streambuf* buffer_;
  bool ownsBuffer_;
};

class BinOStream : public BinStream, public IBinOutStream {
 public:
  explicit BinOStream(std::streambuf* buffer, bool ownsBuffer = false) noexcept;
  virtual ~BinOStream();

  void SetCloseListener(IBinStreamCloseListener* listener) noexcept { closeListener_ = listener; }

  // Raw bytes; a short write sets status 2.
  bool Write(const void* bytes, size_t count) noexcept;
  // One string record of a module string.
  HRESULT WriteString(const String& text) noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE GetStatus() noexcept override;
  HRESULT STDMETHODCALLTYPE Tell(int32_t* offset) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(uint32_t offset) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override;
  HRESULT STDMETHODCALLTYPE WriteByte(uint8_t value) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteShort(int16_t value) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteLong(int32_t value) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteFloat(float value) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteDouble(double value) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteBytes(const void* bytes, uint32_t count) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_18() noexcept override;
  HRESULT STDMETHODCALLTYPE WriteString(IORVString* text) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteLongLong(int64_t value) noexcept override;
  IBinOutStream* STDMETHODCALLTYPE Flush() noexcept override;
  void STDMETHODCALLTYPE Close() noexcept override;

 private:

  IBinStreamCloseListener* closeListener_ = nullptr;
};

class BinIStream : public BinStream, public IBinInStream {
 public:
  static constexpr uint32_t kMaxLegacyStringBytes = 64000;

  explicit BinIStream(std::streambuf* buffer, bool ownsBuffer = false) noexcept;
  virtual ~BinIStream();

  // Reads the header word: a tagged word gives the version (bits 16 to 23); any other word
  // means version 1 and the stream steps back over it. A short read sets status 2.
  void ReadHeader() noexcept;
  // Sets the version without a header word (a stream whose owner knows it).
  void SetVersion(int32_t version) noexcept { version_ = version; }
  int32_t Version() const noexcept { return version_; }

  void SetCloseListener(IBinStreamCloseListener* listener) noexcept { closeListener_ = listener; }

  // Raw bytes; a short read sets status 2.
  bool Read(void* bytes, size_t count) noexcept;
  // One string record into `text`. False (and the empty text) when the read failed; a
  // malformed record throws XORV 0xA0048203.
  bool ReadString(String& text);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE GetStatus() noexcept override;
  HRESULT STDMETHODCALLTYPE Tell(int32_t* offset) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override;
  HRESULT STDMETHODCALLTYPE ReadByte(uint8_t* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadShort(int16_t* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadLong(int32_t* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadFloat(float* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadDouble(double* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadBytes(void* bytes, uint32_t count) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override;
  HRESULT STDMETHODCALLTYPE ReadString(IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetVersion(int32_t* version) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadUShort(uint16_t* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadULong(uint32_t* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadLongLong(int64_t* value) noexcept override;
  HRESULT STDMETHODCALLTYPE ReadULongLong(uint64_t* value) noexcept override;

 private:
  template <class T>
  HRESULT ReadScalar(T* value) noexcept;
  // Bytes between the read position and the end of the data, or -1 when the buffer cannot
  // tell.
  int64_t BytesLeft() noexcept;
  // Reads `count` bytes in pieces, so that memory grows only with bytes that arrived.
  bool ReadPayload(std::string& bytes, uint64_t count);

  int32_t version_ = 0;
  IBinStreamCloseListener* closeListener_ = nullptr;
};

}  // namespace ORV

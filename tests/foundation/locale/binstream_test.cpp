// Versioned binary streams: header word, scalars, string records of every shape and version,
// the sticky status, malformed records, and the storage-backed streams over an IStream.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binstream/binstream.h"
#include "foundation/binstream/storagestream.h"
#include "foundation/xorv.h"
#include "tests/support/memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ORV::BinIStream;
using ORV::BinOStream;
using ORV::BinStream;
using testing_support::MemoryStream;

// The same code arrives in two ways: thrown inside an XORV by the C++ ReadString, and returned as
// an HRESULT by the interface's ReadString.
constexpr HRESULT kBadRecord = ORV::XORV_E_BADSTRINGRECORD;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Appends the low byte first, whatever the host's byte order: 0x80000001 becomes 01 00 00 80.
void Append32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// The version sits in the third byte between fixed tag bytes: version 21 (0x15) gives the word
// 0x5515AAAA, stored as AA AA 15 55.
Bytes Header(uint32_t version) {
  Bytes b;
  Append32(b, BinStream::HeaderWord(version));
  return b;
}

// An input stream over bytes (the buffer is owned by the stream).
struct Reader {
  explicit Reader(const Bytes& bytes, bool readHeader = true)
      : buffer(new std::stringbuf(AsString(bytes), std::ios_base::in)), in(buffer, true) {
    // Tests that pass false set the version themselves, and their first byte is then already data.
    if (readHeader) in.ReadHeader();
  }
  // Must stay declared before the stream: members are initialised in declaration order, and the
  // stream's constructor is given this pointer.
  std::stringbuf* buffer;
  BinIStream in;
  IBinInStream* I() { return &in; }
};

// The text of a string read through the interface (the reference is released).
std::wstring ReadText(IBinInStream* in, HRESULT* hr) {
  // Stays null if the read gives no string, and the result is then an empty text. Attach takes
  // over the reference that ReadString returned, so the String's destructor releases it.
  IORVString* rep = nullptr;
  *hr = in->ReadString(&rep);
  ORV::String s;
  s.Attach(rep);
  // Built from pointer and length, so a null character inside the text would not cut it short.
  return std::wstring(s.c_str(), s.Length());
}

// An output buffer that accepts `room` bytes and then nothing; its sync can fail.
class LimitedBuf : public std::streambuf {
 public:
  explicit LimitedBuf(size_t room) : room_(room) {}
  std::string written;
  bool failSync = false;

 protected:
  // No put area is ever set up, so each character reaches this method and the limit is exact to
  // the byte. An eof argument is no character but a request to flush; it is answered with success
  // and stores nothing.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (written.size() >= room_) return traits_type::eof();
    written.push_back(traits_type::to_char_type(c));
    return c;
  }
  // A result of -1 is how a streambuf reports a failed flush to its caller.
  int sync() override { return failSync ? -1 : 0; }

 private:
  size_t room_;
};

TEST(BinStreamHeader, TaggedWordGivesTheVersionOtherWordsAreData) {
  {
    // The four tag bytes are consumed as the header, so the first read starts at the 7.
    Reader r(Bytes{0xAA, 0xAA, 0x15, 0x55, 7, 0, 0, 0});
    EXPECT_EQ(r.in.Version(), 0x15);
    int32_t v = 0;
    EXPECT_EQ(r.I()->ReadLong(&v), S_OK);
    EXPECT_EQ(v, 7);
  }
  {
    // Any version byte between the tag bytes.
    Reader r(Bytes{0xAA, 0xAA, 0x03, 0x55});
    EXPECT_EQ(r.in.Version(), 3);
  }
  {
    // Without the tag the stream counts as version 1 and the word is given back: ReadULong sees 01
    // 02 03 04 again, low byte first, as 0x04030201.
    Reader r(Bytes{0x01, 0x02, 0x03, 0x04, 0x05});
    EXPECT_EQ(r.in.Version(), 1);
    uint32_t v = 0;
    EXPECT_EQ(r.I()->ReadULong(&v), S_OK);
    EXPECT_EQ(v, 0x04030201u);
  }
}

TEST(BinStreamHeader, EmptyStreamFailsAndEveryFurtherReadFails) {
  // There are not even four bytes for the header word. The failed read sets the status in the
  // constructor, and the version falls back to 1.
  Reader r(Bytes{});
  EXPECT_EQ(r.in.status, BinStream::kStatusFailed);
  EXPECT_EQ(r.in.Version(), 1);
  EXPECT_EQ(r.I()->GetStatus(), E_FAIL);
  uint8_t b = 0;
  EXPECT_EQ(r.I()->ReadByte(&b), E_FAIL);
  int32_t pos = 0;
  EXPECT_EQ(r.I()->Tell(&pos), E_FAIL);
  // Tell overwrites the caller's 0 with -1 on failure, so a position of 0 is not mistaken for an
  // answer.
  EXPECT_EQ(pos, -1);
}

TEST(BinStream, EveryScalarAndStringRoundTripsThroughTheInterfaces) {
  std::stringbuf buffer;
  {
    BinOStream out(&buffer);
    IBinOutStream* o = &out;
    // The header is an ordinary 32-bit write on the output side. Without it the reader would
    // assume version 1 and expect the old form of string record.
    ASSERT_EQ(o->WriteLong(static_cast<int32_t>(BinStream::HeaderWord(21))), S_OK);
    EXPECT_EQ(o->WriteByte(0xFE), S_OK);
    EXPECT_EQ(o->WriteShort(-2), S_OK);
    EXPECT_EQ(o->WriteLong(-123456789), S_OK);
    EXPECT_EQ(o->WriteFloat(1.5f), S_OK);
    EXPECT_EQ(o->WriteDouble(-0.1), S_OK);
    EXPECT_EQ(o->WriteLongLong(-0x123456789ABCLL), S_OK);
    EXPECT_EQ(o->WriteBytes("xyz", 3), S_OK);
    EXPECT_EQ(o->WriteBytes(nullptr, 0), S_OK);
    // Covers a Latin-1 letter, the euro sign and a character above U+FFFF, which needs two UTF-16
    // units in the stream but is one wchar_t here.
    ORV::String text(L"Druck \x00E9\x20AC \x1F600");
    EXPECT_EQ(o->WriteString(text.Rep()), S_OK);
    EXPECT_EQ(o->WriteString(nullptr), S_OK);
    // The three values with all bits set are written as signed and read back as unsigned below, so
    // a sign extension or a lost byte would show.
    EXPECT_EQ(o->WriteShort(static_cast<int16_t>(0xFFFF)), S_OK);
    EXPECT_EQ(o->WriteLong(-1), S_OK);
    EXPECT_EQ(o->WriteLongLong(-1), S_OK);
    int32_t at = 0;
    EXPECT_EQ(o->Tell(&at), S_OK);
    // The position counts from the start of the buffer and includes the header word.
    EXPECT_EQ(at, static_cast<int32_t>(buffer.str().size()));
    // Flush returns the stream itself rather than a status, so the status has to be asked for
    // separately.
    EXPECT_EQ(o->Flush(), o);
    EXPECT_EQ(o->GetStatus(), S_OK);
  }
  Reader r(AsBytes(buffer.str()));
  IBinInStream* in = r.I();
  int32_t version = 0;
  EXPECT_EQ(in->GetVersion(&version), S_OK);
  EXPECT_EQ(version, 21);
  uint8_t b = 0;
  int16_t s = 0;
  int32_t l = 0;
  float f = 0;
  double d = 0;
  int64_t ll = 0;
  char raw[3] = {};
  EXPECT_EQ(in->ReadByte(&b), S_OK);
  EXPECT_EQ(in->ReadShort(&s), S_OK);
  EXPECT_EQ(in->ReadLong(&l), S_OK);
  EXPECT_EQ(in->ReadFloat(&f), S_OK);
  EXPECT_EQ(in->ReadDouble(&d), S_OK);
  EXPECT_EQ(in->ReadLongLong(&ll), S_OK);
  EXPECT_EQ(in->ReadBytes(raw, 3), S_OK);
  EXPECT_EQ(b, 0xFE);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(l, -123456789);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -0.1);
  EXPECT_EQ(ll, -0x123456789ABCLL);
  EXPECT_EQ(std::string(raw, 3), "xyz");
  // Starts as a failure, so the S_OK found later must come from the read.
  HRESULT hr = E_FAIL;
  EXPECT_EQ(ReadText(in, &hr), L"Druck \x00E9\x20AC \x1F600");
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(ReadText(in, &hr), L"");
  EXPECT_EQ(hr, S_OK);
  uint16_t us = 0;
  uint32_t ul = 0;
  uint64_t ull = 0;
  EXPECT_EQ(in->ReadUShort(&us), S_OK);
  EXPECT_EQ(in->ReadULong(&ul), S_OK);
  EXPECT_EQ(in->ReadULongLong(&ull), S_OK);
  EXPECT_EQ(us, 0xFFFF);
  EXPECT_EQ(ul, 0xFFFFFFFFu);
  EXPECT_EQ(ull, ~uint64_t{0});
  // One more byte is not there, which shows that the reads consumed exactly what the writes
  // produced.
  EXPECT_EQ(in->ReadByte(&b), E_FAIL);  // the end of the data
}

TEST(BinStreamString, EmptyTextIsWrittenAsFourteenBytes) {
  std::stringbuf buffer;
  BinOStream out(&buffer);
  ASSERT_EQ(out.WriteString(ORV::String()), S_OK);
  // Kind 0x80000001, count 1, check -1 and the terminator as one 16-bit unit: 4 + 4 + 4 + 2 = 14.
  // The terminator is part of the count, so empty text has count 1 and not 0.
  const Bytes expected{0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(AsBytes(buffer.str()), expected);
}

TEST(BinStreamString, SupplementaryCharactersAreCountedInUtf16Units) {
  std::stringbuf buffer;
  BinOStream out(&buffer);
  ASSERT_EQ(out.WriteString(ORV::String(L"a\x1F600")), S_OK);
  Bytes expected;
  Append32(expected, 0x80000001u);
  Append32(expected, 4);
  Append32(expected, static_cast<uint32_t>(-4));
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. With the letter and the terminator that makes the count of 4.
  for (uint16_t u : {0x0061, 0xD83D, 0xDE00, 0x0000}) Append16(expected, u);
  EXPECT_EQ(AsBytes(buffer.str()), expected);
}

// One string record of a given shape, read at a given stream version.
struct RecordCase {
  const char* name;
  int32_t version;
  Bytes record;
  std::wstring text;
  // Counted in wchar_t without the terminator, so it can differ from the count in the record: a
  // surrogate pair has two units there but length 1 here.
  uint32_t length;  // ORV::String::Length of the result
};

// A negative n means "the real number of units". Another n lets a test announce a count that the
// data does not back, with a check that still matches it.
Bytes Utf16Record(int32_t kind, std::initializer_list<uint16_t> units, int32_t n = -1) {
  Bytes b;
  if (n < 0) n = static_cast<int32_t>(units.size());
  Append32(b, static_cast<uint32_t>(kind));
  Append32(b, static_cast<uint32_t>(n));
  Append32(b, static_cast<uint32_t>(-n));
  for (uint16_t u : units) Append16(b, u);
  return b;
}
// The same three leading words as the UTF-16 record, but the count is in bytes.
Bytes NarrowRecord(int32_t kind, const std::string& bytes) {
  Bytes b;
  Append32(b, static_cast<uint32_t>(kind));
  Append32(b, static_cast<uint32_t>(bytes.size()));
  Append32(b, static_cast<uint32_t>(-static_cast<int32_t>(bytes.size())));
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}
// The old form has only a byte count in front: no kind word and no check.
Bytes LegacyRecord(const std::string& bytes) {
  Bytes b;
  Append32(b, static_cast<uint32_t>(bytes.size()));
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

TEST(BinStreamString, RecordShapesOfEveryVersion) {
  // A negative kind means UTF-16 units, zero or a positive one bytes in the ANSI code page, where
  // 0x80 is the euro sign. Versions 1 and 9 use the old form, version 10 already the new one. A
  // final zero belongs to the record's count but not to the text's length.
  const RecordCase cases[] = {
      {"utf16 with terminator", 21, Utf16Record(-1, {'a', 'b', 0}), L"ab", 2},
      {"utf16 without terminator gets one", 21, Utf16Record(-7, {'a', 'b'}), L"ab", 2},
      {"utf16 of no units", 21, Utf16Record(-1, {}), L"", 0},
      {"utf16 surrogate pair", 10, Utf16Record(-1, {0xD83D, 0xDE00, 0}), L"\x1F600", 1},
      {"utf16 lone surrogate kept", 21, Utf16Record(-1, {0xDC00, 'x', 0}), std::wstring(L"\xDC00x"), 2},
      {"narrow kind 0 with terminator", 21, NarrowRecord(0, std::string("abc\0", 4)), L"abc", 3},
      {"narrow kind 5 without terminator", 21, NarrowRecord(5, "abc"), L"abc", 3},
      {"narrow ANSI code page", 21, NarrowRecord(0, "\xE9\x80"), L"\x00E9\x20AC", 2},
      {"narrow of no bytes", 21, NarrowRecord(0, ""), L"", 0},
      {"legacy version 9", 9, LegacyRecord("legacy"), L"legacy", 6},
      {"legacy version 1 with terminator", 1, LegacyRecord(std::string("v1\0", 3)), L"v1", 2},
      {"legacy at the limit", 9, LegacyRecord(std::string(64000, 'x')), std::wstring(64000, L'x'), 64000},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Version 1 is given by the absence of a header. The record's own count word is then looked at
    // as a possible header and must be given back untouched.
    Bytes bytes = c.version == 1 ? Bytes{} : Header(static_cast<uint32_t>(c.version));
    bytes.insert(bytes.end(), c.record.begin(), c.record.end());
    // Reading this marker correctly afterwards proves that exactly the record was consumed, with
    // or without a terminator.
    Append32(bytes, 0x5A5A5A5A);  // what follows the record
    Reader r(bytes);
    ASSERT_EQ(r.in.Version(), c.version);
    // Starts non-empty, so a record of no units must really clear the old text rather than leave
    // it.
    ORV::String text(L"previous");
    ASSERT_TRUE(r.in.ReadString(text));
    EXPECT_EQ(std::wstring(text.c_str(), text.Length()), c.text);
    EXPECT_EQ(text.Length(), c.length);
    uint32_t after = 0;
    EXPECT_EQ(r.I()->ReadULong(&after), S_OK);
    EXPECT_EQ(after, 0x5A5A5A5Au);
  }
}

TEST(BinStreamString, MalformedRecordsThrowBeforeAnythingIsAllocated) {
  struct Case {
    const char* name;
    int32_t version;
    Bytes record;
  };
  // Count and check must add up to 0; here 3 + (-2) = 1.
  Bytes checkMismatch;
  Append32(checkMismatch, 0x80000001u);
  Append32(checkMismatch, 3);
  Append32(checkMismatch, static_cast<uint32_t>(-2));
  Bytes negativeCount;  // n + check is 0, but n is negative
  Append32(negativeCount, 0x80000001u);
  Append32(negativeCount, static_cast<uint32_t>(-5));
  Append32(negativeCount, 5);
  // In 32 bits 0x80000000 is its own negative, so count and check wrap to a sum of 0. As with the
  // negative count above, the sum alone does not reveal it; the sign has to be looked at too.
  Bytes minimum;  // n + check overflows 32 bits
  Append32(minimum, 0x80000001u);
  Append32(minimum, 0x80000000u);
  Append32(minimum, 0x80000000u);
  // Announces 0x40000000 units, or 2^31 bytes, where four bytes follow. The count and check agree,
  // so only a comparison with the bytes left in the stream can refuse it before memory is
  // requested.
  Bytes huge = Utf16Record(-1, {'a', 0}, 0x40000000);
  // The kind 0 makes this a narrow record, whose count is in bytes. The helper's 16-bit units
  // merely supply four bytes of data.
  Bytes hugeNarrow = Utf16Record(0, {'a', 0}, 0x7FFFFFFF);
  // The closest miss: three units need 6 bytes and 4 are there.
  Bytes oneShort = Utf16Record(-1, {'a', 'b'}, 3);
  // The legacy record of 64001 bytes carries its full data, so it is the limit that refuses it and
  // not the stream's length. The last one announces 16 bytes and has one.
  const Case cases[] = {
      {"check is not -n", 21, checkMismatch},
      {"negative count", 21, negativeCount},
      {"count and check of INT_MIN", 21, minimum},
      {"utf16 count beyond the data", 21, huge},
      {"narrow count beyond the data", 21, hugeNarrow},
      {"one unit beyond the data", 21, oneShort},
      {"legacy count above 64000", 9, LegacyRecord(std::string(64001, 'x'))},
      {"legacy count beyond the data", 9, Bytes{0x10, 0x00, 0x00, 0x00, 'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Header(static_cast<uint32_t>(c.version));
    bytes.insert(bytes.end(), c.record.begin(), c.record.end());
    {
      Reader r(bytes);
      ORV::String text;
      try {
        r.in.ReadString(text);
        ADD_FAILURE() << "no exception";
      } catch (const XORV& x) {
        EXPECT_EQ(x.Code(), kBadRecord);
      }
      EXPECT_TRUE(text.IsEmpty());
      // The count fields were read in full, so the direct call leaves the status good and reports
      // the fault by the exception alone. The interface call below must not throw; it returns the
      // code and marks the stream as failed instead.
      EXPECT_EQ(r.in.status, BinStream::kStatusGood);  // positioned after the counts
    }
    {
      // Through the interface: the code, the empty string and a failed stream.
      Reader r(bytes);
      HRESULT hr = S_OK;
      EXPECT_EQ(ReadText(r.I(), &hr), L"");
      EXPECT_EQ(hr, kBadRecord);
      EXPECT_EQ(r.I()->GetStatus(), E_FAIL);
    }
  }
}

TEST(BinStreamString, ShortCountFieldsAreAFailedReadNotAnError) {
  Bytes bytes = Header(21);
  Append32(bytes, 0x80000001u);
  Append32(bytes, 3);  // the check is missing
  // The record ends after 8 of the 12 bytes of its leading words. That is an ordinary short read,
  // so the result is E_FAIL with a sticky status and not the bad-record code.
  Reader r(bytes);
  HRESULT hr = S_OK;
  EXPECT_EQ(ReadText(r.I(), &hr), L"");
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(r.in.status, BinStream::kStatusFailed);
}

TEST(BinStreamStatus, AShortWriteStopsEveryLaterWrite) {
  // Room for one and a half longs: the first takes four bytes, the second gets two in and fails.
  LimitedBuf buffer(6);
  BinOStream out(&buffer);
  IBinOutStream* o = &out;
  EXPECT_EQ(o->WriteLong(1), S_OK);
  EXPECT_EQ(o->WriteLong(2), E_FAIL);  // two of its bytes fit
  EXPECT_EQ(out.status, BinStream::kStatusFailed);
  EXPECT_EQ(o->GetStatus(), E_FAIL);
  // A copy taken after the failure; comparing with it later shows that no further call reached the
  // buffer, even where one might have a byte to write.
  const std::string before = buffer.written;
  EXPECT_EQ(o->WriteByte(3), E_FAIL);
  EXPECT_EQ(o->WriteString(nullptr), E_FAIL);
  EXPECT_EQ(o->Seek(0), E_FAIL);
  int32_t at = 0;
  EXPECT_EQ(o->Tell(&at), E_FAIL);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(buffer.written, before);
  // The two bytes of the broken write stay in the buffer; nothing is rolled back.
  EXPECT_EQ(buffer.written.size(), 6u);
}

TEST(BinStreamStatus, AShortReadStopsEveryLaterRead) {
  Reader r(Bytes{1, 2, 3, 4, 5, 6}, false);
  // No header was read, so the version is set by hand to choose the newer string record.
  r.in.SetVersion(21);
  double d = 0;
  // A double needs eight bytes and there are six. The one-byte read after it must fail as well,
  // since the sticky status is what counts.
  EXPECT_EQ(r.I()->ReadDouble(&d), E_FAIL);
  uint8_t b = 0;
  EXPECT_EQ(r.I()->ReadByte(&b), E_FAIL);
  EXPECT_EQ(r.in.status, BinStream::kStatusFailed);
  HRESULT hr = S_OK;
  EXPECT_EQ(ReadText(r.I(), &hr), L"");
  EXPECT_EQ(hr, E_FAIL);
}

TEST(BinStreamStatus, AFailedFlushSetsStatusFourEvenAfterAFailure) {
  LimitedBuf buffer(0);
  buffer.failSync = true;
  BinOStream out(&buffer);
  EXPECT_EQ(out.WriteByte(1), E_FAIL);
  EXPECT_EQ(out.status, BinStream::kStatusFailed);
  // Flush is not stopped by the earlier failure: it still reaches the buffer's sync, and that
  // error replaces the status already set.
  out.Flush();
  EXPECT_EQ(out.status, BinStream::kStatusNotAttached);
}

TEST(BinStream, TheCloseListenerIsNotifiedOnce) {
  struct Listener : ORV::IBinStreamCloseListener {
    int calls = 0;
    void STDMETHODCALLTYPE Reserved_00() noexcept override {}
    void STDMETHODCALLTYPE OnStreamClosed() noexcept override { ++calls; }
  };
  // One listener sees two explicit closes and then the destructor, the other the destructor alone;
  // each must be called once. Both are declared before the streams because the destructor may
  // still call them.
  Listener closed, destroyed;
  std::stringbuf buffer;
  {
    BinOStream out(&buffer);
    out.SetCloseListener(&closed);
    out.Close();
    out.Close();
  }
  {
    BinOStream out(&buffer);
    out.SetCloseListener(&destroyed);
  }
  EXPECT_EQ(closed.calls, 1);
  EXPECT_EQ(destroyed.calls, 1);
}

// ---------------------------------------------------------------------------------------------
// Storage-backed streams

TEST(StorageStream, RecordsRoundTripThroughAStorageStream) {
  MemoryStream stream;
  {
    ORV::StorageBinOStreamLite out(&stream);
    ASSERT_EQ(out.status, BinStream::kStatusGood);
    out.WriteLong(static_cast<int32_t>(0x5515AAAA));
    // 2000 bytes of longs are more than the stream's buffer holds, so the data has to cross a
    // buffer boundary.
    for (int i = 0; i < 500; ++i) out.WriteLong(i);
    out.WriteString(ORV::String(L"settings \x00FC"));
    out.WriteDouble(2.5);
    EXPECT_EQ(out.status, BinStream::kStatusGood);
  }
  // The output stream is gone by now and must have given back its reference along with its last
  // buffered bytes.
  EXPECT_EQ(stream.refs_, 1);
  // Header 4, longs 2000, then the string: 12 bytes of leading words and 11 units, ten characters
  // and the terminator, and 8 for the double. That makes 2046.
  EXPECT_EQ(stream.data_.size(), 4u + 2000 + 12 + 2 * 11 + 8);
  // The writer left the shared position at the end, and an input stream starts reading wherever
  // the position stands.
  stream.position_ = 0;
  ORV::StorageBinIStreamLite in(&stream);
  // This constructor reads the header by itself; no separate ReadHeader call is needed as with
  // BinIStream.
  EXPECT_EQ(in.Version(), 0x15);
  for (int i = 0; i < 500; ++i) {
    int32_t v = -1;
    ASSERT_EQ(in.ReadLong(&v), S_OK);
    ASSERT_EQ(v, i);
  }
  ORV::String text;
  ASSERT_TRUE(in.ReadString(text));
  EXPECT_STREQ(text.c_str(), L"settings \x00FC");
  double d = 0;
  EXPECT_EQ(in.ReadDouble(&d), S_OK);
  EXPECT_EQ(d, 2.5);
  int32_t v = 0;
  EXPECT_EQ(in.ReadLong(&v), E_FAIL);
}

TEST(StorageStream, SeekingBackInsideTheBufferOverwrites) {
  MemoryStream stream;
  {
    ORV::StorageBinOStreamLite out(&stream);
    out.WriteBytes("0123456789", 10);
    // Going back does not cut off what was written behind the position: the two letters replace 5
    // and 6, and 789 still reaches the storage when the stream is destroyed.
    EXPECT_EQ(out.Seek(5), S_OK);
    out.WriteBytes("ab", 2);
    int32_t at = 0;
    EXPECT_EQ(out.Tell(&at), S_OK);
    EXPECT_EQ(at, 7);
  }
  EXPECT_EQ(AsString(stream.data_), "01234ab789");
}

TEST(StorageStream, AFlushAfterSeekingBackKeepsTheWritePosition) {
  MemoryStream stream;
  {
    ORV::StorageBinOStreamLite out(&stream);
    out.WriteBytes("0123456789", 10);
    out.Seek(5);
    // Ten bytes are buffered but the position is 5. The flush must write out all ten and then
    // continue at 5, so that X replaces the 5; the position must become neither 10 nor 0.
    out.Flush();
    out.WriteBytes("X", 1);
    out.Seek(10);
    out.WriteBytes("!", 1);
  }
  EXPECT_EQ(AsString(stream.data_), "01234X6789!");
}

TEST(StorageStream, StartsAtTheStreamsCurrentOffset) {
  MemoryStream stream(AsBytes("head"));
  stream.position_ = 4;
  {
    ORV::StorageBinOStreamLite out(&stream);
    out.WriteBytes("tail", 4);
    int32_t at = 0;
    out.Tell(&at);
    // Tell counts from the start of the storage stream and not from where this writer began: 4 + 4
    // = 8.
    EXPECT_EQ(at, 8);
  }
  EXPECT_EQ(AsString(stream.data_), "headtail");
}

TEST(StorageStream, AReadOnlyStreamFailsTheFirstWrite) {
  MemoryStream stream(Bytes{}, STGM_READ);
  ORV::StorageBinOStreamLite out(&stream);
  EXPECT_EQ(out.status, BinStream::kStatusGood);
  // Opening succeeds on a read-only stream, and the write itself reports the error instead of
  // leaving it to a later flush. The storage stream's Write is never called.
  EXPECT_EQ(out.WriteLong(1), E_FAIL);
  EXPECT_EQ(out.status, BinStream::kStatusFailed);
  EXPECT_EQ(stream.writes_, 0);
}

TEST(StorageStream, AStreamThatCannotBeAttachedGivesStatusFour) {
  MemoryStream stream;
  // With this switch neither direction can attach. The input stream then has version 0, unlike an
  // attached but empty or untagged stream, which has 1.
  stream.failStat_ = true;
  {
    ORV::StorageBinOStreamLite out(&stream);
    EXPECT_EQ(out.status, BinStream::kStatusNotAttached);
    EXPECT_EQ(out.WriteLong(1), E_FAIL);
  }
  {
    ORV::StorageBinIStreamLite in(&stream);
    EXPECT_EQ(in.status, BinStream::kStatusNotAttached);
    EXPECT_EQ(in.Version(), 0);
  }
  ORV::StorageBinOStreamLite none(nullptr);
  EXPECT_EQ(none.status, BinStream::kStatusNotAttached);
  // The failed attempts must not keep a reference to the stream.
  EXPECT_EQ(stream.refs_, 1);
  EXPECT_TRUE(stream.data_.empty());
}

TEST(StorageStream, TalksToTheStorageStreamInBlocks) {
  MemoryStream stream;
  {
    ORV::StorageBinOStreamLite out(&stream);
    const std::string block(3000, 'b');
    out.WriteBytes(block.data(), 3000);
    EXPECT_EQ(stream.writes_, 2);  // two full buffers; the rest waits
    // The count is taken here because Tell and the two seeks within buffered bytes must be
    // answered without asking the storage stream.
    const int seeks = stream.seeks_;
    int32_t at = 0;
    out.Tell(&at);
    EXPECT_EQ(at, 3000);
    out.Seek(2500);  // inside the buffered bytes
    out.Seek(3000);
    EXPECT_EQ(stream.seeks_, seeks);
  }
  // The third write is the remainder, sent when the stream was destroyed.
  EXPECT_EQ(stream.writes_, 3);
  EXPECT_EQ(stream.data_.size(), 3000u);

  stream.position_ = 0;
  stream.reads_ = stream.seeks_ = 0;
  // The first four bytes are b's and no header, so they are given back. That happens inside the
  // buffer and costs no seek on the storage stream.
  ORV::StorageBinIStreamLite in(&stream);  // a version-1 stream: the word is stepped back over
  EXPECT_EQ(in.Version(), 1);
  EXPECT_EQ(stream.seeks_, 1);  // the attach's offset query only
  std::string back(3000, '\0');
  EXPECT_EQ(in.ReadBytes(back.data(), 3000), S_OK);
  EXPECT_EQ(back, std::string(3000, 'b'));
  // The 3000 bytes come in three blocks, and the bytes fetched for the header check are not
  // fetched a second time.
  EXPECT_EQ(stream.reads_, 3);
  int32_t at = 0;
  in.Tell(&at);
  EXPECT_EQ(at, 3000);
  EXPECT_EQ(stream.seeks_, 1);
}

TEST(StorageStream, AFailingStorageWriteFailsTheFlush) {
  MemoryStream stream;
  ORV::StorageBinOStreamLite out(&stream);
  // Four bytes only go into the buffer, so the storage error cannot show before the flush.
  out.WriteLong(1);
  stream.failWrites_ = true;
  out.Flush();
  EXPECT_EQ(out.status, BinStream::kStatusNotAttached);
  // Turned off before the output stream is destroyed, which happens ahead of the storage stream
  // because it was declared later.
  stream.failWrites_ = false;
}

TEST(StorageStream, RecordsLongerThanTheBufferAreCheckedAgainstTheStreamSize) {
  Bytes bytes = Header(21);
  Bytes record = Utf16Record(-1, {'a', 0}, 5000);  // 10000 bytes announced, 4 there
  bytes.insert(bytes.end(), record.begin(), record.end());
  MemoryStream stream(bytes);
  ORV::StorageBinIStreamLite in(&stream);
  ORV::String text;
  EXPECT_THROW(in.ReadString(text), XORV);

  Bytes good = Header(21);
  // 3000 letters and the terminator are 6002 bytes, several buffers' worth. The record is valid,
  // so the length check must look at the whole stream and not just at what is buffered.
  std::vector<uint16_t> units(3000, 'q');
  units.push_back(0);
  Append32(good, 0x80000001u);
  Append32(good, 3001);
  Append32(good, static_cast<uint32_t>(-3001));
  for (uint16_t u : units) Append16(good, u);
  Append32(good, 77);
  MemoryStream stream2(good);
  ORV::StorageBinIStreamLite in2(&stream2);
  ASSERT_TRUE(in2.ReadString(text));
  EXPECT_EQ(text.Length(), 3000u);
  int32_t v = 0;
  EXPECT_EQ(in2.ReadLong(&v), S_OK);
  // The value behind the long record shows that the position is still right after reading across
  // buffer boundaries.
  EXPECT_EQ(v, 77);
}

}  // namespace

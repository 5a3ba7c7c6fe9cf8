// Runs record reads and writes driven by arbitrary bytes over two buffers, memory
// (std::stringbuf) and the storage stream buffer over an IStream, and checks that they agree:
// the same values, the same status and the same bytes in the end.
//
// Input: byte 0 chooses reading (even) or writing (odd).
//   Reading: the rest is the stream, header word included; each step reads an operation byte
//   from the stream itself and performs that read.
//   Writing: the rest is a program: an operation byte followed by its operand bytes.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binstream/binstream.h"
#include "foundation/binstream/storagestream.h"
#include "foundation/xorv.h"
#include "tests/support/memory_stream.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void SilenceBootLog() {
  static std::wstringbuf* sink = [] {
    auto* b = new std::wstringbuf;
    std::wcerr.rdbuf(b);
    return b;
  }();
  sink->str(std::wstring());
}

// What one read step gave: its result and the value's bytes.
struct Step {
  HRESULT hr;
  std::string value;
  bool operator==(const Step&) const = default;
};

std::vector<Step> ReadProgram(IBinInStream* in) {
  std::vector<Step> steps;
  for (int i = 0; i < 256; ++i) {
    uint8_t op = 0;
    if (in->ReadByte(&op) != S_OK) break;
    Step s{S_OK, {}};
    auto keep = [&s](const void* p, size_t n) { s.value.assign(static_cast<const char*>(p), n); };
    switch (op % 11) {
      case 0: { int16_t v = 0; s.hr = in->ReadShort(&v); keep(&v, sizeof v); break; }
      case 1: { int32_t v = 0; s.hr = in->ReadLong(&v); keep(&v, sizeof v); break; }
      case 2: { float v = 0; s.hr = in->ReadFloat(&v); keep(&v, sizeof v); break; }
      case 3: { double v = 0; s.hr = in->ReadDouble(&v); keep(&v, sizeof v); break; }
      case 4: { int64_t v = 0; s.hr = in->ReadLongLong(&v); keep(&v, sizeof v); break; }
      case 5: { uint16_t v = 0; s.hr = in->ReadUShort(&v); keep(&v, sizeof v); break; }
      case 6: { uint32_t v = 0; s.hr = in->ReadULong(&v); keep(&v, sizeof v); break; }
      case 7: {
        IORVString* rep = nullptr;
        s.hr = in->ReadString(&rep);
        Check(rep != nullptr);
        ORV::String text;
        text.Attach(rep);
        keep(text.c_str(), text.Length() * sizeof(WCHAR));
        break;
      }
      case 8: {
        // A record's byte block: the count is bounded by the harness, not taken from the data.
        uint8_t n = 0;
        s.hr = in->ReadByte(&n);
        std::string block(n, '\0');
        if (s.hr == S_OK) s.hr = in->ReadBytes(block.data(), n);
        s.value = block;
        break;
      }
      case 9: { int32_t at = 0; s.hr = in->Tell(&at); keep(&at, sizeof at); break; }
      default: { int32_t v = 0; s.hr = in->GetVersion(&v); keep(&v, sizeof v); break; }
    }
    steps.push_back(s);
    if (s.hr != S_OK) break;
  }
  steps.push_back({in->GetStatus(), {}});
  return steps;
}

void Reading(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ORV::BinIStream memory(new std::stringbuf(bytes, std::ios_base::in), true);
  memory.ReadHeader();
  const std::vector<Step> a = ReadProgram(&memory);

  testing_support::MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()), STGM_READ);
  {
    ORV::StorageBinIStreamLite storage(&stream);
    Check(storage.Version() == memory.Version());
    const std::vector<Step> b = ReadProgram(&storage);
    Check(a == b);
  }
  Check(stream.refs_ == 1);
}

// One write program applied to an output stream; offsets of seeks stay inside what was
// written, where both buffers can go.
void WriteProgram(const uint8_t* p, size_t size, IBinOutStream* out, std::vector<HRESULT>& results) {
  int64_t written = 0;  // the furthest offset reached
  int64_t at = 0;
  for (size_t i = 0; i < size && results.size() < 512;) {
    const uint8_t op = p[i++];
    auto operand = [&](size_t n) {
      uint64_t v = 0;
      for (size_t k = 0; k < n && i < size; ++k) v |= static_cast<uint64_t>(p[i++]) << (8 * k);
      return v;
    };
    HRESULT hr = S_OK;
    int64_t advance = 0;
    switch (op % 9) {
      case 0: hr = out->WriteByte(static_cast<uint8_t>(operand(1))); advance = 1; break;
      case 1: hr = out->WriteShort(static_cast<int16_t>(operand(2))); advance = 2; break;
      case 2: hr = out->WriteLong(static_cast<int32_t>(operand(4))); advance = 4; break;
      case 3: hr = out->WriteDouble(static_cast<double>(operand(2))); advance = 8; break;
      case 4: hr = out->WriteLongLong(static_cast<int64_t>(operand(8))); advance = 8; break;
      case 5: {
        const size_t n = static_cast<size_t>(operand(1) % 200);
        std::string block(n, static_cast<char>(op));
        hr = out->WriteBytes(block.data(), static_cast<uint32_t>(n));
        advance = static_cast<int64_t>(n);
        break;
      }
      case 6: {
        std::wstring text;
        const size_t n = static_cast<size_t>(operand(1) % 40);
        for (size_t k = 0; k < n; ++k) text.push_back(static_cast<wchar_t>(0x41 + (operand(1) * 37) % 0x2000));
        ORV::String s = ORV::String::StringFromWString(text);
        hr = out->WriteString(s.Rep());
        advance = 12 + 2 * static_cast<int64_t>(pl::utf16::EncodedLength(text) + 1);
        break;
      }
      case 7: {
        const int64_t target = written == 0 ? 0 : static_cast<int64_t>(operand(2) % static_cast<uint64_t>(written + 1));
        hr = out->Seek(static_cast<uint32_t>(target));
        at = target;
        break;
      }
      default: {
        int32_t t = 0;
        hr = out->Tell(&t);
        Check(hr != S_OK || t == at);
        out->Flush();
        break;
      }
    }
    at += advance;
    if (at > written) written = at;
    results.push_back(hr);
    if (hr != S_OK) break;
  }
}

void Writing(const uint8_t* data, size_t size) {
  std::vector<HRESULT> ra, rb;
  std::stringbuf memory(std::ios_base::in | std::ios_base::out);
  {
    ORV::BinOStream out(&memory);
    WriteProgram(data, size, &out, ra);
  }
  testing_support::MemoryStream stream;
  {
    ORV::StorageBinOStreamLite out(&stream);
    WriteProgram(data, size, &out, rb);
  }
  Check(stream.refs_ == 1);
  Check(ra == rb);
  const std::string a = memory.str();
  Check(a == std::string(stream.data_.begin(), stream.data_.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SilenceBootLog();
  if (data[0] % 2 == 0)
    Reading(data + 1, size - 1);
  else
    Writing(data + 1, size - 1);
  return 0;
}

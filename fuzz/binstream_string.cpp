// Reads string records from arbitrary bytes and checks what must always hold: a malformed
// record is refused with XORV 0xA0048203 (never a crash, never an allocation beyond the data:
// the sanitizers watch that), memory and storage-stream reads agree, and every text read back
// is written and read again unchanged.
//
// Input: byte 0 picks the stream version (1, 9, 10 or 21); the rest is the stream after its
// header word (a version-1 stream has none).
#include <cstdint>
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

// Every XORV writes a boot-log line; the fuzzer does not need them.
void SilenceBootLog() {
  static std::wstringbuf* sink = [] {
    auto* b = new std::wstringbuf;
    std::wcerr.rdbuf(b);
    return b;
  }();
  sink->str(std::wstring());
}

struct Outcome {
  std::vector<std::wstring> texts;
  HRESULT last = S_OK;
};

Outcome ReadAll(ORV::BinIStream& in) {
  Outcome o;
  for (int i = 0; i < 64; ++i) {
    ORV::String text;
    try {
      if (!in.ReadString(text)) {
        Check(text.IsEmpty());
        o.last = E_FAIL;
        break;
      }
    } catch (const XORV& x) {
      Check(x.Code() == ORV::XORV_E_BADSTRINGRECORD);
      Check(text.IsEmpty());
      o.last = x.Code();
      break;
    }
    o.texts.emplace_back(text.c_str(), text.Length());
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SilenceBootLog();
  static const int kVersions[4] = {1, 9, 10, 21};
  const int version = kVersions[data[0] % 4];
  std::string bytes;
  if (version != 1) {
    const uint32_t word = ORV::BinStream::HeaderWord(static_cast<uint32_t>(version));
    bytes.append(reinterpret_cast<const char*>(&word), 4);
  }
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

  ORV::BinIStream memory(new std::stringbuf(bytes, std::ios_base::in), true);
  memory.ReadHeader();
  const Outcome fromMemory = ReadAll(memory);

  testing_support::MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()), STGM_READ);
  Outcome fromStorage;
  {
    ORV::StorageBinIStreamLite storage(&stream);
    Check(storage.Version() == memory.Version());
    fromStorage = ReadAll(storage);
  }
  Check(stream.refs_ == 1);
  Check(fromMemory.texts == fromStorage.texts);
  Check(fromMemory.last == fromStorage.last);

  // Through the interface: the same texts, then the same ending.
  {
    ORV::BinIStream again(new std::stringbuf(bytes, std::ios_base::in), true);
    again.ReadHeader();
    IBinInStream* in = &again;
    for (size_t i = 0; i <= fromMemory.texts.size() && i < 64; ++i) {
      IORVString* rep = nullptr;
      const HRESULT hr = in->ReadString(&rep);
      Check(rep != nullptr);
      ORV::String text;
      text.Attach(rep);
      if (i < fromMemory.texts.size()) {
        Check(hr == S_OK);
        Check(std::wstring(text.c_str(), text.Length()) == fromMemory.texts[i]);
      } else {
        Check(hr == fromMemory.last);
        Check(text.IsEmpty());
        Check(in->GetStatus() == E_FAIL);
      }
    }
  }

  // What was read is written (as UTF-16 records) and read back unchanged.
  std::stringbuf out;
  {
    ORV::BinOStream writer(&out);
    writer.WriteLong(static_cast<int32_t>(ORV::BinStream::HeaderWord(21)));
    for (const std::wstring& t : fromMemory.texts) writer.WriteString(ORV::String::StringFromWString(t));
    Check(writer.good());
  }
  ORV::BinIStream reread(new std::stringbuf(out.str(), std::ios_base::in), true);
  reread.ReadHeader();
  const Outcome back = ReadAll(reread);
  Check(back.texts == fromMemory.texts);
  Check(back.texts.size() == 64 || back.last == E_FAIL);
  return 0;
}

#include "document/persist/document_stream.h"

#include <algorithm>
#include <new>
#include <sstream>
#include <string>

#include "foundation/binstream/storagestream.h"
#include "foundation/xorv.h"

namespace Pressora::DocumentStream {

namespace {

void WriteAll(ORV::BinOStream& out, const BPSettings& settings, TableState& table) {
  const uint32_t header = kHeaderWord;
  out.Write(&header, sizeof header);
  settings.Write(out);
  out.WriteLong(kTableBlockMarker);
  out.WriteLong(kTableBlockVersion);
  table.WriteColumnFormats(out);
  table.SaveColumnOrder(out);
}

// The legacy table block after the count `c`: c + 1 values, then one more when c differs from
// the last of them. Stops at the first value the stream does not have, so a count far beyond
// the data costs no more than the data.
void SkipLegacyBlock(ORV::BinIStream& in, int32_t c) {
  if (c < -1) return;
  const int64_t values = static_cast<int64_t>(c) + 1;
  int32_t last = 0;
  for (int64_t i = 0; i < values; ++i)
    if (in.ReadLong(&last) != S_OK) return;
  if (values > 0 && c != last) in.ReadLong(&last);
}

HRESULT ReadBody(ORV::BinIStream& in, BPSettings& settings, TableState& table) {
  settings.Read(in);
  const int32_t version = settings.storedVersion;
  if (version != 2 && version != 3) return S_OK;
  table.PrepareTable();
  if (in.good()) {
    int32_t first = 0;
    if (in.ReadLong(&first) == S_OK) {
      if (first == kTableBlockMarker) {
        int32_t block = 0;
        if (in.ReadLong(&block) == S_OK) {
          // Only version 2's layout is known: with any other, where the column order starts
          // is unknown too, and reading it from there would take the block's bytes for it.
          if (block != kTableBlockVersion) return S_OK;
          table.ReadColumnFormats(in);
        }
      } else {
        SkipLegacyBlock(in, first);
      }
    }
  }
  const HRESULT hr = table.LoadColumnOrder(in);
  return hr == ORV::XORV_E_NEWERVERSION ? hr : S_OK;
}

HRESULT Guarded(ORV::BinIStream& in, BPSettings& settings, TableState& table) noexcept {
  try {
    return ReadBody(in, settings, table);
  } catch (const XORV& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

std::vector<uint8_t> Bytes(const BPSettings& settings, TableState& table) noexcept {
  try {
    std::stringbuf buffer;
    ORV::BinOStream out(&buffer);
    WriteAll(out, settings, table);
    if (!out.good()) return {};
    const std::string bytes = buffer.str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  } catch (...) {
    return {};
  }
}

HRESULT Write(IStream* stream, const BPSettings& settings, TableState& table) noexcept {
  if (stream == nullptr) return E_POINTER;
  // The stream is small: it is put together in memory and handed over in one write, so that
  // the host stream's own answer decides and nothing of it is lost in a buffer.
  const std::vector<uint8_t> bytes = Bytes(settings, table);
  if (bytes.empty()) return E_OUTOFMEMORY;
  size_t done = 0;
  while (done < bytes.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 20));
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes.data() + done, chunk, &written);
    if (FAILED(hr)) return hr;
    if (written == 0 || written > chunk) return STG_E_WRITEFAULT;
    done += written;
  }
  return S_OK;
}

HRESULT Read(IStream* stream, BPSettings& settings, TableState& table) noexcept {
  // Attaching reads the header word; a stream that cannot be attached has status 4 and every
  // record sees a failed stream.
  ORV::StorageBinIStreamLite in(stream);
  return Guarded(in, settings, table);
}

HRESULT Read(ORV::BinIStream& in, BPSettings& settings, TableState& table) noexcept {
  in.ReadHeader();
  return Guarded(in, settings, table);
}

}  // namespace Pressora::DocumentStream

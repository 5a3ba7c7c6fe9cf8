#pragma once
// WFDB import over a FileSource (the folder of the header, or files in memory for tests and
// fuzz targets). import.h's ImportWfdb is this over a FolderSource.
#include <cstdint>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/source.h"

namespace quellmar::import {

// Half the machine's physical memory, in bytes: more samples than that could not be analysed
// (the analysis works beside the samples), so an import that would need more is refused.
QMAPI std::uint64_t DefaultImportBudget();
// A size for a message: "12.5 GiB", "3.20 MiB", "800 bytes".
QMAPI std::string SizeText(std::uint64_t bytes);

struct ImportLimits {
  // Samples of one channel (host sample positions are 32-bit).
  std::uint64_t max_channel_samples = 0x7FFFFFFF;
  // Bytes the channels of the whole import may take, every channel and record (their samples
  // and their bookkeeping): by default half the machine's memory.
  std::uint64_t max_total_bytes = DefaultImportBudget();
  // Bytes of a header file.
  std::size_t max_header_bytes = std::size_t{4} << 20;
};

// `header_name` is the .hea file's name in `source`.
QMAPI Recording ImportWfdbFrom(FileSource& source, const std::string& header_name, const Selection& selection,
                         const ImportLimits& limits = {});
QMAPI std::vector<SignalInfo> ListWfdbSignalsFrom(FileSource& source, const std::string& header_name,
                                            const ImportLimits& limits = {});

// Linear interpolation of a signal stored at `from` samples per frame to `to` (>= from)
// samples per frame over `frames` frames; the input itself when the rates are equal.
QMAPI std::vector<float> ResampleToFrameRate(std::vector<float>&& in, std::uint64_t frames, std::uint32_t from,
                                       std::uint32_t to);

}  // namespace quellmar::import

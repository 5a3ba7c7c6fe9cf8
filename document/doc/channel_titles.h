#pragma once
// The titles of a recording's channels by channel index, read once into an ordered map.
#include <cstdint>
#include <map>

#include "foundation/orvstring.h"
#include "quellmar/recording.h"

namespace Pressora {

// The largest minimum index GetChannelTitles honours: a minimum comes from saved settings (the
// source or ECG channel), and a damaged document must not make the map grow without limit.
inline constexpr int32_t kMaxChannelTitleIndex = 4095;

// One entry for every index from 0 to count - 1, where count is the larger of minimumIndex + 1
// (minimumIndex at most kMaxChannelTitleIndex) and the recording's channel count; an index the
// host gives no title for has an empty title. Empty without a recording document or without its
// data document.
std::map<int32_t, ORV::String> GetChannelTitles(IKymarDocument* document, int32_t minimumIndex);

}  // namespace Pressora

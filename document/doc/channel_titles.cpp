/*
 * Settles how many indexes to cover, fetches the recording's data document, then asks it for one
 * title per index.
 */
#include "document/doc/channel_titles.h"

#include <algorithm>

#include "framework/com/object_root.h"

namespace Pressora {

std::map<int32_t, ORV::String> GetChannelTitles(IKymarDocument* document, int32_t minimumIndex) {
  std::map<int32_t, ORV::String> titles;
  if (!document) return titles;
  // A negative minimum asks for no extra entries; a larger one than a recording can have is
  // bounded.
  int64_t count = static_cast<int64_t>(std::clamp(minimumIndex, -1, kMaxChannelTitleIndex)) + 1;
  LONG channels = 0;
  // A minimum of 5 with 2 channels keeps count at 6, so the keys run from 0 to 5; if the call
  // fails, the minimum alone decides.
  if (SUCCEEDED(document->GetChannelCount(0, &channels))) count = std::max<int64_t>(count, channels);
  ORV::COMPtr<IKymarDataDocument> data;
  if (FAILED(document->GetDataDocument(data.Out())) || !data) return titles;
  for (int64_t i = 0; i < count; ++i) {
    ORV::String title;
    IORVString* received = nullptr;
    // A string handed back by a failing call is released, not used, and the index keeps its empty
    // title.
    if (SUCCEEDED(data->GetChannelTitle(KYMAR_CHANNEL_REF_DOCUMENT, static_cast<LONG>(i), KYMAR_CHANNEL_REF_DOCUMENT,
                                        &received)))
      title.Attach(received);
    else if (received)
      received->Release();
    titles.emplace(static_cast<int32_t>(i), std::move(title));
  }
  return titles;
}

}  // namespace Pressora

// Channel text attributes read from a host data document (its slot 16).
#include "framework/services/host_wrappers.h"
#include "quellmar/recording.h"

namespace {

// Makes one attempt and leaves `text` untouched on failure. Note that the host call takes the
// record before the channel.
bool ReadChannelText(IKymarDataDocument* document, DWORD property, LONG channel, LONG record, ORV::String& text) {
  IORVString* received = nullptr;
  HRESULT hr = document->GetChannelText(property, record, channel, &received);
  if (FAILED(hr)) {
    // A failed call may still have filled the pointer, and that reference would otherwise leak.
    if (received) received->Release();
    return false;
  }
  // The string takes over the received reference, so there is no Release on this path.
  text.Attach(received);
  return true;
}

}  // namespace

bool GetPropertyStringWithFallback(IKymarDataDocument* document, LONG channel, LONG record, bool title,
                                   ORV::String& text) {
  if (!document) return false;
  // The default record is asked only when the given record's call fails; a successful call ends
  // the search whatever text it brought.
  const DWORD property = title ? KYMAR_TEXT_TITLE : KYMAR_TEXT_UNITS;
  return ReadChannelText(document, property, channel, record, text) ||
         ReadChannelText(document, property, channel, KYMAR_RECORD_DEFAULT, text);
}

// The same two-step lookup for the other property, starting from record 0.
bool GetPropertyStringAt(IKymarDataDocument* document, LONG channel, ORV::String& text) {
  if (!document) return false;
  return ReadChannelText(document, KYMAR_TEXT_UNITS_AT, channel, 0, text) ||
         ReadChannelText(document, KYMAR_TEXT_UNITS_AT, channel, KYMAR_RECORD_DEFAULT, text);
}

// The record factory of a recording document: preview records that show its records, scratch
// records that the sampling control fills, each a recording document of its own.
#include <algorithm>
#include <string>

#include "recording/recording_document.h"

namespace quellmar {

HRESULT RecordingDocument::CreateRecord(DWORD flags, IUnknown** record) noexcept {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (closed_ || !framework_) return E_UNEXPECTED;
  try {
    const bool share = (flags & KYMAR_RECORD_SHARE_DATA) != 0;
    auto made = Create(framework_, title_ + (share ? L" (preview)" : L" (scratch)"));
    for (auto& spec : channels_) made->AddChannel(spec);
    made->start_clock_s_ = start_clock_s_;
    made->has_start_clock_ = has_start_clock_;
    if (share) {
      // The same samples (shared, never copied: the vectors are not changed in place once a
      // record is complete); a record being sampled is shown as it is now.
      for (auto& r : records_) {
        Record copy = r;
        copy.key = made->next_key_++;
        copy.live = false;
        copy.growing.reset();
        made->RecordsChanging();
        made->records_.push_back(std::move(copy));
      }
    }
    made->SetHostSettings(host_settings_.get());
    made->SetSamplingControl(sampling_control_.get());
    made->scratch_parent_ = this;
    scratch_children_.push_back(made.get());
    *record = static_cast<IKymarDocument*>(made.Detach());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RecordingDocument::SetStorage(LONG, IStorage* storage) noexcept {
  if (closed_) return E_UNEXPECTED;
  storage_ = Ref<IStorage>::Share(storage);
  return S_OK;
}

HRESULT RecordingDocument::AddChannel(LONG, LONG, LONG, IORVString* name, KymarChannelRef* channel) noexcept {
  if (!channel) return E_POINTER;
  *channel = 0;
  if (closed_) return E_UNEXPECTED;
  try {
    std::wstring title = name ? ReadString(name) : std::wstring();
    if (title.empty()) title = L"Preview " + std::to_wstring(channel_count() + 1);
    const LONG index = AddChannel(ChannelSpec{title, L""});
    *channel = KymarMakeChannelRef(index, KYMAR_CHANNEL_REF_RECORD);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RecordingDocument::SetCalculatedLength(LONG, LONG samples) noexcept {
  if (closed_) return E_UNEXPECTED;
  calculated_length_ = samples < 0 ? -1 : samples;
  return S_OK;
}

void RecordingDocument::CloseScratchRecords() {
  auto children = std::move(scratch_children_);
  scratch_children_.clear();
  for (RecordingDocument* child : children) {
    child->scratch_parent_ = nullptr;
    // Keep the child alive while it closes (its last reference may go with its sampling).
    auto keep = Ref<RecordingDocument>::Share(child);
    child->Close();
  }
}

void RecordingDocument::LeaveScratchParent() {
  if (!scratch_parent_) return;
  auto& list = scratch_parent_->scratch_children_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  scratch_parent_ = nullptr;
}

}  // namespace quellmar

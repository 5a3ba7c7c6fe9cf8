// The comment list of the recording document. Comments are kept in order of position (record,
// then sample), comments at one position in the order they were added.
#include <algorithm>
#include <cstdlib>

#include "objects.h"
#include "recording_document.h"

namespace quellmar {

namespace {
bool Before(const KymarRecordPosition& a, const KymarRecordPosition& b) {
  return a.record != b.record ? a.record < b.record : a.sample < b.sample;
}
}  // namespace

void RecordingDocument::InsertSorted(Ref<HostComment> c) {
  auto at = std::upper_bound(comments_.begin(), comments_.end(), c, [](const Ref<HostComment>& x, const Ref<HostComment>& y) {
    return Before(x->position(), y->position());
  });
  comments_.insert(at, std::move(c));
}

LONG RecordingDocument::AddComment(LONG channel, KymarRecordPosition position, DWORD owner, COLORREF color,
                                   const std::wstring& text) {
  if (channel < -1 || channel >= channel_count() || !ValidRecordPosition(position)) return -1;
  LONG id = next_comment_id_++;
  InsertSorted(Ref<HostComment>::Adopt(new HostComment(id, channel, position, owner, color, text)));
  return id;
}

std::vector<RecordingDocument::CommentView> RecordingDocument::Comments() const {
  std::vector<CommentView> out;
  for (auto& c : comments_) out.push_back({c->id(), c->channel(), c->position(), c->owner(), c->color(), c->text()});
  return out;
}

void RecordingDocument::VisitComments(const std::function<void(const CommentRef&)>& visit) const {
  for (auto& c : comments_) visit({c->id(), c->channel(), c->position(), c->owner(), c->color(), c->text()});
}

HRESULT RecordingDocument::ShowComment(IKymarComment* comment, DWORD flags) {
  if (!comment) return E_POINTER;
  LONG id = -1;
  if (FAILED(comment->GetId(&id))) return E_INVALIDARG;
  auto found = std::find_if(comments_.begin(), comments_.end(), [&](const Ref<HostComment>& c) { return c->id() == id; });
  if (found == comments_.end()) return E_INVALIDARG;
  ++show_comment_count_;
  if (flags & KYMAR_SHOW_COMMENT_SELECT) shown_comment_ = id;
  if (flags & KYMAR_SHOW_COMMENT_SCROLL) {
    KymarDataPos at = 0;
    if (SUCCEEDED(ToDataPosition((*found)->position(), &at))) ShowPosition(&at, 1);
  }
  return S_OK;
}

Ref<IKymarCommentArray> RecordingDocument::MakeArray(std::vector<Ref<HostComment>> items) {
  return Ref<IKymarCommentArray>::Adopt(new HostCommentArray(std::move(items)));
}

size_t RecordingDocument::RemoveComments(bool (*match)(const HostComment&, const void*), const void* arg) {
  size_t before = comments_.size();
  comments_.erase(std::remove_if(comments_.begin(), comments_.end(), [&](const Ref<HostComment>& c) { return match(*c, arg); }),
                  comments_.end());
  return before - comments_.size();
}

HRESULT RecordingDocument::BeginUpdate() noexcept {
  ++open_updates_;
  return S_OK;
}

HRESULT RecordingDocument::EndUpdate() noexcept {
  if (open_updates_ == 0) return E_UNEXPECTED;
  --open_updates_;
  return S_OK;
}

HRESULT RecordingDocument::RemoveByOwner(DWORD owner) noexcept {
  size_t n = RemoveComments([](const HostComment& c, const void* p) { return c.owner() == *static_cast<const DWORD*>(p); },
                            &owner);
  return n ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::AddComment(LONG, LONG channel, KymarRecordPosition position, DWORD owner, LONG, COLORREF color,
                                      IORVString* text) noexcept {
  try {
    return AddComment(channel, position, owner, color, ReadString(text)) < 0 ? E_INVALIDARG : S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::RemoveByKind(LONG channel, DWORD owner) noexcept {
  struct Args {
    LONG channel;
    DWORD owner;
  } args{channel, owner};
  size_t n = RemoveComments(
      [](const HostComment& c, const void* p) {
        auto* a = static_cast<const Args*>(p);
        return c.owner() == a->owner && c.channel() == a->channel;
      },
      &args);
  return n ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::FindAt(LONG, LONG channel, KymarRecordPosition position, LONG limit, DWORD owner,
                                  IKymarCommentArray** found) noexcept {
  if (!found) return E_POINTER;
  *found = nullptr;
  try {
    std::vector<std::pair<int64_t, Ref<HostComment>>> hits;
    for (auto& c : comments_) {
      if (c->owner() != owner || c->position().record != position.record) continue;
      if (channel != -1 && c->channel() != channel) continue;
      int64_t d = std::llabs(static_cast<int64_t>(c->position().sample) - position.sample);
      if (d <= limit) hits.emplace_back(d, c);
    }
    std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Ref<HostComment>> items;
    for (auto& h : hits) items.push_back(h.second);
    bool any = !items.empty();
    *found = MakeArray(std::move(items)).Detach();
    return any ? S_OK : S_FALSE;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::RemoveInRange(LONG first, LONG end, LONG channel, DWORD owner) noexcept {
  struct Args {
    LONG first, end, channel;
    DWORD owner;
  } args{first, end, channel, owner};
  size_t n = RemoveComments(
      [](const HostComment& c, const void* p) {
        auto* a = static_cast<const Args*>(p);
        LONG r = c.position().record;
        return c.owner() == a->owner && c.channel() == a->channel && r >= a->first && r < a->end;
      },
      &args);
  return n ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::GetComments(LONG channel, DWORD owner, IKymarCommentArray** comments) noexcept {
  if (!comments) return E_POINTER;
  *comments = nullptr;
  try {
    std::vector<Ref<HostComment>> items;
    for (auto& c : comments_)
      if ((channel == -1 || c->channel() == channel) && (owner == 0 || c->owner() == owner)) items.push_back(c);
    *comments = MakeArray(std::move(items)).Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar

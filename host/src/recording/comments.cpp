// The comment list of the recording document (kept in a CommentStore: in order of position,
// comments at one position in the order they were added). The comment objects handed out are
// made from the stored comments when asked for: each is a snapshot of its comment as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "objects.h"
#include "recording_document.h"

namespace quellmar {

Ref<HostComment> RecordingDocument::MakeComment(const CommentStore::Entry& e) const {
  return Ref<HostComment>::Adopt(new HostComment(e.id, e.channel, e.position, e.owner, e.color, comments_.TextOf(e)));
}

LONG RecordingDocument::AddComment(LONG channel, KymarRecordPosition position, DWORD owner, COLORREF color,
                                   std::wstring_view text, CommentStore::TextEnd end) {
  if (channel < -1 || channel >= channel_count() || !ValidRecordPosition(position)) return -1;
  LONG id = next_comment_id_;
  CommentsChanging();
  comments_.Add(id, channel, position, owner, color, text, end);
  ++next_comment_id_;
  return id;
}

std::vector<RecordingDocument::CommentView> RecordingDocument::Comments() const {
  std::vector<CommentView> out;
  out.reserve(comments_.size());
  for (const auto& c : comments_) out.push_back({c.id, c.channel, c.position, c.owner, c.color, comments_.TextOf(c)});
  return out;
}

void RecordingDocument::VisitComments(const std::function<void(const CommentRef&)>& visit) const {
  // One text buffer for the whole walk: the reference a visitor gets holds while it runs.
  std::wstring text;
  for (const auto& c : comments_) {
    comments_.TextOf(c, text);
    visit({c.id, c.channel, c.position, c.owner, c.color, text});
  }
}

HRESULT RecordingDocument::ShowComment(IKymarComment* comment, DWORD flags) {
  if (!comment) return E_POINTER;
  LONG id = -1;
  if (FAILED(comment->GetId(&id))) return E_INVALIDARG;
  auto found = std::find_if(comments_.begin(), comments_.end(), [&](const CommentStore::Entry& c) { return c.id == id; });
  if (found == comments_.end()) return E_INVALIDARG;
  ++show_comment_count_;
  if (flags & KYMAR_SHOW_COMMENT_SELECT) shown_comment_ = id;
  if (flags & KYMAR_SHOW_COMMENT_SCROLL) {
    KymarDataPos at = 0;
    if (SUCCEEDED(ToDataPosition(found->position, &at))) ShowPosition(&at, 1);
  }
  return S_OK;
}

Ref<IKymarCommentArray> RecordingDocument::MakeArray(std::vector<Ref<HostComment>> items) {
  return Ref<IKymarCommentArray>::Adopt(new HostCommentArray(std::move(items)));
}

size_t RecordingDocument::RemoveComments(bool (*match)(const CommentStore::Entry&, const void*), const void* arg) {
  CommentsChanging();
  return comments_.RemoveIf([&](const CommentStore::Entry& c) { return match(c, arg); });
}

HRESULT RecordingDocument::BeginUpdate() noexcept {
  ++open_updates_;
  return S_OK;
}

HRESULT RecordingDocument::EndUpdate() noexcept {
  if (open_updates_ == 0) return E_UNEXPECTED;
  // The end of a batch of changes (a module adds its comments under one update): the list keeps
  // no more room than its comments need.
  if (--open_updates_ == 0) {
    CommentsChanging();
    comments_.ShrinkToFit();
  }
  return S_OK;
}

HRESULT RecordingDocument::RemoveByOwner(DWORD owner) noexcept {
  size_t n = RemoveComments([](const CommentStore::Entry& c, const void* p) { return c.owner == *static_cast<const DWORD*>(p); },
                            &owner);
  return n ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::AddComment(LONG, LONG channel, KymarRecordPosition position, DWORD owner, LONG, COLORREF color,
                                      IORVString* text) noexcept {
  try {
    // A representation of the shared layout is read where it lies (its header's length, the text
    // after it), as its own CopyTo would copy it, up to a NUL inside it: the analysis adds a
    // comment a cycle, so the store looks for the NUL in the pass it reads the text with.
    if (text && text->GetRepKind() == ORVSTRING_REP_KIND) {
      ORVStringHeader header;
      std::memcpy(&header, static_cast<const void*>(text), sizeof header);
      if (header.length >= 1 && header.length <= header.capacity) {
        const auto* chars = reinterpret_cast<const WCHAR*>(reinterpret_cast<const char*>(text) + ORVSTRING_HEADER_BYTES);
        const std::wstring_view view(chars, header.length - 1);
        return AddComment(channel, position, owner, color, view, CommentStore::TextEnd::kFirstNul) < 0 ? E_INVALIDARG
                                                                                                         : S_OK;
      }
    }
    // Any other string is read into one buffer kept for this thread.
    thread_local std::wstring buffer;
    int32_t count = 0, kind = 0;
    if (text && SUCCEEDED(text->GetLengthAndKind(&count, &kind)) && kind == ORVSTRING_TEXT_WCHAR && count > 0) {
      buffer.resize(static_cast<size_t>(count) + 1);
      if (FAILED(text->CopyTo(static_cast<int32_t>(buffer.size() * sizeof(WCHAR)), buffer.data()))) buffer.clear();
      buffer.resize(wcsnlen(buffer.c_str(), static_cast<size_t>(count)));
    } else {
      buffer = ReadString(text);
    }
    return AddComment(channel, position, owner, color, buffer) < 0 ? E_INVALIDARG : S_OK;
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
      [](const CommentStore::Entry& c, const void* p) {
        auto* a = static_cast<const Args*>(p);
        return c.owner == a->owner && c.channel == a->channel;
      },
      &args);
  return n ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::FindAt(LONG, LONG channel, KymarRecordPosition position, LONG limit, DWORD owner,
                                  IKymarCommentArray** found) noexcept {
  if (!found) return E_POINTER;
  *found = nullptr;
  try {
    std::vector<std::pair<int64_t, size_t>> hits;
    // Only the comments of the record within `limit` of the position can match: found by
    // binary search in the position-ordered store (the analysis asks once per comment it adds).
    const int64_t reach = std::max<int64_t>(limit, -1);
    const auto [from, to] = comments_.Within(position.record, int64_t{position.sample} - reach,
                                             int64_t{position.sample} + reach);
    for (size_t i = from; i < to; ++i) {
      const CommentStore::Entry& c = comments_[i];
      if (c.owner != owner) continue;
      if (channel != -1 && c.channel != channel) continue;
      int64_t d = std::llabs(static_cast<int64_t>(c.position.sample) - position.sample);
      if (d <= limit) hits.emplace_back(d, i);
    }
    std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Ref<HostComment>> items;
    items.reserve(hits.size());
    for (auto& h : hits) items.push_back(MakeComment(comments_[h.second]));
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
      [](const CommentStore::Entry& c, const void* p) {
        auto* a = static_cast<const Args*>(p);
        LONG r = c.position.record;
        return c.owner == a->owner && c.channel == a->channel && r >= a->first && r < a->end;
      },
      &args);
  return n ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::GetComments(LONG channel, DWORD owner, IKymarCommentArray** comments) noexcept {
  if (!comments) return E_POINTER;
  *comments = nullptr;
  try {
    std::vector<Ref<HostComment>> items;
    for (const auto& c : comments_)
      if ((channel == -1 || c.channel == channel) && (owner == 0 || c.owner == owner)) items.push_back(MakeComment(c));
    *comments = MakeArray(std::move(items)).Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar

#pragma once
// The comment drawer: draws the host's comments and events that fall inside the drawn columns
// of a lane. For each comment it works out the pixel column from the comment's record position
// and lets the comment object draw its own mark and text. Comments come from a host enumerator,
// read through a small buffer 16 at a time.
#include <map>

#include "quellmar/accessor.h"
#include "quellmar/recordposition.h"
#include "tracedraw/comref.h"
#include "tracedraw/drawer.h"

namespace KymarDraw {

constexpr LONG kCommentBatch = 16;

class EventCommentBuffer {
 public:
  EventCommentBuffer() = default;
  ~EventCommentBuffer();
  EventCommentBuffer(const EventCommentBuffer&) = delete;
  EventCommentBuffer& operator=(const EventCommentBuffer&) = delete;

  // Fetches up to min(n, 16) items (n taken as unsigned, so -1 asks for 16) from Position on;
  // nothing when there is no enumerator or the cancel flag is raised. Whether any came.
  bool Fill(LONG n);
  // Starts again with a full batch.
  void Restart();
  // Drops the items and the enumerator.
  void Reset();
  void SetEnumerator(IKymarCommentEnum* e) { Enumerator = ComRef<IKymarCommentEnum>::Share(e); }

  bool HasItem() const { return Current && Current < Last; }
  IKymarCommentMark* Item() const { return *Current; }
  // The next item, fetching the next batch when this one is used up.
  void Next();

  LONG Position = 0x7FFFFFFF;
  IKymarCommentMark** Current = nullptr;
  IKymarCommentMark** First = nullptr;
  IKymarCommentMark** Last = nullptr;
  LONG Fetched = 0;
  LONG Total = 0;
  ComRef<IKymarCommentEnum> Enumerator;
  HRESULT LastResult = S_OK;
  const SHORT* Cancel = nullptr;
  IKymarCommentMark* Items[kCommentBatch] = {};

 private:
  void ReleaseItems();
};

// Drawing flags handed to the comment marks.
constexpr DWORD kMarkAllChannelsLane = 0x8400000;
constexpr DWORD kMarkLane = 0x800000;
constexpr DWORD kMarkSelected = 0x1000000;
constexpr DWORD kMarkSelectedEvent = 0x40000;

class EventCommentDrawer final : public DrawerBase {
 public:
  // A drawer of the comments of `channel` (-1: all channels) in layer 4.
  EventCommentDrawer(LONG channel, DWORD messageId);
  ~EventCommentDrawer() override;

  HRESULT STDMETHODCALLTYPE AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtent(LONG reserved, LONG* flags, LONG* leftMargin, LONG* rightMargin,
                                      owl::TDC* dc) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryChannelInfo(DWORD which, IUnknown** info) noexcept override;
  HRESULT STDMETHODCALLTYPE SetScaling(LONG, LONG, const ZELTransformPair*, IUnknown*) noexcept override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                 const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                 const TimeTickInfo* tickInfo, const KymarRecordTiming* blockInfo) noexcept override;
  HRESULT STDMETHODCALLTYPE ReleasePaintCache() noexcept override;
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore,
                                          LONG channel) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(LONG flags, IKymarRecordDrawer** out) noexcept override;

  // Where each comment of the last Draw was drawn: comment id to x.
  const std::map<LONG, LONG>& Positions() const { return positions_; }
  EventCommentBuffer& Buffer() { return buffer_; }
  // Replaces the comment source the accessor gave (a source of the module's own comments).
  void SetCommentSource(ICommentSource* source) { commentSource_ = ComRef<ICommentSource>::Share(source); }

  LONGLONG Origin = 0;
  DWORD CommentKinds = 0xC0000000u;
  DWORD CommentStyle = 0xE0000000u;
  DWORD MessageId = 0;

 private:
  EventCommentDrawer(const EventCommentDrawer& other);
  // The comment's column in the map's coordinate; false when it has none.
  bool ColumnOf(const KymarRecordPosition& p, double* column) const;

  ComRef<IRecordPositionMap> positionMap_;
  ComRef<ICommentSource> commentSource_;
  EventCommentBuffer buffer_;
  std::map<LONG, LONG> positions_;
};

}  // namespace KymarDraw

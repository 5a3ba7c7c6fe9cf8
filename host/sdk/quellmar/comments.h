#pragma once
// Comments of a recording: the comment objects, the comment list of the data document and the
// protocol of dynamic comment generators (module objects in the child-data store that place
// comments while the host evaluates a calculated channel).
//
// A comment sits at a record position in one channel (-1: all channels) and carries an owner id
// (the module's id of its comments, or the kind id of generated comments), a colour and a text.
#include "quellmar/kymartypes.h"

struct IORVBitset;

// The kind argument of IDynamicCommentGenerator slots 3 and 4 that asks about the generating
// (calculated) channel rather than the comment channel.
constexpr LONG KYMAR_GENERATOR_KIND_CALCULATED = 2;


// One comment.
struct IKymarComment : IUnknown {
  // 3: where the comment sits (its record follows inserted and removed records).
  virtual HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* position) noexcept = 0;
  // 4: its channel, -1 for all channels.
  virtual HRESULT STDMETHODCALLTYPE GetChannel(LONG* channel) noexcept = 0;
  // 5: its owner or kind id.
  virtual HRESULT STDMETHODCALLTYPE GetOwner(DWORD* owner) noexcept = 0;
  // 6: its colour.
  virtual HRESULT STDMETHODCALLTYPE GetColor(COLORREF* color) noexcept = 0;
  // 7: its text, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetText(IORVString** text) noexcept = 0;
  // 8: its id: unique in the recording, never reused.
  virtual HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept = 0;

 protected:
  ~IKymarComment() = default;
};
PL_INTERFACE_ID(IKymarComment, "{10DC4758-4DD8-4B9C-B8E2-9D39C9B3AD43}");

// A list of comments handed out by the comment list.
struct IKymarCommentArray : IUnknown {
  // 3: the number of comments.
  virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) noexcept = 0;
  // 4: a comment, with a reference; E_INVALIDARG (null) for an index out of range.
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IKymarComment** comment) noexcept = 0;

 protected:
  ~IKymarCommentArray() = default;
};
PL_INTERFACE_ID(IKymarCommentArray, "{F9F73118-8577-432E-94CE-D371F04C6A43}");

// The comment list of a recording, answered by the data document. Updates may be bracketed by
// BeginUpdate and EndUpdate; they nest.
struct IKymarCommentList : IUnknown {
  // 3: opens an update.
  virtual HRESULT STDMETHODCALLTYPE BeginUpdate() noexcept = 0;
  // 4: closes the innermost open update; E_UNEXPECTED when none is open.
  virtual HRESULT STDMETHODCALLTYPE EndUpdate() noexcept = 0;
  // 5: removes every comment of the owner in every channel; S_FALSE when there was none.
  virtual HRESULT STDMETHODCALLTYPE RemoveByOwner(DWORD owner) noexcept = 0;
  // 6: adds a comment. E_INVALIDARG for a channel other than -1 that the recording lacks, or a
  //     position outside the recording (sample 0 to the record's length).
  virtual HRESULT STDMETHODCALLTYPE AddComment(LONG reserved, LONG channel, KymarRecordPosition position, DWORD owner, LONG reserved2, COLORREF color, IORVString* text) noexcept = 0;
  // 7: removes the owner's comments in one channel (-1: those for all channels); S_FALSE when
  //     there was none.
  virtual HRESULT STDMETHODCALLTYPE RemoveByKind(LONG channel, DWORD owner) noexcept = 0;
  // 8: the owner's comments in the channel (-1: any channel) in the position's record no more
  //     than `limit` samples away from it, nearest first (ties in the order they were added).
  //     S_FALSE with an empty array when there is none.
  virtual HRESULT STDMETHODCALLTYPE FindAt(LONG reserved, LONG channel, KymarRecordPosition position, LONG limit, DWORD owner, IKymarCommentArray** found) noexcept = 0;
  // 9: removes the owner's comments in one channel in records first to end - 1; S_FALSE when
  //     there was none.
  virtual HRESULT STDMETHODCALLTYPE RemoveInRange(LONG first, LONG end, LONG channel, DWORD owner) noexcept = 0;
  // 10: every comment, in order of position (ties in the order they were added); `channel` -1
  //     and `owner` 0 take all.
  virtual HRESULT STDMETHODCALLTYPE GetComments(LONG channel, DWORD owner, IKymarCommentArray** comments) noexcept = 0;

 protected:
  ~IKymarCommentList() = default;
};
PL_INTERFACE_ID(IKymarCommentList, "{F2A1CAB8-A683-410D-8307-9424303CFD13}");

// A dynamic comment generator: a child-data object of a recording (docstore.h) that places the
// comments of a calculated channel. The host asks it which channels generate comments, whether a
// range is commented, and tells it when a calculated channel goes.
struct IDynamicCommentGenerator : IUnknown {
  // 3: when the generator generates comments for `channel` (or `kind` is
  //     KYMAR_GENERATOR_KIND_CALCULATED): replaces *set (null or a set, which it releases) by a new
  //     set with the generating channel's bit added, one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CollectGenerators(LONG kind, LONG channel, IORVBitset** set) noexcept = 0;
  // 4: 1 when samples low to high of the record need no comments from this generator (they are
  //     commented, or not its concern), 0 when they do.
  virtual HRESULT STDMETHODCALLTYPE QueryRange(LONG kind, LONG channel, LONG generator, LONG record, LONG low, LONG high) noexcept = 0;
  // 5: the calculated channel `channel` is gone (`reserved` -1): its comments go too.
  virtual HRESULT STDMETHODCALLTYPE OnGeneratorRemoved(LONG reserved, LONG channel) noexcept = 0;

 protected:
  ~IDynamicCommentGenerator() = default;
};
PL_INTERFACE_ID(IDynamicCommentGenerator, "{5AA115D9-F66A-44FA-800C-0EC5207EB076}");

// The message that asks the host to show one comment in the recording view (message id
// KYMAR_MSG_SHOW_COMMENT): besides its IMessage face, a message of that id answers this
// interface with the comment and a flags word.
constexpr DWORD KYMAR_MSG_SHOW_COMMENT = 0x800C005A;
// Flags of the show-comment message: select the comment, and bring the view to it.
constexpr DWORD KYMAR_SHOW_COMMENT_SELECT = 0x20000000;
constexpr DWORD KYMAR_SHOW_COMMENT_SCROLL = 0x40000000;

struct IShowComment2Message : IUnknown {
  // 3: the comment, with a reference; nothing when `comment` is null.
  virtual HRESULT STDMETHODCALLTYPE GetComment(IKymarComment** comment) noexcept = 0;
  // 4: the flags word (KYMAR_SHOW_COMMENT_...).
  virtual HRESULT STDMETHODCALLTYPE GetShowFlags(DWORD* flags) noexcept = 0;

 protected:
  ~IShowComment2Message() = default;
};
PL_INTERFACE_ID(IShowComment2Message, "{FB92FE2E-0523-4B26-9EAF-F18F3B304B40}");

#pragma once
// Channels of a recording: the channel list (IKymarChannelList) with the channels' titles,
// dependencies and channel objects, the channel objects (IKymarChannel) and the units objects
// that describe a channel's units and display scale (IKymarChannelUnits).
#include "quellmar/kymartypes.h"

// The set of non-negative integers both sides exchange (declared with the foundation's bit
// sets, foundation/bitset/orvbitset.h; bit i stands for channel i).
struct IORVBitset;
struct IKymarDataDocument;
// A data child kept with a recording (docstore.h).
struct IKymarDataChildData;
// The output scaling of a calculated channel (chancalc.h).
struct KymarOutputScaling;

// IKymarChannelUnits slot 4: the unit information; `prefix` is a ZEL_PREFIX_ code.
struct KymarUnitInfo {
  LONG valid;  // nonzero: `prefix` holds the units' prefix
  LONG prefix;
};


// The units of a channel (IKymarDataDocument slot 81).
struct IKymarChannelUnits : IUnknown {
  // 3: the display scale: displayed value = base value x scale (1.0 unless set).
  virtual HRESULT STDMETHODCALLTYPE GetScale(double* scale) noexcept = 0;
  // 4: the units text as a new string, and the unit information.
  virtual HRESULT STDMETHODCALLTYPE GetUnitInfo(IORVString** text, KymarUnitInfo* info) noexcept = 0;

 protected:
  ~IKymarChannelUnits() = default;
};
PL_INTERFACE_ID(IKymarChannelUnits, "{BF9D41FE-8B0E-4530-AD7E-E485AF2D51AA}");

// A channel of a recording (IKymarChannelList slot 10).
struct IKymarChannel : IUnknown {
  // 3: the channel's index (0-based).
  virtual HRESULT STDMETHODCALLTYPE GetIndex(LONG* channel) noexcept = 0;
  // 4: the title, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetTitle(IORVString** title) noexcept = 0;
  // 5: the units text, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetUnitsText(IORVString** units) noexcept = 0;
  // 6: the channels this channel is computed from (empty for a recorded channel), as a new
  //     set with one reference.
  virtual HRESULT STDMETHODCALLTYPE GetSources(IORVBitset** sources) noexcept = 0;

 protected:
  ~IKymarChannel() = default;
};
PL_INTERFACE_ID(IKymarChannel, "{AAA59C33-EA04-4183-AD5A-09739DA98094}");

// The channels of a recording, answered by the data document.
struct IKymarChannelList : IUnknown {
  // 3: a new host channel calculator (chancalc.h) aggregated by `outer`: *inner is its
  //    non-delegating unknown, whose one reference belongs to the outer. Without an outer, the
  //    IUnknown of a plain calculator with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateCalculator(IUnknown* outer, IUnknown** inner) noexcept = 0;
  // 4: a units object of a calculated channel (chancalc.h) from its output scaling and units
  //    text, with one reference. `reserved1` and `reserved2` are 0.
  virtual HRESULT STDMETHODCALLTYPE CreateCalcUnits(const KymarOutputScaling* scaling, IORVString* units,
                                                    LONG reserved1, LONG reserved2, IUnknown** out) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  // 9: binds a host calculator (its IKymarCalculatorOutput face) to `channel` (`kind`
  //    KYMAR_CALC_OUTPUT_CHANNEL): the channel is computed by it from now on, in every record,
  //    and again whenever a channel it reads changes; its sources join the channel's
  //    dependencies. E_INVALIDARG for a channel the recording lacks, another kind, an object that
  //    is not a host calculator, or sources that would make the channel depend on itself.
  virtual HRESULT STDMETHODCALLTYPE BindCalcOutput(LONG channel, DWORD kind, IUnknown* calculator) noexcept = 0;
  // 10: the channel object, with a reference; E_INVALIDARG (null) for a channel the recording
  //     lacks.
  virtual HRESULT STDMETHODCALLTYPE GetChannel(KymarChannelRef channel, IKymarChannel** object) noexcept = 0;
  // 11: the number of channels (`flags` KYMAR_CHANNEL_REF_DOCUMENT).
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(DWORD flags, LONG* count) noexcept = 0;
  // 12: the data document that holds the channel, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetChannelDocument(LONG channel, IKymarDataDocument** data) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  // 14: keeps a host child object (a data child, docstore.h) with the recording under its
  //     GetChildId, in the recording's child-data store, so that it hears the record changes;
  //     an object kept under that id already is released and replaced (S_FALSE). `reserved` is
  //     0.
  virtual HRESULT STDMETHODCALLTYPE AttachChildObject(LONG reserved, IKymarDataChildData* child) noexcept = 0;
  // 15: the object kept under `id`, with a reference; E_FAIL (null) when there is none.
  //     `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE FindChildObject(LONG reserved, DWORD id, IUnknown** object) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  // 17: the channels that depend on `channel` (computed from it, directly or through other
  //     channels) into *users, and those it depends on into *sources: new sets with one
  //     reference each, either pointer may be null. `mask` is 0xFFFF. E_INVALIDARG (nulls) for a
  //     channel the recording lacks.
  virtual HRESULT STDMETHODCALLTYPE GetDependencies(LONG reserved, KymarChannelRef channel, DWORD mask, IORVBitset** users, IORVBitset** sources) noexcept = 0;

 protected:
  ~IKymarChannelList() = default;
};
PL_INTERFACE_ID(IKymarChannelList, "{C2406F50-F163-11D2-8098-00A0C9E26433}");

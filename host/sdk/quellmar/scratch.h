#pragma once
// The record factory of a recording document: new record objects made from it — the preview
// record (a view of the document's records, for calculations of its own) and scratch records
// (empty, sampled into by the host's sampling control) — each a recording document of its own
// that goes away with the last reference to it, or when the document that made it closes.
#include "quellmar/classes.h"
#include "quellmar/kymartypes.h"
#include "quellmar/orvstring.h"

// CreateRecord flags.
constexpr DWORD KYMAR_RECORD_SHARE_DATA = 0x40000000;  // the new record shows the maker's records
constexpr DWORD KYMAR_RECORD_PREVIEW = 0xC0000000;     // what the preview asks for (shares them)

struct IKymarRecordFactory : IUnknown {
  // 3: a new record object (its IKymarDocument, one reference for the caller) with the maker's
  //    channels: with KYMAR_RECORD_SHARE_DATA its records too, else none. It answers this
  //    interface and the sampling target, and hands out the maker's sampling control.
  //    E_UNEXPECTED when the maker is closed.
  virtual HRESULT STDMETHODCALLTYPE CreateRecord(DWORD flags, IUnknown** record) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_21() noexcept = 0;
  // 22: the storage the record's data are kept with (the record holds a reference until it
  //     closes; null lets go of it).
  virtual HRESULT STDMETHODCALLTYPE SetStorage(LONG reserved, IStorage* storage) noexcept = 0;

 protected:
  ~IKymarRecordFactory() = default;
};
PL_INTERFACE_ID(IKymarRecordFactory, "{61E90691-D087-4454-A234-A132834C7D1C}");

// The channels of a record that calculations are added to (the preview's channels A and B):
// asked of the record's IKymarDataDocument.
constexpr DWORD KYMAR_CHANNEL_REF_RECORD = 0x40000000;  // the kind word of a record's channel
struct IKymarPreviewChannels : IUnknown {
  // 3: a new channel of the record, without data until a calculation fills it, titled `name`
  //    (empty or null: "Preview N", N counting the record's channels from 1); *channel is its
  //    reference (KYMAR_CHANNEL_REF_RECORD in the high 32 bits). The maker of the record keeps
  //    its own channels. E_UNEXPECTED when the record is closed.
  virtual HRESULT STDMETHODCALLTYPE AddChannel(LONG reserved, LONG reserved2, LONG reserved3, IORVString* name,
                                               KymarChannelRef* channel) noexcept = 0;
  // 4: the record's calculated channels are computed over no more than the first `samples`
  //    samples of each record from their next computing on (negative: the whole record, as a
  //    new record does); a preview computes what it can show. A channel computed already keeps
  //    its samples until it is computed again. E_UNEXPECTED when the record is closed.
  virtual HRESULT STDMETHODCALLTYPE SetCalculatedLength(LONG reserved, LONG samples) noexcept = 0;

 protected:
  ~IKymarPreviewChannels() = default;
};
PL_INTERFACE_ID(IKymarPreviewChannels, "{920CDDCC-3748-4EC1-83F8-59EFEE7ED007}");

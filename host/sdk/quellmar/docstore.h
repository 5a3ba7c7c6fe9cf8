#pragma once
// The stores of a recording document: the child-data store that keeps module objects with the
// recording and tells them of record changes, the settings store of key objects, the document
// store that keeps module streams (IPersistStreamInit) with the document, and the analysis
// manager through which analysing modules register with the recording.
#include "quellmar/kymartypes.h"

// The recording document's notifications (ISubject of the recording document; data as noted).
// The first update after a document was created or opened: two equal 64-bit values.
constexpr DWORD KYMAR_NOTIFY_FIRST_UPDATE = 0x80000000;
struct KymarFirstUpdate {
  LONGLONG first;
  LONGLONG second;
};
// The analysis manager's requests, ids ZELMakeId(id of KYMAR_ANALYSIS_MANAGER_GUID, sub-id) with
// one 32-bit value as data: clear the analysis, analyse again, report the analysed region.
constexpr GUID KYMAR_ANALYSIS_MANAGER_GUID = pl::guid("{659C39BA-EB97-4486-842E-10E185D5C17A}");
constexpr WORD KYMAR_NOTIFY_CLEAR_REQUEST = 5;
constexpr WORD KYMAR_NOTIFY_REANALYSE_REQUEST = 6;
constexpr WORD KYMAR_NOTIFY_REPORT_REGION = 7;
// The host document's own notifications, ids ZELMakeId(id of KYMAR_HOST_DOCUMENT_NOTIFY_GUID,
// sub-id), sent by the recording document to its observers (module documents and the views
// open on it). Sub-id 8, without data: the graph display settings changed.
constexpr GUID KYMAR_HOST_DOCUMENT_NOTIFY_GUID = pl::guid("{3A7D80F0-59D6-11D3-80AE-005004AD3C53}");
constexpr WORD KYMAR_NOTIFY_DISPLAY_SETTINGS = 8;
// The view position's class ({C203FC30-...} sub-id 2, IZELHostDocument slot 19).
constexpr WORD KYMAR_VIEW_POSITION_SUBID = 2;
// Settings-store key (object-factory key id): nonzero when time texts carry the date.
constexpr DWORD KYMAR_KEY_SHOW_DATES = 0x800C0044;


// A module object the recording keeps in its child-data store under an id. The recording calls
// it when records change: slot 5 for changed data of records [first, end), slot 6 when records
// were inserted (a < b: b - a records at index a) or removed (a > b: records b to a - 1), slot 7
// for changed data of one channel. Inserted records are also reported changed (slot 5 after
// slot 6), and so is the record that follows removed ones, which now has their index.
struct IKymarDataChildData : IUnknown {
  // 3: the id the object is kept under.
  virtual HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept = 0;
  // 4: a new object of the same kind for `hostObject`, with one reference.
  virtual HRESULT STDMETHODCALLTYPE CreateChild(LPARAM a, LPARAM b, LPARAM c, IUnknown* hostObject, IKymarDataChildData** child) noexcept = 0;
  // 5: data of records first to end - 1 changed.
  virtual HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM a, LPARAM b, LPARAM c, LONG first, LONG end) noexcept = 0;
  // 6: records were inserted or removed (see above).
  virtual HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM reserved, LONG a, LONG b) noexcept = 0;
  // 7: data of `channel` in records first to end - 1 changed; `flags` is 0.
  virtual HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM reserved, DWORD flags, LONG channel, LPARAM a, LPARAM b, LPARAM c, LONG first, LONG end) noexcept = 0;
  // 8: the object's destructor (its own Release calls it; the host never does).
  virtual void STDMETHODCALLTYPE DestroyChild(LONG freeObject) noexcept = 0;

 protected:
  ~IKymarDataChildData() = default;
};
PL_INTERFACE_ID(IKymarDataChildData, "{D14754F8-65A9-4EF3-9D7B-1C7070A4FBE8}");

// The child-data store of a recording (IKymarDocument slot 52, IKymarDataDocument slot 82). It
// holds one reference to each object until the object is removed or the recording closes.
struct IKymarChildDataStore : IUnknown {
  // 3: the object kept under `id`, with a reference; E_FAIL (null) when there is none.
  virtual HRESULT STDMETHODCALLTYPE FindChild(LONG reserved, DWORD id, IKymarDataChildData** child) noexcept = 0;
  // 4: keeps `child` under its GetChildId; an object kept under that id already is released and
  //     replaced (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE AddChild(LONG reserved, IKymarDataChildData* child) noexcept = 0;
  // 5: releases the object kept under `id`; S_FALSE when there is none.
  virtual HRESULT STDMETHODCALLTYPE RemoveChild(LONG reserved, DWORD id) noexcept = 0;

 protected:
  ~IKymarChildDataStore() = default;
};
PL_INTERFACE_ID(IKymarChildDataStore, "{1C72AE40-D58B-41E5-8118-E991EE1E0459}");

// The settings store of a recording (the object of IKymarDocument slot 21). Items are objects or
// integers kept under object-factory keys (id and channel); the store holds a reference to each
// item object.
struct IKymarSettingsStore : IUnknown {
  // 3: keeps `item` under the key (null removes it). E_INVALIDARG for an object that is not a
  //     host key.
  virtual HRESULT STDMETHODCALLTYPE SetItem(IUnknown* key, IUnknown* item) noexcept = 0;
  // 4: the item kept under the key, with a reference; S_FALSE (null) when there is none.
  virtual HRESULT STDMETHODCALLTYPE GetItem(IUnknown* key, IUnknown** item) noexcept = 0;
  // 5: an integer setting; S_FALSE (0 stored) when the store holds none under the key.
  virtual HRESULT STDMETHODCALLTYPE GetInteger(IUnknown* key, LONG* value) noexcept = 0;
  // 6: sets an integer setting.
  virtual HRESULT STDMETHODCALLTYPE SetInteger(IUnknown* key, LONG value) noexcept = 0;

 protected:
  ~IKymarSettingsStore() = default;
};
PL_INTERFACE_ID(IKymarSettingsStore, "{8C9C3423-CD9C-11D1-B2EA-00600894D72A}");

// The document store, answered by IZELHostDocument: modules attach an IPersistStreamInit once, and
// the host saves and loads its stream with the document.
struct IZELDocumentStore : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: attaches a stream object (held until the document closes). When the document was
  //     opened with a stream of the object's class id, the object's Load gets it at once. *name
  //     (may be null) gets the stream's name, the class id text. S_FALSE when the object is
  //     attached already.
  virtual HRESULT STDMETHODCALLTYPE AttachStream(IUnknown* hostDocument, LONG reserved, IPersistStreamInit* stream, LONG reserved2, LONG reserved3, IORVString** name) noexcept = 0;

 protected:
  ~IZELDocumentStore() = default;
};
PL_INTERFACE_ID(IZELDocumentStore, "{CD8A64F0-48D2-11D1-8D03-00C0D1570D74}");

// The analysis manager of a recording (IKymarDocument slot 25): analysing modules register as its
// clients; it sends them requests as notifications of the recording (KYMAR_NOTIFY_*_REQUEST).
struct IAnalysisManager : IUnknown {
  // 3: registers a client by name (the same name gets the same id again); ids start at 1.
  virtual HRESULT STDMETHODCALLTYPE RegisterClient(IORVString* caption, IORVString* name, LONG* clientId) noexcept = 0;
  // 4: the client's analysis changed. E_INVALIDARG for an unknown client.
  virtual HRESULT STDMETHODCALLTYPE ReportChange(LONG clientId) noexcept = 0;
  // 5: the client's stream object (held until the document closes) and whether it was loaded
  //     from the document.
  virtual HRESULT STDMETHODCALLTYPE RegisterPersistence(LONG clientId, LONG reserved, IPersistStreamInit* stream, VARIANT_BOOL loaded) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: whether the manager wants the client to act on its requests (VARIANT_TRUE unless the
  //     host turned the client off).
  virtual HRESULT STDMETHODCALLTYPE WantsAction(LONG clientId, VARIANT_BOOL* act) noexcept = 0;
  // 9: the client's analysed region, answering a report request with its value.
  virtual HRESULT STDMETHODCALLTYPE ReportRegion(LONG clientId, LONG value, KymarRecordPosition start, KymarRecordPosition end) noexcept = 0;

 protected:
  ~IAnalysisManager() = default;
};
PL_INTERFACE_ID(IAnalysisManager, "{4790D321-302C-4D78-89FD-D11897CEFEA7}");

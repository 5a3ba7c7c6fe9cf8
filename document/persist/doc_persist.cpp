// The document's persistence: PersistStreamSettings<Doc>, the IPersistStreamInit the host
// document saves and loads the document's stream through, and Doc::SaveSettings and
// Doc::LoadSettings, which write and read that stream (document_stream.h) with the document's
// settings, the table data's column formats and the table-view manager's column order.
#include <new>

#include "document/doc/doc.h"
#include "document/persist/document_stream.h"
#include "foundation/xorv.h"
#include "framework/entry/module_ids.h"
#include "tableview/manager/table_view_mgr.h"
#include "views/tabledata/bp_table_view_data.h"

namespace Pressora {

namespace {

// The table's two records as the document keeps them: the column formats in the table data,
// the column order in the table-view manager, each made on first use. Without a host recording
// document neither can be made; the empty records are written then, so that the stream keeps
// its layout, and nothing is read.
class DocTableState final : public DocumentStream::TableState {
 public:
  explicit DocTableState(Doc& doc) : doc_(doc) {}

  void WriteColumnFormats(IBinOutStream& out) override {
    if (BPTableViewData* data = doc_.GetTableViewData()) {
      data->WriteColumnFormats(out);
    } else {
      out.WriteLong(ColumnFormatMap::kTerminator);
      out.WriteLong(ColumnFormatMap::kTerminator);
    }
  }
  void SaveColumnOrder(IBinOutStream& out) override {
    if (TVF_TableViewMgr* mgr = doc_.GetTableViewMgr()) {
      mgr->GetManager()->SaveColumnOrder(0, &out);
    } else {
      out.WriteLong(TVF_TableViewMgr::kRecordVersion);
      out.WriteLong(0);
      out.WriteLong(TVF_TableViewMgr::kRecordTerminator);
    }
  }
  void ReadColumnFormats(IBinInStream& in) override {
    if (BPTableViewData* data = doc_.GetTableViewData()) data->ReadColumnFormats(in);
  }
  HRESULT LoadColumnOrder(IBinInStream& in) override {
    TVF_TableViewMgr* mgr = doc_.GetTableViewMgr();
    return mgr ? mgr->GetManager()->LoadColumnOrder(0, &in) : S_OK;
  }
  void PrepareTable() override { doc_.GetTableViewData(); }

 private:
  Doc& doc_;
};

}  // namespace

HRESULT Doc::SaveSettings(IStream* stream, BOOL clearDirty) {
  // While an online record is open and analysed, the stream holds the region analysed so far
  // instead of the open marker; the settings themselves keep the marker.
  BPSettings saved = Settings();
  if (onlineRecordOpen && saved.analyseWhileSampling) {
    saved.regionEndSample = samplesInRecord;
    saved.regionEndRecord = recordIndex;
  }
  DocTableState table(*this);
  const HRESULT hr = DocumentStream::Write(stream, saved, table);
  // Only a stream that holds the whole state makes the document clean: after a failed write
  // the host's save fails and the document keeps its changes for the next save.
  if (SUCCEEDED(hr) && clearDirty) persist.dirty = false;
  return hr;
}

HRESULT Doc::LoadSettings(IStream* stream) {
  DocTableState table(*this);
  return DocumentStream::Read(stream, Settings(), table);
}

}  // namespace Pressora

template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::QueryInterface(REFIID iid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersistStreamInit) {
    *out = static_cast<IPersistStreamInit*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// A member of the document: it is not counted and lives as long as the document.
template <class D>
ULONG STDMETHODCALLTYPE PersistStreamSettings<D>::AddRef() noexcept {
  return 1;
}

template <class D>
ULONG STDMETHODCALLTYPE PersistStreamSettings<D>::Release() noexcept {
  return 1;
}

template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::GetClassID(CLSID* classId) noexcept {
  if (classId == nullptr) return E_POINTER;
  *classId = CVPDocGUID;
  return S_OK;
}

template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::IsDirty() noexcept {
  return dirty ? S_OK : S_FALSE;
}

template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::Load(LPSTREAM stream) noexcept {
  loaded = true;
  try {
    return doc->LoadSettings(stream);
  } catch (const XORV& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The writer's answer: a stream that could not be written fails the host's save.
template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::Save(LPSTREAM stream, BOOL clearDirty) noexcept {
  try {
    return doc->SaveSettings(stream, clearDirty);
  } catch (const XORV& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::GetSizeMax(ULARGE_INTEGER*) noexcept {
  return E_NOTIMPL;
}

// An object the host never held keeps the current settings.
template <class D>
HRESULT STDMETHODCALLTYPE PersistStreamSettings<D>::InitNew() noexcept {
  if (!attached && !loaded) return S_FALSE;
  doc->Settings().SetDefaults();
  return S_OK;
}

template class PersistStreamSettings<Pressora::Doc>;

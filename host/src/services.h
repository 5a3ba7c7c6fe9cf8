#pragma once
// Framework services fetched by id: the object factory and its key objects, the settings store
// those keys read, the units service, the progress-indicator service and the host-child service.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/docstore.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

// A private interface id under which a host key answers with its own object.
inline constexpr IID IID_HostKeySelf = pl::guid("{1031E346-53D7-4C4B-A2B7-6C6386FD48A3}");

// A key object of the object factory: an id and a channel (-1: not per channel). It answers
// IUnknown and IZELSettingsKey with the same face.
class QMAPI HostKey final : public IZELSettingsKey, public Tracked {
 public:
  HostKey(DWORD id, LONG channel) : Tracked("Key"), id_(id), channel_(channel) {}
  QM_IUNKNOWN_METHODS
  DWORD id() const { return id_; }
  LONG channel() const { return channel_; }
  // The host key behind an object, or null.
  static HostKey* From(IUnknown* key);
  std::string Describe() const override { return "Key " + HexId(id_); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELSettingsKey>::value || iid == IID_HostKeySelf)
      return static_cast<IZELSettingsKey*>(this);
    return nullptr;
  }
  DWORD id_;
  LONG channel_;
};

// Service ZEL_SERVICE_OBJECT_FACTORY.
class QMAPI ObjectFactory final : public IZELObjectFactory, public Tracked {
 public:
  ObjectFactory() : Tracked("ObjectFactory") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateKey(DWORD id, DWORD reserved, IUnknown** key) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateChannelKey(DWORD id, LONG channel, const IID* iid, void** out) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08) QM_RESERVED(09)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELObjectFactory>::value) return static_cast<IZELObjectFactory*>(this);
    return nullptr;
  }
};

// A settings store of integer values by key id (channel -1: not per channel). A key the store
// does not hold reads as 0 with S_FALSE. The host's graph display settings hold the defaults of
// MakeGraphSettings.
class QMAPI SettingsStore final : public IZELSettingsStore, public Tracked {
 public:
  SettingsStore() : Tracked("SettingsStore") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetInteger(IUnknown* key, LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetBoolean(IUnknown* key, LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEnumValue(IUnknown* key, LONG* value) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(13) QM_RESERVED(14) QM_RESERVED(15)
  QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(19)

  void Set(DWORD id, LONG value, LONG channel = -1);
  // The graph display settings: grid shown, grid colour index 7 of the colour table (light
  // grey), 8 traces, trace colour index 0, grid draw mode 0, value B 0.
  void SetGraphDefaults();

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELSettingsStore>::value) return static_cast<IZELSettingsStore*>(this);
    return nullptr;
  }
  HRESULT Read(IUnknown* key, LONG* value);
  std::mutex mutex_;
  std::map<std::pair<DWORD, LONG>, LONG> values_;
};

class QMAPI HostUnit final : public IZELUnit, public Tracked {
 public:
  HostUnit(LONG prefix, std::wstring name) : Tracked("Unit"), prefix_(prefix), name_(std::move(name)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetPrefix(LONG* prefix) noexcept override;
  HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept override;
  std::string Describe() const override { return "Unit \"" + Narrow(name_) + "\""; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELUnit>::value) return static_cast<IZELUnit*>(this);
    return nullptr;
  }
  LONG prefix_;
  std::wstring name_;
};

class QMAPI UnitsService final : public IZELUnitsService, public Tracked {
 public:
  UnitsService() : Tracked("UnitsService") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateUnit(LONG prefix, IORVString* name, LONG reserved, IZELUnit** out) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15) QM_RESERVED(16)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELUnitsService>::value) return static_cast<IZELUnitsService*>(this);
    return nullptr;
  }
};

// Progress indicators. They print their caption, texts and each change of the position, and
// are cancelled by script: when a cancel point is set, the indicator answers "cancelled" once
// its position reaches that percentage.
class ProgressService;

class QMAPI ProgressIndicator final : public IZELProgressIndicator, public Tracked {
 public:
  ProgressIndicator(ProgressService* service, size_t index, bool cancellable);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE SetPosition(LONG percent) noexcept override;
  HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept override;
  QM_RESERVED(03)

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELProgressIndicator>::value)
      return static_cast<IZELProgressIndicator*>(this);
    return nullptr;
  }
  ProgressService* service_;
  size_t index_;
  bool cancellable_;
};

class QMAPI ProgressService final : public IZELProgressService, public Tracked {
 public:
  ProgressService() : Tracked("ProgressService") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateIndicator(LONG mode, IORVString* caption, IORVString* text, IORVString* text3,
                                            LONG cancellable, IZELProgressIndicator** out) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07)

  struct Record {
    std::wstring caption;
    std::vector<std::wstring> texts;
    std::vector<LONG> positions;
    bool cancelled = false;
  };
  std::vector<Record> Records();
  // Scripted cancel: indicator number `indicator` (counting from 0 in creation order; -1 any)
  // is cancelled when its position reaches `percent`.
  void CancelAt(LONG percent, long indicator = -1);
  void SetOutput(std::function<void(const std::string&)> output);

  // Called by indicators.
  bool OnPosition(size_t index, LONG percent, bool cancellable);
  void OnText(size_t index, const std::wstring& text);

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELProgressService>::value) return static_cast<IZELProgressService*>(this);
    return nullptr;
  }
  void Print(const std::string& line);
  std::mutex mutex_;
  std::vector<Record> records_;
  LONG cancel_percent_ = -1;
  long cancel_indicator_ = -1;
  std::function<void(const std::string&)> output_;
};

// Host child objects and the service that makes them. A child holds no data of its own: it
// marks a record as having been given the preview's channel source. It is kept by its
// container under `id` (ZELMakeId(registry id of ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0)) and
// answers the container's change notifications with S_OK.
class QMAPI HostChild final : public IKymarDataChildData, public IZELPreviewChannelSource, public Tracked {
 public:
  explicit HostChild(DWORD id) : Tracked("HostChild"), id_(id) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM a, LPARAM b, LPARAM c, IUnknown* hostObject,
                                        IKymarDataChildData** child) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM a, LPARAM b, LPARAM c, LONG first, LONG end) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM reserved, LONG a, LONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM reserved, DWORD flags, LONG channel, LPARAM a, LPARAM b,
                                              LPARAM c, LONG first, LONG end) noexcept override;
  // The object's own Release frees it; a call from outside changes nothing.
  void STDMETHODCALLTYPE DestroyChild(LONG freeObject) noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value) return static_cast<IKymarDataChildData*>(this);
    if (iid == iid_of<IZELPreviewChannelSource>::value) return static_cast<IZELPreviewChannelSource*>(this);
    return nullptr;
  }
  DWORD id_;
};

class QMAPI HostChildService final : public IZELHostChildService, public Tracked {
 public:
  // `makeId` gives the id the children are kept under; it is asked once, at the first child
  // (so that the registry hands out no id before a module needs one).
  explicit HostChildService(std::function<DWORD()> makeId) : Tracked("HostChildService"), make_id_(std::move(makeId)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateChild(IUnknown** child) noexcept override;
  DWORD child_id();

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELHostChildService>::value)
      return static_cast<IZELHostChildService*>(this);
    return nullptr;
  }
  std::mutex mutex_;
  std::function<DWORD()> make_id_;
  DWORD child_id_ = 0;
};

}  // namespace quellmar

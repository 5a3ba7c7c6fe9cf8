/*
 * Provides small host objects for a module: keys, the settings read through them, units, progress
 * indicators and child data. A key carries an id and a channel, and SettingsStore turns it back
 * into a HostKey to look up the value. An indicator is a thin handle with an index into the
 * records of its ProgressService, which keeps the history, decides on cancelling and prints. The
 * service lets go of its mutex before it prints, because Print takes the same mutex.
 */
#include "services.h"

#include <cstdio>

namespace quellmar {

// ---------------------------------------------------------------------------------------------
// Keys and the object factory

HostKey* HostKey::From(IUnknown* key) {
  if (!key) return nullptr;
  IUnknown* self = nullptr;
  // An object that does not answer this interface id gives null, which keeps the cast below to
  // HostKey objects.
  if (FAILED(key->QueryInterface(IID_HostKeySelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  auto* k = static_cast<HostKey*>(self);
  // Gives back the reference that QueryInterface took, so the result is borrowed and valid only
  // while the caller holds the key.
  self->Release();
  return k;
}

// The key is made with channel -1, meaning no particular channel; SettingsStore::Read falls back
// to the same number.
HRESULT ObjectFactory::CreateKey(DWORD id, DWORD, IUnknown** key) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!key) return E_POINTER;
    *key = new HostKey(id, -1);
    return S_OK;
  });
}

HRESULT ObjectFactory::CreateChannelKey(DWORD id, LONG channel, const IID* iid, void** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The local reference ends on return, so the one from QueryInterface keeps the key alive for
    // the caller. If the interface is not supported, the key is destroyed here and the error is
    // returned.
    auto key = Ref<HostKey>::Adopt(new HostKey(id, channel));
    return key->QueryInterface(iid ? *iid : IID_IUnknown, out);
  });
}

// ---------------------------------------------------------------------------------------------
// Settings store

void SettingsStore::Set(DWORD id, LONG value, LONG channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[{id, channel}] = value;
}

// Overwrites what is already stored under these keys, so differing values must be set afterwards.
void SettingsStore::SetGraphDefaults() {
  Set(ZEL_KEY_GRAPH_GRID_VISIBLE, 1);
  Set(ZEL_KEY_GRAPH_GRID_COLOR, 7);
  Set(ZEL_KEY_GRAPH_VALUE_B, 0);
  Set(ZEL_KEY_GRAPH_TRACE_COUNT, 8);
  Set(ZEL_KEY_GRAPH_TRACE_COLOR, 0);
  Set(ZEL_KEY_GRAPH_GRID_MODE, 0);
}

// S_FALSE with a value of 0 means that nothing is stored. It is a success code, so a caller must
// compare with S_OK to tell a missing setting from a stored 0.
HRESULT SettingsStore::Read(IUnknown* key, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  HostKey* k = HostKey::From(key);
  if (!k) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find({k->id(), k->channel()});
  // A channel without a value of its own takes the general one: with 8 stored for channel -1 and 3
  // for channel 2, a key for channel 2 reads 3 and one for channel 5 reads 8.
  if (it == values_.end() && k->channel() != -1) it = values_.find({k->id(), -1});
  if (it == values_.end()) return S_FALSE;
  *value = it->second;
  return S_OK;
}

HRESULT SettingsStore::GetInteger(IUnknown* key, LONG* value) noexcept { return Read(key, value); }

HRESULT SettingsStore::GetBoolean(IUnknown* key, LONG* value) noexcept {
  HRESULT hr = Read(key, value);
  // Turns a stored 7 into 1 and keeps the result code of Read. The check is needed because Read
  // reports a null pointer but does not stop this line.
  if (value) *value = *value != 0 ? 1 : 0;
  return hr;
}

HRESULT SettingsStore::GetEnumValue(IUnknown* key, LONG* value) noexcept { return Read(key, value); }

// ---------------------------------------------------------------------------------------------
// Units

HRESULT HostUnit::GetPrefix(LONG* prefix) noexcept {
  if (!prefix) return E_POINTER;
  *prefix = prefix_;
  return S_OK;
}

HRESULT HostUnit::GetName(IORVString** name) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = NewHostString(name_);
    return S_OK;
  });
}

HRESULT UnitsService::CreateUnit(LONG prefix, IORVString* name, LONG, IZELUnit** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = new HostUnit(prefix, ReadString(name));
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Progress

ProgressIndicator::ProgressIndicator(ProgressService* service, size_t index, bool cancellable)
    : Tracked("ProgressIndicator"), service_(service), index_(index), cancellable_(cancellable) {
  // Keeps the service alive as long as the indicator, whose calls all go to it; Dispose gives the
  // reference back.
  service_->AddRef();
}

void ProgressIndicator::Dispose() noexcept { service_->Release(); }

// S_FALSE asks the caller to cancel. FAILED does not catch it, so the work loop must compare with
// S_FALSE itself.
HRESULT ProgressIndicator::SetPosition(LONG percent) noexcept {
  return service_->OnPosition(index_, percent, cancellable_) ? S_FALSE : S_OK;
}

HRESULT ProgressIndicator::SetText(IORVString* text) noexcept {
  return Guarded([&]() -> HRESULT {
    service_->OnText(index_, ReadString(text));
    return S_OK;
  });
}

HRESULT ProgressService::CreateIndicator(LONG, IORVString* caption, IORVString* text, IORVString* text3,
                                         LONG cancellable, IZELProgressIndicator** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    Record r;
    r.caption = ReadString(caption);
    for (IORVString* t : {text, text3}) {
      std::wstring s = ReadString(t);
      if (!s.empty()) r.texts.push_back(s);
    }
    size_t index;
    {
      // Index and record are taken under one lock, so two indicators made at the same time cannot
      // share an index.
      std::lock_guard<std::mutex> lock(mutex_);
      index = records_.size();
      records_.push_back(r);
    }
    std::string line = "progress: " + Narrow(r.caption);
    for (auto& t : r.texts) line += " | " + Narrow(t);
    Print(line);
    *out = new ProgressIndicator(this, index, cancellable != 0);
    return S_OK;
  });
}

bool ProgressService::OnPosition(size_t index, LONG percent, bool cancellable) {
  bool cancel = false, changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= records_.size()) return false;
    Record& r = records_[index];
    // Cancelling is final: later calls return true whatever the percent, and neither record a
    // position nor print again.
    if (r.cancelled) return true;
    // Only changes are recorded, so 10, 10, 20 is kept as 10, 20.
    changed = r.positions.empty() || r.positions.back() != percent;
    if (changed) r.positions.push_back(percent);
    // A negative cancel percent turns this off, and a negative cancel indicator matches any index.
    // With 50 and -1, a cancellable indicator that reports 40 goes on, and one that then reports
    // 60 is cancelled at 60.
    if (cancellable && cancel_percent_ >= 0 && percent >= cancel_percent_ &&
        (cancel_indicator_ < 0 || static_cast<size_t>(cancel_indicator_) == index)) {
      r.cancelled = cancel = true;
    }
  }
  if (cancel) Print("progress: cancelled at " + std::to_string(percent) + "%");
  return cancel;
}

void ProgressService::OnText(size_t index, const std::wstring& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= records_.size()) return;
    records_[index].texts.push_back(text);
  }
  Print("progress: " + Narrow(text));
}

// Returns a copy, so the caller can read it without the lock while indicators go on reporting.
std::vector<ProgressService::Record> ProgressService::Records() {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

// Takes effect at the next reported position and does not revive indicators that are already
// cancelled.
void ProgressService::CancelAt(LONG percent, long indicator) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_percent_ = percent;
  cancel_indicator_ = indicator;
}

void ProgressService::SetOutput(std::function<void(const std::string&)> output) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = std::move(output);
}

void ProgressService::Print(const std::string& line) {
  // The output is copied under the lock and called outside it, so it may call back into this
  // service without a deadlock.
  std::function<void(const std::string&)> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out = output_;
  }
  if (out) out(line);
}

// ---------------------------------------------------------------------------------------------
// Host children

HRESULT HostChildService::CreateChild(IUnknown** child) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!child) return E_POINTER;
    *child = static_cast<IKymarDataChildData*>(new HostChild(child_id()));
    return S_OK;
  });
}

DWORD HostChildService::child_id() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The id is made at first use and then kept; 0 stands for not made yet. The maker runs under the
  // mutex, so it must not call child_id again.
  if (!child_id_ && make_id_) child_id_ = make_id_();
  return child_id_;
}

HRESULT HostChild::GetChildId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

// A child made from a child carries the same id, and the other arguments have no effect.
HRESULT HostChild::CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData** child) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!child) return E_POINTER;
    *child = new HostChild(id_);
    return S_OK;
  });
}

// The record notifications are accepted without action, since the id is handed on unchanged
// whatever happens to the records.
HRESULT HostChild::OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept { return S_OK; }
HRESULT HostChild::OnRecordsShifted(LPARAM, LONG, LONG) noexcept { return S_OK; }
HRESULT HostChild::OnRecordsChanged2(LPARAM, DWORD, LONG, LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept { return S_OK; }
void HostChild::DestroyChild(LONG) noexcept {}

}  // namespace quellmar

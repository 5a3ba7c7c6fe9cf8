// The stores of the recording document: child data (with the dynamic comment generators), the
// settings store, the document store of module streams and the analysis manager.
#include <algorithm>

#include "chancalc/table.h"
#include "objects.h"
#include "recording_document.h"
#include "services.h"

namespace quellmar {

// ---------------------------------------------------------------------------------------------
// Child data

HRESULT RecordingDocument::FindChild(LONG, DWORD id, IKymarDataChildData** child) noexcept {
  // On success the caller gets a reference of its own and must release it; on a miss the pointer
  // is null.
  if (!child) return E_POINTER;
  *child = nullptr;
  // AddChild keeps each id once, so the first match is the only one.
  for (auto& [key, object] : children_)
    if (key == id) {
      *child = object.get();
      object->AddRef();
      return S_OK;
    }
  return E_FAIL;
}

// The child is filed under the id it reports itself. A child with an id already present takes the
// old one's slot and gets S_FALSE, which is a success here and means "replaced". If GetChildId
// fails, the store is unchanged.
HRESULT RecordingDocument::AddChild(LONG, IKymarDataChildData* child) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!child) return E_POINTER;
    DWORD id = 0;
    HRESULT hr = child->GetChildId(&id);
    if (FAILED(hr)) return hr;
    auto held = Ref<IKymarDataChildData>::Share(child);
    for (auto& [key, object] : children_)
      if (key == id) {
        Ref<IKymarDataChildData> old = std::move(object);
        object = std::move(held);
        return S_FALSE;  // `old` goes here, after the store is consistent again
      }
    // New ids go to the end and a replacement keeps its predecessor's place, so the order in which
    // generators are asked is the order in which the ids first came.
    children_.emplace_back(id, std::move(held));
    return S_OK;
  });
}

// An id that is not in the store is no error: the answer is S_FALSE.
HRESULT RecordingDocument::RemoveChild(LONG, DWORD id) noexcept {
  for (auto it = children_.begin(); it != children_.end(); ++it)
    if (it->first == id) {
      // The reference is moved out before the erase, so a last Release runs only at the return,
      // when the vector has closed the hole. A child that calls back into the document then finds
      // the store without itself.
      Ref<IKymarDataChildData> old = std::move(it->second);
      children_.erase(it);
      return S_OK;
    }
  return S_FALSE;
}

namespace {
// The result holds references of its own, so callers can walk it while a generator they call adds
// or removes children of the document.
std::vector<Ref<IDynamicCommentGenerator>> Generators(const std::vector<std::pair<DWORD, Ref<IKymarDataChildData>>>& children) {
  std::vector<Ref<IDynamicCommentGenerator>> out;
  for (auto& [id, child] : children)
    if (auto g = QueryAs<IDynamicCommentGenerator>(child.get())) out.push_back(std::move(g));
  return out;
}
}  // namespace

// One bitset travels through the generators in turn, and the members of the final set are the
// answer. The result code of a single generator is not looked at.
std::vector<LONG> RecordingDocument::CommentGenerators(LONG kind, LONG channel) {
  Ref<IORVBitset> set = Ref<IORVBitset>::Adopt(HostBitset::Of({}).Detach());
  for (auto& g : Generators(children_)) {
    // The callee may put another object in `s`, so ownership leaves `set` before the call and
    // whatever comes back is adopted. Had `set` kept its reference, a replaced set would be
    // released twice.
    IORVBitset* s = set.Detach();
    g->CollectGenerators(kind, channel, &s);
    set = Ref<IORVBitset>::Adopt(s);
  }
  // The bound handed to Members follows the channel count: 4 channels give 36, a document without
  // channels gives 33.
  return HostBitset::Members(set.get(), std::max<LONG>(channel_count(), 1) + 32);
}

// Works as a veto: the first generator that answers 0 ends the walk with false. Without generators
// the answer is true.
bool RecordingDocument::RangeCommented(LONG kind, LONG channel, LONG generator, LONG record, LONG low, LONG high) {
  for (auto& g : Generators(children_))
    if (g->QueryRange(kind, channel, generator, record, low, high) == 0) return false;
  return true;
}

void RecordingDocument::CalculatedChannelRemoved(LONG channel) {
  for (auto& g : Generators(children_)) g->OnGeneratorRemoved(-1, channel);
}

// ---------------------------------------------------------------------------------------------
// Settings store

bool RecordingDocument::KeyOf(IUnknown* key, std::pair<DWORD, LONG>* out) const {
  // Only the host's own key objects name a setting. The pair of id and channel is the map key, so
  // one id can hold a different value for each channel.
  HostKey* k = HostKey::From(key);
  if (!k) return false;
  *out = {k->id(), k->channel()};
  return true;
}

// A null item deletes the entry; this is how a setting is taken out again.
HRESULT RecordingDocument::SetItem(IUnknown* key, IUnknown* item) noexcept {
  std::pair<DWORD, LONG> k;
  if (!key) return E_POINTER;
  if (!KeyOf(key, &k)) return E_INVALIDARG;
  // Declared ahead of the map changes so that the displaced item is released at the return, after
  // the map has its new content.
  Ref<IUnknown> old;
  auto it = settings_items_.find(k);
  if (it != settings_items_.end()) {
    old = std::move(it->second);
    settings_items_.erase(it);
  }
  if (item) settings_items_[k] = Ref<IUnknown>::Share(item);
  return S_OK;
}

// Items come from the recording alone; unlike the integers below they do not fall back to the
// host's settings. A missing one gives S_FALSE and null.
HRESULT RecordingDocument::GetItem(IUnknown* key, IUnknown** item) noexcept {
  if (!item) return E_POINTER;
  *item = nullptr;
  std::pair<DWORD, LONG> k;
  if (!key) return E_POINTER;
  if (!KeyOf(key, &k)) return E_INVALIDARG;
  auto it = settings_items_.find(k);
  if (it == settings_items_.end()) return S_FALSE;
  *item = it->second.get();
  (*item)->AddRef();
  return S_OK;
}

// The document's own integer under the key: true when it answered (*hr says how).
bool RecordingDocument::OwnInteger(IUnknown* key, LONG* value, HRESULT* hr) const {
  *value = 0;
  std::pair<DWORD, LONG> k;
  // A null or foreign key counts as answered, with the error in *hr; otherwise the getters would
  // pass the bad key on to the host's settings.
  if (!key) {
    *hr = E_POINTER;
    return true;
  }
  if (!KeyOf(key, &k)) {
    *hr = E_INVALIDARG;
    return true;
  }
  auto it = settings_integers_.find(k);
  // False is kept for a valid key without a value. *hr is untouched then and the getter goes on to
  // the host.
  if (it == settings_integers_.end()) return false;
  *value = it->second;
  *hr = S_OK;
  return true;
}

// The recording's settings come first; what it does not hold is the host's (its graph display
// settings), as IZELSettingsStore reads them.
HRESULT RecordingDocument::GetInteger(IUnknown* key, LONG* value) noexcept {
  if (!value) return E_POINTER;
  HRESULT hr = S_FALSE;
  if (OwnInteger(key, value, &hr)) return hr;
  // With neither a stored value nor host settings the caller gets S_FALSE and 0.
  return host_settings_ ? host_settings_->GetInteger(key, value) : S_FALSE;
}

HRESULT RecordingDocument::GetBoolean(IUnknown* key, LONG* value) noexcept {
  if (!value) return E_POINTER;
  HRESULT hr = S_FALSE;
  // The store knows only integers, so a stored 5 reads as 1 here. On a bad key the value is 0
  // already and stays so.
  if (OwnInteger(key, value, &hr)) {
    *value = *value != 0 ? 1 : 0;
    return hr;
  }
  return host_settings_ ? host_settings_->GetBoolean(key, value) : S_FALSE;
}

HRESULT RecordingDocument::GetEnumValue(IUnknown* key, LONG* value) noexcept {
  if (!value) return E_POINTER;
  HRESULT hr = S_FALSE;
  // Reads the same map as GetInteger and GetBoolean; a value written by SetInteger is visible
  // through all three.
  if (OwnInteger(key, value, &hr)) return hr;
  return host_settings_ ? host_settings_->GetEnumValue(key, value) : S_FALSE;
}

// Writes to the recording only. From then on the value hides the host's one for this key, also
// when it is 0.
HRESULT RecordingDocument::SetInteger(IUnknown* key, LONG value) noexcept {
  std::pair<DWORD, LONG> k;
  if (!key) return E_POINTER;
  if (!KeyOf(key, &k)) return E_INVALIDARG;
  settings_integers_[k] = value;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Document store

HRESULT RecordingDocument::AttachStream(IUnknown*, LONG, IPersistStreamInit* stream, LONG, LONG, IORVString** name) noexcept {
  if (name) *name = nullptr;
  if (!stream) return E_POINTER;
  if (!streams_accepted_) return E_ACCESSDENIED;
  // The class id is what pairs a stream with its saved bytes, here as well as in SaveStreams and
  // LoadStreams.
  CLSID clsid{};
  HRESULT hr = stream->GetClassID(&clsid);
  if (FAILED(hr)) return hr;
  try {
    // Set ahead of the duplicate check, so a repeated attach learns the name too.
    if (name) *name = NewHostString(Widen(GuidText(clsid)));
    // Compares objects, not classes: the same object is not loaded a second time.
    for (auto& s : streams_)
      if (s.object.get() == stream) return S_FALSE;
    // The stream is listed before it loads, so it stays attached even when its Load fails.
    streams_.push_back({Ref<IPersistStreamInit>::Share(stream), clsid});
    // Bytes that arrived before their object are delivered now, and the result of Load becomes the
    // result of the attach. A stream without saved bytes is only listed.
    for (auto& saved : saved_)
      if (saved.class_id == clsid) {
        auto ms = Ref<MemoryStream>::Adopt(new MemoryStream(saved.bytes));
        return stream->Load(ms.get());
      }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Builds the next saved set from the bytes of unattached objects and fresh bytes of the attached
// ones. *out is filled even when a failure is returned.
HRESULT RecordingDocument::SaveStreams(std::vector<SavedStream>* out) {
  if (!out) return E_POINTER;
  HRESULT result = S_OK;
  // Streams of objects not attached (this time) keep their bytes.
  std::vector<SavedStream> next;
  for (auto& saved : saved_) {
    bool attached = std::any_of(streams_.begin(), streams_.end(), [&](auto& s) { return s.class_id == saved.class_id; });
    if (!attached) next.push_back(saved);
  }
  for (auto& s : streams_) {
    auto ms = Ref<MemoryStream>::Adopt(new MemoryStream());
    // TRUE lets the object clear its dirty mark, so StreamsDirty can report clean after a save.
    HRESULT hr = s.object->Save(ms.get(), TRUE);
    if (SUCCEEDED(hr)) {
      next.push_back({s.class_id, ms->bytes()});
    } else {
      // A failed stream falls back to its earlier bytes, if there are any, and the others are
      // still saved. The last failure is the one returned.
      result = hr;
      for (auto& saved : saved_)
        if (saved.class_id == s.class_id) next.push_back(saved);
    }
  }
  // The document keeps the new set as well, so an object attached later loads the latest bytes.
  saved_ = next;
  *out = std::move(next);
  return result;
}

// A snapshot that leaves the dirty marks alone (FALSE). A stream that fails gives an empty entry,
// so the positions still match those in streams_.
std::vector<std::vector<uint8_t>> RecordingDocument::StreamBytes() {
  std::vector<std::vector<uint8_t>> out;
  for (auto& s : streams_) {
    auto ms = Ref<MemoryStream>::Adopt(new MemoryStream());
    out.push_back(SUCCEEDED(s.object->Save(ms.get(), FALSE)) ? ms->bytes() : std::vector<uint8_t>());
  }
  return out;
}

HRESULT RecordingDocument::LoadStreams(std::vector<SavedStream> streams) {
  // Replaced before the first Load: a stream attached from within a Load finds its new bytes
  // through AttachStream.
  saved_ = std::move(streams);
  HRESULT result = S_OK;
  // Objects may attach further streams while they load: walk a copy.
  auto attached = streams_;
  for (auto& s : attached)
    for (auto& saved : saved_)
      if (saved.class_id == s.class_id) {
        auto ms = Ref<MemoryStream>::Adopt(new MemoryStream(saved.bytes));
        HRESULT hr = s.object->Load(ms.get());
        // One failing object does not keep the others from loading; the last failure is returned.
        if (FAILED(hr)) result = hr;
        break;
      }
  // The calculated channels the streams hold are built again.
  bool calculated = calcs_ != nullptr;
  for (auto& saved : saved_) calculated = calculated || saved.class_id == chancalc::kCalculatedChannelsStream;
  // Asked only when calculations exist already or the saved streams bring some, and not once the
  // document is closed.
  if (calculated && !closed_) calculations().StreamsLoaded();
  return result;
}

// Answers as IPersistStreamInit::IsDirty does: S_OK for dirty, S_FALSE for clean. One dirty stream
// is enough.
HRESULT RecordingDocument::StreamsDirty() {
  for (auto& s : streams_)
    if (s.object->IsDirty() == S_OK) return S_OK;
  return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Analysis manager

std::vector<AnalysisClient> RecordingDocument::analysis_clients() const { return clients_; }

// Sets what WantsAction will answer this client; an unknown id is ignored.
void RecordingDocument::SetClientActs(LONG clientId, bool acts) {
  for (auto& c : clients_)
    if (c.id == clientId) c.acts = acts;
}

// A client is known by its name. Registering the name again returns the same id and renews only
// the caption, so its change count and region survive.
HRESULT RecordingDocument::RegisterClient(IORVString* caption, IORVString* name, LONG* clientId) noexcept {
  if (!clientId) return E_POINTER;
  try {
    std::wstring n = ReadString(name);
    for (auto& c : clients_)
      if (c.name == n) {
        c.caption = ReadString(caption);
        *clientId = c.id;
        return S_OK;
      }
    AnalysisClient c;
    // Ids count from 1 in order of registration: the third client gets 3.
    c.id = static_cast<LONG>(clients_.size()) + 1;
    c.caption = ReadString(caption);
    c.name = n;
    clients_.push_back(c);
    *clientId = c.id;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

namespace {
// The pointer leads into the vector and holds only until RegisterClient appends another client.
AnalysisClient* FindClient(std::vector<AnalysisClient>& clients, LONG id) {
  for (auto& c : clients)
    if (c.id == id) return &c;
  return nullptr;
}
}  // namespace

HRESULT RecordingDocument::ReportChange(LONG clientId) noexcept {
  AnalysisClient* c = FindClient(clients_, clientId);
  if (!c) return E_INVALIDARG;
  ++c->changes;
  return S_OK;
}

HRESULT RecordingDocument::RegisterPersistence(LONG clientId, LONG, IPersistStreamInit* stream, VARIANT_BOOL loaded) noexcept {
  return Guarded([&]() -> HRESULT {
    AnalysisClient* c = FindClient(clients_, clientId);
    if (!c) return E_INVALIDARG;
    if (!stream) return E_POINTER;
    // A stream is kept once even if it is registered again; the client's flags are set either way.
    if (std::none_of(client_persistence_.begin(), client_persistence_.end(), [&](auto& p) { return p.get() == stream; }))
      client_persistence_.push_back(Ref<IPersistStreamInit>::Share(stream));
    c->has_persistence = true;
    c->loaded = loaded != 0;
    return S_OK;
  });
}

HRESULT RecordingDocument::WantsAction(LONG clientId, VARIANT_BOOL* act) noexcept {
  if (!act) return E_POINTER;
  AnalysisClient* c = FindClient(clients_, clientId);
  if (!c) {
    *act = VARIANT_FALSE;
    return E_INVALIDARG;
  }
  *act = c->acts ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Only the latest region is kept; each report overwrites the one before.
HRESULT RecordingDocument::ReportRegion(LONG clientId, LONG value, KymarRecordPosition start, KymarRecordPosition end) noexcept {
  AnalysisClient* c = FindClient(clients_, clientId);
  if (!c) return E_INVALIDARG;
  c->has_region = true;
  c->region_value = value;
  c->region_start = start;
  c->region_end = end;
  return S_OK;
}

}  // namespace quellmar

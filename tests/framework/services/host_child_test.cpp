// The host child object a record keeps for the settings preview (GetOrCreateHostChild,
// GetPreviewChannelSource) and the channel list's slots it goes through, over a started host.
#include "framework/services/host_wrappers.h"
#include "services_b_support.h"

namespace {

using quellmar::Ref;
using servicesbtest::WithRecording;

class HostChildren : public WithRecording {};

// A COM object on the test's stack whose references the test counts. It answers IUnknown and,
// when told to, IKymarDataChildData (kept under `id`) and IZELPreviewChannelSource.
class TestObject final : public IKymarDataChildData, public IZELPreviewChannelSource {
 public:
  TestObject(DWORD childId, bool dataChild, bool previewSource)
      : id(childId), data_child(dataChild), preview_source(previewSource) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) *out = static_cast<IKymarDataChildData*>(this);
    if (iid == iid_of<IKymarDataChildData>::value && data_child) *out = static_cast<IKymarDataChildData*>(this);
    if (iid == iid_of<IZELPreviewChannelSource>::value && preview_source)
      *out = static_cast<IZELPreviewChannelSource*>(this);
    if (!*out) return E_NOINTERFACE;
    ++refs;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* out) noexcept override {
    *out = id;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData**) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM, DWORD, LONG, LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept override {
    return S_OK;
  }
  void STDMETHODCALLTYPE DestroyChild(LONG) noexcept override {}

  DWORD id;
  bool data_child, preview_source;
  LONG refs = 0;
};

// A child service that answers with a given result and object (which gets one reference).
class TestChildService final : public IZELHostChildService {
 public:
  TestChildService(HRESULT answer, IUnknown* object) : answer_(answer), object_(object) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IZELHostChildService>::value) return E_NOINTERFACE;
    *out = static_cast<IZELHostChildService*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE CreateChild(IUnknown** child) noexcept override {
    *child = object_;
    if (object_) object_->AddRef();
    return answer_;
  }
  LONG refs = 0;

 private:
  HRESULT answer_;
  IUnknown* object_;
};

// What the store keeps under the preview id, as its preview-source face (null: nothing).
Ref<IZELPreviewChannelSource> KeptSource(IKymarChildDataStore* store, DWORD id) {
  Ref<IKymarDataChildData> kept;
  if (store->FindChild(0, id, kept.Out()) != S_OK) return {};
  return kept.As<IZELPreviewChannelSource>();
}

TEST_F(HostChildren, AMissingPreviewSourceIsMadeAttachedAndThenFoundAgain) {
  IZELPreviewChannelSource* first = nullptr;
  bool created = false;
  ASSERT_EQ(GetOrCreateHostChild(HostObject(), &first, &created), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(created);
  Ref<IZELPreviewChannelSource> held = Ref<IZELPreviewChannelSource>::Adopt(first);
  // The record keeps the host's child under the preview id, and the caller got that child's
  // preview-source face (not just some face of it).
  EXPECT_EQ(doc_->child_count(), 1u);
  EXPECT_EQ(KeptSource(Store(), PreviewSourceId()).get(), first);

  // Asked again, the kept child is handed out; nothing new is made.
  IZELPreviewChannelSource* second = nullptr;
  created = true;
  ASSERT_EQ(GetOrCreateHostChild(HostObject(), &second, &created), S_OK);
  EXPECT_FALSE(created);
  EXPECT_EQ(second, first);
  second->Release();
  IZELPreviewChannelSource* third = nullptr;
  ASSERT_EQ(GetPreviewChannelSource(&third, HostObject()), S_OK);
  EXPECT_EQ(third, first);
  third->Release();
  EXPECT_EQ(doc_->child_count(), 1u);
  // The caller's child may be dropped at once: the record still holds it (the host's audit at
  // the end finds every reference given back).
  held = nullptr;
  EXPECT_TRUE(KeptSource(Store(), PreviewSourceId()));
}

TEST_F(HostChildren, WithoutOutArgumentsTheChildIsStillAttached) {
  ASSERT_EQ(GetOrCreateHostChild(HostObject(), nullptr, nullptr), S_OK);
  EXPECT_TRUE(KeptSource(Store(), PreviewSourceId()));
  ASSERT_EQ(GetPreviewChannelSource(nullptr, HostObject()), S_OK);
  EXPECT_EQ(doc_->child_count(), 1u);
}

TEST_F(HostChildren, TheModulesOwnChildrenStayBesideThePreviewSource) {
  TestObject module(host_.framework().MakeId(pl::guid("{11111111-2222-3333-4444-555555555555}"), 1), true, false);
  ASSERT_EQ(Store()->AddChild(0, &module), S_OK);
  ASSERT_EQ(GetPreviewChannelSource(nullptr, HostObject()), S_OK);
  EXPECT_EQ(doc_->child_count(), 2u);
  Ref<IKymarDataChildData> kept;
  ASSERT_EQ(Store()->FindChild(0, module.id, kept.Out()), S_OK);
  EXPECT_EQ(kept.get(), static_cast<IKymarDataChildData*>(&module));
  kept = nullptr;
  doc_->Close();
  EXPECT_EQ(module.refs, 0);
}

TEST_F(HostChildren, AnObjectUnderThePreviewIdThatIsNoPreviewSourceIsLeftInPlace) {
  TestObject squatter(PreviewSourceId(), true, false);
  ASSERT_EQ(Store()->AddChild(0, &squatter), S_OK);
  IZELPreviewChannelSource* child = reinterpret_cast<IZELPreviewChannelSource*>(&squatter);
  bool created = true;
  EXPECT_EQ(GetOrCreateHostChild(HostObject(), &child, &created), E_NOINTERFACE);
  EXPECT_EQ(child, nullptr);
  EXPECT_FALSE(created);
  // Not replaced by a new child, and no reference of it kept by the call.
  Ref<IKymarDataChildData> kept;
  ASSERT_EQ(Store()->FindChild(0, PreviewSourceId(), kept.Out()), S_OK);
  EXPECT_EQ(kept.get(), static_cast<IKymarDataChildData*>(&squatter));
  kept = nullptr;
  EXPECT_EQ(squatter.refs, 1) << "only the store's";
  doc_->Close();
}

TEST_F(HostChildren, ObjectsWithoutAChannelListGetNothing) {
  TestObject plain(0, false, false);
  IZELPreviewChannelSource* child = nullptr;
  bool created = true;
  EXPECT_EQ(GetOrCreateHostChild(static_cast<IKymarDataChildData*>(&plain), &child, &created), E_NOINTERFACE);
  EXPECT_EQ(child, nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(plain.refs, 0);
  EXPECT_EQ(GetPreviewChannelSource(&child, nullptr), E_POINTER);
  EXPECT_EQ(child, nullptr);
}

TEST_F(HostChildren, AChildTheHostCannotMakeOrThatIsNoHostChildIsNotAttached) {
  struct Case {
    const char* what;
    HRESULT answer;
    bool object, dataChild, previewSource;
  } cases[] = {
      {"the service fails", E_OUTOFMEMORY, false, false, false},
      {"the service answers S_OK without an object", S_OK, false, false, false},
      {"the object is no data child", S_OK, true, false, true},
      {"the object is no preview source", S_OK, true, true, false},
  };
  const DWORD serviceId = host_.host_child_service_id();
  Ref<IUnknown> hostService;
  ASSERT_EQ(host_.framework().GetService(serviceId, IID_IUnknown, reinterpret_cast<void**>(hostService.Out())), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestObject made(PreviewSourceId(), c.dataChild, c.previewSource);
    TestChildService service(c.answer, c.object ? static_cast<IKymarDataChildData*>(&made) : nullptr);
    host_.framework().AddService(serviceId, static_cast<IZELHostChildService*>(&service));
    IZELPreviewChannelSource* child = nullptr;
    bool created = true;
    EXPECT_TRUE(FAILED(GetOrCreateHostChild(HostObject(), &child, &created)));
    EXPECT_EQ(child, nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(doc_->child_count(), 0u);
    EXPECT_EQ(made.refs, 0) << "the made object is released";
    // The service is asked for at each use, not kept.
    host_.framework().AddService(serviceId, hostService.get());
    EXPECT_EQ(service.refs, 0);
  }
  // With the host's service back, the record gets its child.
  EXPECT_EQ(GetPreviewChannelSource(nullptr, HostObject()), S_OK);
  EXPECT_EQ(doc_->child_count(), 1u);
}

// The channel list's slots themselves: one store with the child-data store.
TEST_F(HostChildren, ChannelListChildSlotsShareTheChildDataStore) {
  TestObject a(0x00420001, true, false), b(0x00420001, true, false);
  IUnknown* found = reinterpret_cast<IUnknown*>(&a);
  EXPECT_EQ(List()->FindChildObject(0, a.id, &found), E_FAIL);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(List()->FindChildObject(0, a.id, nullptr), E_POINTER);
  EXPECT_EQ(List()->AttachChildObject(0, nullptr), E_POINTER);

  ASSERT_EQ(List()->AttachChildObject(0, &a), S_OK);
  ASSERT_EQ(List()->FindChildObject(0, a.id, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown*>(static_cast<IKymarDataChildData*>(&a))) << "its IUnknown";
  found->Release();
  Ref<IKymarDataChildData> viaStore;
  ASSERT_EQ(Store()->FindChild(0, a.id, viaStore.Out()), S_OK);
  EXPECT_EQ(viaStore.get(), static_cast<IKymarDataChildData*>(&a));
  viaStore = nullptr;

  // Another object under the same id replaces it; the first is let go.
  EXPECT_EQ(List()->AttachChildObject(0, &b), S_FALSE);
  EXPECT_EQ(a.refs, 0);
  ASSERT_EQ(List()->FindChildObject(0, a.id, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown*>(static_cast<IKymarDataChildData*>(&b)));
  found->Release();
  EXPECT_EQ(b.refs, 1);
  doc_->Close();
  EXPECT_EQ(b.refs, 0);
}

}  // namespace

// Enumerators of calculation functions: creation, counting, interfaces, aggregation, cloning
// and the variables object of value enumerators.
#include <new>

#include "framework/calc/calc_class.h"
#include "framework/calc/calc_enum.h"
#include "framework/calc/function_tables.h"
#include "framework/entry/module_classes.h"
#include "framework_test_support.h"

namespace {

using frameworktest::CountedObject;
using frameworktest::WithHost;
using quellmar::QueryAs;
using quellmar::Ref;

// The ICalcEnum operations of a function, answered with E_NOTIMPL; Clone makes a plain
// copy of Self (the outer is ignored, as plain enumerators do), and the stream face's Clone
// (Face: the base's stream interface) a copy through it.
template <class Self, class Base, class Face>
class ProbeBase : public Base {
 public:
  ProbeBase(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {}

  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString*, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override {
    if (text) *text = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    // The cast relies on Self being the class that derives from this template. Plain new could
    // throw, which would end the program inside a noexcept method, so the nothrow form is used and
    // reported as E_OUTOFMEMORY.
    Self* c = new (std::nothrow) Self(static_cast<const Self&>(*this));
    if (!c) return E_OUTOFMEMORY;
    *copy = static_cast<ICalcEnum*>(c);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Face** copy) noexcept override { return CloneAs(copy); }
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG, LONG, IUnknown* const*, IZELUnit* const*, double, LONG) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Restart(LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double*, IZELUnit** unit) noexcept override {
    if (unit) *unit = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling*) noexcept override { return E_NOTIMPL; }

 protected:
  // Protected, so that copies are made by derived classes through Clone and not by slicing off the
  // base.
  ProbeBase(const ProbeBase&) noexcept = default;

  // A copy through ICalcEnum::Clone (which an aggregate overrides), asked for face F.
  template <class F>
  HRESULT CloneAs(F** copy) noexcept {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    ICalcEnum* c = nullptr;
    HRESULT hr = this->Clone(nullptr, &c);
    if (FAILED(hr)) return hr;
    hr = c->QueryInterface(iid_of<F>::value, reinterpret_cast<void**>(copy));
    // Drops the reference from Clone. After a successful query the face's reference keeps the copy
    // alive; after a failed one this destroys the copy, so nothing leaks.
    c->Release();
    return hr;
  }
};

// An event enumerator that counts its live instances.
class Probe : public ProbeBase<Probe, CalcEnums::CalcEnumEventBase, IEnumEventEx> {
 public:
  Probe(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : ProbeBase(cls, hostDocument) { ++live; }
  // The copy constructor has to count as well, because the destructor counts down for clones too.
  // It also carries copiedValue over, by which a test recognises a true copy.
  Probe(const Probe& other) noexcept : ProbeBase(other), copiedValue(other.copiedValue) { ++live; }
  ~Probe() override { --live; }

  HRESULT STDMETHODCALLTYPE Next(LONG, LONG, void*, ULONG*, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG*) noexcept override { return E_NOTIMPL; }

  int copiedValue = 0;
  // Shared by the tests of this file, which expect it to be 0 at their start; an enumerator leaked
  // in one test upsets the counts of the next.
  static inline int live = 0;
};

CalcEnums::FunctionDescriptor gProbeDescriptor{L"Probe", L"A probe", 0, &CalcEnums::Functions::kBPFunctionsGuid, 1};
// constinit makes the compiler insist on constant initialisation, so the class object is ready
// before any dynamic initialiser runs. It keeps pointers to the descriptor and the parameter
// table, both of which have static storage.
constinit CalcEnums::CalcEnumNumericParamsClass<Probe> gProbeClass{&gProbeDescriptor,
                                                                   &CalcEnums::Functions::BPAlignParams};

// An outer object that aggregates an enumerator: it answers IUnknown itself and passes every
// other request to the inner unknown; it releases the inner unknown when its own count ends.
class Outer final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    LONG n = --refs;
    if (n == 0 && inner) {
      IUnknown* i = inner;
      // Cleared before the call, because an enumerator being destroyed may still add and release a
      // reference on its outer. The count would then reach 0 a second time and release the inner
      // unknown twice.
      inner = nullptr;
      i->Release();
    }
    return static_cast<ULONG>(n);
  }
  // Starts with the test's own reference. The object lives on the stack, so reaching 0 releases
  // the inner unknown but deletes nothing.
  LONG refs = 1;
  IUnknown* inner = nullptr;
};

CountedObject gDocument;

TEST_F(WithHost, APlainEnumeratorStartsWithTheCallersReference) {
  ICalcEnum* e = nullptr;
  ASSERT_EQ(gProbeClass.CreateEnum(&gDocument, &e), S_OK);
  EXPECT_EQ(Probe::live, 1);
  EXPECT_EQ(e->AddRef(), 2u);
  EXPECT_EQ(e->Release(), 1u);

  Ref<ICalcEnumClass2> cls;
  EXPECT_EQ(e->GetFunctionClass(cls.Out()), S_OK);
  EXPECT_EQ(cls.get(), static_cast<ICalcEnumClass2*>(&gProbeClass));
  EXPECT_EQ(e->GetFunctionClass(nullptr), S_OK);
  LONG id = 0, classId = 0;
  EXPECT_EQ(e->GetFunctionId(&id), S_OK);
  gProbeClass.GetId(&classId);
  EXPECT_EQ(id, classId);
  EXPECT_EQ(static_cast<DWORD>(id), host_.framework().MakeId(CalcEnums::Functions::kBPFunctionsGuid, 1));
  DWORD type = 0;
  EXPECT_EQ(e->GetTypeId(&type), S_OK);
  EXPECT_EQ(type, CALC_TYPE_EVENTS);
  EXPECT_EQ(static_cast<Probe*>(e)->hostDocument(), &gDocument);

  // Identity is the first face; the second face answers too; nothing else.
  EXPECT_EQ(QueryAs<IUnknown>(e).get(), static_cast<IUnknown*>(e));
  auto events = QueryAs<IEnumEventEx>(e);
  ASSERT_TRUE(events);
  EXPECT_EQ(QueryAs<ICalcEnum>(events.get()).get(), e);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(e->QueryInterface(iid_of<IEnumFloatEx>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The extra faces must go first, or the last Release would not return 0.
  events.Reset();
  cls.Reset();
  EXPECT_EQ(e->Release(), 0u);
  EXPECT_EQ(Probe::live, 0);
}

TEST_F(WithHost, AnAggregatedEnumeratorCountsItsFacesOnTheOuter) {
  Outer outer;
  IUnknown* inner = nullptr;
  ASSERT_EQ(gProbeClass.CreateAggregatedEnum(&outer, &gDocument, &inner), S_OK);
  outer.inner = inner;
  // The enumerator keeps no reference on its outer. If it did, the two would hold each other and
  // the outer's count could not reach 0.
  EXPECT_EQ(outer.refs, 1) << "the enumerator's count belongs to the outer";

  ICalcEnum* face = nullptr;
  // A face obtained from the inner unknown counts on the outer: 1 becomes 2 here, 3 with AddRef
  // and 4 with the event face. The three releases below bring it back to 1.
  ASSERT_EQ(inner->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(outer.refs, 2);
  face->AddRef();
  EXPECT_EQ(outer.refs, 3);
  auto events = QueryAs<IEnumEventEx>(face);
  ASSERT_TRUE(events);
  EXPECT_EQ(outer.refs, 4);
  // Every face reaches the outer's identity.
  EXPECT_EQ(QueryAs<IUnknown>(events.get()).get(), static_cast<IUnknown*>(&outer));
  events.Reset();
  face->Release();
  face->Release();
  EXPECT_EQ(outer.refs, 1);

  // The inner unknown counts the enumerator itself.
  EXPECT_EQ(inner->AddRef(), 2u);
  IUnknown* self = nullptr;
  // Asked for IUnknown, the inner unknown answers with itself and not with the outer, and its own
  // count goes from 2 to 3. The outer depends on this to hold the enumerator without holding
  // itself.
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, inner);
  EXPECT_EQ(inner->Release(), 2u);
  EXPECT_EQ(inner->Release(), 1u);
  EXPECT_EQ(outer.refs, 1);
  EXPECT_EQ(Probe::live, 1);
  outer.Release();  // releases the inner unknown's only reference
  EXPECT_EQ(Probe::live, 0);
}

TEST_F(WithHost, WithoutAnOuterTheAggregatedCreationGivesAPlainEnumerator) {
  IUnknown* e = nullptr;
  ASSERT_EQ(gProbeClass.CreateAggregatedEnum(nullptr, &gDocument, &e), S_OK);
  // Identity is the first face: the IUnknown handed out is the ICalcEnum face.
  EXPECT_EQ(static_cast<void*>(QueryAs<ICalcEnum>(e).get()), static_cast<void*>(e));
  EXPECT_EQ(Probe::live, 1);
  EXPECT_EQ(e->Release(), 0u);
  EXPECT_EQ(Probe::live, 0);
}

TEST_F(WithHost, ClonesOfAnAggregatedEnumerator) {
  Outer outer;
  IUnknown* inner = nullptr;
  ASSERT_EQ(gProbeClass.CreateAggregatedEnum(&outer, &gDocument, &inner), S_OK);
  outer.inner = inner;
  Ref<ICalcEnum> face = QueryAs<ICalcEnum>(inner);
  static_cast<Probe*>(face.get())->copiedValue = 17;

  // Without an outer: a stand-alone copy whose faces forward to its own inner unknown.
  ICalcEnum* alone = nullptr;
  ASSERT_EQ(face->Clone(nullptr, &alone), S_OK);
  EXPECT_EQ(Probe::live, 2);
  EXPECT_EQ(static_cast<Probe*>(alone)->copiedValue, 17);
  // It is 2 at this point, the test's reference and face. It must not move while the stand-alone
  // copy is counted up and down.
  const LONG outerRefs = outer.refs;
  EXPECT_EQ(alone->AddRef(), 2u);
  auto aloneEvents = QueryAs<IEnumEventEx>(alone);
  // Released by hand so that the returned count can be checked (3 to 2). Detach then makes the Ref
  // forget the pointer, which it would otherwise release again.
  EXPECT_EQ(aloneEvents->Release(), 2u);
  aloneEvents.Detach();
  EXPECT_EQ(alone->Release(), 1u);
  EXPECT_EQ(outer.refs, outerRefs);
  EXPECT_EQ(alone->Release(), 0u);
  EXPECT_EQ(Probe::live, 1);

  // With another outer: the copy's inner unknown, counted on that outer.
  Outer second;
  ICalcEnum* copyInner = nullptr;
  ASSERT_EQ(face->Clone(&second, &copyInner), S_OK);
  // Clone's signature says ICalcEnum, but with an outer the pointer is the copy's inner unknown.
  // No method beyond those of IUnknown may be called on it, so it is cast back before use.
  second.inner = reinterpret_cast<IUnknown*>(copyInner);
  auto copyFace = QueryAs<ICalcEnum>(second.inner);
  ASSERT_TRUE(copyFace);
  EXPECT_EQ(second.refs, 2);
  copyFace.Reset();
  // With copyFace gone the count is 1, so this release ends it, frees the inner unknown and
  // destroys the copy. The original stays, hence one live probe.
  second.Release();
  EXPECT_EQ(Probe::live, 1);

  // While face holds its reference on outer, the release below would leave the count at 1 and the
  // enumerator alive.
  face.Reset();
  outer.Release();
  EXPECT_EQ(Probe::live, 0);
}

TEST_F(WithHost, APlainEnumeratorsCloneIgnoresTheOuter) {
  auto cls = QueryAs<ICalcEnumClass2>(Pressora::Registration::BPAlignClass().GetClassObject());
  Ref<ICalcEnum> e;
  ASSERT_EQ(cls->CreateEnum(&gDocument, e.Out()), S_OK);
  Outer outer;
  Ref<ICalcEnum> copy;
  // A plain enumerator does not become part of an aggregate by being cloned: the outer's count
  // stays at 1 and the copy is its own identity.
  ASSERT_EQ(e->Clone(&outer, copy.Out()), S_OK);
  EXPECT_EQ(outer.refs, 1);
  EXPECT_EQ(QueryAs<IUnknown>(copy.get()).get(), static_cast<IUnknown*>(copy.get()));
  Ref<IEnumEventEx> viaFace;
  EXPECT_EQ(QueryAs<IEnumEventEx>(copy.get())->Clone(viaFace.Out()), S_OK);
  EXPECT_TRUE(viaFace);
}

// A variables object that answers one interface id of its own.
constexpr IID kVariablesIid = pl::guid("{6B2E5A31-0D44-4F0C-9A8E-1B5D3C7E9F20}");
class Variables final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != kVariablesIid) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  // Starts at 0, so the number read in the test is exactly the references others hold.
  LONG refs = 0;
};

TEST_F(WithHost, AValueEnumeratorAnswersItsFacesAndPassesOtherIdsToItsVariables) {
  auto cls = QueryAs<ICalcEnumClass2>(Pressora::Registration::BPShowAverageClass().GetClassObject());
  ICalcEnum* e = nullptr;
  ASSERT_EQ(cls->CreateEnum(&gDocument, &e), S_OK);
  DWORD type = 0;
  e->GetTypeId(&type);
  EXPECT_EQ(type, CALC_TYPE_VALUES);
  auto values = QueryAs<IEnumFloatEx>(e);
  ASSERT_TRUE(values);
  IUnknown* base = nullptr;
  ASSERT_EQ(e->QueryInterface(IID_IEnumExBase, reinterpret_cast<void**>(&base)), S_OK);
  // The base interface is answered with the same pointer as the IEnumFloatEx face, not with the
  // first face.
  EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(values.get()));
  base->Release();
  EXPECT_EQ(QueryAs<IUnknown>(values.get()).get(), static_cast<IUnknown*>(e));

  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(e->QueryInterface(kVariablesIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  Variables first, second;
  auto setter = QueryAs<IORVSetCalcVariables>(e);
  ASSERT_TRUE(setter);
  EXPECT_EQ(setter->SetCalcVariables(0, &first), S_OK);
  EXPECT_EQ(first.refs, 1);
  // Goes through the enumerator to the variables object, whose count rises to 2. The Release below
  // gives that reference back, so the enumerator's own is the one left.
  ASSERT_EQ(e->QueryInterface(kVariablesIid, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(&first));
  first.Release();
  // Setting a new object releases the previous one, taking first from 1 to 0, and takes a
  // reference on the new one.
  EXPECT_EQ(setter->SetCalcVariables(0, &second), S_OK);
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(second.refs, 1);

  // A copy holds its own reference; the enumerators release theirs when they go.
  Ref<ICalcEnum> copy;
  ASSERT_EQ(e->Clone(nullptr, copy.Out()), S_OK);
  EXPECT_EQ(second.refs, 2);
  copy.Reset();
  // setter and values hold references on the enumerator. Without these resets the final Release
  // would not reach 0 and the variables would not be let go.
  setter.Reset();
  values.Reset();
  EXPECT_EQ(second.refs, 1);
  EXPECT_EQ(e->Release(), 0u);
  EXPECT_EQ(second.refs, 0);
}

TEST_F(WithHost, AnEventObjectEnumeratorAnswersItsFace) {
  auto cls = QueryAs<ICalcEnumClass2>(Pressora::Registration::BPAverageClass().GetClassObject());
  Ref<ICalcEnum> e;
  ASSERT_EQ(cls->CreateEnum(&gDocument, e.Out()), S_OK);
  DWORD type = 0;
  e->GetTypeId(&type);
  EXPECT_EQ(type, CALC_TYPE_EVENTS);
  // The type id is the same as for the Probe enumerators, but the interface differs.
  // CALC_TYPE_EVENTS alone does not tell a caller which stream face to expect, so it has to query
  // for it.
  EXPECT_TRUE(QueryAs<IEnumEventObjectEx>(e.get()));
  EXPECT_FALSE(QueryAs<IEnumEventEx>(e.get()));
}

}  // namespace

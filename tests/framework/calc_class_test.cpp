// The class objects of the module's six calculation functions.
#include <cfloat>
#include <climits>

#include "framework/calc/calc_class.h"
#include "framework/calc/function_tables.h"
#include "framework/entry/module_classes.h"
#include "framework_test_support.h"

namespace {

using frameworktest::WithHost;
using quellmar::TakeString;

struct Function {
  // A function that returns the class object, so building this table does not touch the object
  // itself; a test fetches it when it runs.
  ZELClassObject& (*node)();
  const wchar_t* name;
  const wchar_t* alias;
  const wchar_t* description;
  GUID guid;
  WORD subId;
  LONG params, inputs;
  // What GetFunctionInfo reports, which is not the rule AcceptsInput follows. BPRegion and
  // BPComment both have 0 as first mask, yet input 0 of BPRegion takes a samples source and that
  // of BPComment does not.
  DWORD firstMask, secondMask;
};

constexpr GUID kBP = CalcEnums::Functions::kBPFunctionsGuid;
constexpr GUID kComment = CalcEnums::Functions::kCommentFunctionGuid;
constexpr DWORD S = CALC_KIND_SAMPLES, E = CALC_KIND_EVENTS;

// The counts here are tied to the cases further down: ParameterInfo uses index 9 as the first
// invalid one of BPAnalysisV, and InputsAcceptSourcesOfTheirKind uses index 1 for the functions
// with a single input. A changed count needs those rows changed too.
const Function kFunctions[] = {
    {&Pressora::Registration::BPAlignClass, L"BPAlignV", L"BPAlignA",
     L"Calculates the alignment points for the Pressora module.", kBP, 7, 2, 2, S, E},
    {&Pressora::Registration::BPAnalysisClass, L"BPAnalysisV", L"BPAnalysisA",
     L"Calculates the interesting quantities for the Pressora module.", kBP, 10, 9, 2, S, E},
    {&Pressora::Registration::BPAverageClass, L"BPAverage", L"BPAvg",
     L"Calculates the averages for the Pressora module.", kBP, 8, 7, 2, S, E},
    {&Pressora::Registration::BPShowAverageClass, L"BPShowAverage", L"BPShowAvg",
     L"Shows the averages for the Pressora module.", kBP, 9, 1, 1, S, E},
    {&Pressora::Registration::BPRegionClass, L"BPRegion", L"BPRgn", L"Limits calculation to the given region.", kBP,
     11, 6, 2, 0, E},
    {&Pressora::Registration::CommentClass, L"BPComment", L"BPCom", L"BP Comment Adding Enumerator", kComment, 0, 3, 1,
     0, E},
};

quellmar::Ref<ICalcEnumClass2> ClassOf(const Function& f) {
  return quellmar::QueryAs<ICalcEnumClass2>(f.node().GetClassObject());
}
quellmar::Ref<ICalcNumericParamsFuncClass> ParamsOf(const Function& f) {
  return quellmar::QueryAs<ICalcNumericParamsFuncClass>(f.node().GetClassObject());
}
// Compares characters, not pointers. A misspelt name in a case table throws, which fails the test
// instead of skipping the row.
const Function& Named(const wchar_t* name) {
  for (auto& f : kFunctions)
    if (std::wstring(f.name) == name) return f;
  throw std::logic_error("no such function");
}

TEST_F(WithHost, EachFunctionDescribesItself) {
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(quellmar::Narrow(f.name));
    auto cls = ClassOf(f);
    ASSERT_TRUE(cls);
    IORVString* s = nullptr;
    ASSERT_EQ(cls->GetName(&s), S_OK);
    EXPECT_EQ(TakeString(s), f.name);
    ASSERT_EQ(cls->GetDescription(&s), S_OK);
    EXPECT_EQ(TakeString(s), f.description);
    LONG id = 0;
    ASSERT_EQ(cls->GetId(&id), S_OK);
    EXPECT_EQ(static_cast<DWORD>(id), host_.framework().MakeId(f.guid, f.subId));
    // Starts at -1 so that the expected 0 must have been written by the call. The masks below
    // start at 1 for the same reason, as some functions report 0.
    LONG flags = -1;
    EXPECT_EQ(cls->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    // Both calls answer 1: the count of a class object does not move, and releasing it does not
    // end its life.
    EXPECT_EQ(cls->AddRef(), 1u);
    EXPECT_EQ(cls->Release(), 1u);

    auto params = ParamsOf(f);
    ASSERT_TRUE(params);
    LONG count = 0;
    EXPECT_EQ(params->GetAliasCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(params->GetAlias(0, &s), S_OK);
    EXPECT_EQ(TakeString(s), f.alias);
    LONG infoId = 0, paramCount = 0, inputCount = 0;
    DWORD first = 1, second = 1;
    ASSERT_EQ(params->GetFunctionInfo(&s, &infoId, &paramCount, &inputCount, &first, &second), S_OK);
    EXPECT_EQ(TakeString(s), f.name);
    EXPECT_EQ(infoId, id);
    EXPECT_EQ(paramCount, f.params);
    EXPECT_EQ(inputCount, f.inputs);
    EXPECT_EQ(first, f.firstMask);
    EXPECT_EQ(second, f.secondMask);
  }
}

TEST_F(WithHost, AnAliasIndexOutOfRangeIsRefused) {
  auto params = ParamsOf(kFunctions[0]);
  // One alias exists, so 1 is the first index past the end. The negative values catch a check that
  // tests the upper bound alone.
  for (LONG index : {1, -1, 2, INT_MAX, INT_MIN}) {
    // A non-null start value shows that the refused call clears the pointer, so a caller does not
    // go on with a stale one.
    IORVString* s = reinterpret_cast<IORVString*>(0x1);
    EXPECT_EQ(params->GetAlias(index, &s), E_INVALIDARG) << index;
    EXPECT_EQ(s, nullptr);
  }
}

TEST_F(WithHost, InterfacesAndCategory) {
  auto cls = ClassOf(kFunctions[0]);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(cls->QueryInterface(iid_of<ICalcEnum>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  for (const IID& iid : {IID_IUnknown, iid_of<IZELClassObject>::value, iid_of<ICalcEnumClass2>::value}) {
    // The references gained here are not given back, which leaves nothing behind because the class
    // object's count is fixed.
    ASSERT_EQ(cls->QueryInterface(iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(cls.get()));
  }
  // The second face reaches the same object.
  auto params = ParamsOf(kFunctions[0]);
  quellmar::Ref<ICalcEnumClass2> back = quellmar::QueryAs<ICalcEnumClass2>(params.get());
  EXPECT_EQ(back.get(), cls.get());

  const GUID* category = nullptr;
  ASSERT_EQ(cls->GetCategory(&category), S_OK);
  EXPECT_EQ(*category, ZEL_CATEGORY_CALC_FUNCTION);
  // Same value at another address: the category has to be compared by content, not by pointer.
  GUID copy = ZEL_CATEGORY_CALC_FUNCTION;
  EXPECT_EQ(cls->IsCategory(category), S_OK);
  EXPECT_EQ(cls->IsCategory(&copy), S_OK);
  // No match is S_FALSE, which counts as success. Callers must compare with S_OK, since SUCCEEDED
  // would accept a wrong category as well.
  EXPECT_EQ(cls->IsCategory(nullptr), S_FALSE);
  GUID other = ZEL_CATEGORY_DOCUMENT_CLASS;
  EXPECT_EQ(cls->IsCategory(&other), S_FALSE);

  IUnknown* extended = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(cls->CreateEnumExtended(nullptr, nullptr, 0, 0, 0, 0, &extended), E_NOTIMPL);
  EXPECT_EQ(extended, nullptr);
}

TEST_F(WithHost, TheNameAsBstrReplacesTheOneInTheSlot) {
  auto cls = ClassOf(kFunctions[2]);
  // Taken before the old string is allocated. With n live strings here there are n + 1 after the
  // allocation and still n + 1 after the replacement; a leaked old string would make it n + 2.
  const long before = pl::com::LiveBstrs();
  BSTR name = SysAllocString(L"old");
  // The slot is read as well as written, so a caller must pass a BSTR it owns or null, not an
  // uninitialised variable.
  ASSERT_EQ(cls->GetNameBstr(&name), S_OK);
  EXPECT_STREQ(name, L"BPAverage");
  EXPECT_EQ(pl::com::LiveBstrs(), before + 1) << "the old BSTR is freed";
  SysFreeString(name);
  EXPECT_EQ(cls->GetNameBstr(nullptr), S_OK);
}

TEST_F(WithHost, ParameterInfo) {
  struct Case {
    const wchar_t* function;
    LONG index;
    HRESULT hr;
    const wchar_t* name;
    double minimum, maximum;
    DWORD kind;
  } cases[] = {
      {L"BPAnalysisV", 9, E_INVALIDARG},
      {L"BPRegion", 6, E_INVALIDARG},
      {L"BPShowAverage", 1, E_INVALIDARG},
      {L"BPAlignV", -1, E_INVALIDARG},
      {L"BPComment", -1, E_INVALIDARG},
      {L"BPAnalysisV", 5, S_OK, L"TauFitEnd", -DBL_MAX, DBL_MAX, S},
      {L"BPAnalysisV", 0, S_OK, L"SourceChannel", 0, 0, E},
      {L"BPAnalysisV", 1, S_OK, L"ECGSourceChannel", 0, 0, S},
      {L"BPAnalysisV", 2, S_OK, L"OutParamNum", 0, 16, S},
      {L"BPAlignV", 1, S_OK, L"Events Channel", 0, 0, E},
      {L"BPAverage", 2, S_OK, L"NumToAvg", 0, 10000, E},
      {L"BPAverage", 4, S_OK, L"Max Height", -2, DBL_MAX, E},
      {L"BPShowAverage", 0, S_OK, L"BPAverageEvents", 0, 0, E},
      {L"BPRegion", 5, S_OK, L"End (sample)", -2147483648.0, 2147483647.0, E},
      {L"BPComment", 2, S_OK, L"CommentOutChan", 1, 32, S},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << quellmar::Narrow(c.function) << " " << c.index);
    auto params = ParamsOf(Named(c.function));
    double maximum = 99, minimum = 99;
    DWORD kind = 99;
    IORVString* name = nullptr;
    // The maximum comes before the minimum in this call, the reverse of the order in the case
    // table.
    ASSERT_EQ(params->GetParamInfo(c.index, &maximum, &minimum, &kind, &name), c.hr);
    // A refused index leaves the caller's variables as they were, unlike GetAlias, which clears
    // its pointer. The 99s make any write visible.
    if (FAILED(c.hr)) {
      EXPECT_EQ(maximum, 99);
      EXPECT_EQ(minimum, 99);
      EXPECT_EQ(kind, 99u);
      EXPECT_EQ(name, nullptr);
      continue;
    }
    EXPECT_EQ(TakeString(name), c.name);
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(kind, c.kind);
    // Out pointers left null are skipped.
    EXPECT_EQ(params->GetParamInfo(c.index, nullptr, nullptr, nullptr, nullptr), S_OK);
  }
}

TEST_F(WithHost, InputsAcceptSourcesOfTheirKind) {
  struct Case {
    const wchar_t* function;
    DWORD index, flags;
    HRESULT hr;
  } cases[] = {
      {L"BPShowAverage", 1, S, E_INVALIDARG}, {L"BPComment", 1, E, E_INVALIDARG},
      {L"BPAlignV", 2, S | E, E_INVALIDARG},  {L"BPAnalysisV", 2, S | E, E_INVALIDARG},
      {L"BPAlignV", 0, S, S_OK},              {L"BPAverage", 0, S, S_OK},
      {L"BPRegion", 0, S, S_OK},              {L"BPAnalysisV", 0, S, S_FALSE},
      {L"BPShowAverage", 0, S, S_FALSE},      {L"BPComment", 0, S, S_FALSE},
      {L"BPAlignV", 1, E, S_OK},              {L"BPAnalysisV", 1, S, S_OK},
      {L"BPAnalysisV", 1, E, S_FALSE},        {L"BPRegion", 1, S, S_FALSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParamsOf(Named(c.function))->AcceptsInput(c.index, c.flags), c.hr)
        << quellmar::Narrow(c.function) << " " << c.index << " " << std::hex << c.flags;
  // Every valid input takes a source of both kinds, and none a source of neither.
  for (const Function& f : kFunctions)
    for (LONG i = 0; i < f.inputs; ++i) {
      EXPECT_EQ(ParamsOf(f)->AcceptsInput(static_cast<DWORD>(i), S | E), S_OK) << quellmar::Narrow(f.name);
      EXPECT_EQ(ParamsOf(f)->AcceptsInput(static_cast<DWORD>(i), 0), S_FALSE) << quellmar::Narrow(f.name);
    }
}

// An id registry that answers only when told to.
class SwitchableIdRegistry final : public IZELIdRegistry {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IZELIdRegistry>::value) return E_NOINTERFACE;
    *out = static_cast<IZELIdRegistry*>(this);
    return S_OK;
  }
  // The test owns this object on its stack, so the counts are constants and a Release destroys
  // nothing.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  // Refused requests are counted too, which lets the test tell a repeated question from a cached
  // answer.
  HRESULT STDMETHODCALLTYPE GuidToId(const GUID*, WORD* id) noexcept override {
    ++requests;
    *id = answering ? 0x0123 : 0;
    return answering ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE IdToGuid(WORD, GUID*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IdToName(LONG, DWORD, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NameToId(LONG, IORVString*, DWORD*) noexcept override { return E_NOTIMPL; }
  bool answering = false;
  int requests = 0;
};

TEST(FunctionIds, AreCachedOnceKnownAndAskedAgainWhileTheRegistryFails) {
  SwitchableIdRegistry registry;
  DWORD cookie = 0;
  // Registering the object under the framework's class id is what makes CalcEnums::FunctionId
  // reach it, as the request count at the end confirms.
  ASSERT_EQ(CoRegisterClassObject(CLSID_ZELFrameWork, &registry, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // A descriptor of the test's own starts with an empty cache and leaves those of the real
  // functions alone.
  CalcEnums::FunctionDescriptor d{L"F", L"", 0, &kBP, 3};
  LONG id = -1;
  EXPECT_EQ(CalcEnums::FunctionId(d, &id), E_FAIL);
  EXPECT_EQ(id, 0);
  // A cached 0 stands for "not known yet". Storing anything after a failure would keep the later
  // calls from asking again.
  EXPECT_EQ(d.cachedId.Load(), 0u);
  registry.answering = true;
  EXPECT_EQ(CalcEnums::FunctionId(d, &id), S_OK);
  // The registry's number goes into the high word and the descriptor's sub id into the low word:
  // 0x0123 and 3 give 0x01230003.
  EXPECT_EQ(id, 0x01230003);
  EXPECT_EQ(CalcEnums::FunctionId(d, &id), S_OK);
  EXPECT_EQ(id, 0x01230003);
  EXPECT_EQ(registry.requests, 2) << "the third request is answered from the descriptor";
  // Must run before registry goes out of scope, or COM would keep a pointer to a dead stack
  // object.
  CoRevokeClassObject(cookie);
}

}  // namespace

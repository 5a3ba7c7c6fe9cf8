// Out of memory inside the host's interface methods: the method answers E_OUTOFMEMORY and
// hands out nothing; the exception never leaves through the interface (which would end the
// process). Allocation fails here on demand: this program's operator new throws while
// `failing_new::all` is set on the calling thread (support/failing_new.h).
#include <functional>

#include "fixture.h"
#include "quellmar/services.h"
#include "support/failing_new.h"

namespace {

using namespace rectest;
using quellmar::Ref;

class OutOfMemoryTest : public RecordingTest {
 protected:
  // `call` with every allocation failing.
  static HRESULT Starved(const std::function<HRESULT()>& call) {
    failing_new::all = true;
    const HRESULT hr = call();
    failing_new::all = false;
    return hr;
  }
  template <class I>
  Ref<I> Service(DWORD id) {
    Ref<I> service;
    fw()->GetService(id, iid_of<I>::value, reinterpret_cast<void**>(service.Out()));
    return service;
  }
};

TEST_F(OutOfMemoryTest, MethodsThatAllocateAnswerOutOfMemory) {
  doc_ = MakeDocument();
  RecordingDocument* doc = doc_.get();
  KymarDataPos at = 0;
  ASSERT_EQ(doc->ToDataPosition(KymarRecordPosition{10, 0}, &at), S_OK);
  auto units = Service<IZELUnitsService>(fw()->MakeId(ZEL_UNITS_SERVICE_GUID, ZEL_UNITS_SERVICE_SUBID));
  auto factory = Service<IZELObjectFactory>(ZEL_SERVICE_OBJECT_FACTORY);
  ASSERT_TRUE(units && factory);
  Ref<IORVString> name = quellmar::HostString(L"mmHg");

  IORVString* text = nullptr;
  IUnknown* object = nullptr;
  IKymarChannelUnits* channelUnits = nullptr;
  IZELUnit* unit = nullptr;
  struct Case {
    const char* method;
    std::function<HRESULT()> call;
    void** out;
  };
  const Case cases[] = {
      {"GetChannelText", [&] { return doc->GetChannelText(KYMAR_TEXT_UNITS, 0, 0, &text); }, reinterpret_cast<void**>(&text)},
      {"GetChannelTitle", [&] { return doc->GetChannelTitle(0, 1, 0, &text); }, reinterpret_cast<void**>(&text)},
      {"FormatPosition", [&] { return doc->FormatPosition(at, KYMAR_FORMAT_TIME, &text); }, reinterpret_cast<void**>(&text)},
      {"GetChannelUnits",
       [&] { return doc->GetChannelUnits(KYMAR_KIND_SCALING_UNITS, 0, 0, &channelUnits); },
       reinterpret_cast<void**>(&channelUnits)},
      {"GetChannelData", [&] { return doc->GetChannelData(KYMAR_CHANNEL_DATA, 0, 0, &object); },
       reinterpret_cast<void**>(&object)},
      {"CreateDataSource",
       [&] { return doc->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, 0, KymarRecordPosition{0, 0}, 100, 0, &object); },
       reinterpret_cast<void**>(&object)},
      {"CreateUnit", [&] { return units->CreateUnit(0, name.get(), 0, &unit); }, reinterpret_cast<void**>(&unit)},
      {"CreateKey", [&] { return factory->CreateKey(ZEL_KEY_GRAPH_TRACE_COUNT, 0, &object); },
       reinterpret_cast<void**>(&object)},
      {"CreateRep", [&] { return name->CreateRep(64, &text); }, reinterpret_cast<void**>(&text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    *c.out = nullptr;
    EXPECT_EQ(Starved(c.call), E_OUTOFMEMORY);
    EXPECT_EQ(*c.out, nullptr) << "nothing handed out";
    // With memory the same call succeeds.
    ASSERT_EQ(c.call(), S_OK);
    ASSERT_NE(*c.out, nullptr);
    static_cast<IUnknown*>(*c.out)->Release();
    *c.out = nullptr;
  }
}

}  // namespace

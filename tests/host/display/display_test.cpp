// The display settings through the SDK: the lane display settings service with its defaults
// and what automation changes, the graph display settings read by key, and unit names.
#include <gtest/gtest.h>

#include <functional>

#include "host/app/host_fixture.h"
#include "quellmar/display.h"

using quellmar::Ref;

namespace {

// Reads the display settings through the interfaces a module would use and compares them with
// fixed defaults or with values set on the host's side. Changes enter through host_
// (display_settings(), SetGraphSetting, graph_settings()), while reads go through an interface
// fetched from the framework, so a match shows that both ends see the same state. ReadAll gathers
// the lane settings into one plain struct for the tests to compare. A further test attaches a
// counting observer to an open recording and expects one notification for each change.
class DisplayTest : public hosttest::HostTest {
 protected:
  // The registry looks services up by a numeric id, so the GUID is translated first and then
  // joined with the sub id. The result of GetService is dropped here, which leaves it to the
  // caller to test the returned Ref before using it.
  template <class I>
  Ref<I> Service(const GUID& guid, WORD sub) {
    WORD id = 0;
    EXPECT_EQ(static_cast<IZELIdRegistry&>(host_.framework()).GuidToId(&guid, &id), S_OK);
    Ref<I> out;
    static_cast<IZELClassRegistry&>(host_.framework())
        .GetService(ZELMakeId(id, sub), iid_of<I>::value, reinterpret_cast<void**>(out.Out()));
    return out;
  }
  Ref<ILaneDisplaySettings> Lanes() {
    return Service<ILaneDisplaySettings>(ZEL_DISPLAY_SETTINGS_SERVICE_GUID, ZEL_DISPLAY_SETTINGS_SUBID);
  }
  // Per-channel settings are sampled for two channels: 0, which the tests never set by itself, and
  // 3, which gets values of its own.
  struct Read {
    COLORREF background, trace0, trace3;
    VARIANT_BOOL gridOn;
    COLORREF gridColour;
    LONG gridMode;
    VARIANT_BOOL axisValues;
    DWORD commentStyle;
    LONG style0, style3, width0, width3;
  };
  static Read ReadAll(ILaneDisplaySettings* s) {
    // Zeroed first, so that a getter that fails without writing leaves a defined value to compare.
    Read r{};
    EXPECT_EQ(s->GetColour(ZEL_COLOUR_BACKGROUND, 0, &r.background), S_OK);
    // Trace colours are asked for by channel reference: the kind word in the high 32 bits.
    EXPECT_EQ(s->GetColour(ZEL_COLOUR_TRACE, (LONGLONG(0x40000000) << 32) | 0, &r.trace0), S_OK);
    // For channel 3 the reference is 0x4000000000000003. The cast to LONGLONG has to come before
    // the shift, as a 32-bit value cannot be shifted by 32.
    EXPECT_EQ(s->GetColour(ZEL_COLOUR_TRACE, (LONGLONG(0x40000000) << 32) | 3, &r.trace3), S_OK);
    EXPECT_EQ(s->GetGrid(&r.gridOn, &r.gridColour, &r.gridMode), S_OK);
    EXPECT_EQ(s->GetShowAxisValues(&r.axisValues), S_OK);
    EXPECT_EQ(s->GetCommentStyle(&r.commentStyle), S_OK);
    // Line styles and widths take the bare channel index, unlike the trace colours above.
    EXPECT_EQ(s->GetLineStyle(ZEL_LINE_STYLE_EXCLUDED, 0, &r.style0), S_OK);
    EXPECT_EQ(s->GetLineStyle(ZEL_LINE_STYLE_EXCLUDED, 3, &r.style3), S_OK);
    EXPECT_EQ(s->GetLineWidth(0, &r.width0), S_OK);
    EXPECT_EQ(s->GetLineWidth(3, &r.width3), S_OK);
    return r;
  }
};

TEST_F(DisplayTest, LaneSettingsHaveTheHostsDefaults) {
  auto s = Lanes();
  ASSERT_TRUE(s);
  const Read r = ReadAll(s.get());
  EXPECT_EQ(r.background, 0xFFFFFFu);
  EXPECT_EQ(r.trace0, 0u);
  EXPECT_EQ(r.gridOn, VARIANT_TRUE);
  EXPECT_EQ(r.gridColour, RGB(192, 192, 192));
  EXPECT_EQ(r.gridMode, 0);
  EXPECT_EQ(r.axisValues, VARIANT_TRUE);
  EXPECT_EQ(r.commentStyle, 0xE0000000u);
  EXPECT_EQ(r.style0, 0);
  EXPECT_EQ(r.width0, 1);
  LONG number = 0;
  // The shown number counts from one, so index 2 gives 3.
  EXPECT_EQ(s->GetChannelNumber(ZEL_CHANNEL_NUMBER_SHOWN, 2, &number), S_OK);
  EXPECT_EQ(number, 3);
  COLORREF c;
  // An unknown colour kind, an unknown line style kind and a negative channel are each refused
  // rather than answered with a default.
  EXPECT_EQ(s->GetColour(7, 0, &c), E_INVALIDARG);
  EXPECT_EQ(s->GetLineStyle(5, 0, &number), E_INVALIDARG);
  EXPECT_EQ(s->GetChannelNumber(ZEL_CHANNEL_NUMBER_SHOWN, -1, &number), E_INVALIDARG);
}

TEST_F(DisplayTest, AutomationChangesAreWhatTheLanesRead) {
  auto& host = host_.display_settings();
  host.SetBackground(RGB(10, 20, 30));
  host.SetGrid(false, RGB(1, 2, 3), 1);
  host.SetShowAxisValues(false);
  host.SetCommentStyle(0x20000000);
  // Channel -1 addresses all channels. Channel 0 has no colour of its own and so reads this blue,
  // while channel 3 reads the red set next.
  host.SetTraceColour(-1, RGB(0, 0, 255));
  host.SetTraceColour(3, RGB(255, 0, 0));
  host.SetLineStyle(3, 1);
  host.SetLineWidth(-1, 0);  // at least 1
  host.SetLineWidth(3, 4);
  // The temporary Ref lives until the end of the full expression, so the raw pointer stays valid
  // throughout ReadAll.
  const Read r = ReadAll(Lanes().get());
  EXPECT_EQ(r.background, RGB(10, 20, 30));
  EXPECT_EQ(r.gridOn, VARIANT_FALSE);
  EXPECT_EQ(r.gridColour, RGB(1, 2, 3));
  EXPECT_EQ(r.gridMode, 1);
  EXPECT_EQ(r.axisValues, VARIANT_FALSE);
  EXPECT_EQ(r.commentStyle, 0x20000000u);
  EXPECT_EQ(r.trace0, RGB(0, 0, 255)) << "the all-channels colour";
  EXPECT_EQ(r.trace3, RGB(255, 0, 0)) << "a channel's own colour";
  // Only channel 3 was given a style, so channel 0 still has the default.
  EXPECT_EQ(r.style0, 0);
  EXPECT_EQ(r.style3, 1);
  EXPECT_EQ(r.width0, 1);
  EXPECT_EQ(r.width3, 4);
  host.Reset();
  EXPECT_EQ(ReadAll(Lanes().get()).background, 0xFFFFFFu);
}

// An observer of a recording that counts one notification id.
class CountingObserver final : public IObserver {
 public:
  explicit CountingObserver(DWORD id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The out pointer has been cleared by now, so a refused interface leaves null behind.
    if (iid != IID_IUnknown && iid != iid_of<IObserver>::value) return E_NOINTERFACE;
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  // The counts are constants because the observer lives on the test's stack: no Release may delete
  // it, and no AddRef keeps it alive.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject*, LPARAM, LPARAM) noexcept override { return 0; }
  // Notifications with another id are accepted but not counted, so unrelated traffic on the
  // recording cannot upset the totals.
  HRESULT STDMETHODCALLTYPE Notify(ISubject*, DWORD value, LPARAM, const void*) noexcept override {
    if (value == id_) ++count;
    return 0;
  }
  int count = 0;

 private:
  DWORD id_;
};

// Every automation change of the display settings, the graph settings' and the lanes', is told
// to the open documents (and the views on them) as the recording's display-settings notification.
TEST_F(DisplayTest, AutomationChangesAreToldToTheOpenDocuments) {
  auto recording = host_.workspace().MakeRecording();
  std::wstring error;
  ASSERT_EQ(host_.workspace().OpenRecording(L"", recording, nullptr, &error), S_OK) << quellmar::Narrow(error);
  // The id is composed by the framework from a GUID and a sub value, so the observer can only be
  // built once the host is running.
  CountingObserver observer(host_.framework().MakeId(KYMAR_HOST_DOCUMENT_NOTIFY_GUID, KYMAR_NOTIFY_DISPLAY_SETTINGS));
  ASSERT_EQ(host_.framework().Attach(static_cast<ISubject*>(recording.get()), &observer), S_OK);
  auto& lanes = host_.display_settings();
  // Each entry is a single call. SetGrid alters three values at once and must still be told only
  // once.
  const std::function<void()> changes[] = {
      [&] { host_.SetGraphSetting(ZEL_KEY_GRAPH_GRID_VISIBLE, 0); },
      [&] { host_.SetGraphSetting(ZEL_KEY_GRAPH_TRACE_COUNT, 3, 1); },
      [&] { lanes.SetBackground(RGB(1, 2, 3)); },
      [&] { lanes.SetGrid(false, RGB(1, 2, 3), 1); },
      [&] { lanes.SetShowAxisValues(false); },
      [&] { lanes.SetCommentStyle(0); },
      [&] { lanes.SetTraceColour(-1, 0); },
      [&] { lanes.SetLineStyle(2, 1); },
      [&] { lanes.SetLineWidth(2, 3); },
      [&] { lanes.Reset(); },
  };
  int expected = 0;
  for (auto& change : changes) {
    change();
    // The running total is checked after each step: 1 after the first change, 10 after the last. A
    // change told twice, or not at all, shows up at its own step.
    EXPECT_EQ(observer.count, ++expected);
  }
  // Detached while the observer still exists, since its reference count would not keep it alive
  // for the recording.
  host_.framework().Detach(static_cast<ISubject*>(recording.get()), &observer);
  recording.Reset();
}

TEST_F(DisplayTest, GraphSettingsAndUnitNamesAnswerByKeyAndPrefix) {
  auto factory = quellmar::Ref<IZELObjectFactory>();
  static_cast<IZELClassRegistry&>(host_.framework())
      .GetService(ZEL_SERVICE_OBJECT_FACTORY, iid_of<IZELObjectFactory>::value, reinterpret_cast<void**>(factory.Out()));
  ASSERT_TRUE(factory);
  IZELSettingsStore* store = &host_.graph_settings();
  // Each key is paired with the getter for its kind of value, so one loop can cover boolean,
  // integer and enum settings.
  struct Case {
    DWORD key;
    LONG value;
    HRESULT (STDMETHODCALLTYPE IZELSettingsStore::*get)(IUnknown*, LONG*);
  } cases[] = {
      {ZEL_KEY_GRAPH_GRID_VISIBLE, 1, &IZELSettingsStore::GetBoolean},
      {ZEL_KEY_GRAPH_GRID_COLOR, 7, &IZELSettingsStore::GetInteger},
      {ZEL_KEY_GRAPH_TRACE_COUNT, 8, &IZELSettingsStore::GetInteger},
      {ZEL_KEY_GRAPH_GRID_MODE, 0, &IZELSettingsStore::GetEnumValue},
  };
  for (auto& c : cases) {
    Ref<IUnknown> key;
    factory->CreateKey(c.key, 0, key.Out());
    // None of the expected values is -1, so a getter that reports success without writing is
    // noticed.
    LONG v = -1;
    EXPECT_EQ((store->*c.get)(key.get(), &v), S_OK);
    EXPECT_EQ(v, c.value) << quellmar::HexId(c.key);
  }
  // Automation changes one; an unknown key reads 0 with S_FALSE.
  host_.graph_settings().Set(ZEL_KEY_GRAPH_GRID_COLOR, 12);
  Ref<IUnknown> key;
  factory->CreateKey(ZEL_KEY_GRAPH_GRID_COLOR, 0, key.Out());
  LONG v = 0;
  store->GetInteger(key.get(), &v);
  EXPECT_EQ(v, 12);
  factory->CreateKey(0x800C0999, 0, key.Out());
  // v still holds 12 from the read before, so the 0 checked next must have been written by this
  // call.
  EXPECT_EQ(store->GetInteger(key.get(), &v), S_FALSE);
  EXPECT_EQ(v, 0);

  auto units = Service<IZELUnitsService>(ZEL_UNITS_SERVICE_GUID, ZEL_UNITS_SERVICE_SUBID);
  ASSERT_TRUE(units);
  Ref<IZELUnit> unit;
  // Prefix and base name are kept apart: the unit is made from milli and "V", and its name reads
  // back as "V", not "mV".
  ASSERT_EQ(units->CreateUnit(ZEL_PREFIX_MILLI, quellmar::HostString(L"V").get(), 0, unit.Out()), S_OK);
  LONG prefix = 0;
  unit->GetPrefix(&prefix);
  EXPECT_EQ(prefix, ZEL_PREFIX_MILLI);
  IORVString* name = nullptr;
  unit->GetName(&name);
  EXPECT_EQ(quellmar::TakeString(name), L"V");
}

}  // namespace

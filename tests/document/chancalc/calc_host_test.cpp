// Module channel calculations on a real recording in a started host: the heart rate against the
// cycles the analysis found, the units and title the host receives, recording new settings in
// the host document, switching a calculation off, the document's re-set when the pressure type
// changes, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "chancalc_support.h"
#include "host_fixture.h"
#include "quellmar/docstore.h"
#include "quellmar/messages.h"
#include "chancalc/chancalc.h"

namespace {

using chancalctest::WithHost;
using quellmar::Ref;

using ChanCalcOnRecording = WithHost;

// The module's cycle comments in the recording, in position order.
std::vector<quellmar::RecordingDocument::CommentView> CycleComments(const quellmar::RecordingDocument& doc) {
  std::vector<quellmar::RecordingDocument::CommentView> out;
  for (auto& c : doc.Comments())
    if (c.owner == MsgIdClass<CVPDocGUID, 1>::Id()) out.push_back(c);
  return out;
}

// After an analysis a heart-rate channel shows, inside each cycle, 60 over that cycle's
// duration, to the channel's resolution.
TEST_F(ChanCalcOnRecording, HeartRateAgreesWithTheCycleDurations) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  const auto& d = *doc->detector;
  ASSERT_EQ(d.CycleCount(), 56u);
  const auto comments = CycleComments(*recording_);
  ASSERT_EQ(comments.size(), d.CycleCount());

  HRESULT hr = E_FAIL;
  const LONG channel = PutCalculation(4, 0.0, 500.0, &hr);
  ASSERT_EQ(hr, S_OK) << quellmar::Narrow(recording_->calculations().last_error());
  EXPECT_EQ(recording_->calculations().ErrorOf(channel), L"");
  const auto& hrSamples = recording_->Samples(0, channel);
  ASSERT_EQ(hrSamples.size(), recording_->Samples(0, 0).size());
  const double interval = interval_;
  const double step = 500.0 / 64000.0;
  // Every cycle between the record's first and last (the first is not measured), at its middle.
  size_t checked = 0;
  for (size_t k = 1; k + 1 < d.CycleCount(); ++k) {
    const double duration = d.durations[k];
    const auto middle = static_cast<size_t>(comments[k].position.sample + duration / 2.0 / interval);
    ASSERT_LT(middle, hrSamples.size());
    // To the channel's resolution: half a sample step of the 0..500 output range.
    EXPECT_NEAR(hrSamples[middle], 60.0 / duration, step / 2 + 1e-4) << "cycle " << k;
    ++checked;
  }
  EXPECT_EQ(checked, 54u);
  // The host took the units and the title of the calculation.
  EXPECT_EQ(recording_->channel(channel).unit, L"BPM");
  EXPECT_EQ(recording_->channel(channel).title, L"Pressora, Heart Rate");
  IChannelCalc* found = nullptr;
  ASSERT_TRUE(Pressora::FindChanCalcOnChannel(channel, &found, Recording()));
  ASSERT_NE(found, nullptr);
  DWORD flags = 0;
  EXPECT_EQ(found->GetFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x10000000u);
  found->Release();
}

TEST_F(ChanCalcOnRecording, FindsOnlyTheModulesCalculations) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenPrimeLv(), nullptr);
  const LONG calc = PutCalculation(4, 0.0, 500.0);
  ASSERT_GE(calc, 0);
  std::wstring error;
  LONG formula = -1;
  ASSERT_EQ(quellmar::chancalc::AddFormulaChannel(*recording_, L"Sine", L"V", L"5*sin(10*t)", &formula, &error), S_OK);
  IChannelCalc* found = nullptr;
  EXPECT_FALSE(Pressora::FindChanCalcOnChannel(0, &found, Recording()));  // a recorded channel
  EXPECT_FALSE(Pressora::FindChanCalcOnChannel(formula, &found, Recording()));
  EXPECT_FALSE(Pressora::FindChanCalcOnChannel(99, &found, Recording()));
  EXPECT_EQ(found, nullptr);
  ASSERT_TRUE(Pressora::FindChanCalcOnChannel(calc, &found, Recording()));
  // An in/out pointer that holds a calculation gets the new one in its place.
  ASSERT_TRUE(Pressora::FindChanCalcOnChannel(calc, &found, Recording()));
  EXPECT_EQ(found->Release(), 1u);  // the table's reference is the one left
}

// Pressure measurements take the source channel's units, derived ones extend them.
TEST_F(ChanCalcOnRecording, UnitsFollowTheSourceChannel) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  const std::wstring source = recording_->channel(0).unit;
  ASSERT_FALSE(source.empty());
  const LONG maxPressure = PutCalculation(0, 0.0, 200.0);
  const LONG maxDpDt = PutCalculation(5, -2000.0, 2000.0);
  const LONG tau = PutCalculation(11, 0.0, 1.0);
  ASSERT_GE(maxPressure, 0);
  ASSERT_GE(maxDpDt, 0);
  ASSERT_GE(tau, 0);
  EXPECT_EQ(recording_->channel(maxPressure).unit, source);
  EXPECT_EQ(recording_->channel(maxDpDt).unit, source + L"/s");
  EXPECT_EQ(recording_->channel(tau).unit, L"s");
  EXPECT_EQ(recording_->channel(maxPressure).title, L"Pressora, Max Pressure");
}

// Settings of another class, or no settings, are refused and change nothing.
TEST_F(ChanCalcOnRecording, ForeignSettingsAreRefused) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenPrimeLv(), nullptr);
  const LONG channel = PutCalculation(4, 0.0, 500.0);
  ASSERT_GE(channel, 0);
  IChannelCalc* calc = nullptr;
  ASSERT_TRUE(Pressora::FindChanCalcOnChannel(channel, &calc, Recording()));
  chancalctest::ForeignSettings foreign;
  EXPECT_EQ(calc->SetSettings(0, static_cast<IPersistObject*>(&foreign)), E_INVALIDARG);
  EXPECT_EQ(calc->Setup(static_cast<IPersistObject*>(&foreign), FALSE), E_INVALIDARG);
  EXPECT_EQ(calc->Setup(nullptr, FALSE), E_POINTER);
  IUnknown* current = nullptr;
  ASSERT_EQ(calc->GetSettings(&current), S_OK);
  EXPECT_EQ(Pressora::ChanCalcSettings::FromUnknown(current)->measurementType, 4);
  current->Release();
  IUnknown* none = nullptr;
  EXPECT_EQ(Pressora::ChanCalcClassObject()->EditSettings(nullptr, nullptr, Recording(), nullptr, channel,
                                                          static_cast<IPersistObject*>(&foreign), &none),
            E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  calc->Release();
}

// A constant output range (minimum equal to maximum) still gives a channel of values.
TEST_F(ChanCalcOnRecording, ZeroOutputRangeStillShowsValues) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  HRESULT hr = E_FAIL;
  const LONG channel = PutCalculation(4, 72.0, 72.0, &hr);
  ASSERT_EQ(hr, S_OK);
  const auto& samples = recording_->Samples(0, channel);
  ASSERT_FALSE(samples.empty());
  size_t finite = 0;
  for (float v : samples) {
    if (std::isnan(v)) continue;
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 144.0f);
    ++finite;
  }
  EXPECT_GT(finite, samples.size() / 2);
}

// The title names the measurement for the document's pressure type; a type above the list of
// the arterial type is set back to 0 by the set-up.
TEST_F(ChanCalcOnRecording, TitleAndTypeFollowThePressureType) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  const LONG channel = PutCalculation(4, 0.0, 500.0);
  ASSERT_GE(channel, 0);
  IChannelCalc* calc = nullptr;
  ASSERT_TRUE(Pressora::FindChanCalcOnChannel(channel, &calc, Recording()));
  auto title = [&] {
    IORVString* text = nullptr;
    EXPECT_EQ(calc->GetTitle(0, &text), S_OK);
    ORV::String s;
    s.Attach(text);
    return std::wstring(s.c_str());
  };
  EXPECT_EQ(title(), L"Pressora, Heart Rate");
  doc->Settings().pressureType = 1;
  EXPECT_EQ(title(), L"Pressora, Heart Rate");
  EXPECT_EQ(calc->Setup(Settings(13, 0.0, 500.0).get(), FALSE), S_OK);
  IUnknown* current = nullptr;
  ASSERT_EQ(calc->GetSettings(&current), S_OK);
  EXPECT_EQ(Pressora::ChanCalcSettings::FromUnknown(current)->measurementType, 0);
  current->Release();
  EXPECT_EQ(title(), L"Pressora, Systolic Pressure");
  calc->Release();
}

// New settings are recorded in the host document's settings store: the channel-calculation
// message under the channel's key, and the settings copy under the calculation's.
TEST_F(ChanCalcOnRecording, ApplyToChannelRecordsTheSettings) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenPrimeLv(), nullptr);
  Pressora::ChanCalcSettings s;
  s.measurementType = 8;
  s.outputMaximum = 2.5;
  ASSERT_EQ(s.ApplyToChannel(3, Recording()), S_OK);

  auto store = quellmar::QueryAs<IKymarSettingsStore>(Recording());
  ASSERT_TRUE(store);
  IZELObjectFactory* factory = GetObjectFactory();
  const DWORD messageClass = MsgIdClass<ZEL_CHANCALC_MESSAGE_GUID, ZEL_CHANCALC_MESSAGE_SUBID>::Id();
  Ref<IUnknown> key, item;
  ASSERT_EQ(factory->CreateChannelKey(messageClass, 3, nullptr, reinterpret_cast<void**>(key.Out())), S_OK);
  ASSERT_EQ(store->GetItem(key.get(), item.Out()), S_OK);
  auto message = item.As<IKymarChanCalcMessage>();
  ASSERT_TRUE(message);
  LONG classId = 0, channel = -1;
  Ref<IUnknown> recorded;
  ASSERT_EQ(message->GetContent(&classId, &channel, recorded.Out()), S_OK);
  EXPECT_EQ(static_cast<DWORD>(classId), Pressora::ChanCalcClassId());
  EXPECT_EQ(channel, 3);
  auto* copy = Pressora::ChanCalcSettings::FromUnknown(recorded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &s);
  EXPECT_EQ(copy->measurementType, 8);
  EXPECT_EQ(copy->outputMaximum, 2.5);

  Ref<IUnknown> settingsKey, settingsItem;
  ASSERT_EQ(factory->CreateChannelKey(Pressora::ChanCalcClassId(), 3, nullptr,
                                      reinterpret_cast<void**>(settingsKey.Out())),
            S_OK);
  ASSERT_EQ(store->GetItem(settingsKey.get(), settingsItem.Out()), S_OK);
  EXPECT_EQ(Pressora::ChanCalcSettings::FromUnknown(settingsItem.get()), copy);
}

// The switch-off message, sent through the document's message sender, takes the calculation
// off its channel; the channel keeps its samples and is computed no more.
TEST_F(ChanCalcOnRecording, SwitchOffMessageTakesTheCalculationOff) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  const LONG channel = PutCalculation(4, 0.0, 500.0);
  ASSERT_GE(channel, 0);
  const std::vector<float> before = recording_->Samples(0, channel);

  auto send = [&](LONG target, LONG classId = 0) {
    Ref<IKymarChanCalcMessage> message;
    EXPECT_EQ(GetClassRegistry()->CreateObject(nullptr, MsgIdClass<ZEL_CHANCALC_MESSAGE_GUID, 11>::Id(),
                                               iid_of<IKymarChanCalcMessage>::value,
                                               reinterpret_cast<void**>(message.Out())),
              S_OK);
    if (!message) return E_FAIL;
    message->SetContent(classId, target, classId ? Settings(4, 0.0, 500.0).get() : nullptr);
    auto face = message.As<IMessage>();
    return doc->SendKeepingMessage(doc->Target(), face.get());
  };
  EXPECT_EQ(send(0), S_FALSE);  // a recorded channel: nothing to switch off
  // A record of new settings is no order.
  EXPECT_EQ(send(channel, static_cast<LONG>(Pressora::ChanCalcClassId())), S_FALSE);
  EXPECT_TRUE(recording_->calculations().CalculationOn(channel));
  EXPECT_EQ(send(channel), S_OK);
  EXPECT_FALSE(recording_->calculations().CalculationOn(channel));
  IChannelCalc* calc = nullptr;
  EXPECT_FALSE(Pressora::FindChanCalcOnChannel(channel, &calc, Recording()));
  // The same samples, the gaps (NaN) included.
  const auto& after = recording_->Samples(0, channel);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(float)), 0);
  // Analysing again computes nothing into the channel.
  recording_->SetSamples(0, channel, std::vector<float>(before.size(), 1.0f));
  doc->RunAnalysis(false);
  doc->UpdateChannelCalcs(false);
  EXPECT_EQ(recording_->Samples(0, channel).front(), 1.0f);
  EXPECT_EQ(send(channel), S_FALSE);
}

// Switching the document from ventricular to arterial turns off a calculation showing Max dP/dt
// and keeps one showing the heart rate.
TEST_F(ChanCalcOnRecording, SwitchingToArterialTurnsOffMeasurementsWithoutCounterpart) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  const LONG rate = PutCalculation(4, 0.0, 500.0);
  const LONG dpdt = PutCalculation(5, -2000.0, 2000.0);
  ASSERT_GE(rate, 0);
  ASSERT_GE(dpdt, 0);
  doc->Settings().pressureType = 1;
  doc->UpdateChannelCalcs(true);
  EXPECT_TRUE(recording_->calculations().CalculationOn(rate));
  EXPECT_FALSE(recording_->calculations().CalculationOn(dpdt));
  IChannelCalc* calc = nullptr;
  ASSERT_TRUE(Pressora::FindChanCalcOnChannel(rate, &calc, Recording()));
  IUnknown* current = nullptr;
  ASSERT_EQ(calc->GetSettings(&current), S_OK);
  EXPECT_EQ(Pressora::ChanCalcSettings::FromUnknown(current)->measurementType, 4);
  current->Release();
  calc->Release();
}

// A channel that the pressure source depends on cannot carry the calculation: the user is told
// and no dialog opens.
TEST_F(ChanCalcOnRecording, EditSettingsRefusesTheSourceChannel) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenPrimeLv(), nullptr);
  IUnknown* out = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(Pressora::ChanCalcClassObject()->EditSettings(nullptr, nullptr, Recording(), nullptr, 0, nullptr, &out),
            S_FALSE);
  EXPECT_EQ(out, nullptr);
  std::string all;
  for (auto& l : lines_) all += l + "\n";
  EXPECT_NE(all.find("That channel can't be used for a Pressora channel calculation"), std::string::npos) << all;
}

// The range of a measurement over the recording, as auto scale asks for it.
TEST_F(ChanCalcOnRecording, ComputesTheRangeOfAMeasurement) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv();
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  const LONG channel = recording_->AddChannel({L"", L""});
  Pressora::ChanCalcSettings s;
  const CCalcEnumSourceInfo sources[] = {{0, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL}};
  float maximum = 0.0f, minimum = 0.0f;
  ASSERT_EQ(Pressora::ComputeChannelCalcRange(1, sources, Pressora::ChanCalcClassObject(), BPEnums::GetCalcServiceId(),
                                              s, doc->Settings().ChannelCalcExpr(4), Recording(), channel, 0,
                                              0x7FFFFFFF, &maximum, &minimum),
            S_OK);
  const auto& d = *doc->detector;
  float shortest = 1e9f, longest = 0.0f;
  for (size_t k = 1; k + 1 < d.CycleCount(); ++k) {
    shortest = std::min(shortest, d.durations[k]);
    longest = std::max(longest, d.durations[k]);
  }
  EXPECT_NEAR(maximum, 60.0f / shortest, 60.0f / shortest * 0.01f);
  EXPECT_NEAR(minimum, 60.0f / longest, 60.0f / longest * 0.01f);
  // The channel itself is not computed by the range request.
  EXPECT_TRUE(recording_->Samples(0, channel).empty());
}

}  // namespace

// The channel calculation's two class objects as the host registers and uses them.
#include <gtest/gtest.h>

#include <string>

#include "chancalc_support.h"
#include "framework/calc/chancalc_class.h"
#include "framework/entry/module_classes.h"
#include "chancalc/formula.h"
#include "host_fixture.h"
#include "quellmar/messages.h"

namespace {

using chancalctest::TextAccessor;
using chancalctest::WithHost;
using quellmar::Ref;

// The name comes back as a BSTR that the caller must free, so it is copied into the wstring before
// SysFreeString. A null name becomes an empty string.
std::wstring NameOf(IZELClassObject* cls) {
  BSTR name = nullptr;
  EXPECT_EQ(cls->GetNameBstr(&name), S_OK);
  std::wstring text = name ? name : L"";
  SysFreeString(name);
  return text;
}

using ChanCalcClasses = WithHost;

TEST_F(ChanCalcClasses, NamesIdsAndCategories) {
  ICalculationClass* calc = Pressora::ChanCalcClassObject();
  ZELClassObject& settingsNode = Pressora::Registration::ChanCalcSettingsClass();
  IZELClassObject* settings = settingsNode.GetClassObject();
  // The interface pointer is cast down to the class base and then to ZELClassObject, so that both
  // sides are addresses of the same base part. Equality then shows that the registered node and
  // the calculation class are one object.
  EXPECT_EQ(&Pressora::Registration::ChanCalcClass(), static_cast<ZELClassObject*>(
                                                          static_cast<CalcEnums::CalcClassBase*>(calc)));
  EXPECT_EQ(NameOf(calc), L"Pressora");
  EXPECT_EQ(NameOf(settings), L"PressoraSettings");
  IORVString* text = nullptr;
  ASSERT_EQ(calc->GetDescription(&text), S_OK);
  ORV::String description;
  description.Attach(text);
  EXPECT_STREQ(description.c_str(), L"Show measurements from the Pressora extension in a channel");
  // Starting at -1 makes the expected 0 prove that the call wrote the value.
  LONG flags = -1;
  EXPECT_EQ(calc->GetFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0);

  LONG calcId = 0, settingsId = 0;
  ASSERT_EQ(calc->GetId(&calcId), S_OK);
  ASSERT_EQ(settings->GetId(&settingsId), S_OK);
  // An id holds the class's own number in its low 16 bits and a part common to both classes above
  // them. With a common part of 5 the ids would be 0x00050000 and 0x00050001.
  EXPECT_EQ(calcId & 0xFFFF, 0);
  EXPECT_EQ(settingsId & 0xFFFF, 1);
  EXPECT_EQ(calcId >> 16, settingsId >> 16);
  EXPECT_EQ(static_cast<DWORD>(calcId), Pressora::ChanCalcClassId());
  Pressora::ChanCalcSettings value;
  LONG reported = 0;
  EXPECT_EQ(value.GetClassID(&reported), S_OK);
  EXPECT_EQ(reported, settingsId);

  // S_FALSE is also a success code, so the answers are compared exactly; SUCCEEDED would accept
  // both.
  EXPECT_EQ(calc->IsCategory(&ZEL_CATEGORY_CALCULATION_CLASS), S_OK);
  EXPECT_EQ(calc->IsCategory(&ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS), S_FALSE);
  // The copy lies at another address, so only a comparison by GUID value can match it.
  const GUID copy = ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS;
  EXPECT_EQ(settings->IsCategory(&copy), S_OK);
  EXPECT_EQ(settings->IsCategory(&ZEL_CATEGORY_CALCULATION_CLASS), S_FALSE);

  // The host registered both, the settings class first.
  int calcAt = -1, settingsAt = -1, i = 0;
  for (auto& c : host_.framework().Classes()) {
    if (c.id == calcId) calcAt = i;
    if (c.id == settingsId) settingsAt = i;
    ++i;
  }
  // Both positions must be found before they are compared: a settings class missing from the list
  // would stay at -1 and pass the order check.
  ASSERT_GE(calcAt, 0);
  ASSERT_GE(settingsAt, 0);
  EXPECT_LT(settingsAt, calcAt);
}

TEST_F(ChanCalcClasses, CreationWithoutHostContextFails) {
  // The out pointer starts non-null, so finding null afterwards shows that the failing call
  // cleared it.
  ICalculation* out = reinterpret_cast<ICalculation*>(1);
  EXPECT_EQ(Pressora::ChanCalcClassObject()->CreateCalculation(KymarMakeChannelRef(0), nullptr, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ChanCalcClasses, SettingsClassCreatesCountedObjects) {
  auto* cls = static_cast<IPersistClassObject*>(Pressora::Registration::ChanCalcSettingsClass().GetClassObject());
  IPersistObject* made = nullptr;
  ASSERT_EQ(cls->CreateObject(nullptr, iid_of<IPersistObject>::value, reinterpret_cast<void**>(&made)), S_OK);
  ASSERT_NE(made, nullptr);
  // Creation hands over one reference, hence 2 after AddRef. FromUnknown adds none, so the last
  // Release below reaches 0 and value must not be used after it.
  EXPECT_EQ(made->AddRef(), 2u);
  EXPECT_EQ(made->Release(), 1u);
  auto* value = Pressora::ChanCalcSettings::FromUnknown(made);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->measurementType, 4);
  EXPECT_EQ(made->Release(), 0u);

  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(cls->CreateObject(nullptr, iid_of<ICalculation>::value, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // A text without the end marker: the load's failure, and a default object all the same.
  TextAccessor source(L"1\t7\t0\t5\t90\t2\n");
  // Even with E_FAIL the caller owns the returned object and has to release it. Its type 7 is the
  // text's second field, not the default 4, so fields read before the failure are kept.
  IPersistObject* loaded = nullptr;
  EXPECT_EQ(cls->CreateAndLoad(nullptr, &source, &loaded), E_FAIL);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Pressora::ChanCalcSettings::FromUnknown(loaded)->measurementType, 7);
  EXPECT_EQ(loaded->Release(), 0u);
  // The seventh field is the end marker that the text above lacks; the fifth, 250, is the output
  // maximum.
  TextAccessor good(L"1\t8\t1\t0\t250\t3\t918247\n");
  ASSERT_EQ(cls->CreateAndLoad(nullptr, &good, &loaded), S_OK);
  EXPECT_EQ(Pressora::ChanCalcSettings::FromUnknown(loaded)->outputMaximum, 250.0);
  EXPECT_EQ(loaded->Release(), 0u);
}

// The class registry makes objects of the classes the host offers as services too.
TEST_F(ChanCalcClasses, RegistryMakesObjectsOfServiceClasses) {
  // This comes first because the formula settings class id is then asked of the same framework.
  quellmar::chancalc::InstallHostCalculations(host_.framework());
  Ref<IPersistObject> formula;
  EXPECT_EQ(GetClassRegistry()->CreateObject(nullptr, quellmar::chancalc::FormulaSettingsClassId(host_.framework()),
                                             iid_of<IPersistObject>::value, reinterpret_cast<void**>(formula.Out())),
            S_OK);
  EXPECT_TRUE(formula);
  Ref<IKymarChanCalcMessage> message;
  ASSERT_EQ(GetClassRegistry()->CreateObject(nullptr, MsgIdClass<ZEL_CHANCALC_MESSAGE_GUID, 11>::Id(),
                                             iid_of<IKymarChanCalcMessage>::value,
                                             reinterpret_cast<void**>(message.Out())),
            S_OK);
  // The starting values are the reverse of the expected ones, so both results must come from
  // GetContent: a new message has class 0 and channel -1. The settings are not asked for, hence
  // the null.
  LONG classId = -1, channel = 0;
  ASSERT_EQ(message->GetContent(&classId, &channel, nullptr), S_OK);
  EXPECT_EQ(classId, 0);
  EXPECT_EQ(channel, -1);
  DWORD id = 0;
  ASSERT_EQ(message.As<IMessage>()->GetId(&id), S_OK);
  // The extra parentheses keep the macro from splitting its argument at the template's comma.
  EXPECT_EQ(id, (MsgIdClass<ZEL_CHANCALC_MESSAGE_GUID, 11>::Id()));
  void* none = reinterpret_cast<void*>(1);
  // An id with no registered class must give this exact error and clear the out pointer.
  EXPECT_EQ(GetClassRegistry()->CreateObject(nullptr, 0x7FFE0003, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none, nullptr);
}

}  // namespace

// The interface-id enumerator.
#include <gtest/gtest.h>

#include "framework/calc/iter_enum.h"
#include "framework_test_support.h"
#include "quellmar/calc.h"

namespace {

// The tests compare these addresses, not the ids behind them.
const IID* const kIds[] = {&iid_of<ICalcEnum>::value, &iid_of<IEnumEventEx>::value};

TEST(InterfaceIdEnum, NextSkipResetAndTheEnd) {
  // ModuleLock's answer less one is the count from before, and the unlock on the next line puts it
  // back; the enumerator's own lock is measured against it.
  const LONG locks = pl::atl::ModuleLock() - 1;
  pl::atl::ModuleUnlock();
  IEnumInterface* e = nullptr;
  ASSERT_EQ(ORVCOM::CreateInterfaceIdEnum(kIds, 2, &e), S_OK);
  EXPECT_EQ(pl::atl::ModuleLockCount(), locks + 1);

  const IID* got[3] = {};
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], kIds[0]);
  EXPECT_EQ(got[1], kIds[1]);
  EXPECT_EQ(e->Next(0, got, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
  ASSERT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK) << "one id without a fetched count is allowed";
  EXPECT_EQ(got[0], kIds[0]);
  // The cursor is at 1 with one id left, so a skip of five falls short and leaves it at the end,
  // where Next fetches 0.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  e->Reset();
  // Skipping exactly as many as are left still counts as full success.
  EXPECT_EQ(e->Skip(2), S_OK);
  e->Reset();
  EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(e->Release(), 0u);
  EXPECT_EQ(pl::atl::ModuleLockCount(), locks);
}

TEST(InterfaceIdEnum, ACloneStartsAtTheCursorAndKeepsItsOwnPosition) {
  IEnumInterface* e = nullptr;
  ASSERT_EQ(ORVCOM::CreateInterfaceIdEnum(kIds, 2, &e), S_OK);
  // The cursor stands at 1 when the clone is made, so the clone yields kIds[1] and is then at its
  // end.
  e->Skip(1);
  IEnumInterface* c = nullptr;
  ASSERT_EQ(e->Clone(&c), S_OK);
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
  const IID* got = nullptr;
  EXPECT_EQ(c->Next(1, &got, nullptr), S_OK);
  EXPECT_EQ(got, kIds[1]);
  EXPECT_EQ(c->Next(1, &got, nullptr), S_FALSE);
  EXPECT_EQ(e->Next(1, &got, nullptr), S_OK) << "the original's cursor did not move";
  c->Reset();
  EXPECT_EQ(c->Next(1, &got, nullptr), S_OK);
  EXPECT_EQ(got, kIds[0]);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(e->Release(), 0u);
}

}  // namespace

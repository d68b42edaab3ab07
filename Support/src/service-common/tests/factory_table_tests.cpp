// The table of factories by atom that the services share: registering under
// both rules for a second registration, unregistering, a missing atom, and
// the clean-up notice, with every release outside the table's lock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "service-common/ServiceProviderClient.h"
#include "service-common/factory_table.h"
#include "service-common/service_object_impl.h"
#include "service-common/so_declare.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

SO_INTERFACE_BEGIN(SOTestFactory)
  SO_METHOD(0, Serial, (int*))
SO_INTERFACE_END(SOTestFactory)

namespace {

using Table = SODetails::FactoryTable<SOTestFactory>;
using Ptr = SODetails::BasicServiceObjectPtr<SOTestFactory>;

// A factory that answers its serial and runs `onEnd` when its last
// reference goes, so a test can call back into the table from there.
class Factory : public SOImpl::CppSOTestFactoryBase<Factory> {
 public:
  ~Factory() {
    if (onEnd) onEnd();
  }
  int32_t Serial(int* out) {
    *out = serial;
    return 0;
  }
  int serial = 0;
  std::function<void()> onEnd;
};

struct Made {
  Ptr ptr;
  Factory* impl;
};

Made Make(int serial) {
  auto made = Factory::CreateInstance();
  auto* impl = static_cast<Factory*>(made.get());
  impl->serial = serial;
  return {Ptr(static_cast<SOTestFactory*>(made.get())), impl};
}

int SerialOf(const Table& table, uint32_t atom) {
  const Ptr found = table.Find(atom);
  int serial = -1;
  if (found) found->Serial(&serial);
  return serial;
}

constexpr uint32_t kA = 10;
constexpr uint32_t kB = 20;
constexpr int kNone = -1;

TEST(FactoryTable, ASecondRegistrationKeepsTheFirstOrReplacesItByTheTablesRule) {
  struct Case {
    Table::Again again;
    int32_t secondResult;
    int serialAfter;
  };
  for (const Case& c : {Case{Table::Again::kKeepFirst, SOResult::kAlreadyPresent, 1},
                        Case{Table::Again::kReplace, SOResult::kOk, 2}}) {
    SCOPED_TRACE(c.serialAfter);
    Table table(c.again);
    Made first = Make(1), second = Make(2);
    EXPECT_EQ(table.Register(kA, first.ptr.get()), SOResult::kOk);
    EXPECT_EQ(table.Register(kA, second.ptr.get()), c.secondResult);
    EXPECT_EQ(SerialOf(table, kA), c.serialAfter);
    EXPECT_EQ(table.Register(kB, nullptr), SOResult::kInvalidArgument);
    EXPECT_EQ(table.Atoms(), std::vector<uint32_t>{kA});
    // Only the factory the table keeps holds a reference of its own.
    EXPECT_EQ(first.ptr->so_RefCount(first.ptr.get()), c.serialAfter == 1 ? 2 : 1);
    EXPECT_EQ(second.ptr->so_RefCount(second.ptr.get()), c.serialAfter == 2 ? 2 : 1);
  }
}

TEST(FactoryTable, UnregisteringDropsTheFactoryAndAMissingAtomIsNotFound) {
  Table table(Table::Again::kKeepFirst);
  Made made = Make(1);
  EXPECT_EQ(SerialOf(table, kA), kNone);
  EXPECT_EQ(table.Unregister(kA), SOResult::kNotFound);
  ASSERT_EQ(table.Register(kA, made.ptr.get()), SOResult::kOk);
  EXPECT_EQ(table.Unregister(kA), SOResult::kOk);
  EXPECT_EQ(SerialOf(table, kA), kNone);
  EXPECT_TRUE(table.Atoms().empty());
  EXPECT_EQ(made.ptr->so_RefCount(made.ptr.get()), 1);
  EXPECT_EQ(table.Unregister(kA), SOResult::kNotFound);
}

// A factory whose end looks into the table: each way of dropping it must
// release it after the table is consistent and unlocked, or this hangs.
TEST(FactoryTable, AFactorysEndMayCallTheTableOnEveryWayOut) {
  const std::function<void(Table&)> ways[] = {
      [](Table& t) { t.Unregister(kA); },
      [](Table& t) {
        Made other = Make(3);
        t.Register(kA, other.ptr.get());
      },
      [](Table& t) { t.Clear(); },
  };
  for (const auto& drop : ways) {
    Table table(Table::Again::kReplace);
    int seen = 0;
    {
      Made made = Make(1);
      made.impl->onEnd = [&] { seen = SerialOf(table, kA) + 100; };
      ASSERT_EQ(table.Register(kA, made.ptr.get()), SOResult::kOk);
    }
    drop(table);
    EXPECT_NE(seen, 0);
    EXPECT_NE(seen, 101) << "the factory went while the table still named it";
  }
}

TEST(FactoryTable, TheCleanUpNoticeEmptiesTheTableWhileItListens) {
  Table table(Table::Again::kKeepFirst);
  Made made = Make(1);
  int before = 0;
  table.ClearOnCleanUp(L"The test table", [&] { before = SerialOf(table, kA); });
  ASSERT_EQ(table.Register(kA, made.ptr.get()), SOResult::kOk);
  ASSERT_TRUE(ns::Notify(SL::AtomOf("AppIsCleaningUp")));
  EXPECT_EQ(before, 1) << "the owner's own clean-up runs before the factories go";
  EXPECT_EQ(SerialOf(table, kA), kNone);
  EXPECT_EQ(made.ptr->so_RefCount(made.ptr.get()), 1);

  ASSERT_EQ(table.Register(kA, made.ptr.get()), SOResult::kOk);
  table.StopClearingOnCleanUp();
  ns::Notify(SL::AtomOf("AppIsCleaningUp"));
  EXPECT_EQ(SerialOf(table, kA), 1);
}

}  // namespace

// CreateServiceObject and ReflectServiceObjectInfo of loaded modules.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support-proxy/atom_of.h"
#include "test_interfaces.h"
#include "test_support.h"

namespace {

// Uses EXPECT because ASSERT needs a function returning void. A missing export therefore does not
// stop the test here, and callers assert again before they call one.
const sotest::FixtureModule& Module(const char* name) {
  const auto& m = sotest::Fixture(name);
  EXPECT_TRUE(m.create && m.reflect) << name;
  return m;
}

TEST(ModuleEntryPoints, ReflectionListsEveryClassBeforeAnyAtomIsResolved) {
  // Creating an object resolves atoms as a side effect, so this test uses a fixture of its own
  // from which it creates nothing.
  const auto& m = Module("so-fixture-reflect");
  ASSERT_TRUE(m.reflect);
  ServiceObjectReflectInfo* first = nullptr;
  uint32_t last = 99;
  EXPECT_EQ(m.reflect(nullptr, &last), 3);
  EXPECT_EQ(m.reflect(&first, nullptr), 3);
  ASSERT_EQ(m.reflect(&first, &last), 0);
  ASSERT_EQ(last, 3u);  // four classes: the index of the last one
  std::set<std::string> names;
  // The bound is inclusive because `last` is an index, not a count: 3 means the items 0 to 3.
  // Collecting the names in a set keeps the test independent of registration order.
  for (uint32_t i = 0; i <= last; ++i) {
    names.insert(first[i].name);
    EXPECT_EQ(first[i].atom, SL::kNoAtom);
  }
  EXPECT_EQ(names, (std::set<std::string>{"SOTestIface", "SOTestOther", "SOTestFailing", "SOTestNoCreator"}));
  ServiceObjectReflectInfo* again = nullptr;
  ASSERT_EQ(m.reflect(&again, &last), 0);
  // A second call hands out the same array, so the caller has nothing to free.
  EXPECT_EQ(again, first);
}

TEST(ModuleEntryPoints, CreateAnswersForKnownUnknownAndFailingClasses) {
  const auto& m = Module("so-fixture-a");
  ASSERT_TRUE(m.create);
  ServiceObject* out = nullptr;
  ASSERT_EQ(m.create(SL::AtomOf("SOTestIface"), &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->so_RefCount(out), 1);
  EXPECT_STREQ(out->so_name, "SOTestIface");
  // Create passed its single reference to the caller; releasing it brings the count to 0 and ends
  // the object, so `out` must not be used afterwards.
  EXPECT_EQ(out->so_Release(out), 0);

  // A marker address that is only compared, never followed. It shows that a failed create leaves
  // the output as it was.
  ServiceObject* untouched = reinterpret_cast<ServiceObject*>(0x1);
  EXPECT_EQ(m.create(SL::AtomOf("NoSuchClassAnywhere"), &untouched), 0x10005);
  EXPECT_EQ(untouched, reinterpret_cast<ServiceObject*>(0x1));
  // A class that is registered without a creator gets its own code, distinct from the 0x10005 of
  // an unknown class.
  EXPECT_EQ(m.create(SL::AtomOf("SOTestNoCreator"), &out), 0x10006);
  EXPECT_EQ(m.create(0, &out), 3);
  EXPECT_EQ(m.create(SL::AtomOf("SOTestIface"), nullptr), 3);

  // The constructor's exception leaves the module's export.
  try {
    m.create(SL::AtomOf("SOTestFailing"), &out);
    FAIL() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 19);
    EXPECT_EQ(e.GetMessage(), L"cannot start");
  }
}

// Two items of this program's own list, the second registered last.
ServiceObjectDllRegistration::ServiceObjectImplementationFactoryItem g_first("SOTestProgramFirst", nullptr);
ServiceObjectDllRegistration::ServiceObjectImplementationFactoryItem g_second("SOTestProgramSecond", nullptr);

// Find walks from the newest item and resolves atoms as it goes, stopping at a match. Looking up
// the second item first therefore leaves the first one unresolved; the checks depend on this order
// and on no earlier lookup in this program.
TEST(ModuleEntryPoints, FindResolvesTheAtomsOfTheItemsItPasses) {
  using Item = ServiceObjectDllRegistration::ServiceObjectImplementationFactoryItem;
  // Objects of one source file are constructed in the order they are defined, so g_second was
  // added last and heads the list.
  ASSERT_EQ(Item::Root::_root, &g_second);  // newest first
  EXPECT_EQ(g_second.atom, SL::kNoAtom);
  EXPECT_EQ(g_first.atom, SL::kNoAtom);
  EXPECT_EQ(Item::Find(SL::AtomOf("SOTestProgramSecond")), &g_second);
  EXPECT_EQ(g_second.atom, SL::AtomOf("SOTestProgramSecond"));
  EXPECT_EQ(g_first.atom, SL::kNoAtom);  // not reached yet
  EXPECT_EQ(Item::Find(SL::AtomOf("SOTestProgramFirst")), &g_first);
  EXPECT_EQ(g_first.atom, SL::AtomOf("SOTestProgramFirst"));
  EXPECT_EQ(Item::Find(SL::AtomOf("SOTestProgramNone")), nullptr);
}

TEST(ModuleEntryPoints, AModuleWithoutClasses) {
  const auto& m = Module("so-fixture-empty");
  ASSERT_TRUE(m.create && m.reflect);
  // Both outputs start with values that cannot be right, which proves that the call resets them
  // although it answers with an error.
  ServiceObjectReflectInfo* first = reinterpret_cast<ServiceObjectReflectInfo*>(0x1);
  uint32_t last = 5;
  EXPECT_EQ(m.reflect(&first, &last), 0x10007);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(last, 0u);
  ServiceObject* out = nullptr;
  // With an empty list every atom is unknown, so the answer is the same as for an unregistered
  // class.
  EXPECT_EQ(m.create(SL::AtomOf("SOTestIface"), &out), 0x10005);
}

}  // namespace

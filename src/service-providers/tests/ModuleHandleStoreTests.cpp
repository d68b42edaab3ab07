#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ModuleHandleStore.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace {

uint32_t Atom(const std::string& s) {
  uint32_t a = 0xFFFFFFFFu;
  SLGetAtomFromString(s.c_str(), &a);
  return a;
}

TEST(ModuleHandleStore, KnowsItsImageAndOwnsOnlyWhatItOpened) {
  auto& store = SPImpl::ModuleHandleStore::Instance();
  EXPECT_EQ(store.FileName(), "module-handle-store-tests");
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Atom), &info), 0);
  EXPECT_EQ(store.ImageBase(), info.dli_fbase);

  // The atom table is loaded already: used, not owned.
  const std::string atom_table = std::string(ORLO_STAGE_DIR) + "/Frameworks/atom-table.so";
  ASSERT_NE(store.AddAndGet(atom_table, Atom(atom_table)), nullptr);
  // A library nobody loaded: opened by the store, closed by its end.
  const std::string fixture = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/sp-fixture-noentry.so";
  ASSERT_EQ(dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  ASSERT_NE(store.AddAndGet(fixture, Atom(fixture)), nullptr);
  void* loaded = dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  dlclose(loaded);

  try {
    store.AddAndGet("/no/such/library.so", Atom("/no/such/library.so"));
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
    EXPECT_EQ(e.GetFunction(), "AddAndGet");
    // The throw's own place: the store's source, at a line inside it.
    const std::string file = e.GetFile();
    const std::string source = "src/service-providers/impl/ModuleHandleStore.cpp";
    ASSERT_GE(file.size(), source.size());
    EXPECT_EQ(file.substr(file.size() - source.size()), source);
    EXPECT_GT(e.GetLine(), 0u);
  }

  store.Done();
  EXPECT_EQ(dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_NE(dlopen(atom_table.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(store.ImageBase(), nullptr);
}

}  // namespace

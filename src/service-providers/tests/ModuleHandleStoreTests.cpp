/*
 * Follows the process-wide module store through one fixed sequence and checks the folder-and-name
 * join separately as a table. The store is given a library that is already mapped, then one that
 * is not, then a path that cannot be loaded; Done() ends it, and what is still mapped afterwards
 * shows which library the store had opened itself. dlopen with RTLD_NOLOAD is the probe
 * throughout, since it reports whether a library is mapped without loading it.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ModuleHandleStore.h"
#include "ServiceProviderImpl.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace {

uint32_t Atom(const std::string& s) {
  // The call's result is ignored, so this preset is what a failed call that writes nothing would
  // return.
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
  // Null here proves the fixture is not mapped yet; otherwise the check after Done() could not
  // tell the store's own reference from somebody else's.
  ASSERT_EQ(dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  ASSERT_NE(store.AddAndGet(fixture, Atom(fixture)), nullptr);
  void* loaded = dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  // A successful RTLD_NOLOAD call still adds a reference. Without this close the fixture would
  // stay mapped after Done().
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
    // Only the tail of the path is compared, because its beginning depends on where the build ran.
    // The size check keeps the subtraction below from wrapping.
    ASSERT_GE(file.size(), source.size());
    EXPECT_EQ(file.substr(file.size() - source.size()), source);
    EXPECT_GT(e.GetLine(), 0u);
  }

  store.Done();
  EXPECT_EQ(dlopen(fixture.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_NE(dlopen(atom_table.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(store.ImageBase(), nullptr);
}

// A module's path under the modules folder, or the program's folder without
// one, is the joined path normalised, whichever way it is joined; a bare
// name stays bare unless a path is asked for.
TEST(ModulePath, IsTheNormalisedJoinOfFolderAndName) {
  const std::string program = std::string(ORLO_STAGE_DIR) + "/tests";
  // The joined field is the expected return value. With a bare name and no force the function
  // returns false and hands the name back unchanged, as the last row shows.
  const struct {
    std::wstring folder;
    std::string name;
    bool force;
    bool joined;
    std::string path;
  } rows[] = {
      {L"/opt/orlo/Frameworks", "root-registry.so", true, true, "/opt/orlo/Frameworks/root-registry.so"},
      {L"/opt/orlo/Frameworks", "./docmodel.so", false, true, "/opt/orlo/Frameworks/docmodel.so"},
      {L"/opt/orlo/Frameworks", "../PlugIns/x.so", false, true, "/opt/orlo/PlugIns/x.so"},
      {L"/opt/orlo/bin/../Frameworks", "logger.so", true, true, "/opt/orlo/Frameworks/logger.so"},
      {L"/opt/orlo/./Frameworks/", "logger.so", true, true, "/opt/orlo/Frameworks/logger.so"},
      {L"/opt//orlo/Frameworks", "logger.so", true, true, "/opt/orlo/Frameworks/logger.so"},
      {L"/opt/orlo/Frameworks", "sub/logger.so", true, true, "/opt/orlo/Frameworks/sub/logger.so"},
      {L"/opt/orlo/Frameworks", "/abs/logger.so", false, true, "/abs/logger.so"},
      {L"/", "logger.so", true, true, "/logger.so"},
      {L"", "logic-registry.so", true, true, program + "/logic-registry.so"},
      {L"", "../Frameworks/logger.so", false, true, std::string(ORLO_STAGE_DIR) + "/Frameworks/logger.so"},
      {L"/opt/orlo/Frameworks", "logger.so", false, false, "logger.so"},
  };
  for (const auto& row : rows) {
    std::wstring out;
    EXPECT_EQ(SPImpl::details::CalcHostModulePath(row.folder, row.name, out, row.force), row.joined) << row.name;
    EXPECT_EQ(conv::w2a(out), row.path) << conv::w2a(row.folder) << " + " << row.name;
  }
}

}  // namespace

// docmodel.so as client modules reach it: through the root provider, one
// object per service, each handing out its table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZUVI/ZUVI.h"
#include "ZUVI/details/HFTServices.h"
#include "service-common/ServiceProviderClient.h"

namespace {

// These arrays run in parallel: index k picks a service name, its interface name and its slot
// count. An entry added or moved in one must be added or moved in the others, and the loops below
// count to 4 by hand.
const char* const kServices[] = {"DocmodelService", "PDEReadService", "PDEWriteService", "AcroFormService"};
const char* const kInterfaces[] = {"DocmodelHFTService", "PDEReadHFTService", "PDEWriteHFTService",
                                   "AcroFormHFTService"};
// Slots read from each table: for k = 1 the test looks at slots 0 to 269. A count larger than the
// real table would make the loop read past its end.
const int kSizes[] = {322, 270, 177, 167};

// Every table service has the same layout: one method, ProvideHFT.
using AnyTableService = DocmodelHFTService;

// The cast is unchecked and rests on the shared layout alone. A failed look-up stays null through
// it, so callers test the result before use.
SODetails::BasicServiceObjectPtr<AnyTableService> Service(const char* name) {
  SP::ServiceObjectPtr object = SP::GetService(name);
  return SODetails::BasicServiceObjectPtr<AnyTableService>(static_cast<AnyTableService*>(object.get()));
}

// The length goes in without the terminating zero, and the result comes back through h, which must
// start at 0 to match the signatures compared below.
uint32_t Hash(const std::string& text) {
  uint32_t h = 0;
  CalculateSequenceHash(text.data(), uint32_t(text.size()), &h);
  return h;
}

TEST(DocmodelModule, EachServiceIsOneObjectHandingOutItsTable) {
  // Collects one table address per service. Two services sharing a table would leave fewer than
  // four entries.
  std::set<void**> tables;
  for (int k = 0; k < 4; ++k) {
    auto first = Service(kServices[k]);
    auto second = Service(kServices[k]);
    ASSERT_TRUE(first) << kServices[k];
    EXPECT_EQ(first.get(), second.get()) << kServices[k];
    // The signature is the hash of the interface name, not of the name the service is looked up
    // by.
    EXPECT_EQ(first->so_signature, Hash(kInterfaces[k])) << kServices[k];
    void** a = nullptr;
    void** b = nullptr;
    ASSERT_EQ(first->ProvideHFT(&a), 0);
    ASSERT_EQ(second->ProvideHFT(&b), 0);
    EXPECT_EQ(a, b);
    ASSERT_NE(a, nullptr);
    for (int slot = 0; slot < kSizes[k]; ++slot) ASSERT_NE(a[slot], nullptr) << kServices[k] << " " << slot;
    tables.insert(a);
  }
  EXPECT_EQ(tables.size(), 4u);

  // Calls through the tables reach the module's functions.
  void** docmodel = nullptr;
  void** write = nullptr;
  Service("DocmodelService")->ProvideHFT(&docmodel);
  Service("PDEWriteService")->ProvideHFT(&write);
  // A slot is a bare void*, so the _Proc type and the _Slot index must belong to the same
  // function. Null arguments let the call prove itself without a document.
  auto set_action = reinterpret_cast<PDDocSetOpenAction_Proc>(docmodel[PDDocSetOpenAction_Slot]);
  EXPECT_EQ(set_action(nullptr, nullptr), PDResultInvalidArgument);
  auto soft_mask = reinterpret_cast<PDECreateSoftMask_Proc>(write[PDECreateSoftMask_Slot]);
  EXPECT_EQ(soft_mask(), nullptr);
}

TEST(DocmodelModule, ANullOutPointerGivesThreeAndRecordsTheError) {
  auto service = Service("PDEReadService");
  ASSERT_TRUE(service);
  // The client side raises the error the service recorded.
  try {
    service->ProvideHFT(static_cast<void***>(nullptr));
    ADD_FAILURE() << "no error raised";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"PDEReadHFTService::ProvideHFT() failed, code: 3");
  }
  // The raw slot answers 3.
  EXPECT_EQ(service->_ProvideHFT.slot(service.get(), nullptr), 3);
}

TEST(DocmodelModule, ProvideIsReachedByName) {
  auto service = Service("AcroFormService");
  ASSERT_TRUE(service);
  void** by_name = nullptr;
  void** direct = nullptr;
  // The arguments follow the method name, here the address of the out pointer. Both pointers start
  // null, so equality alone would also hold if neither call wrote; the last check rules that out.
  EXPECT_EQ(service->so_Invoke(service.get(), "ProvideHFT", &by_name), 0);
  EXPECT_EQ(service->ProvideHFT(&direct), 0);
  EXPECT_EQ(by_name, direct);
  EXPECT_NE(by_name, nullptr);
}

// The first requests of a process come from eight threads at once.
TEST(DocmodelModule, EightThreadsAskingFirstGetOneTable) {
  // Fetched before the threads start, so that they race on ProvideHFT and not on the look-up.
  auto service = Service("DocmodelService");
  ASSERT_TRUE(service);
  std::atomic<int> ready{0};
  std::array<void**, 8> got{};
  std::vector<std::thread> threads;
  // The index is captured by value because the loop moves on while the threads run. Each thread
  // writes its own element of got, which is read after the joins, so no lock is needed.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      EXPECT_EQ(service->ProvideHFT(&got[i]), 0);
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (void** t : got) EXPECT_EQ(t, got[0]);
}

// The module's own symbol table names the function in every slot.
TEST(DocmodelModule, TheModulesTablesHoldTheGoldenFunctions) {
  std::array<void**, 4> tables{};
  for (int k = 0; k < 4; ++k) ASSERT_EQ(Service(kServices[k])->ProvideHFT(&tables[k]), 0);
  // dladdr gives the address the module was loaded at. Subtracting it turns a slot into an offset
  // that nm's values can be compared with: base 0x7f0000000000 and slot 0x7f0000001230 give
  // 0x1230.
  Dl_info info{};
  ASSERT_NE(dladdr(tables[0][0], &info), 0);
  const auto* base = static_cast<const char*>(info.dli_fbase);

  const std::string module = std::string(ORLO_STAGE_DIR) + "/Frameworks/docmodel.so";
  FILE* pipe = popen(("nm --defined-only --format=posix '" + module + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, unsigned long long> address;
  // The sscanf widths leave room for the terminator: 511 of 512 and 7 of 8. Lines without a name,
  // type and hexadecimal value are skipped.
  char name[512], type[8];
  unsigned long long value = 0;
  char line[1024];
  while (fgets(line, sizeof line, pipe))
    if (std::sscanf(line, "%511s %7s %llx", name, type, &value) == 3) address[name] = value;
  ASSERT_EQ(pclose(pipe), 0) << "nm could not read " << module;

  struct Golden {
    int table, slot;
    const char* name;
  };
  // These values index tables, so they follow the order of kServices.
  enum { Docmodel, PDERead, PDEWrite, AcroForm };
// Turns each entry of the included list into an initialiser and its function name into a string.
#define GOLDEN(table, slot, name) {table, slot, #name},
  const Golden golden[] = {
#include "GoldenSlots.inc"
  };
#undef GOLDEN
  for (const Golden& g : golden) {
    auto it = address.find(g.name);
    ASSERT_NE(it, address.end()) << g.name << " is not in the module";
    EXPECT_EQ(static_cast<unsigned long long>(static_cast<const char*>(tables[g.table][g.slot]) - base), it->second)
        << g.name << " at slot " << g.slot;
  }
}

TEST(DocmodelModule, ExportsOnlyItsEntryPoints) {
  const std::string module = std::string(ORLO_STAGE_DIR) + "/Frameworks/docmodel.so";
  // With -D nm lists the dynamic symbols, the ones other modules can link to, where the golden
  // test reads the full symbol table.
  const std::string command = "nm -D --defined-only --format=posix '" + module + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    names.insert(text.substr(0, text.find(' ')));
  }
  ASSERT_EQ(pclose(pipe), 0) << "nm could not read " << module;
  const std::set<std::string> expected = {"CreateServiceObject",
                                          "ReflectServiceObjectInfo",
                                          "SLConvertACPToUnicode_SDBased",
                                          "SLConvertUnicodeToACP_SDBased",
                                          "SLConvertUTF8ToUTF16_SDBased",
                                          "SLConvertUTF16ToUTF8_SDBased",
                                          "_ZTI22ServiceObjectException",
                                          "_ZTS22ServiceObjectException"};
  EXPECT_EQ(names, expected);
}

// Loading the model must not load the libraries that only signatures, font
// subsets and AES-256 files use: their helper modules open them at the first
// such call. Crypto++ is linked into its module, which is looked for by path.
TEST(DocmodelModule, LeavesTheLibrariesOfItsHelperModulesUnloaded) {
  ASSERT_TRUE(Service("DocmodelService"));
  const std::string aes256 = std::string(ORLO_STAGE_DIR) + "/Frameworks/aes256-crypto.so";
  for (const char* library : {"libcrypto.so.3", "libharfbuzz-subset.so.0", "libharfbuzz.so.0", aes256.c_str()}) {
    // RTLD_NOLOAD answers null for a library that is not yet in the process, without loading it. A
    // non-null handle adds a reference, which is why it is closed again.
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << library;
    if (handle) dlclose(handle);
  }
}

}  // namespace

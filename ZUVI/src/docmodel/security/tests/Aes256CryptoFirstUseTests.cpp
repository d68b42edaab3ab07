// AES-256's cipher and digests in a program that links the security handler
// but not Crypto++: they come from a module of their own, which the first
// AES-256 key or password hash opens, so that a process that never meets
// such a file never maps the library nor runs its initialisers.
#include <link.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FixtureCases.h"
#include "RunTool.h"
#include "ScratchFolder.h"
#include "security/CryptAlgorithmFactory.h"

using namespace securitytest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "aes256-crypto.so";
// Crypto++'s namespace as it is mangled into the type names and vtables of
// every object holding its code; kept shifted by one letter so that this
// program's own bytes do not hold it.
std::string CryptoppMark() {
  std::string mark = "9DszqupQQ";
  for (char& c : mark) --c;
  return mark;
}

// The files of the objects mapped into the process, the program's own first.
std::vector<std::string> MappedObjects() {
  std::vector<std::string> paths{fs::read_symlink("/proc/self/exe").string()};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

bool ModuleMapped() {
  for (const std::string& path : MappedObjects())
    if (fs::path(path).filename() == kModule) return true;
  return false;
}

bool HoldsCryptopp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(CryptoppMark()) != std::string::npos;
}

const FixtureCase& Case(const std::vector<FixtureCase>& cases, const std::string& name) {
  for (const FixtureCase& c : cases)
    if (c.name == name) return c;
  throw std::runtime_error("no fixture " + name);
}

}  // namespace

TEST(Aes256CryptoFirstUse, OpenedByTheFirstAes256KeyNotByTheStartNorByOtherCiphers) {
  for (const std::string& path : MappedObjects()) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(HoldsCryptopp(path)) << "Crypto++ came with the program";
  }
  ASSERT_FALSE(ModuleMapped()) << "came with the program";

  const std::vector<FixtureCase> cases = LoadFixtureCases();
  for (const char* name : {"r3-user", "r4rc4-user", "r4aes-user"}) {
    SCOPED_TRACE(name);
    const FixtureCase& c = Case(cases, name);
    auto handler = CreateCryptAlgorithm(ParametersOf(c), c.id);
    ASSERT_TRUE(handler->AuthenticateUserPassword(Wide(c.user)));
    EXPECT_EQ(ToHex(handler->GetEncryptionKey()), ToHex(c.fileKey));
  }
  EXPECT_FALSE(ModuleMapped()) << "opened by a cipher below AES-256";

  for (const char* name : {"r5-user", "r6-user"}) {
    SCOPED_TRACE(name);
    const FixtureCase& c = Case(cases, name);
    auto handler = CreateCryptAlgorithm(ParametersOf(c), c.id);
    EXPECT_FALSE(handler->AuthenticateUserPassword(L"not the password"));
    EXPECT_TRUE(ModuleMapped());
    ASSERT_TRUE(handler->AuthenticateUserPassword(Wide(c.user)));
    EXPECT_EQ(ToHex(handler->GetEncryptionKey()), ToHex(c.fileKey));
  }
}

// A fresh process: the module beside the program's folder gives the key; a
// copy of the program where no module is found fails with the module's name,
// neither crashing nor reading as a wrong password.
TEST(Aes256CryptoFirstUse, AMissingModuleIsAClearError) {
  const std::vector<FixtureCase> cases = LoadFixtureCases();
  const FixtureCase& c = Case(cases, "r6-user");
  std::string output;
  EXPECT_EQ(orlo_test::RunArgv({AES256_CRYPTO_PROBE}, &output), 0) << output;
  EXPECT_EQ(output, "key " + ToHex(c.fileKey) + "\n");

  orlo_test::ScratchFolder folder("orlo-aes256-crypto-tests");
  const fs::path bin = folder.path() / "bin";
  fs::create_directories(bin);
  const fs::path copy = bin / "probe";
  fs::copy_file(AES256_CRYPTO_PROBE, copy);
  ASSERT_FALSE(fs::exists(folder.path() / "Frameworks" / kModule));
  EXPECT_EQ(orlo_test::RunArgv({copy.string()}, &output), 2) << output;
  EXPECT_EQ(output.rfind("error: ", 0), 0u) << output;
  EXPECT_NE(output.find(kModule), std::string::npos) << output;
}

// Linked into every test program: CTest runs each test of a program as a
// process of its own, many at once, and tests name their scratch files
// after themselves (TempDir() + "fixture.pdf"). With one shared /tmp, a
// test's SetUp would rewrite the file another process of the same program
// is reading. Each process gets a folder of its own instead, removed when
// the process that made it ends (a forked child that exits leaves it).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateTestTemp {
 public:
  PrivateTestTemp() {
    const char* outer = std::getenv("TEST_TMPDIR");
    if (!outer || !*outer) outer = std::getenv("TMPDIR");
    std::string pattern = std::string(outer && *outer ? outer : "/tmp") + "/orlo-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;  // the shared folder still works, only not side by side
    dir_ = pattern;
    owner_ = ::getpid();
    ::setenv("TEST_TMPDIR", (dir_ + "/").c_str(), 1);
  }
  ~PrivateTestTemp() {
    if (dir_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PrivateTestTemp(const PrivateTestTemp&) = delete;
  PrivateTestTemp& operator=(const PrivateTestTemp&) = delete;

 private:
  std::string dir_;
  pid_t owner_ = 0;
};

PrivateTestTemp folder;

}  // namespace

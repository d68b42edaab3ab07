// The record of the process's own saves in a program that does not link it:
// the document model opens it at the first save and notes the file there,
// in the one record that a file watcher linking the library reads.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "file-save/FileReplacement.h"
#include "TestSupport.h"

namespace {

constexpr const char* kOwnSaves = "own-saves.so";

void* Mapped() { return dlopen(kOwnSaves, RTLD_NOW | RTLD_NOLOAD); }

}  // namespace

TEST(OwnSavesFirstUse, OpenedByTheFirstSaveWhichItNotes) {
  ASSERT_EQ(nullptr, Mapped()) << "came with the program";
  savetest::TempDir dir;
  const std::string path = dir / "saved.pdf";
  Core::FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(savetest::W(path)));
  const std::string bytes = "%PDF-1.7\n";
  ASSERT_TRUE(replacement.File().Write(bytes.data(), bytes.size()));
  ASSERT_TRUE(replacement.Finish());
  EXPECT_EQ(nullptr, Mapped()) << "opened before the rename that it notes";
  ASSERT_TRUE(replacement.Commit());

  void* library = Mapped();
  ASSERT_NE(nullptr, library);
  using IsOwn = int (*)(const char*, uint64_t, uint64_t);
  const auto isOwn = reinterpret_cast<IsOwn>(dlsym(library, "OwnSaveIsOwn"));
  ASSERT_NE(nullptr, isOwn);
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(1, isOwn(path.c_str(), st.st_dev, st.st_ino));
  EXPECT_EQ(0, isOwn(path.c_str(), st.st_dev, st.st_ino + 1));
  dlclose(library);
}

// fontconfig and FreeType in a program of its own that links neither: the
// document model starts without them; its first look-up among the installed
// fonts opens fontconfig, and its first face FreeType. Each check runs in a
// new process of this program: once one check has opened a library, it stays
// for the rest of the process, so a check after it would find it there.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/PDFCore.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "util/TextConversion.h"

namespace {

bool Mapped(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

constexpr const char* kFontconfig = "libfontconfig.so.1";
constexpr const char* kFreetype = "libfreetype.so.6";

// Runs `check` in a new process of this program and passes when it does; its
// failures are shown with the parent's. The child ends through exit, so its
// leaks are still looked for.
void InANewProcess(void (*check)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        check();
        const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i)
          std::fprintf(stderr, "%s:%d: %s\n", result->GetTestPartResult(i).file_name(),
                       result->GetTestPartResult(i).line_number(), result->GetTestPartResult(i).message());
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The default configuration that fontconfig loads at the first look-up lives
// as long as the process: fontconfig's, not the document model's.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

void FontconfigOpenedByTheFirstLookUp() {
  ASSERT_FALSE(Mapped(kFontconfig)) << "came with the program";
  Core::PDFCoreInitData data{Utf8ToWideChar(std::string(ORLO_STAGE_DIR) + "/Resources/Core"), L"/tmp", L"/tmp"};
  ASSERT_TRUE(Core::PDFCore::Init(data));
  EXPECT_FALSE(Mapped(kFontconfig)) << "came with the document model's start";

  // Each goes through the configuration, patterns, character sets and
  // sorted sets of the opened library.
  EXPECT_FALSE(Core::FontHelper::ConfiguredFontsWithChar(L'A', false, 0).empty());
  EXPECT_TRUE(Mapped(kFontconfig));
  EXPECT_FALSE(Core::FontHelper::ConfiguredFamilies(L"Helvetica").empty());
  Core::PDFCore::DeInit();
}

void FreeTypeOpenedByTheFirstFace() {
  ASSERT_FALSE(Mapped(kFreetype)) << "came with the program";
  const std::string core = std::string(ORLO_STAGE_DIR) + "/Resources/Core";
  Core::PDFCoreInitData data{Utf8ToWideChar(core), L"/tmp", L"/tmp"};
  ASSERT_TRUE(Core::PDFCore::Init(data));
  EXPECT_FALSE(Mapped(kFreetype)) << "came with the document model's start";

  Core::CFree_Type* freeType = Core::GetFreeType();
  ASSERT_NE(freeType, nullptr);
  EXPECT_TRUE(Mapped(kFreetype));
  // A face through the opened library: its name, and a glyph's advance.
  std::shared_ptr<Core::FreeTypeFace> face =
      freeType->LoadFaceFromFile(core + "/StandardFonts/NimbusSans-Regular.pfb");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFamilyName(), L"Nimbus Sans");
  EXPECT_GT(face->GetGlyphWidth(1), 0.0f);
  face.reset();
  Core::PDFCore::DeInit();
}

}  // namespace

TEST(FontconfigFirstUse, OpenedByTheFirstLookUpNotByTheStart) { InANewProcess(&FontconfigOpenedByTheFirstLookUp); }

TEST(FreeTypeFirstUse, OpenedByTheFirstFaceNotByTheStart) { InANewProcess(&FreeTypeOpenedByTheFirstFace); }

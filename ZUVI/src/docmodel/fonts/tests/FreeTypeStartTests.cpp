// FreeType failing to start: this program's FT_Init_FreeType fails on demand
// and otherwise hands over to the library's (linked here: the rest of the
// program reaches it through the opened library).
#include <dlfcn.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/PDFCore.h"
#include "fonts/faces/FreeTypeFace.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {
std::atomic<bool> g_failStart{false};
}  // namespace

extern "C" FT_Error FT_Init_FreeType(FT_Library* library) {
  if (g_failStart) return FT_Err_Out_Of_Memory;
  using Fn = FT_Error (*)(FT_Library*);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "FT_Init_FreeType"));
  return next(library);
}

namespace {
std::vector<std::string> g_warnings;
void Collect(const std::string& text) { g_warnings.push_back(text); }
}  // namespace

TEST(FreeTypeStart, AFailureIsCode74) {
  g_failStart = true;
  try {
    Core::CFree_Type ft;
    ADD_FAILURE() << "no error";
  } catch (const Core::Exception& e) {
    EXPECT_EQ(e.GetMessage(), "FreeType failed initialization");
    EXPECT_EQ(e.GetCode(), 74);
  }
  g_failStart = false;
  Core::CFree_Type ft;
  EXPECT_NE(ft.GetLibrary(), nullptr);
}

// The document model starts without FreeType; its first face starts it, and
// a start that fails leaves no handle, warns once and is tried again.
TEST(FreeTypeStart, StartsAtTheFirstAskAndAgainAfterAFailure) {
  Core::PDFCore::SetWarningSink(&Collect);
  EXPECT_EQ(Core::GetFreeType(), nullptr) << "before Init";
  g_failStart = true;
  Core::PDFCoreInitData data{Utf8ToWideChar(std::string(ORLO_STAGE_DIR) + "/Resources/Core"), L"/tmp", L"/tmp"};
  ASSERT_TRUE(Core::PDFCore::Init(data));
  g_warnings.clear();
  EXPECT_EQ(Core::GetFreeType(), nullptr);
  EXPECT_EQ(Core::GetFreeType(), nullptr);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_NE(g_warnings[0].find("FreeType failed initialization"), std::string::npos) << g_warnings[0];

  g_failStart = false;
  Core::CFree_Type* made = Core::GetFreeType();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->GetLibrary(), nullptr);
  EXPECT_EQ(Core::GetFreeType(), made);
  Core::PDFCore::DeInit();
  EXPECT_EQ(Core::GetFreeType(), nullptr) << "after DeInit";
  Core::PDFCore::SetWarningSink(nullptr);
}

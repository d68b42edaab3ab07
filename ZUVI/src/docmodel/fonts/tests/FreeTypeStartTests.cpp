// FreeType failing to start: this program's FT_Init_FreeType fails on demand
// and otherwise hands over to the library's.
#include <dlfcn.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <atomic>

#include "core/PDFCore.h"
#include "fonts/faces/FreeTypeFace.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {
std::atomic<bool> g_failStart{false};
}

extern "C" FT_Error FT_Init_FreeType(FT_Library* library) {
  if (g_failStart) return FT_Err_Out_Of_Memory;
  using Fn = FT_Error (*)(FT_Library*);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "FT_Init_FreeType"));
  return next(library);
}

TEST(FreeTypeStart, AFailureIsCode74AndLeavesStartUp) {
  g_failStart = true;
  try {
    Core::CFree_Type ft;
    ADD_FAILURE() << "no error";
  } catch (const Core::Exception& e) {
    EXPECT_EQ(e.GetMessage(), "FreeType failed initialization");
    EXPECT_EQ(e.GetCode(), 74);
  }
  Core::PDFCoreInitData data{Utf8ToWideChar(std::string(ORLO_STAGE_DIR) + "/Resources/Core"), L"/tmp", L"/tmp"};
  EXPECT_THROW(Core::PDFCore::Init(data), Core::Exception);
  EXPECT_EQ(Core::GetFreeType(), nullptr);

  g_failStart = false;
  Core::CFree_Type ft;
  EXPECT_NE(ft.GetLibrary(), nullptr);
}

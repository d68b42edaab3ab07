// FreeType in a program of its own that does not link it: the document model
// starts without it, and the first face opens it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "core/PDFCore.h"
#include "fonts/faces/FreeTypeFace.h"
#include "util/TextConversion.h"

namespace {

bool Mapped(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

constexpr const char* kFreetype = "libfreetype.so.6";

}  // namespace

TEST(FreeTypeFirstUse, OpenedByTheFirstFaceNotByTheStart) {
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

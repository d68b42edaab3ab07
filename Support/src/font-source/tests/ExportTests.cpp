// The staged library through its C exports, with the process's fontconfig
// configuration set to the test fonts before fontconfig is first used.
#include "FontTestSupport.h"
#include "support/FontSource.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <thread>

namespace {

// Loads the library once for the suite and reaches it through dlsym alone, as a client without its
// headers' link symbols would.
class Exports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fonts_ = new fonttest::TestFonts();
    // Set before dlopen, so that code run while the library loads sees it too.
    setenv("FONTCONFIG_FILE", fonts_->conf.c_str(), 1);
    const std::string lib = std::string(ORLO_STAGE_DIR) + "/Frameworks/font-source.so";
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols out of the global scope.
    handle_ = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    // The library stays loaded: its objects are process-wide.
    delete fonts_;
  }
  // The cast is unchecked: Fn must be the export's real function pointer type. A missing name
  // gives null.
  template <class Fn>
  static Fn Resolve(const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  static fonttest::TestFonts* fonts_;
  static void* handle_;
};
fonttest::TestFonts* Exports::fonts_ = nullptr;
void* Exports::handle_ = nullptr;

}  // namespace

TEST_F(Exports, ThreeObjectsServeTheTestFonts) {
  // A failed load in the suite setup first shows here, with the loader's message.
  ASSERT_NE(handle_, nullptr) << dlerror();
  auto getInfo = Resolve<GetFontSourceInfoFn>("GetFontSourceInfo");
  auto getProvider = Resolve<GetFontMemoryProviderFn>("GetFontMemoryProvider");
  auto getFactory = Resolve<GetFontCMapTableFactoryFn>("GetFontCMapTableFactory");
  ASSERT_TRUE(getInfo && getProvider && getFactory);
  // Internals stay inside the library.
  EXPECT_EQ(dlsym(handle_, "_ZN12AppleFontApi9ListFacesEP9_FcConfig"), nullptr);

  // The first callers race; all wait for the one enumeration.
  std::vector<std::thread> threads;
  std::vector<IFontSourceInfo*> seen(4, nullptr);
  // Each thread writes its own slot, with i captured by value, and the joins precede the reads, so
  // no lock is needed.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = getInfo(); });
  for (auto& t : threads) t.join();
  IFontSourceInfo* info = getInfo();
  for (auto* s : seen) EXPECT_EQ(s, info);
  ASSERT_EQ(info->GetCount(), 10u);  // the test fonts, nothing of the machine's own
  std::set<std::string> names;
  for (unsigned long i = 0; i < info->GetCount(); ++i) names.insert(info->GetInfoByIndex(i).PSName());
  EXPECT_EQ(names.count("LiberationSerif-BoldItalic"), 1u);
  EXPECT_EQ(names.count("DejaVuSans"), 0u);
  // Indexes run from 0 to 9, so 10 is the first invalid one.
  EXPECT_THROW(info->GetInfoByIndex(10), std::out_of_range);

  IFontMemoryProvider* provider = getProvider();
  ASSERT_EQ(provider, getProvider());
  auto memory = provider->FontMemoryByName(std::string("DejaVuSans-Bold"));
  ASSERT_NE(memory, nullptr);
  // An sfnt header alone takes 12 bytes.
  ASSERT_GT(memory->Length(), 12u);
  EXPECT_EQ(provider->FontMemoryByName(std::wstring(L"NoSuchFont")), nullptr);

  IFontCMapTableFactory* factory = getFactory();
  ASSERT_EQ(factory, getFactory());
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  // FreeType reads from this buffer without copying it, so memory must outlive face; it is
  // released at the end of the test, after FT_Done_Face.
  ASSERT_EQ(FT_New_Memory_Face(lib, static_cast<const FT_Byte*>(memory->Data()),
                               static_cast<FT_Long>(memory->Length()), 0, &face),
            0);
  auto reader = factory->Create(face, 3, 1);
  ASSERT_NE(reader, nullptr);
  const std::uint16_t text[] = {'A', 'b'};
  const auto glyphs = reader->MapCharactersToGlyphsInFont(text, 2);
  EXPECT_EQ(glyphs, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(FT_Get_Char_Index(face, 'A')),
                                                static_cast<std::uint16_t>(FT_Get_Char_Index(face, 'b'))}));
  // Rules out a match in which both sides found no glyph.
  EXPECT_NE(glyphs[0], 0);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

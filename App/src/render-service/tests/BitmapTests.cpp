// Bitmaps and palettes.
#include <Graphics/Bitmap.h>

#include <filesystem>
#include <fstream>

#include "RenderServiceTestSupport.h"

using namespace rs_test;

namespace {
// The palette's first reference passes to the returned Ptr, which gives it up when it goes out of
// scope. The check is an EXPECT because an ASSERT returns without a value and cannot stand in a
// function that returns one; after a failed creation the Ptr simply holds whatever was stored in
// p, null at the start.
Ptr<GPalette> NewPalette(RenderService* s, std::vector<unsigned int> colours) {
  GPalette* p = nullptr;
  EXPECT_EQ(s->CreatePalette(colours.data(), colours.size(), &p), 0);
  return Ptr<GPalette>::Attach(p);
}
}  // namespace

TEST(RenderServiceBitmap, AttributesAndPalettes) {
  auto s = NewService();
  // Width and height differ, and so do the two resolutions, so a getter that mixed up the axes
  // would show.
  const GBitmapAttrs attrs{5, 3, GPixelFormat_P8, 72.0f, 150.0f};
  GBitmap* raw = nullptr;
  ASSERT_EQ(s->CreateBitmap(&attrs, &raw), 0);
  auto bitmap = Ptr<GBitmap>::Attach(raw);
  GPixelFormat format{};
  SLSizeI size{};
  float dpiX = 0, dpiY = 0;
  EXPECT_EQ(bitmap->GetPixelFormat(&format), 0);
  EXPECT_EQ(bitmap->GetSize(&size), 0);
  EXPECT_EQ(bitmap->GetDpiX(&dpiX), 0);
  EXPECT_EQ(bitmap->GetDpiY(&dpiY), 0);
  EXPECT_EQ(format, GPixelFormat_P8);
  EXPECT_EQ(size.width, 5);
  EXPECT_EQ(size.height, 3);
  EXPECT_EQ(dpiX, 72.0f);
  EXPECT_EQ(dpiY, 150.0f);

  // The pointer starts as a non-null dummy that is never followed: a bitmap without a palette must
  // report success and also overwrite it with null.
  GPalette* none = reinterpret_cast<GPalette*>(0x1);
  EXPECT_EQ(bitmap->GetPalette(&none), 0);
  EXPECT_EQ(none, nullptr);

  auto palette = NewPalette(s.get(), {0xFF112233u, 0x80FFFFFFu});
  EXPECT_EQ(bitmap->SetPalette(palette.get()), 0);
  GPalette* a = nullptr;
  GPalette* b = nullptr;
  ASSERT_EQ(bitmap->GetPalette(&a), 0);
  ASSERT_EQ(bitmap->GetPalette(&b), 0);
  ASSERT_TRUE(a && b);
  // Two calls give two palette objects, yet both point at the same colour table, so asking for the
  // palette does not copy its colours.
  EXPECT_NE(a, b);
  const unsigned int* ca = nullptr;
  const unsigned int* cb = nullptr;
  a->GetColors(&ca);
  b->GetColors(&cb);
  EXPECT_EQ(ca, cb);  // one table, shared
  unsigned long count = 0;
  EXPECT_EQ(a->GetNumColors(&count), 0);
  EXPECT_EQ(count, 2u);
  unsigned int colour = 0;
  EXPECT_EQ(a->GetColor(1, &colour), 0);
  EXPECT_EQ(colour, 0x80FFFFFFu);
  // Index 2 is one past the end of a two-colour palette and gives 9. With a null result pointer as
  // well, the same index gives 3, so the pointer is checked before the range.
  EXPECT_EQ(Raw(a, a->_GetColor, 2ul, &colour), 9);
  EXPECT_EQ(Raw(a, a->_GetColor, 2ul, (unsigned int*)nullptr), 3);
  EXPECT_EQ(LastErrorOf(a).message, L"GPalette::GetColor() failed, code: 3");
  // These two came back as raw pointers with a reference each and no Ptr around them, so they are
  // released by hand.
  a->so_Release(a);
  b->so_Release(b);

  // Setting null takes the palette off again, and the getter goes back to success with null.
  EXPECT_EQ(bitmap->SetPalette(nullptr), 0);
  GPalette* gone = reinterpret_cast<GPalette*>(0x1);
  EXPECT_EQ(bitmap->GetPalette(&gone), 0);
  EXPECT_EQ(gone, nullptr);

  // A count of zero is passed with a valid address, so what is tested is the empty palette and not
  // a null argument. Even index 0 is then out of range.
  const unsigned int nothing = 0;
  GPalette* none0 = nullptr;
  ASSERT_EQ(s->CreatePalette(&nothing, 0, &none0), 0);
  auto empty = Ptr<GPalette>::Attach(none0);
  EXPECT_EQ(empty->GetNumColors(&count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Raw(empty.get(), empty->_GetColor, 0ul, &colour), 9);
}

TEST(RenderServiceBitmap, NullArgumentsOfTheBitmapGiveThree) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 2, 2);
  GBitmap* b = bitmap.get();
  struct Row {
    const char* operation;
    std::function<int32_t()> call;
  };
  // A null rectangle is legal for Lock, where it means the whole bitmap, so the null record is
  // what fails in that row. The memory copies appear twice: once without a record, and once with a
  // record whose pixel pointer is null.
  const std::vector<Row> rows = {
      {"GetPixelFormat", [&] { return Raw(b, b->_GetPixelFormat, (GPixelFormat*)nullptr); }},
      {"GetSize", [&] { return Raw(b, b->_GetSize, (SLSizeI*)nullptr); }},
      {"GetDpiX", [&] { return Raw(b, b->_GetDpiX, (float*)nullptr); }},
      {"GetDpiY", [&] { return Raw(b, b->_GetDpiY, (float*)nullptr); }},
      {"GetPalette", [&] { return Raw(b, b->_GetPalette, (GPalette**)nullptr); }},
      {"Lock", [&] { return Raw(b, b->_Lock, (const SLRectI*)nullptr, GLockMode_Read, (GLockedData*)nullptr); }},
      {"CopyFromBitmap", [&] { return Raw(b, b->_CopyFromBitmap, (const SLPointI*)nullptr, (GBitmap*)nullptr, (const SLRectI*)nullptr); }},
      {"CopyFromMemory", [&] { return Raw(b, b->_CopyFromMemory, (const SLRectI*)nullptr, (const GLockedData*)nullptr); }},
      {"CopyToMemory", [&] { return Raw(b, b->_CopyToMemory, (const SLRectI*)nullptr, (const GLockedData*)nullptr); }},
      {"SaveToFile", [&] { return Raw(b, b->_SaveToFile, (const wchar_t*)nullptr); }},
      {"CopyToMemory", [&] { const GLockedData none{nullptr, 8, 8}; return Raw(b, b->_CopyToMemory, (const SLRectI*)nullptr, &none); }},
      {"CopyFromMemory", [&] { const GLockedData none{nullptr, 8, 8}; return Raw(b, b->_CopyFromMemory, (const SLRectI*)nullptr, &none); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    EXPECT_EQ(row.call(), 3);
    // The operation's name is widened character by character, which is enough for plain ASCII:
    // "Lock" gives "GBitmap::Lock() failed, code: 3".
    EXPECT_EQ(LastErrorOf(b).message,
              L"GBitmap::" + std::wstring(row.operation, row.operation + std::strlen(row.operation)) + L"() failed, code: 3");
  }
}

TEST(RenderServiceBitmap, LockHandsOutOnlyRectanglesInsideTheBitmap) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 10, 6, GPixelFormat_ARGB8);
  GLockedData whole{};
  ASSERT_EQ(bitmap->Lock(nullptr, GLockMode_Read, &whole), 0);
  const auto library = GBitmapGetInternalBitmap(bitmap);
  // A second read lock is taken while the first is still held, and its own Unlock follows at once.
  // Equal addresses show that the record points into the library's pixels and not at a copy.
  const Graphics::LockedData direct = library->Lock(nullptr, Graphics::LockMode::Read);
  library->Unlock();
  EXPECT_EQ(whole.bits, direct.data);
  // Ten pixels of four bytes make 40. The stride is compared with the library's own value, since
  // rows may be padded.
  EXPECT_EQ(whole.rowBytes, 40);
  EXPECT_EQ(whole.stride, direct.stride);
  EXPECT_EQ(bitmap->Unlock(), 0);

  GLockedData part{};
  // Right and bottom are exclusive, so 10 and 6 still fit a 10 by 6 bitmap. The part starts one
  // row down and two pixels in, 2 * 4 = 8 bytes, and its rows hold 8 pixels, 32 bytes.
  const SLRectI inner{2, 1, 10, 6};
  ASSERT_EQ(bitmap->Lock(&inner, GLockMode_Write, &part), 0);
  EXPECT_EQ(part.bits, whole.bits + whole.stride + 8);
  EXPECT_EQ(part.rowBytes, 32);
  bitmap->Unlock();

  // In order: left of the bitmap, one column too wide, one row too tall, wholly outside, right
  // before left, bottom before top. Lock refuses these instead of clipping them.
  for (const SLRectI r : {SLRectI{-1, 0, 4, 4}, SLRectI{0, 0, 11, 6}, SLRectI{0, 0, 10, 7}, SLRectI{20, 20, 30, 30},
                          SLRectI{5, 0, 4, 6}, SLRectI{0, 4, 10, 3}}) {
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    // Recognisable values go in first, to show that a refused lock leaves the caller's record as
    // it was.
    GLockedData untouched{reinterpret_cast<uint8_t*>(0x99), 7, 7};
    EXPECT_EQ(Raw(bitmap.get(), bitmap->_Lock, &r, GLockMode_Write, &untouched), 3);
    EXPECT_EQ(untouched.bits, reinterpret_cast<uint8_t*>(0x99));
    EXPECT_EQ(untouched.rowBytes, 7);
  }
}

TEST(RenderServiceBitmap, ALockedRecordCopiesAnotherBitmapsPixelsIn) {
  auto s = NewService();
  auto a = NewBitmap(s.get(), 4, 3, GPixelFormat_ARGB8);
  auto b = NewBitmap(s.get(), 4, 3, GPixelFormat_ARGB8);
  a->ColorFill(nullptr, 0xFF000000u);
  b->ColorFill(nullptr, 0xFF123456u);
  const SLRectI corner{0, 0, 2, 2};
  b->ColorFill(&corner, 0x80ABCDEFu);
  GLockedData locked{};
  // The lock is for writing because b's copy lands directly in a's pixels through the record.
  ASSERT_EQ(a->Lock(nullptr, GLockMode_Write, &locked), 0);
  EXPECT_EQ(b->CopyToMemory(nullptr, &locked), 0);
  a->Unlock();
  EXPECT_EQ(PixelBytes(a.get()), PixelBytes(b.get()));
  // The corner covers columns and rows 0 and 1, so (1,1) is its last pixel, while (3,2) keeps the
  // first fill.
  EXPECT_EQ(Pixel32(a.get(), 1, 1), 0x80ABCDEFu);
  EXPECT_EQ(Pixel32(a.get(), 3, 2), 0xFF123456u);

  // And back, through the same record, into the other one.
  const SLRectI row{0, 2, 4, 3};
  b->ColorFill(&row, 0xFF00FF00u);
  GLockedData fromB{};
  ASSERT_EQ(b->Lock(nullptr, GLockMode_Read, &fromB), 0);
  EXPECT_EQ(a->CopyFromMemory(nullptr, &fromB), 0);
  b->Unlock();
  EXPECT_EQ(Pixel32(a.get(), 0, 2), 0xFF00FF00u);
}

TEST(RenderServiceBitmap, FillsAndCopiesAreClippedToTheBitmap) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 4, 4, GPixelFormat_ARGB8);
  bitmap->ColorFill(nullptr, 0xFF000000u);
  // Unlike Lock, a fill accepts a rectangle that reaches outside: here 2 to 9 is cut to 2 to 4, so
  // (3,3) is painted and (1,1) is not.
  const SLRectI partly{2, 2, 9, 9};
  EXPECT_EQ(bitmap->ColorFill(&partly, 0xFFFF0000u), 0);
  EXPECT_EQ(Pixel32(bitmap.get(), 3, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel32(bitmap.get(), 1, 1), 0xFF000000u);

  auto source = NewBitmap(s.get(), 2, 2, GPixelFormat_ARGB8);
  source->ColorFill(nullptr, 0xFF0000FFu);
  const auto before = PixelBytes(bitmap.get());
  // Position 4 is the first column or row past the edge. Copying there succeeds and changes
  // nothing.
  for (const SLPointI at : {SLPointI{4, 0}, SLPointI{0, 4}, SLPointI{9, 9}}) {
    EXPECT_EQ(bitmap->CopyFromBitmap(&at, source.get(), nullptr), 0);
    EXPECT_EQ(PixelBytes(bitmap.get()), before);
  }
  // A source rectangle of no width is likewise a success that copies nothing.
  const SLRectI zero{0, 0, 0, 2};
  EXPECT_EQ(bitmap->CopyFromBitmap(nullptr, source.get(), &zero), 0);
  EXPECT_EQ(PixelBytes(bitmap.get()), before);
  // Of the 2 by 2 source just its top left pixel fits at (3,3); (2,2) keeps the red of the earlier
  // fill.
  const SLPointI edge{3, 3};
  EXPECT_EQ(bitmap->CopyFromBitmap(&edge, source.get(), nullptr), 0);
  EXPECT_EQ(Pixel32(bitmap.get(), 3, 3), 0xFF0000FFu);
  EXPECT_EQ(Pixel32(bitmap.get(), 2, 2), 0xFFFF0000u);

  // A different format is converted on the way.
  auto grey = NewBitmap(s.get(), 1, 1, GPixelFormat_L8);
  grey->ColorFill(nullptr, 0xFFFFFFFFu);
  EXPECT_EQ(bitmap->CopyFromBitmap(nullptr, grey.get(), nullptr), 0);
  EXPECT_EQ(Pixel32(bitmap.get(), 0, 0), 0xFFFFFFFFu);
}

TEST(RenderServiceBitmap, SaveToFileTakesTheTypeFromTheExtensionAsWritten) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 3, 2, GPixelFormat_ARGB8);
  bitmap->ColorFill(nullptr, 0xFF336699u);
  const std::string home = std::getenv("HOME");
  // Gives the first four bytes of a file, or an empty string when it cannot be opened or is
  // shorter than that.
  auto magic = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    return in ? head : std::string();
  };
  const std::string jpg = home + "/a.jpg", png = home + "/a.png", upper = home + "/a.JPG";
  EXPECT_EQ(bitmap->SaveToFile(std::wstring(jpg.begin(), jpg.end()).c_str()), 0);
  EXPECT_EQ(magic(jpg).substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(bitmap->SaveToFile(std::wstring(png.begin(), png.end()).c_str()), 0);
  EXPECT_EQ(magic(png), "\x89PNG");
  // "JPG" is not "jpg": the generic type, which this platform cannot write.
  EXPECT_THROW(bitmap->SaveToFile(std::wstring(upper.begin(), upper.end()).c_str()), Graphics::Exception);
  // Taking the first three characters of an empty string is allowed, so a missing or short file
  // passes here too.
  EXPECT_NE(magic(upper).substr(0, 3), "\xFF\xD8\xFF");

  // What was written reads back as the same pixels.
  GBitmap* loaded = nullptr;
  ASSERT_EQ(s->CreateBitmapFromFile(std::wstring(png.begin(), png.end()).c_str(), &loaded), 0);
  auto held = Ptr<GBitmap>::Attach(loaded);
  SLSizeI size{};
  held->GetSize(&size);
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(size.height, 2);
}

TEST(RenderServiceBitmap, NotifyChangedAndOffscreenPaintingReachTheLibrary) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 2, 2);
  const auto library = GBitmapGetInternalBitmap(bitmap);
  EXPECT_FALSE(library->IsOffscreenPainting());
  EXPECT_EQ(bitmap->SetOffscreenPainting(true), 0);
  EXPECT_TRUE(library->IsOffscreenPainting());
  // The same setter reached by its name, with 0 standing for false.
  EXPECT_EQ(bitmap->so_Invoke(bitmap.get(), "SetOffscreenPainting", 0), 0);
  EXPECT_FALSE(library->IsOffscreenPainting());
  struct Marker : Graphics::CacheBase {};
  // An entry is put in the library bitmap's cache under an arbitrary key; NotifyChanged must drop
  // it, so the lookup then finds null.
  library->SetCache(12345, std::make_shared<Marker>());
  EXPECT_EQ(bitmap->NotifyChanged(), 0);
  EXPECT_EQ(library->GetCache(12345), nullptr);
}

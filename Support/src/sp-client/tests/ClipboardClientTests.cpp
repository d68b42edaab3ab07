/*
 * Runs the clipboard client against the real services: text, raw data, bitmaps, and the sharing of
 * one manager between loaded modules. NewBitmap and Pixels turn colour lists into bitmaps and
 * back, so that a round trip can be compared value by value. The tests share the process's
 * clipboard, so each puts or clears what it relies on. Failure cases check the error code, and
 * some the message too, since callers see both.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/BitmapMaker.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"

namespace {

struct Module {
  // Kept mapped: the shared manager runs code of the module that made it,
  // as every module-made shared object does, so its maker must outlive it.
  explicit Module(const char* name) {
    handle = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/" + name).c_str(),
                    RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
  ~Module() {
    // The handle is null when dlopen failed, and dlclose must not get that.
    if (handle) dlclose(handle);
  }
  template <class F>
  F Proc(const char* n) {
    // Needs a loaded module: with a null handle dlsym would not search this library. The test
    // asserts both handles first.
    return reinterpret_cast<F>(dlsym(handle, n));
  }
  void* handle;
};

TEST(ClipboardClient, TextRoundTripAndItsErrors) {
  Clipboard clipboard;
  clipboard.PutUnicodeText(L"abc");
  EXPECT_EQ(clipboard.GetUnicodeText(), L"abc");
  // An empty text changes nothing.
  clipboard.PutUnicodeText(L"");
  EXPECT_EQ(clipboard.GetUnicodeText(), L"abc");
  // This character lies beyond 0xFFFF and would take two units in UTF-16, so it shows whether the
  // text survives a conversion; the "!" after it shows a wrong length.
  const std::wstring outside = std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"!";
  clipboard.PutUnicodeText(outside);
  EXPECT_EQ(clipboard.GetUnicodeText(), outside);
  clipboard.Clear();
  try {
    clipboard.GetUnicodeText();
    ADD_FAILURE();
  } catch (const ServiceObjectException& e) {
    // After Clear the size query answers 8 and not kBufferTooSmall, and GetUnicodeText throws that
    // code unchanged.
    EXPECT_EQ(e.GetCode(), 8);
  }
}

TEST(ClipboardClient, FormatsDataAndBitmaps) {
  Clipboard clipboard;
  const uint32_t pdf = SL::AtomOf("EditCorePDFData");
  EXPECT_FALSE(clipboard.CanPaste(SL::AtomOf("NeverRegisteredFormat")));
  clipboard.RegisterFormat(pdf);
  // A second registration is an error for direct callers; PutBitmap is the one that tolerates it.
  EXPECT_THROW(clipboard.RegisterFormat(pdf), ServiceObjectException);
  // Registered but without data: an empty string, not an exception.
  EXPECT_EQ(clipboard.GetData(pdf), "");
  // The explicit length of 6 keeps the zero byte and the x after it, which shows that data is not
  // cut at the first null.
  EXPECT_EQ(clipboard.PutData(pdf, std::string("%PDF\0x", 6)), 0);
  EXPECT_TRUE(clipboard.CanPaste(pdf));
  EXPECT_EQ(clipboard.GetData(pdf), std::string("%PDF\0x", 6));
  // An empty pointer returns before anything is encoded or put.
  clipboard.PutBitmap({});
  EXPECT_EQ(clipboard.GetData(pdf), std::string("%PDF\0x", 6));  // no bitmap changed nothing
  int calls = 0;
  auto connection = clipboard.AttachEventsListener([&] { ++calls; });
  EXPECT_TRUE(connection.connected());
  EXPECT_EQ(calls, 0);  // the service never reports updates
}

using BitmapPtr = SODetails::BasicServiceObjectPtr<GBitmap>;

// Makes an ARGB bitmap from colours listed row by row. The list is either empty, which leaves the
// pixels as created, or holds width times height values, as the copy reads that many. A failure
// gives an empty pointer, which the tests assert on.
BitmapPtr NewBitmap(int width, int height, const std::vector<uint32_t>& argb) {
  auto service = SP::GetServiceAs<RenderService>("RenderService");
  if (!service) return {};
  const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8, 96.0f, 96.0f};
  GBitmap* made = nullptr;
  if (service->CreateBitmap(&attrs, &made) != 0) return {};
  BitmapPtr bitmap = BitmapPtr::Attach(made);
  if (!argb.empty()) {
    // GLockedData takes a writable pointer, hence the copy of the constant list.
    std::vector<uint32_t> pixels = argb;
    // Rows are packed without padding: four bytes a pixel, so 16 bytes for a width of 4.
    const GLockedData data{reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width * 4};
    bitmap->CopyFromMemory(nullptr, &data);
  }
  return bitmap;
}

std::vector<uint32_t> Pixels(GBitmap* bitmap) {
  SLSizeI size{};
  bitmap->GetSize(&size);
  GPixelFormat format{};
  bitmap->GetPixelFormat(&format);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(format, GPixelFormat_ARGB8);
  // Packed in the same layout as NewBitmap's input, so the two lists compare directly.
  std::vector<uint32_t> pixels(size_t(size.width) * size_t(size.height));
  const GLockedData data{reinterpret_cast<uint8_t*>(pixels.data()), size.width * 4, size.width * 4};
  bitmap->CopyToMemory(nullptr, &data);
  return pixels;
}

TEST(ClipboardClient, ABitmapComesBackWithItsPixels) {
  Clipboard clipboard;
  // Straight colours with every kind of alpha, so that nothing is rounded.
  const std::vector<uint32_t> argb = {0xFF000000, 0xFFFFFFFF, 0xFF336699, 0x80FF0000, 0x00000000, 0x4000FF00,
                                      0xFF010203, 0xC0ABCDEF, 0x01FEFEFE, 0xFF808080, 0x7F7F7F7F, 0xFFFF00FF};
  const BitmapPtr bitmap = NewBitmap(4, 3, argb);
  ASSERT_TRUE(bitmap);
  clipboard.PutBitmap(bitmap);
  EXPECT_TRUE(clipboard.CanPaste(SL::AtomOf(kPasteboardBitmapType)));
  // What lies on the pasteboard is a PNG file.
  EXPECT_EQ(clipboard.GetData(SL::AtomOf(kPasteboardBitmapType)).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
  const BitmapPtr back = clipboard.GetBitmap();
  ASSERT_TRUE(back);
  SLSizeI size{};
  back->GetSize(&size);
  EXPECT_EQ(size.width, 4);
  EXPECT_EQ(size.height, 3);
  EXPECT_EQ(Pixels(back.get()), argb);
  // The bitmap replaced what was there, as every put does.
  try {
    clipboard.GetUnicodeText();
    ADD_FAILURE() << "the text survived the bitmap";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 8);
  }
  // Text replaces the bitmap in turn.
  clipboard.PutUnicodeText(L"after");
  // With only text there CanPaste refuses the bitmap format, so the result is an empty pointer and
  // not an exception.
  EXPECT_FALSE(clipboard.GetBitmap());
}

TEST(ClipboardClient, ADamagedBitmapIsAClearFailureAndAnEmptyOneChangesNothing) {
  Clipboard clipboard;
  const uint32_t bitmap_format = SL::AtomOf(kPasteboardBitmapType);
  const BitmapPtr bitmap = NewBitmap(2, 2, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC});
  ASSERT_TRUE(bitmap);
  clipboard.PutBitmap(bitmap);  // registers the bitmap type
  const std::string png = clipboard.GetData(bitmap_format);
  // Makes sure that half the file, 20 bytes or more, still holds the whole eight-byte signature.
  ASSERT_GT(png.size(), 40u);
  // The half file and the signature followed by filler pass the signature check and must fail in
  // the maker; the plain text already fails at the signature. All three have to give the same code
  // and message.
  for (const std::string& damaged : {png.substr(0, png.size() / 2), std::string("not a picture at all"),
                                     png.substr(0, 8) + std::string(64, '\xEE')}) {
    ASSERT_EQ(clipboard.PutData(bitmap_format, damaged), 0);
    try {
      clipboard.GetBitmap();
      ADD_FAILURE() << "a damaged bitmap was read";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(std::wstring(e.GetMessage()), L"The bitmap on the clipboard is not a readable PNG image.");
    }
  }
  // A bitmap without pixels puts nothing: the text stays.
  clipboard.PutUnicodeText(L"kept");
  const BitmapPtr empty = NewBitmap(0, 0, {});
  ASSERT_TRUE(empty);
  // The bitmap exists but measures 0 by 0, so PutBitmap returns at its size check, after the one
  // for an empty pointer.
  clipboard.PutBitmap(empty);
  EXPECT_EQ(clipboard.GetUnicodeText(), L"kept");
  EXPECT_FALSE(clipboard.GetBitmap());
}

// The maker's entry pointed at a class its module does not have, for a
// scope: the lookup fails as for a maker no provider knows.
struct MakerWithdrawn {
  MakerWithdrawn() {
    // Keeps the service name but points it at another class. The result is stored because a
    // constructor cannot return it, and the test asserts that it is 0.
    registered = ServiceProviderRegService(kBitmapMakerService, "NoBitmapMaker", "render-service.so", "single", 0);
  }
  ~MakerWithdrawn() {
    // Registers the maker under its own name again, so the lookups after the scope find it.
    ServiceProviderRegService(kBitmapMakerService, kBitmapMakerService, "render-service.so", "single", 0);
  }
  MakerWithdrawn(const MakerWithdrawn&) = delete;
  MakerWithdrawn& operator=(const MakerWithdrawn&) = delete;
  int registered;
};

TEST(ClipboardClient, WithoutABitmapMakerReadingABitmapIsAClearFailure) {
  Clipboard clipboard;
  const uint32_t bitmap_format = SL::AtomOf(kPasteboardBitmapType);
  const BitmapPtr bitmap = NewBitmap(2, 1, {0xFF102030, 0x80405060});
  ASSERT_TRUE(bitmap);
  // Putting needs no maker, as the bitmap saves itself; only reading back depends on one.
  clipboard.PutBitmap(bitmap);
  const std::string png = clipboard.GetData(bitmap_format);
  {
    // The scope around this object decides when the maker returns: before the last GetBitmap,
    // which must succeed again.
    const MakerWithdrawn withdrawn;
    ASSERT_EQ(withdrawn.registered, 0);
    try {
      // Proves that the lookup itself throws, so the message checked below comes from Maker
      // translating that failure.
      SP::GetServiceAs<BitmapMaker>(kBitmapMakerService);
      ADD_FAILURE() << "the maker is still found";
    } catch (const ServiceObjectException&) {
    }
    try {
      clipboard.GetBitmap();
      ADD_FAILURE() << "a bitmap was read without a maker";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(std::wstring(e.GetMessage()), L"No bitmap maker for the clipboard's bitmap.");
    }
    // The failure left the clipboard as it was.
    EXPECT_EQ(clipboard.GetData(bitmap_format), png);
  }
  // The same bytes decode once the maker is back, so the earlier failure was not remembered.
  const BitmapPtr back = clipboard.GetBitmap();
  ASSERT_TRUE(back);
  EXPECT_EQ(Pixels(back.get()), std::vector<uint32_t>({0xFF102030, 0x80405060}));
}

TEST(ClipboardClient, EveryModuleSharesOneManager) {
  // RTLD_LOCAL keeps the modules' symbols apart, so equal addresses below come from the shared
  // singleton and not from the linker merging symbols.
  Module a("clipboard-user-a.so"), b("clipboard-user-b.so");
  ASSERT_TRUE(a.handle && b.handle);
  auto manager_a = a.Proc<void* (*)()>("clip_manager");
  auto manager_b = b.Proc<void* (*)()>("clip_manager");
  EXPECT_EQ(manager_a(), manager_b());
  EXPECT_EQ(manager_a(), static_cast<void*>(&ClipboardManager::Instance()));
  const uint32_t annot = SL::AtomOf("EditCoreAnnotData");
  // Expects 0, so this format must not have been registered before this point.
  EXPECT_EQ(a.Proc<int (*)(unsigned)>("clip_register")(annot), 0);
  // Registered in one module, known in the other.
  EXPECT_EQ(b.Proc<int (*)(unsigned)>("clip_register")(annot), 12);
  // Written through one module and read through the other, so the data is shared as well as the
  // manager's address.
  EXPECT_EQ(b.Proc<int (*)(unsigned, const char*)>("clip_put")(annot, "shared bytes"), 0);
  EXPECT_STREQ(a.Proc<const char* (*)(unsigned)>("clip_get")(annot), "shared bytes");
}

}  // namespace

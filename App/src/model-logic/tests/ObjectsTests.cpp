// The font host, the password object, the notification payload, the script
// context and image elements made from bitmaps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ImageFactory.h"
#include "Cursor.h"
#include "Objects.h"
#include "TestSupport.h"
#include "graphics/internal/Palette.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;

namespace {


// The result starts as kNoAtom, so a lookup that writes nothing yields that value and not an
// uninitialised one.
uint32_t FamilyAtom(const wchar_t* name) {
  uint32_t a = SL::kNoAtom;
  SLGetAtomFromStringW(name, &a);
  return a;
}

}  // namespace

// --- Font host -----------------------------------------------------------

TEST(FontHost, DefaultsFromTheSettings) {
  // These options belong to a shared instance, so the three values are saved here and put back at
  // the end. The loop in between uses EXPECT, which does not leave the test on a failure, so the
  // restoring lines are still reached.
  auto& fonts = __TypeSettingOptions::Instance()->Fonts;
  const std::wstring family = fonts.DefaultFontFamily.Value();
  const int format = fonts.DefaultFontFormat.Value();
  const int size = fonts.DefaultFontSize.Value();
  struct Row {
    std::wstring family;
    int format;
    uint32_t expectedAtom;
    int expectedFormat;
  };
  // An empty family falls back to Times New Roman. Formats 0 and 1 are taken as they are, while
  // anything else seen here becomes 1: both 5 and -1 come out as 1.
  const Row rows[] = {
      {L"", 0, FamilyAtom(L"Times New Roman"), 1},     {L"Arial", 5, FamilyAtom(L"Arial"), 1},
      {L"Arial", -1, FamilyAtom(L"Arial"), 1},         {L"Arial", 0, FamilyAtom(L"Arial"), 0},
      {L"Courier", 1, FamilyAtom(L"Courier"), 1},
  };
  for (const Row& row : rows) {
    fonts.DefaultFontFamily.Value(row.family);
    fonts.DefaultFontFormat.Value(row.format);
    fonts.DefaultFontSize.Value(12);
    // The host is made after the settings are written, once for each row, so its starting
    // selection has to reflect that row.
    auto host = model_logic::_BL_CreateDocumentFontHost(nullptr);
    BLFontContext c{};
    EXPECT_EQ(host->GetSelectedFont(&c), 0);
    EXPECT_EQ(c.familyAtom, row.expectedAtom);
    EXPECT_EQ(c.format, row.expectedFormat);
    EXPECT_EQ(c.size, 12.0f);
    EXPECT_EQ(c.color, 0xFF000000u);
    EXPECT_EQ(c.style, 0);
  }
  fonts.DefaultFontFamily.Value(family);
  fonts.DefaultFontFormat.Value(format);
  fonts.DefaultFontSize.Value(size);
}

TEST(FontHost, EachSetterSendsItsOwnBit) {
  auto host = model_logic::_BL_CreateDocumentFontHost(nullptr);
  // The callback copies the context together with its mask, so seen[0] still shows the state at
  // the first firing after later setters have run.
  std::vector<std::pair<uint32_t, BLFontContext>> seen;
  SOEvent::Subscriptions subs;
  subs += host->SubscribeEvent_OnSelectionChanged(
      [&](const BLFontContext* c, uint32_t mask) { seen.emplace_back(mask, *c); });
  host->SetFontFamily(FamilyAtom(L"Arial"), 0);
  host->SetFontStyle(3);
  host->SetFontSize(14.5f);
  // The same size is sent twice on purpose. Five calls must give five events, with mask 1 for the
  // family and its format, 2 for the style, 4 for the size and 8 for the colour.
  host->SetFontSize(14.5f);
  host->SetTextColor(0xFF112233u);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].first, 1u);
  EXPECT_EQ(seen[0].second.familyAtom, FamilyAtom(L"Arial"));
  EXPECT_EQ(seen[0].second.format, 0);
  EXPECT_EQ(seen[1].first, 2u);
  EXPECT_EQ(seen[1].second.style, 3);
  EXPECT_EQ(seen[2].first, 4u);
  EXPECT_EQ(seen[3].first, 4u) << "an unchanged value still fires";
  EXPECT_EQ(seen[4].first, 8u);
  EXPECT_EQ(seen[4].second.color, 0xFF112233u);
  EXPECT_EQ(Code([&] { host->GetSelectedFont(nullptr); }), 3);
  EXPECT_EQ(Code([&] { host->EnumDocumentFonts(nullptr, nullptr); }), 3);
  EXPECT_EQ(Code([&] { host->EnumFontSource(nullptr, nullptr); }), 3);
}

// The first callback gives up its own subscription while the event is being delivered. The other
// subscriber must still get that event and the next one, so sizes 10 and 11 leave first at 1 and
// second at 2.
TEST(FontHost, ASubscriberUnsubscribingItselfMidFiring) {
  auto host = model_logic::_BL_CreateDocumentFontHost(nullptr);
  int first = 0, second = 0;
  SOEvent::Subscriptions others;
  // Declared ahead of the subscription because the callback captures it by reference. It is kept
  // apart from the others so that resetting it ends just this one subscription.
  std::shared_ptr<SOEvent::SubscriptionBase> self;
  self = host->SubscribeEvent_OnSelectionChanged([&](const BLFontContext*, uint32_t) {
    ++first;
    self.reset();
  });
  others += host->SubscribeEvent_OnSelectionChanged([&](const BLFontContext*, uint32_t) { ++second; });
  host->SetFontSize(10);
  host->SetFontSize(11);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(FontHost, ListsTheDocumentsFontsAndAnnouncesRefreshes) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("fonts.pdf", PlainPdf()));
  BLFontHost* raw = nullptr;
  ASSERT_EQ(doc->GetFontHost(&raw), 0);
  // Attach takes over the reference that GetFontHost handed out, so it is given back when host
  // goes out of scope.
  auto host = Ptr<BLFontHost>::Attach(raw);
  ASSERT_TRUE(host);
  int refreshed = 0;
  SOEvent::Subscriptions subs;
  subs += host->SubscribeEvent_OnFontsChanged([&] { ++refreshed; });
  host->UpdateFonts();
  EXPECT_EQ(refreshed, 1);
  int count = 0;
  // The lambda captures nothing, which lets it convert to a plain function pointer. The counter
  // therefore travels through the data argument.
  auto counter = [](const PDFontInfo*, void* data) -> int {
    ++*static_cast<int*>(data);
    return 0;
  };
  EXPECT_EQ(host->EnumDocumentFonts(counter, &count), 0);
  EXPECT_EQ(count, 0) << "the fixture has no fonts";
}

// --- Password object and notification payload -----------------------------

TEST(PasswordObject, HoldsTheLastText) {
  auto p = model_logic::BLDocumentPassword_Create();
  const wchar_t* text = nullptr;
  EXPECT_EQ(p->GetPassword(&text), 0);
  // Before any text is set the getter still yields an empty string and not a null pointer, which
  // the wstring constructor could not take.
  EXPECT_EQ(std::wstring(text), L"");
  EXPECT_EQ(p->SetPassword(L"first"), 0);
  EXPECT_EQ(p->SetPassword(L"second"), 0);
  // Null is refused with code 3 and must leave the stored text alone, which the next read
  // confirms. An empty string, by contrast, is a valid value that replaces the old text.
  EXPECT_EQ(FailureOf([&] { p->SetPassword(nullptr); }).code, 3);
  p->GetPassword(&text);
  EXPECT_EQ(std::wstring(text), L"second");
  EXPECT_EQ(p->SetPassword(L""), 0);
  p->GetPassword(&text);
  EXPECT_EQ(std::wstring(text), L"");
  EXPECT_EQ(FailureOf([&] { p->GetPassword(nullptr); }).code, 3);
}

TEST(NotificationPayload, DocumentOrInnermostError) {
  // The three exceptions are linked through their last argument: outer points to middle, and
  // middle points to root. The payload is given outer but must report the end of the chain, so
  // code 0x20004 is expected and not 2 or 13.
  ServiceObjectException root(0x20004, L"the root cause", "Deep", "deep.cpp", 42);
  ServiceObjectException middle(13, L"middle", "Middle", "middle.cpp", 7, &root);
  ServiceObjectException outer(2, L"outer", "Outer", "outer.cpp", 1, &middle);
  auto failed = model_logic::CreateBLDocManagerNotification(5, L"/tmp/x.pdf", outer, 0x12);
  bool have = true;
  failed->HaveDocument(&have);
  EXPECT_FALSE(have);
  // A marker address that is never dereferenced. If GetDocument wrote anything before failing, the
  // comparison after the call would show it.
  BLDocument* doc = reinterpret_cast<BLDocument*>(0x1);
  EXPECT_EQ(FailureOf([&] { failed->GetDocument(&doc); }).code, 2);
  EXPECT_EQ(doc, reinterpret_cast<BLDocument*>(0x1));
  failed->HaveError(&have);
  EXPECT_TRUE(have);
  // The sender drops its reference and its exception; a responder's copy reads on.
  Ptr<BLDocManagerNotification> kept = failed;
  // The payload now lives on kept alone, so the strings read through info have to come from what
  // the payload itself still holds.
  failed.reset();
  ServiceObjectErrorInfo info{};
  EXPECT_EQ(kept->GetError(&info), 0);
  EXPECT_EQ(info.code, 0x20004);
  EXPECT_EQ(std::wstring(info.message), L"the root cause");
  EXPECT_EQ(std::string(info.function), "Deep");
  EXPECT_EQ(std::string(info.file), "deep.cpp");
  EXPECT_EQ(info.line, 42u);
  uint32_t value = 0;
  kept->GetDocumentID(&value);
  EXPECT_EQ(value, 5u);
  kept->GetDocumentOpenFlags(&value);
  EXPECT_EQ(value, 0x12u);

  // The cast picks the factory overload that takes a document. With a null document the payload
  // has neither document nor error, so GetError fails with code 2. The flag is still true from the
  // check above, so HaveDocument has to write the false itself.
  auto empty = model_logic::CreateBLDocManagerNotification(0, L"", static_cast<BLDocument*>(nullptr), 0);
  empty->HaveDocument(&have);
  EXPECT_FALSE(have);
  empty->HaveError(&have);
  EXPECT_FALSE(have);
  EXPECT_EQ(FailureOf([&] { empty->GetError(&info); }).code, 2);
  // Starts as null so that the ASSERT proves the getter wrote something: an empty path is reported
  // as an empty string, never as null.
  const wchar_t* path = nullptr;
  empty->GetDocumentPath(&path);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::wstring(path), L"");
  EXPECT_EQ(FailureOf([&] { empty->GetDocumentID(nullptr); }).code, 3);
}

TEST(NotificationPayload, HoldsItsDocument) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("payload.pdf", PlainPdf()));
  auto n = model_logic::CreateBLDocManagerNotification(3, L"/p.pdf", doc.get(), 0);
  BLDocument* raw = nullptr;
  EXPECT_EQ(n->GetDocument(&raw), 0);
  // The getter passes out a reference of its own, which back releases. The pointer must be the
  // very document that was put in, not another object for the same file.
  auto back = Ptr<BLDocument>::Attach(raw);
  EXPECT_EQ(back.get(), doc.get());
}

// --- Script context --------------------------------------------------------

TEST(ScriptContext, TheGlobalsPrototypeHoldsTheDocument) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("script.pdf", PlainPdf()));
  JSContext* raw = nullptr;
  ASSERT_EQ(doc->GetJavaScriptContext(&raw), 0);
  auto context = Ptr<JSContext>::Attach(raw);
  ASSERT_TRUE(context);
  // The way to the document goes from the global object to its prototype value, then to that value
  // as an object, and then to its internal field 0. Each raw result is attached as soon as it
  // arrives, so its reference is released.
  JSObject* global = nullptr;
  context->GetGlobal(&global);
  auto g = Ptr<JSObject>::Attach(global);
  JSValue* proto = nullptr;
  g->GetPrototype(&proto);
  auto pv = Ptr<JSValue>::Attach(proto);
  JSObject* po = nullptr;
  pv->ToObject(&po);
  auto p = Ptr<JSObject>::Attach(po);
  void* field = nullptr;
  EXPECT_EQ(p->GetInternalField(0, &field), 0);
  // The cast to BLDocumentImpl has to come before the one to void*. A base pointer may differ in
  // address from the whole object, and once the type is gone the compiler can no longer adjust it.
  EXPECT_EQ(field, static_cast<void*>(static_cast<model_logic::BLDocumentImpl*>(doc.get())));
  // The common script ran in it.
  JSValue* common = nullptr;
  g->Get(L"orloCommon", &common);
  EXPECT_TRUE(Ptr<JSValue>::Attach(common));
}

TEST(ScriptContext, WithoutACommonScriptNoDocument) {
  ASSERT_TRUE(LibraryStarted());
  const std::string path = WriteFile("noscript.pdf", PlainPdf());
  // Three ways of having no usable common script: no file at all, a directory under the script's
  // name, and a file that does not parse.
  const std::string empty = WorkFolder() + "/scripts-none";
  const std::string folder = WorkFolder() + "/scripts-folder";
  const std::string broken = WorkFolder() + "/scripts-broken";
  fs::create_directories(empty);
  // This makes Common.js itself a directory. The name exists, yet the expected message is the same
  // as for a missing file, so a bare existence check would not pass.
  fs::create_directories(folder + "/Common.js");
  fs::create_directories(broken);
  std::ofstream(broken + "/Common.js") << "function ( {{{ not a script";
  struct Row {
    std::string folder;
    std::wstring message;
  };
  for (const Row& row : {Row{empty, L"Common.js not found"}, Row{folder, L"Common.js not found"},
                         Row{broken, L"Not initialized"}}) {
    // The scripts folder is a setting outside the document, so it is put back as soon as both
    // attempts are done and before anything is checked. The closing Open depends on that.
    model_logic::testing::SetScriptsFolder(conv::details::utf2w_conv(row.folder).str());
    // Opening a file and making a new document both set up the script context, so both must fail
    // with the same code and message.
    const Failure opened = FailureOf([&] { Open(path); });
    const Failure created = FailureOf([&] { model_logic::BLDocument_New(9, false, false); });
    model_logic::testing::SetScriptsFolder(L"");
    EXPECT_EQ(opened.code, 2) << row.folder;
    EXPECT_EQ(opened.message, row.message) << row.folder;
    EXPECT_EQ(opened.function, "InitJavaScript");
    EXPECT_EQ(created.code, 2) << row.folder;
    EXPECT_EQ(created.message, row.message) << row.folder;
  }
  // Nothing was left behind: the file opens again.
  EXPECT_TRUE(Open(path));
}

// --- Image elements ----------------------------------------------------------

namespace {

// A palette over a fixed list of colours. GetColors hands out a pointer into the vector, which
// stays valid while the palette lives because the vector does not change after construction.
class FakePalette : public SOImpl::CppGPaletteBase<FakePalette> {
 public:
  explicit FakePalette(std::vector<unsigned> colors) : colors_(std::move(colors)) {}
  int32_t GetNumColors(unsigned long* n) {
    *n = colors_.size();
    return 0;
  }
  int32_t GetColor(unsigned long i, unsigned* c) {
    // An index past the end returns a nonzero code and leaves the output untouched.
    if (i >= colors_.size()) return 9;
    *c = colors_[i];
    return 0;
  }
  int32_t GetColors(const unsigned** c) {
    *c = colors_.data();
    return 0;
  }

 private:
  std::vector<unsigned> colors_;
};

// A bitmap over bytes the test lays out itself, stride and all.
class FakeBitmap : public SOImpl::CppGBitmapBase<FakeBitmap> {
 public:
  // Size, stride and bytes are stored without being checked against each other, so a test can
  // describe padded rows or a stride that is too short. Whoever expects the pixels to be read must
  // supply enough bytes for every row.
  FakeBitmap(int w, int h, GPixelFormat f, int stride, std::vector<uint8_t> bytes, float dpi = 72)
      : w_(w), h_(h), f_(f), stride_(stride), bytes_(std::move(bytes)), dpi_(dpi) {}
  int32_t GetPixelFormat(GPixelFormat* f) {
    *f = f_;
    return 0;
  }
  int32_t GetSize(SLSizeI* s) {
    *s = {w_, h_};
    return 0;
  }
  int32_t GetDpiX(float* d) {
    *d = dpi_;
    return 0;
  }
  int32_t GetDpiY(float* d) {
    *d = dpi_;
    return 0;
  }
  int32_t SetPalette(GPalette* p) {
    palette_ = p;
    return 0;
  }
  // The temporary Ptr adds a reference and Detach passes it to the caller, while palette_ keeps
  // its own. Without a palette the caller gets null and still a result of 0.
  int32_t GetPalette(GPalette** p) {
    *p = Ptr<GPalette>(palette_).Detach();
    return 0;
  }
  // The rectangle and the mode are ignored: every lock exposes the whole buffer. An empty buffer
  // is given as an explicit null, since data() of an empty vector may be non-null. The counters
  // let tests check that locks and unlocks pair up.
  int32_t Lock(const SLRectI*, GLockMode, GLockedData* d) {
    ++locks;
    *d = {bytes_.empty() ? nullptr : bytes_.data(), stride_, stride_};
    return 0;
  }
  int32_t Unlock() {
    ++unlocks;
    return 0;
  }
  // The copy, fill and save calls report failure, so code that came to depend on them would fail
  // visibly and not go on with pixels that were never written.
  int32_t CopyFromBitmap(const SLPointI*, GBitmap*, const SLRectI*) { return 1; }
  int32_t CopyFromMemory(const SLRectI*, const GLockedData*) { return 1; }
  int32_t CopyToMemory(const SLRectI*, const GLockedData*) { return 1; }
  int32_t ColorFill(const SLRectI*, unsigned) { return 1; }
  int32_t SaveToFile(const wchar_t*) { return 1; }
  int32_t NotifyChanged() { return 0; }
  int32_t SetOffscreenPainting(bool) { return 0; }
  int locks = 0, unlocks = 0;

 private:
  int w_, h_;
  GPixelFormat f_;
  int stride_;
  std::vector<uint8_t> bytes_;
  float dpi_;
  Ptr<GPalette> palette_;
};

// Builds the fake and returns it as a GBitmap. Detach and Attach carry the creating reference over
// to the interface pointer without changing the count. The local palette pointer ends here, and
// the bitmap keeps the palette through palette_.
Ptr<GBitmap> Bitmap(int w, int h, GPixelFormat f, int stride, std::vector<uint8_t> bytes, float dpi = 72,
                    std::vector<unsigned> palette = {}) {
  auto b = Ptr<GBitmap>::Attach(
      static_cast<GBitmap*>(FakeBitmap::CreateInstance(w, h, f, stride, std::move(bytes), dpi).Detach()));
  if (!palette.empty()) {
    auto p = Ptr<GPalette>::Attach(static_cast<GPalette*>(FakePalette::CreateInstance(std::move(palette)).Detach()));
    b->SetPalette(p.get());
  }
  return b;
}

// Copies an image's samples out as tightly packed rows, so that they can be compared byte for byte
// with a literal list.
std::vector<uint8_t> Samples(_PDEXObjectRec* image) {
  _PDEImageAttrs attrs{sizeof attrs, 0, 0, 0, 0};
  ZUVI_READ(PDEImageXObjectGetAttrs)(image, &attrs);
  _PDEColorSpaceRec* space = nullptr;
  ZUVI_READ(PDEImageXObjectGetColorSpace)(image, &space);
  // An image without a colour space is counted as having one component per pixel.
  int32_t components = 1;
  if (space) {
    ZUVI_READ(PDEColorSpaceGetNumComponents)(space, &components);
    ZUVI_READ(PDEColorSpaceRelease)(space);
  }
  const void* data = nullptr;
  ZUVI_READ(PDEImageXObjectGetData)(image, &data);
  // Rows are rounded up to whole bytes. Ten one-bit pixels give (10 + 7) / 8 = 2 bytes, and two
  // RGB pixels of 8 bits give (48 + 7) / 8 = 6. The size_t cast comes first so that the product is
  // computed in the wider type.
  const size_t row = (size_t(attrs.width) * components * attrs.bitsPerComponent + 7) / 8;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return bytes ? std::vector<uint8_t>(bytes, bytes + row * attrs.height) : std::vector<uint8_t>{};
}

// The flag tells an image without a soft mask from one whose mask yields no bytes, as both return
// an empty vector. The mask is released only after its samples have been copied.
std::vector<uint8_t> SMaskOf(_PDEXObjectRec* image, bool* has) {
  _PDEXObjectRec* mask = nullptr;
  ZUVI_READ(PDEImageXObjectGetSMask)(image, &mask);
  *has = mask != nullptr;
  if (!mask) return {};
  auto out = Samples(mask);
  ZUVI_READ(PDEXObjectRelease)(mask);
  return out;
}

}  // namespace

TEST(ImageFactory, RowsOfEachFormat) {
  ASSERT_TRUE(LibraryStarted());
  using V = std::vector<uint8_t>;
  struct Row {
    const char* what;
    int w, h;
    GPixelFormat f;
    int stride;
    V bytes;
    std::vector<unsigned> palette;
    // The expected bytes have no stride padding; the filler value 99 in the input must not turn up
    // here.
    V samples;
    // A format with alpha is not enough for a mask: the opaque ARGB8 row, with its single alpha of
    // 255, expects none.
    bool mask;
    V maskSamples;
  };
  // Entry i is the opaque grey i, i, i. The second palette differs only in entry 7, whose alpha is
  // 0x80, so the two P8 rows show that palette alpha decides whether a mask is made.
  std::vector<unsigned> grey256(256);
  for (unsigned i = 0; i < 256; ++i) grey256[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
  std::vector<unsigned> clear256 = grey256;
  clear256[7] = 0x80102030u;
  // Colour bytes lie in memory as blue, green, red and come out as red, green, blue: 1, 2, 3
  // becomes 3, 2, 1. Premultiplied colours are divided by alpha and cut off: with alpha 128, 64
  // gives 64 * 255 / 128 = 127 and 32 gives 63. At alpha 0 the colour becomes black, whatever the
  // 9s say. A8 puts its values into the mask over black samples. L1 and A1 keep their packed bits
  // as they are.
  const Row rows[] = {
      {"ARGB8 half transparent", 2, 1, GPixelFormat_ARGB8, 8, {1, 2, 3, 255, 4, 5, 6, 128}, {}, {3, 2, 1, 6, 5, 4},
       true, {255, 128}},
      {"ARGB8 opaque", 1, 1, GPixelFormat_ARGB8, 4, {1, 2, 3, 255}, {}, {3, 2, 1}, false, {}},
      {"ARGB8p", 2, 1, GPixelFormat_ARGB8p, 8, {64, 32, 128, 128, 9, 9, 9, 0}, {}, {255, 63, 127, 0, 0, 0}, true,
       {128, 0}},
      {"RGB8 wide stride", 2, 2, GPixelFormat_RGB8, 8, {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99}, {},
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, false, {}},
      {"XRGB8", 1, 1, GPixelFormat_XRGB8, 4, {10, 20, 30, 0}, {}, {30, 20, 10}, false, {}},
      {"A8", 2, 1, GPixelFormat_A8, 2, {255, 40}, {}, {0, 0}, true, {255, 40}},
      {"L8", 3, 1, GPixelFormat_L8, 4, {1, 2, 3, 99}, {}, {1, 2, 3}, false, {}},
      {"L1", 10, 1, GPixelFormat_L1, 2, {0xA5, 0xC0}, {}, {0xA5, 0xC0}, false, {}},
      {"A1", 9, 1, GPixelFormat_A1, 2, {0xF0, 0x80}, {}, {0xF0, 0x80}, false, {}},
      {"P8 opaque", 2, 1, GPixelFormat_P8, 2, {5, 200}, grey256, {5, 5, 5, 200, 200, 200}, false, {}},
      {"P8 with alpha", 1, 1, GPixelFormat_P8, 1, {7}, clear256, {0x10, 0x20, 0x30}, true, {0x80}},
      // Pixel 9 comes from bit 6 of the second byte.
      {"P1", 10, 1, GPixelFormat_P1, 2, {0x00, 0x40}, {0xFF000000u, 0x80FFFFFFu},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255},
       true, {255, 255, 255, 255, 255, 255, 255, 255, 255, 128}},
  };
  for (const Row& row : rows) {
    auto bitmap = Bitmap(row.w, row.h, row.f, row.stride, row.bytes, 72, row.palette);
    const auto image = model_logic::ImageFactory::CreateImageFromGBitmap(bitmap);
    ASSERT_TRUE(image) << row.what;
    EXPECT_EQ(Samples(image.get()), row.samples) << row.what;
    bool has = false;
    EXPECT_EQ(SMaskOf(image.get(), &has), row.maskSamples) << row.what;
    EXPECT_EQ(has, row.mask) << row.what;
    // The downcast is valid because Bitmap() creates nothing but FakeBitmap objects. Exactly one
    // lock and one unlock are expected for each conversion.
    auto* fake = static_cast<FakeBitmap*>(bitmap.get());
    EXPECT_EQ(fake->locks, 1) << row.what;
    EXPECT_EQ(fake->unlocks, 1) << row.what;
  }
}

TEST(ImageFactory, InputItCannotUseGivesNoImage) {
  ASSERT_TRUE(LibraryStarted());
  std::vector<unsigned> two = {0xFF000000u, 0xFFFFFFFFu};
  struct Row {
    const char* what;
    Ptr<GBitmap> bitmap;
  };
  // Four ARGB8 pixels need 16 bytes, so a stride of 8 is too short. The P8 pixel has index 0,
  // which a two-entry palette does contain, yet it is refused: the palette's length counts, not
  // the indices in use. P1 likewise needs both of its entries.
  const Row rows[] = {
      {"format 0", Bitmap(1, 1, GPixelFormat(0), 4, {1, 2, 3, 4})},
      {"format 11", Bitmap(1, 1, GPixelFormat(11), 4, {1, 2, 3, 4})},
      {"stride below the row", Bitmap(4, 2, GPixelFormat_ARGB8, 8, std::vector<uint8_t>(16))},
      {"P8 without palette", Bitmap(1, 1, GPixelFormat_P8, 1, {0})},
      {"P8 with a short palette", Bitmap(1, 1, GPixelFormat_P8, 1, {0}, 72, two)},
      {"P1 with one entry", Bitmap(1, 1, GPixelFormat_P1, 1, {0}, 72, {0xFF000000u})},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(model_logic::ImageFactory::CreateImageFromGBitmap(row.bitmap)) << row.what;
    auto* fake = static_cast<FakeBitmap*>(row.bitmap.get());
    // The counts are compared with each other and not with 1, as input may be turned down before
    // the bitmap is locked. What matters is that no refusal leaves it locked.
    EXPECT_EQ(fake->locks, fake->unlocks) << row.what;
  }
  // The model makes no image without pixels: an empty bitmap gives none.
  const auto none = model_logic::ImageFactory::CreateImageFromGBitmap(Bitmap(0, 0, GPixelFormat_ARGB8, 0, {}));
  EXPECT_FALSE(none);
  // One pixel wide and 100000 rows high, at 4 bytes a row, makes 400000 bytes. All are 255, so
  // every pixel is opaque and no mask is expected.
  const auto tall = model_logic::ImageFactory::CreateImageFromGBitmap(
      Bitmap(1, 100000, GPixelFormat_ARGB8, 4, std::vector<uint8_t>(400000, 255)));
  ASSERT_TRUE(tall);
  // Starts as true, so the false has to come from SMaskOf.
  bool has = true;
  SMaskOf(tall.get(), &has);
  EXPECT_FALSE(has);
  // A zero height is refused too, even with a width and a stride that fit together.
  EXPECT_FALSE(model_logic::ImageFactory::CreateImageFromGBitmap(Bitmap(3, 0, GPixelFormat_ARGB8, 12, {})));
}

TEST(ImageElement, MatrixKeepsThePhysicalSize) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("image.pdf", PlainPdf()));
  struct Row {
    int w, h;
    float dpi;
    SLMatrix expected;
  };
  // The matrix scales the image to its size in points, pixels * 72 / dpi. At 150 dpi, 300 by 150
  // pixels become 144 by 72; at 72 dpi, 40 by 30 stays as it is.
  for (const Row& row : {Row{300, 150, 150, {144, 0, 0, 72, 0, 0}}, Row{40, 30, 72, {40, 0, 0, 30, 0, 0}}}) {
    auto bitmap = Bitmap(row.w, row.h, GPixelFormat_XRGB8, row.w * 4,
                         std::vector<uint8_t>(size_t(row.w) * row.h * 4, 200), row.dpi);
    _PDEElementRec* element = nullptr;
    ASSERT_EQ(doc->CreateImageXObjectElement(bitmap.get(), &element), 0);
    ASSERT_NE(element, nullptr);
    SLMatrix m{};
    ZUVI_READ(PDEElementGetMatrix)(element, &m);
    EXPECT_EQ(m.a, row.expected.a);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.d, row.expected.d);
    EXPECT_EQ(m.h, 0);
    EXPECT_EQ(m.v, 0);
    ZUVI_READ(PDEElementRelease)(element);
  }
  auto bad = Bitmap(1, 1, GPixelFormat(11), 4, {0, 0, 0, 0});
  _PDEElementRec* element = nullptr;
  // A bitmap that exists but cannot be turned into an image gives 0x80004, whereas a null bitmap
  // is an argument error with code 3.
  EXPECT_EQ(FailureOf([&] { doc->CreateImageXObjectElement(bad.get(), &element); }).code, 0x80004);
  EXPECT_EQ(Code([&] { doc->CreateImageXObjectElement(nullptr, &element); }), 3);
}

namespace {

// Binary mode keeps the sample bytes from being translated as line ends. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The samples of a binary PGM or PPM that pdfimages wrote.
std::vector<uint8_t> NetpbmSamples(const std::string& path) {
  // The header is four fields parted by white space: the format mark, width, height and largest
  // value. The loop steps over them without interpreting them.
  const std::string text = ReadAll(path);
  std::size_t at = 0;
  int fields = 0;
  while (fields < 4 && at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    ++fields;
  }
  // Exactly one white space character ends the header. Skipping more could swallow samples that
  // happen to look like blanks. For "P6 2 1 255" and a line end, the fields stop at offset 10 and
  // the samples start at 11. For an empty file the offset passes the end, and the result is empty.
  ++at;
  return at <= text.size() ? std::vector<uint8_t>(text.begin() + long(at), text.end()) : std::vector<uint8_t>{};
}

// Brings grey samples into the form of a PPM, which has three bytes per pixel: 7, 9 becomes 7, 7,
// 7, 9, 9, 9.
std::vector<uint8_t> Tripled(const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> out;
  for (uint8_t g : grey) out.insert(out.end(), {g, g, g});
  return out;
}

}  // namespace

TEST(ImageElement, SavedImagesAsPdfimagesSeesThem) {
  ASSERT_TRUE(LibraryStarted());
  using V = std::vector<uint8_t>;
  // Every entry is opaque black except entry 1, a red with alpha 0x40. The P8 row uses indices 0
  // and 1, so it expects black, then red, and the mask values 255 and 64.
  std::vector<unsigned> palette(256, 0xFF000000u);
  palette[1] = 0x40FF0000u;
  struct Row {
    const char* what;
    Ptr<GBitmap> bitmap;
    const char* color;  // pdfimages' colour column of the image
    bool smask;
    V samples;      // of the image, as pdfimages writes them
    V maskSamples;  // of the soft mask
  };
  const Row rows[] = {
      {"ARGB8", Bitmap(2, 1, GPixelFormat_ARGB8, 8, {1, 2, 3, 255, 4, 5, 6, 128}), "rgb", true, {3, 2, 1, 6, 5, 4},
       {255, 128}},
      {"ARGB8p", Bitmap(1, 1, GPixelFormat_ARGB8p, 4, {64, 32, 128, 128}), "rgb", true, {255, 63, 127}, {128}},
      {"RGB8", Bitmap(1, 1, GPixelFormat_RGB8, 4, {10, 20, 30, 0}), "rgb", false, {30, 20, 10}, {}},
      {"XRGB8", Bitmap(1, 1, GPixelFormat_XRGB8, 4, {10, 20, 30, 0}), "rgb", false, {30, 20, 10}, {}},
      {"A8", Bitmap(2, 1, GPixelFormat_A8, 2, {255, 40}), "gray", true, {0, 0}, {255, 40}},
      {"P8", Bitmap(2, 1, GPixelFormat_P8, 2, {0, 1}, 72, palette), "rgb", true, {0, 0, 0, 255, 0, 0}, {255, 64}},
      {"L8", Bitmap(2, 1, GPixelFormat_L8, 2, {7, 9}), "gray", false, {7, 9}, {}},
      {"L1", Bitmap(8, 1, GPixelFormat_L1, 1, {0xF0}), "gray", false, {}, {}},
      {"A1", Bitmap(8, 1, GPixelFormat_A1, 1, {0xF0}), "gray", false, {}, {}},
      {"P1", Bitmap(2, 1, GPixelFormat_P1, 1, {0x40}, 72, {0xFF000000u, 0x80FFFFFFu}), "rgb", true,
       {0, 0, 0, 255, 255, 255}, {255, 128}},
  };
  int serial = 0;
  for (const Row& row : rows) {
    // Each row gets a document of its own, so the tool's list holds that row's image and its mask
    // and nothing else.
    auto doc = model_logic::BLDocument_New(100, false, false);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(doc->GetPage(0, &page), 0) << row.what;
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(ZUVI_WRITE(PDPageGetContent)(page, &content), 0) << row.what;
    _PDEElementRec* element = nullptr;
    ASSERT_EQ(doc->CreateImageXObjectElement(row.bitmap.get(), &element), 0) << row.what;
    ASSERT_EQ(ZUVI_WRITE(PDEContentInsertElement)(content, -1, element), 0) << row.what;
    // The element and content handles are given back before saving, so the file has to be written
    // from what the document itself holds. The page is marked as modified while its handle is
    // still held.
    ZUVI_READ(PDEElementRelease)(element);
    ZUVI_READ(PDEContentRelease)(content);
    ZUVI_DOC(PDPageSetModified)(page, 1);
    ZUVI_DOC(PDPageRelease)(page);
    const std::string path = WorkFolder() + "/image-" + std::to_string(++serial) + ".pdf";
    const std::wstring wide = conv::details::utf2w_conv(path).str();
    const _PDDocSaveParamsRec params{sizeof params, 0, nullptr, wide.c_str(), nullptr, nullptr, nullptr};
    ASSERT_EQ(doc->Save(&params), 0) << row.what;

    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", path}, &list), 0) << list;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(list);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
      // Keeps the data rows of the table and drops its headings, which do not start with a digit.
      // The length is tested first, so w[0] exists. Word 2 is the type of the image and word 5 its
      // colour.
      if (w.size() > 6 && std::isdigit(static_cast<unsigned char>(w[0][0]))) lines.push_back(w);
    }
    if (std::string(row.what) == "A1") {
      // Known: the document model's writer drops a stencil mask made anew
      // (the XObject is missing from the saved page's resources). The image
      // the factory makes is checked in RowsOfEachFormat; this line fails
      // once the writer keeps it, so that the row can join the others.
      EXPECT_TRUE(lines.empty()) << "stencil masks are saved now: check them like the other rows\n" << list;
      continue;
    }
    // The tool lists a soft mask as an image of its own, hence two lines. This has to be an ASSERT
    // because the lines are indexed below.
    ASSERT_EQ(lines.size(), row.smask ? 2u : 1u) << row.what << "\n" << list;
    const bool isMask = row.bitmap && std::string(row.what) == "A1";
    EXPECT_EQ(lines[0][2], isMask ? "stencil" : "image") << row.what << "\n" << list;
    if (!isMask) {
      EXPECT_EQ(lines[0][5], row.color) << row.what << "\n" << list;
    }
    if (row.smask) {
      EXPECT_EQ(lines[1][2], "smask") << row.what;
      EXPECT_EQ(lines[1][5], "gray") << row.what;
    }
    // The L1 row gives no samples and ends here, with only its listing checked.
    if (row.samples.empty()) continue;
    const std::string prefix = WorkFolder() + "/extract-" + std::to_string(serial);
    ASSERT_EQ(RunTool({"pdfimages", path, prefix}), 0);
    // pdfimages writes every image that is not one-bit as a PPM.
    const bool grey = std::string(row.color) == "gray";
    // Extracted files are numbered in the order of the list: the image is 000 and its soft mask
    // 001.
    EXPECT_EQ(NetpbmSamples(prefix + "-000.ppm"), grey ? Tripled(row.samples) : row.samples) << row.what;
    if (row.smask) {
      EXPECT_EQ(NetpbmSamples(prefix + "-001.ppm"), Tripled(row.maskSamples)) << row.what;
    }
  }
}

// --- Cursor service ----------------------------------------------------------

TEST(CursorService, OneInstanceThatStoresAnyKind) {
  // An instance made directly, apart from the shared service, shows the starting value whatever
  // other code has already done to the service.
  auto made = model_logic::BLCursorImpl::CreateInstance();
  const auto fresh = Ptr<BLCursor>::Attach(static_cast<BLCursor*>(made.Detach()));
  BLCursorType kind = kBLCursorArrow;
  EXPECT_EQ(fresh->GetCursor(&kind), 0);
  EXPECT_EQ(kind, kBLCursorOpenHand) << "the open hand at start";

  auto service = SP::GetServiceAs<BLCursor>("BLCursor");
  ASSERT_TRUE(service) << "model-logic makes \"BLCursor\"";
  EXPECT_EQ(std::string(service->so_name), "BLCursor");
  EXPECT_EQ(SP::GetServiceAs<BLCursor>("BLCursor").get(), service.get()) << "a single instance";
  // Numbers outside the named kinds, such as -5 and 0x7FFFFFFF, must come back unchanged: the
  // service stores what it is given and does no range check.
  for (int32_t value : {0, 7, 11, 6, -5, 0x7FFFFFFF, 1}) {
    EXPECT_EQ(service->SetCursor(static_cast<BLCursorType>(value)), 0);
    // Set anew on each turn, so a read that wrote nothing could not pass on the value of the turn
    // before.
    BLCursorType read = kBLCursorHidden;
    EXPECT_EQ(service->GetCursor(&read), 0);
    EXPECT_EQ(read, value);
  }
  service->SetCursor(kBLCursorIBeam);
  EXPECT_EQ(Code([&] { service->GetCursor(nullptr); }), 3);
  BLCursorType after = kBLCursorArrow;
  service->GetCursor(&after);
  EXPECT_EQ(after, kBLCursorIBeam) << "a refused read changes nothing";
}

// The page-background commands on a small file of our own: which elements
// go and come back, the colour and the placement of what is put in, the
// saved file as qpdf and pikepdf read it, the pages as pdftoppm and
// zuvi-render draw them, and undo giving every page its content back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "ZUVI/Wrappers.h"
#include "bl/PageCommands.h"
#include "bl/PageElementCommands.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace elt {
namespace {

using ContentRef = ZUVI::ContentWrapper;
using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
using GStateRef = ZUVI::_Detail::WrapperBase<_PDEGStateRec*, ZUVI::_Detail::PDEGStateTraits>;
using ColorRef = ZUVI::_Detail::WrapperBase<_PDEColorRec*, ZUVI::_Detail::PDEColorTraits>;

constexpr const char kMark[] = "/Artifact << /Type /Pagination /Subtype /Background >> BDC ";
constexpr unsigned kPlain = 0, kTwoOld = 1, kNested = 2, kCropped = 3;

// Four pages of 300 x 400: one without a background; one whose six
// elements hold backgrounds at 1 and 3 beside other artifacts; one turned
// by 90 whose only background sits inside another group; one turned by 270
// with a crop box of its own and an image of 4 x 2 samples.
std::string BackgroundFixture() {
  const std::string pages[] = {
      "0 0 1 rg 10 10 50 50 re f BT /F1 12 Tf 40 300 Td (Plain page) Tj ET",
      std::string("0 0 1 rg 10 10 50 50 re f ") + kMark + "0 1 0 rg 0 0 290 390 re f EMC " +
          "1 0 0 rg 100 100 20 20 re f " + kMark + "0 0 0 rg 0 0 5 5 re f EMC " +
          "/Artifact << /Type /Pagination /Subtype /PageNumber >> BDC BT /F1 12 Tf 150 20 Td (1) Tj ET EMC " +
          "/Artifact << /Type /Layout /Subtype /Background >> BDC 0 0 0 rg 200 200 5 5 re f EMC",
      std::string("/Span << /MCID 0 >> BDC ") + kMark + "0 0 0 rg 1 1 5 5 re f EMC EMC " +
          "BT /F1 12 Tf 40 300 Td (Turned page) Tj ET",
      "BT /F1 12 Tf 40 300 Td (Cropped page) Tj ET q 40 0 0 20 100 100 cm /Im1 Do Q",
  };
  const std::string extra[] = {"", "", " /Rotate 90", " /Rotate 270 /CropBox [20 30 280 370]"};
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      Stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Filter /ASCIIHexDecode",
             "ff0000 00ff00 0000ff ffffff 000000 ff00ff 00ffff ffff00>")};
  std::string kids;
  for (unsigned k = 0; k < 4; ++k) {
    const int page = static_cast<int>(objects.size()) + 1;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400]" + extra[k] + " /Contents " +
                      std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> >>");
    objects.push_back(Stream("", pages[k]));
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 4 >>";
  return WritePdf("edit-logic-backgrounds.pdf", objects);
}

ContentRef ReadContent(OpenedDocument& doc, unsigned page) { return doc.Page(page).GetReadContent(); }

PageElementRef ElementAt(const ContentRef& content, int index) {
  _PDEElementRec* raw = nullptr;
  if (ZUVI_READ(PDEContentGetElement)(content.get(), index, &raw) != PDResultOK) return PageElementRef();
  return PageElementRef(raw, true);
}

ContentRef Inside(const PageElementRef& container) {
  _PDEContentRec* raw = nullptr;
  ZUVI_READ(PDEContainerGetContent)(container.get(), &raw);
  return ContentRef(raw, true);
}

int Count(const ContentRef& content) {
  int32_t n = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &n);
  return n;
}

// The page's top-level elements as kind and whole-point box, "B" in front
// of the ones that carry the background mark.
std::vector<std::string> Sequence(OpenedDocument& doc, unsigned page) {
  const ContentRef content = ReadContent(doc, page);
  std::vector<std::string> out;
  for (int i = 0; i < Count(content); ++i) {
    const PageElementRef e = ElementAt(content, i);
    PDEElementType type = PDEElementOther;
    ZUVI_READ(PDEElementGetType)(e.get(), &type);
    SLRectF box{};
    ZUVI_READ(PDEElementGetBBox)(e.get(), &box);
    const SL::RectF b(box);
    std::string mark;
    uint32_t tag = 0;
    _PDEMarkedPropsRec* props = nullptr;
    if (ZUVI_READ(PDEContainerGetTag)(e.get(), &tag) == PDResultOK && tag == SL::AtomOf("Artifact") &&
        ZUVI_READ(PDEContainerGetDict)(e.get(), &props) == PDResultOK && props) {
      uint32_t t = 0, s = 0;
      ZUVI_READ(PDEMarkedPropsGetValue)(props, SL::AtomOf("Type"), &t);
      ZUVI_READ(PDEMarkedPropsGetValue)(props, SL::AtomOf("Subtype"), &s);
      if (t == SL::AtomOf("Pagination") && s == SL::AtomOf("Background")) mark = "B";
      ZUVI_WRITE(PDEDestroyMarkedProps)(props);
    }
    out.push_back(mark + std::to_string(type) + " " + std::to_string(std::lround(b.Left())) + " " +
                  std::to_string(std::lround(b.Bottom())) + " " + std::to_string(std::lround(b.Right())) + " " +
                  std::to_string(std::lround(b.Top())));
  }
  return out;
}

// The placement of what a new background shows, and the fill colour of a
// colour background's path (empty for an image).
struct Made {
  SL::Matrix placed;
  std::vector<float> fill;
};

Made MadeBackground(OpenedDocument& doc, unsigned page) {
  Made made;
  const ContentRef content = ReadContent(doc, page);
  const PageElementRef container = ElementAt(content, 0);
  const ContentRef inside = Inside(container);
  EXPECT_EQ(Count(inside), 1);
  const PageElementRef placed = ElementAt(inside, 0);
  PDEElementType type = PDEElementOther;
  ZUVI_READ(PDEElementGetType)(placed.get(), &type);
  EXPECT_EQ(type, PDEElementXObject);
  ZUVI_READ(PDEElementGetMatrix)(placed.get(), &made.placed);
  _PDEXObjectRec* rawX = nullptr;
  ZUVI_READ(PDEXObjectElementGetXObject)(placed.get(), &rawX);
  const XObjectRef x(rawX, true);
  int32_t kind = -1;
  ZUVI_READ(PDEXObjectGetType)(x.get(), &kind);
  if (kind != 0) return made;
  _PDEContentRec* rawForm = nullptr;
  ZUVI_READ(PDEFormXObjectGetContent)(x.get(), &rawForm);
  const ContentRef form(rawForm, true);
  if (Count(form) != 1) return made;
  const PageElementRef path = ElementAt(form, 0);
  _PDEGStateRec* rawState = nullptr;
  ZUVI_READ(PDEElementGetGState)(path.get(), &rawState);
  const GStateRef state(rawState, true);
  _PDEColorRec* rawColor = nullptr;
  if (state) ZUVI_READ(PDEGStateGetFillColor)(state.get(), &rawColor);
  const ColorRef color(rawColor, true);
  int32_t n = 0;
  if (color) ZUVI_READ(PDEColorGetNumComponents)(color.get(), &n);
  made.fill.resize(size_t(n));
  if (n > 0) ZUVI_READ(PDEColorGetComponents)(color.get(), made.fill.data());
  return made;
}

std::string SavePath(const std::string& tag) { return ::testing::TempDir() + "/background-" + tag + ".pdf"; }

std::string Save(OpenedDocument& doc, const std::string& tag) { return SaveCopy(doc, "background-" + tag); }

// Per page, from qpdf's --qdf form read by pikepdf: whether the content
// starts with a marked background group, the compound type of the form it
// shows ("-" for none), and the content's operators as one line.
constexpr const char* kSavedPages =
    "import pikepdf, subprocess, sys\n"
    "qdf = sys.argv[1] + '.qdf'\n"
    "subprocess.run(['qpdf', '--qdf', '--object-streams=disable', sys.argv[1], qdf], check=True)\n"
    "pdf = pikepdf.open(qdf)\n"
    "for page in pdf.pages:\n"
    "    ops = pikepdf.parse_content_stream(page)\n"
    "    first = ops[0] if ops else None\n"
    "    marked = first is not None and str(first.operator) == 'BDC' and first.operands[0] == '/Artifact' \\\n"
    "        and first.operands[1].get('/Type') == '/Pagination' and first.operands[1].get('/Subtype') == '/Background'\n"
    "    kind = '-'\n"
    "    if marked:\n"
    "        for op in ops:\n"
    "            if str(op.operator) == 'Do':\n"
    "                x = page.Resources.XObject[op.operands[0]]\n"
    "                info = x.get('/PieceInfo')\n"
    "                if info is not None and '/ADBE_CompoundType' in info:\n"
    "                    kind = str(info.ADBE_CompoundType.get('/Private'))\n"
    "                elif x.get('/Subtype') == '/Image':\n"
    "                    kind = 'image'\n"
    "                break\n"
    "    print('bg' if marked else 'plain', kind, pikepdf.unparse_content_stream(ops).decode('latin-1')"
    ".replace('\\n', ' '))\n";

struct SavedPage {
  std::string marked, kind, content;
};

std::vector<SavedPage> ReadSaved(const std::string& path) {
  std::string out;
  EXPECT_EQ(Run({"/usr/bin/python3", "-c", kSavedPages, path}, &out), 0) << out;
  std::vector<SavedPage> pages;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    SavedPage p;
    words >> p.marked >> p.kind;
    std::getline(words, p.content);
    pages.push_back(p);
  }
  return pages;
}

// One pixel of the first page drawn at 72 dpi, by pdftoppm or zuvi-render;
// (x, y) in points from the bottom left of the page.
struct Rgb {
  int r = -1, g = -1, b = -1;
};

Rgb PixelOf(const std::string& ppm, int x, int y) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (magic != "P6" || x < 0 || y < 0 || x >= w || y >= h || data.size() < size_t(w) * size_t(h) * 3) return {};
  const size_t at = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3;
  return {uint8_t(data[at]), uint8_t(data[at + 1]), uint8_t(data[at + 2])};
}

std::vector<std::string> Drawings(const std::string& pdf, const std::string& tag) {
  const std::string poppler = ::testing::TempDir() + "/background-" + tag + "-poppler";
  const std::string zuvi = ::testing::TempDir() + "/background-" + tag + "-zuvi";
  std::string out;
  EXPECT_EQ(Run({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, poppler}, &out), 0);
  EXPECT_EQ(Run({ZUVI_RENDER, "--dpi", "72", "--format", "ppm", "-o", zuvi, pdf}, &out), 0) << out;
  std::vector<std::string> files{poppler + ".ppm"};
  files.push_back(std::ifstream(zuvi + ".ppm") ? zuvi + ".ppm" : zuvi + "-1.ppm");
  return files;
}

bool Near(const Rgb& p, int r, int g, int b) {
  return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

class Backgrounds : public ::testing::Test {
 protected:
  void SetUp() override {
    for (unsigned k = 0; k < 4; ++k) before.push_back(Sequence(doc, k));
    original = ReadSaved(Save(doc, "original"));
    ASSERT_EQ(original.size(), 4u);
  }
  OpenedDocument doc{BackgroundFixture()};
  std::vector<std::vector<std::string>> before;
  std::vector<SavedPage> original;
};

TEST_F(Backgrounds, TheFixtureHasTheElementsTheCasesCountOn) {
  ASSERT_EQ(before[kTwoOld].size(), 6u);
  EXPECT_EQ(before[kTwoOld][1], "B1 0 0 290 390");
  EXPECT_EQ(before[kTwoOld][3], "B1 0 0 5 5");
  EXPECT_EQ(before[kTwoOld][5].substr(0, 1), "1");
  EXPECT_EQ(before[kNested][0].substr(0, 1), "1");
  for (const SavedPage& p : original) EXPECT_EQ(p.marked, "plain");
}

// Each case: the command's record, the pages that get a new background,
// and what stays of the old elements. Removals are from the last index.
TEST_F(Backgrounds, OldBackgroundsGoAndUndoPutsThemBack) {
  const std::vector<std::string>& two = before[kTwoOld];
  const std::vector<std::string> twoLeft{two[0], two[2], two[4], two[5]};
  std::vector<uint32_t> all{kPlain, kTwoOld, kNested, kTwoOld, 9};
  struct Case {
    const char* name;
    uint32_t color;
    bool inserts;
  } cases[] = {
      {"orange", 0xFF8000u, true},
      {"white", 0xFFFFFFu, false},
      {"white-top-byte", 0xFFFFFFFFu, false},
      {"orange-top-byte", 0x12FF8000u, true},
  };
  for (const auto& c : cases) {
    _PagesBackgroundColorCtx record{doc.get(), all.data(), uint32_t(all.size()), c.color};
    const unsigned undo = doc.UndoCount();
    ASSERT_EQ(FailureOf([&] { doc.Do("PagesBackgroundColor", &record); }).code, -1) << c.name;
    EXPECT_EQ(doc.UndoCount(), undo + 1) << c.name;
    for (unsigned k : {kPlain, kTwoOld, kNested}) {
      std::vector<std::string> expected = k == kTwoOld ? twoLeft : before[k];
      if (c.inserts) expected.insert(expected.begin(), "B1 0 0 300 400");
      EXPECT_EQ(Sequence(doc, k), expected) << c.name << " page " << k;
      EXPECT_TRUE(doc.PageModified(k)) << c.name;
    }
    EXPECT_EQ(Sequence(doc, kCropped), before[kCropped]) << c.name;
    bool modified = false;
    doc->IsModified(&modified);
    EXPECT_TRUE(modified) << c.name;
    EXPECT_FALSE(doc.PageModified(kCropped)) << c.name;
    if (c.inserts) {
      const Made made = MadeBackground(doc, kTwoOld);
      EXPECT_EQ(made.placed, SL::Matrix()) << c.name;
      ASSERT_EQ(made.fill.size(), 3u) << c.name;
      EXPECT_NEAR(made.fill[0], 1.0f, 1e-5f);
      EXPECT_NEAR(made.fill[1], 0.50196f, 1e-5f);
      EXPECT_NEAR(made.fill[2], 0.0f, 1e-5f);
    }
    doc->Undo();
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(Sequence(doc, k), before[k]) << c.name << " undone page " << k;
  }
  // Redo removes what undo put back and makes the background anew.
  _PagesBackgroundColorCtx record{doc.get(), all.data(), uint32_t(all.size()), 0x0000FFu};
  doc.Do("PagesBackgroundColor", &record);
  doc->Undo();
  doc->Redo();
  std::vector<std::string> expected = twoLeft;
  expected.insert(expected.begin(), "B1 0 0 300 400");
  EXPECT_EQ(Sequence(doc, kTwoOld), expected);
  // A second background over the first replaces it; undo brings the first.
  std::vector<uint32_t> one{kTwoOld};
  _PagesBackgroundColorCtx again{doc.get(), one.data(), 1, 0x00FF00u};
  doc.Do("PagesBackgroundColor", &again);
  EXPECT_EQ(Sequence(doc, kTwoOld), expected);
  EXPECT_NEAR(MadeBackground(doc, kTwoOld).fill.at(1), 1.0f, 1e-5f);
  doc->Undo();
  EXPECT_NEAR(MadeBackground(doc, kTwoOld).fill.at(2), 1.0f, 1e-5f);
  doc->Undo();
  EXPECT_EQ(Sequence(doc, kTwoOld), two);
}

// An XObject keeps its size, turns with the page and is centred in the
// media box less 10 on each side.
TEST_F(Backgrounds, TheImageIsTurnedWithThePageAndCentred) {
  _PDDocRec* pd = doc.pd();
  _PDEXObjectRec* rawForm = nullptr;
  ASSERT_EQ(ZUVI_WRITE(PDECreateFormXObject)(pd, &rawForm), PDResultOK);
  const XObjectRef form(rawForm, true);
  const SLRectF formBox{0, 50, 100, 0};
  ZUVI_WRITE(PDEFormXObjectSetBBox)(form.get(), &formBox);
  // The sample image of the fourth page.
  XObjectRef image;
  {
    const ContentRef content = ReadContent(doc, kCropped);
    for (int i = 0; i < Count(content) && !image; ++i) {
      _PDEXObjectRec* raw = nullptr;
      if (ZUVI_READ(PDEXObjectElementGetXObject)(ElementAt(content, i).get(), &raw) == PDResultOK)
        image = XObjectRef(raw, true);
    }
  }
  ASSERT_TRUE(image);
  struct Case {
    const char* name;
    _PDEXObjectRec* xobject;
    unsigned page;
    SL::Matrix expected;
  } cases[] = {
      // (280 - 100) / 2 + 10, (380 - 50) / 2 + 10.
      {"form, upright", form.get(), kPlain, {1, 0, 0, 1, 100, 175}},
      // Turned, the box spans [-50, 0] x [0, 100].
      {"form, turned 90", form.get(), kNested, {0, 1, -1, 0, 175, 150}},
      // One point per sample: 4 x 2.
      {"image, upright", image.get(), kPlain, {4, 0, 0, 2, 148, 199}},
      // Turned 270, the box spans [0, 2] x [-4, 0]; the crop box plays no part.
      {"image, turned 270", image.get(), kCropped, {0, -4, 2, 0, 149, 202}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> pages{c.page};
    _PagesBackgroundImageCtx record{doc.get(), pages.data(), 1, c.xobject};
    doc.Do("PagesBackgroundImage", &record);
    EXPECT_EQ(Sequence(doc, c.page).size(), before[c.page].size() + 1) << c.name;
    const Made made = MadeBackground(doc, c.page);
    EXPECT_EQ(made.placed, c.expected) << c.name << ": " << made.placed.a << " " << made.placed.b << " "
                                       << made.placed.c << " " << made.placed.d << " " << made.placed.h << " "
                                       << made.placed.v;
    doc->Undo();
    EXPECT_EQ(Sequence(doc, c.page), before[c.page]) << c.name;
  }
  // No XObject: the backgrounds only go.
  std::vector<uint32_t> two{kTwoOld};
  _PagesBackgroundImageCtx none{doc.get(), two.data(), 1, nullptr};
  doc.Do("PagesBackgroundImage", &none);
  EXPECT_EQ(Sequence(doc, kTwoOld).size(), 4u);
  doc->Undo();
  EXPECT_EQ(Sequence(doc, kTwoOld), before[kTwoOld]);
}

TEST_F(Backgrounds, TheSavedFileCarriesTheMarkAndDrawsTheColourUnderTheContent) {
  // The model keeps an edited page marked until a save, and writes a marked
  // page's content anew: the reference is the original written the same way.
  for (unsigned k = 0; k < 4; ++k) ZUVI_DOC(PDPageSetModified)(doc.Page(k).get(), 1);
  const auto rewritten = ReadSaved(Save(doc, "rewritten"));
  ASSERT_EQ(rewritten.size(), 4u);
  std::vector<uint32_t> pages{kPlain, kTwoOld, kNested, kCropped};
  _PagesBackgroundColorCtx record{doc.get(), pages.data(), 4, 0xFF8000u};
  doc.Do("PagesBackgroundColor", &record);
  // The colour fills the crop box, whatever the media box and rotation.
  EXPECT_EQ(Sequence(doc, kCropped).front(), "B1 20 30 280 370");
  const std::string done = Save(doc, "orange");
  const auto saved = ReadSaved(done);
  ASSERT_EQ(saved.size(), 4u);
  for (const SavedPage& p : saved) {
    EXPECT_EQ(p.marked, "bg") << p.content;
    EXPECT_EQ(p.kind, "/Background") << p.content;
  }
  for (const std::string& drawn : Drawings(done, "orange")) {
    EXPECT_TRUE(Near(PixelOf(drawn, 250, 100), 255, 128, 0)) << drawn;  // was white
    EXPECT_TRUE(Near(PixelOf(drawn, 35, 35), 0, 0, 255)) << drawn;     // the blue square stays on top
  }
  for (const std::string& drawn : Drawings(SavePath("original"), "white"))
    EXPECT_TRUE(Near(PixelOf(drawn, 250, 100), 255, 255, 255)) << drawn;
  doc->Undo();
  const auto undone = ReadSaved(Save(doc, "orange-undone"));
  ASSERT_EQ(undone.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(undone[k].marked, "plain");
    EXPECT_EQ(undone[k].content, rewritten[k].content) << k;
  }
  doc->Redo();
  EXPECT_EQ(ReadSaved(Save(doc, "orange-redone")).at(0).marked, "bg");
}

TEST_F(Backgrounds, BadRecordsAreRefusedAndPushNothing) {
  std::vector<uint32_t> one{kPlain};
  _PagesBackgroundColorCtx noDocument{nullptr, one.data(), 1, 0xFF0000u}, noPages{doc.get(), nullptr, 1, 0xFF0000u},
      empty{doc.get(), one.data(), 0, 0xFF0000u};
  _PagesBackgroundImageCtx imageNoDocument{nullptr, one.data(), 1, nullptr};
  struct Case {
    const char* name;
    void* record;
  } cases[] = {{"PagesBackgroundColor", &noDocument},
               {"PagesBackgroundColor", &noPages},
               {"PagesBackgroundColor", &empty},
               {"PagesBackgroundImage", &imageNoDocument}};
  for (const auto& c : cases) {
    const Failure f = FailureOf([&] { doc.Do(c.name, c.record); });
    EXPECT_EQ(f.code, SOResult::kInvalidArgument) << c.name;
    EXPECT_EQ(f.message, L"Bad param") << c.name;
  }
  EXPECT_EQ(doc.UndoCount(), 0u);
  // Pages the document lacks leave the list: nothing is changed.
  std::vector<uint32_t> beyond{4, 40, 0xFFFFFFFFu};
  _PagesBackgroundColorCtx past{doc.get(), beyond.data(), 3, 0xFF0000u};
  EXPECT_EQ(FailureOf([&] { doc.Do("PagesBackgroundColor", &past); }).code, -1);
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(Sequence(doc, k), before[k]);
}

// Content that did not load whole is saved as it was read: the command
// changes nothing there, and the page after it still gets its background.
TEST(BackgroundDamaged, APageWhoseContentDidNotLoadIsLeftAsItWas) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
      Stream("/Filter /FlateDecode", "this is not deflated data at all"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
      Stream("", "0 0 1 rg 10 10 50 50 re f")};
  OpenedDocument doc(WritePdf("edit-logic-background-damaged.pdf", objects));
  std::vector<uint32_t> pages{0, 1};
  _PagesBackgroundColorCtx record{doc.get(), pages.data(), 2, 0xFF8000u};
  EXPECT_EQ(FailureOf([&] { doc.Do("PagesBackgroundColor", &record); }).code, -1);
  EXPECT_EQ(doc.UndoCount(), 1u);
  EXPECT_EQ(Sequence(doc, 1).size(), 2u);
  EXPECT_EQ(Sequence(doc, 1).front(), "B1 0 0 200 200");
  doc->Undo();
  EXPECT_EQ(Sequence(doc, 1).size(), 1u);
}

}  // namespace
}  // namespace elt

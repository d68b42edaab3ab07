// Annotations through the document table: the common, markup and subtype
// operations on a fixture whose page holds a reply group, creating and
// adding annotations, saves checked with qpdf and pdftoppm, the page list's
// removals and reply chains, and arguments that must be refused.
#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <fstream>

#include "DocTableSupport.h"
#include "support-proxy/atoms.h"

namespace fs = std::filesystem;
using namespace doctable;
using nlohmann::json;

namespace {

// The fixture's page list: A, B, C (squares, B and C group members of A),
// a highlight shown under a Latin-1 state name, a line and an ink.
enum FixtureIndex { kA = 0, kB = 1, kC = 2, kHighlight = 3, kLine = 4, kInk = 5, kFixtureCount = 6 };
constexpr int32_t kHidden = 2;
constexpr int32_t kPrint = 4;

uint32_t Atom(const char* name) {
  uint32_t atom = SL::kNoAtom;
  EXPECT_EQ(SLGetAtomFromString(name, &atom), 0) << name;
  return atom;
}

struct Fixture1 {
  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
  std::vector<_PDAnnotRec*> annots;

  explicit Fixture1(const fs::path& path) {
    doc = Open(path);
    if (!doc) return;
    EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    int32_t count = 0;
    EXPECT_EQ(PD(PDPageGetNumAnnots)(page, &count), PDResultOK);
    for (int32_t k = 0; k < count; ++k) {
      _PDAnnotRec* a = nullptr;
      EXPECT_EQ(PD(PDPageGetAnnot)(page, k, &a), PDResultOK);
      annots.push_back(a);
    }
  }
  ~Fixture1() { Close(); }
  void Close() {
    for (auto* a : annots) PD(PDAnnotRelease)(a);
    annots.clear();
    if (page) PD(PDPageRelease)(page);
    page = nullptr;
    if (doc) PD(PDDocClose)(doc);
    doc = nullptr;
  }
};

std::wstring Title(_PDAnnotRec* a) {
  uint32_t n = 0;
  PD(PDMarkupAnnotGetTitle)(a, nullptr, 0, &n);
  std::wstring text(n, L'\0');
  EXPECT_EQ(PD(PDMarkupAnnotGetTitle)(a, text.data(), n, &n), PDResultOK);
  return text;
}

std::wstring Subject(_PDAnnotRec* a) {
  uint32_t n = 0;
  PD(PDMarkupAnnotGetSubject)(a, nullptr, 0, &n);
  std::wstring text(n, L'\0');
  EXPECT_EQ(PD(PDMarkupAnnotGetSubject)(a, text.data(), n, &n), PDResultOK);
  return text;
}

json AnnotTable(const fs::path& file) {
  const ToolRun run = RunTool({ZUVI_DUMP, "annot-table", file.string()});
  EXPECT_EQ(run.status, 0) << file;
  try {
    return json::parse(run.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << file << ": " << e.what();
    return json();
  }
}

// The page's /Annots objects in order, each as qpdf --json=2 gives it.
std::vector<json> QpdfAnnots(const fs::path& file) {
  const ToolRun run = RunTool({"qpdf", "--json=2", "--json-key=qpdf", file.string()});
  EXPECT_EQ(run.status, 0) << file;
  // qpdf writes a dictionary key that is a name outside UTF-8 as its raw
  // bytes; they are escaped as in PDF before parsing.
  std::string escaped;
  for (unsigned char ch : run.out) {
    if (ch < 0x80) {
      escaped += char(ch);
      continue;
    }
    constexpr char kHex[] = "0123456789abcdef";
    escaped += '#';
    escaped += kHex[ch >> 4];
    escaped += kHex[ch & 15];
  }
  const json objects = json::parse(escaped)["qpdf"][1];
  auto resolve = [&](const json& v) -> json {
    if (v.is_string()) {
      const std::string ref = v.get<std::string>();
      const auto it = objects.find("obj:" + ref);
      return it == objects.end() ? json() : (*it)["value"];
    }
    return v;
  };
  json root = resolve(objects["trailer"]["value"]["/Root"]);
  json pages = resolve(root["/Pages"]);
  json page = resolve(pages["/Kids"][0]);
  std::vector<json> out;
  for (const auto& e : resolve(page["/Annots"])) {
    json d = resolve(e);
    d["self"] = e.is_string() ? e : json();
    out.push_back(d);
  }
  return out;
}

const json* WithSubtype(const std::vector<json>& annots, const char* subtype, size_t nth = 0) {
  for (const auto& a : annots)
    if (a.value("/Subtype", "") == std::string("/") + subtype && nth-- == 0) return &a;
  return nullptr;
}

// Pixels darker than white inside the rectangle (left, top, right, bottom
// in points) of a page rendered by pdftoppm at 72 dpi.
int InkInside(const fs::path& pdf, const SLRectF& r, int pageHeight) {
  const fs::path prefix = WorkDir() / (pdf.stem().string() + "-ppm");
  EXPECT_EQ(RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf.string(), prefix.string()})
                .status,
            0);
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  int count = 0;
  for (int y = std::max(0, int(pageHeight - r.y1) + 1); y < std::min(h, int(pageHeight - r.y2) - 1); ++y)
    for (int x = std::max(0, int(r.x1) + 1); x < std::min(w, int(r.x2) - 1); ++x) {
      const unsigned char* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 3];
      if (p[0] < 200 || p[1] < 200 || p[2] < 200) ++count;
    }
  return count;
}

}  // namespace

TEST(AnnotTable, MarkupValuesFollowTheReplyGroup) {
  Fixture1 f(Fixture("annot-chain.pdf"));
  ASSERT_NE(f.doc, nullptr);
  ASSERT_EQ(f.annots.size(), size_t(kFixtureCount));
  _PDAnnotRec* a = f.annots[kA];
  _PDAnnotRec* b = f.annots[kB];
  _PDAnnotRec* c = f.annots[kC];
  // Own titles, the head's subject and dates.
  EXPECT_EQ(Title(a), L"Alice");
  EXPECT_EQ(Title(c), L"Carol");
  EXPECT_EQ(Subject(c), L"Head");
  SLDateTime created{}, modified{};
  EXPECT_EQ(PD(PDMarkupAnnotGetCreationDate)(c, &created), PDResultOK);
  EXPECT_EQ(created.year, 2023);
  EXPECT_EQ(PD(PDAnnotGetModDate)(b, &modified), PDResultOK);
  EXPECT_EQ(modified.year, 2024);
  EXPECT_EQ(modified.second, 5);
  float opacity = 0;
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(a, &opacity), PDResultOK);
  EXPECT_FLOAT_EQ(opacity, 0.5f);
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(b, &opacity), PDResultOK);
  EXPECT_FLOAT_EQ(opacity, 1.0f);
  int32_t type = -1;
  EXPECT_EQ(PD(PDMarkupAnnotGetReplyType)(b, &type), PDResultOK);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(PD(PDMarkupAnnotGetReplyType)(a, &type), 2);
  // The popup is the head's, for every member.
  _PDAnnotRec* popup = nullptr;
  EXPECT_EQ(PD(PDMarkupAnnotGetPopup)(c, &popup), PDResultOK);
  ASSERT_NE(popup, nullptr);
  uint8_t open = 0;
  EXPECT_EQ(PD(PDPopupAnnotGetOpen)(popup, &open), PDResultOK);
  EXPECT_EQ(open, 1);
  // Markup operations on a pop-up, and pop-up ones on a square: wrong kind.
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(popup, &opacity), PDResultWrongKind);
  EXPECT_EQ(PD(PDMarkupAnnotSetTitle)(popup, L"x", 1), PDResultWrongKind);
  EXPECT_EQ(PD(PDPopupAnnotSetOpen)(a, 1), PDResultWrongKind);
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, popup), PDResultWrongKind);
  PD(PDAnnotRelease)(popup);
  _PDAnnotRec* irt = nullptr;
  EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(c, &irt), PDResultOK);
  EXPECT_TRUE(PD(PDAnnotEqual)(irt, b));
  PD(PDAnnotRelease)(irt);
  EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(a, &irt), PDResultOK);
  EXPECT_EQ(irt, nullptr);

  // A subject set through a member lands on the head; a title too, while
  // the member's own title reads on.
  EXPECT_EQ(PD(PDMarkupAnnotSetSubject)(c, L"New head", 8), PDResultOK);
  EXPECT_EQ(Subject(a), L"New head");
  EXPECT_EQ(PD(PDMarkupAnnotSetTitle)(c, L"Zed", 3), PDResultOK);
  EXPECT_EQ(Title(a), L"Zed");
  EXPECT_EQ(Title(c), L"Carol");
  EXPECT_EQ(PD(PDMarkupAnnotSetTitle)(c, nullptr, 3), PDResultInvalidArgument);

  // Cycles are refused and change nothing: to itself, and to C from A.
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, a), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, c), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(a, &irt), PDResultOK);
  EXPECT_EQ(irt, nullptr);

  // Texts out: a null buffer asks for the length (10 for titles, 0 for rich
  // contents); reply types outside 0-1 change nothing.
  uint32_t n = 99;
  EXPECT_EQ(PD(PDMarkupAnnotGetTitle)(a, nullptr, 0, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(PD(PDMarkupAnnotGetRichContents)(a, nullptr, 0, &n), PDResultOK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(PD(PDMarkupAnnotSetReplyType)(a, 5), PDResultOK);
  EXPECT_EQ(PD(PDMarkupAnnotGetReplyType)(a, &type), 2);
  EXPECT_EQ(PD(PDAnnotGetContents)(b, nullptr, 0, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 0u);
}

TEST(AnnotTable, CommonOperationsAndTheirRefusals) {
  Fixture1 f(Fixture("annot-chain.pdf"));
  ASSERT_EQ(f.annots.size(), size_t(kFixtureCount));
  _PDAnnotRec* a = f.annots[kA];
  uint32_t rgb = 0;
  EXPECT_EQ(PD(PDAnnotGetColor)(a, &rgb), PDResultOK);
  EXPECT_EQ(rgb, 0xFFFF0000u);
  wchar_t name[8] = {L'?', L'?', L'?', L'?', L'?', L'?', L'?', L'?'};
  uint32_t n = 0;
  EXPECT_EQ(PD(PDAnnotGetName)(a, name, 8, &n), PDResultOK);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(name[0], L'A');
  EXPECT_EQ(name[1], L'?');
  EXPECT_EQ(PD(PDAnnotSetName)(a, L"x", 0), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotGetName)(a, name, 8, &n), PDResultOK);
  EXPECT_EQ(n, 1u);

  // Borders: 11 dashes round-trip, 12 are refused and change nothing.
  PDAnnotBorder border{1, 2, 3, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(PD(PDAnnotSetBorder)(a, &border), PDResultOK);
  PDAnnotBorder back{};
  EXPECT_EQ(PD(PDAnnotGetBorder)(a, &back), PDResultOK);
  EXPECT_EQ(std::memcmp(&border, &back, sizeof border), 0);
  PDAnnotBorder twelve = border;
  twelve.dashCount = 12;
  EXPECT_EQ(PD(PDAnnotSetBorder)(a, &twelve), PDResultWrongKind);
  EXPECT_EQ(PD(PDAnnotGetBorder)(a, &back), PDResultOK);
  EXPECT_EQ(back.dashCount, 11u);

  // Visibility.
  uint8_t visible = 9;
  EXPECT_EQ(PD(PDAnnotSetVisible)(a, 0), PDResultOK);
  EXPECT_EQ(PD(PDAnnotGetVisible)(a, &visible), PDResultOK);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(PD(PDAnnotSetFlags)(a, 0x20), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetVisible)(a, 1), PDResultOK);
  int32_t flags = -1;
  EXPECT_EQ(PD(PDAnnotGetFlags)(a, &flags), PDResultOK);
  EXPECT_EQ(flags, 0);

  // Border styles of the square: styles 5 and -1, and 12 dashes, refused.
  PDAnnotBorderStyle style{};
  EXPECT_EQ(PD(PDSquareAnnotGetBorderStyle)(a, &style), PDResultOK);
  EXPECT_FLOAT_EQ(style.width, 2);
  EXPECT_EQ(style.style, 1);
  ASSERT_EQ(style.dashCount, 2u);
  for (int32_t bad : {5, -1}) {
    PDAnnotBorderStyle s{4, bad, 0, {}};
    EXPECT_EQ(PD(PDSquareAnnotSetBorderStyle)(a, &s), PDResultWrongKind) << bad;
  }
  PDAnnotBorderStyle longDash{1, 0, 12, {}};
  EXPECT_EQ(PD(PDSquareAnnotSetBorderStyle)(a, &longDash), PDResultWrongKind);
  EXPECT_EQ(PD(PDSquareAnnotGetBorderStyle)(a, &style), PDResultOK);
  EXPECT_FLOAT_EQ(style.width, 2);
  // Square values: differences in record order, a cloudy effect, the IC.
  SLRectF rd{};
  EXPECT_EQ(PD(PDSquareAnnotGetDifferences)(a, &rd), PDResultOK);
  EXPECT_EQ(PD(PDSquareAnnotGetDifferences)(f.annots[kB], &rd), PDResultNotFound);
  const SLRectF diffs{2, 3, 4, 5};
  EXPECT_EQ(PD(PDSquareAnnotSetDifferences)(f.annots[kB], &diffs), PDResultOK);
  EXPECT_EQ(PD(PDSquareAnnotGetDifferences)(f.annots[kB], &rd), PDResultOK);
  EXPECT_EQ(std::memcmp(&rd, &diffs, sizeof rd), 0);
  PDAnnotBorderEffect effect{};
  EXPECT_EQ(PD(PDSquareAnnotGetBorderEffect)(a, &effect), PDResultOK);
  EXPECT_EQ(effect.cloudy, 1);
  const PDAnnotBorderEffect two{2, 1};
  EXPECT_EQ(PD(PDSquareAnnotSetBorderEffect)(a, &two), PDResultOK);
  EXPECT_EQ(PD(PDSquareAnnotGetBorderEffect)(a, &effect), PDResultOK);
  EXPECT_EQ(effect.cloudy, 0);

  // The line: endings, points, and an atom that names no string.
  _PDAnnotRec* line = f.annots[kLine];
  uint32_t start = 0, end = 0;
  EXPECT_EQ(PD(PDLineAnnotGetLineEnding)(line, &start, &end), PDResultOK);
  EXPECT_EQ(start, Atom("OpenArrow"));
  EXPECT_EQ(end, Atom("None"));
  EXPECT_NE(PD(PDLineAnnotSetLineEnding)(line, 0x7FFFFFF0u, Atom("None")), PDResultOK);
  EXPECT_EQ(PD(PDLineAnnotGetLineEnding)(line, &start, &end), PDResultOK);
  EXPECT_EQ(start, Atom("OpenArrow"));
  SLPointF p{}, q{};
  EXPECT_EQ(PD(PDLineAnnotGetBoundaryPoints)(line, &p, &q), PDResultOK);
  EXPECT_FLOAT_EQ(p.x, 200);
  EXPECT_FLOAT_EQ(q.y, 200);
  EXPECT_EQ(PD(PDLineAnnotGetBorderStyle)(a, &style), PDResultWrongKind);

  // Ink strokes: indexes out of range, growing the list, copying out.
  _PDAnnotRec* ink = f.annots[kInk];
  int32_t strokes = 0;
  EXPECT_EQ(PD(PDInkAnnotGetInkPointListSize)(ink, &strokes), PDResultOK);
  ASSERT_EQ(strokes, 2);
  SLPointF points[4] = {};
  int32_t count = 0;
  for (int32_t bad : {-1, 2, INT_MAX}) EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, bad, points, 4, &count), 9);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 0, points, 2, &count), PDResultBufferTooSmall);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 0, points, 4, &count), PDResultOK);
  EXPECT_FLOAT_EQ(points[1].x, 250);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 0, nullptr, 4, &count), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointListSize)(ink, 3), PDResultOK);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 2, points, 4, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointsByIndex)(ink, 2, points, 2), PDResultOK);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 2, points + 2, 2, &count), PDResultOK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointsByIndex)(ink, 3, points, 1), PDResultIndexOutOfRange);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointsByIndex)(ink, 0, nullptr, 1), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointListSize)(ink, 0x80000000u), PDResultInvalidArgument);

  // Quads: null arrays with counts 0, 1 and 10^6.
  _PDAnnotRec* hl = f.annots[kHighlight];
  for (uint32_t k : {0u, 1u, 1000000u}) {
    EXPECT_EQ(PD(PDTextMarkupAnnotSetQuadPoints)(hl, k, nullptr), PDResultInvalidArgument) << k;
    EXPECT_EQ(PD(PDPolyLineAnnotSetVertices)(hl, nullptr, k), k ? PDResultInvalidArgument : PDResultWrongKind);
  }
  int32_t quads = 0;
  EXPECT_EQ(PD(PDTextMarkupAnnotGetNumQuads)(hl, &quads), PDResultOK);
  ASSERT_EQ(quads, 1);
  SLQuad quad{};
  EXPECT_EQ(PD(PDTextMarkupAnnotGetQuadPoints)(hl, &quad), PDResultOK);
  EXPECT_FLOAT_EQ(quad.p1.x, 200);
  EXPECT_FLOAT_EQ(quad.p1.y, 330);
  EXPECT_FLOAT_EQ(quad.p4.x, 300);
  EXPECT_FLOAT_EQ(quad.p4.y, 300);
  EXPECT_EQ(PD(PDRedactAnnotGetNumQuads)(hl, &quads), PDResultWrongKind);

  // The state name keeps its Latin-1 byte; an atom that names no string is
  // refused.
  uint32_t state = 0;
  EXPECT_EQ(PD(PDAnnotGetAppearanceState)(hl, &state), PDResultOK);
  const char* text = nullptr;
  ASSERT_EQ(SLGetStringFromAtom(state, &text), 0);
  EXPECT_EQ(std::string(text), "Caf\xE9");
  EXPECT_EQ(PD(PDAnnotSetAppearanceState)(hl, 0x7FFFFFF0u), PDResultInvalidArgument);
  uint8_t has = 0;
  EXPECT_EQ(PD(PDAnnotHasAppearance)(hl, 0, state, &has), PDResultOK);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(PD(PDAnnotHasAppearance)(hl, 7, state, &has), PDResultOK);
  EXPECT_EQ(has, 0);

  // Null arguments and null handles.
  EXPECT_EQ(PD(PDAnnotSetRect)(a, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotGetColor)(nullptr, &rgb), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(nullptr, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotGetName)(a, name, 8, nullptr), PDResultInvalidArgument);
}

TEST(AnnotTable, CreatorsAddAndSaveFullAndIncremental) {
  _PDDocRec* doc = Open(Fixture("annot-chain.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDAnnotRec* out = nullptr;
  for (const char* none : {"Polygon", "Popup", "FreeText", "Widget", "NoSuchKind"})
    EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom(none), nullptr, &out), PDResultNotFound) << none;
  EXPECT_EQ(PD(PDAnnotCreate)(doc, SL::kNoAtom, nullptr, &out), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom("Line"), nullptr, &out), PDResultInvalidArgument);
  EXPECT_EQ(out, nullptr);

  // Rectangles with reversed corners; all on a 400 x 400 page below the
  // fixture's own annotations... which sit elsewhere.
  const SLPointF ink1[] = {{310, 380}, {390, 340}};
  const PDInkList strokes[] = {{ink1, 2}};
  const PDInkAnnotCreateParams inkRec{strokes, 1, L"ink author", 0x0000FF, 3, 1};
  const PDSquareAnnotCreateParams squareRec{{390, 290, 330, 250}, 0xFF0000, L"sq"};
  const PDSquareAnnotCreateParams circleRec{{390, 240, 330, 200}, 0x00AA00, L"ci"};
  const PDLineAnnotCreateParams lineRec{{0, 0, 0, 0}, {140, 20}, {180, 80}, Atom("OpenArrow"), Atom("None"),
                                        0x000000, L"li"};
  const SLPointF vertices[] = {{330, 180}, {390, 150}, {330, 120}};
  const PDPolyLineAnnotCreateParams polyRec{{390, 185, 325, 115}, vertices, 3, 0x800080, L"po"};
  const SLQuad quad{{140, 390}, {180, 390}, {140, 360}, {180, 360}};
  const PDTextMarkupAnnotCreateParams hlRec{{180, 360, 140, 390}, &quad, 1, 0xFFFF00, L"hl"};
  const SLQuad rquad{{330, 100}, {390, 100}, {330, 70}, {390, 70}};
  const PDRedactAnnotCreateParams redactRec{{390, 70, 330, 100}, &rquad, 1, 0xFF0000, 0x000000, L"re"};
  struct Made {
    const char* subtype;
    const void* record;
    const char* reads;  // the subtype read back
    SLRectF inside;     // where pdftoppm must draw
  } made[] = {{"Ink", &inkRec, "Ink", {310, 380, 390, 340}},
              {"Square", &squareRec, "Square", {330, 290, 390, 250}},
              {"Circle", &circleRec, "Circle", {330, 240, 390, 200}},
              {"Line", &lineRec, "Line", {140, 80, 180, 20}},
              {"PolyLine", &polyRec, "PolyLine", {325, 185, 390, 115}},
              {"Highlight", &hlRec, "Highlight", {140, 390, 180, 360}},
              {"Redact", &redactRec, "Redact", {330, 100, 390, 70}}};
  std::vector<_PDAnnotRec*> handles;
  for (const auto& m : made) {
    _PDAnnotRec* a = nullptr;
    ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom(m.subtype), m.record, &a), PDResultOK) << m.subtype;
    ASSERT_NE(a, nullptr);
    uint32_t subtype = 0;
    EXPECT_EQ(PD(PDAnnotGetSubtype)(a, &subtype), PDResultOK);
    EXPECT_EQ(subtype, Atom(m.reads));
    SLRectF r{};
    EXPECT_EQ(PD(PDAnnotGetRect)(a, &r), PDResultOK);
    EXPECT_LE(r.x1, r.x2) << m.subtype;
    EXPECT_GE(r.y1, r.y2) << m.subtype;
    EXPECT_EQ(PD(PDPageAddAnnot)(page, 1000, a), PDResultOK) << m.subtype;
    handles.push_back(a);
  }
  // Notes, stamps and links wait for their model classes.
  for (const char* later : {"Text", "Stamp", "Link"})
    EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom(later), nullptr, &out), PDResultNotImplemented) << later;
  // Setters on a new one, then two saves.
  EXPECT_EQ(PD(PDMarkupAnnotSetOpacity)(handles[1], 0.75f), PDResultOK);
  EXPECT_EQ(PD(PDMarkupAnnotSetRichContents)(handles[1], L"<p>rich</p>", 11), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetContents)(handles[1], L"square text", 11), PDResultOK);
  const SLDateTime when{2025, 6, 7, 8, 9, 10, 0};
  EXPECT_EQ(PD(PDMarkupAnnotSetCreationDate)(handles[1], &when), PDResultOK);
  int32_t count = 0;
  EXPECT_EQ(PD(PDPageGetNumAnnots)(page, &count), PDResultOK);
  EXPECT_EQ(count, kFixtureCount + 7);

  const fs::path full = WorkDir() / "annot-created-full.pdf";
  const fs::path incremental = WorkDir() / "annot-created-incremental.pdf";
  fs::copy_file(Fixture("annot-chain.pdf"), incremental, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Save(doc, full, PDSaveCopy), PDResultOK);
  for (auto* a : handles) PD(PDAnnotRelease)(a);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);

  // The incremental save: the same edits on a copy opened afresh.
  {
    _PDDocRec* d2 = Open(incremental);
    ASSERT_NE(d2, nullptr);
    _PDPageRec* p2 = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(d2, 0, &p2), PDResultOK);
    for (const auto& m : made) {
      _PDAnnotRec* a = nullptr;
      ASSERT_EQ(PD(PDAnnotCreate)(d2, Atom(m.subtype), m.record, &a), PDResultOK);
      EXPECT_EQ(PD(PDPageAddAnnot)(p2, -1, a), PDResultOK);
      PD(PDAnnotRelease)(a);
    }
    EXPECT_EQ(Save(d2, incremental, PDSaveIncremental), PDResultOK);
    PD(PDPageRelease)(p2);
    PD(PDDocClose)(d2);
    EXPECT_EQ(ReadBytes(incremental).compare(0, ReadBytes(Fixture("annot-chain.pdf")).size(),
                                             ReadBytes(Fixture("annot-chain.pdf"))),
              0);
  }

  for (const fs::path& saved : {full, incremental}) {
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0) << saved;
    const json table = AnnotTable(saved);
    const json& annots = table["pages"][0]["annots"];
    ASSERT_EQ(annots.size(), size_t(kFixtureCount + 7)) << saved;
    std::vector<std::string> subtypes;
    for (const auto& a : annots) subtypes.push_back(a["subtype"].is_string() ? a["subtype"].get<std::string>() : "");
    for (const auto& m : made)
      EXPECT_NE(std::find(subtypes.begin(), subtypes.end(), m.reads), subtypes.end()) << m.reads << " in " << saved;
    const std::vector<json> objects = QpdfAnnots(saved);
    // Each new markup has its pop-up, which names it as its parent.
    for (const auto& o : objects) {
      if (!o.contains("/Popup")) continue;
      bool found = false;
      for (const auto& p : objects)
        if (p.value("self", json()) == o["/Popup"]) {
          found = true;
          EXPECT_EQ(p["/Parent"], o["self"]) << saved;
        }
      EXPECT_TRUE(found) << saved << " " << o.dump();
    }
    // A redaction is only marked: its outline may fall in the margin.
    for (const auto& m : made)
      if (std::string(m.subtype) != "Redact") {
        EXPECT_GT(InkInside(saved, m.inside, 400), 0) << m.subtype << " in " << saved;
      }
  }
  // The full save's square keeps what the setters gave it, the date to the
  // second.
  const json table = AnnotTable(full);
  bool seen = false;
  for (const auto& a : table["pages"][0]["annots"]) {
    if (a["subtype"] != "Square" || a["title"] != "sq") continue;
    seen = true;
    EXPECT_NEAR(a["opacity"].get<double>(), 0.75, 1e-6);
    EXPECT_EQ(a["richContents"], "<p>rich</p>");
    EXPECT_EQ(a["contents"], "square text");
    EXPECT_EQ(a["creationDate"], json({2025, 6, 7, 8, 9, 10, 0}));
    EXPECT_EQ(a["color"], 0xFF0000);
  }
  EXPECT_TRUE(seen);
}

TEST(AnnotTable, SettersOnLoadedAnnotationsReachAnIncrementalSave) {
  const fs::path copy = WorkDir() / "annot-setters.pdf";
  fs::copy_file(Fixture("annot-chain.pdf"), copy, fs::copy_options::overwrite_existing);
  {
    Fixture1 f(copy);
    ASSERT_EQ(f.annots.size(), size_t(kFixtureCount));
    ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
    uint8_t modified = 1;
    // The display state is never saved: nothing marked.
    EXPECT_EQ(PD(PDAnnotSetState)(f.annots[kHighlight], 1), PDResultOK);
    EXPECT_EQ(PD(PDDocIsModified)(f.doc, &modified), PDResultOK);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(PD(PDAnnotSetVisible)(f.annots[kB], 0), PDResultOK);
    EXPECT_EQ(PD(PDDocIsModified)(f.doc, &modified), PDResultOK);
    EXPECT_EQ(modified, 1);
    // The Latin-1 state read and set back, and a new one on the line.
    uint32_t state = 0;
    EXPECT_EQ(PD(PDAnnotGetAppearanceState)(f.annots[kHighlight], &state), PDResultOK);
    EXPECT_EQ(PD(PDAnnotSetAppearanceState)(f.annots[kHighlight], state), PDResultOK);
    EXPECT_EQ(PD(PDAnnotSetAppearanceState)(f.annots[kLine], Atom("Shown")), PDResultOK);
    EXPECT_EQ(PD(PDMarkupAnnotSetRichContents)(f.annots[kC], L"<b>r</b>", 8), PDResultOK);
    EXPECT_EQ(PD(PDMarkupAnnotSetRichContents)(f.annots[kA], L"<i>a</i>", 8), PDResultOK);
    const PDAnnotBorderEffect none{0, 0};
    EXPECT_EQ(PD(PDSquareAnnotSetBorderEffect)(f.annots[kA], &none), PDResultOK);
    // C now answers A directly.
    EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(f.annots[kC], f.annots[kA]), PDResultOK);
    EXPECT_EQ(PD(PDMarkupAnnotSetReplyType)(f.annots[kC], 0), PDResultOK);
    const SLPointF v[] = {{1, 1}, {2, 2}};
    EXPECT_EQ(PD(PDPolyLineAnnotSetVertices)(f.annots[kA], v, 2), PDResultWrongKind);
    EXPECT_EQ(PD(PDInkAnnotSetInkPointListSize)(f.annots[kInk], 1), PDResultOK);
    ASSERT_EQ(Save(f.doc, copy, PDSaveIncremental), PDResultOK);
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", copy.string()}).status, 0);
  const std::vector<json> objects = QpdfAnnots(copy);
  // The pop-up read, and those the model gives each markup it writes anew.
  ASSERT_GE(objects.size(), size_t(kFixtureCount + 1));
  const json* b = nullptr;
  const json* c = nullptr;
  for (const auto& o : objects) {
    if (o.value("/NM", "") == "u:B") b = &o;
    if (o.value("/NM", "") == "u:C") c = &o;
  }
  ASSERT_TRUE(b && c);
  EXPECT_EQ((*b)["/F"].get<int>() & kHidden, kHidden);
  EXPECT_EQ((*b)["/F"].get<int>() & kPrint, kPrint);
  EXPECT_EQ((*c)["/IRT"], "5 0 R");
  EXPECT_EQ((*c)["/RT"], "/R");
  EXPECT_EQ((*c)["/RC"], "u:<b>r</b>");
  const json* hl = WithSubtype(objects, "Highlight");
  const json* line = WithSubtype(objects, "Line");
  const json* ink = WithSubtype(objects, "Ink");
  ASSERT_TRUE(hl && line && ink);
  EXPECT_EQ((*hl)["/AS"], "/Caf#e9");
  EXPECT_EQ((*line)["/AS"], "/Shown");
  EXPECT_EQ((*ink)["/InkList"].size(), 1u);
  // A, edited by setters that leave the date, keeps the one the file had.
  bool sawA = false;
  for (const auto& o : objects)
    if (o.value("/NM", "") == "u:A") {
      sawA = true;
      EXPECT_EQ(o["/M"], "u:D:20240102030405Z");
      EXPECT_EQ(o["/RC"], "u:<i>a</i>");
      // The cloudy effect is gone (no /BE, or one without clouds).
      if (o.contains("/BE") && o["/BE"].is_object()) {
        EXPECT_NE(o["/BE"].value("/S", ""), "/C");
      }
    }
  EXPECT_TRUE(sawA);
}

TEST(AnnotTable, AHandleKeepsItsPageLoadedThroughAPurge) {
  const fs::path copy = WorkDir() / "annot-purge.pdf";
  fs::copy_file(Fixture("annot-chain.pdf"), copy, fs::copy_options::overwrite_existing);
  _PDDocRec* doc = Open(copy);
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDAnnotRec* b = nullptr;
  ASSERT_EQ(PD(PDPageGetAnnot)(page, kB, &b), PDResultOK);
  // Load the page's content so that a purge would drop it.
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  ASSERT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetContents)(b, L"kept", 4), PDResultOK);
  ASSERT_EQ(Save(doc, copy, PDSaveIncremental), PDResultOK);
  ASSERT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetContents)(b, L"again", 5), PDResultOK);
  ASSERT_EQ(Save(doc, copy, PDSaveIncremental), PDResultOK);
  PD(PDAnnotRelease)(b);
  PD(PDDocClose)(doc);
  bool found = false;
  for (const auto& o : QpdfAnnots(copy))
    if (o.value("/NM", "") == "u:B") {
      found = true;
      EXPECT_EQ(o["/Contents"], "u:again");
    }
  EXPECT_TRUE(found);
}

TEST(AnnotTable, RemovingTheMiddleOfAReplyChainRelinksIt) {
  for (bool byIndex : {false, true}) {
    const fs::path copy = WorkDir() / (byIndex ? "annot-remove-index.pdf" : "annot-remove-handle.pdf");
    fs::copy_file(Fixture("annot-chain.pdf"), copy, fs::copy_options::overwrite_existing);
    {
      Fixture1 f(copy);
      ASSERT_EQ(f.annots.size(), size_t(kFixtureCount));
      uint32_t positions[4] = {};
      int32_t n = 0;
      EXPECT_EQ(PD(PDPageGetMarkupAnnotIndexesInReplyTo)(f.page, f.annots[kA], positions, 4, &n), PDResultOK);
      ASSERT_EQ(n, 1);
      EXPECT_EQ(positions[0], 1u);
      EXPECT_EQ(PD(PDPageGetMarkupAnnotIndexesInReplyTo)(f.page, f.annots[kA], nullptr, 0, &n),
                PDResultBufferTooSmall);
      if (byIndex) {
        EXPECT_EQ(PD(PDPageRemoveAnnotByIndex)(f.page, kB), PDResultOK);
        EXPECT_EQ(PD(PDPageRemoveAnnotByIndex)(f.page, 100), PDResultIndexOutOfRange);
      } else {
        EXPECT_EQ(PD(PDPageRemoveAnnot)(f.page, f.annots[kB]), PDResultOK);
        // Removed twice: refused.
        EXPECT_EQ(PD(PDPageRemoveAnnot)(f.page, f.annots[kB]), PDResultInvalidArgument);
      }
      int32_t count = 0;
      EXPECT_EQ(PD(PDPageGetNumAnnots)(f.page, &count), PDResultOK);
      EXPECT_EQ(count, kFixtureCount - 1);
      int32_t index = 0;
      EXPECT_EQ(PD(PDPageGetAnnotIndex)(f.page, f.annots[kB], &index), PDResultNotFound);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(PD(PDPageGetAnnotIndex)(f.page, f.annots[kC], &index), PDResultOK);
      EXPECT_EQ(index, 1);
      _PDAnnotRec* irt = nullptr;
      EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(f.annots[kC], &irt), PDResultOK);
      EXPECT_TRUE(PD(PDAnnotEqual)(irt, f.annots[kA]));
      PD(PDAnnotRelease)(irt);
      // Positions count the whole markup list, the removed one included: it
      // still answers A, and C now does too.
      EXPECT_EQ(PD(PDPageGetMarkupAnnotIndexesInReplyTo)(f.page, f.annots[kA], positions, 4, &n), PDResultOK);
      ASSERT_EQ(n, 2);
      EXPECT_EQ(positions[0], 1u);
      EXPECT_EQ(positions[1], 2u);
      // Markup operations on a link-less, widget-less list still refuse
      // other kinds; a refresh past the end is passed over.
      const uint32_t past[] = {1000};
      EXPECT_EQ(PD(PDPageRefreshMarkupAnnotInReplyTo)(f.page, f.annots[kA], past, 1), PDResultOK);
      EXPECT_EQ(PD(PDPageRefreshMarkupAnnotInReplyTo)(f.page, f.annots[kA], past, 0xFFFFFFFFu),
                PDResultInvalidArgument);
      ASSERT_EQ(Save(f.doc, copy, PDSaveIncremental), PDResultOK);
    }
    EXPECT_EQ(RunTool({"qpdf", "--check", copy.string()}).status, 0);
    const std::vector<json> objects = QpdfAnnots(copy);
    bool sawC = false;
    for (const auto& o : objects) {
      EXPECT_NE(o.value("/NM", ""), "u:B") << byIndex;
      if (o.value("/NM", "") == "u:C") {
        sawC = true;
        EXPECT_EQ(o["/IRT"], "5 0 R") << byIndex;
      }
    }
    EXPECT_TRUE(sawC);
  }
}

TEST(AnnotTable, ALongReplyChainAndAFileCycleEnd) {
  _PDDocRec* doc = Open(Fixture("annot-chain.pdf"));
  ASSERT_NE(doc, nullptr);
  constexpr int kChain = 10000;
  const PDSquareAnnotCreateParams rec{{0, 0, 10, 10}, 0, L"x"};
  std::vector<_PDAnnotRec*> chain;
  for (int i = 0; i < kChain; ++i) {
    _PDAnnotRec* a = nullptr;
    ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom("Square"), &rec, &a), PDResultOK);
    if (!chain.empty()) {
      ASSERT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, chain.back()), PDResultOK);
    }
    chain.push_back(a);
  }
  // The head is reached from the far end, and closing the chain is refused.
  EXPECT_EQ(PD(PDMarkupAnnotSetSubject)(chain.back(), L"deep", 4), PDResultOK);
  EXPECT_EQ(Subject(chain.front()), L"deep");
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(chain.front(), chain.back()), PDResultInvalidArgument);
  for (auto* a : chain) PD(PDAnnotRelease)(a);
  PD(PDDocClose)(doc);
}

TEST(AnnotTable, AnnotationsKeptAsReadRefuseEdits) {
  // A link is only drawn: a save would write it back as read.
  Fixture1 f(fs::path(ORLO_CORPUS_DIR) / "pdfium" / "links_highlights_annots.pdf");
  _PDAnnotRec* link = nullptr;
  for (auto* a : f.annots) {
    uint32_t subtype = 0;
    EXPECT_EQ(PD(PDAnnotGetSubtype)(a, &subtype), PDResultOK);
    if (subtype == SL::kNoAtom) link = a;
  }
  ASSERT_NE(link, nullptr);
  int32_t flags = 0;
  EXPECT_EQ(PD(PDAnnotGetFlags)(link, &flags), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetFlags)(link, flags ^ kHidden), PDResultNotImplemented);
  EXPECT_EQ(PD(PDAnnotSetContents)(link, L"x", 1), PDResultNotImplemented);
  int32_t now = 0;
  EXPECT_EQ(PD(PDAnnotGetFlags)(link, &now), PDResultOK);
  EXPECT_EQ(now, flags);
  uint8_t modified = 1;
  ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetVisible)(link, 0), PDResultNotImplemented);
  EXPECT_EQ(PD(PDDocIsModified)(f.doc, &modified), PDResultOK);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(PD(PDMarkupAnnotSetOpacity)(link, 0.5f), PDResultWrongKind);
}

TEST(AnnotTable, AReplyCycleReadFromAFileEnds) {
  const fs::path copy = WorkDir() / "annot-cycle.pdf";
  fs::copy_file(Fixture("annot-cycle.pdf"), copy, fs::copy_options::overwrite_existing);
  {
    Fixture1 f(copy);
    ASSERT_EQ(f.annots.size(), 2u);
    // Every walk along the links ends; the cycle is not closed again.
    EXPECT_FALSE(Subject(f.annots[0]).empty());
    EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(f.annots[1], f.annots[0]), PDResultInvalidArgument);
    uint32_t positions[2] = {};
    int32_t n = 0;
    EXPECT_EQ(PD(PDPageGetMarkupAnnotIndexesInReplyTo)(f.page, f.annots[0], positions, 2, &n), PDResultOK);
    EXPECT_EQ(n, 1);
    // Removing one leaves the other answering nothing, not itself.
    EXPECT_EQ(PD(PDPageRemoveAnnot)(f.page, f.annots[0]), PDResultOK);
    _PDAnnotRec* irt = f.annots[0];
    EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(f.annots[1], &irt), PDResultOK);
    EXPECT_EQ(irt, nullptr);
    ASSERT_EQ(Save(f.doc, copy, PDSaveIncremental), PDResultOK);
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", copy.string()}).status, 0);
  EXPECT_EQ(AnnotTable(copy)["pages"][0]["annots"].size(), 1u);
  for (const auto& o : QpdfAnnots(copy))
    if (o.value("/NM", "") == "u:Q") {
      EXPECT_FALSE(o.contains("/IRT")) << o.dump();
    }
}

TEST(AnnotTable, HandlesAfterTheDocumentIsGone) {
  _PDDocRec* doc = Open(Fixture("annot-chain.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDAnnotRec* a = nullptr;
  const PDSquareAnnotCreateParams rec{{0, 0, 10, 10}, 0, L"x"};
  ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom("Square"), &rec, &a), PDResultOK);
  PD(PDDocClose)(doc);
  float opacity = 0;
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(a, &opacity), PDResultMissingObject);
  EXPECT_EQ(PD(PDAnnotSetColor)(a, 0), PDResultMissingObject);
  EXPECT_EQ(PD(PDSquareAnnotSetInteriorColor)(a, nullptr), PDResultMissingObject);
  EXPECT_TRUE(PD(PDAnnotEqual)(a, a));
  PD(PDAnnotRelease)(a);
}

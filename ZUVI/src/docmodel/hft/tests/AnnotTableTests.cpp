// Annotations through the document table: the common, markup and subtype
// operations on a fixture whose page holds a reply group, creating and
// adding annotations, saves checked with qpdf and pdftoppm, the page list's
// removals and reply chains, and arguments that must be refused.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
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
// Bits of the annotation flags as PDF numbers them in /F. The tests use them both on the table's
// flag values and on the /F entry that qpdf prints.
constexpr int32_t kHidden = 2;
constexpr int32_t kPrint = 4;

// Uses EXPECT, not ASSERT, because the function returns a value: a failure is recorded with the
// name, and the test goes on with whatever the atom then holds.
uint32_t Atom(const char* name) {
  uint32_t atom = SL::kNoAtom;
  EXPECT_EQ(SLGetAtomFromString(name, &atom), 0) << name;
  return atom;
}

// Opens a document, its first page and a handle for each annotation the page lists, and owns them
// until Close. Handles sit in page order, so the FixtureIndex values index annots directly when
// the file is annot-chain.pdf.
struct Fixture1 {
  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
  std::vector<_PDAnnotRec*> annots;

  explicit Fixture1(const fs::path& path) {
    doc = Open(path);
    // A file that does not open leaves page null and annots empty. Tests therefore assert on doc
    // or on the number of handles before using one.
    if (!doc) return;
    EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    int32_t count = 0;
    EXPECT_EQ(PD(PDPageGetNumAnnots)(page, &count), PDResultOK);
    for (int32_t k = 0; k < count; ++k) {
      _PDAnnotRec* a = nullptr;
      EXPECT_EQ(PD(PDPageGetAnnot)(page, k, &a), PDResultOK);
      // Stored even when the call failed, so that later handles keep their page positions.
      annots.push_back(a);
    }
  }
  ~Fixture1() { Close(); }
  // Releases the annotations, then the page, then closes the document. Each member is emptied
  // afterwards, so the destructor may run after an explicit Close without releasing anything
  // twice.
  void Close() {
    for (auto* a : annots) PD(PDAnnotRelease)(a);
    annots.clear();
    if (page) PD(PDPageRelease)(page);
    page = nullptr;
    if (doc) PD(PDDocClose)(doc);
    doc = nullptr;
  }
};

// Two calls: the first, with a null buffer, asks for the length, and its result is ignored because
// a length query answers PDResultBufferTooSmall. The second gets a buffer of exactly that many
// characters, with no room for a terminator.
std::wstring Title(_PDAnnotRec* a) {
  uint32_t n = 0;
  PD(PDMarkupAnnotGetTitle)(a, nullptr, 0, &n);
  std::wstring text(n, L'\0');
  EXPECT_EQ(PD(PDMarkupAnnotGetTitle)(a, text.data(), n, &n), PDResultOK);
  return text;
}

// Same two calls as Title. For a member of a reply group the text that comes back is the head's,
// which the group test relies on.
std::wstring Subject(_PDAnnotRec* a) {
  uint32_t n = 0;
  PD(PDMarkupAnnotGetSubject)(a, nullptr, 0, &n);
  std::wstring text(n, L'\0');
  EXPECT_EQ(PD(PDMarkupAnnotGetSubject)(a, text.data(), n, &n), PDResultOK);
  return text;
}

// Runs the project's dump tool on a saved file, so the result is read by a fresh process and not
// from the document still in memory. Output that is no JSON is reported as a failure naming the
// file, and a null value is returned.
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
  // A second, independent reader: what it prints shows the objects as they stand in the file,
  // whatever the library's own reader makes of them.
  const ToolRun run = RunTool({"qpdf", "--json=2", "--json-key=qpdf", file.string()});
  EXPECT_EQ(run.status, 0) << file;
  // qpdf writes a dictionary key that is a name outside UTF-8 as its raw
  // bytes; they are escaped as in PDF before parsing.
  std::string escaped;
  // The JSON parser refuses bytes that are not UTF-8, so each byte from 0x80 up becomes '#' and
  // two hex digits. Byte 0xE9 gives 'e' (0xE9 >> 4 is 14) and '9', so the name Caf\xE9 is later
  // compared as "/Caf#e9".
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
  // In qpdf's second JSON format the "qpdf" array holds a header first and the object table
  // second.
  const json objects = json::parse(escaped)["qpdf"][1];
  // Follows one reference: "5 0 R" is looked up as "obj:5 0 R". A value that is not a string is
  // taken as a direct object and returned as it is. A string without an entry gives null, so this
  // fits places that hold a reference or a direct object, not names.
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
  // Takes the first kid of the page tree's root as the page, so a file checked this way must have
  // its annotated page directly there.
  json page = resolve(pages["/Kids"][0]);
  std::vector<json> out;
  for (const auto& e : resolve(page["/Annots"])) {
    json d = resolve(e);
    // The added "self" entry keeps the annotation's own reference. With it, /Popup and /Parent
    // links can be compared as strings; an annotation written directly into the array gets null.
    d["self"] = e.is_string() ? e : json();
    out.push_back(d);
  }
  return out;
}

// nth counts from 0 among annotations of that subtype: the decrement stands after &&, so it runs
// on matches alone. With nth 1 the first match lowers it to 0 and the second is returned. The
// pointer leads into the caller's vector, which must outlive it.
const json* WithSubtype(const std::vector<json>& annots, const char* subtype, size_t nth = 0) {
  for (const auto& a : annots)
    if (a.value("/Subtype", "") == std::string("/") + subtype && nth-- == 0) return &a;
  return nullptr;
}

// Pixels darker than white inside the rectangle (left, top, right, bottom
// in points) of a page rendered by pdftoppm at 72 dpi.
int InkInside(const fs::path& pdf, const SLRectF& r, int pageHeight) {
  // The image is named after the PDF's stem, so pictures of differently named saves do not
  // overwrite each other.
  const fs::path prefix = WorkDir() / (pdf.stem().string() + "-ppm");
  EXPECT_EQ(RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf.string(), prefix.string()})
                .status,
            0);
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  // A binary PPM starts with the magic, width, height and largest value, followed by one
  // white-space byte. The get() below swallows that byte; without it each pixel would be read one
  // byte off.
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  int count = 0;
  // PDF counts y upwards and the image downwards, hence pageHeight - y. The rectangle is shrunk by
  // a pixel on each side and cut to the image. For {330, 290, 390, 250} on a 400 point page, rows
  // 111 to 148 and columns 331 to 388 are looked at.
  for (int y = std::max(0, int(pageHeight - r.y1) + 1); y < std::min(h, int(pageHeight - r.y2) - 1); ++y)
    for (int x = std::max(0, int(r.x1) + 1); x < std::min(w, int(r.x2) - 1); ++x) {
      const unsigned char* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 3];
      // One channel below 200 is enough, so light but coloured marks count too: a yellow highlight
      // is found by its low blue.
      if (p[0] < 200 || p[1] < 200 || p[2] < 200) ++count;
    }
  return count;
}

}  // namespace

// In the fixture C answers B and B answers A, as one group. The test separates what each member
// owns (title, opacity, the annotation it answers) from what is read and written at the group's
// head (subject, pop-up, and the title when set).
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
  // Opacity is each member's own: the variable still holds A's 0.5 here, so reading 1.0 shows that
  // B's value was written.
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(b, &opacity), PDResultOK);
  EXPECT_FLOAT_EQ(opacity, 1.0f);
  int32_t type = -1;
  // B is a group member and reports type 1. A answers nothing, and the same call on it does not
  // return PDResultOK.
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
  // The kind of the second argument is checked as well: a markup annotation cannot answer a
  // pop-up.
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, popup), PDResultWrongKind);
  PD(PDAnnotRelease)(popup);
  // The link goes one step, to B, not to the head. For A, which answers nothing, the result is OK
  // with a null handle, so null here is an answer and not an error.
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
  // A null text with a length above 0 is an argument error, not a request to clear the title.
  EXPECT_EQ(PD(PDMarkupAnnotSetTitle)(c, nullptr, 3), PDResultInvalidArgument);

  // Cycles are refused and change nothing: to itself, and to C from A.
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, a), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(a, c), PDResultInvalidArgument);
  // Reads the link back after both refusals: A still answers nothing.
  EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(a, &irt), PDResultOK);
  EXPECT_EQ(irt, nullptr);

  // Texts out: a null buffer asks for the length (10 for titles, 0 for rich
  // contents); reply types outside 0-1 change nothing.
  uint32_t n = 99;
  EXPECT_EQ(PD(PDMarkupAnnotGetTitle)(a, nullptr, 0, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(PD(PDMarkupAnnotGetRichContents)(a, nullptr, 0, &n), PDResultOK);
  EXPECT_EQ(n, 0u);
  // Out-of-range types are accepted and ignored, so the result code does not show it. Reading the
  // type of A back gives the same answer as before.
  EXPECT_EQ(PD(PDMarkupAnnotSetReplyType)(a, 5), PDResultOK);
  EXPECT_EQ(PD(PDMarkupAnnotGetReplyType)(a, &type), 2);
  // Contents follow the rule for titles: a null buffer gets BufferTooSmall even when the length is
  // 0, whereas rich contents answer OK. A caller has to look at the length and not at the code
  // alone.
  EXPECT_EQ(PD(PDAnnotGetContents)(b, nullptr, 0, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 0u);
}

// Walks one open document through the setters and getters of each subtype. The usual pattern is a
// refused call followed by a read of the old value, which proves that the refusal came before any
// change. Later steps use values set by earlier ones, so their order matters.
TEST(AnnotTable, CommonOperationsAndTheirRefusals) {
  Fixture1 f(Fixture("annot-chain.pdf"));
  ASSERT_EQ(f.annots.size(), size_t(kFixtureCount));
  _PDAnnotRec* a = f.annots[kA];
  uint32_t rgb = 0;
  EXPECT_EQ(PD(PDAnnotGetColor)(a, &rgb), PDResultOK);
  EXPECT_EQ(rgb, 0xFFFF0000u);
  // Filled with question marks so that the second character shows whether a terminator was
  // written: after the one-letter name A it is still a question mark.
  wchar_t name[8] = {L'?', L'?', L'?', L'?', L'?', L'?', L'?', L'?'};
  uint32_t n = 0;
  EXPECT_EQ(PD(PDAnnotGetName)(a, name, 8, &n), PDResultOK);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(name[0], L'A');
  EXPECT_EQ(name[1], L'?');
  // An empty name is refused, and the old one, of length 1, is still there.
  EXPECT_EQ(PD(PDAnnotSetName)(a, L"x", 0), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotGetName)(a, name, 8, &n), PDResultOK);
  EXPECT_EQ(n, 1u);

  // Borders: 11 dashes round-trip, 12 are refused and change nothing.
  PDAnnotBorder border{1, 2, 3, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(PD(PDAnnotSetBorder)(a, &border), PDResultOK);
  PDAnnotBorder back{};
  EXPECT_EQ(PD(PDAnnotGetBorder)(a, &back), PDResultOK);
  // Compares the whole record, so the radii, the width, the count and each of the eleven dashes
  // must come back unchanged.
  EXPECT_EQ(std::memcmp(&border, &back, sizeof border), 0);
  PDAnnotBorder twelve = border;
  twelve.dashCount = 12;
  // Too many dashes are refused outright with PDResultWrongKind, a code used here for bad record
  // values as well as for the wrong annotation. Widget borders differ: their setter cuts the count
  // to ten.
  EXPECT_EQ(PD(PDAnnotSetBorder)(a, &twelve), PDResultWrongKind);
  EXPECT_EQ(PD(PDAnnotGetBorder)(a, &back), PDResultOK);
  EXPECT_EQ(back.dashCount, 11u);

  // Visibility.
  uint8_t visible = 9;
  EXPECT_EQ(PD(PDAnnotSetVisible)(a, 0), PDResultOK);
  EXPECT_EQ(PD(PDAnnotGetVisible)(a, &visible), PDResultOK);
  EXPECT_EQ(visible, 0);
  // Replaces the flags with 0x20 alone, the PDF bit that keeps an annotation off the screen.
  // Making it visible has to clear this bit too, not just the hidden one, hence the flags of 0 at
  // the end.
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
  // One past the last style and one below the first. The width of 4 would show up in the read
  // below if either record had been taken.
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
  // A square without differences answers NotFound, so absence is not reported as a rectangle of
  // zeros. After the set on the same square, the four values come back in record order.
  EXPECT_EQ(PD(PDSquareAnnotGetDifferences)(f.annots[kB], &rd), PDResultNotFound);
  const SLRectF diffs{2, 3, 4, 5};
  EXPECT_EQ(PD(PDSquareAnnotSetDifferences)(f.annots[kB], &diffs), PDResultOK);
  EXPECT_EQ(PD(PDSquareAnnotGetDifferences)(f.annots[kB], &rd), PDResultOK);
  EXPECT_EQ(std::memcmp(&rd, &diffs, sizeof rd), 0);
  PDAnnotBorderEffect effect{};
  EXPECT_EQ(PD(PDSquareAnnotGetBorderEffect)(a, &effect), PDResultOK);
  EXPECT_EQ(effect.cloudy, 1);
  // The record {2, 1} is accepted, yet the effect reads back as not cloudy, where the file's own
  // effect read 1.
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
  // The exact code is left open; what counts is that the call fails and that the start ending,
  // read again below, is still OpenArrow.
  EXPECT_NE(PD(PDLineAnnotSetLineEnding)(line, 0x7FFFFFF0u, Atom("None")), PDResultOK);
  EXPECT_EQ(PD(PDLineAnnotGetLineEnding)(line, &start, &end), PDResultOK);
  EXPECT_EQ(start, Atom("OpenArrow"));
  SLPointF p{}, q{};
  EXPECT_EQ(PD(PDLineAnnotGetBoundaryPoints)(line, &p, &q), PDResultOK);
  EXPECT_FLOAT_EQ(p.x, 200);
  EXPECT_FLOAT_EQ(q.y, 200);
  // A square has a border style, but not through the line's function: each subtype's getter checks
  // its own kind.
  EXPECT_EQ(PD(PDLineAnnotGetBorderStyle)(a, &style), PDResultWrongKind);

  // Ink strokes: indexes out of range, growing the list, copying out.
  _PDAnnotRec* ink = f.annots[kInk];
  int32_t strokes = 0;
  EXPECT_EQ(PD(PDInkAnnotGetInkPointListSize)(ink, &strokes), PDResultOK);
  ASSERT_EQ(strokes, 2);
  SLPointF points[4] = {};
  int32_t count = 0;
  // The ink has strokes 0 and 1, so 2 is the first index past the end. INT_MAX would expose an
  // index check that adds before it compares.
  for (int32_t bad : {-1, 2, INT_MAX}) EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, bad, points, 4, &count), 9);
  // Stroke 0 has three points. Room for two is refused, and count still tells how many are needed.
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 0, points, 2, &count), PDResultBufferTooSmall);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 0, points, 4, &count), PDResultOK);
  EXPECT_FLOAT_EQ(points[1].x, 250);
  // A null buffer with a stated capacity of 4 is an argument error, not a question about the
  // length.
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 0, nullptr, 4, &count), PDResultInvalidArgument);
  // Growing the list from 2 to 3 adds an empty stroke at index 2, which is why the read that
  // follows succeeds with a count of 0.
  EXPECT_EQ(PD(PDInkAnnotSetInkPointListSize)(ink, 3), PDResultOK);
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 2, points, 4, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointsByIndex)(ink, 2, points, 2), PDResultOK);
  // Reads into the second half of the array, so the points just written from the first half are
  // not overwritten by their own copy.
  EXPECT_EQ(PD(PDInkAnnotGetInkPointsByIndex)(ink, 2, points + 2, 2, &count), PDResultOK);
  EXPECT_EQ(count, 2);
  // Setting points does not grow the list: index 3 stays out of range until the size is raised.
  EXPECT_EQ(PD(PDInkAnnotSetInkPointsByIndex)(ink, 3, points, 1), PDResultIndexOutOfRange);
  EXPECT_EQ(PD(PDInkAnnotSetInkPointsByIndex)(ink, 0, nullptr, 1), PDResultInvalidArgument);
  // The size is passed unsigned, and 0x80000000 is the first value that does not fit the signed
  // count the getter reports.
  EXPECT_EQ(PD(PDInkAnnotSetInkPointListSize)(ink, 0x80000000u), PDResultInvalidArgument);

  // Quads: null arrays with counts 0, 1 and 10^6.
  _PDAnnotRec* hl = f.annots[kHighlight];
  for (uint32_t k : {0u, 1u, 1000000u}) {
    // A null array is refused whatever the count. The polyline call on a highlight shows the order
    // of checks: null with a count above 0 fails as an argument before the kind is looked at,
    // while null with 0 passes that test and then fails on the kind.
    EXPECT_EQ(PD(PDTextMarkupAnnotSetQuadPoints)(hl, k, nullptr), PDResultInvalidArgument) << k;
    EXPECT_EQ(PD(PDPolyLineAnnotSetVertices)(hl, nullptr, k), k ? PDResultInvalidArgument : PDResultWrongKind);
  }
  int32_t quads = 0;
  EXPECT_EQ(PD(PDTextMarkupAnnotGetNumQuads)(hl, &quads), PDResultOK);
  ASSERT_EQ(quads, 1);
  SLQuad quad{};
  EXPECT_EQ(PD(PDTextMarkupAnnotGetQuadPoints)(hl, &quad), PDResultOK);
  // Shows the corner order of a quadrilateral: p1 is the upper left at (200, 330) and p4 the lower
  // right at (300, 300).
  EXPECT_FLOAT_EQ(quad.p1.x, 200);
  EXPECT_FLOAT_EQ(quad.p1.y, 330);
  EXPECT_FLOAT_EQ(quad.p4.x, 300);
  EXPECT_FLOAT_EQ(quad.p4.y, 300);
  EXPECT_EQ(PD(PDRedactAnnotGetNumQuads)(hl, &quads), PDResultWrongKind);

  // The state name keeps its Latin-1 byte; an atom that names no string is
  // refused.
  uint32_t state = 0;
  // The atom is read from the file's state name and turned back to bytes, which must still be one
  // byte 0xE9 and not its two-byte UTF-8 form.
  EXPECT_EQ(PD(PDAnnotGetAppearanceState)(hl, &state), PDResultOK);
  const char* text = nullptr;
  ASSERT_EQ(SLGetStringFromAtom(state, &text), 0);
  EXPECT_EQ(std::string(text), "Caf\xE9");
  EXPECT_EQ(PD(PDAnnotSetAppearanceState)(hl, 0x7FFFFFF0u), PDResultInvalidArgument);
  uint8_t has = 0;
  EXPECT_EQ(PD(PDAnnotHasAppearance)(hl, 0, state, &has), PDResultOK);
  EXPECT_EQ(has, 1);
  // An appearance kind that does not exist is no error: the answer is OK with has 0. Since has was
  // 1 before, the 0 must have been written.
  EXPECT_EQ(PD(PDAnnotHasAppearance)(hl, 7, state, &has), PDResultOK);
  EXPECT_EQ(has, 0);

  // Null arguments and null handles.
  EXPECT_EQ(PD(PDAnnotSetRect)(a, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotGetColor)(nullptr, &rgb), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDMarkupAnnotGetOpacity)(nullptr, nullptr), PDResultInvalidArgument);
  // The size pointer is required even though the buffer given is large enough.
  EXPECT_EQ(PD(PDAnnotGetName)(a, name, 8, nullptr), PDResultInvalidArgument);
}

// Creates one annotation of each subtype from a table of records, edits one, and saves twice: a
// full copy, and an incremental save into a second file where the same records are used again.
// Both results then go through qpdf, the dump tool and a rendering.
TEST(AnnotTable, CreatorsAddAndSaveFullAndIncremental) {
  _PDDocRec* doc = Open(Fixture("annot-chain.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDAnnotRec* out = nullptr;
  for (const char* none : {"Polygon", "Popup", "FreeText", "Widget", "NoSuchKind"})
    EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom(none), nullptr, &out), PDResultNotFound) << none;
  // No atom at all is a bad argument, whereas an atom for a subtype the creator does not make is
  // NotFound. A line needs its record, so null is refused there.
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
  // The line's rectangle is left at zeros. The drawing check below uses the box of its end points,
  // (140, 20) to (180, 80), so the line must be drawn there regardless of the record's rectangle.
  const PDLineAnnotCreateParams lineRec{{0, 0, 0, 0}, {140, 20}, {180, 80}, Atom("OpenArrow"), Atom("None"),
                                        0x000000, L"li"};
  const SLPointF vertices[] = {{330, 180}, {390, 150}, {330, 120}};
  const PDPolyLineAnnotCreateParams polyRec{{390, 185, 325, 115}, vertices, 3, 0x800080, L"po"};
  const SLQuad quad{{140, 390}, {180, 390}, {140, 360}, {180, 360}};
  const PDTextMarkupAnnotCreateParams hlRec{{180, 360, 140, 390}, &quad, 1, 0xFFFF00, L"hl"};
  const SLQuad rquad{{330, 100}, {390, 100}, {330, 70}, {390, 70}};
  const PDRedactAnnotCreateParams redactRec{{390, 70, 330, 100}, &rquad, 1, 0xFF0000, 0x000000, L"re"};
  // One row per subtype, used for creating, for reading back and for the drawing check. The
  // records are plain locals that point at local arrays, so they stay valid for the second
  // document too.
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
    // The record's corners may come in any order, but the rectangle read back runs from upper left
    // to lower right: the square given as {390, 290, 330, 250} must have x1 at most x2 and y1 at
    // least y2.
    SLRectF r{};
    EXPECT_EQ(PD(PDAnnotGetRect)(a, &r), PDResultOK);
    EXPECT_LE(r.x1, r.x2) << m.subtype;
    EXPECT_GE(r.y1, r.y2) << m.subtype;
    // Index 1000 is far past the end and is accepted. The handles are kept in table order, so
    // handles[1] below is the square.
    EXPECT_EQ(PD(PDPageAddAnnot)(page, 1000, a), PDResultOK) << m.subtype;
    handles.push_back(a);
  }
  // A link: its action, destination, quadrilaterals and border style.
  PDLinkAnnotCreateParams linkRec{{10, 300, 110, 280}, nullptr, 2, 4, 12, {}, 7, 0xFF0000};
  EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom("Link"), &linkRec, &out), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom("Link"), nullptr, &out), PDResultInvalidArgument);
  // The same record with 12 dashes was refused above; with two it is taken, so the count was the
  // reason.
  linkRec.dashCount = 2;
  linkRec.dashes[0] = linkRec.dashes[1] = 4;
  _PDAnnotRec* link = nullptr;
  ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom("Link"), &linkRec, &link), PDResultOK);
  uint32_t linkType = 0;
  EXPECT_EQ(PD(PDAnnotGetSubtype)(link, &linkType), PDResultOK);
  EXPECT_EQ(linkType, Atom("Link"));
  PDAnnotBorderStyle style{};
  EXPECT_EQ(PD(PDLinkAnnotGetBorderStyle)(link, &style), PDResultOK);
  EXPECT_EQ(style.width, 2.0f);
  EXPECT_EQ(style.style, 4);
  EXPECT_EQ(style.dashCount, 2u);
  _PDActionRec* action = nullptr;
  // A link without an action answers OK and null, and removing an action that is not there
  // succeeds as well.
  EXPECT_EQ(PD(PDLinkAnnotGetAction)(link, &action), PDResultOK);
  EXPECT_EQ(action, nullptr);
  EXPECT_EQ(PD(PDLinkAnnotRemoveAction)(link), PDResultOK);
  const std::string uri = "http://example.com/l";
  _PDActionURIData uriData{uri.c_str(), uint32_t(uri.size())};
  ASSERT_EQ(PD(PDActionCreate)(doc, Atom("URI"), &action, &uriData), PDResultOK);
  EXPECT_EQ(PD(PDLinkAnnotSetAction)(link, action), PDResultOK);
  // The caller's handle is released straight after the set. The action read next comes through a
  // new handle, which proves that the link keeps the action itself.
  PD(PDActionRelease)(action);
  action = nullptr;
  EXPECT_EQ(PD(PDLinkAnnotGetAction)(link, &action), PDResultOK);
  ASSERT_NE(action, nullptr);
  uint32_t actionType = 0;
  EXPECT_EQ(PD(PDActionGetType)(action, &actionType), PDResultOK);
  EXPECT_EQ(actionType, Atom("URI"));
  PD(PDActionRelease)(action);
  _PDDestRec* dest = nullptr;
  EXPECT_EQ(PD(PDLinkAnnotGetDestination)(link, &dest), PDResultOK);
  EXPECT_EQ(dest, nullptr);
  const SLRectF fitParams{0, 0, 0, 0};
  ASSERT_EQ(PD(PDDestCreate)(doc, 2, 1, 0, &fitParams, &dest), PDResultOK);
  // Same pattern as for the action: set, release the caller's handle, then read it back from the
  // link.
  EXPECT_EQ(PD(PDLinkAnnotSetDestination)(link, dest), PDResultOK);
  PD(PDDestRelease)(dest);
  dest = nullptr;
  EXPECT_EQ(PD(PDLinkAnnotGetDestination)(link, &dest), PDResultOK);
  EXPECT_NE(dest, nullptr);
  PD(PDDestRelease)(dest);
  const SLQuad linkQuad{{10, 300}, {110, 300}, {10, 280}, {110, 280}};
  EXPECT_EQ(PD(PDLinkAnnotSetQuadPoints)(link, 1, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDLinkAnnotSetQuadPoints)(link, 1, &linkQuad), PDResultOK);
  int32_t quads = 0;
  EXPECT_EQ(PD(PDLinkAnnotGetNumQuads)(link, &quads), PDResultOK);
  EXPECT_EQ(quads, 1);
  SLQuad back{};
  EXPECT_EQ(PD(PDLinkAnnotGetQuadPoints)(link, &back), PDResultOK);
  EXPECT_EQ(back.p1.x, 10.0f);
  EXPECT_EQ(back.p4.y, 280.0f);
  // Style 4 was accepted at creation and 5 is refused here, which marks the end of the range. The
  // link is then given style 2, read back below.
  style.style = 5;
  EXPECT_EQ(PD(PDLinkAnnotSetBorderStyle)(link, &style), PDResultWrongKind);
  style = PDAnnotBorderStyle{1, 2, 0, {}};
  EXPECT_EQ(PD(PDLinkAnnotSetBorderStyle)(link, &style), PDResultOK);
  EXPECT_EQ(PD(PDLinkAnnotGetBorderStyle)(link, &style), PDResultOK);
  EXPECT_EQ(style.style, 2);
  // Link calls on a markup are of the wrong kind.
  EXPECT_EQ(PD(PDLinkAnnotGetNumQuads)(handles[0], &quads), PDResultWrongKind);
  EXPECT_EQ(PD(PDPageAddAnnot)(page, 1000, link), PDResultOK);
  handles.push_back(link);
  // Setters on a new one, then two saves.
  EXPECT_EQ(PD(PDMarkupAnnotSetOpacity)(handles[1], 0.75f), PDResultOK);
  EXPECT_EQ(PD(PDMarkupAnnotSetRichContents)(handles[1], L"<p>rich</p>", 11), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetContents)(handles[1], L"square text", 11), PDResultOK);
  const SLDateTime when{2025, 6, 7, 8, 9, 10, 0};
  EXPECT_EQ(PD(PDMarkupAnnotSetCreationDate)(handles[1], &when), PDResultOK);
  int32_t count = 0;
  EXPECT_EQ(PD(PDPageGetNumAnnots)(page, &count), PDResultOK);
  // Seven annotations from the table and the link. The pop-ups that come with new markups are not
  // part of this count, though they appear in the saved file's /Annots.
  EXPECT_EQ(count, kFixtureCount + 8);

  const fs::path full = WorkDir() / "annot-created-full.pdf";
  const fs::path incremental = WorkDir() / "annot-created-incremental.pdf";
  // The incremental save writes into the file itself, so the fixture is copied and stays unchanged
  // for the other tests.
  fs::copy_file(Fixture("annot-chain.pdf"), incremental, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Save(doc, full, PDSaveCopy), PDResultOK);
  // Handles go before their page, and the page before the document, once the full save is written.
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
      // Index -1 appends, as a too large index did for the first document. The handle is released
      // before the save, so the page has to keep the annotation alive.
      EXPECT_EQ(PD(PDPageAddAnnot)(p2, -1, a), PDResultOK);
      PD(PDAnnotRelease)(a);
    }
    EXPECT_EQ(Save(d2, incremental, PDSaveIncremental), PDResultOK);
    PD(PDPageRelease)(p2);
    PD(PDDocClose)(d2);
    // An incremental save appends: the file must still begin with each byte of the fixture, and
    // new objects may follow only after them.
    EXPECT_EQ(ReadBytes(incremental).compare(0, ReadBytes(Fixture("annot-chain.pdf")).size(),
                                             ReadBytes(Fixture("annot-chain.pdf"))),
              0);
  }

  for (const fs::path& saved : {full, incremental}) {
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0) << saved;
    const json table = AnnotTable(saved);
    const json& annots = table["pages"][0]["annots"];
    // The full save also holds the link.
    ASSERT_EQ(annots.size(), size_t(kFixtureCount + (saved == full ? 8 : 7))) << saved;
    std::vector<std::string> subtypes;
    for (const auto& a : annots) subtypes.push_back(a["subtype"].is_string() ? a["subtype"].get<std::string>() : "");
    if (saved == full) {
      EXPECT_NE(std::find(subtypes.begin(), subtypes.end(), "Link"), subtypes.end());
    }
    for (const auto& m : made)
      EXPECT_NE(std::find(subtypes.begin(), subtypes.end(), m.reads), subtypes.end()) << m.reads << " in " << saved;
    // Checks the pop-up links in both directions: the object that /Popup refers to must be in the
    // page's list, and its /Parent must lead back to the annotation that names it.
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
        // A loose test on purpose: one dark pixel inside the expected box is enough, so it does
        // not depend on line widths or anti-aliasing.
        EXPECT_GT(InkInside(saved, m.inside, 400), 0) << m.subtype << " in " << saved;
      }
  }
  // The full save's square keeps what the setters gave it, the date to the
  // second.
  const json table = AnnotTable(full);
  bool seen = false;
  for (const auto& a : table["pages"][0]["annots"]) {
    // The fixture has squares of its own, so the new one is recognised by its title as well.
    if (a["subtype"] != "Square" || a["title"] != "sq") continue;
    seen = true;
    EXPECT_NEAR(a["opacity"].get<double>(), 0.75, 1e-6);
    EXPECT_EQ(a["richContents"], "<p>rich</p>");
    EXPECT_EQ(a["contents"], "square text");
    EXPECT_EQ(a["creationDate"], json({2025, 6, 7, 8, 9, 10, 0}));
    // The dump tool prints the colour without the opaque top byte that PDAnnotGetColor sets.
    EXPECT_EQ(a["color"], 0xFF0000);
  }
  // Guards the loop above: without this, a file that lost the square would pass with no comparison
  // made.
  EXPECT_TRUE(seen);
}

// Edits annotations read from a file, where the setters must mark the right objects for an
// incremental save to pick them up. The inner block closes the document before the external tools
// read the file.
TEST(AnnotTable, SettersOnLoadedAnnotationsReachAnIncrementalSave) {
  const fs::path copy = WorkDir() / "annot-setters.pdf";
  fs::copy_file(Fixture("annot-chain.pdf"), copy, fs::copy_options::overwrite_existing);
  {
    Fixture1 f(copy);
    ASSERT_EQ(f.annots.size(), size_t(kFixtureCount));
    // Starts from an unmodified document, so that each later reading of the flag is caused by the
    // call just before it.
    ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
    uint8_t modified = 1;
    // The display state is never saved: nothing marked.
    EXPECT_EQ(PD(PDAnnotSetState)(f.annots[kHighlight], 1), PDResultOK);
    // Paired with the next step: the display state leaves the flag at 0, and hiding B then raises
    // it to 1.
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
    // Type 0 takes C out of the group and makes it a plain reply, which the file shows as /RT /R.
    // B was a group member with type 1.
    EXPECT_EQ(PD(PDMarkupAnnotSetReplyType)(f.annots[kC], 0), PDResultOK);
    const SLPointF v[] = {{1, 1}, {2, 2}};
    // Refused for a square, in the middle of accepted edits on the same annotation; the save that
    // follows must still be valid.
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
    // qpdf marks text strings with a "u:" prefix, so the name B appears as "u:B". Objects are
    // searched by name because a save may add pop-ups between them.
    if (o.value("/NM", "") == "u:B") b = &o;
    if (o.value("/NM", "") == "u:C") c = &o;
  }
  ASSERT_TRUE(b && c);
  // Hiding sets one bit and leaves the others: the print bit that the file had must still be
  // there.
  EXPECT_EQ((*b)["/F"].get<int>() & kHidden, kHidden);
  EXPECT_EQ((*b)["/F"].get<int>() & kPrint, kPrint);
  // The reference is the literal object number of A in the fixture, which an incremental save
  // keeps. Renumbering the fixture would break this check and the one in the removal test.
  EXPECT_EQ((*c)["/IRT"], "5 0 R");
  EXPECT_EQ((*c)["/RT"], "/R");
  EXPECT_EQ((*c)["/RC"], "u:<b>r</b>");
  const json* hl = WithSubtype(objects, "Highlight");
  const json* line = WithSubtype(objects, "Line");
  const json* ink = WithSubtype(objects, "Ink");
  ASSERT_TRUE(hl && line && ink);
  // The name with its single Latin-1 byte, in the escaped form that QpdfAnnots makes of it.
  EXPECT_EQ((*hl)["/AS"], "/Caf#e9");
  EXPECT_EQ((*line)["/AS"], "/Shown");
  EXPECT_EQ((*ink)["/InkList"].size(), 1u);
  // A, edited by setters that leave the date, keeps the one the file had.
  bool sawA = false;
  for (const auto& o : objects)
    if (o.value("/NM", "") == "u:A") {
      sawA = true;
      // The date is the one in the fixture, so setting rich contents and the border effect must
      // not stamp the current time on A.
      EXPECT_EQ(o["/M"], "u:D:20240102030405Z");
      EXPECT_EQ(o["/RC"], "u:<i>a</i>");
      // The cloudy effect is gone (no /BE, or one without clouds).
      if (o.contains("/BE") && o["/BE"].is_object()) {
        EXPECT_NE(o["/BE"].value("/S", ""), "/C");
      }
    }
  EXPECT_TRUE(sawA);
}

// A free text shows its contents: new contents draw the new words, in
// the saved file as in the document.
TEST(AnnotTable, NewContentsOfAFreeTextAreWhatItShows) {
  const fs::path copy = WorkDir() / "annot-free-text.pdf";
  // Works on a copy, since the incremental save writes into the file that is open.
  fs::copy_file(Fixture("annot-free-text.pdf"), copy, fs::copy_options::overwrite_existing);
  const std::wstring words = L"Fresh words";
  {
    Fixture1 f(copy);
    ASSERT_EQ(f.annots.size(), 1u);
    ASSERT_EQ(PD(PDAnnotSetContents)(f.annots[0], words.c_str(), uint32_t(words.size())), PDResultOK);
    ASSERT_EQ(Save(f.doc, copy, PDSaveIncremental), PDResultOK);
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", copy.string()}).status, 0);
  // Text mode prints what the page draws. Changed /Contents alone would not pass: the new words
  // must be in the appearance, and the old ones gone from it.
  const ToolRun shown = RunTool({"mutool", "draw", "-q", "-F", "txt", copy.string()});
  ASSERT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("Fresh words"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("Old words"), std::string::npos) << shown.out;
}

// Shows that an annotation handle alone is enough to keep its page: the page handle is released,
// the caches are purged twice, and edits through the annotation must still reach the file.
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
  // From here on the annotation's handle is the one thing the test holds on that page.
  PD(PDPageRelease)(page);
  ASSERT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetContents)(b, L"kept", 4), PDResultOK);
  ASSERT_EQ(Save(doc, copy, PDSaveIncremental), PDResultOK);
  // Purges again after a save, when the page has no unsaved edit left that could keep it. The
  // second text must then replace the first, and "again" is what the file is checked for.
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

// Runs the same removal twice, by position and by handle, each on its own copy. B stands between A
// and C, so C has to be linked to A in the open document and in the saved file.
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
      // Only direct answers are listed: B at position 1. C answers B and is not included.
      ASSERT_EQ(n, 1);
      EXPECT_EQ(positions[0], 1u);
      EXPECT_EQ(PD(PDPageGetMarkupAnnotIndexesInReplyTo)(f.page, f.annots[kA], nullptr, 0, &n),
                PDResultBufferTooSmall);
      if (byIndex) {
        EXPECT_EQ(PD(PDPageRemoveAnnotByIndex)(f.page, kB), PDResultOK);
        // After the removal, so that the list with one entry less is what gets checked.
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
      // The handle of the removed annotation stays valid, and looking it up gives NotFound with
      // index -1, not an old position.
      EXPECT_EQ(PD(PDPageGetAnnotIndex)(f.page, f.annots[kB], &index), PDResultNotFound);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(PD(PDPageGetAnnotIndex)(f.page, f.annots[kC], &index), PDResultOK);
      // C moved up from position 2 to 1 in the page's list.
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
      // One number is given but a count of 0xFFFFFFFF claimed: the call must refuse the count
      // before it reads the array.
      EXPECT_EQ(PD(PDPageRefreshMarkupAnnotInReplyTo)(f.page, f.annots[kA], past, 0xFFFFFFFFu),
                PDResultInvalidArgument);
      ASSERT_EQ(Save(f.doc, copy, PDSaveIncremental), PDResultOK);
    }
    EXPECT_EQ(RunTool({"qpdf", "--check", copy.string()}).status, 0);
    const std::vector<json> objects = QpdfAnnots(copy);
    bool sawC = false;
    for (const auto& o : objects) {
      // B must be missing from the list of the saved file, not just hidden or unlinked.
      EXPECT_NE(o.value("/NM", ""), "u:B") << byIndex;
      if (o.value("/NM", "") == "u:C") {
        sawC = true;
        EXPECT_EQ(o["/IRT"], "5 0 R") << byIndex;
      }
    }
    EXPECT_TRUE(sawC);
  }
}

// Each new square answers the one before it, so the last is 9999 links from the first. None is put
// on a page, which shows that reply links work on annotations that no page lists. Walks along such
// a chain must neither fail nor run without end.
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
  // The first answering the last would close a ring of 10000, so the check for cycles has to look
  // along the whole chain.
  EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(chain.front(), chain.back()), PDResultInvalidArgument);
  for (auto* a : chain) PD(PDAnnotRelease)(a);
  PD(PDDocClose)(doc);
}

// An annotation that the library cannot write anew must refuse edits, as they would be lost on
// saving. Each refusal is checked to leave both the value and the modified flag alone.
TEST(AnnotTable, AnnotationsKeptAsReadRefuseEdits) {
  // A file attachment is only drawn: a save would write it back as read.
  Fixture1 f(fs::path(ORLO_CORPUS_DIR) / "pdfium" / "annotation_fileattachment.pdf");
  _PDAnnotRec* link = nullptr;
  for (auto* a : f.annots) {
    uint32_t subtype = 0;
    EXPECT_EQ(PD(PDAnnotGetSubtype)(a, &subtype), PDResultOK);
    // Such an annotation has no subtype atom, which is how the loop finds it. Despite its name,
    // the variable holds the file attachment and not a link.
    if (subtype == SL::kNoAtom) link = a;
  }
  ASSERT_NE(link, nullptr);
  int32_t flags = 0;
  EXPECT_EQ(PD(PDAnnotGetFlags)(link, &flags), PDResultOK);
  // Flips the hidden bit, so the new value differs from the old whatever the file holds, and the
  // comparison below would notice a change.
  EXPECT_EQ(PD(PDAnnotSetFlags)(link, flags ^ kHidden), PDResultNotImplemented);
  EXPECT_EQ(PD(PDAnnotSetContents)(link, L"x", 1), PDResultNotImplemented);
  int32_t now = 0;
  EXPECT_EQ(PD(PDAnnotGetFlags)(link, &now), PDResultOK);
  EXPECT_EQ(now, flags);
  uint8_t modified = 1;
  // Cleared just before a setter that is refused: the flag must still read 0 afterwards.
  ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetVisible)(link, 0), PDResultNotImplemented);
  EXPECT_EQ(PD(PDDocIsModified)(f.doc, &modified), PDResultOK);
  EXPECT_EQ(modified, 0);
  // Another code than above: the kind check comes first here, because this annotation does not
  // count as a markup.
  EXPECT_EQ(PD(PDMarkupAnnotSetOpacity)(link, 0.5f), PDResultWrongKind);
}

// In this file the two annotations answer each other. The links are read as they stand, so each
// function that follows them has to stop by itself.
TEST(AnnotTable, AReplyCycleReadFromAFileEnds) {
  const fs::path copy = WorkDir() / "annot-cycle.pdf";
  fs::copy_file(Fixture("annot-cycle.pdf"), copy, fs::copy_options::overwrite_existing);
  {
    Fixture1 f(copy);
    ASSERT_EQ(f.annots.size(), 2u);
    // Every walk along the links ends; the cycle is not closed again.
    EXPECT_FALSE(Subject(f.annots[0]).empty());
    // Refused although the file already holds this very link: a call may not set what would keep a
    // cycle.
    EXPECT_EQ(PD(PDMarkupAnnotSetInReplyTo)(f.annots[1], f.annots[0]), PDResultInvalidArgument);
    uint32_t positions[2] = {};
    int32_t n = 0;
    EXPECT_EQ(PD(PDPageGetMarkupAnnotIndexesInReplyTo)(f.page, f.annots[0], positions, 2, &n), PDResultOK);
    // In the cycle one annotation answers the first, and it is counted once.
    EXPECT_EQ(n, 1);
    // Removing one leaves the other answering nothing, not itself.
    EXPECT_EQ(PD(PDPageRemoveAnnot)(f.page, f.annots[0]), PDResultOK);
    // Starts from a handle that is not null, so that the null below must have been written by the
    // call.
    _PDAnnotRec* irt = f.annots[0];
    EXPECT_EQ(PD(PDMarkupAnnotGetInReplyTo)(f.annots[1], &irt), PDResultOK);
    EXPECT_EQ(irt, nullptr);
    ASSERT_EQ(Save(f.doc, copy, PDSaveIncremental), PDResultOK);
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", copy.string()}).status, 0);
  EXPECT_EQ(AnnotTable(copy)["pages"][0]["annots"].size(), 1u);
  for (const auto& o : QpdfAnnots(copy))
    if (o.value("/NM", "") == "u:Q") {
      // The removed annotation must not be referred to by the one that stays, in the file as in
      // memory.
      EXPECT_FALSE(o.contains("/IRT")) << o.dump();
    }
}

// Handles may outlive their document. Calls that need it answer MissingObject, while comparing and
// releasing still work, and the handle must be released all the same.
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
  // A null colour does not turn this into an argument error: the missing document decides the
  // result.
  EXPECT_EQ(PD(PDSquareAnnotSetInteriorColor)(a, nullptr), PDResultMissingObject);
  EXPECT_TRUE(PD(PDAnnotEqual)(a, a));
  PD(PDAnnotRelease)(a);
}

namespace {

// The text of a form's content, nested forms and containers included, in
// content order.
std::u32string ContentText(_PDEContentRec* content, int depth = 0);

// Calls ContentText, which calls back here for nested forms, hence the declaration above. Each
// nested form or container raises the depth by one, and a form deeper than 8 yields no text, so a
// form that draws itself ends the walk.
std::u32string FormText(_PDEXObjectRec* form, int depth = 0) {
  constexpr int kDeepest = 8;
  _PDEContentRec* content = nullptr;
  // The depth is tested first, so that no content handle is taken that would then have to be
  // released.
  if (depth > kDeepest || PR(PDEFormXObjectGetContent)(form, &content) != PDResultOK || !content) return {};
  std::u32string text = ContentText(content, depth + 1);
  PR(PDEContentRelease)(content);
  return text;
}

std::u32string ContentText(_PDEContentRec* content, int depth) {
  std::u32string text;
  int32_t count = 0;
  EXPECT_EQ(PR(PDEContentGetNumElements)(content, &count), PDResultOK);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* e = nullptr;
    // Nothing was handed out for this index, so there is nothing to release before going on.
    if (PR(PDEContentGetElement)(content, i, &e) != PDResultOK) continue;
    PDEElementType type = PDEElementOther;
    PR(PDEElementGetType)(e, &type);
    if (type == PDEElementText) {
      int32_t items = 0;
      PR(PDETextGetNumItems)(e, &items);
      for (int32_t k = 0; k < items; ++k) {
        _PDETextItemRec* item = nullptr;
        if (PR(PDETextGetItem)(e, k, &item) != PDResultOK) continue;
        int32_t n = 0;
        PR(PDETextItemGetUnicodeText)(item, nullptr, 0, &n);
        // One more than the length, so the buffer's pointer is valid even when the item has no
        // characters.
        std::vector<uint32_t> chars(size_t(n) + 1);
        if (PR(PDETextItemGetUnicodeText)(item, chars.data(), uint32_t(chars.size()), &n) == PDResultOK)
          for (int32_t c = 0; c < n; ++c) text += char32_t(chars[size_t(c)]);
        PR(PDETextItemRelease)(item);
      }
    } else if (type == PDEElementXObject) {
      _PDEXObjectRec* x = nullptr;
      if (PR(PDEXObjectElementGetXObject)(e, &x) == PDResultOK && x) {
        // Passes depth unchanged because FormText adds the one itself; the container branch calls
        // ContentText directly and adds it there.
        text += FormText(x, depth);
        PR(PDEXObjectRelease)(x);
      }
    } else if (type == PDEElementContainer) {
      _PDEContentRec* inner = nullptr;
      if (PR(PDEContainerGetContent)(e, &inner) == PDResultOK && inner) {
        text += ContentText(inner, depth + 1);
        PR(PDEContentRelease)(inner);
      }
    }
    PR(PDEElementRelease)(e);
  }
  return text;
}

// The family name of the first text item's font in a form, nested forms
// included; empty without text.
std::string FirstFontFamily(_PDEContentRec* content, int depth = 0);

// Same depth limit and same handling of the content handle as FormText, but it looks for a font
// family.
std::string FirstFontFamilyOfForm(_PDEXObjectRec* form, int depth = 0) {
  constexpr int kDeepest = 8;
  _PDEContentRec* content = nullptr;
  if (depth > kDeepest || PR(PDEFormXObjectGetContent)(form, &content) != PDResultOK || !content) return {};
  std::string family = FirstFontFamily(content, depth + 1);
  PR(PDEContentRelease)(content);
  return family;
}

std::string FirstFontFamily(_PDEContentRec* content, int depth) {
  int32_t count = 0;
  PR(PDEContentGetNumElements)(content, &count);
  std::string family;
  // Stops at the first family found, so a text without a readable font is passed over and the next
  // element is tried. Containers are not entered here, unlike in ContentText.
  for (int32_t i = 0; i < count && family.empty(); ++i) {
    _PDEElementRec* e = nullptr;
    if (PR(PDEContentGetElement)(content, i, &e) != PDResultOK) continue;
    PDEElementType type = PDEElementOther;
    PR(PDEElementGetType)(e, &type);
    if (type == PDEElementText) {
      _PDETextItemRec* item = nullptr;
      _PDETextStateRec* state = nullptr;
      _PDEFontRec* font = nullptr;
      PDFontInfo info{SL::kNoAtom, 0, 0};
      // Each call needs the handle the one before it made, and && stops at the first failure. The
      // handles not reached stay null, which the three releases below test for.
      if (PR(PDETextGetItem)(e, 0, &item) == PDResultOK && PR(PDETextItemGetTextState)(item, &state) == PDResultOK &&
          PR(PDETextStateGetFont)(state, &font) == PDResultOK && PR(PDEFontGetFontInfo)(font, &info) == PDResultOK) {
        const char* name = nullptr;
        if (SLGetStringFromAtom(info.familyAtom, &name) == 0 && name) family = name;
      }
      if (font) PR(PDEFontRelease)(font);
      if (state) PR(PDETextStateRelease)(state);
      if (item) PR(PDETextItemRelease)(item);
    } else if (type == PDEElementXObject) {
      _PDEXObjectRec* x = nullptr;
      if (PR(PDEXObjectElementGetXObject)(e, &x) == PDResultOK && x) {
        family = FirstFontFamilyOfForm(x, depth);
        PR(PDEXObjectRelease)(x);
      }
    }
    PR(PDEElementRelease)(e);
  }
  return family;
}

// Collects the fonts that the enumeration reports. Add has the plain function signature a C
// callback needs and gets the collector back through data; it copies each record, so nothing
// depends on the caller's memory afterwards.
struct SysFonts {
  std::vector<PDFontInfo> fonts;
  static int Add(const PDFontInfo* info, void* data) {
    static_cast<SysFonts*>(data)->fonts.push_back(*info);
    return 0;
  }
};

// Takes a reference such as "12 0 R" and asks qpdf for object 12. Line breaks become spaces, so a
// key and its value can be found with one search string.
std::string QpdfObject(const fs::path& file, const std::string& reference) {
  const std::string number = reference.substr(0, reference.find(' '));
  const ToolRun run = RunTool({"qpdf", "--show-object=" + number, file.string()});
  EXPECT_EQ(run.status, 0) << file << " " << reference;
  std::string flat = run.out;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  return Squeezed(flat);
}

}  // namespace

// Follows three annotations, a note from a record, a note without one and a stamp, from creation
// to two saved files. The first document opens the note before saving and the second does not, so
// the files differ in /Open and in the date.
TEST(AnnotTable, NotesAndStampsAreCreatedOpenedAndSaved) {
  _PDDocRec* doc = Open(Fixture("annot-chain.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  // 28 is 4 + 8 + 16, in PDF's numbering print, no zoom and no rotation. It is checked on the
  // handle and again as /F in the files.
  constexpr int32_t kNoteFlags = 28;
  constexpr uint32_t kNoteColor = 0xFF68C7FF;

  // Refusals first: no handle comes of them.
  _PDAnnotRec* out = nullptr;
  const PDTextAnnotCreateParams noContents{{0, 20, 20, 0}, {}, nullptr, L"a"};
  const PDTextAnnotCreateParams noAuthor{{0, 20, 20, 0}, {}, L"c", nullptr};
  const PDStampAnnotCreateParams stampNoAuthor{{0, 20, 20, 0}, nullptr};
  struct Refused {
    const char* subtype;
    const void* record;
    int32_t result;
  } refused[] = {{"Text", &noContents, PDResultMissingObject},
                 {"Text", &noAuthor, PDResultMissingObject},
                 {"Stamp", nullptr, PDResultInvalidArgument},
                 {"Stamp", &stampNoAuthor, PDResultInvalidArgument}};
  // The codes differ by subtype: a note with a missing text is a MissingObject, a stamp with a
  // missing author or record an InvalidArgument. A note without any record is allowed and is made
  // further down.
  for (const auto& r : refused) {
    EXPECT_EQ(PD(PDAnnotCreate)(doc, Atom(r.subtype), r.record, &out), r.result) << r.subtype;
    EXPECT_EQ(out, nullptr);
  }

  // A note of a record: its date survives the colour and flags the creator
  // gives it; its pop-up opens.
  const SLDateTime given{2021, 2, 3, 4, 5, 6, 0};
  const PDTextAnnotCreateParams noteRec{{45, 370, 25, 390}, given, L"note text", L"Nora"};
  _PDAnnotRec* note = nullptr;
  ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom("Text"), &noteRec, &note), PDResultOK);
  uint32_t subtype = 0;
  EXPECT_EQ(PD(PDAnnotGetSubtype)(note, &subtype), PDResultOK);
  EXPECT_EQ(subtype, Atom("Text"));
  SLRectF r{};
  EXPECT_EQ(PD(PDAnnotGetRect)(note, &r), PDResultOK);
  // The record's corners {45, 370, 25, 390} come back ordered as upper left and lower right.
  // Comparing vectors prints all four values when the test fails.
  EXPECT_EQ(std::vector<float>({r.x1, r.y1, r.x2, r.y2}), std::vector<float>({25, 390, 45, 370}));
  SLDateTime modified{};
  EXPECT_EQ(PD(PDAnnotGetModDate)(note, &modified), PDResultOK);
  EXPECT_EQ(std::vector<int>({modified.year, modified.month, modified.day, modified.hour, modified.minute,
                              modified.second}),
            std::vector<int>({2021, 2, 3, 4, 5, 6}));
  int32_t flags = 0;
  EXPECT_EQ(PD(PDAnnotGetFlags)(note, &flags), PDResultOK);
  EXPECT_EQ(flags, kNoteFlags);
  uint32_t rgb = 0;
  EXPECT_EQ(PD(PDAnnotGetColor)(note, &rgb), PDResultOK);
  EXPECT_EQ(rgb, kNoteColor);
  EXPECT_EQ(Title(note), L"Nora");
  uint8_t has = 0;
  // Appearance kinds 0 and 2 are both there from creation, without a state name, hence the missing
  // atom.
  EXPECT_EQ(PD(PDAnnotHasAppearance)(note, 0, SL::kNoAtom, &has), PDResultOK);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(PD(PDAnnotHasAppearance)(note, 2, SL::kNoAtom, &has), PDResultOK);
  EXPECT_EQ(has, 1);
  _PDAnnotRec* popup = nullptr;
  ASSERT_EQ(PD(PDMarkupAnnotGetPopup)(note, &popup), PDResultOK);
  ASSERT_NE(popup, nullptr);
  uint8_t open = 9;
  EXPECT_EQ(PD(PDPopupAnnotGetOpen)(popup, &open), PDResultOK);
  // The pop-up is open while the note's own flag, read next, is 0: two separate values that the
  // saved files are checked for as well.
  EXPECT_EQ(open, 1);
  EXPECT_EQ(PD(PDTextAnnotIsOpen)(note, &open), PDResultOK);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(PD(PDTextAnnotSetOpen)(note, 1), PDResultOK);
  EXPECT_EQ(PD(PDTextAnnotIsOpen)(note, &open), PDResultOK);
  EXPECT_EQ(open, 1);
  // The note's own flag is not its pop-up's, and other kinds have neither.
  EXPECT_EQ(PD(PDTextAnnotSetOpen)(popup, 1), PDResultWrongKind);
  EXPECT_EQ(PD(PDPopupAnnotSetOpen)(note, 1), PDResultWrongKind);
  EXPECT_EQ(PD(PDTextAnnotIsOpen)(note, nullptr), PDResultInvalidArgument);
  PD(PDAnnotRelease)(popup);

  // A note of no record: flags 28, no pop-up until it is put on a page.
  _PDAnnotRec* bare = nullptr;
  ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom("Text"), nullptr, &bare), PDResultOK);
  EXPECT_EQ(PD(PDAnnotGetFlags)(bare, &flags), PDResultOK);
  EXPECT_EQ(flags, kNoteFlags);
  EXPECT_EQ(PD(PDMarkupAnnotGetPopup)(bare, &popup), PDResultOK);
  EXPECT_EQ(popup, nullptr);
  const SLRectF bareRect{25, 365, 45, 345};
  // A note made without a record gets its place here; the rectangle keeps it clear of the first
  // note just above.
  EXPECT_EQ(PD(PDAnnotSetRect)(bare, &bareRect), PDResultOK);

  // A stamp: no appearance until it is given the dynamic one.
  const PDStampAnnotCreateParams stampRec{{130, 356, 60, 398}, L"Stan"};
  _PDAnnotRec* stamp = nullptr;
  ASSERT_EQ(PD(PDAnnotCreate)(doc, Atom("Stamp"), &stampRec, &stamp), PDResultOK);
  EXPECT_EQ(PD(PDAnnotGetSubtype)(stamp, &subtype), PDResultOK);
  EXPECT_EQ(subtype, Atom("Stamp"));
  EXPECT_EQ(Title(stamp), L"Stan");
  EXPECT_EQ(PD(PDAnnotHasAppearance)(stamp, 0, SL::kNoAtom, &has), PDResultOK);
  EXPECT_EQ(has, 0);
  EXPECT_EQ(PD(PDMarkupAnnotGetPopup)(stamp, &popup), PDResultOK);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(PD(PDPopupAnnotGetOpen)(popup, &open), PDResultOK);
  EXPECT_EQ(open, 0);
  PD(PDAnnotRelease)(popup);
  EXPECT_EQ(PD(PDTextAnnotSetOpen)(stamp, 1), PDResultWrongKind);
  PDStampAnnotCreateDynamicAppearanceStreamParams look{};
  // The form's own space, 70 by 42, is the size of the stamp's rectangle (130 - 60 and 398 - 356),
  // so the appearance needs no scaling.
  look.rect = {0, 42, 70, 0};
  look.color = 0xCC0000;
  look.opacity = 1;
  // A family that is not installed keeps this test independent of the machine's fonts; the next
  // test shows that such a stamp is still drawn.
  look.fontFamilyAtom = Atom("No Such Family");
  look.fontSize = 12;
  look.author = L"Stan";
  look.caption = L"APPROVED";
  _PDEXObjectRec* form = nullptr;
  ASSERT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &look, &form), PDResultOK);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(PR(PDAnnotSetAppearance)(stamp, 0, SL::kNoAtom, form), PDResultOK);
  // Released right after it was set: the stamp must keep the form for the check below and for the
  // save.
  PR(PDEXObjectRelease)(form);
  EXPECT_EQ(PD(PDAnnotHasAppearance)(stamp, 0, SL::kNoAtom, &has), PDResultOK);
  EXPECT_EQ(has, 1);

  for (_PDAnnotRec* a : {note, bare, stamp}) EXPECT_EQ(PD(PDPageAddAnnot)(page, -1, a), PDResultOK);
  // Putting the bare note on a page gave it the pop-up it lacked before, and that one is closed.
  EXPECT_EQ(PD(PDMarkupAnnotGetPopup)(bare, &popup), PDResultOK);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(PD(PDPopupAnnotGetOpen)(popup, &open), PDResultOK);
  EXPECT_EQ(open, 0);
  PD(PDAnnotRelease)(popup);

  const fs::path full = WorkDir() / "notes-stamps-full.pdf";
  const fs::path incremental = WorkDir() / "notes-stamps-incremental.pdf";
  fs::copy_file(Fixture("annot-chain.pdf"), incremental, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Save(doc, full, PDSaveCopy), PDResultOK);
  for (_PDAnnotRec* a : {note, bare, stamp}) PD(PDAnnotRelease)(a);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
  // The same, saved into the file itself.
  {
    _PDDocRec* d2 = Open(incremental);
    ASSERT_NE(d2, nullptr);
    _PDPageRec* p2 = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(d2, 0, &p2), PDResultOK);
    _PDAnnotRec* made[3] = {};
    // Left closed: opening a note stamps the current time, and this one
    // keeps the creator's date.
    ASSERT_EQ(PD(PDAnnotCreate)(d2, Atom("Text"), &noteRec, &made[0]), PDResultOK);
    ASSERT_EQ(PD(PDAnnotCreate)(d2, Atom("Text"), nullptr, &made[1]), PDResultOK);
    EXPECT_EQ(PD(PDAnnotSetRect)(made[1], &bareRect), PDResultOK);
    ASSERT_EQ(PD(PDAnnotCreate)(d2, Atom("Stamp"), &stampRec, &made[2]), PDResultOK);
    ASSERT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(d2, &look, &form), PDResultOK);
    // The form was made in the second document. One from the first, closed by now, could not be
    // used.
    EXPECT_EQ(PR(PDAnnotSetAppearance)(made[2], 0, SL::kNoAtom, form), PDResultOK);
    PR(PDEXObjectRelease)(form);
    for (_PDAnnotRec* a : made) {
      EXPECT_EQ(PD(PDPageAddAnnot)(p2, -1, a), PDResultOK);
      PD(PDAnnotRelease)(a);
    }
    EXPECT_EQ(Save(d2, incremental, PDSaveIncremental), PDResultOK);
    PD(PDPageRelease)(p2);
    PD(PDDocClose)(d2);
  }

  for (const fs::path& saved : {full, incremental}) {
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0) << saved;
    const std::vector<json> objects = QpdfAnnots(saved);
    // The two notes share a subtype, so they are told apart by the order in which they were added:
    // the one with a record first.
    const json* savedNote = WithSubtype(objects, "Text", 0);
    const json* savedBare = WithSubtype(objects, "Text", 1);
    const json* savedStamp = WithSubtype(objects, "Stamp");
    ASSERT_TRUE(savedNote && savedBare && savedStamp) << saved;
    // Holds for the full save alone, whose document had the note opened.
    const bool opened = saved == full;
    if (opened) {
      EXPECT_EQ(savedNote->value("/Open", json()), true);
    } else {
      // A closed note is written without the key, which PDF reads as closed. Its date is the one
      // in the record, since nothing touched the note after creation.
      EXPECT_FALSE(savedNote->contains("/Open"));
      EXPECT_EQ(savedNote->value("/M", json()), "u:D:20210203040506Z");
    }
    EXPECT_FALSE(savedBare->contains("/Open")) << saved;
    EXPECT_EQ(savedNote->value("/F", json()), kNoteFlags) << saved;
    EXPECT_EQ(savedStamp->value("/T", json()), "u:Stan") << saved;
    // Every pop-up of the three is on the page and names its note.
    for (const json* a : {savedNote, savedBare, savedStamp}) {
      ASSERT_TRUE(a->contains("/Popup")) << saved << " " << a->dump();
      bool found = false;
      for (const auto& p : objects)
        if (p.value("self", json()) == (*a)["/Popup"]) {
          found = true;
          EXPECT_EQ(p["/Parent"], (*a)["self"]) << saved;
          // Only the first note's pop-up is open. A missing key would give null, which is not
          // equal to false, so the closed pop-ups must state /Open false.
          EXPECT_EQ(p.value("/Open", json()), a == savedNote) << saved;
        }
      EXPECT_TRUE(found) << saved;
    }
    EXPECT_GT(InkInside(saved, {25, 390, 45, 370}, 400), 0) << "note in " << saved;
    EXPECT_GT(InkInside(saved, {60, 398, 130, 356}, 400), 0) << "stamp in " << saved;
    // Read back through the table.
    const json table = AnnotTable(saved);
    int notes = 0;
    for (const auto& a : table["pages"][0]["annots"]) {
      if (a["subtype"] != "Text") continue;
      ++notes;
      if (a["title"] != "Nora") continue;
      EXPECT_EQ(a["open"], opened) << saved;
      EXPECT_EQ(a["contents"], "note text") << saved;
      if (!opened) {
        EXPECT_EQ(a["modDate"], json({2021, 2, 3, 4, 5, 6, 0})) << saved;
      }
      EXPECT_EQ(a["popup"]["open"], true) << saved;
    }
    // Keeps the loop above from passing on a list without notes, and shows that the bare note was
    // read back as well.
    EXPECT_EQ(notes, 2) << saved;
  }
}

// Checks the text and the font inside generated stamp forms by walking their content, not by
// rendering. It needs Liberation Sans installed, which the search below asserts.
TEST(AnnotTable, DynamicStampAppearancesSpellTheirTexts) {
  _PDDocRec* doc = Open(Fixture("annot-chain.pdf"));
  ASSERT_NE(doc, nullptr);
  SysFonts installed;
  ASSERT_EQ(PD(PDEnumSysFonts)(&SysFonts::Add, &installed), PDResultOK);
  PDFontInfo sans{SL::kNoAtom, 0, 0};
  // Looks for the regular style by name and style 0. The whole record is kept, as the family atom,
  // style and type are all passed on below.
  for (const PDFontInfo& i : installed.fonts) {
    const char* name = nullptr;
    if (SLGetStringFromAtom(i.familyAtom, &name) == 0 && name && std::string(name) == "Liberation Sans" &&
        i.style == 0)
      sans = i;
  }
  ASSERT_NE(sans.familyAtom, SL::kNoAtom) << "the tests' fonts lack Liberation Sans";

  PDStampAnnotCreateDynamicAppearanceStreamParams p{};
  p.rect = {0, 60, 150, 0};
  p.color = 0x0000CC;
  p.opacity = 0.8f;
  p.fontFamilyAtom = sans.familyAtom;
  p.fontStyle = int32_t(sans.style);
  p.fontType = int32_t(sans.fontType);
  p.fontSize = 14;
  p.author = L"Erika";
  p.caption = L"REVISED";

  // Refusals: nulls, a font atom that names nothing, a style the repository
  // does not number.
  _PDEXObjectRec* x = nullptr;
  EXPECT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(nullptr, &p, &x), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, nullptr, &x), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &p, nullptr), PDResultInvalidArgument);
  // Each case spoils one field of a good record. The functions capture nothing, so they convert to
  // the plain function pointer in the table.
  struct Bad {
    const char* what;
    void (*spoil)(PDStampAnnotCreateDynamicAppearanceStreamParams&);
  } bad[] = {
      {"no author", [](PDStampAnnotCreateDynamicAppearanceStreamParams& q) { q.author = nullptr; }},
      {"no caption", [](PDStampAnnotCreateDynamicAppearanceStreamParams& q) { q.caption = nullptr; }},
      {"no font atom", [](PDStampAnnotCreateDynamicAppearanceStreamParams& q) { q.fontFamilyAtom = SL::kNoAtom; }},
      {"an atom never made", [](PDStampAnnotCreateDynamicAppearanceStreamParams& q) { q.fontFamilyAtom = 0x7FFFFFF0; }},
      {"style 4", [](PDStampAnnotCreateDynamicAppearanceStreamParams& q) { q.fontStyle = 4; }},
      {"style -1", [](PDStampAnnotCreateDynamicAppearanceStreamParams& q) { q.fontStyle = -1; }},
  };
  for (const auto& b : bad) {
    // A fresh copy for each case, so that one spoiled field does not hide whether the next one is
    // checked.
    auto q = p;
    b.spoil(q);
    EXPECT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &q, &x), PDResultInvalidArgument) << b.what;
    EXPECT_EQ(x, nullptr) << b.what;
  }

  // The caption alone, in the family asked for; twice, two forms.
  _PDEXObjectRec* first = nullptr;
  _PDEXObjectRec* second = nullptr;
  ASSERT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &p, &first), PDResultOK);
  ASSERT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &p, &second), PDResultOK);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  // showAuthorAndDate is still 0 from the empty initialiser, so the caption must be the form's
  // whole text although an author is given.
  EXPECT_EQ(FormText(first), U"REVISED");
  EXPECT_EQ(FormText(second), U"REVISED");
  EXPECT_EQ(FirstFontFamilyOfForm(first), "Liberation Sans");
  // Independent: one released, the other still reads.
  PR(PDEXObjectRelease)(first);
  EXPECT_EQ(FormText(second), U"REVISED");
  PR(PDEXObjectRelease)(second);

  // Author and date when asked: the caption, then both.
  p.showAuthorAndDate = 1;
  ASSERT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &p, &x), PDResultOK);
  const std::u32string both = FormText(x);
  EXPECT_EQ(both.rfind(U"REVISED", 0), 0u) << both.size();
  EXPECT_NE(both.find(U"Erika"), std::u32string::npos);
  // The caption and the author make 12 characters. Anything longer means that a further text, the
  // date, was drawn as well.
  EXPECT_GT(both.size(), std::u32string(U"REVISEDErika").size());
  PR(PDEXObjectRelease)(x);

  // A family that is not installed: the stamp keeps its own font.
  p.showAuthorAndDate = 0;
  p.fontFamilyAtom = Atom("No Such Family");
  ASSERT_EQ(PD(PDStampAnnotCreateDynamicAppearanceStream)(doc, &p, &x), PDResultOK);
  EXPECT_EQ(FormText(x), U"REVISED");
  const std::string own = FirstFontFamilyOfForm(x);
  // A family must be found: an empty name would mean that the text had no readable font, and would
  // pass the comparison below without proving anything.
  EXPECT_FALSE(own.empty());
  EXPECT_NE(own, "Liberation Sans");
  PR(PDEXObjectRelease)(x);
  PD(PDDocClose)(doc);
}

// Builds a small file by hand and follows the visibility of three squares as their memberships and
// the state of group B change. The string that the helper returns has one digit per square, in
// page order.
TEST(AnnotTable, OptionalContentOfAnnotationsIsSetReadAndSaved) {
  // Groups A (on) and B (off); squares with B, with none, with an AnyOn
  // membership of both; the page's content draws a form shown with B.
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /ON [4 0 R] /OFF [5 0 R] "
      "/Order [4 0 R 5 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R] /Contents 9 0 R "
      "/Resources << /XObject << /F1 10 0 R >> >> >>",
      "<< /Type /OCG /Name (A) >>",
      "<< /Type /OCG /Name (B) >>",
      "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /F 4 /OC 5 0 R /M (D:20200101000000Z) >>",
      "<< /Type /Annot /Subtype /Square /Rect [60 10 100 50] /F 4 /M (D:20200101000000Z) >>",
      "<< /Type /Annot /Subtype /Square /Rect [110 10 150 50] /F 4 /OC << /Type /OCMD /OCGs [4 0 R 5 0 R] "
      "/P /AnyOn >> >>",
      "<< /Length 6 >>\nstream\n/F1 Do\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 5 0 R /Length 0 >>\nstream\n\nendstream",
  };
  // The bodies refer to each other by position, counted from 1: groups A and B are objects 4 and
  // 5, the squares 6 to 8, the form 10. Inserting a body shifts the numbers and breaks the
  // references and the checks on "5 0 R".
  const fs::path file = WriteObjects("annot-layers.pdf", bodies);

  Fixture1 f(file);
  ASSERT_NE(f.doc, nullptr);
  ASSERT_EQ(f.annots.size(), 3u);
  _PDAnnotRec* withB = f.annots[0];
  _PDAnnotRec* plain = f.annots[1];
  _PDAnnotRec* anyOn = f.annots[2];
  _PDOCConfigRec* config = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(f.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  auto visible = [&] {
    std::string out;
    for (_PDAnnotRec* a : f.annots) {
      // Starts at 9, so an answer that was not written shows up as a 9 in the string.
      uint8_t v = 9;
      EXPECT_EQ(PD(PDOCConfigIsAnnotVisible)(config, a, &v), PDResultOK);
      out += char('0' + v);
    }
    return out;
  };
  // B is off, so the square that belongs to it is hidden. The plain one has no condition, and the
  // third needs just one of its groups on, which A is.
  EXPECT_EQ(visible(), "011");
  uint8_t v = 0;
  EXPECT_EQ(PD(PDOCConfigIsAnnotVisible)(nullptr, plain, &v), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDOCConfigIsAnnotVisible)(config, nullptr, &v), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDOCConfigIsAnnotVisible)(config, plain, nullptr), PDResultInvalidArgument);

  // An invalid pointer, compared but not followed: it shows that the call writes null when there
  // is no membership.
  _PDOCMDRec* membership = reinterpret_cast<_PDOCMDRec*>(1);
  EXPECT_EQ(PD(PDAnnotGetOCMD)(plain, &membership), PDResultOK);
  EXPECT_EQ(membership, nullptr);
  ASSERT_EQ(PD(PDAnnotGetOCMD)(withB, &membership), PDResultOK);
  ASSERT_NE(membership, nullptr);
  uint8_t shown = 9;
  EXPECT_EQ(PD(PDOCMDIsVisible)(membership, config, &shown), PDResultOK);
  EXPECT_EQ(shown, 0);
  PD(PDOCMDRelease)(membership);
  // The form's membership, taken from the page's content.
  membership = nullptr;
  {
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
    _PDEElementRec* e = nullptr;
    ASSERT_EQ(PR(PDEContentGetElement)(content, 0, &e), PDResultOK);
    _PDEXObjectRec* x = nullptr;
    ASSERT_EQ(PR(PDEXObjectElementGetXObject)(e, &x), PDResultOK);
    EXPECT_EQ(PR(PDEFormXObjectGetOCMD)(x, &membership), PDResultOK);
    // The content, element and form handles all go here, while the membership taken from the form
    // is used further on.
    PR(PDEXObjectRelease)(x);
    PR(PDEElementRelease)(e);
    PR(PDEContentRelease)(content);
  }
  ASSERT_NE(membership, nullptr);

  // Another document's membership, though of the same file: refused, and
  // nothing changes.
  {
    // The same file opened a second time has equal object numbers, but its groups belong to
    // another document. The refusal must therefore rest on the document and not on the numbers.
    Fixture1 other(file);
    ASSERT_EQ(other.annots.size(), 3u);
    _PDOCMDRec* foreign = nullptr;
    ASSERT_EQ(PD(PDAnnotGetOCMD)(other.annots[0], &foreign), PDResultOK);
    ASSERT_NE(foreign, nullptr);
    // Cleared so that the flag read below shows whether the refused call marked the document.
    EXPECT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
    EXPECT_EQ(PD(PDAnnotSetOCMD)(plain, foreign), PDResultInvalidArgument);
    PD(PDOCMDRelease)(foreign);
    uint8_t modified = 9;
    EXPECT_EQ(PD(PDDocIsModified)(f.doc, &modified), PDResultOK);
    EXPECT_EQ(modified, 0);
    _PDOCMDRec* still = reinterpret_cast<_PDOCMDRec*>(1);
    EXPECT_EQ(PD(PDAnnotGetOCMD)(plain, &still), PDResultOK);
    EXPECT_EQ(still, nullptr);
  }

  // The form's membership given to the plain square: shown as B is, the
  // document modified, the date untouched.
  SLDateTime before{}, after{};
  EXPECT_EQ(PD(PDAnnotGetModDate)(plain, &before), PDResultOK);
  EXPECT_EQ(PD(PDAnnotSetOCMD)(plain, membership), PDResultOK);
  // Released before the visibility is read, so the square must hold the membership itself.
  PD(PDOCMDRelease)(membership);
  uint8_t modified = 0;
  EXPECT_EQ(PD(PDDocIsModified)(f.doc, &modified), PDResultOK);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(PD(PDAnnotGetModDate)(plain, &after), PDResultOK);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // The second square now follows B and is hidden with it. The third is unaffected, since A is
  // still on.
  EXPECT_EQ(visible(), "001");
  // The group turned on: all three shown.
  _PDOCOrderNodeRec* order = nullptr;
  ASSERT_EQ(PD(PDOCConfigGetOrder)(config, &order), PDResultOK);
  _PDOCOrderNodeRec* bNode = nullptr;
  // Child 1 is B, the second entry of /Order. The tree's handle is released next, and the child's
  // must remain usable without it.
  ASSERT_EQ(PD(PDOCOrderNodeArrayGetChild)(order, 1, &bNode), PDResultOK);
  PD(PDOCOrderNodeRelease)(order);
  _PDOCGRec* b = nullptr;
  ASSERT_EQ(PD(PDOCOrderNodeOCGGetOCG)(bNode, &b), PDResultOK);
  EXPECT_EQ(PD(PDOCConfigSetOCGState)(config, b, 1), PDResultOK);
  EXPECT_EQ(visible(), "111");
  // Turned off again, so the file is saved with B in the state it was read with.
  EXPECT_EQ(PD(PDOCConfigSetOCGState)(config, b, 0), PDResultOK);
  PD(PDOCGRelease)(b);
  PD(PDOCOrderNodeRelease)(bNode);
  PD(PDOCConfigRelease)(config);
  // Cleared: no membership, always shown.
  EXPECT_EQ(PD(PDAnnotSetOCMD)(anyOn, nullptr), PDResultOK);
  // Again a pointer that is not null, so that null has to come from the call after the membership
  // was cleared.
  _PDOCMDRec* none = reinterpret_cast<_PDOCMDRec*>(1);
  EXPECT_EQ(PD(PDAnnotGetOCMD)(anyOn, &none), PDResultOK);
  EXPECT_EQ(none, nullptr);

  const fs::path saved = WorkDir() / "annot-layers-saved.pdf";
  // The save goes to a copy of the file the document was opened from, so the hand-written original
  // stays as it was.
  fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Save(f.doc, saved, PDSaveIncremental), PDResultOK);
  // Handles kept past the document's end answer that it is gone.
  _PDOCConfigRec* kept = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(f.doc, &kept), PDResultOK);
  // Takes a second hold on the square's handle. Close releases the one in annots, and this one
  // must survive it to test a handle whose document is gone.
  _PDAnnotRec* keptAnnot = PD(PDAnnotAcquire)(plain);
  f.Close();
  EXPECT_EQ(PD(PDOCConfigIsAnnotVisible)(kept, keptAnnot, &v), PDResultMissingObject);
  EXPECT_EQ(PD(PDAnnotSetOCMD)(keptAnnot, nullptr), PDResultMissingObject);
  PD(PDAnnotRelease)(keptAnnot);
  PD(PDOCConfigRelease)(kept);
  EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0);
  // The squares' rewrites add their pop-ups to the list.
  const std::vector<json> objects = QpdfAnnots(saved);
  const json* squares[3] = {WithSubtype(objects, "Square", 0), WithSubtype(objects, "Square", 1),
                            WithSubtype(objects, "Square", 2)};
  ASSERT_TRUE(squares[0] && squares[1] && squares[2]) << json(objects).dump();
  // The first square was not edited, and its reference to B must come through unchanged.
  EXPECT_EQ(squares[0]->value("/OC", json()), "5 0 R");
  ASSERT_TRUE(squares[1]->contains("/OC")) << squares[1]->dump();
  const json& oc = (*squares[1])["/OC"];
  ASSERT_TRUE(oc.is_string()) << oc.dump();
  // B itself, or a membership dictionary naming B alone.
  const std::string ref = oc.get<std::string>();
  if (ref != "5 0 R") {
    // A membership dictionary may be written in place of the group. It is fetched by its reference
    // and must name B as its single group.
    EXPECT_NE(QpdfObject(saved, ref).find("/OCGs 5 0 R"), std::string::npos) << ref;
  }
  // Setting a membership does not count as a change of the annotation's date, in the file as in
  // the open document.
  EXPECT_EQ(squares[1]->value("/M", json()), "u:D:20200101000000Z");
  EXPECT_FALSE(squares[2]->contains("/OC")) << squares[2]->dump();
}

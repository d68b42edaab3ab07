// Reads each annotation only through the document table, in the order of
// PDPageGetAnnot: a client module's view of the page's annotation list.
// Values a kind does not have are left out; one a getter refuses is null.
#include "AnnotTableCommand.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TablePage.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

using nlohmann::ordered_json;

namespace {

// Preset in atom variables before a getter runs, so that one left unwritten is not mistaken for
// atom 0. Annot also uses it to mark an unwritten dash count.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr uint32_t kRgbMask = 0xFFFFFFu;

ordered_json Rect(const SLRectF& r) { return {r.x1, r.y1, r.x2, r.y2}; }
ordered_json Point(const SLPointF& p) { return {p.x, p.y}; }

// A date whose fields are all zero means no date. Callers rely on this: they zero the struct and
// ignore the getter's result, so a getter that writes nothing ends up as null.
ordered_json Date(const SLDateTime& d) {
  if (!d.year && !d.month && !d.day && !d.hour && !d.minute && !d.second && !d.utcOffsetHours) return nullptr;
  return {d.year, d.month, d.day, d.hour, d.minute, d.second, d.utcOffsetHours};
}

// Get is called twice: first with no buffer to learn the length, then with a buffer of that size.
// Only the second result decides between text and null, so an empty string the getter accepts
// stays "" and does not turn into null.
template <class Get>
ordered_json Text(Get get) {
  uint32_t length = 0;
  get(nullptr, 0, &length);
  std::wstring text(length, L'\0');
  if (get(text.data(), length, &length) != PDResultOK) return nullptr;
  // The second call may report a shorter length than the first, and the unused tail must not reach
  // the conversion.
  text.resize(length);
  return conv::w2a(text);
}

// Takes over the handle and releases it, so a caller must not use the color afterwards. A null
// handle gives null, while a color without components gives an empty array.
ordered_json Color(_PDEColorRec* color) {
  if (!color) return nullptr;
  int32_t n = 0;
  ZUVI_READ(PDEColorGetNumComponents)(color, &n);
  std::vector<float> values(size_t(n > 0 ? n : 0));
  if (n > 0) ZUVI_READ(PDEColorGetComponents)(color, values.data());
  ZUVI_READ(PDEColorRelease)(color);
  return values;
}

// The struct comes in by reference because callers run the getter inside the same argument list.
// The body reads it after all arguments are evaluated, so it sees the filled values whichever
// argument is evaluated first; a by-value copy could be taken too early.
ordered_json BorderStyle(int32_t rc, const PDAnnotBorderStyle& s) {
  if (rc != PDResultOK) return nullptr;
  return {{"width", s.width},
          {"style", s.style},
          {"dashes", std::vector<float>(s.dashes, s.dashes + s.dashCount)}};
}

// Takes its struct by reference for the same reason as BorderStyle.
ordered_json Effect(int32_t rc, const PDAnnotBorderEffect& e) {
  if (rc != PDResultOK) return nullptr;
  return {{"cloudy", e.cloudy}, {"intensity", e.intensity}};
}

// The count is passed separately because the vector Kind supplies is one element longer than the
// number of quads. Each quad becomes one flat row of eight numbers, p1 to p4.
ordered_json Quads(int32_t count, const std::vector<SLQuad>& quads) {
  ordered_json out = ordered_json::array();
  for (int32_t i = 0; i < count; ++i)
    out.push_back({quads[i].p1.x, quads[i].p1.y, quads[i].p2.x, quads[i].p2.y, quads[i].p3.x, quads[i].p3.y,
                   quads[i].p4.x, quads[i].p4.y});
  return out;
}

// Gives -1 for a null annotation and also when the lookup writes no index.
int32_t IndexOf(_PDPageRec* page, _PDAnnotRec* annot) {
  int32_t index = -1;
  if (annot) ZUVI_DOC(PDPageGetAnnotIndex)(page, annot, &index);
  return index;
}

// An empty result stands for a subtype without a name. Annot then writes null for it, and Kind
// matches no branch and adds nothing.
std::string SubtypeName(_PDAnnotRec* a) {
  uint32_t atom = kNoAtom;
  ZUVI_DOC(PDAnnotGetSubtype)(a, &atom);
  const ordered_json name = AtomName(atom);
  return name.is_string() ? name.get<std::string>() : std::string();
}

void Markup(_PDPageRec* page, _PDAnnotRec* a, ordered_json& j) {
  j["title"] = Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_DOC(PDMarkupAnnotGetTitle)(a, b, c, n); });
  j["subject"] =
      Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_DOC(PDMarkupAnnotGetSubject)(a, b, c, n); });
  uint32_t length = 0;
  ZUVI_DOC(PDMarkupAnnotGetRichContents)(a, nullptr, 0, &length);
  std::wstring rich(length, L'\0');
  // A zero length gives "" at once, without a second call; in Text the getter could still refuse
  // an empty value.
  j["richContents"] = length == 0 || ZUVI_DOC(PDMarkupAnnotGetRichContents)(a, rich.data(), length, &length) ==
                                         PDResultOK
                          ? ordered_json(conv::w2a(rich))
                          : ordered_json(nullptr);
  float opacity = 0;
  j["opacity"] = ZUVI_DOC(PDMarkupAnnotGetOpacity)(a, &opacity) == PDResultOK ? ordered_json(opacity) : nullptr;
  SLDateTime created{};
  ZUVI_DOC(PDMarkupAnnotGetCreationDate)(a, &created);
  j["creationDate"] = Date(created);
  int32_t replyType = -1;
  j["replyType"] = ZUVI_DOC(PDMarkupAnnotGetReplyType)(a, &replyType) == PDResultOK ? ordered_json(replyType) : nullptr;
  _PDAnnotRec* irt = nullptr;
  ZUVI_DOC(PDMarkupAnnotGetInReplyTo)(a, &irt);
  // Null means the annotation replies to nothing, while -1 means it has a target for which this
  // page gave no index. The index has to be looked up before the handle is released.
  j["inReplyTo"] = irt ? ordered_json(IndexOf(page, irt)) : nullptr;
  if (irt) ZUVI_DOC(PDAnnotRelease)(irt);
  _PDAnnotRec* popup = nullptr;
  ZUVI_DOC(PDMarkupAnnotGetPopup)(a, &popup);
  // The popup is a handle of its own, released once its rectangle and open state are copied into
  // the JSON.
  if (popup) {
    SLRectF r{};
    ZUVI_DOC(PDAnnotGetRect)(popup, &r);
    uint8_t open = 0;
    ZUVI_DOC(PDPopupAnnotGetOpen)(popup, &open);
    j["popup"] = {{"rect", Rect(r)}, {"open", open != 0}};
    ZUVI_DOC(PDAnnotRelease)(popup);
  } else {
    j["popup"] = nullptr;
  }
}

// The page a destination names, or null where it names none the document has.
ordered_json DestinationPage(_PDDocRec* doc, _PDDestRec* dest) {
  int32_t index = -1;
  // The null test comes first, so the getter is not called without a destination. Page 0 is a real
  // page, hence only negative indexes are turned into null.
  if (!dest || ZUVI_DOC(PDDestGetPageIndex)(doc, dest, &index) != PDResultOK || index < 0) return nullptr;
  return index;
}

// A link's first action as a client reads it: its type, and the target of
// the kinds that name one (a URI's bytes as Latin-1 code points, a GoTo's
// page); the link's own destination's page.
void Link(_PDDocRec* doc, _PDAnnotRec* a, ordered_json& j) {
  // The handle stands on the chain's first action.
  _PDActionRec* first = nullptr;
  if (ZUVI_DOC(PDLinkAnnotGetAction)(a, &first) == PDResultOK && first) {
    ordered_json action;
    uint32_t type = kNoAtom;
    ZUVI_DOC(PDActionGetType)(first, &type);
    action["type"] = AtomName(type);
    // A type that is neither of the two names below, or has no name, leaves the action with its
    // type alone.
    const ordered_json name = action["type"];
    if (name == "URI") {
      uint32_t length = 0;
      ZUVI_DOC(PDActionURIGetURI)(first, nullptr, 0, &length);
      std::string uri(length, '\0');
      // The size passed in is the one from the first call; the string is then cut to the length
      // the second call reports.
      action["uri"] = ZUVI_DOC(PDActionURIGetURI)(first, uri.data(), length, &length) == PDResultOK
                          ? ordered_json(Latin1(uri.substr(0, length)))
                          : ordered_json(nullptr);
    } else if (name == "GoTo") {
      _PDDestRec* dest = nullptr;
      ZUVI_DOC(PDActionGoToGetDest)(first, &dest);
      action["page"] = DestinationPage(doc, dest);
      if (dest) ZUVI_DOC(PDDestRelease)(dest);
    }
    // The action is stored as plain JSON values, so the handle can be released right after.
    j["action"] = action;
    ZUVI_DOC(PDActionRelease)(first);
  } else {
    j["action"] = nullptr;
  }
  // Read whether or not there is an action, so a link can report a page in both places.
  _PDDestRec* dest = nullptr;
  ZUVI_DOC(PDLinkAnnotGetDestination)(a, &dest);
  j["destinationPage"] = DestinationPage(doc, dest);
  if (dest) ZUVI_DOC(PDDestRelease)(dest);
}

// Adds the keys that belong to one subtype. The branches exclude each other, and a subtype not
// listed here, such as Link, gets no keys from this method.
void Kind(const std::string& subtype, _PDAnnotRec* a, ordered_json& j) {
  if (subtype == "Highlight" || subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut" ||
      subtype == "Redact") {
    const bool redact = subtype == "Redact";
    int32_t n = 0;
    (redact ? ZUVI_DOC(PDRedactAnnotGetNumQuads)(a, &n) : ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(a, &n));
    // The quad getters take no capacity, so the buffer must be sized from the count beforehand.
    // The extra element keeps data() pointing at real storage when the count is 0; Quads then
    // still writes an empty array.
    std::vector<SLQuad> quads(size_t(n > 0 ? n : 0) + 1);
    (redact ? ZUVI_DOC(PDRedactAnnotGetQuadPoints)(a, quads.data())
            : ZUVI_DOC(PDTextMarkupAnnotGetQuadPoints)(a, quads.data()));
    j["quads"] = Quads(n, quads);
    if (redact) {
      _PDEColorRec* ic = nullptr;
      ZUVI_DOC(PDRedactAnnotGetInteriorColor)(a, &ic);
      j["interiorColor"] = Color(ic);
    }
  } else if (subtype == "Popup") {
    uint8_t open = 0;
    ZUVI_DOC(PDPopupAnnotGetOpen)(a, &open);
    j["open"] = open != 0;
  } else if (subtype == "Text") {
    uint8_t open = 0;
    ZUVI_DOC(PDTextAnnotIsOpen)(a, &open);
    j["open"] = open != 0;
  } else if (subtype == "Line") {
    SLPointF s{}, e{};
    ZUVI_DOC(PDLineAnnotGetBoundaryPoints)(a, &s, &e);
    // Stays an array of two points: the JSON library turns a list of pairs into an object only if
    // each pair starts with a string, and these start with a number.
    j["points"] = {Point(s), Point(e)};
    uint32_t start = kNoAtom, end = kNoAtom;
    ZUVI_DOC(PDLineAnnotGetLineEnding)(a, &start, &end);
    j["lineEndings"] = {AtomName(start), AtomName(end)};
    int32_t leader = 0;
    ZUVI_DOC(PDLineAnnotGetLeaderLineLength)(a, &leader);
    j["leaderLength"] = leader;
    PDAnnotBorderStyle bs{};
    j["borderStyle"] = BorderStyle(ZUVI_DOC(PDLineAnnotGetBorderStyle)(a, &bs), bs);
    _PDEColorRec* ic = nullptr;
    ZUVI_DOC(PDLineAnnotGetInteriorColor)(a, &ic);
    j["interiorColor"] = Color(ic);
  } else if (subtype == "Square" || subtype == "Circle") {
    PDAnnotBorderStyle bs{};
    // Square and Circle are both read through the PDSquare calls, just as PolyLine and Polygon
    // below share the PDPolyLine ones.
    j["borderStyle"] = BorderStyle(ZUVI_DOC(PDSquareAnnotGetBorderStyle)(a, &bs), bs);
    _PDEColorRec* ic = nullptr;
    ZUVI_DOC(PDSquareAnnotGetInteriorColor)(a, &ic);
    j["interiorColor"] = Color(ic);
    PDAnnotBorderEffect be{};
    j["borderEffect"] = Effect(ZUVI_DOC(PDSquareAnnotGetBorderEffect)(a, &be), be);
    SLRectF rd{};
    j["differences"] = ZUVI_DOC(PDSquareAnnotGetDifferences)(a, &rd) == PDResultOK ? Rect(rd) : nullptr;
  } else if (subtype == "PolyLine" || subtype == "Polygon") {
    PDAnnotBorderStyle bs{};
    j["borderStyle"] = BorderStyle(ZUVI_DOC(PDPolyLineAnnotGetBorderStyle)(a, &bs), bs);
    _PDEColorRec* ic = nullptr;
    ZUVI_DOC(PDPolyLineAnnotGetInteriorColor)(a, &ic);
    j["interiorColor"] = Color(ic);
    PDAnnotBorderEffect be{};
    j["borderEffect"] = Effect(ZUVI_DOC(PDPolyLineAnnotGetBorderEffect)(a, &be), be);
    int32_t n = 0;
    ZUVI_DOC(PDPolyLineAnnotGetVertices)(a, nullptr, 0, &n);
    std::vector<SLPointF> points(size_t(n > 0 ? n : 0));
    ordered_json vertices = ordered_json::array();
    // A refusal here leaves vertices as an empty array, not null.
    if (ZUVI_DOC(PDPolyLineAnnotGetVertices)(a, points.data(), uint32_t(points.size()), &n) == PDResultOK)
      for (const auto& p : points) vertices.push_back(Point(p));
    j["vertices"] = vertices;
  } else if (subtype == "Ink") {
    PDAnnotBorderStyle bs{};
    j["borderStyle"] = BorderStyle(ZUVI_DOC(PDInkAnnotGetBorderStyle)(a, &bs), bs);
    int32_t strokes = 0;
    ZUVI_DOC(PDInkAnnotGetInkPointListSize)(a, &strokes);
    ordered_json list = ordered_json::array();
    // Each stroke is sized and read by its own pair of calls. One that is refused is still added
    // as an empty array, so a position in inkList remains the stroke's index.
    for (int32_t k = 0; k < strokes; ++k) {
      int32_t n = 0;
      ZUVI_DOC(PDInkAnnotGetInkPointsByIndex)(a, k, nullptr, 0, &n);
      std::vector<SLPointF> points(size_t(n > 0 ? n : 0));
      ordered_json stroke = ordered_json::array();
      if (ZUVI_DOC(PDInkAnnotGetInkPointsByIndex)(a, k, points.data(), uint32_t(points.size()), &n) == PDResultOK)
        for (const auto& p : points) stroke.push_back(Point(p));
      list.push_back(stroke);
    }
    j["inkList"] = list;
  }
}

// Writes the common keys first, then the markup ones, then those of the kind. The JSON type keeps
// insertion order, so moving a statement changes the order of the output. The caller keeps
// ownership of both handles.
ordered_json Annot(_PDPageRec* page, _PDAnnotRec* a) {
  ordered_json j;
  const std::string subtype = SubtypeName(a);
  j["subtype"] = subtype.empty() ? ordered_json(nullptr) : ordered_json(subtype);
  int32_t flags = 0;
  ZUVI_DOC(PDAnnotGetFlags)(a, &flags);
  j["flags"] = flags;
  SLRectF rect{};
  ZUVI_DOC(PDAnnotGetRect)(a, &rect);
  j["rect"] = Rect(rect);
  uint32_t rgb = 0;
  // Only the low 24 bits are kept and written as one number: 0xFF102030 would become 0x102030,
  // which prints as 1056816.
  j["color"] = ZUVI_DOC(PDAnnotGetColor)(a, &rgb) == PDResultOK ? ordered_json(rgb & kRgbMask) : nullptr;
  j["contents"] = Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_DOC(PDAnnotGetContents)(a, b, c, n); });
  j["name"] = Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_DOC(PDAnnotGetName)(a, b, c, n); });
  SLDateTime modified{};
  ZUVI_DOC(PDAnnotGetModDate)(a, &modified);
  j["modDate"] = Date(modified);
  PDAnnotBorder border{};
  // Tells a getter that succeeds without filling the struct from one that reports a border. Zero
  // would not do, since it is also the count of a border with no dashes.
  border.dashCount = kNoAtom;
  if (ZUVI_DOC(PDAnnotGetBorder)(a, &border) == PDResultOK && border.dashCount != kNoAtom)
    j["border"] = {border.horizontalRadius, border.verticalRadius, border.width,
                   std::vector<float>(border.dashes, border.dashes + border.dashCount)};
  else
    j["border"] = nullptr;
  uint32_t state = kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(a, &state);
  j["appearanceState"] = AtomName(state);
  uint8_t visible = 0;
  ZUVI_DOC(PDAnnotGetVisible)(a, &visible);
  j["visible"] = visible != 0;
  uint8_t markup = 0;
  ZUVI_DOC(PDAnnotIsMarkupAnnot)(a, &markup);
  j["markup"] = markup != 0;
  // Depends on the markup flag and not on the subtype, so these keys and those from Kind are
  // chosen independently.
  if (markup) Markup(page, a, j);
  Kind(subtype, a, j);
  if (subtype == "Link") {
    // Resolving a destination to a page index needs the document, which is obtained here from the
    // page.
    _PDDocRec* doc = nullptr;
    ZUVI_DOC(PDPageGetDoc)(page, &doc);
    Link(doc, a, j);
  }
  return j;
}

}  // namespace

int ZuviDumpAnnotTable(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return RunOnTableDocument("annot-table", argc, argv, out, err, [&](_PDDocRec* doc, ordered_json& j) {
    int32_t count = 0;
    ZUVI_DOC(PDDocGetNumPages)(doc, &count);
    ordered_json pages = ordered_json::array();
    for (int32_t i = 0; i < count; ++i) {
      ordered_json p;
      p["index"] = i;
      _PDPageRec* page = nullptr;
      // A page that cannot be acquired keeps its entry with null annots, so entries stay aligned
      // with page indexes. A page that merely has no annotations gets an empty array.
      if (ZUVI_DOC(PDDocAcquirePage)(doc, i, &page) != PDResultOK || !page) {
        p["annots"] = nullptr;
        pages.push_back(p);
        continue;
      }
      int32_t n = 0;
      ZUVI_DOC(PDPageGetNumAnnots)(page, &n);
      ordered_json annots = ordered_json::array();
      for (int32_t k = 0; k < n; ++k) {
        _PDAnnotRec* a = nullptr;
        // An annotation that cannot be fetched gets no entry at all, unlike a page.
        if (ZUVI_DOC(PDPageGetAnnot)(page, k, &a) != PDResultOK || !a) continue;
        annots.push_back(Annot(page, a));
        // Annot has copied everything into JSON by now, so the handle can go. The page is released
        // only after the loop, because Annot still needs it for reply indexes and the document.
        ZUVI_DOC(PDAnnotRelease)(a);
      }
      p["annots"] = annots;
      ZUVI_DOC(PDPageRelease)(page);
      pages.push_back(p);
    }
    j["pages"] = pages;
    return 0;
  });
}

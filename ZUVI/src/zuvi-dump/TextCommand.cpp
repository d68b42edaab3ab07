/*
 * Dumps the text of a document as JSON in two ways. ZuviDumpText takes one page and lists its text
 * items by descending through the content elements, then its fonts, its text blocks and the
 * characters from the first block to the last. ZuviDumpChars takes the whole document and steps
 * character iterators over each page, forward and back, noting where they land. Result codes are
 * often stored beside the values, so a failed call shows in the output. Handles are released by
 * the function that obtained them, before WithTableDocument closes the document and prints.
 */
#include "TextCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TablePage.h"
#include "ZUVI/Wrappers.h"
#include "ZUVI/TableClient.h"
#include "support-proxy/atoms.h"

using nlohmann::ordered_json;

namespace {


// Containers nest at most this deep here; the model may hold deeper trees.
constexpr int kMaxDepth = 64;
// A page's walk stops here, whatever the model holds.
constexpr int kMaxWalk = 1 << 20;

// JSON has no NaN or infinity, so these become null. Two nulls also compare equal, unlike two
// NaNs, which matters where Page::FontIndex compares font descriptions.
ordered_json Num(float v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }
ordered_json Point(const SLPointF& p) { return {Num(p.x), Num(p.y)}; }
ordered_json Rect(const SLRectF& r) { return {Num(r.x1), Num(r.y1), Num(r.x2), Num(r.y2)}; }
ordered_json Matrix(const SLMatrix& m) { return {Num(m.a), Num(m.b), Num(m.c), Num(m.d), Num(m.h), Num(m.v)}; }
// nlohmann turns a brace list into an object when its elements are pairs that start with a string.
// These pairs start with a number or null, so the result stays an array of four [x, y] arrays.
ordered_json Quad(const SLQuad& q) { return {Point(q.p1), Point(q.p2), Point(q.p3), Point(q.p4)}; }

std::string AtomText(uint32_t atom) {
  const char* text = nullptr;
  return SLGetStringFromAtom(atom, &text) == 0 && text ? text : "";
}

std::string Hex(const uint8_t* bytes, uint32_t n) {
  std::string s;
  char two[3];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

// Describes a font by value, so that two handles can be compared through their JSON. A failed call
// leaves its key out, except for embedded and metrics, which become null.
ordered_json Font(_PDEFontRec* font) {
  ordered_json j;
  PDFontInfo info{};
  if (ZUVI_READ(PDEFontGetFontInfo)(font, &info) == PDResultOK) {
    j["family"] = AtomText(info.familyAtom);
    j["fontType"] = info.fontType;
    j["style"] = info.style;
  }
  int32_t i = 0;
  if (ZUVI_READ(PDEFontGetSubtype)(font, &i) == PDResultOK) j["subtype"] = i;
  if (ZUVI_READ(PDEFontGetWritingMode)(font, &i) == PDResultOK) j["writingMode"] = i;
  uint8_t embedded = 0;
  const int32_t er = ZUVI_READ(PDEFontIsEmbedded)(font, &embedded);
  j["embedded"] = er == PDResultOK ? ordered_json(embedded != 0) : ordered_json(nullptr);
  PDEFontMetrics m{};
  // The struct carries its own size, which has to be set before the call.
  m.size = sizeof m;
  if (ZUVI_READ(PDEFontGetMetrics)(font, &m) == PDResultOK)
    j["metrics"] = {{"flags", m.flags}, {"bbox", Rect(m.fontBBox)}, {"missingWidth", m.missingWidth},
                    {"ascent", m.ascent}, {"descent", m.descent}};
  else
    j["metrics"] = nullptr;
  SLMatrix fm{};
  if (ZUVI_READ(PDEFontGetFontMatrix)(font, &fm) == PDResultOK) j["fontMatrix"] = Matrix(fm);
  return j;
}

struct Page {
  // Entries are only appended, so an index already written into an item stays right while later
  // items add fonts.
  ordered_json fonts = ordered_json::array();
  // The index of a font with the same description, appended when new.
  int FontIndex(_PDEFontRec* font) {
    const ordered_json j = Font(font);
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == j) return int(i);
    fonts.push_back(j);
    return int(fonts.size() - 1);
  }
};

ordered_json Item(_PDETextItemRec* item, Page& page) {
  ordered_json j;
  _PDETextStateRec* state = nullptr;
  // An item without a text state gets neither textState nor font; a state without a font gets a
  // null font.
  if (ZUVI_READ(PDETextItemGetTextState)(item, &state) == PDResultOK && state) {
    float f = 0;
    int32_t mode = 0;
    ordered_json s;
    ZUVI_READ(PDETextStateGetCharSpacing)(state, &f), s["charSpacing"] = Num(f);
    ZUVI_READ(PDETextStateGetWordSpacing)(state, &f), s["wordSpacing"] = Num(f);
    ZUVI_READ(PDETextStateGetHorzScaling)(state, &f), s["horzScaling"] = Num(f);
    ZUVI_READ(PDETextStateGetLeading)(state, &f), s["leading"] = Num(f);
    ZUVI_READ(PDETextStateGetFontSize)(state, &f), s["fontSize"] = Num(f);
    ZUVI_READ(PDETextStateGetTextRise)(state, &f), s["rise"] = Num(f);
    ZUVI_READ(PDETextStateGetRenderMode)(state, &mode), s["renderMode"] = mode;
    j["textState"] = s;
    _PDEFontRec* font = nullptr;
    if (ZUVI_READ(PDETextStateGetFont)(state, &font) == PDResultOK && font) {
      // The index outlives the handle: page.fonts holds a description, not the font, so the font
      // can be released at once.
      j["font"] = page.FontIndex(font);
      ZUVI_READ(PDEFontRelease)(font);
    } else {
      j["font"] = nullptr;
    }
    ZUVI_READ(PDETextStateRelease)(state);
  }
  SLMatrix tm{};
  if (ZUVI_READ(PDETextItemGetTextMatrix)(item, &tm) == PDResultOK) j["textMatrix"] = Matrix(tm);
  // If the count call writes nothing, n stays 0 and chars is an empty array.
  int32_t n = 0;
  ZUVI_READ(PDETextItemGetNumChars)(item, &n);
  ordered_json chars = ordered_json::array();
  for (int32_t i = 0; i < n; ++i) {
    ordered_json c;
    uint8_t bytes[16];
    uint32_t size = 0;
    const int32_t r = ZUVI_READ(PDETextItemCopyCharsByIndex)(item, i, bytes, sizeof bytes, &size);
    // The code is shown as two hex digits a byte: 0x00 0x41 gives "0041". A failed copy gives an
    // empty string, whereas unicode, advance and quad are left out on failure.
    c["code"] = r == PDResultOK ? Hex(bytes, size) : std::string();
    uint32_t u = 0;
    int32_t count = 0;
    if (ZUVI_READ(PDETextItemGetUnicodeChar)(item, i, &u, 1, &count) == PDResultOK) c["unicode"] = u;
    float adv[2] = {};
    if (ZUVI_READ(PDETextItemGetCharSize)(item, i, adv) == PDResultOK) c["advance"] = {Num(adv[0]), Num(adv[1])};
    SLQuad q{};
    if (ZUVI_READ(PDETextItemGetCharQuad)(item, i, &q) == PDResultOK) c["quad"] = Quad(q);
    chars.push_back(c);
  }
  j["chars"] = chars;
  return j;
}

// Appends one entry per text element to out, in content order. Containers are entered by recursion
// with the same out and page, so the list is flat and the fonts are shared across levels. The
// first call has depth 0, and a container met at depth 64 is skipped.
void Texts(_PDEContentRec* content, int depth, Page& page, ordered_json& out) {
  int32_t n = 0;
  ZUVI_READ(PDEContentGetNumElements)(content, &n);
  for (int32_t k = 0; k < n; ++k) {
    _PDEElementRec* e = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(content, k, &e) != PDResultOK || !e) continue;
    // If the type can't be read, the element counts as neither text nor container and is just
    // released.
    PDEElementType type = PDEElementOther;
    ZUVI_READ(PDEElementGetType)(e, &type);
    if (type == PDEElementText) {
      ordered_json items = ordered_json::array();
      int32_t count = 0;
      ZUVI_READ(PDETextGetNumItems)(e, &count);
      for (int32_t i = 0; i < count; ++i) {
        _PDETextItemRec* item = nullptr;
        if (ZUVI_READ(PDETextGetItem)(e, i, &item) != PDResultOK || !item) continue;
        items.push_back(Item(item, page));
        ZUVI_READ(PDETextItemRelease)(item);
      }
      // The matrix the items are shown under, their text matrices aside.
      SLMatrix m{1, 0, 0, 1, 0, 0};
      // m starts as the identity, so the entry still has a neutral matrix if this call writes
      // nothing.
      ZUVI_READ(PDEElementGetMatrix)(e, &m);
      out.push_back({{"matrix", Matrix(m)}, {"items", items}});
    } else if (type == PDEElementContainer && depth < kMaxDepth) {
      // The container's content is a handle of its own, released once the recursion has copied
      // what it needs into out.
      _PDEContentRec* inside = nullptr;
      if (ZUVI_READ(PDEContainerGetContent)(e, &inside) == PDResultOK && inside) {
        Texts(inside, depth + 1, page, out);
        ZUVI_READ(PDEContentRelease)(inside);
      }
    }
    ZUVI_READ(PDEElementRelease)(e);
  }
}

// Keys appear for the calls that succeed; if none does, the entry is JSON null.
ordered_json Block(_PDETextBlockRec* block) {
  ordered_json j;
  SLPointF p{};
  if (ZUVI_READ(PDETextBlockGetPosition)(block, &p) == PDResultOK) j["position"] = Point(p);
  float w = 0, h = 0, angle = 0;
  if (ZUVI_READ(PDETextBlockGetSize)(block, &w, &h) == PDResultOK) j["size"] = {Num(w), Num(h)};
  if (ZUVI_READ(PDETextBlockGetRotate)(block, &angle) == PDResultOK) j["angle"] = Num(angle);
  SLRectF box{};
  if (ZUVI_READ(PDETextBlockGetBBox)(block, &box) == PDResultOK) j["bbox"] = Rect(box);
  return j;
}

// A failed comparison counts as not equal, so callers can't tell the two apart.
bool Equal(_PDECharIteratorRec* a, _PDECharIteratorRec* b) {
  uint8_t equal = 0;
  return ZUVI_READ(PDECharIteratorEqual)(a, b, &equal) == PDResultOK && equal != 0;
}

// Whether the derived position is the one just after it.
bool EndsHere(_PDECharIteratorRec* it, _PDECharIteratorRec* next, PDECharIteratorGetWordEnd_Proc bound,
              bool inclusive) {
  // With inclusive set, the bound is the last character itself and is compared with it; otherwise
  // the bound lies one past the last character and is compared with next. In "ab cd" the word
  // bound for b is the space, which is next, so b ends a word. next must be set unless inclusive
  // is true.
  _PDECharIteratorRec* b = nullptr;
  if (bound(it, &b) != PDResultOK || !b) return false;
  const bool ends = Equal(b, inclusive ? it : next);
  ZUVI_READ(PDECharIteratorRelease)(b);
  return ends;
}

// From the first block's first character through the last block's last.
ordered_json Walk(_PDDocRec* doc, int32_t pageIndex, _PDETextBlockRec* first, _PDETextBlockRec* last) {
  ordered_json list = ordered_json::array();
  _PDECharIteratorRec *it = nullptr, *stop = nullptr;
  if (ZUVI_READ(PDETextBlockGetCharBegin)(doc, pageIndex, first, &it) != PDResultOK ||
      ZUVI_READ(PDETextBlockGetCharEnd)(doc, pageIndex, last, &stop) != PDResultOK) {
    // The first call may have succeeded when the second failed, so it can hold an iterator that
    // needs releasing.
    ZUVI_READ(PDECharIteratorRelease)(it);
    return list;
  }
  for (int guard = 0; guard < kMaxWalk; ++guard) {
    ordered_json c;
    int32_t value = 0;
    if (ZUVI_READ(PDECharIteratorDereference)(it, &value) != PDResultOK) break;
    c["unicode"] = value;
    SLQuad q{};
    if (ZUVI_READ(PDECharIteratorGetQuad)(it, &q) == PDResultOK) c["quad"] = Quad(q);
    _PDECharIteratorRec* next = nullptr;
    // The step yields a separate iterator, so it stays on the current character while both are
    // compared for the word and line ends.
    ZUVI_READ(PDECharIteratorIncrementEx)(it, 1, &next);
    c["wordEnd"] = next && EndsHere(it, next, ZUVI_READ(PDECharIteratorGetWordEnd), false);
    c["lineEnd"] = EndsHere(it, next, ZUVI_READ(PDECharIteratorGetLineEnd), true);
    list.push_back(c);
    // Tested after the push, so the character at stop is part of the list. It is worked out before
    // the release below, since it needs the current iterator.
    const bool done = Equal(it, stop) || !next;
    ZUVI_READ(PDECharIteratorRelease)(it);
    it = next;
    if (done) break;
  }
  // The loop releases each iterator it steps away from; this one releases what it held when the
  // loop stopped.
  ZUVI_READ(PDECharIteratorRelease)(it);
  ZUVI_READ(PDECharIteratorRelease)(stop);
  return list;
}

// Where a derived position lands: its result, and either the end of the
// document or a page and whether a character is read there.
ordered_json Landing(int32_t result, _PDECharIteratorRec* found, _PDECharIteratorRec* end) {
  ordered_json j{{"result", result}};
  // A position that was not found is described by its result code alone. found stays with the
  // caller, who releases it.
  if (result != PDResultOK || !found) return j;
  j["end"] = Equal(found, end);
  int32_t page = -1, value = 0;
  ZUVI_READ(PDECharIteratorGetPageIndex)(found, &page);
  j["page"] = page;
  j["derefResult"] = ZUVI_READ(PDECharIteratorDereference)(found, &value);
  return j;
}

bool Holds(const SLQuad& q, const SLPointF& p) {
  // Tests the upright box around the four corners, edges included, not the quad itself. For
  // corners (5,0), (10,5), (5,10), (0,5) the point (1,1) is held, although it lies outside the
  // slanted shape.
  const float left = std::min({q.p1.x, q.p2.x, q.p3.x, q.p4.x}), right = std::max({q.p1.x, q.p2.x, q.p3.x, q.p4.x});
  const float bottom = std::min({q.p1.y, q.p2.y, q.p3.y, q.p4.y}), top = std::max({q.p1.y, q.p2.y, q.p3.y, q.p4.y});
  return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
}

// What PDECharIteratorAtPoint finds at the centre of the character's quad:
// "self", "earlier" (an earlier character of the same block whose box holds
// the point), or what else: "none", "later", "other block", "misses".
std::string Hit(_PDPageRec* page, _PDECharIteratorRec* it, const SLQuad& q) {
  // The mean of the corners does not depend on their order: (0,0), (10,0), (0,20), (10,20) give
  // (5,10).
  const SLPointF centre{(q.p1.x + q.p2.x + q.p3.x + q.p4.x) / 4, (q.p1.y + q.p2.y + q.p3.y + q.p4.y) / 4};
  _PDECharIteratorRec* hit = nullptr;
  if (ZUVI_READ(PDECharIteratorAtPoint)(page, &centre, &hit) != PDResultOK || !hit) return "none";
  std::string what;
  uint8_t less = 0;
  SLQuad box{};
  _PDETextBlockRec *a = nullptr, *b = nullptr;
  // The order of the tests carries the meaning. Equality is ruled out first, so a hit that is not
  // less must come later; a failed less call is also reported as "later". The block and the box
  // are checked only for earlier hits.
  if (Equal(hit, it)) {
    what = "self";
  } else if (ZUVI_READ(PDECharIteratorLess)(hit, it, &less) != PDResultOK || !less) {
    what = "later";
  } else if (ZUVI_READ(PDECharIteratorGetTextBlock)(hit, &a) != PDResultOK ||
             ZUVI_READ(PDECharIteratorGetTextBlock)(it, &b) != PDResultOK || !ZUVI_READ(PDETextBlockEqual)(a, b)) {
    what = "other block";
  } else if (ZUVI_READ(PDECharIteratorGetQuad)(hit, &box) != PDResultOK || !Holds(box, centre)) {
    what = "misses";
  } else {
    what = "earlier";
  }
  // a and b are fetched only in some branches, and b only after a succeeded, so each is released
  // on its own condition.
  if (a) ZUVI_READ(PDETextBlockRelease)(a);
  if (b) ZUVI_READ(PDETextBlockRelease)(b);
  ZUVI_READ(PDECharIteratorRelease)(hit);
  return what;
}

// One page's characters stepped by Increment from its begin, what the
// iterator is after the last of them, the way back by Decrement, and one
// step back from the begin.
ordered_json PageWalk(_PDDocRec* doc, int32_t pageIndex, int32_t pageCount, _PDECharIteratorRec* end,
                      bool aboveBelow) {
  ordered_json j{{"page", pageIndex}};
  _PDPageRec* page = nullptr;
  j["acquire"] = ZUVI_DOC(PDDocAcquirePage)(doc, pageIndex, &page);
  // The entry then holds just the page number and the acquire result, and the other pages are
  // still walked.
  if (!page) return j;
  _PDECharIteratorRec* begin = nullptr;
  j["beginResult"] = ZUVI_READ(PDECharIteratorAtBeginPage)(page, &begin);
  if (!begin) {
    ZUVI_DOC(PDPageRelease)(page);
    return j;
  }
  int32_t value = 0;
  // Kept apart from the loop below, which adds no character when this first read fails and would
  // leave no trace of the reason.
  j["derefResult"] = ZUVI_READ(PDECharIteratorDereference)(begin, &value);

  ordered_json chars = ordered_json::array();
  std::vector<int32_t> visited;
  _PDECharIteratorRec* it = nullptr;
  // The walk moves a copy, because begin has to stay in place for the comparison after the way
  // back.
  ZUVI_READ(PDECharIteratorCopy)(begin, &it);
  int32_t step = PDResultOK, at = pageIndex;
  // The walk ends when the iterator is on another page, can't be read, or has given kMaxWalk
  // characters. at is refreshed at the foot of the loop, so the first pass relies on its starting
  // value, pageIndex.
  while (it && at == pageIndex && int(visited.size()) < kMaxWalk &&
         ZUVI_READ(PDECharIteratorDereference)(it, &value) == PDResultOK) {
    ordered_json c{{"unicode", value}};
    visited.push_back(value);
    SLQuad q{};
    if (ZUVI_READ(PDECharIteratorGetQuad)(it, &q) == PDResultOK) {
      c["quad"] = Quad(q);
      c["hit"] = Hit(page, it, q);
    }
    if (aboveBelow) {
      _PDECharIteratorRec* found = nullptr;
      int32_t r = ZUVI_READ(PDECharIteratorGetAbove)(it, &found);
      c["above"] = Landing(r, found, end);
      ZUVI_READ(PDECharIteratorRelease)(found);
      // Reset so that a call that finds nothing can't leave the handle just released here to be
      // released again.
      found = nullptr;
      r = ZUVI_READ(PDECharIteratorGetBelow)(it, &found);
      c["below"] = Landing(r, found, end);
      ZUVI_READ(PDECharIteratorRelease)(found);
    }
    _PDECharIteratorRec* next = nullptr;
    // Increment moves its iterator in place, so a copy is stepped and it still marks the current
    // character for the tests below.
    ZUVI_READ(PDECharIteratorCopy)(it, &next);
    step = next ? ZUVI_READ(PDECharIteratorIncrement)(next) : int32_t(PDResultFailed);
    // The word test needs next to stand on the following position, so it is made only after a
    // successful step. The line test compares with it and does not use next.
    c["wordEnd"] = step == PDResultOK && EndsHere(it, next, ZUVI_READ(PDECharIteratorGetWordEnd), false);
    c["lineEnd"] = EndsHere(it, next, ZUVI_READ(PDECharIteratorGetLineEnd), true);
    chars.push_back(c);
    ZUVI_READ(PDECharIteratorRelease)(it);
    // Handed over before the breaks, so that it is the one iterator left to release and marks
    // where the walk stopped.
    it = next;
    if (step != PDResultOK) break;
    // Checked before asking for the page, so at the end of the document at keeps the page just
    // walked.
    if (Equal(it, end)) break;
    ZUVI_READ(PDECharIteratorGetPageIndex)(it, &at);
  }
  j["chars"] = chars;
  j["stepResult"] = step;

  if (it && !visited.empty()) {
    // After the page: the end of the document or the begin of a later page.
    ordered_json after{{"end", Equal(it, end)}};
    int32_t next = -1;
    ZUVI_READ(PDECharIteratorGetPageIndex)(it, &next);
    after["page"] = next;
    // The range check comes before acquiring, because next may still be -1 or lie outside the
    // document. equalsBegin is then left out.
    if (next >= 0 && next < pageCount) {
      _PDPageRec* nextPage = nullptr;
      _PDECharIteratorRec* nextBegin = nullptr;
      if (ZUVI_DOC(PDDocAcquirePage)(doc, next, &nextPage) == PDResultOK && nextPage) {
        ZUVI_READ(PDECharIteratorAtBeginPage)(nextPage, &nextBegin);
        ZUVI_DOC(PDPageRelease)(nextPage);
      }
      after["equalsBegin"] = nextBegin && Equal(it, nextBegin);
      ZUVI_READ(PDECharIteratorRelease)(nextBegin);
    }
    j["after"] = after;
    // Back over the page by Decrement, which must end on its begin.
    ordered_json back = ordered_json::array();
    int32_t backResult = PDResultOK;
    // One step back per visited character. On a page reading a, b, c the walk stops after c, and
    // three steps read c, b, a, so back is the reverse of chars. Only the count of visited is
    // used.
    for (size_t k = 0; k < visited.size(); ++k) {
      backResult = ZUVI_READ(PDECharIteratorDecrement)(it);
      if (backResult != PDResultOK) break;
      int32_t v = 0;
      ZUVI_READ(PDECharIteratorDereference)(it, &v);
      back.push_back(v);
    }
    j["back"] = back;
    j["backResult"] = backResult;
    j["backEqualsBegin"] = Equal(it, begin);
    // One more step back: the previous page's last character, or 9 on the
    // document's first.
    ordered_json before{{"result", ZUVI_READ(PDECharIteratorDecrement)(it)}};
    // These starting values are what gets printed if the calls below write nothing.
    int32_t prev = -1, v = 0;
    ZUVI_READ(PDECharIteratorGetPageIndex)(it, &prev);
    before["page"] = prev;
    before["derefResult"] = ZUVI_READ(PDECharIteratorDereference)(it, &v);
    before["unicode"] = v;
    j["before"] = before;
  }
  ZUVI_READ(PDECharIteratorRelease)(it);
  ZUVI_READ(PDECharIteratorRelease)(begin);
  ZUVI_DOC(PDPageRelease)(page);
  return j;
}

}  // namespace

int ZuviDumpChars(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::string password, file;
  bool havePassword = false, aboveBelow = true, bad = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
      havePassword = true;
    } else if (arg == "--no-above-below") {
      aboveBelow = false;
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      // Parsing goes on after a bad argument; the flag leads to the usage text once the loop is
      // done. That covers a second file, an unknown option and a --password without a value.
      bad = true;
    }
  }
  if (bad || file.empty()) {
    err << "usage: zuvi-dump chars [--password PW] [--no-above-below] FILE\n";
    return 2;
  }
  // Has to come before WithTableDocument, which calls through the tables at once and does not
  // check them.
  ZUVI::InitializeTables();
  if (!g_DocmodelHFT || !g_PDEReadHFT) {
    err << "zuvi-dump: the document tables are not available\n";
    return 2;
  }
  ordered_json j;
  j["file"] = file;
  return WithTableDocument(file, havePassword ? &password : nullptr, j, out, err, [&](_PDDocRec* doc, int) {
    if (!doc) return 1;
    int32_t count = 0;
    if (ZUVI_DOC(PDDocGetNumPages)(doc, &count) != PDResultOK) return 1;
    j["pageCount"] = count;
    _PDECharIteratorRec* end = nullptr;
    j["endResult"] = ZUVI_READ(PDECharIteratorAtEndDoc)(doc, &end);
    // Without the end position PageWalk could not tell where the document stops, so no page is
    // walked. The results so far are still printed.
    if (!end) return 1;
    int32_t value = 0;
    j["endDerefResult"] = ZUVI_READ(PDECharIteratorDereference)(end, &value);
    // Records what a step beyond the end answers. The same iterator is then the end mark for each
    // PageWalk, so this step has to leave it where it is.
    j["endStepResult"] = ZUVI_READ(PDECharIteratorIncrement)(end);
    ordered_json pages = ordered_json::array();
    for (int32_t i = 0; i < count; ++i) pages.push_back(PageWalk(doc, i, count, end, aboveBelow));
    j["pages"] = pages;
    ZUVI_READ(PDECharIteratorRelease)(end);
    return 0;
  });
}

int ZuviDumpText(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return RunOnTablePage("text", argc, argv, out, err, [](_PDDocRec* doc, _PDPageRec* pageHandle, ordered_json& j) {
    _PDEContentRec* content = nullptr;
    j["contentResult"] = ZUVI_READ(PDPageGetReadOnlyContent)(pageHandle, &content);
    // contentResult is already in the JSON, which is printed even though the status is 1.
    if (!content) return 1;
    Page page;
    ordered_json texts = ordered_json::array();
    Texts(content, 0, page, texts);
    ZUVI_READ(PDEContentRelease)(content);
    j["texts"] = texts;
    // Read only after Texts, which fills page.fonts while it describes the items; their font
    // numbers are indices into this array.
    j["fonts"] = page.fonts;

    int32_t count = 0;
    ordered_json blocks = ordered_json::array();
    // The block handles are kept open because Walk needs the first and the last of them. Blocks
    // that can't be fetched are skipped in both lists, so the two stay in step.
    std::vector<_PDETextBlockRec*> handles;
    j["blocksResult"] = ZUVI_READ(PDPageGetNumTextBlocks)(pageHandle, &count);
    for (int32_t i = 0; i < count; ++i) {
      _PDETextBlockRec* b = nullptr;
      if (ZUVI_READ(PDPageGetTextBlock)(pageHandle, i, &b) != PDResultOK || !b) continue;
      blocks.push_back(Block(b));
      handles.push_back(b);
    }
    j["blocks"] = blocks;
    // RunOnTablePage stored the page number under this key and had checked that it fits int32_t.
    const int32_t pageIndex = j["page"].get<int32_t>();
    // With a single block, front and back are the same handle and the walk covers just that block.
    j["walk"] = handles.empty() ? ordered_json::array() : Walk(doc, pageIndex, handles.front(), handles.back());
    // Released only now, since Walk starts from the first handle and stops by the last.
    for (auto* b : handles) ZUVI_READ(PDETextBlockRelease)(b);
    return 0;
  });
}

// Reads the form only through the forms and document tables, as a client
// module does: the top-level fields in order, each field's children depth
// first (full names joined from the partial names on the way down), the
// values each kind's getters give, and the widgets. A value a getter
// refuses is null; one a kind does not have is left out.
#include "FormTableCommand.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "TablePage.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

using nlohmann::ordered_json;

namespace {

// Set before a getter is called, so that an atom the getter doesn't write isn't mistaken for atom
// 0.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
// Deeper levels are listed without their children: the dump stays finite
// on any tree.
constexpr int kMaxDepth = 512;

std::string Utf8(const std::wstring& text) { return conv::w2a(text); }

// A text by the buffer rule: the size first, then the text; null when the
// getter refuses.
template <class Get>
ordered_json Text(Get get) {
  // The size through a buffer of no room: a null buffer is refused by some
  // getters even when nothing is to be copied.
  wchar_t none = 0;
  // Either answer is good here: the call offers no room and only asks for the size. Any other
  // result means the getter refuses, and the JSON gets null.
  uint32_t length = 0;
  const int32_t first = get(&none, 0, &length);
  if (first != PDResultOK && first != PDResultBufferTooSmall) return nullptr;
  std::wstring text(length, L'\0');
  // If the first call reports 4, four characters are allocated and offered, and the second call
  // may correct the length, which the resize then applies. A length of 0 skips this call and gives
  // the empty string, which stays distinct from the null of a refusal.
  if (length && get(text.data(), length, &length) != PDResultOK) return nullptr;
  text.resize(length);
  return Utf8(text);
}

// Like Text, but the name stays wide for joining, and a refusal gives an empty name, which Field
// treats as no partial name.
std::wstring WideText(_AFPDFieldRec* f) {
  wchar_t none = 0;
  uint32_t length = 0;
  ZUVI_FORMS(AFPDFieldGetName)(f, &none, 0, &length);
  std::wstring name(length, L'\0');
  if (length && ZUVI_FORMS(AFPDFieldGetName)(f, name.data(), length, &length) != PDResultOK) return std::wstring();
  name.resize(length);
  return name;
}

// Returns one of the literals rather than the text of the local JSON value, which is gone after
// the return. A missing type or one outside the four gives "", which Field writes as null.
const char* KindName(_AFPDFieldRec* f) {
  uint32_t atom = kNoAtom;
  ZUVI_FORMS(AFPDFieldGetType)(f, &atom);
  const ordered_json name = AtomName(atom);
  if (!name.is_string()) return "";
  static const char* const kKinds[] = {"Btn", "Tx", "Ch", "Sig"};
  for (const char* k : kKinds)
    if (name.get<std::string>() == k) return k;
  return "";
}

ordered_json Widget(_PDAnnotRec* w) {
  ordered_json j;
  SLRectF r{};
  ZUVI_DOC(PDAnnotGetRect)(w, &r);
  j["rect"] = {r.x1, r.y1, r.x2, r.y2};
  int32_t flags = 0;
  j["annotationflags"] = ZUVI_DOC(PDAnnotGetFlags)(w, &flags) == PDResultOK ? ordered_json(flags) : nullptr;
  uint32_t state = kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(w, &state);
  j["appearancestate"] = AtomName(state);
  // Shared by several getters below; it is read only after the getter at hand has succeeded, so a
  // value left from an earlier one isn't printed.
  int32_t value = 0;
  j["highlight"] = ZUVI_FORMS(PDWidgetAnnotGetHighlight)(w, &value) == PDResultOK ? ordered_json(value) : nullptr;
  j["rotate"] = ZUVI_FORMS(PDWidgetAnnotGetRotate)(w, &value) == PDResultOK ? ordered_json(value) : nullptr;
  // Only the first dashCount entries of the dash array are copied; a count of 0 gives an empty
  // list.
  PDBorderStyle border{};
  j["border"] = ZUVI_FORMS(PDWidgetAnnotGetBorderStyle)(w, &border) == PDResultOK
                    ? ordered_json{{"width", border.width},
                                   {"style", border.style},
                                   {"dashes", std::vector<float>(border.dashes, border.dashes + border.dashCount)}}
                    : ordered_json(nullptr);
  uint32_t color = 0;
  j["bordercolor"] = ZUVI_FORMS(PDWidgetAnnotGetBorderColor)(w, &color) == PDResultOK ? ordered_json(color) : nullptr;
  // The colour is asked for only when the widget says it has one. Null therefore stands both for
  // no background and for a refused getter.
  uint8_t has = 0;
  j["backgroundcolor"] = ZUVI_FORMS(PDWidgetAnnotHasBgColor)(w, &has) == PDResultOK && has &&
                                 ZUVI_FORMS(PDWidgetAnnotGetBgColor)(w, &color) == PDResultOK
                             ? ordered_json(color)
                             : nullptr;
  PDWidgetFontAttrs font{};
  if (ZUVI_FORMS(PDWidgetAnnotGetFontAttrs)(w, &font) == PDResultOK) {
    j["fontsize"] = font.size;
    j["fontcolor"] = font.color;
    // The font handle that comes with the attributes is released here, since only the size and the
    // colour are listed. With no handle there is nothing to release.
    if (font.font) ZUVI_READ(PDEFontRelease)(font.font);
  }
  // Button widgets: the others answer 0x2000A and are left out.
  uint32_t check = kNoAtom;
  if (ZUVI_FORMS(PDButtonWidgetAnnotGetCheckValue)(w, &check) == PDResultOK) {
    j["checkvalue"] = AtomName(check);
    j["caption"] = Text(
        [&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_FORMS(PDButtonWidgetAnnotGetCaption)(w, b, c, n); });
    j["textposition"] =
        ZUVI_FORMS(PDButtonWidgetAnnotGetTextPosition)(w, &value) == PDResultOK ? ordered_json(value) : nullptr;
  }
  // Text widgets: the text as laid out and the quad of each character
  // position, the one after the last character among them, each as its four
  // corners' x and y; a client places its caret on these.
  const ordered_json text = Text(
      [&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_FORMS(PDTextWidgetAnnotGetText)(w, b, c, n); });
  if (text.is_string()) {
    j["text"] = text;
    // The length is asked for again because the string in hand is UTF-8 and its size counts bytes:
    // "é" is one wide character but two bytes.
    uint32_t length = 0;
    wchar_t none = 0;
    ZUVI_FORMS(PDTextWidgetAnnotGetText)(w, &none, 0, &length);
    ordered_json quads = ordered_json::array();
    // "AB" has length 2 and gives the positions 0, 1 and 2, the last one behind the B. The second
    // bound keeps the index within int32_t and also ends the loop for the largest length, where
    // the first test could not fail. The first refused position ends the list.
    for (uint32_t i = 0; i <= length && i < uint32_t(INT32_MAX); ++i) {
      SLQuad q{};
      if (ZUVI_FORMS(PDTextWidgetAnnotGetCharQuad)(w, int32_t(i), &q) != PDResultOK) break;
      quads.push_back({q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y});
    }
    j["charquads"] = quads;
  }
  return j;
}

// A signature's integrity as the verdicts give it: 0 changed after signing,
// 1 whole, 2 broken, 3 unsigned.
constexpr int kChangedAfterSigning = 0;
constexpr int kWhole = 1;
constexpr int kBroken = 2;
constexpr int kUnsigned = 3;

void Signature(_AFPDFieldRec* f, ordered_json& j) {
  uint8_t flag = 0;
  j["blank"] = ZUVI_FORMS(AFPDSignFieldIsBlank)(f, &flag) == PDResultOK ? ordered_json(flag != 0) : nullptr;
  // Both start at 0, so a check that fails without an answer counts as not verified, and an
  // unanswered question about changes as unmodified.
  uint8_t verified = 0, modified = 0;
  const int32_t verify = ZUVI_FORMS(AFPDSignFieldVerify)(f, &verified);
  ZUVI_FORMS(AFPDSignFieldDocModifiedAfterSign)(f, &modified);
  // The order decides: the wrong-kind answer means unsigned, then a failed check means broken
  // whatever the second flag says, and only a verified signature is split by it. Verified with
  // later changes gives 0, verified without gives 1.
  j["integrity"] = verify == PDResultWrongKind ? kUnsigned
                   : !verified                 ? kBroken
                   : modified                  ? kChangedAfterSigning
                                               : kWhole;
  int32_t revision = 0;
  j["revision"] = ZUVI_FORMS(AFPDSignFieldGetRevision)(f, &revision) == PDResultOK ? ordered_json(revision) : nullptr;
  j["reason"] =
      Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_FORMS(AFPDSignFieldGetReason)(f, b, c, n); });
  // One byte offered as no room asks for the size alone; the certificate itself isn't fetched.
  uint8_t none = 0;
  uint32_t size = 0;
  const int32_t cert = ZUVI_FORMS(AFPDSignFieldGetCertificate)(f, &none, 0, &size);
  j["certificatesize"] = cert == PDResultOK || cert == PDResultBufferTooSmall ? ordered_json(size) : nullptr;
}

// Adds only the keys of the given kind; a field without one of the four kinds gets none from here.
void Kind(_AFPDFieldRec* f, const std::string& kind, ordered_json& j) {
  if (kind == "Sig") {
    Signature(f, j);
    return;
  }
  if (kind == "Btn") {
    uint32_t atom = kNoAtom;
    // A button's default is an atom, a state name, unlike the texts of the two kinds below.
    j["defaultvalue"] =
        ZUVI_FORMS(AFPDButtonFieldGetDefaultValue)(f, &atom) == PDResultOK ? AtomName(atom) : ordered_json(nullptr);
    return;
  }
  if (kind == "Tx") {
    j["defaultvalue"] = Text([&](wchar_t* b, uint32_t c, uint32_t* n) {
      return ZUVI_FORMS(AFPDTextFieldGetDefaultValue)(f, b, c, n);
    });
    int32_t q = 0;
    j["quadding"] = ZUVI_FORMS(AFPDTextFieldGetQuadding)(f, &q) == PDResultOK ? ordered_json(q) : nullptr;
    return;
  }
  if (kind == "Ch") {
    j["defaultvalue"] = Text([&](wchar_t* b, uint32_t c, uint32_t* n) {
      return ZUVI_FORMS(AFPDChoiceFieldGetDefaultValue)(f, b, c, n);
    });
    int32_t q = 0;
    j["quadding"] = ZUVI_FORMS(AFPDChoiceFieldGetQuadding)(f, &q) == PDResultOK ? ordered_json(q) : nullptr;
    // Stays 0 when the getter doesn't answer, and the choices are then an empty array.
    int32_t n = 0;
    ZUVI_FORMS(AFPDChoiceFieldGetNumOptions)(f, &n);
    ordered_json options = ordered_json::array();
    for (int32_t i = 0; i < n; ++i) {
      // Each option is a pair of the export value and the shown value, in that order; either is
      // null when its getter refuses.
      options.push_back({Text([&](wchar_t* b, uint32_t c, uint32_t* s) {
                           return ZUVI_FORMS(AFPDChoiceFieldGetOptionExportValue)(f, i, b, c, s);
                         }),
                         Text([&](wchar_t* b, uint32_t c, uint32_t* s) {
                           return ZUVI_FORMS(AFPDChoiceFieldGetOptionValue)(f, i, b, c, s);
                         })});
    }
    j["choices"] = options;
  }
}

// Every field walked, held, with its full name: the calculation order names
// its entries by them.
using Walked = std::vector<std::pair<_AFPDFieldRec*, std::wstring>>;

void Field(_AFPDFieldRec* f, const std::wstring& parentName, int depth, ordered_json& list, Walked& walked) {
  const std::wstring partial = WideText(f);
  // The parent "a" and the partial name "b" give "a.b". A top-level field gets no leading dot, and
  // a field without a partial name keeps its parent's full name.
  const std::wstring full = parentName.empty() ? partial : partial.empty() ? parentName : parentName + L"." + partial;
  // Takes a reference of its own, because the caller releases the field as soon as this call
  // returns. ZuviDumpFormTable gives these references back at the end.
  walked.emplace_back(ZUVI_FORMS(AFPDFieldAcquire)(f), full);
  ordered_json j;
  j["fullname"] = Utf8(full);
  j["partialname"] = Utf8(partial);
  const std::string kind = KindName(f);
  j["fieldtype"] = kind.empty() ? ordered_json(nullptr) : ordered_json(kind);
  uint32_t flags = 0;
  j["fieldflags"] = ZUVI_FORMS(AFPDFieldGetFlags)(f, &flags) == PDResultOK ? ordered_json(flags) : nullptr;
  j["alternativename"] =
      Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_FORMS(AFPDFieldGetUIName)(f, b, c, n); });
  j["mappingname"] =
      Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_FORMS(AFPDFieldGetMappingName)(f, b, c, n); });
  if (kind != "Sig")
    j["value"] = Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_FORMS(AFPDFieldGetValue)(f, b, c, n); });
  Kind(f, kind, j);
  uint8_t terminal = 0;
  ZUVI_FORMS(AFPDFieldIsTerminal)(f, &terminal);
  j["terminal"] = terminal != 0;
  int32_t widgets = 0;
  ZUVI_FORMS(AFPDFieldGetNumWidgets)(f, &widgets);
  ordered_json ws = ordered_json::array();
  for (int32_t i = 0; i < widgets; ++i) {
    _PDAnnotRec* w = nullptr;
    if (ZUVI_FORMS(AFPDFieldGetWidget)(f, i, &w) != PDResultOK || !w) continue;
    ws.push_back(Widget(w));
    ZUVI_DOC(PDAnnotRelease)(w);
  }
  j["widgets"] = ws;
  int32_t children = 0;
  ZUVI_FORMS(AFPDFieldGetNumChildren)(f, &children);
  // The count as the getter gives it, so it tells of children even at the level where they are no
  // longer listed.
  j["children"] = children;
  // Added before the children are walked, so a parent comes ahead of its descendants in the flat
  // list.
  list.push_back(j);
  if (depth >= kMaxDepth) return;
  for (int32_t i = 0; i < children; ++i) {
    _AFPDFieldRec* child = nullptr;
    if (ZUVI_FORMS(AFPDFieldGetChildByIndex)(f, i, &child) != PDResultOK || !child) continue;
    Field(child, full, depth + 1, list, walked);
    // The child's whole subtree has been listed by now; the entry in walked still holds the field
    // through its own reference.
    ZUVI_FORMS(AFPDFieldRelease)(child);
  }
}

}  // namespace

int ZuviDumpFormTable(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return RunOnTableDocument("form-table", argc, argv, out, err, [&](_PDDocRec* doc, ordered_json& j) {
    // Widgets join their fields as their pages load: every page is loaded,
    // and held, first.
    int32_t pageCount = 0;
    ZUVI_DOC(PDDocGetNumPages)(doc, &pageCount);
    std::vector<_PDPageRec*> pages;
    for (int32_t i = 0; i < pageCount; ++i) {
      _PDPageRec* page = nullptr;
      if (ZUVI_DOC(PDDocAcquirePage)(doc, i, &page) != PDResultOK || !page) continue;
      int32_t annots = 0;
      ZUVI_DOC(PDPageGetNumAnnots)(page, &annots);
      // The pages stay held until the fields, their widgets and the calculation order have been
      // read, and are released at the very end.
      pages.push_back(page);
    }
    int32_t count = 0;
    ZUVI_FORMS(PDDocGetNumAFFields)(doc, &count);
    ordered_json fields = ordered_json::array();
    Walked walked;
    for (int32_t i = 0; i < count; ++i) {
      _AFPDFieldRec* f = nullptr;
      if (ZUVI_FORMS(PDDocGetAFField)(doc, i, &f) != PDResultOK || !f) continue;
      Field(f, std::wstring(), 0, fields, walked);
      ZUVI_FORMS(AFPDFieldRelease)(f);
    }
    j["fields"] = fields;
    int32_t n = 0;
    ordered_json order = ordered_json::array();
    if (ZUVI_FORMS(AFCalculationOrderGetNumFields)(doc, &n) == PDResultOK) {
      for (int32_t i = 0; i < n; ++i) {
        _AFPDFieldRec* f = nullptr;
        if (ZUVI_FORMS(AFCalculationOrderGetField)(doc, i, &f) != PDResultOK || !f) {
          // A null keeps the place, so the position of every later entry still matches the
          // calculation order.
          order.push_back(nullptr);
          continue;
        }
        ordered_json name = nullptr;
        // Every handle is compared through the table's own test for equality rather than by
        // pointer. A field that wasn't walked, such as one below the deepest listed level, stays
        // null. The work grows with the walked fields times the entries of the order.
        for (const auto& [handle, full] : walked)
          if (ZUVI_FORMS(AFPDFieldEqual)(handle, f)) name = Utf8(full);
        order.push_back(name);
        ZUVI_FORMS(AFPDFieldRelease)(f);
      }
      j["calculationorder"] = order;
    } else {
      // Null tells that the getter refused the count; an order without entries is an empty array.
      j["calculationorder"] = nullptr;
    }
    // The references taken in Field go back first, then the pages, all while the document passed
    // in is still in use by this call.
    for (const auto& entry : walked) ZUVI_FORMS(AFPDFieldRelease)(entry.first);
    for (_PDPageRec* page : pages) ZUVI_DOC(PDPageRelease)(page);
    return 0;
  });
}

/*
 * Walks the element tree of one page and builds a JSON copy of it. Content lists the elements and
 * Element writes one of them; forms, containers, tiling patterns and clips lead back into the same
 * functions, so the walk is recursive. The depth argument bounds the nesting, and a counter shared
 * by the whole process bounds how many elements the lists hold. Objects handed out by the getters
 * belong to the function that asked for them, which releases them once their values have been
 * copied into the JSON. The result therefore stays usable after the page's content has been
 * released.
 */
#include "ElementsCommand.h"


#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TablePage.h"
#include "ZUVI/Wrappers.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "support-proxy/atoms.h"

using nlohmann::ordered_json;

namespace {


// Containers, forms and pattern cells nest at most this deep here; the
// model may hold deeper trees.
constexpr int kMaxDepth = 64;
// Forms and cells are dumped at each place they are drawn, so a few forms
// drawing each other many times would make output without end; past this
// many elements the rest are left out and the dump says so.
constexpr long kMaxElements = 200000;
// Raised by Content across all nesting levels and not reset between calls, so the limit holds for
// the whole run of the process.
long g_Elements = 0;
bool g_Truncated = false;

// Non-finite numbers are not JSON.
ordered_json Num(float v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }
// nlohmann::json turns a braced list into an object only if each entry is a pair led by a string.
// Numbers do not qualify, so the point (3, 4.5) becomes the array [3.0,4.5]; Rect and Matrix rely
// on the same rule.
ordered_json Point(const SLPointF& p) { return {Num(p.x), Num(p.y)}; }
ordered_json Rect(const SLRectF& r) { return {Num(r.x1), Num(r.y1), Num(r.x2), Num(r.y2)}; }
ordered_json Matrix(const SLMatrix& m) { return {Num(m.a), Num(m.b), Num(m.c), Num(m.d), Num(m.h), Num(m.v)}; }

// An atom that cannot be looked up gives an empty string instead of an error. The conditional
// covers the whole test, so text is used only when the call returned 0 and also set the pointer.
std::string AtomText(uint32_t atom) {
  const char* text = nullptr;
  return SLGetStringFromAtom(atom, &text) == 0 && text ? text : "";
}

// Declared ahead because the functions call each other in a ring: Content, Element, GState, Color,
// Pattern, and back to Content through a pattern's cell.
ordered_json Content(_PDEContentRec* content, int depth);
ordered_json GState(_PDEGStateRec* gs, int depth);

// A pattern's values; a tiling pattern's cell as elements.
ordered_json Pattern(_PDEPatternRec* p, int depth) {
  ordered_json j;
  int32_t type = 0, i = 0;
  ZUVI_READ(PDEPatternGetType)(p, &type);
  j["patternType"] = type;
  SLMatrix m{};
  // As in PDF, type 1 is a tiling pattern and type 2 a shading pattern; another number leaves
  // patternType as the only key.
  if (type == 1) {
    if (ZUVI_READ(PDEPatternTilingGetPaintType)(p, &i) == PDResultOK) j["paintType"] = i;
    if (ZUVI_READ(PDEPatternTilingGetTilingType)(p, &i) == PDResultOK) j["tilingType"] = i;
    SLRectF box{};
    if (ZUVI_READ(PDEPatternTilingGetBBox)(p, &box) == PDResultOK) j["bbox"] = Rect(box);
    float f = 0;
    if (ZUVI_READ(PDEPatternTilingGetXStep)(p, &f) == PDResultOK) j["xStep"] = Num(f);
    if (ZUVI_READ(PDEPatternTilingGetYStep)(p, &f) == PDResultOK) j["yStep"] = Num(f);
    if (ZUVI_READ(PDEPatternTilingGetMatrix)(p, &m) == PDResultOK) j["matrix"] = Matrix(m);
    _PDEContentRec* cell = nullptr;
    // The elements of a cell may be painted with a pattern that leads back here. Each pass adds
    // one to depth, so at 64 the cell is left out and the recursion ends.
    if (depth < kMaxDepth && ZUVI_READ(PDEPatternTilingGetContent)(p, &cell) == PDResultOK && cell) {
      j["elements"] = Content(cell, depth + 1);
      ZUVI_READ(PDEContentRelease)(cell);
    }
  } else if (type == 2) {
    _PDEShadingRec* sh = nullptr;
    if (ZUVI_READ(PDEPatternShadingGetShading)(p, &sh) == PDResultOK && sh) {
      if (ZUVI_READ(PDEShadingGetType)(sh, &i) == PDResultOK) j["shadingType"] = i;
      ZUVI_READ(PDEShadingRelease)(sh);
    }
    if (ZUVI_READ(PDEPatternShadingGetMatrix)(p, &m) == PDResultOK) j["matrix"] = Matrix(m);
    _PDEGStateRec* gs = nullptr;
    if (ZUVI_READ(PDEPatternShadingGetExtGState)(p, &gs) == PDResultOK) {
      // The depth grows here too, because this graphics state can hold a colour with another
      // shading pattern; Color stops fetching patterns at 64.
      j["extGState"] = gs ? GState(gs, depth + 1) : ordered_json(nullptr);
      if (gs) ZUVI_READ(PDEGStateRelease)(gs);
    }
  }
  return j;
}

ordered_json Color(_PDEColorRec* color, int depth) {
  // GState passes on whatever its getter left in the pointer, so a colour that was not delivered
  // ends up as null in the output.
  if (!color) return nullptr;
  ordered_json j;
  _PDEColorSpaceRec* space = nullptr;
  // Stays -1 in the output when the colour space cannot be obtained.
  int32_t family = -1;
  if (ZUVI_READ(PDEColorGetColorSpace)(color, &space) == PDResultOK && space) {
    ZUVI_READ(PDEColorSpaceGetFamily)(space, &family);
    ZUVI_READ(PDEColorSpaceRelease)(space);
  }
  j["family"] = family;
  int32_t n = 0;
  ZUVI_READ(PDEColorGetNumComponents)(color, &n);
  // A negative count is taken as zero, since converted to size_t it would ask for a huge vector.
  // The values start as 0, and the buffer is handed over only when it holds at least one.
  std::vector<float> values(size_t(std::max(0, n)));
  if (n > 0) ZUVI_READ(PDEColorGetComponents)(color, values.data());
  ordered_json components = ordered_json::array();
  for (float v : values) components.push_back(Num(v));
  j["components"] = components;
  uint32_t rgb = 0;
  // Only the low 24 bits are kept: 0xFF102030 would be written as 0x102030, which is 1056816 in
  // decimal.
  if (ZUVI_READ(PDEColorToRGB)(color, 1, &rgb) == PDResultOK) j["rgb"] = rgb & 0xFFFFFFu;
  _PDEPatternRec* pattern = nullptr;
  if (depth < kMaxDepth && ZUVI_READ(PDEColorGetPattern)(color, &pattern) == PDResultOK && pattern) {
    // Depth is passed on unchanged; a level is added only when the pattern's cell or graphics
    // state is entered.
    j["pattern"] = Pattern(pattern, depth);
    ZUVI_READ(PDEPatternRelease)(pattern);
  }
  return j;
}

ordered_json GState(_PDEGStateRec* gs, int depth) {
  ordered_json j;
  _PDEColorRec* color = nullptr;
  ZUVI_READ(PDEGStateGetFillColor)(gs, &color);
  j["fillColor"] = Color(color, depth);
  if (color) ZUVI_READ(PDEColorRelease)(color);
  // Cleared because the fill colour has just been released. If the next getter left the pointer
  // alone, the old object would otherwise be read and released a second time.
  color = nullptr;
  ZUVI_READ(PDEGStateGetStrokeColor)(gs, &color);
  j["strokeColor"] = Color(color, depth);
  if (color) ZUVI_READ(PDEColorRelease)(color);
  float f = 0;
  int32_t i = 0;
  uint8_t b = 0;
  // The comma operator finishes the read before its right side uses the variable, which is why f,
  // i and b can serve many getters in turn.
  ZUVI_READ(PDEGStateGetLineWidth)(gs, &f), j["lineWidth"] = Num(f);
  ZUVI_READ(PDEGStateGetLineCap)(gs, &i), j["lineCap"] = i;
  ZUVI_READ(PDEGStateGetLineJoin)(gs, &i), j["lineJoin"] = i;
  ZUVI_READ(PDEGStateGetMiterLimit)(gs, &f), j["miterLimit"] = Num(f);
  PDEDash dash{};
  ZUVI_READ(PDEGStateGetDash)(gs, &dash);
  ordered_json lengths = ordered_json::array();
  // At most 11 lengths are taken whatever count says, so a count of 14 yields 11 entries.
  for (uint32_t k = 0; k < dash.count && k < 11; ++k) lengths.push_back(Num(dash.lengths[k]));
  j["dash"] = {{"phase", Num(dash.phase)}, {"lengths", lengths}};
  ZUVI_READ(PDEGStateGetIntent)(gs, &i), j["intent"] = i;
  ZUVI_READ(PDEGStateGetStrokeAdjustment)(gs, &b), j["strokeAdjustment"] = b != 0;
  ZUVI_READ(PDEGStateGetBlendMode)(gs, &i), j["blendMode"] = i;
  ZUVI_READ(PDEGStateGetFillAlpha)(gs, &f), j["fillAlpha"] = Num(f);
  ZUVI_READ(PDEGStateGetStrokeAlpha)(gs, &f), j["strokeAlpha"] = Num(f);
  ZUVI_READ(PDEGStateGetAlphaIsShape)(gs, &b), j["alphaIsShape"] = b != 0;
  ZUVI_READ(PDEGStateGetFillOverprint)(gs, &b), j["fillOverprint"] = b != 0;
  ZUVI_READ(PDEGStateGetStrokeOverprint)(gs, &b), j["strokeOverprint"] = b != 0;
  ZUVI_READ(PDEGStateGetOverprintMode)(gs, &i), j["overprintMode"] = i;
  ZUVI_READ(PDEGStateGetFlatness)(gs, &f), j["flatness"] = Num(f);
  ZUVI_READ(PDEGStateGetSmoothness)(gs, &f), j["smoothness"] = Num(f);
  _PDESoftMaskRec* mask = nullptr;
  ZUVI_READ(PDEGStateGetSoftMask)(gs, &mask);
  // Only the presence of a soft mask is recorded, but the object was acquired all the same and has
  // to be released.
  j["softMask"] = mask != nullptr;
  if (mask) ZUVI_READ(PDESoftMaskRelease)(mask);
  return j;
}

// The segments of a path, as its operators would write them.
struct Segments {
  ordered_json list = ordered_json::array();
  // Turns the untyped pointer given to PDEPathEnum back into the collector, so that pointer must
  // be the address of a Segments.
  static Segments& Of(void* d) { return *static_cast<Segments*>(d); }
  void Add(const char* op, std::initializer_list<SLPointF> points) {
    // The inner pair starts with a string, so this makes an object with the key op and not an
    // array.
    ordered_json s = {{"op", op}};
    ordered_json p = ordered_json::array();
    for (const SLPointF& q : points) p.push_back(Point(q));
    s["points"] = p;
    list.push_back(s);
  }
};

// The entries are positional and have to follow the member order of PDEPathEnumProcs. In PDF, v is
// a curve whose first control point is the current point, and y one whose second control point is
// the end point, hence two points each. A rectangle is given by two corners: x1=10, y1=20, x2=110,
// y2=70 becomes [[10.0,20.0],[110.0,70.0]].
const PDEPathEnumProcs kSegments = {
    [](void* d, const SLPointF* p) { Segments::Of(d).Add("m", {*p}); },
    [](void* d, const SLPointF* p) { Segments::Of(d).Add("l", {*p}); },
    [](void* d, const SLPointF* a, const SLPointF* b, const SLPointF* c) { Segments::Of(d).Add("c", {*a, *b, *c}); },
    [](void* d, const SLPointF* b, const SLPointF* c) { Segments::Of(d).Add("v", {*b, *c}); },
    [](void* d, const SLPointF* a, const SLPointF* c) { Segments::Of(d).Add("y", {*a, *c}); },
    [](void* d, const SLRectF* r) { Segments::Of(d).Add("re", {{r->x1, r->y1}, {r->x2, r->y2}}); },
    [](void* d) { Segments::Of(d).Add("h", {}); },
};

ordered_json Attrs(const _PDEImageAttrs& a) {
  return {{"imageMask", a.imageMask != 0}, {"width", a.width}, {"height", a.height}, {"bpc", a.bitsPerComponent}};
}

// A form's box, matrix, group and elements.
void Form(_PDEXObjectRec* x, int depth, ordered_json& j) {
  SLRectF box{};
  if (ZUVI_READ(PDEFormXObjectGetBBox)(x, &box) == PDResultOK) j["bbox"] = Rect(box);
  SLMatrix m{};
  if (ZUVI_READ(PDEFormXObjectGetMatrix)(x, &m) == PDResultOK) j["matrix"] = Matrix(m);
  _PDEXGroupRec* group = nullptr;
  // Three outcomes are kept apart: a failed read leaves the key out, a form without a group gets
  // null, and a group gets an object.
  if (ZUVI_READ(PDEFormXObjectGetXGroup)(x, &group) == PDResultOK) {
    if (group) {
      uint8_t flags = 0;
      ZUVI_READ(PDEXGroupGetFlags)(group, &flags);
      int32_t family = -1;
      _PDEColorSpaceRec* space = nullptr;
      if (ZUVI_READ(PDEXGroupGetColorSpace)(group, &space) == PDResultOK && space) {
        ZUVI_READ(PDEColorSpaceGetFamily)(space, &family);
        ZUVI_READ(PDEColorSpaceRelease)(space);
      }
      // Bit 0 means isolated and bit 1 knockout, so flags of 2 give false and true, and flags of 3
      // give true for both.
      j["group"] = {{"isolated", (flags & 1) != 0}, {"knockout", (flags & 2) != 0}, {"family", family}};
      ZUVI_READ(PDEXGroupRelease)(group);
    } else {
      j["group"] = nullptr;
    }
  }
  _PDOCMDRec* ocmd = nullptr;
  if (ZUVI_READ(PDEFormXObjectGetOCMD)(x, &ocmd) == PDResultOK) j["hasOCMD"] = ocmd != nullptr;
  // Acquired through ZUVI_READ but released through ZUVI_DOC, unlike the other objects in this
  // function.
  if (ocmd) ZUVI_DOC(PDOCMDRelease)(ocmd);
  _PDEContentRec* inside = nullptr;
  // The depth test comes first, so at the limit the content is not even acquired; the form then
  // gets null, just as when its content cannot be read.
  if (depth < kMaxDepth && ZUVI_READ(PDEFormXObjectGetContent)(x, &inside) == PDResultOK && inside) {
    j["elements"] = Content(inside, depth + 1);
    ZUVI_READ(PDEContentRelease)(inside);
  } else {
    // Content that did not load whole: the form is kept as read.
    j["elements"] = nullptr;
  }
}

// An image's colour space family and number of components; releases the
// space, which the caller acquired.
void ImageSpace(_PDEColorSpaceRec* space, ordered_json& j) {
  int32_t family = -1, n = 0;
  ZUVI_READ(PDEColorSpaceGetFamily)(space, &family);
  ZUVI_READ(PDEColorSpaceGetNumComponents)(space, &n);
  j["family"] = family;
  j["components"] = n;
  ZUVI_READ(PDEColorSpaceRelease)(space);
}

// An image XObject's description and masks; a form's values and elements.
ordered_json XObject(_PDEXObjectRec* x, int depth) {
  ordered_json j;
  int32_t kind = -1;
  ZUVI_READ(PDEXObjectGetType)(x, &kind);
  j["kind"] = kind;
  // Kind 0 is a form and kind 1 an image; with other kinds the object holds nothing but the kind.
  if (kind == 0) Form(x, depth, j);
  if (kind != 1) return j;
  // The first member carries the size of the struct and has to be filled in before the call.
  _PDEImageAttrs attrs{sizeof attrs, 0, 0, 0, 0};
  if (ZUVI_READ(PDEImageXObjectGetAttrs)(x, &attrs) == PDResultOK) j["image"] = Attrs(attrs);
  _PDEColorSpaceRec* space = nullptr;
  if (ZUVI_READ(PDEImageXObjectGetColorSpace)(x, &space) == PDResultOK && space) ImageSpace(space, j);
  uint8_t flag = 0;
  if (ZUVI_READ(PDEImageXObjectGetInterpolate)(x, &flag) == PDResultOK) j["interpolate"] = flag != 0;
  // A mask is an XObject too, so XObject describes it in turn. Both pairs need the same type, or
  // the braced list could not be deduced.
  for (const auto& [name, get] : {std::pair{"mask", ZUVI_READ(PDEImageXObjectGetMask)},
                                  std::pair{"softMask", ZUVI_READ(PDEImageXObjectGetSMask)}}) {
    _PDEXObjectRec* m = nullptr;
    if (get(x, &m) == PDResultOK) {
      j[name] = m ? XObject(m, depth) : ordered_json(nullptr);
      if (m) ZUVI_READ(PDEXObjectRelease)(m);
    }
  }
  return j;
}

// Writes the values common to all kinds first, then those of the element's own kind. The caller
// keeps ownership of e and releases it afterwards.
ordered_json Element(_PDEElementRec* e, int depth) {
  ordered_json j;
  PDEElementType type = -1;
  ZUVI_READ(PDEElementGetType)(e, &type);
  j["type"] = type;
  SLRectF box{};
  if (ZUVI_READ(PDEElementGetBBox)(e, &box) == PDResultOK) j["bbox"] = Rect(box);
  SLMatrix m{};
  if (ZUVI_READ(PDEElementGetMatrix)(e, &m) == PDResultOK) j["matrix"] = Matrix(m);
  SLQuad q{};
  if (ZUVI_READ(PDEElementGetQuad)(e, &q) == PDResultOK) j["quad"] = {Point(q.p1), Point(q.p2), Point(q.p3), Point(q.p4)};
  _PDEClipRec* clip = nullptr;
  // As with a form's group, null means that there is no clip, and a missing key that the read
  // failed.
  if (ZUVI_READ(PDEElementGetClip)(e, &clip) == PDResultOK) {
    if (clip) {
      int32_t n = 0;
      ZUVI_READ(PDEClipGetNumElements)(clip, &n);
      SLRectF cb{};
      ZUVI_READ(PDEClipGetBBox)(clip, &cb);
      ordered_json members = ordered_json::array();
      for (int32_t k = 0; k < n; ++k) {
        _PDEElementRec* member = nullptr;
        if (ZUVI_READ(PDEClipGetElement)(clip, k, &member) != PDResultOK || !member) continue;
        // Clip members are whole elements that can carry clips of their own, so they go one level
        // deeper. At the limit a null keeps the member's place, whereas an unreadable member is
        // skipped, so the list can be shorter than n.
        members.push_back(depth < kMaxDepth ? Element(member, depth + 1) : ordered_json(nullptr));
        ZUVI_READ(PDEElementRelease)(member);
      }
      j["clip"] = {{"bbox", Rect(cb)}, {"members", members}};
      ZUVI_READ(PDEClipRelease)(clip);
    } else {
      j["clip"] = nullptr;
    }
  }
  _PDEGStateRec* gs = nullptr;
  if (ZUVI_READ(PDEElementGetGState)(e, &gs) == PDResultOK && gs) {
    j["gstate"] = GState(gs, depth);
    ZUVI_READ(PDEGStateRelease)(gs);
  }
  if (type == PDEElementPath) {
    uint8_t op = 0;
    if (ZUVI_READ(PDEPathGetPaintOp)(e, &op) == PDResultOK) j["paintOp"] = op;
    Segments s;
    // The callbacks in kSegments fill s during this call, so the list is taken only afterwards.
    ZUVI_READ(PDEPathEnum)(e, &kSegments, &s);
    j["segments"] = s.list;
  }
  if (type == PDEElementXObject) {
    _PDEXObjectRec* x = nullptr;
    if (ZUVI_READ(PDEXObjectElementGetXObject)(e, &x) == PDResultOK && x) {
      j["xobject"] = XObject(x, depth);
      ZUVI_READ(PDEXObjectRelease)(x);
    }
  }
  if (type == PDEElementInlineImage) {
    _PDEImageAttrs attrs{sizeof attrs, 0, 0, 0, 0};
    if (ZUVI_READ(PDEInlineImageGetAttrs)(e, &attrs) == PDResultOK) j["image"] = Attrs(attrs);
    _PDEColorSpaceRec* space = nullptr;
    if (ZUVI_READ(PDEInlineImageGetColorSpace)(e, &space) == PDResultOK && space) ImageSpace(space, j);
    uint8_t flag = 0;
    if (ZUVI_READ(PDEInlineImageGetInterpolate)(e, &flag) == PDResultOK) j["interpolate"] = flag != 0;
  }
  if (type == PDEElementShading) {
    _PDEShadingRec* sh = nullptr;
    if (ZUVI_READ(PDEShadingElementGetShading)(e, &sh) == PDResultOK && sh) {
      int32_t t = 0;
      if (ZUVI_READ(PDEShadingGetType)(sh, &t) == PDResultOK) j["shadingType"] = t;
      ZUVI_READ(PDEShadingRelease)(sh);
    }
  }
  if (type == PDEElementContainer) {
    uint32_t atom = 0;
    if (ZUVI_READ(PDEContainerGetTag)(e, &atom) == PDResultOK) j["tag"] = AtomText(atom);
    _PDEMarkedPropsRec* props = nullptr;
    if (ZUVI_READ(PDEContainerGetDict)(e, &props) == PDResultOK) j["hasDict"] = props != nullptr;
    // The list is the caller's; only the write table destroys it.
    if (props) ZUVI_TRY_WRITE(PDEDestroyMarkedProps, props);
    _PDOCMDRec* ocmd = nullptr;
    if (ZUVI_READ(PDEContainerGetOCMD)(e, &ocmd) == PDResultOK) j["hasOCMD"] = ocmd != nullptr;
    if (ocmd) ZUVI_DOC(PDOCMDRelease)(ocmd);
    _PDEContentRec* inside = nullptr;
    // Unlike a form, a container at the depth limit gets no elements key at all.
    if (depth < kMaxDepth && ZUVI_READ(PDEContainerGetContent)(e, &inside) == PDResultOK) {
      j["elements"] = Content(inside, depth + 1);
      ZUVI_READ(PDEContentRelease)(inside);
    }
  }
  return j;
}

ordered_json Content(_PDEContentRec* content, int depth) {
  ordered_json list = ordered_json::array();
  int32_t n = 0;
  // n stays 0 if the call stores no count, which gives an empty list.
  ZUVI_READ(PDEContentGetNumElements)(content, &n);
  for (int32_t k = 0; k < n; ++k) {
    _PDEElementRec* e = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(content, k, &e) != PDResultOK || !e) continue;
    // An element is counted before its children. The 200001st sets the flag, is released and ends
    // this list; the counter is not lowered again, so each enclosing list also stops at its next
    // element.
    if (++g_Elements > kMaxElements) {
      g_Truncated = true;
      ZUVI_READ(PDEElementRelease)(e);
      break;
    }
    list.push_back(Element(e, depth));
    ZUVI_READ(PDEElementRelease)(e);
  }
  return list;
}

}  // namespace

int ZuviDumpElements(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return RunOnTablePage("elements", argc, argv, out, err, [](_PDDocRec*, _PDPageRec* page, ordered_json& j) {
    _PDEContentRec* content = nullptr;
    // The result code is stored before the pointer is tested, so j holds it on the failing path
    // too.
    j["contentResult"] = ZUVI_READ(PDPageGetReadOnlyContent)(page, &content);
    if (!content) return 1;
    j["elements"] = Content(content, 0);
    // Read after Content has returned, because the flag is set during the walk.
    j["truncated"] = g_Truncated;
    ZUVI_READ(PDEContentRelease)(content);
    return 0;
  });
}

// The annotations of a page through the document table: counting them,
// handles to them, and the common getters a viewer needs to draw them
// (subtype, flags, rectangle, appearance state and appearance).
//
// A page's annotations are walked as links, widgets, markups, then those
// only drawn, leaving out the ones marked as deleted. The walk is over a copy
// taken under the annotation lock; the handles keep their annotations alive
// through an unload.
#include <array>
#include <exception>
#include <string>

#include "annotations/TextMarkupAnnotation.h"
#include "content/Images.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "resources/XObject.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "util/Geometry.h"

using DazedIver::DocHold;

namespace {

constexpr LogSeverity kLogError = 1;

// Model failures end as a result code, never as an exception through C.
template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

// Calls f with each annotation of the page not marked as deleted, in order,
// until f answers true. The list is a copy: no page lock is held while f
// runs, so a caller may hold the page's content.
template <class F>
void EachAnnotation(Core::Page& page, F f) {
  for (const auto& a : page.GetLiveAnnotations())
    if (f(a)) return;
}

// The PDF subtype name of a model annotation; null outside the table.
const char* SubtypeName(const Core::Annotation& annotation) {
  static constexpr std::array<const char*, Core::Annotation::Other> kNames = {
      "Text",  "",     "Link",   "Popup",  "Widget",  "Stamp", "Ink",    "Line",
      "PolyLine", "Polygon", "Square", "Circle", "TrapNet", "Caret", "Redact", "FreeText"};
  const int32_t type = annotation.GetType();
  if (type == Core::Annotation::TextMarkup) {
    switch (static_cast<const Core::TextMarkupAnnotation&>(annotation).GetKind()) {
      case Core::TextMarkupAnnotation::Highlight: return "Highlight";
      case Core::TextMarkupAnnotation::Underline: return "Underline";
      case Core::TextMarkupAnnotation::Squiggly: return "Squiggly";
      case Core::TextMarkupAnnotation::StrikeOut: return "StrikeOut";
      default: return nullptr;
    }
  }
  if (type < 0 || type >= Core::Annotation::Other) return nullptr;
  return kNames[size_t(type)];
}

// The all-ones atom, and one that names no string, are the empty name.
std::string NameOfAtom(uint32_t atom) {
  if (atom == SL::kNoAtom) return std::string();
  const char* s = nullptr;
  if (SLGetStringFromAtom(atom, &s) != 0 || !s) return std::string();
  return s;
}

// Runs f(annotation) while the handle's document lives: 3 for a null
// handle, 2 once the document is gone.
template <class F>
int32_t WithAnnot(const char* what, _PDAnnotRec* handle, F f) {
  if (!handle || !handle->annotation) return PDResultInvalidArgument;
  DocHold hold(handle->life);
  if (!hold) return PDResultMissingObject;
  return Guarded(what, [&] { return f(*handle->annotation); });
}

}  // namespace

// ------------------------------------------------------------ the page's list

extern "C" int32_t PDPageGetNumAnnots(_PDPageRec* page, int32_t* count) {
  if (!page || !count) return PDResultInvalidArgument;
  if (!page->page) {
    *count = 0;
    return PDResultOK;
  }
  return Guarded("PDPageGetNumAnnots", [&] {
    int32_t n = 0;
    EachAnnotation(*page->page, [&](const std::shared_ptr<Core::Annotation>&) {
      ++n;
      return false;
    });
    *count = n;
    return PDResultOK;
  });
}

extern "C" int32_t PDPageGetAnnot(_PDPageRec* page, int32_t index, _PDAnnotRec** annot) {
  if (!page || !annot) return PDResultInvalidArgument;
  *annot = nullptr;
  if (index < 0 || !page->page || !page->doc) return PDResultIndexOutOfRange;
  return Guarded("PDPageGetAnnot", [&] {
    std::shared_ptr<Core::Annotation> found;
    int32_t k = 0;
    EachAnnotation(*page->page, [&](const std::shared_ptr<Core::Annotation>& a) {
      if (k++ != index) return false;
      found = a;
      return true;
    });
    if (!found) return PDResultIndexOutOfRange;
    *annot = new _PDAnnotRec(std::move(found), page->doc->life);
    return PDResultOK;
  });
}

// ------------------------------------------------------------ one annotation

extern "C" int32_t PDAnnotGetSubtype(_PDAnnotRec* annot, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetSubtype", annot, [&](Core::Annotation& a) -> int32_t {
    const char* name = SubtypeName(a);
    if (!name || !*name) {
      *atom = SL::kNoAtom;
      return PDResultOK;
    }
    return int32_t(SLGetAtomFromString(name, atom));
  });
}

extern "C" int32_t PDAnnotGetFlags(_PDAnnotRec* annot, int32_t* flags) {
  if (!flags) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetFlags", annot, [&](Core::Annotation& a) {
    *flags = a.GetFlags();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetRect(_PDAnnotRec* annot, SLRectF* rect) {
  if (!rect) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetRect", annot, [&](Core::Annotation& a) {
    *rect = Math::ToSL(a.GetRect());
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetAppearanceState(_PDAnnotRec* annot, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetAppearanceState", annot, [&](Core::Annotation& a) -> int32_t {
    const std::string name = a.GetAppearanceState();
    if (name.empty()) {
      *atom = SL::kNoAtom;
      return PDResultOK;
    }
    return int32_t(SLGetAtomFromString(name.c_str(), atom));
  });
}

// What the annotation would show in that state under that name, chosen as
// its state setter chooses, but read without setting anything: drawing
// threads read the same annotation at once, and a get must not change what
// another one shows.
extern "C" int32_t PDAnnotGetAppearance(_PDAnnotRec* annot, int32_t state, uint32_t nameAtom, _PDEXObjectRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetAppearance", annot, [&](Core::Annotation& a) {
    *out = nullptr;
    const std::string name = NameOfAtom(nameAtom);
    const Core::AppearanceStream& streams = a.GetAppearance();
    std::shared_ptr<Core::RasterImage> image;
    switch (state) {
      case Core::Annotation::Normal: image = streams.GetNormalAppearance(name); break;
      case Core::Annotation::Rollover:
        image = streams.GetRolloverAppearance(name);
        if (!image) image = streams.GetNormalAppearance(name);
        break;
      case Core::Annotation::Down:
        image = streams.GetDownAppearance(name);
        if (!image) image = streams.GetNormalAppearance(name);
        break;
      default:
        // A state that selects nothing leaves the shown appearance.
        image = a.GetAppearanceStream();
        break;
    }
    const std::shared_ptr<Core::XObject> xobject = image ? image->GetXObject() : nullptr;
    if (xobject && xobject->GetFamily() == Core::XObject::kForm) *out = new _PDEXObjectRec(xobject);
    return PDResultOK;
  });
}

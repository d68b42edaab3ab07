// What the annotation functions share: reaching a handle's annotation while
// its document lives, the kind checks, the edit mark, and the conversions of
// the records that cross the interface (dates, quads, border styles).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "annotations/Annotation.h"
#include "annotations/BorderStyle.h"
#include "annotations/MarkupAnnotation.h"
#include "forms/WidgetAnnotation.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "util/Geometry.h"
#include "util/PDFDate.h"

namespace DazedIver::annots {

constexpr LogSeverity kLogError = 1;
// The most dashes a border record holds.
constexpr uint32_t kMaxDashes = 11;
constexpr int32_t kLastBorderStyle = Core::Underline;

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

// What a call reaches through an annotation handle: the annotation and, for
// the length of the call, its document.
struct Reach {
  Core::Annotation& annotation;
  _PDDocRec* doc;
  _PDAnnotRec* handle;

  // A setter changed the annotation: a save must write it and closing must
  // ask, whatever the model itself marked.
  void Edited() const {
    annotation.SetChanged(true);
    doc->modified = true;
  }
};

// Runs f(reach) while the handle's document lives: 3 for a null handle, 2
// once the document is gone.
template <class F>
int32_t WithAnnot(const char* what, _PDAnnotRec* handle, F f) {
  if (!handle || !handle->annotation) return PDResultInvalidArgument;
  DocHold hold(handle->life);
  if (!hold) return PDResultMissingObject;
  return Guarded(what, [&] { return f(Reach{*handle->annotation, hold.get(), handle}); });
}

// Whether a save writes the annotation: markups and their pop-ups, links,
// and the widgets of form fields, which the form writes. The others are
// kept as read and only drawn; an edit to them would be lost.
inline bool IsWritten(const Core::Annotation& a) {
  if (a.GetType() == Core::Annotation::Widget) {
    const auto* widget = dynamic_cast<const Core::WidgetAnnotation*>(&a);
    return widget && widget->GetParent();
  }
  return a.IsMarkup() || a.GetType() == Core::Annotation::Popup || a.GetType() == Core::Annotation::Link;
}

// As WithAnnot, for setters: "not implemented" for an annotation a save
// would not write, before anything changes.
template <class F>
int32_t WithEditable(const char* what, _PDAnnotRec* handle, F f) {
  return WithAnnot(what, handle, [&](const Reach& r) -> int32_t {
    if (!IsWritten(r.annotation)) return PDResultNotImplemented;
    return f(r);
  });
}

// As WithAnnot, for annotations of the model class T whose type passes
// accept; another kind answers 0x2000A before anything is read.
template <class T, class Accept, class F>
int32_t WithKind(const char* what, _PDAnnotRec* handle, Accept accept, F f) {
  return WithAnnot(what, handle, [&](const Reach& r) -> int32_t {
    auto* typed = dynamic_cast<T*>(&r.annotation);
    if (!typed || !accept(r.annotation)) return PDResultWrongKind;
    return f(*typed, r);
  });
}

template <class F>
int32_t WithMarkup(const char* what, _PDAnnotRec* handle, F f) {
  return WithKind<Core::MarkupAnnotation>(
      what, handle, [](const Core::Annotation& a) { return a.IsMarkup(); }, f);
}

inline auto OfType(Core::Annotation::Type t) {
  return [t](const Core::Annotation& a) { return a.GetType() == t; };
}
inline auto OfTypes(Core::Annotation::Type t, Core::Annotation::Type u) {
  return [t, u](const Core::Annotation& a) { return a.GetType() == t || a.GetType() == u; };
}

// Whether the reply chain from `start` (itself included) reaches an
// annotation that `is` picks. The walk needs no memory: a cycle read from a
// file is found by Brent's method and ends it.
template <class Pick>
bool ReplyChainReaches(const Core::MarkupAnnotation* start, Pick is) {
  if (!start) return false;
  if (is(start)) return true;
  const Core::MarkupAnnotation* tortoise = start;
  std::shared_ptr<Core::MarkupAnnotation> hare = start->GetInReplyTo();
  size_t power = 1, length = 1;
  while (hare) {
    if (is(hare.get())) return true;
    if (hare.get() == tortoise) return false;
    if (power == length) {
      tortoise = hare.get();
      power *= 2;
      length = 0;
    }
    hare = hare->GetInReplyTo();
    ++length;
  }
  return false;
}

// The all-ones atom, and one that names no string, are the empty name.
inline std::string NameOfAtom(uint32_t atom) {
  if (atom == SL::kNoAtom) return std::string();
  const char* s = nullptr;
  if (SLGetStringFromAtom(atom, &s) != 0 || !s) return std::string();
  return s;
}

// The atom of a name, all-ones for the empty one. The name's bytes are kept:
// a name that is not UTF-8 still round-trips.
inline int32_t AtomOfName(const std::string& name, uint32_t* atom) {
  if (name.empty()) {
    *atom = SL::kNoAtom;
    return PDResultOK;
  }
  return int32_t(SLGetAtomFromString(name.c_str(), atom));
}

inline SLDateTime DateToSL(const Core::PDFDate* date) {
  SLDateTime out{};
  if (!date) return out;
  out.year = uint16_t(date->year);
  out.month = uint16_t(date->month);
  out.day = uint16_t(date->day);
  out.hour = uint16_t(date->hour);
  out.minute = uint16_t(date->minute);
  out.second = uint16_t(date->second);
  out.utcOffsetHours = int16_t(date->offset);
  return out;
}

inline Core::PDFDate DateFromSL(const SLDateTime& d) {
  Core::PDFDate date;
  date.year = d.year;
  date.month = d.month;
  date.day = d.day;
  date.hour = d.hour;
  date.minute = d.minute;
  date.second = d.second;
  date.offset = d.utcOffsetHours;
  return date;
}

inline std::vector<Math::Tetragon> QuadsFromSL(const SLQuad* quads, uint32_t count) {
  std::vector<Math::Tetragon> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) out.push_back(Math::FromSL(quads[i]));
  return out;
}

inline void QuadsToSL(const std::vector<Math::Tetragon>& quads, SLQuad* out) {
  for (size_t i = 0; i < quads.size(); ++i) out[i] = Math::ToSL(quads[i]);
}

// A border style from a record: 0x2000A (null out) for a style outside 0-4
// or more than 11 dashes.
inline std::shared_ptr<Core::BorderStyle> BorderStyleFromRecord(const PDAnnotBorderStyle& record) {
  if (record.style < 0 || record.style > kLastBorderStyle || record.dashCount > kMaxDashes) return nullptr;
  auto style = std::make_shared<Core::BorderStyle>();
  style->SetBorderStyle(Core::EBorderStyle(record.style));
  style->SetWidth(record.width);
  style->SetDashPattern(std::vector<float>(record.dashes, record.dashes + record.dashCount));
  return style;
}

// Writes width, style and dashes, stopping with 0x2000A at the first value
// the record cannot hold; 2 for no style.
inline int32_t BorderStyleToRecord(const Core::BorderStyle* style, PDAnnotBorderStyle* out) {
  if (!style) return PDResultMissingObject;
  out->width = style->GetWidth();
  const int32_t kind = style->GetStyle();
  if (kind < 0 || kind > kLastBorderStyle) return PDResultWrongKind;
  out->style = kind;
  const auto& dash = style->GetDashPattern();
  if (dash.size() > kMaxDashes) return PDResultWrongKind;
  out->dashCount = uint32_t(dash.size());
  for (size_t i = 0; i < dash.size(); ++i) out->dashes[i] = dash[i];
  return PDResultOK;
}

// A new link made from a creation record, as the table's creator makes it.
std::shared_ptr<Core::Annotation> NewLink(_PDDocRec* doc, const PDLinkAnnotCreateParams& record);

}  // namespace DazedIver::annots

// The operations of markup annotations (author, subject, rich text,
// opacity, creation date, pop-up, replies) and of the subtypes: text
// markups, pop-ups, redactions, lines, squares and circles, polylines and
// polygons, ink, notes and dynamic stamp appearances.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotationDates.h"
#include "annotations/InkAnnotation.h"
#include "annotations/LineAnnotation.h"
#include "annotations/PolyLineAnnotation.h"
#include "annotations/SquareAnnotation.h"
#include "annotations/StampAnnotation.h"
#include "annotations/TextAnnotation.h"
#include "annotations/TextMarkupAnnotation.h"
#include "content/Images.h"
#include "hft/AnnotSupport.h"
#include "hft/CallSupport.h"
#include "hft/ContentRecords.h"
#include "hft/Functions.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

using namespace DazedIver::annots;
using Core::Annotation;

namespace {

// A text copied out: the length always, then 10 for a null or short buffer.
int32_t CopyText(const std::wstring& text, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  *length = uint32_t(text.size());
  // Capacity counts wide characters and no terminator is written. The text "Note" needs a capacity
  // of 4; with 3 the buffer stays untouched and the caller learns the 4 from length. A null buffer
  // gets the error even for an empty text, so a caller asking for the length must expect
  // PDResultBufferTooSmall.
  if (!buffer || capacity < text.size()) return PDResultBufferTooSmall;
  std::copy(text.begin(), text.end(), buffer);
  return PDResultOK;
}

// These two values are the ones PDMarkupAnnotSetReplyType acts on.
constexpr int32_t kReplyTypeReply = 0;
constexpr int32_t kReplyTypeGroup = 1;
constexpr int32_t kReplyTypeUnknown = 2;

// Wraps a colour in a newly allocated handle for the caller. A missing colour becomes a null
// handle, which the getters return together with PDResultOK.
_PDEColorRec* ColorHandle(const std::shared_ptr<Core::Color>& color) {
  return color ? new _PDEColorRec(color) : nullptr;
}
// The reverse of ColorHandle: a null handle becomes a null colour, so the interior colour setters
// use it to take a colour away.
std::shared_ptr<Core::Color> ColorOf(_PDEColorRec* handle) { return handle ? handle->color : nullptr; }

}  // namespace

// ------------------------------------------------------------ markups

extern "C" int32_t PDMarkupAnnotSetTitle(_PDAnnotRec* annot, const wchar_t* text, uint32_t length) {
  // A null text is accepted with length 0; with any other length there would be nothing to read.
  if (!text && length) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotSetTitle", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    m.SetTextLabel(DazedIver::WideArgument(text, length));
    // Title, subject, opacity and creation date set the document's modified flag directly, where
    // the other setters of this table go through r.Edited().
    r.doc->modified = true;
    return PDResultOK;
  });
}

// Meant to be called twice: first with a null buffer to learn the length, then with a buffer of at
// least that capacity. The first call returns PDResultBufferTooSmall by design of CopyText.
extern "C" int32_t PDMarkupAnnotGetTitle(_PDAnnotRec* annot, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetTitle", annot, [&](Core::MarkupAnnotation& m, const Reach&) -> int32_t {
    return CopyText(m.GetOwnTextLabel(), buffer, capacity, length);
  });
}

extern "C" int32_t PDMarkupAnnotSetSubject(_PDAnnotRec* annot, const wchar_t* text, uint32_t length) {
  if (!text && length) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotSetSubject", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    m.SetSubj(DazedIver::WideArgument(text, length));
    r.doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotGetSubject(_PDAnnotRec* annot, wchar_t* buffer, uint32_t capacity,
                                           uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetSubject", annot, [&](Core::MarkupAnnotation& m, const Reach&) -> int32_t {
    // Follows the same two-call pattern as the title, with the same result codes.
    return CopyText(m.GetSubj(), buffer, capacity, length);
  });
}

extern "C" int32_t PDMarkupAnnotSetRichContents(_PDAnnotRec* annot, const wchar_t* text, uint32_t length) {
  if (!text && length) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotSetRichContents", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    m.SetRichContent(DazedIver::WideArgument(text, length));
    // Unlike title and subject, a change of the rich text is reported through r.Edited().
    r.Edited();
    return PDResultOK;
  });
}

// A null buffer or no room asks only for the length.
extern "C" int32_t PDMarkupAnnotGetRichContents(_PDAnnotRec* annot, wchar_t* buffer, uint32_t capacity,
                                                uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetRichContents", annot, [&](Core::MarkupAnnotation& m, const Reach&) -> int32_t {
    const std::wstring& text = m.GetRichContent();
    *length = uint32_t(text.size());
    // This is where the call differs from CopyText: asking for the length counts as success. With
    // a text of 12 characters, capacity 0 gives PDResultOK, capacity 5 gives
    // PDResultBufferTooSmall, and capacity 12 copies the text; length is 12 in all three cases.
    if (!buffer || capacity == 0) return PDResultOK;
    if (capacity < text.size()) return PDResultBufferTooSmall;
    std::copy(text.begin(), text.end(), buffer);
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotSetOpacity(_PDAnnotRec* annot, float opacity) {
  return WithMarkup("PDMarkupAnnotSetOpacity", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    m.SetOpacity(opacity);
    r.doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotGetOpacity(_PDAnnotRec* annot, float* opacity) {
  if (!opacity) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetOpacity", annot, [&](Core::MarkupAnnotation& m, const Reach&) -> int32_t {
    *opacity = m.GetOpacity();
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotSetCreationDate(_PDAnnotRec* annot, const SLDateTime* date) {
  if (!date) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotSetCreationDate", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    // The date is converted into an object of its own, so the annotation keeps no pointer to the
    // caller's record.
    m.SetCreationDate(std::make_shared<Core::PDFDate>(DateFromSL(*date)));
    r.doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotGetCreationDate(_PDAnnotRec* annot, SLDateTime* date) {
  if (!date) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetCreationDate", annot, [&](Core::MarkupAnnotation& m, const Reach&) -> int32_t {
    *date = DateToSL(m.GetCreationDate().get());
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotGetPopup(_PDAnnotRec* annot, _PDAnnotRec** popup) {
  if (!popup) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetPopup", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    // A markup without a pop-up is not an error: the result is a null handle and PDResultOK.
    const auto p = m.GetPopup();
    *popup = p ? new _PDAnnotRec(p, r.doc->life) : nullptr;
    // The new handle is given the page of the handle it was asked through. That page is held
    // weakly there, so lock() can give null when the page is gone.
    if (*popup) (*popup)->HoldPage(annot->page.lock());
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotGetInReplyTo(_PDAnnotRec* annot, _PDAnnotRec** other) {
  if (!other) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetInReplyTo", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    // Works as PDMarkupAnnotGetPopup does: null and PDResultOK when the annotation replies to
    // nothing, otherwise a new handle tied to the same document life and given the same page.
    const auto target = m.GetInReplyTo();
    *other = target ? new _PDAnnotRec(target, r.doc->life) : nullptr;
    if (*other) (*other)->HoldPage(annot->page.lock());
    return PDResultOK;
  });
}

// A link that would close a cycle (to itself, or to one whose chain leads
// back) is refused with 3: every walk along the links relies on their end.
extern "C" int32_t PDMarkupAnnotSetInReplyTo(_PDAnnotRec* annot, _PDAnnotRec* other) {
  // The link is kept twice, as a pointer to the target and as an object reference. Both must
  // change together, or the two would name different annotations. All checks come before the first
  // write, so a refused call leaves the old link intact.
  return WithMarkup("PDMarkupAnnotSetInReplyTo", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    // A null target detaches the annotation from its thread and clears both forms of the link.
    if (!other) {
      m.SetInReplyTo(nullptr);
      m.SetInreplytoAnnotRef(nullptr);
      r.Edited();
      return PDResultOK;
    }
    if (!other->annotation) return PDResultInvalidArgument;
    // This test is what makes the static cast below valid, since a static cast does not check the
    // type itself.
    if (!other->annotation->IsMarkup()) return PDResultWrongKind;
    const auto target = std::static_pointer_cast<Core::MarkupAnnotation>(other->annotation);
    // The walk starts at the target and looks for the annotation being changed. If B already
    // replies to A, then setting A in reply to B starts at B, arrives at A and is refused.
    if (ReplyChainReaches(target.get(), [&m](const Core::MarkupAnnotation* x) { return x == &m; }))
      return PDResultInvalidArgument;
    m.SetInReplyTo(target);
    // The reference is a copy, so the link does not share the target's own object. A target that
    // has no reference yet leaves this field null, and the link then rests on the pointer set
    // above.
    m.SetInreplytoAnnotRef(target->GetSelfRef() ? std::make_shared<Core::PDFObjectReference>(*target->GetSelfRef())
                                                : nullptr);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotSetReplyType(_PDAnnotRec* annot, int32_t type) {
  return WithMarkup("PDMarkupAnnotSetReplyType", annot, [&](Core::MarkupAnnotation& m, const Reach& r) -> int32_t {
    // A type other than 0 or 1 is ignored and still answered with PDResultOK; the annotation is
    // neither changed nor marked as edited.
    if (type != kReplyTypeReply && type != kReplyTypeGroup) return PDResultOK;
    // "R" and "Group" are the names PDF uses for the reply type, and PDMarkupAnnotGetReplyType
    // compares against the same two.
    m.SetReplyType(type == kReplyTypeReply ? L"R" : L"Group");
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDMarkupAnnotGetReplyType(_PDAnnotRec* annot, int32_t* type) {
  if (!type) return PDResultInvalidArgument;
  return WithMarkup("PDMarkupAnnotGetReplyType", annot, [&](Core::MarkupAnnotation& m, const Reach&) -> int32_t {
    const std::string& name = m.GetReplyTypeName();
    // Maps the stored name back to the number the setter takes: "R" gives 0 and "Group" gives 1.
    if (name == "R") *type = kReplyTypeReply;
    else if (name == "Group") *type = kReplyTypeGroup;
    else return kReplyTypeUnknown;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ text markups

extern "C" int32_t PDTextMarkupAnnotSetQuadPoints(_PDAnnotRec* annot, uint32_t count, const SLQuad* quads) {
  // A null array is refused here even with a count of 0, unlike in the quad setters of links and
  // redactions. To pass an empty list, the caller needs a non-null pointer.
  if (!quads) return PDResultInvalidArgument;
  return WithKind<Core::TextMarkupAnnotation>(
      "PDTextMarkupAnnotSetQuadPoints", annot, OfType(Annotation::TextMarkup),
      [&](Core::TextMarkupAnnotation& t, const Reach& r) -> int32_t {
        // The whole list is replaced; quads set earlier are not merged with the new ones.
        t.SetQuadPoints(QuadsFromSL(quads, count));
        r.Edited();
        return PDResultOK;
      });
}

extern "C" int32_t PDTextMarkupAnnotGetNumQuads(_PDAnnotRec* annot, int32_t* count) {
  // The count is what a caller needs to size the array for PDTextMarkupAnnotGetQuadPoints.
  if (!count) return PDResultInvalidArgument;
  return WithKind<Core::TextMarkupAnnotation>("PDTextMarkupAnnotGetNumQuads", annot, OfType(Annotation::TextMarkup),
                                              [&](Core::TextMarkupAnnotation& t, const Reach&) -> int32_t {
                                                *count = int32_t(t.GetQuadPoints().size());
                                                return PDResultOK;
                                              });
}

extern "C" int32_t PDTextMarkupAnnotGetQuadPoints(_PDAnnotRec* annot, SLQuad* quads) {
  if (!quads) return PDResultInvalidArgument;
  return WithKind<Core::TextMarkupAnnotation>("PDTextMarkupAnnotGetQuadPoints", annot,
                                              OfType(Annotation::TextMarkup),
                                              [&](Core::TextMarkupAnnotation& t, const Reach&) -> int32_t {
                                                // Writes without knowing the size of the caller's
                                                // array, which must have room for as many quads as
                                                // PDTextMarkupAnnotGetNumQuads reports.
                                                QuadsToSL(t.GetQuadPoints(), quads);
                                                return PDResultOK;
                                              });
}

// ------------------------------------------------------------ pop-ups

extern "C" int32_t PDPopupAnnotSetOpen(_PDAnnotRec* annot, int32_t open) {
  return WithKind<Core::PopupAnnotation>("PDPopupAnnotSetOpen", annot, OfType(Annotation::Popup),
                                         [&](Core::PopupAnnotation& p, const Reach& r) -> int32_t {
                                           // Any non-zero number opens the pop-up;
                                           // PDPopupAnnotGetOpen reports the state as exactly 0 or
                                           // 1.
                                           p.Set_Open(open != 0);
                                           r.Edited();
                                           return PDResultOK;
                                         });
}

extern "C" int32_t PDPopupAnnotGetOpen(_PDAnnotRec* annot, uint8_t* open) {
  if (!open) return PDResultInvalidArgument;
  return WithKind<Core::PopupAnnotation>("PDPopupAnnotGetOpen", annot, OfType(Annotation::Popup),
                                         [&](Core::PopupAnnotation& p, const Reach&) -> int32_t {
                                           *open = p.Get_Open() ? 1 : 0;
                                           return PDResultOK;
                                         });
}

// ------------------------------------------------------------ redactions

extern "C" int32_t PDRedactAnnotSetQuadPoints(_PDAnnotRec* annot, uint32_t count, const SLQuad* quads) {
  // A null array with count 0 is accepted and gives the redaction an empty list.
  if (!quads && count) return PDResultInvalidArgument;
  return WithKind<Core::RedactAnnotation>("PDRedactAnnotSetQuadPoints", annot, OfType(Annotation::Redact),
                                          [&](Core::RedactAnnotation& t, const Reach& r) -> int32_t {
                                            t.SetQuadPoints(QuadsFromSL(quads, count));
                                            r.Edited();
                                            return PDResultOK;
                                          });
}

extern "C" int32_t PDRedactAnnotGetNumQuads(_PDAnnotRec* annot, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithKind<Core::RedactAnnotation>("PDRedactAnnotGetNumQuads", annot, OfType(Annotation::Redact),
                                          [&](Core::RedactAnnotation& t, const Reach&) -> int32_t {
                                            *count = int32_t(t.GetQuadPoints().size());
                                            return PDResultOK;
                                          });
}

extern "C" int32_t PDRedactAnnotGetQuadPoints(_PDAnnotRec* annot, SLQuad* quads) {
  if (!quads) return PDResultInvalidArgument;
  return WithKind<Core::RedactAnnotation>("PDRedactAnnotGetQuadPoints", annot, OfType(Annotation::Redact),
                                          [&](Core::RedactAnnotation& t, const Reach&) -> int32_t {
                                            // As with text markups, the array must be sized from
                                            // the count call beforehand, because no capacity is
                                            // checked here.
                                            QuadsToSL(t.GetQuadPoints(), quads);
                                            return PDResultOK;
                                          });
}

extern "C" int32_t PDRedactAnnotSetInteriorColor(_PDAnnotRec* annot, _PDEColorRec* color) {
  return WithKind<Core::RedactAnnotation>("PDRedactAnnotSetInteriorColor", annot, OfType(Annotation::Redact),
                                          [&](Core::RedactAnnotation& t, const Reach& r) -> int32_t {
                                            // A null handle removes the interior colour, and
                                            // PDRedactAnnotGetInteriorColor then has no colour to
                                            // wrap.
                                            t.SetInteriorColor(ColorOf(color));
                                            r.Edited();
                                            return PDResultOK;
                                          });
}

extern "C" int32_t PDRedactAnnotGetInteriorColor(_PDAnnotRec* annot, _PDEColorRec** color) {
  if (!color) return PDResultInvalidArgument;
  return WithKind<Core::RedactAnnotation>("PDRedactAnnotGetInteriorColor", annot, OfType(Annotation::Redact),
                                          [&](Core::RedactAnnotation& t, const Reach&) -> int32_t {
                                            *color = ColorHandle(t.GetInteriorColor());
                                            return PDResultOK;
                                          });
}

// ------------------------------------------------------------ lines

namespace {

// These four helpers bind a C++ class to the annotation types it serves. The class and the type
// test must agree, because the callback works on the annotation as that class. What they add over
// WithKind is that the pair is written once for each shape.
template <class F>
int32_t WithLine(const char* what, _PDAnnotRec* annot, F f) {
  return WithKind<Core::LineAnnotation>(what, annot, OfType(Annotation::Line), f);
}
template <class F>
int32_t WithSquare(const char* what, _PDAnnotRec* annot, F f) {
  // Squares and circles share one class, so every PDSquareAnnot call accepts a circle too.
  return WithKind<Core::SquareAnnotation>(what, annot, OfTypes(Annotation::Square, Annotation::Circle), f);
}
template <class F>
int32_t WithPolyLine(const char* what, _PDAnnotRec* annot, F f) {
  // Open polylines and closed polygons share one class. Where the difference matters, as for the
  // interior colour, the class decides and not this helper.
  return WithKind<Core::PolyLineAnnotation>(what, annot, OfTypes(Annotation::PolyLine, Annotation::Polygon), f);
}
template <class F>
int32_t WithInk(const char* what, _PDAnnotRec* annot, F f) {
  return WithKind<Core::InkAnnotation>(what, annot, OfType(Annotation::Ink), f);
}

// The border-style setters of the shapes: the record checked, then the new
// style given to the shape (which rebuilds its appearance).
template <class T>
int32_t SetShapeBorderStyle(T& shape, const Reach& r, const PDAnnotBorderStyle* record) {
  const auto style = BorderStyleFromRecord(*record);
  // A record that cannot be turned into a style ends the call before the shape is touched, so the
  // old border stays and no edit is reported.
  if (!style) return PDResultWrongKind;
  shape.SetBorderStyle(style);
  r.Edited();
  return PDResultOK;
}

// A shape without an effect reads as {0, 0.0}, the same as an effect with no clouds and no
// intensity. A caller cannot tell the two apart from the record.
PDAnnotBorderEffect EffectToRecord(const Core::BorderEffect* effect) {
  PDAnnotBorderEffect out{0, 0.0f};
  if (!effect) return out;
  // Any style other than Cloudy is reported as 0.
  out.cloudy = effect->GetStyle() == Core::BorderEffect::Cloudy ? 1 : 0;
  out.intensity = effect->GetIntensity();
  return out;
}

// A null record gives a null effect, which is how the square and polyline setters take an effect
// away.
std::shared_ptr<Core::BorderEffect> EffectFromRecord(const PDAnnotBorderEffect* record) {
  if (!record) return nullptr;
  auto effect = std::make_shared<Core::BorderEffect>();
  // Exactly 1 means cloudy. A value of 2 gives the style None, although other flags in this table
  // accept any non-zero number as true.
  effect->SetStyle(record->cloudy == 1 ? Core::BorderEffect::Cloudy : Core::BorderEffect::None);
  // The intensity is stored with either style, so {0, 1.5} reads back as {0, 1.5}.
  effect->SetIntensity(record->intensity);
  return effect;
}

}  // namespace

extern "C" int32_t PDLineAnnotGetBorderStyle(_PDAnnotRec* annot, PDAnnotBorderStyle* out) {
  if (!out) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotGetBorderStyle", annot, [&](Core::LineAnnotation& l, const Reach&) -> int32_t {
    // The pointer may be passed on as null for a line without a style; the result code of the
    // conversion is the result of the call.
    return BorderStyleToRecord(l.GetBorderStyle().get(), out);
  });
}

extern "C" int32_t PDLineAnnotSetBorderStyle(_PDAnnotRec* annot, const PDAnnotBorderStyle* record) {
  if (!record) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotSetBorderStyle", annot, [&](Core::LineAnnotation& l, const Reach& r) -> int32_t {
    const int32_t rc = SetShapeBorderStyle(l, r, record);
    // The setters of a line each call RebuildAppearance themselves, which those of squares,
    // polylines and ink do not. It is skipped on failure because the line has not changed then.
    if (rc == PDResultOK) l.RebuildAppearance();
    return rc;
  });
}

extern "C" int32_t PDLineAnnotGetInteriorColor(_PDAnnotRec* annot, _PDEColorRec** color) {
  if (!color) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotGetInteriorColor", annot, [&](Core::LineAnnotation& l, const Reach&) -> int32_t {
    *color = ColorHandle(l.GetInteriorColor());
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotSetInteriorColor(_PDAnnotRec* annot, _PDEColorRec* color) {
  return WithLine("PDLineAnnotSetInteriorColor", annot, [&](Core::LineAnnotation& l, const Reach& r) -> int32_t {
    // The colour goes in before the rebuild, so that the new appearance is drawn with it. A null
    // handle clears the colour.
    l.SetInteriorColor(ColorOf(color));
    l.RebuildAppearance();
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotGetLeaderLineLength(_PDAnnotRec* annot, int32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotGetLeaderLineLength", annot, [&](Core::LineAnnotation& l, const Reach&) -> int32_t {
    *length = l.GetLeaderLineLength();
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotSetLeaderLineLength(_PDAnnotRec* annot, int32_t length) {
  return WithLine("PDLineAnnotSetLeaderLineLength", annot, [&](Core::LineAnnotation& l, const Reach& r) -> int32_t {
    l.SetLeaderLineLength(length);
    // The leader line is part of what is drawn, so a new length needs a new appearance.
    l.RebuildAppearance();
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotGetLineEnding(_PDAnnotRec* annot, uint32_t* start, uint32_t* end) {
  if (!start || !end) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotGetLineEnding", annot, [&](Core::LineAnnotation& l, const Reach&) -> int32_t {
    const Core::LineEndings& e = l.GetLineEnding();
    // One missing name is enough for both ends to be reported as SL::kNoAtom. With start
    // "OpenArrow" and an empty end, the caller gets no atom for the start either.
    if (e.start.empty() || e.end.empty()) {
      *start = *end = SL::kNoAtom;
      return PDResultOK;
    }
    // The atoms are collected in locals first. If the second lookup fails, its code is returned
    // and neither of the caller's values has been written.
    uint32_t s = SL::kNoAtom, t = SL::kNoAtom;
    if (const int32_t rc = AtomOfName(e.start, &s); rc != PDResultOK) return rc;
    if (const int32_t rc = AtomOfName(e.end, &t); rc != PDResultOK) return rc;
    *start = s;
    *end = t;
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotSetLineEnding(_PDAnnotRec* annot, uint32_t start, uint32_t end) {
  return WithLine("PDLineAnnotSetLineEnding", annot, [&](Core::LineAnnotation& l, const Reach& r) -> int32_t {
    Core::LineEndings endings;
    // Both atoms are resolved into a local pair of names before the line sees either. The loop
    // variable name points into endings, so writing through it fills the right end. A bad end atom
    // thus leaves the line with both of its old endings.
    for (auto [atom, name] : {std::pair{start, &endings.start}, std::pair{end, &endings.end}}) {
      const char* s = nullptr;
      const int32_t rc = int32_t(SLGetStringFromAtom(atom, &s));
      // The code of the atom lookup is passed on unchanged, so the caller can receive a value that
      // is not one of the PDResult names used here.
      if (rc != 0) return rc;
      // A lookup can succeed and still give no string; a null pointer must not be assigned to the
      // name below.
      if (!s) return PDResultInvalidArgument;
      *name = s;
    }
    l.SetLineEnding(endings);
    // Endings are part of the drawn line, so the appearance is rebuilt after both names are in
    // place.
    l.RebuildAppearance();
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotGetBoundaryPoints(_PDAnnotRec* annot, SLPointF* start, SLPointF* end) {
  // Both pointers are required; there is no way to ask for one end alone.
  if (!start || !end) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotGetBoundaryPoints", annot, [&](Core::LineAnnotation& l, const Reach&) -> int32_t {
    *start = Math::ToSL(l.GetStartPoint());
    *end = Math::ToSL(l.GetEndPoint());
    return PDResultOK;
  });
}

extern "C" int32_t PDLineAnnotSetBoundaryPoints(_PDAnnotRec* annot, const SLPointF* start, const SLPointF* end) {
  if (!start || !end) return PDResultInvalidArgument;
  return WithLine("PDLineAnnotSetBoundaryPoints", annot, [&](Core::LineAnnotation& l, const Reach& r) -> int32_t {
    // Both ends are set in one call, so no appearance is built from one new and one old point. To
    // move a single end, read both with PDLineAnnotGetBoundaryPoints and pass the other back
    // unchanged.
    l.SetPoints(Math::FromSL(*start), Math::FromSL(*end));
    l.RebuildAppearance();
    r.Edited();
    return PDResultOK;
  });
}

// ------------------------------------------------------------ squares and circles

extern "C" int32_t PDSquareAnnotGetBorderStyle(_PDAnnotRec* annot, PDAnnotBorderStyle* out) {
  if (!out) return PDResultInvalidArgument;
  return WithSquare("PDSquareAnnotGetBorderStyle", annot, [&](Core::SquareAnnotation& s, const Reach&) -> int32_t {
    return BorderStyleToRecord(s.GetBorderStyle().get(), out);
  });
}

extern "C" int32_t PDSquareAnnotSetBorderStyle(_PDAnnotRec* annot, const PDAnnotBorderStyle* record) {
  if (!record) return PDResultInvalidArgument;
  // The shared helper does all the work here; no RebuildAppearance follows, in contrast to the
  // line setter.
  return WithSquare("PDSquareAnnotSetBorderStyle", annot,
                    [&](Core::SquareAnnotation& s, const Reach& r) -> int32_t { return SetShapeBorderStyle(s, r, record); });
}

extern "C" int32_t PDSquareAnnotGetInteriorColor(_PDAnnotRec* annot, _PDEColorRec** color) {
  if (!color) return PDResultInvalidArgument;
  return WithSquare("PDSquareAnnotGetInteriorColor", annot, [&](Core::SquareAnnotation& s, const Reach&) -> int32_t {
    *color = ColorHandle(s.GetInteriorColor());
    return PDResultOK;
  });
}

extern "C" int32_t PDSquareAnnotSetInteriorColor(_PDAnnotRec* annot, _PDEColorRec* color) {
  return WithSquare("PDSquareAnnotSetInteriorColor", annot, [&](Core::SquareAnnotation& s, const Reach& r) -> int32_t {
    // A null handle removes the fill.
    s.SetInteriorColor(ColorOf(color));
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDSquareAnnotGetBorderEffect(_PDAnnotRec* annot, PDAnnotBorderEffect* out) {
  if (!out) return PDResultInvalidArgument;
  return WithSquare("PDSquareAnnotGetBorderEffect", annot, [&](Core::SquareAnnotation& s, const Reach&) -> int32_t {
    *out = EffectToRecord(s.GetBorderEffect().get());
    return PDResultOK;
  });
}

extern "C" int32_t PDSquareAnnotSetBorderEffect(_PDAnnotRec* annot, const PDAnnotBorderEffect* record) {
  return WithSquare("PDSquareAnnotSetBorderEffect", annot, [&](Core::SquareAnnotation& s, const Reach& r) -> int32_t {
    // A null record is valid and removes the effect, which is why it is not refused at the top as
    // in the border style setter.
    s.SetBorderEffect(EffectFromRecord(record));
    r.Edited();
    return PDResultOK;
  });
}

// The differences cross in the record's field order, not normalised.
extern "C" int32_t PDSquareAnnotGetDifferences(_PDAnnotRec* annot, SLRectF* out) {
  if (!out) return PDResultInvalidArgument;
  return WithSquare("PDSquareAnnotGetDifferences", annot, [&](Core::SquareAnnotation& s, const Reach&) -> int32_t {
    const auto d = s.GetDifferences();
    // A shape without differences returns PDResultNotFound and leaves the caller's record
    // unwritten. Zero differences are a different case and return PDResultOK.
    if (!d) return PDResultNotFound;
    *out = SLRectF{d->Left(), d->Top(), d->Right(), d->Bottom()};
    return PDResultOK;
  });
}

extern "C" int32_t PDSquareAnnotSetDifferences(_PDAnnotRec* annot, const SLRectF* d) {
  if (!d) return PDResultInvalidArgument;
  return WithSquare("PDSquareAnnotSetDifferences", annot, [&](Core::SquareAnnotation& s, const Reach& r) -> int32_t {
    // The four numbers are distances from the sides of the annotation's rectangle, not two
    // corners. {5, 2, 1, 2} is therefore valid although x1 is greater than x2, and sorting the
    // values would swap the left and right margins. For that reason the fields are passed one by
    // one in their own order.
    s.SetDifferences(std::make_shared<Math::Rectangle>(d->x1, d->y1, d->x2, d->y2));
    r.Edited();
    return PDResultOK;
  });
}

// ------------------------------------------------------------ polylines and polygons

extern "C" int32_t PDPolyLineAnnotGetBorderStyle(_PDAnnotRec* annot, PDAnnotBorderStyle* out) {
  if (!out) return PDResultInvalidArgument;
  return WithPolyLine("PDPolyLineAnnotGetBorderStyle", annot, [&](Core::PolyLineAnnotation& p, const Reach&) -> int32_t {
    return BorderStyleToRecord(p.GetBorderStyle().get(), out);
  });
}

extern "C" int32_t PDPolyLineAnnotSetBorderStyle(_PDAnnotRec* annot, const PDAnnotBorderStyle* record) {
  if (!record) return PDResultInvalidArgument;
  // Polygons and polylines take the same path as squares, with the checks and the edit report in
  // SetShapeBorderStyle.
  return WithPolyLine("PDPolyLineAnnotSetBorderStyle", annot,
                      [&](Core::PolyLineAnnotation& p, const Reach& r) -> int32_t { return SetShapeBorderStyle(p, r, record); });
}

extern "C" int32_t PDPolyLineAnnotGetInteriorColor(_PDAnnotRec* annot, _PDEColorRec** color) {
  if (!color) return PDResultInvalidArgument;
  return WithPolyLine("PDPolyLineAnnotGetInteriorColor", annot, [&](Core::PolyLineAnnotation& p, const Reach&) -> int32_t {
    *color = ColorHandle(p.GetInteriorColor());
    return PDResultOK;
  });
}

// An open figure keeps no fill: the call changes nothing then.
extern "C" int32_t PDPolyLineAnnotSetInteriorColor(_PDAnnotRec* annot, _PDEColorRec* color) {
  return WithPolyLine("PDPolyLineAnnotSetInteriorColor", annot, [&](Core::PolyLineAnnotation& p, const Reach& r) -> int32_t {
    // The copy holds the old colour alive during the call. Its address cannot be reused by a new
    // colour, so the comparison below is reliable.
    const auto before = p.GetInteriorColor();
    p.SetInteriorColor(ColorOf(color));
    // The shape may decline the colour, and the caller still gets PDResultOK. Comparing before and
    // after keeps the document from being marked as edited when nothing changed; the same holds
    // when the colour set is the very object already in place.
    if (p.GetInteriorColor() != before) r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDPolyLineAnnotGetBorderEffect(_PDAnnotRec* annot, PDAnnotBorderEffect* out) {
  if (!out) return PDResultInvalidArgument;
  return WithPolyLine("PDPolyLineAnnotGetBorderEffect", annot, [&](Core::PolyLineAnnotation& p, const Reach&) -> int32_t {
    *out = EffectToRecord(p.GetBorderEffect().get());
    return PDResultOK;
  });
}

extern "C" int32_t PDPolyLineAnnotSetBorderEffect(_PDAnnotRec* annot, const PDAnnotBorderEffect* record) {
  return WithPolyLine("PDPolyLineAnnotSetBorderEffect", annot, [&](Core::PolyLineAnnotation& p, const Reach& r) -> int32_t {
    // As with squares, null takes the effect away.
    p.SetBorderEffect(EffectFromRecord(record));
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDPolyLineAnnotGetVertices(_PDAnnotRec* annot, SLPointF* buffer, uint32_t capacity,
                                              int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithPolyLine("PDPolyLineAnnotGetVertices", annot, [&](Core::PolyLineAnnotation& p, const Reach&) -> int32_t {
    const auto& vertices = p.GetVertices();
    *count = int32_t(vertices.size());
    // The count has been written by now, so a first call with a null buffer serves to learn it. A
    // figure of 5 vertices with capacity 4 copies nothing rather than the first 4. A null buffer
    // gets the error even when there are no vertices.
    if (!buffer || capacity < vertices.size()) return PDResultBufferTooSmall;
    for (size_t i = 0; i < vertices.size(); ++i) buffer[i] = Math::ToSL(vertices[i]);
    return PDResultOK;
  });
}

extern "C" int32_t PDPolyLineAnnotSetVertices(_PDAnnotRec* annot, const SLPointF* points, uint32_t count) {
  // A null array is accepted with count 0 and leaves the figure without vertices.
  if (!points && count) return PDResultInvalidArgument;
  return WithPolyLine("PDPolyLineAnnotSetVertices", annot, [&](Core::PolyLineAnnotation& p, const Reach& r) -> int32_t {
    std::vector<Math::Point> vertices;
    vertices.reserve(count);
    for (uint32_t i = 0; i < count; ++i) vertices.push_back(Math::FromSL(points[i]));
    // The converted list is handed over in one piece and in the caller's order, so the figure does
    // not pass through a state with some of the points.
    p.SetVertices(vertices);
    r.Edited();
    return PDResultOK;
  });
}

// ------------------------------------------------------------ ink

extern "C" int32_t PDInkAnnotGetBorderStyle(_PDAnnotRec* annot, PDAnnotBorderStyle* out) {
  if (!out) return PDResultInvalidArgument;
  return WithInk("PDInkAnnotGetBorderStyle", annot, [&](Core::InkAnnotation& k, const Reach&) -> int32_t {
    return BorderStyleToRecord(k.GetBorderStyle().get(), out);
  });
}

extern "C" int32_t PDInkAnnotSetBorderStyle(_PDAnnotRec* annot, const PDAnnotBorderStyle* record) {
  if (!record) return PDResultInvalidArgument;
  return WithInk("PDInkAnnotSetBorderStyle", annot,
                 [&](Core::InkAnnotation& k, const Reach& r) -> int32_t { return SetShapeBorderStyle(k, r, record); });
}

extern "C" int32_t PDInkAnnotGetInkPointListSize(_PDAnnotRec* annot, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  // Counts strokes, not points; the points of one stroke come from PDInkAnnotGetInkPointsByIndex.
  return WithInk("PDInkAnnotGetInkPointListSize", annot, [&](Core::InkAnnotation& k, const Reach&) -> int32_t {
    *count = int32_t(k.GetInkList().size());
    return PDResultOK;
  });
}

// The stroke count is a caller's number: one past what the file format and
// memory can sensibly hold is refused rather than allocated.
extern "C" int32_t PDInkAnnotSetInkPointListSize(_PDAnnotRec* annot, uint32_t count) {
  // The limit is 65536 strokes; 65536 itself is still accepted and 65537 is refused before the
  // annotation is looked at.
  constexpr uint32_t kMaxStrokes = 1u << 16;
  if (count > kMaxStrokes) return PDResultInvalidArgument;
  return WithInk("PDInkAnnotSetInkPointListSize", annot, [&](Core::InkAnnotation& k, const Reach& r) -> int32_t {
    // A reference to the annotation's own list: the strokes are changed in place and no setter
    // runs, so r.Edited() is what reports the change. This call has to come before
    // PDInkAnnotSetInkPointsByIndex when strokes are added, as that one does not grow the list.
    auto& strokes = k.GetInkList();
    const size_t old = strokes.size();
    // Shrinking drops the strokes at the end with their points; strokes that remain keep theirs.
    strokes.resize(count);
    // Growing leaves null pointers in the new places. Going from 2 strokes to 5 fills indices 2, 3
    // and 4, each with an empty stroke of its own, so that points put into one do not show up in
    // another.
    for (size_t i = old; i < strokes.size(); ++i) strokes[i] = std::make_shared<Core::InkAnnotation::Stroke>();
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDInkAnnotGetInkPointsByIndex(_PDAnnotRec* annot, int32_t index, SLPointF* buffer,
                                                 uint32_t capacity, int32_t* count) {
  // A null buffer is allowed with capacity 0, as a question for the number of points.
  if (!count || (!buffer && capacity)) return PDResultInvalidArgument;
  return WithInk("PDInkAnnotGetInkPointsByIndex", annot, [&](Core::InkAnnotation& k, const Reach&) -> int32_t {
    const auto& strokes = k.GetInkList();
    // The sign is tested before the cast to size_t, and an index equal to the number of strokes is
    // already out of range. The caller's count stays unwritten then.
    if (index < 0 || size_t(index) >= strokes.size()) return PDResultIndexOutOfRange;
    // Stands in for a place in the list that holds no stroke, so that it reads as one with 0
    // points instead of being dereferenced.
    static const Core::InkAnnotation::Stroke kEmpty;
    const auto& stroke = strokes[size_t(index)] ? *strokes[size_t(index)] : kEmpty;
    *count = int32_t(stroke.size());
    // An empty stroke succeeds even without a buffer, since there is nothing to copy. A stroke of
    // 3 points asked with capacity 0 returns PDResultBufferTooSmall, with 3 in count.
    if (!buffer || capacity < stroke.size()) return stroke.empty() ? PDResultOK : PDResultBufferTooSmall;
    for (size_t i = 0; i < stroke.size(); ++i) buffer[i] = Math::ToSL(stroke[i]);
    return PDResultOK;
  });
}

extern "C" int32_t PDInkAnnotSetInkPointsByIndex(_PDAnnotRec* annot, int32_t index, const SLPointF* points,
                                                 uint32_t count) {
  if (!points && count) return PDResultInvalidArgument;
  return WithInk("PDInkAnnotSetInkPointsByIndex", annot, [&](Core::InkAnnotation& k, const Reach& r) -> int32_t {
    auto& strokes = k.GetInkList();
    // The stroke must already exist: with 2 strokes in the list, index 2 is refused and does not
    // append.
    if (index < 0 || size_t(index) >= strokes.size()) return PDResultIndexOutOfRange;
    // Taken by reference, so that a stroke made on the next line is stored in the list itself.
    auto& stroke = strokes[size_t(index)];
    if (!stroke) stroke = std::make_shared<Core::InkAnnotation::Stroke>();
    // The old points are discarded and the new ones replace them. With count 0 the stroke stays in
    // the list but is empty, and the indices of the others do not shift.
    stroke->clear();
    stroke->reserve(count);
    for (uint32_t i = 0; i < count; ++i) stroke->push_back(Math::FromSL(points[i]));
    r.Edited();
    return PDResultOK;
  });
}

// ------------------------------------------------------------ notes

extern "C" int32_t PDTextAnnotSetOpen(_PDAnnotRec* annot, int32_t open) {
  return WithKind<Core::TextAnnotation>("PDTextAnnotSetOpen", annot, OfType(Annotation::Text),
                                        [&](Core::TextAnnotation& note, const Reach& r) -> int32_t {
                                          // Non-zero means open, as for pop-ups.
                                          note.Set_Open(open != 0);
                                          r.Edited();
                                          return PDResultOK;
                                        });
}

extern "C" int32_t PDTextAnnotIsOpen(_PDAnnotRec* annot, uint8_t* open) {
  if (!open) return PDResultInvalidArgument;
  return WithKind<Core::TextAnnotation>("PDTextAnnotIsOpen", annot, OfType(Annotation::Text),
                                        [&](Core::TextAnnotation& note, const Reach&) -> int32_t {
                                          *open = note.Get_Open() ? 1 : 0;
                                          return PDResultOK;
                                        });
}

// ------------------------------------------------------------ stamps

// A stamp of the document's, never put on a page, draws the appearance; the
// handle keeps its form once the stamp is gone.
extern "C" int32_t PDStampAnnotCreateDynamicAppearanceStream(_PDDocRec* doc,
                                                             const PDStampAnnotCreateDynamicAppearanceStreamParams* p,
                                                             _PDEXObjectRec** out) {
  // These checks run before the output is cleared, so a call refused here leaves the caller's
  // pointer as it was. Later failures leave it null.
  if (!doc || !p || !out || !p->author || !p->caption) return PDResultInvalidArgument;
  *out = nullptr;
  const char* family = nullptr;
  // The family has to be a known atom with a string, even though a family that is not installed is
  // accepted further down.
  if (p->fontFamilyAtom == SL::kNoAtom || SLGetStringFromAtom(p->fontFamilyAtom, &family) != 0 || !family)
    return PDResultInvalidArgument;
  // The range is checked here because the number is cast to the style enum later without another
  // test.
  if (p->fontStyle < Core::FontFamily::kRegular || p->fontStyle > Core::FontFamily::kBoldItalic)
    return PDResultInvalidArgument;
  return Guarded("PDStampAnnotCreateDynamicAppearanceStream", [&]() -> int32_t {
    const auto repository = doc->GetRepository();
    if (!repository) return PDResultMissingObject;
    // The stamp lives in this function alone. It serves to collect the properties and to draw
    // them, and what remains afterwards is its form.
    auto stamp = std::make_shared<Core::StampAnnotation>(*repository, doc->GetPredefinedAppStreamsMan());
    stamp->SetRect(Math::Rectangle(p->rect.x1, p->rect.y1, p->rect.x2, p->rect.y2));
    // Set to the current time, since the stamp can show a date next to the author.
    stamp->SetModificationDate(*Core::NewDateNow());
    stamp->SetCaption(p->caption, false);
    stamp->SetTextLabel(p->author);
    stamp->SetNeedShowAuthorAndDate(p->showAuthorAndDate != 0);
    // The top byte is dropped: 0x80FF0000 becomes 0xFF0000. Transparency comes from the separate
    // opacity field.
    stamp->SetColor(p->color & 0xFFFFFFu, false);
    stamp->_SetOpacity(p->opacity);
    // A family that is not installed leaves the stamp its own font: the
    // repository would answer one it chose itself.
    const Core::FontFamilyHandle handle{conv::details::utf2w_conv(family).str(), p->fontType};
    // The key holds both family and font type, so an installed family of another type does not
    // count as a match. When the lookup finds no font, the stamp also keeps its own.
    if (repository->GetSysFontList().count(handle))
      if (auto font = repository->GetSystemFont(handle, Core::FontFamily::Styles(p->fontStyle), true))
        stamp->SetFont(font, false);
    stamp->SetFontSize(p->fontSize, true);
    // Has to follow the last property, because the form fetched below is drawn from what the stamp
    // holds at this moment.
    stamp->RebuildDynamicAppearance();
    const auto shown = stamp->GetAppearanceStream();
    // Either step can come back empty. The call then returns PDResultMissingObject and the output
    // keeps the null it was given at the start.
    const auto form = shown ? shown->GetXObject() : nullptr;
    if (!form) return PDResultMissingObject;
    *out = new _PDEXObjectRec(form);
    return PDResultOK;
  });
}

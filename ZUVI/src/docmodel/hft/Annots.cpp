// The annotations of a page through the document table: the page's list
// (counting, handles, adding and removing, reply chains), creating new
// annotations, and the operations every annotation shares.
//
// A page's annotations are walked as links, widgets, markups, then those
// only drawn, leaving out the ones marked as deleted. The walk is over a copy
// taken under the annotation lock; the handles keep their annotations alive
// through an unload, and their page loaded.
#include <array>
#include <map>
#include <string>

#include "annotations/AnnotationDates.h"
#include "annotations/InkAnnotation.h"
#include "annotations/LineAnnotation.h"
#include "annotations/PolyLineAnnotation.h"
#include "annotations/SquareAnnotation.h"
#include "annotations/StampAnnotation.h"
#include "annotations/TextAnnotation.h"
#include "annotations/TextMarkupAnnotation.h"
#include "content/Images.h"
#include "document/OCMembership.h"
#include "hft/AnnotSupport.h"
#include "hft/CallSupport.h"
#include "hft/ContentRecords.h"
#include "hft/Functions.h"
#include "resources/Color.h"
#include "resources/XObject.h"

using DazedIver::DocHold;
using namespace DazedIver::annots;

namespace {

// The PDF subtype name of a model annotation; null outside the table.
const char* SubtypeName(const Core::Annotation& annotation) {
  // The slots follow the values of the model's type enumeration, so a type added or moved there
  // needs the same change here. The second slot is empty, and a slot without a name would be null;
  // PDAnnotGetSubtype answers the all-ones atom for both.
  static constexpr std::array<const char*, Core::Annotation::Other> kNames = {
      "Text",  "",     "Link",   "Popup",  "Widget",  "Stamp", "Ink",    "Line",
      "PolyLine", "Polygon", "Square", "Circle", "TrapNet", "Caret", "Redact", "FreeText"};
  const int32_t type = annotation.GetType();
  // Text markups are one model type for four PDF subtypes, so the kind decides here, before the
  // table is read.
  if (type == Core::Annotation::TextMarkup) {
    switch (static_cast<const Core::TextMarkupAnnotation&>(annotation).GetKind()) {
      case Core::TextMarkupAnnotation::Highlight: return "Highlight";
      case Core::TextMarkupAnnotation::Underline: return "Underline";
      case Core::TextMarkupAnnotation::Squiggly: return "Squiggly";
      case Core::TextMarkupAnnotation::StrikeOut: return "StrikeOut";
      default: return nullptr;
    }
  }
  // A polygon read from a file is a polyline marked closed.
  if (type == Core::Annotation::PolyLine && static_cast<const Core::PolyLineAnnotation&>(annotation).IsPolygon())
    return "Polygon";
  // Guards the array index: a type outside the table answers null instead of reading past it.
  if (type < 0 || type >= Core::Annotation::Other) return nullptr;
  return kNames[size_t(type)];
}

// A page's handle, checked, with its document alive for the call.
template <class F>
int32_t WithPage(const char* what, _PDPageRec* page, F f) {
  // A null handle is the caller's mistake (invalid argument), while a handle that lost its page or
  // document answers missing object. Exceptions thrown by f end in Guarded as PDResultFailed.
  if (!page) return PDResultInvalidArgument;
  if (!page->page || !page->doc) return PDResultMissingObject;
  return Guarded(what, [&] { return f(*page->page, page->doc); });
}

// Makes a handle that shares the annotation and is tied to the document's life. The caller owns it
// and gives it back with PDAnnotRelease, as PDPageGetAnnotIndex does. With a page given, the
// handle holds that page too.
_PDAnnotRec* NewHandle(std::shared_ptr<Core::Annotation> annotation, _PDDocRec* doc,
                       const std::shared_ptr<Core::Page>& page) {
  auto* handle = new _PDAnnotRec(std::move(annotation), doc->life);
  if (page) handle->HoldPage(page);
  return handle;
}

// ------------------------------------------------------------ reply chains

// The same annotation for reply purposes: one object, or two read from the
// same object of the file.
bool SameForReplies(const Core::MarkupAnnotation* a, const Core::MarkupAnnotation* b) {
  // Null matches nothing, not even another null, so a markup that replies to nothing is never
  // taken for a reply.
  if (!a || !b) return false;
  if (a == b) return true;
  // Two model objects with the same object number and generation, say both 12 0, count as one
  // annotation. One without a reference matches only itself, through the pointer test above.
  const auto* ra = a->GetSelfRef();
  const auto* rb = b->GetSelfRef();
  return ra && rb && ra->GetNumber() == rb->GetNumber() && ra->GetGeneration() == rb->GetGeneration();
}

// Whether making `from` reply to `to` would close a cycle: to is from, or
// to's chain leads back to from.
bool WouldCycle(const Core::MarkupAnnotation* from, const Core::MarkupAnnotation* to) {
  // Example: A replies to B, and B is now to reply to A. The walk starts at A, goes on to B, finds
  // that B is `from` and answers true. A null `to` has no chain and answers false.
  return ReplyChainReaches(to, [from](const Core::MarkupAnnotation* m) { return SameForReplies(m, from); });
}

// Before a markup leaves its page, the annotations replying to it reply to
// what it replied to (or to nothing). Both the page's markups and the
// replies of reply trees are looked at.
void RelinkReplies(Core::AnnotationsManager& manager, const std::shared_ptr<Core::MarkupAnnotation>& removed) {
  // Read once before the loop, as every reply found below gets this same parent. Example: C
  // replies to B and B to A; removing B leaves C replying to A. Had B replied to nothing, C would
  // too.
  const auto parent = removed->GetInReplyTo();
  for (const auto* list : {&manager.GetMarkups(), &manager.GetReplies()})
    for (const auto& markup : *list) {
      // The removed markup is skipped, so it keeps its own link to its parent.
      if (!markup || markup == removed) continue;
      // Compared through SameForReplies, not by pointer, so a reply whose parent was read as a
      // second object of the same file object is found as well.
      if (!SameForReplies(markup->GetInReplyTo().get(), removed.get())) continue;
      // A cycle read from a file would make the reply answer itself.
      const auto next = parent && !WouldCycle(markup.get(), parent.get()) ? parent : nullptr;
      // Changes only the live link between the model objects; the reference that gets written is
      // set separately just below, and the two must agree.
      markup->SetInReplyTo(next);
      // What is written as IRT follows the live link; without a parent the
      // reference read goes too, so no IRT names the removed annotation.
      markup->SetInreplytoAnnotRef(next && next->GetSelfRef()
                                       ? std::make_shared<Core::PDFObjectReference>(*next->GetSelfRef())
                                       : nullptr);
      // Without this mark the reply, which the user never touched, could be left out of the save
      // and keep its old link in the file.
      markup->SetChanged(true);
    }
}

// ------------------------------------------------------------ creators

using Creator = int32_t (*)(_PDDocRec*, const void*, _PDAnnotRec**);

// Dereferenced without a test, so the creators need a document that has its repository.
Core::Repository& RepositoryOf(_PDDocRec* doc) { return *doc->GetRepository(); }

// The common end of the creators: wraps the finished annotation in a handle the caller owns. A
// null annotation answers missing object and leaves *out as PDAnnotCreate set it, null. The handle
// holds no page yet; PDPageAddAnnot gives it one.
int32_t Hand(_PDDocRec* doc, std::shared_ptr<Core::Annotation> annotation, _PDAnnotRec** out) {
  if (!annotation) return PDResultMissingObject;
  *out = new _PDAnnotRec(std::move(annotation), doc->life);
  return PDResultOK;
}

// Without a record this makes an ink annotation with no strokes from the caller. With one, strokes
// and author are both required, and the points are copied, so the record may go once the call
// returns.
int32_t CreateInk(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  if (!record) return Hand(doc, std::make_shared<Core::InkAnnotation>(RepositoryOf(doc)), out);
  const auto& p = *static_cast<const PDInkAnnotCreateParams*>(record);
  if (!p.strokes || p.strokeCount == 0 || !p.author) return PDResultMissingObject;
  Core::InkAnnotation::InkList strokes;
  strokes.reserve(p.strokeCount);
  for (uint32_t i = 0; i < p.strokeCount; ++i) {
    auto stroke = std::make_shared<Core::InkAnnotation::Stroke>();
    const PDInkList& list = p.strokes[i];
    // A stroke may have no points, and then its pointer may be null; a count without points is
    // refused. Nothing has been handed out by then, so the strokes gathered so far are simply
    // dropped.
    if (list.count && !list.points) return PDResultInvalidArgument;
    for (uint32_t k = 0; k < list.count; ++k) stroke->push_back(Math::FromSL(list.points[k]));
    strokes.push_back(std::move(stroke));
  }
  // Only the low 24 bits of the colour pass: 0xFF336699 becomes 0x336699. The other creators that
  // take a colour mask it the same way.
  return Hand(doc,
              std::make_shared<Core::InkAnnotation>(RepositoryOf(doc), strokes, p.author, p.color & 0xFFFFFFu,
                                                    p.lineWidth, p.opacity),
              out);
}

// Serves both shapes: the annotation begins as a square and becomes a circle at the end if asked.
// A null record is allowed and leaves the model's defaults, without author or pop-up set here.
int32_t CreateSquareOrCircle(_PDDocRec* doc, const void* record, _PDAnnotRec** out, bool circle) {
  // The raw pointer goes straight into a shared_ptr, so each early return below frees the
  // annotation.
  std::shared_ptr<Core::SquareAnnotation> square(Core::SquareAnnotation::CreateDefaultRaw(RepositoryOf(doc)));
  if (!square) return PDResultMissingObject;
  if (record) {
    const auto& p = *static_cast<const PDSquareAnnotCreateParams*>(record);
    if (!p.author) return PDResultMissingObject;
    square->SetRect(Math::FromSL(p.rect));
    square->SetColor(p.color & 0xFFFFFFu);
    square->SetTextLabel(p.author);
    square->AddDefaultPopup(false);
  }
  // The change comes after the record's rectangle and colour are set, and the appearance is
  // rebuilt after the change so that it is made for a circle. A square skips both calls.
  if (circle) {
    square->ChangeToCircle();
    square->RebuildAppearance();
  }
  return Hand(doc, square, out);
}

int32_t CreateSquare(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  return CreateSquareOrCircle(doc, record, out, false);
}
int32_t CreateCircle(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  return CreateSquareOrCircle(doc, record, out, true);
}

// The name of a line-ending atom: the atom table's own code when it fails.
int32_t EndingName(uint32_t atom, std::string* name) {
  // Unlike NameOfAtom, which turns a bad atom into the empty name, this reports the failure, and
  // *name is written only on success.
  const char* s = nullptr;
  const int32_t rc = int32_t(SLGetStringFromAtom(atom, &s));
  if (rc != 0) return rc;
  if (!s) return PDResultMissingObject;
  *name = s;
  return PDResultOK;
}

int32_t CreateLine(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  // There is no default line: a null record is an invalid argument, where ink, square, circle and
  // text accept one.
  if (!record) return PDResultInvalidArgument;
  const auto& p = *static_cast<const PDLineAnnotCreateParams*>(record);
  if (!p.author) return PDResultInvalidArgument;
  // Both ending names are looked up before the line exists, so a bad atom stops the call with its
  // code and nothing to undo.
  Core::LineEndings endings;
  if (const int32_t rc = EndingName(p.startEndingAtom, &endings.start); rc != PDResultOK) return rc;
  if (const int32_t rc = EndingName(p.endEndingAtom, &endings.end); rc != PDResultOK) return rc;
  std::shared_ptr<Core::LineAnnotation> line(Core::LineAnnotation::CreateDefaultRaw(RepositoryOf(doc), &endings));
  if (!line) return PDResultMissingObject;
  line->SetPoints(Math::FromSL(p.start), Math::FromSL(p.end));
  line->SetColor(p.color & 0xFFFFFFu);
  line->AddDefaultPopup(false);
  line->SetTextLabel(p.author);
  // Rebuilt last, once the points and the colour are in place, so that the drawn line agrees with
  // them.
  line->RebuildAppearance();
  return Hand(doc, line, out);
}

// Polylines and block arrows share one record and differ only in the model class that `arrow`
// picks.
int32_t CreatePolyLineOf(_PDDocRec* doc, const void* record, _PDAnnotRec** out, bool arrow) {
  if (!record) return PDResultInvalidArgument;
  const auto& p = *static_cast<const PDPolyLineAnnotCreateParams*>(record);
  // The vertex pointer may be null only when the count is zero; the shape is then made with an
  // empty list of points.
  if (!p.author || (p.vertexCount && !p.vertices)) return PDResultInvalidArgument;
  std::vector<Math::Point> points;
  points.reserve(p.vertexCount);
  for (uint32_t i = 0; i < p.vertexCount; ++i) points.push_back(Math::FromSL(p.vertices[i]));
  // Only the chosen branch runs, so the points are moved once. The shared_ptr takes over the raw
  // pointer at once and frees the shape on any early return.
  std::shared_ptr<Core::PolyLineAnnotation> shape(
      arrow ? Core::BlockArrowAnnotation::CreateDefaultRaw(RepositoryOf(doc), std::move(points))
            : Core::PolyLineAnnotation::CreateDefaultRaw(RepositoryOf(doc), std::move(points)));
  if (!shape) return PDResultMissingObject;
  // The rectangle is the one in the record and is not worked out from the vertices here; the
  // caller has to supply one that fits them.
  shape->SetRect(Math::FromSL(p.rect));
  shape->SetColor(p.color & 0xFFFFFFu);
  shape->AddDefaultPopup(false);
  shape->SetTextLabel(p.author);
  return Hand(doc, shape, out);
}

int32_t CreatePolyLine(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  return CreatePolyLineOf(doc, record, out, false);
}
int32_t CreateBlockArrow(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  return CreatePolyLineOf(doc, record, out, true);
}

// The creator table holds plain functions with one signature and no place for a kind. Making the
// kind a template argument gives each of the four subtypes a function of its own.
template <Core::TextMarkupAnnotation::TextMarkupType kKind>
int32_t CreateTextMarkup(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  if (!record) return PDResultInvalidArgument;
  const auto& p = *static_cast<const PDTextMarkupAnnotCreateParams*>(record);
  // Null quads are accepted with a count of zero, because QuadsFromSL then reads nothing and gives
  // an empty list.
  if (!p.author || (p.quadCount && !p.quads)) return PDResultInvalidArgument;
  return Hand(doc,
              std::make_shared<Core::TextMarkupAnnotation>(kKind, Math::FromSL(p.rect), std::wstring(),
                                                           std::wstring(), p.author, p.color & 0xFFFFFFu, false,
                                                           QuadsFromSL(p.quads, p.quadCount), RepositoryOf(doc)),
              out);
}

// Takes an author and quads under the same rule as the text markups, but sets them one by one on
// an annotation made empty.
int32_t CreateRedact(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  if (!record) return PDResultInvalidArgument;
  const auto& p = *static_cast<const PDRedactAnnotCreateParams*>(record);
  if (!p.author || (p.quadCount && !p.quads)) return PDResultInvalidArgument;
  auto redact = std::make_shared<Core::RedactAnnotation>(RepositoryOf(doc));
  redact->SetTextLabel(p.author);
  redact->SetColor(p.color & 0xFFFFFFu);
  // The interior colour is held as a colour object, unlike the outline colour, which is set from
  // the packed value; both drop the top byte.
  redact->SetInteriorColor(Core::Color::CreateRgb(p.interiorColor & 0xFFFFFFu));
  redact->SetRect(Math::FromSL(p.rect));
  redact->SetQuadPoints(QuadsFromSL(p.quads, p.quadCount));
  return Hand(doc, redact, out);
}

// These two bits are the PDF annotation flags of the same names, at bit positions 4 and 5: 1 << 3
// is 0x8 and 1 << 4 is 0x10.
constexpr int kFlagNoZoom = 0x8;
constexpr int kFlagNoRotate = 0x10;
// A note's icon keeps its size and stands upright, and it prints.
constexpr int kNoteFlags = Core::Annotation::kFlagPrint | kFlagNoZoom | kFlagNoRotate;

// Makes a note either bare, from a null record, or filled in from a record that must have both
// contents and author. Both ways end with the same flags.
int32_t CreateText(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  Core::PredefinedAppStreamsMan& icons = doc->GetPredefinedAppStreamsMan();
  if (!record) {
    // No pop-up yet: putting it on a page gives it one.
    auto note = std::make_shared<Core::TextAnnotation>(RepositoryOf(doc), icons);
    note->SetFlags(kNoteFlags);
    return Hand(doc, note, out);
  }
  const auto& p = *static_cast<const PDTextAnnotCreateParams*>(record);
  if (!p.contents || !p.author) return PDResultMissingObject;
  // Kept in a variable because it is needed twice: for the constructor, and again at the end,
  // after other setters have replaced it.
  const Core::PDFDate given = DateFromSL(p.modDate);
  auto note = std::make_shared<Core::TextAnnotation>(Math::FromSL(p.rect), p.contents, std::wstring(), given,
                                                     p.author, RepositoryOf(doc), icons);
  // A note made from a record starts with its pop-up open; the test covers a note that has none.
  if (const auto& popup = note->GetOwnPopup()) popup->Set_Open(true);
  note->SetFlags(kNoteFlags);
  // The colour and the flags stamp the current time; the creator's date is
  // the one the record gives.
  note->SetModificationDate(given);
  return Hand(doc, note, out);
}

// A dash count over 11 is refused before NewLink sees the record, since the record has room for no
// more: 11 passes, 12 does not. If NewLink gives null, Hand answers missing object.
int32_t CreateLink(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  if (!record) return PDResultInvalidArgument;
  const auto& p = *static_cast<const PDLinkAnnotCreateParams*>(record);
  if (p.dashCount > kMaxDashes) return PDResultInvalidArgument;
  return Hand(doc, NewLink(doc, p), out);
}

// The record gives only a place and an author. The modification date is the present moment, unlike
// a note's, which comes from its record.
int32_t CreateStamp(_PDDocRec* doc, const void* record, _PDAnnotRec** out) {
  if (!record) return PDResultInvalidArgument;
  const auto& p = *static_cast<const PDStampAnnotCreateParams*>(record);
  if (!p.author) return PDResultInvalidArgument;
  auto stamp = std::make_shared<Core::StampAnnotation>(RepositoryOf(doc), doc->GetPredefinedAppStreamsMan());
  stamp->SetRect(Math::FromSL(p.rect));
  stamp->SetTextLabel(p.author);
  stamp->SetModificationDate(*Core::NewDateNow());
  stamp->AddDefaultPopup(false);
  return Hand(doc, stamp, out);
}

// Filled once, on the first call, and never changed afterwards.
const std::map<uint32_t, Creator>& Creators() {
  // A static local is initialized once even when several threads arrive together, by the rules of
  // the language. As the map is constant afterwards, lookups need no lock.
  static const std::map<uint32_t, Creator> table = [] {
    // These names are all that PDAnnotCreate can make. SubtypeName also knows others, such as
    // Popup, Widget, Polygon and FreeText; asking to create one of those answers not found.
    const std::pair<const char*, Creator> entries[] = {
        {"Text", CreateText},
        {"Ink", CreateInk},
        {"Square", CreateSquare},
        {"Circle", CreateCircle},
        {"Line", CreateLine},
        {"PolyLine", CreatePolyLine},
        {"BlockArrow", CreateBlockArrow},
        {"Stamp", CreateStamp},
        {"Highlight", CreateTextMarkup<Core::TextMarkupAnnotation::Highlight>},
        {"Underline", CreateTextMarkup<Core::TextMarkupAnnotation::Underline>},
        {"Squiggly", CreateTextMarkup<Core::TextMarkupAnnotation::Squiggly>},
        {"StrikeOut", CreateTextMarkup<Core::TextMarkupAnnotation::StrikeOut>},
        {"Link", CreateLink},
        {"Redact", CreateRedact},
    };
    std::map<uint32_t, Creator> m;
    for (const auto& [name, creator] : entries) {
      uint32_t atom = SL::kNoAtom;
      // A name the atom table cannot take is left out, so its subtype later answers not found. The
      // all-ones atom must never become a key, since it stands for no name.
      if (SLGetAtomFromString(name, &atom) == 0 && atom != SL::kNoAtom) m.emplace(atom, creator);
    }
    return m;
  }();
  return table;
}

}  // namespace

// ------------------------------------------------------------ the page's list

extern "C" int32_t PDPageGetNumAnnots(_PDPageRec* page, int32_t* count) {
  // The count covers live annotations, the range PDPageGetAnnot takes its index from. A handle
  // that has lost its page has zero annotations and is not an error here.
  if (!page || !count) return PDResultInvalidArgument;
  if (!page->page) {
    *count = 0;
    return PDResultOK;
  }
  return Guarded("PDPageGetNumAnnots", [&] {
    *count = page->page->CountLiveAnnotations();
    return PDResultOK;
  });
}

extern "C" int32_t PDPageGetAnnot(_PDPageRec* page, int32_t index, _PDAnnotRec** annot) {
  if (!page || !annot) return PDResultInvalidArgument;
  *annot = nullptr;
  // A missing page or document answers as a bad index, which agrees with the count of zero given
  // for a missing page. *annot is already null, so a failed call leaves no stale handle.
  if (index < 0 || !page->page || !page->doc) return PDResultIndexOutOfRange;
  return Guarded("PDPageGetAnnot", [&] {
    // Null means the index is past the last live annotation. Otherwise the caller gets a new
    // handle on every call, even for the same annotation, and must release each one.
    std::shared_ptr<Core::Annotation> found = page->page->LiveAnnotationAt(index);
    if (!found) return PDResultIndexOutOfRange;
    *annot = NewHandle(std::move(found), page->doc, page->page);
    return PDResultOK;
  });
}

// Adds a markup to the markup list, a widget to the widgets and a link to
// the links; a position past the list appends.
extern "C" int32_t PDPageAddAnnot(_PDPageRec* page, int32_t position, _PDAnnotRec* annot) {
  if (!page || !annot || !annot->annotation) return PDResultInvalidArgument;
  // Holds the annotation's own document for the whole call, so it cannot go away while the
  // annotation is being added.
  DocHold hold(annot->life);
  if (!hold) return PDResultMissingObject;
  return WithPage("PDPageAddAnnot", page, [&](Core::Page& p, _PDDocRec* doc) -> int32_t {
    const std::shared_ptr<Core::Annotation>& a = annot->annotation;
    // Any negative position means the end of the list. The position counts within the list for the
    // annotation's kind, not over the whole page: 0 puts a link first among the links.
    const unsigned long at = position < 0 ? Core::AnnotationsManager::kAppend : static_cast<unsigned long>(position);
    const bool added = p.EditAnnotations([&](Core::AnnotationsManager& m) {
      // Being a markup is asked first because it covers many types, and it is also what makes the
      // static cast valid.
      if (a->IsMarkup()) {
        const auto markup = std::static_pointer_cast<Core::MarkupAnnotation>(a);
        // A note made without a record has no pop-up, and a note is never
        // saved without one.
        if (a->GetType() == Core::Annotation::Text && !markup->GetOwnPopup()) markup->AddDefaultPopup(false);
        m.AddMarkup(markup, at);
      } else if (a->GetType() == Core::Annotation::Widget) {
        m.AddWidget(a, at);
      } else if (a->GetType() == Core::Annotation::Link) {
        m.AddLink(a, at);
      } else {
        // Any other kind, a pop-up for instance, has no list to go into. The call then answers not
        // implemented and marks nothing as changed.
        return false;
      }
      return true;
    });
    if (!added) return PDResultNotImplemented;
    p.SetChanged(true);
    doc->modified = true;
    // Only after a successful add does the handle hold the page; handles from PDAnnotCreate come
    // without one.
    annot->HoldPage(page->page);
    return PDResultOK;
  });
}

namespace {

// Takes the annotation off the page's list (marked as deleted): replies of a
// markup re-linked first. False for a kind the list cannot remove.
bool RemoveFromList(Core::AnnotationsManager& m, const std::shared_ptr<Core::Annotation>& a) {
  // Replies are linked anew before the deletion, while the markup still has its parent to pass on.
  // Deleting first would risk leaving replies that point at an annotation no longer shown.
  if (a->IsMarkup()) {
    const auto markup = std::static_pointer_cast<Core::MarkupAnnotation>(a);
    RelinkReplies(m, markup);
    return m.DeleteMarkup(markup);
  }
  if (a->GetType() == Core::Annotation::Widget) return m.DeleteWidget(a);
  if (a->GetType() == Core::Annotation::Link) return m.DeleteLink(a);
  return false;
}

}  // namespace

extern "C" int32_t PDPageRemoveAnnot(_PDPageRec* page, _PDAnnotRec* annot) {
  if (!page || !annot || !annot->annotation) return PDResultInvalidArgument;
  // Removal only marks the annotation, and a handle can outlive it, so a second removal through
  // the same handle is stopped here.
  if (annot->annotation->GetMarkedAsDeleted()) return PDResultInvalidArgument;
  DocHold hold(annot->life);
  if (!hold) return PDResultMissingObject;
  return WithPage("PDPageRemoveAnnot", page, [&](Core::Page& p, _PDDocRec* doc) -> int32_t {
    // EditAnnotations hands back what the callback returns. False stands for a kind that cannot be
    // removed as well as for one the manager did not delete, and both answer not found.
    const bool removed = p.EditAnnotations([&](Core::AnnotationsManager& m) { return RemoveFromList(m, annot->annotation); });
    if (!removed) return PDResultNotFound;
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDPageRemoveAnnotByIndex(_PDPageRec* page, int32_t index) {
  return WithPage("PDPageRemoveAnnotByIndex", page, [&](Core::Page& p, _PDDocRec* doc) -> int32_t {
    if (index < 0) return PDResultIndexOutOfRange;
    // The index runs over links, widgets, markups and then those only drawn, each list taken
    // whole, entries marked as deleted included. With 2 links and 3 widgets, index 4 is not among
    // the links, becomes 4 - 2 = 2 and picks the third widget.
    const int32_t rc = p.EditAnnotations([&](Core::AnnotationsManager& m) -> int32_t {
      size_t k = size_t(index);
      for (const auto* list : {&m.GetLinks(), &m.GetWidgets()}) {
        if (k < list->size()) {
          // A copy of the shared pointer, not a reference into the list, so the annotation stays
          // valid whatever the removal does to the list.
          const auto a = (*list)[k];
          // An empty slot or one already marked as deleted is passed over and still answers OK.
          if (a && !a->GetMarkedAsDeleted()) RemoveFromList(m, a);
          return PDResultOK;
        }
        k -= list->size();
      }
      if (k < m.GetMarkups().size()) {
        const auto a = m.GetMarkups()[k];
        if (a && !a->GetMarkedAsDeleted()) RemoveFromList(m, a);
        return PDResultOK;
      }
      k -= m.GetMarkups().size();
      // Those only drawn stay: the list has no way to take them off.
      return k < m.GetUnknownDrawed().size() ? PDResultOK : PDResultIndexOutOfRange;
    });
    if (rc == PDResultOK) doc->modified = true;
    return rc;
  });
}

// Finds the position by walking the live annotations and comparing handles, so it takes time in
// proportion to their number. The result fits PDPageGetAnnot; *index stays -1 when nothing
// matches.
extern "C" int32_t PDPageGetAnnotIndex(_PDPageRec* page, _PDAnnotRec* annot, int32_t* index) {
  if (!page || !annot || !index) return PDResultInvalidArgument;
  *index = -1;
  int32_t count = 0;
  if (const int32_t rc = PDPageGetNumAnnots(page, &count); rc != PDResultOK) return rc;
  for (int32_t k = 0; k < count; ++k) {
    _PDAnnotRec* other = nullptr;
    // The count was read earlier and is not locked in. If the list shrinks meanwhile, the walk
    // ends with the error for a bad index.
    if (const int32_t rc = PDPageGetAnnot(page, k, &other); rc != PDResultOK) return rc;
    const bool same = PDAnnotEqual(annot, other);
    // Released before the result is acted on, so neither leaving the loop nor going on leaks the
    // handle.
    PDAnnotRelease(other);
    if (same) {
      *index = k;
      return PDResultOK;
    }
  }
  return PDResultNotFound;
}

extern "C" int32_t PDPageGetMarkupAnnotIndexesInReplyTo(_PDPageRec* page, _PDAnnotRec* annot, uint32_t* buffer,
                                                        uint32_t capacity, int32_t* count) {
  // The positions given back count within the page's markup list alone, not over the whole page.
  // PDPageRefreshMarkupAnnotInReplyTo takes the same numbering.
  if (!page || !annot || !annot->annotation || !count) return PDResultInvalidArgument;
  DocHold hold(annot->life);
  if (!hold) return PDResultMissingObject;
  if (!annot->annotation->IsMarkup()) return PDResultWrongKind;
  const auto* target = static_cast<const Core::MarkupAnnotation*>(annot->annotation.get());
  return WithPage("PDPageGetMarkupAnnotIndexesInReplyTo", page, [&](Core::Page& p, _PDDocRec*) -> int32_t {
    std::vector<uint32_t> positions;
    // Nothing is changed here; EditAnnotations is used because its callback is what gives access
    // to the markup list.
    p.EditAnnotations([&](Core::AnnotationsManager& m) {
      const auto& markups = m.GetMarkups();
      for (size_t i = 0; i < markups.size(); ++i)
        if (markups[i] && SameForReplies(markups[i]->GetInReplyTo().get(), target)) positions.push_back(uint32_t(i));
    });
    *count = int32_t(positions.size());
    // The count is already written, so a call with capacity 0 learns the size needed. With three
    // replies and room for two, *count is 3 and nothing is copied.
    if (capacity < positions.size()) return PDResultBufferTooSmall;
    // No replies is a success even with a null buffer, so the buffer is tested only when there is
    // something to copy.
    if (positions.empty()) return PDResultOK;
    if (!buffer) return PDResultInvalidArgument;
    std::copy(positions.begin(), positions.end(), buffer);
    return PDResultOK;
  });
}

// Positions that would close a reply cycle are passed over like those past
// the list's end.
extern "C" int32_t PDPageRefreshMarkupAnnotInReplyTo(_PDPageRec* page, _PDAnnotRec* annot, const uint32_t* positions,
                                                     uint32_t count) {
  // A count of all ones is refused as invalid, before it could be taken for a length of the
  // positions array.
  constexpr uint32_t kNoCount = 0xFFFFFFFFu;
  if (!page || !annot || !annot->annotation || !positions || count == kNoCount) return PDResultInvalidArgument;
  DocHold hold(annot->life);
  if (!hold) return PDResultMissingObject;
  if (!annot->annotation->IsMarkup()) return PDResultWrongKind;
  // An empty list changes nothing, so the document is not marked; the handle has been checked by
  // then all the same.
  if (count == 0) return PDResultOK;
  const auto target = std::static_pointer_cast<Core::MarkupAnnotation>(annot->annotation);
  return WithPage("PDPageRefreshMarkupAnnotInReplyTo", page, [&](Core::Page& p, _PDDocRec* doc) -> int32_t {
    p.EditAnnotations([&](Core::AnnotationsManager& m) {
      const auto& markups = m.GetMarkups();
      for (uint32_t i = 0; i < count; ++i) {
        // The position is tested before it is used as an index, so one past the list is skipped
        // and the rest still take effect.
        if (positions[i] >= markups.size()) continue;
        const auto& reply = markups[positions[i]];
        // Covers the annotation's own position too: it would be asked to reply to itself, and
        // WouldCycle finds it at the first step. Each link is set before the next position is
        // tested, so a cycle formed by two entries together is caught. A position given twice just
        // sets the same link again.
        if (!reply || WouldCycle(reply.get(), target.get())) continue;
        reply->SetInReplyTo(target);
        reply->SetChanged(true);
      }
    });
    doc->modified = true;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ creating

extern "C" int32_t PDAnnotCreate(_PDDocRec* doc, uint32_t subtype, const void* record, _PDAnnotRec** out) {
  // The subtype is an atom, not a string, and the all-ones atom names nothing. *out is cleared
  // first, so a failing creator leaves null.
  if (!doc || !out || subtype == SL::kNoAtom) return PDResultInvalidArgument;
  *out = nullptr;
  const auto& creators = Creators();
  const auto it = creators.find(subtype);
  if (it == creators.end()) return PDResultNotFound;
  // The new annotation is on no page, and the document is not marked as modified; both happen when
  // PDPageAddAnnot takes it. What `record` must point to depends on the subtype, and nothing here
  // can check that it matches.
  return Guarded("PDAnnotCreate", [&] { return it->second(doc, record, out); });
}

// ------------------------------------------------------------ one annotation

extern "C" int32_t PDAnnotGetSubtype(_PDAnnotRec* annot, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetSubtype", annot, [&](const Reach& r) -> int32_t {
    const char* name = SubtypeName(r.annotation);
    // An annotation without a subtype name is not an error: the caller gets the all-ones atom and
    // OK.
    if (!name || !*name) {
      *atom = SL::kNoAtom;
      return PDResultOK;
    }
    return int32_t(SLGetAtomFromString(name, atom));
  });
}

extern "C" int32_t PDAnnotSetFlags(_PDAnnotRec* annot, int32_t flags) {
  return WithEditable("PDAnnotSetFlags", annot, [&](const Reach& r) {
    // Setting the flags the annotation already has changes nothing, so the document is not marked
    // and closing has no reason to ask.
    if (r.annotation.GetFlags() == flags) return PDResultOK;
    r.annotation.SetFlags(flags);
    r.doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetFlags(_PDAnnotRec* annot, int32_t* flags) {
  if (!flags) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetFlags", annot, [&](const Reach& r) {
    *flags = r.annotation.GetFlags();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetRect(_PDAnnotRec* annot, const SLRectF* rect) {
  if (!rect) return PDResultInvalidArgument;
  return WithEditable("PDAnnotSetRect", annot, [&](const Reach& r) {
    r.annotation.SetRect(Math::FromSL(*rect));
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetRect(_PDAnnotRec* annot, SLRectF* rect) {
  if (!rect) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetRect", annot, [&](const Reach& r) {
    *rect = Math::ToSL(r.annotation.GetRect());
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetColor(_PDAnnotRec* annot, uint32_t rgb) {
  return WithEditable("PDAnnotSetColor", annot, [&](const Reach& r) {
    // The top byte is dropped: 0xFF3366CC and 0x003366CC set the same colour.
    r.annotation.SetColor(rgb & 0xFFFFFFu);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetColor(_PDAnnotRec* annot, uint32_t* rgb) {
  constexpr uint32_t kOpaque = 0xFF000000u;
  if (!rgb) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetColor", annot, [&](const Reach& r) {
    const auto color = r.annotation.GetColor();
    // An annotation without a colour answers not found and leaves *rgb alone, so it cannot be
    // mistaken for black, which comes back as 0xFF000000.
    if (!color) return PDResultNotFound;
    *rgb = kOpaque | (color->ToRgb(Core::RenderingIntent_RelativeColorimetric) & 0xFFFFFFu);
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetContents(_PDAnnotRec* annot, const wchar_t* text, uint32_t length) {
  return WithEditable("PDAnnotSetContents", annot, [&](const Reach& r) {
    // A null text counts as length 0 whatever length was passed, so the length is never used
    // without characters behind it.
    r.annotation.SetContents(DazedIver::WideArgument(text, text ? length : 0));
    // A free text draws its contents: its appearance would show the old words.
    if (r.annotation.GetType() == Core::Annotation::FreeText) r.annotation.UpdateAppearance();
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetContents(_PDAnnotRec* annot, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  return WithAnnot("PDAnnotGetContents", annot, [&](const Reach& r) -> int32_t {
    const std::wstring& text = r.annotation.GetContents();
    // The length is written before the buffer is looked at, so a first call with a null buffer
    // learns the size. It is optional here; PDAnnotGetName requires it.
    if (length) *length = uint32_t(text.size());
    // A null buffer answers too small even for an empty text. No terminator is counted or written:
    // a text of four characters needs a capacity of 4, and the caller must go by the length.
    if (!buffer || capacity < text.size()) return PDResultBufferTooSmall;
    std::copy(text.begin(), text.end(), buffer);
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetModDate(_PDAnnotRec* annot, const SLDateTime* date) {
  if (!date) return PDResultInvalidArgument;
  return WithEditable("PDAnnotSetModDate", annot, [&](const Reach& r) {
    r.annotation.SetModificationDate(DateFromSL(*date));
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetModDate(_PDAnnotRec* annot, SLDateTime* date) {
  if (!date) return PDResultInvalidArgument;
  // An annotation without a date answers OK with a record of zeros, which is what DateToSL makes
  // of a null date.
  return WithAnnot("PDAnnotGetModDate", annot, [&](const Reach& r) {
    *date = DateToSL(r.annotation.GetModificationDate().get());
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetBorder(_PDAnnotRec* annot, const PDAnnotBorder* border) {
  if (!border) return PDResultInvalidArgument;
  return WithEditable("PDAnnotSetBorder", annot, [&](const Reach& r) {
    // Tested before the dashes are copied below, because the record's array holds no more than 11.
    // It comes after the handle and kind checks, so their errors are reported first.
    if (border->dashCount > kMaxDashes) return PDResultWrongKind;
    auto props = std::make_shared<Core::BorderProps>();
    props->width = border->width;
    props->horizontalRadius = border->horizontalRadius;
    props->verticalRadius = border->verticalRadius;
    props->dash.assign(border->dashes, border->dashes + border->dashCount);
    r.annotation.SetBorderProps(props);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetBorder(_PDAnnotRec* annot, PDAnnotBorder* border) {
  if (!border) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetBorder", annot, [&](const Reach& r) {
    const auto props = r.annotation.GetBorderProps();
    // No border set is OK with *border untouched; a caller who needs to tell the cases apart must
    // fill the record beforehand.
    if (!props) return PDResultOK;
    if (props->dash.size() > kMaxDashes) return PDResultWrongKind;
    // Filled in a local record and copied out whole, so the unused dashes are zero and the caller
    // never sees a record half written.
    PDAnnotBorder out{};
    out.horizontalRadius = props->horizontalRadius;
    out.verticalRadius = props->verticalRadius;
    out.width = props->width;
    out.dashCount = uint32_t(props->dash.size());
    std::copy(props->dash.begin(), props->dash.end(), out.dashes);
    *border = out;
    return PDResultOK;
  });
}

// A membership holds groups and an object of the document it was read
// from; another document's would be saved as references to objects this
// file lacks, or over one of this file's objects.
extern "C" int32_t PDAnnotSetOCMD(_PDAnnotRec* annot, _PDOCMDRec* ocmd) {
  return WithEditable("PDAnnotSetOCMD", annot, [&](const Reach& r) {
    // A null handle means no membership: the setter then clears the optional content of the
    // annotation.
    std::shared_ptr<Core::OCMembership> membership = ocmd ? ocmd->membership : nullptr;
    // Compared with the annotation's own repository. A membership without an origin is accepted
    // for any document.
    if (membership && membership->GetOrigin() && membership->GetOrigin() != &r.annotation.GetRepository())
      return PDResultInvalidArgument;
    r.annotation.SetOptionalContent(membership);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetOCMD(_PDAnnotRec* annot, _PDOCMDRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetOCMD", annot, [&](const Reach& r) {
    // Optional content that is not a membership fails the cast and comes back as null with OK, the
    // same as none at all. Otherwise the caller receives a new record.
    auto membership = std::dynamic_pointer_cast<Core::OCMembership>(r.annotation.GetOptionalContent());
    *out = membership ? new _PDOCMDRec(std::move(membership)) : nullptr;
    return PDResultOK;
  });
}

extern "C" int32_t PDOCConfigIsAnnotVisible(_PDOCConfigRec* config, _PDAnnotRec* annot, uint8_t* visible) {
  if (!config || !config->config || !visible) return PDResultInvalidArgument;
  // A configuration of a document now closed: its groups went with it.
  const std::weak_ptr<DazedIver::DocumentLife> none;
  // Tells a weak pointer that was never set from one that has expired, which expired() cannot do.
  // One never set shares no owner and is equivalent to an empty one both ways; one whose document
  // has closed still has its owner record and is not.
  const bool unlinked = !config->life.owner_before(none) && !none.owner_before(config->life);
  DocHold configHold(config->life);
  // A configuration that never had a document is let through without a hold; one whose document
  // has closed is refused.
  if (!configHold && !unlinked) return PDResultMissingObject;
  return WithAnnot("PDOCConfigIsAnnotVisible", annot, [&](const Reach& r) {
    // An annotation without a membership is visible under every configuration. Only the
    // configuration is asked; the annotation's own flags play no part.
    const auto membership = std::dynamic_pointer_cast<Core::OCMembership>(r.annotation.GetOptionalContent());
    *visible = !membership || membership->IsVisible(config->config) ? 1 : 0;
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetAppearanceState(_PDAnnotRec* annot, uint32_t atom) {
  return WithEditable("PDAnnotSetAppearanceState", annot, [&](const Reach& r) {
    std::string name;
    if (atom != SL::kNoAtom) {
      const char* s = nullptr;
      // An atom that names no string is refused here, not read as the empty name as NameOfAtom
      // would, so a bad atom cannot clear the state. The all-ones atom is the way to clear it.
      if (SLGetStringFromAtom(atom, &s) != 0 || !s) return PDResultInvalidArgument;
      name = s;
    }
    r.annotation.SetAppearanceState(name);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetAppearanceState(_PDAnnotRec* annot, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetAppearanceState", annot,
                   [&](const Reach& r) { return AtomOfName(r.annotation.GetAppearanceState(), atom); });
}

// A display state: never saved, so neither the annotation nor the document
// is marked.
extern "C" int32_t PDAnnotSetState(_PDAnnotRec* annot, int32_t state) {
  // Uses WithAnnot and not WithEditable, so an annotation that a save would not write can still
  // change its display state.
  return WithAnnot("PDAnnotSetState", annot, [&](const Reach& r) {
    r.annotation.SetState(Core::Annotation::State(state));
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetState(_PDAnnotRec* annot, int32_t* state) {
  if (!state) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetState", annot, [&](const Reach& r) {
    *state = r.annotation.GetState();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotHasAppearance(_PDAnnotRec* annot, int32_t state, uint32_t atom, uint8_t* has) {
  if (!has) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotHasAppearance", annot, [&](const Reach& r) {
    // A state outside the range answers 0 with OK. The test relies on Normal being the lowest and
    // Down the highest of the enumeration's values.
    const bool known = state >= Core::Annotation::Normal && state <= Core::Annotation::Down;
    *has = known && r.annotation.HasAppearance(Core::Annotation::State(state), NameOfAtom(atom)) ? 1 : 0;
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetName(_PDAnnotRec* annot, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetName", annot, [&](const Reach& r) -> int32_t {
    const std::wstring& name = r.annotation.GetName();
    *length = uint32_t(name.size());
    if (!buffer || capacity < name.size()) return PDResultBufferTooSmall;
    std::copy(name.begin(), name.end(), buffer);
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetName(_PDAnnotRec* annot, const wchar_t* text, uint32_t length) {
  // An empty name is refused, so a name can be replaced through this call but not cleared.
  if (!text || length == 0) return PDResultInvalidArgument;
  return WithEditable("PDAnnotSetName", annot, [&](const Reach& r) {
    // Built from pointer and length, so the text needs no terminator.
    r.annotation.SetName(std::wstring(text, length));
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotGetVisible(_PDAnnotRec* annot, uint8_t* visible) {
  if (!visible) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetVisible", annot, [&](const Reach& r) {
    *visible = r.annotation.IsVisible() ? 1 : 0;
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotSetVisible(_PDAnnotRec* annot, int32_t visible) {
  return WithEditable("PDAnnotSetVisible", annot, [&](const Reach& r) {
    r.annotation.SetVisible(visible != 0);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t PDAnnotIsMarkupAnnot(_PDAnnotRec* annot, uint8_t* markup) {
  if (!markup) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotIsMarkupAnnot", annot, [&](const Reach& r) {
    *markup = r.annotation.IsMarkup() ? 1 : 0;
    return PDResultOK;
  });
}

// Only stamps take an appearance given from outside; the others keep the
// one they build.
extern "C" int32_t PDAnnotSetAppearance(_PDAnnotRec* annot, int32_t state, uint32_t atom, _PDEXObjectRec* xobject) {
  if (!xobject || !xobject->xobject) return PDResultInvalidArgument;
  // Kinds that do not take the appearance are not refused: they go through the same call and
  // answer OK. That is why this uses WithAnnot, and why only a stamp is marked as edited below.
  return WithAnnot("PDAnnotSetAppearance", annot, [&](const Reach& r) {
    const std::string name = NameOfAtom(atom);
    auto image = std::make_shared<Core::RasterImage>(name, xobject->xobject, Core::GraphicsParams());
    r.annotation._SetApperance(image, Core::Annotation::State(state), name);
    if (r.annotation.GetType() == Core::Annotation::Stamp) r.Edited();
    return PDResultOK;
  });
}

// What the annotation would show in that state under that name, chosen as
// its state setter chooses, but read without setting anything: drawing
// threads read the same annotation at once, and a get must not change what
// another one shows.
extern "C" int32_t PDAnnotGetAppearance(_PDAnnotRec* annot, int32_t state, uint32_t nameAtom, _PDEXObjectRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithAnnot("PDAnnotGetAppearance", annot, [&](const Reach& r) {
    Core::Annotation& a = r.annotation;
    *out = nullptr;
    const std::string name = NameOfAtom(nameAtom);
    const Core::AppearanceStream& streams = a.GetAppearance();
    std::shared_ptr<Core::RasterImage> image;
    switch (state) {
      case Core::Annotation::Normal:
        // The fallback below applies only when there are no normal appearances at all. If there
        // are some but none under this name, the answer stays null instead of showing one the
        // caller did not ask for.
        image = streams.GetNormalAppearance(name);
        // An annotation without appearances of its own shows the look its
        // kind builds at load (a text markup over its quads).
        if (!image && streams.GetNormalMap().empty()) image = a.GetAppearanceStream();
        break;
      // Rollover and Down fall back to the normal appearance under the same name, and no further:
      // they do not reach the look built at load.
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
    // Only a form is handed out. No appearance, or one drawn from another kind of object, leaves
    // *out null with OK, so the caller must test it. The new handle shares the object and belongs
    // to the caller.
    if (xobject && xobject->GetFamily() == Core::XObject::kForm) *out = new _PDEXObjectRec(xobject);
    return PDResultOK;
  });
}

/*
 * Prints each page's annotations of a PDF file as JSON, or makes one chosen change to them and
 * saves a copy. The entry point parses the arguments, opens the document with its password, and
 * then either dumps it or runs one edit function followed by the save. The dump walks the raw
 * annotation array of a page beside the manager's records, pairing them by index, and small
 * helpers each return a piece of JSON text that is joined into one object per annotation. The edit
 * functions change the loaded document only in memory, so nothing reaches the disk before the
 * save. Failures travel as exceptions and are turned into a message and an exit code at the end.
 */
#include "AnnotsCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotationsManager.h"
#include "annotations/BorderStyle.h"
#include "annotations/CaretAnnotation.h"
#include "annotations/FreeTextAnnotation.h"
#include "annotations/InkAnnotation.h"
#include "annotations/LineAnnotation.h"
#include "annotations/LinkAnnotation.h"
#include "annotations/PolyLineAnnotation.h"
#include "annotations/SquareAnnotation.h"
#include "annotations/StampAnnotation.h"
#include "annotations/TextAnnotation.h"
#include "annotations/TextMarkupAnnotation.h"
#include "content/Images.h"
#include "document-structure/Destination.h"
#include "document-structure/FileReference.h"
#include "document-structure/PDFAction.h"
#include "document/Document.h"
#include "document/DocumentSave.h"
#include "document/Page.h"
#include "forms/AcroForm.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

#include "CoreStartup.h"
#include "JsonText.h"
#include "PasswordDocument.h"

namespace {

using namespace Core;

// Thrown for the command's own failures and caught in ZuviDumpAnnots, which prints the message and
// returns 1. It has no base class, so a handler for std::exception would not catch it.
struct Failure {
  std::string message;
};

// The caret each page gets with --add-caret.
const Math::Rectangle kAddedCaretRect(20.0f, 40.0f, 40.0f, 20.0f);
const wchar_t kAddedCaretContents[] = L"Added caret";

std::string Json(const std::wstring& text) { return JsonString(text); }

// Bytes (names, appearance states) as JSON: each byte one character, so
// that Latin-1 bytes survive as themselves.
std::string JsonBytes(const std::string& bytes) {
  // The loop variable is unsigned so that a byte above 0x7F isn't sign-extended: 0xE9 becomes
  // U+00E9.
  std::wstring wide;
  for (unsigned char c : bytes) wide.push_back(wchar_t(c));
  return Json(wide);
}

// Six significant digits without trailing zeros, so 20.0f prints as 20 and 0.1f as 0.1, which
// hides float noise when dumps are compared.
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", double(v));
  return buf;
}

// Only the object number is printed, without the generation. A null reference, as for an
// annotation written directly into the array, becomes JSON null.
std::string Ref(const PDFObjectReference* r) { return r ? std::to_string(r->GetNumber()) : "null"; }

// Prints left, bottom, right, top, the order of a PDF rectangle array. The Math::Rectangle
// constructor calls here pass left, top, right, bottom instead, so the two must not be mixed up.
std::string Rect(const Math::Rectangle& r) {
  return "[" + Number(r.Left()) + "," + Number(r.Bottom()) + "," + Number(r.Right()) + "," + Number(r.Top()) + "]";
}

// Gives the value of the "list" key. The switch has no default label, which lets a compiler warn
// when a new role is added, and the last return covers a value outside the enumeration.
const char* RoleName(AnnotationsManager::Role role) {
  switch (role) {
    case AnnotationsManager::Role::Markup: return "markups";
    case AnnotationsManager::Role::Reply: return "reply";
    case AnnotationsManager::Role::Link: return "links";
    case AnnotationsManager::Role::Widget: return "widgets";
    case AnnotationsManager::Role::DrawnOnly: return "drawn-only";
    case AnnotationsManager::Role::Kept: return "kept";
    case AnnotationsManager::Role::Popup: return "popup";
    case AnnotationsManager::Role::Repeated: return "repeated";
  }
  return "kept";
}

// Lists only the state names of an appearance map, not the streams. A length above 1 means a name
// already follows the opening bracket, so a comma is due.
std::string Names(const AppearanceStream::Map& map) {
  std::string out = "[";
  for (const auto& [name, image] : map) out += (out.size() > 1 ? "," : "") + JsonBytes(name);
  return out + "]";
}

// Returns members without the enclosing braces and without a leading comma, so the caller writes
// the comma before it. Markup, Kind and LinkJson start with their own comma and can be appended
// straight after.
std::string Common(Annotation& a) {
  std::string out = "\"type\":" + std::to_string(int(a.GetType()));
  std::string subtype;
  // The subtype is read from the dictionary as loaded, not derived from the type number, so the
  // two can be compared. Without a loaded dictionary, or when the entry isn't a name, it stays
  // empty.
  if (const PDFObjectDict* loaded = a.GetLoadedDictionary())
    if (const PDFObject* s = loaded->Find("Subtype"); s && s->GetType() == PDF_Obj_Name)
      subtype = static_cast<const PDFObjectName*>(s)->GetName();
  out += ",\"subtype\":" + JsonBytes(subtype);
  out += ",\"rect\":" + Rect(a.GetRect());
  // The qualified call picks the base class's value even where a derived class overrides the
  // function. The modification date below is read in the same way.
  out += ",\"contents\":" + Json(a.Annotation::GetContents());
  out += ",\"nm\":" + Json(a.GetName());
  const auto date = a.Annotation::GetModificationDate();
  out += ",\"m\":" + (date ? Json(Utf8ToWideChar(date->ToPDString())) : std::string("null"));
  out += ",\"f\":" + std::to_string(a.GetFlags());
  out += ",\"as\":" + JsonBytes(a.GetAppearanceState());
  const AppearanceStream& ap = a.GetAppearance();
  out += ",\"ap\":{\"N\":" + Names(ap.GetNormalMap()) + ",\"R\":" + Names(ap.GetRolloverMap()) +
         ",\"D\":" + Names(ap.GetDownMap()) + "}";
  // Written like a PDF border array: both corner radii, the width, and the dash as a nested array
  // only if there is one. A solid border of width 1 gives [0,0,1], a dashed one [0,0,1,[3,2]].
  if (auto border = a.GetBorderProps()) {
    out += ",\"border\":[" + Number(border->horizontalRadius) + "," + Number(border->verticalRadius) + "," +
           Number(border->width);
    if (!border->dash.empty()) {
      out += ",[";
      for (size_t i = 0; i < border->dash.size(); ++i) out += (i ? "," : "") + Number(border->dash[i]);
      out += "]";
    }
    out += "]";
  } else {
    out += ",\"border\":null";
  }
  out += ",\"c\":";
  if (auto color = a.GetColor()) {
    // The array from Save belongs to this function, so the unique_ptr frees it. If Save returns
    // null, the loop doesn't run and the colour prints as [].
    std::unique_ptr<PDFObjectArray> components(color->Save());
    out += "[";
    for (size_t i = 0; components && i < components->Count(); ++i) {
      const PDFObject* v = components->Get(i);
      // A component that isn't a number prints as 0 rather than being skipped, so the number of
      // components still tells the colour space.
      out += (i ? "," : "") + Number(PDFObjectNumber::Accepts(v->GetType())
                                         ? static_cast<const PDFObjectNumber*>(v)->GetReal()
                                         : 0.0f);
    }
    out += "]";
  } else {
    out += "null";
  }
  // Only tells whether the annotation has optional content, not which group it names.
  out += ",\"oc\":" + std::string(a.GetOptionalContent() ? "true" : "false");
  return out;
}

// Flattens the points to one list of numbers, as PDF arrays do: (20,20) and (120,20) give
// [20,20,120,20].
std::string Points(const std::vector<Math::Point>& points) {
  std::string out = "[";
  for (size_t i = 0; i < points.size(); ++i)
    out += (i ? "," : "") + Number(points[i].x) + "," + Number(points[i].y);
  return out + "]";
}

std::string ColorJson(const std::shared_ptr<Color>& color) {
  // No colour is null, while a colour without components is [], so the two stay distinct in the
  // output.
  if (!color) return "null";
  std::unique_ptr<PDFObjectArray> components(color->Save());
  std::string out = "[";
  for (size_t i = 0; components && i < components->Count(); ++i) {
    const PDFObject* v = components->Get(i);
    out += (i ? "," : "") +
           Number(PDFObjectNumber::Accepts(v->GetType()) ? static_cast<const PDFObjectNumber*>(v)->GetReal() : 0.0f);
  }
  return out + "]";
}

std::string StyleJson(const std::shared_ptr<BorderStyle>& style) {
  if (!style) return "null";
  // Indexed by the numeric border style, so the order must follow the enumerators, with Underline
  // as the last. A value outside that range prints as "?" instead of reading past the table.
  static const char* const kNames[] = {"S", "D", "B", "I", "U"};
  const int kind = int(style->GetStyle());
  std::string out = "{\"w\":" + Number(style->GetWidth()) + ",\"s\":\"" +
                    (kind >= 0 && kind <= int(Underline) ? kNames[kind] : "?") + "\",\"d\":[";
  const auto& dash = style->GetDashPattern();
  for (size_t i = 0; i < dash.size(); ++i) out += (i ? "," : "") + Number(dash[i]);
  return out + "]}";
}

std::string EffectJson(const std::shared_ptr<BorderEffect>& effect) {
  if (!effect) return "null";
  // Any style other than Cloudy is printed as S.
  return std::string("{\"s\":\"") + (effect->GetStyle() == BorderEffect::Cloudy ? "C" : "S") +
         "\",\"i\":" + Number(effect->GetIntensity()) + "}";
}

// Quads as their corners bottom-left, top-left, top-right, bottom-right.
std::string Quads(const std::vector<Math::Tetragon>& quads) {
  std::string out = "[";
  for (size_t i = 0; i < quads.size(); ++i) {
    // The corner order is fixed here. Each quad becomes its own array of eight numbers inside the
    // outer one.
    std::vector<Math::Point> corners{quads[i].BottomLeft(), quads[i].TopLeft(), quads[i].TopRight(),
                                     quads[i].BottomRight()};
    out += (i ? "," : "") + Points(corners);
  }
  return out + "]";
}

// The keys of the drawn markup kinds, as loaded.
std::string Kind(Annotation& a) {
  // The first cast that succeeds decides the keys, so a class derived from another one tested here
  // must stand above it, or the base's branch would take it. A markup of none of these classes,
  // such as a caret, adds nothing.
  std::string out;
  if (auto* ink = dynamic_cast<InkAnnotation*>(&a)) {
    out += ",\"inkList\":[";
    const auto& list = ink->GetInkList();
    // A null stroke prints as an empty array, so the later strokes keep their index.
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + Points(list[i] ? *list[i] : std::vector<Math::Point>());
    out += "],\"bs\":" + StyleJson(ink->GetBorderStyle());
  } else if (auto* markup = dynamic_cast<TextMarkupAnnotation*>(&a)) {
    // NameOf can give a null pointer, which must be tested before a std::string is built from it.
    const char* name = TextMarkupAnnotation::NameOf(markup->GetKind());
    out += ",\"markupKind\":" + (name ? "\"" + std::string(name) + "\"" : std::string("null"));
    out += ",\"quadPoints\":" + Quads(markup->GetQuadPoints());
  } else if (auto* line = dynamic_cast<LineAnnotation*>(&a)) {
    out += ",\"l\":" + Points({line->GetStartPoint(), line->GetEndPoint()});
    out += ",\"le\":[" + JsonBytes(line->GetLineEnding().start) + "," + JsonBytes(line->GetLineEnding().end) + "]";
    out += ",\"ll\":" + std::to_string(line->GetLeaderLineLength());
    out += ",\"ic\":" + ColorJson(line->GetInteriorColor()) + ",\"bs\":" + StyleJson(line->GetBorderStyle());
  } else if (auto* shape = dynamic_cast<PolyLineAnnotation*>(&a)) {
    out += std::string(",\"shape\":\"") + (shape->IsPolygon() ? "Polygon" : "PolyLine") + "\"";
    // A block arrow is handled as a polyline with a flag, so it prints the same vertices, colours
    // and border keys as the others in this branch.
    out += std::string(",\"blockArrow\":") + (dynamic_cast<BlockArrowAnnotation*>(&a) ? "true" : "false");
    out += ",\"vertices\":" + Points(shape->GetVertices());
    out += ",\"ic\":" + ColorJson(shape->GetInteriorColor()) + ",\"bs\":" + StyleJson(shape->GetBorderStyle());
    out += ",\"be\":" + EffectJson(shape->GetBorderEffect());
  } else if (auto* square = dynamic_cast<SquareAnnotation*>(&a)) {
    out += ",\"ic\":" + ColorJson(square->GetInteriorColor()) + ",\"bs\":" + StyleJson(square->GetBorderStyle());
    out += ",\"be\":" + EffectJson(square->GetBorderEffect());
    out += ",\"rd\":" + (square->GetDifferences() ? Rect(*square->GetDifferences()) : std::string("null"));
  } else if (auto* redact = dynamic_cast<RedactAnnotation*>(&a)) {
    out += ",\"quadPoints\":" + Quads(redact->GetQuadPoints()) + ",\"ic\":" + ColorJson(redact->GetInteriorColor());
  } else if (auto* note = dynamic_cast<TextAnnotation*>(&a)) {
    out += std::string(",\"open\":") + (note->Get_Open() ? "true" : "false");
  } else if (auto* stamp = dynamic_cast<StampAnnotation*>(&a)) {
    out += ",\"name\":" + JsonBytes(stamp->GetIconName());
  } else if (auto* free = dynamic_cast<FreeTextAnnotation*>(&a)) {
    // Indexed by the numeric intent, with index 0 for no intent. The range check where it is used
    // turns other values into an empty string.
    static const char* const kIntents[] = {"", "FreeTextCallout", "FreeTextTypeWriter"};
    const int intent = int(free->GetIntent());
    out += ",\"da\":" + JsonBytes(free->GetDefaultAppearance()) + ",\"q\":" + std::to_string(free->GetQuadding());
    out += ",\"ds\":" + Json(free->GetRichTextStyle());
    // The callout line has two or three points, and an optional knee goes between start and end.
    // The callout made by AddFreeTexts gives [240,30,230,60,220,60]; without its knee it would be
    // [240,30,220,60].
    Math::Point start, end, knee;
    if (free->GetCallout(&start, &end)) {
      std::vector<Math::Point> points{start};
      if (free->GetCalloutKnee(&knee)) points.push_back(knee);
      points.push_back(end);
      out += ",\"cl\":" + Points(points);
    } else {
      out += ",\"cl\":null";
    }
    out += std::string(",\"it\":\"") + (intent >= 0 && intent <= 2 ? kIntents[intent] : "") + "\"";
    out += ",\"rd\":" + Rect(free->GetRectDifferences()) + ",\"bs\":" + StyleJson(free->GetBorderStyle());
    out += ",\"be\":" + EffectJson(free->GetBorderEffect());
    out += std::string(",\"le\":\"") + LineEndingName(free->GetLineEnding()) + "\"";
  }
  return out;
}

// A destination: the page object (or null) and number, the fit and its
// numbers in array order.
std::string DestJson(const CPDF_Destination* d) {
  if (!d) return "null";
  // Indexed by the destination type, so the order must follow the enumerators from XYZ at 0 to
  // FitBV. A type outside them returns early with a null fit and no numbers.
  static const char* const kFits[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
  const int type = d->GetType();
  std::string out = "{\"page\":" + Ref(d->GetPageRef()) + ",\"num\":" + std::to_string(d->GetPageNum()) + ",\"fit\":";
  if (type < XYZ || type > FitBV) return out + "null,\"n\":[]}";
  out += std::string("\"") + kFits[type] + "\",\"n\":[";
  // Holds only the numbers that belong to the fit, in the order of the PDF array: FitR has four,
  // FitH only the top. Fit and FitB have none and fall to the default case.
  std::vector<float> n;
  switch (type) {
    case XYZ: n = {d->GetLeft(), d->GetTop(), d->GetZoom()}; break;
    case FitH: case FitBH: n = {d->GetTop()}; break;
    case FitV: case FitBV: n = {d->GetLeft()}; break;
    case FitR: n = {d->GetLeft(), d->GetBottom(), d->GetRight(), d->GetTop()}; break;
    default: break;
  }
  for (size_t i = 0; i < n.size(); ++i) out += (i ? "," : "") + Number(n[i]);
  return out + "]}";
}

std::string SpecJson(const std::shared_ptr<PDFFileSpecification>& spec) {
  // Any file system other than URL is reported as File.
  if (!spec) return "null";
  return "{\"fs\":\"" + std::string(spec->GetFileSystem() == PDFFileSpecification::URL ? "URL" : "File") +
         "\",\"path\":" + Json(spec->GetPath()) + "}";
}

// Each action of the chain in /Next order, with what its kind holds.
std::string ActionsJson(const PDFActionTree& tree) {
  // Indexed by the numeric action type up to GoTo3DView, so the order must follow the enumerators.
  // Numbers outside the table print as "Other", like index 0.
  static const char* const kKinds[] = {"Other", "GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI",
                                       "Sound", "Movie", "Hide", "Named", "ResetForm", "SubmitForm",
                                       "ImportData", "JavaScript", "SetOCGState", "Rendition", "Trans",
                                       "GoTo3DView"};
  std::string out = "[";
  bool first = true;
  // The actions are the siblings below the root, and their own child nodes are not visited. The
  // const_cast is needed to reach the tree through a const reference; the loop only reads.
  for (const auto* n = const_cast<PDFActionTree&>(tree).GetTree().GetRoot()->first; n; n = n->next) {
    const PDFAction* a = n->value.get();
    // An empty node is skipped, which is why the comma depends on a flag and not on a position in
    // the chain.
    if (!a) continue;
    const int type = int(a->GetType());
    out += std::string(first ? "" : ",") + "{\"s\":\"" +
           (type >= 0 && type <= int(PDFAction::GoTo3DView) ? kKinds[type] : "Other") + "\"";
    first = false;
    // The casts are independent tests, not an else chain. An action that matches none of them
    // prints just its "s" key.
    if (auto* uri = dynamic_cast<const PDFActionURI*>(a)) out += ",\"uri\":" + JsonBytes(uri->Get_URI());
    if (auto* js = dynamic_cast<const PDFActionJavaScript*>(a)) out += ",\"js\":" + Json(js->GetScript());
    if (auto* go = dynamic_cast<const PDFActionGoTo*>(a)) out += ",\"d\":" + DestJson(go->GetDestination().get());
    if (auto* remote = dynamic_cast<const PDFActionGoToR*>(a))
      out += ",\"d\":" + DestJson(remote->GetDestination().get()) + ",\"f\":" + SpecJson(remote->GetFileSpec());
    if (auto* embedded = dynamic_cast<const PDFActionGoToE*>(a))
      out += ",\"d\":" + DestJson(embedded->GetDestination().get());
    if (auto* launch = dynamic_cast<const PDFActionLaunch*>(a)) out += ",\"f\":" + SpecJson(launch->GetFileSpec());
    if (auto* submit = dynamic_cast<const PDFActionSubmitForm*>(a)) out += ",\"f\":" + SpecJson(submit->GetFileSpec());
    if (auto* import = dynamic_cast<const PDFActionImportData*>(a)) out += ",\"f\":" + SpecJson(import->GetFileSpec());
    if (auto* named = dynamic_cast<const PDFActionNamed*>(a)) out += ",\"n\":" + JsonBytes(named->GetActionName());
    out += "}";
  }
  return out + "]";
}

// Destination and actions are printed separately, each null when the link has none. A link with an
// action tree that holds no action prints [] instead of null.
std::string LinkJson(LinkAnnotation& link) {
  static const char* const kModes[] = {"N", "I", "O", "P"};
  // The mode indexes the table above, and a number outside it prints as "N".
  const int mode = int(link.GetHighlightingMode());
  std::string out = ",\"h\":\"" + std::string(mode >= 0 && mode < 4 ? kModes[mode] : "N") + "\"";
  out += ",\"quadPoints\":" + Quads(link.GetQuadPoints());
  out += ",\"bs\":" + StyleJson(link.GetBorderStyle());
  out += ",\"dest\":" + DestJson(link.GetDestination().get());
  out += ",\"actions\":" + (link.GetActionTree() ? ActionsJson(*link.GetActionTree()) : std::string("null"));
  return out;
}

std::string Markup(MarkupAnnotation& m) {
  std::string out = ",\"t\":" + Json(m.GetTextLabel()) + ",\"subj\":" + Json(m.GetSubj());
  out += ",\"rc\":" + Json(m.GetRichContent()) + ",\"ca\":" + Number(m.GetOpacity());
  out += ",\"rt\":" + JsonBytes(m.GetReplyTypeName());
  // "irt" is the reference the annotation carries, while "inReplyTo" is the number of the
  // annotation object it is linked to in memory. A number in the first and null in the second
  // shows a reply that wasn't linked to its target.
  out += ",\"irt\":" + Ref(m.GetInreplytoAnnotRef().get());
  out += ",\"inReplyTo\":" + Ref(m.GetInReplyTo() ? m.GetInReplyTo()->GetSelfRef() : nullptr);
  const auto created = m.GetCreationDate();
  out += ",\"creationDate\":" + (created ? Json(Utf8ToWideChar(created->ToPDString())) : std::string("null"));
  out += ",\"replies\":[";
  bool first = true;
  // A missing child, or one without an object number, prints as null, so the array length still
  // equals the number of replies.
  for (const auto& child : m.GetChildAnnots()) {
    out += (first ? "" : ",") + Ref(child ? child->GetSelfRef() : nullptr);
    first = false;
  }
  out += "],\"popup\":";
  // The pop-up is given here with its rectangle and open state. When it also stands in the page's
  // array, Dump prints its common values at that position too.
  if (const auto& popup = m.GetOwnPopup())
    out += "{\"object\":" + Ref(popup->GetSelfRef()) + ",\"rect\":" + Rect(popup->GetRect()) +
           ",\"open\":" + (popup->Get_Open() ? "true" : "false") + "}";
  else
    out += "null";
  return out;
}

// The markup whose tree holds the reply, for "reply of N".
const PDFObjectReference* ParentOf(const AnnotationsManager& list, const MarkupAnnotation& reply) {
  // Replies are searched as well as top-level markups, because a reply can have replies of its
  // own. The match is by object identity, not by number, so it also works for annotations without
  // a reference, though the result can then be null.
  for (const auto* group : {&list.GetMarkups(), &list.GetReplies()})
    for (const auto& m : *group)
      for (const auto& child : m->GetChildAnnots())
        if (child.get() == &reply) return m->GetSelfRef();
  return nullptr;
}

// The markup whose pop-up is the object.
std::shared_ptr<MarkupAnnotation> PopupOwner(const AnnotationsManager& list, const PDFObjectReference* ref) {
  // Pop-ups are matched by object number, so one written directly into the array can't be found
  // and has no owner here.
  if (!ref) return nullptr;
  for (const auto* group : {&list.GetMarkups(), &list.GetReplies()})
    for (const auto& m : *group)
      if (const auto& popup = m->GetOwnPopup();
          popup && popup->GetSelfRef() && popup->GetSelfRef()->GetNumber() == ref->GetNumber())
        return m;
  return nullptr;
}

// Writes to the stream as it goes. When a page can't be read, the Failure leaves with the earlier
// pages already written, so a non-zero exit code means the JSON is incomplete.
int Dump(Document& document, std::ostream& out) {
  PDFFile& file = document.GetPDFFile();
  out << "{\"pages\":[";
  const int count = document.GetPageCount();
  for (int i = 0; i < count; ++i) {
    auto page = document.GetPage(i);
    if (!page) throw Failure{"page " + std::to_string(i) + " could not be read"};
    AnnotationsManager& list = page->GetAnnotations();
    // The raw array is read beside the manager's list so that entries the manager didn't turn into
    // annotations still appear. A missing entry or one that isn't an array gives an empty list.
    const auto annots = page->GetPDFPage() ? page->GetPDFPage()->GetAnnots() : nullptr;
    const PDFObjectArray* array = annots ? annots->GetDirect<PDFObjectArray>(file) : nullptr;
    out << (i ? "," : "") << "{\"page\":" << i << ",\"annots\":[";
    const auto& elements = list.GetElements();
    for (size_t e = 0; array && e < array->Count(); ++e) {
      const PDFObject* element = array->Get(e);
      const auto* ref = element && element->GetType() == PDF_Obj_Reference ? element->AsReference() : nullptr;
      out << (e ? "," : "") << "{\"index\":" << e << ",\"object\":" << Ref(ref);
      // Records and array entries share their index. An entry beyond the records gets a default
      // Element, so the vector isn't read past its end.
      const AnnotationsManager::Element record = e < elements.size() ? elements[e] : AnnotationsManager::Element{};
      out << ",\"list\":\"" << RoleName(record.role) << "\"";
      // The values of a pop-up are taken through the markup that owns it. If no owner is found,
      // this step adds nothing.
      if (record.role == AnnotationsManager::Role::Popup)
        if (const auto owner = PopupOwner(list, ref)) {
          const auto& popup = owner->GetOwnPopup();
          out << ",\"popupOf\":" << Ref(owner->GetSelfRef()) << "," << Common(*popup)
              << ",\"open\":" << (popup->Get_Open() ? "true" : "false");
        }
      // An entry without an annotation object stops here with its index, object number and list
      // name, so it can still be seen in the dump.
      if (record.annotation) {
        out << "," << Common(*record.annotation);
        if (record.annotation->IsMarkup()) {
          // The static_cast relies on IsMarkup being true only for classes derived from
          // MarkupAnnotation.
          auto& m = static_cast<MarkupAnnotation&>(*record.annotation);
          out << Markup(m) << Kind(m);
          if (record.role == AnnotationsManager::Role::Reply) out << ",\"replyOf\":" << Ref(ParentOf(list, m));
        } else if (auto* link = dynamic_cast<LinkAnnotation*>(record.annotation.get())) {
          out << LinkJson(*link);
        }
      }
      out << "}";
    }
    out << "]}";
  }
  out << "]}\n";
  return 0;
}

// Flags the annotations as changed without altering a value, so that the save handles them like
// edited ones. The page itself isn't flagged, and an unreadable page is skipped here, whereas Dump
// fails on it.
void MarkAllChanged(Document& document) {
  const int count = document.GetPageCount();
  for (int i = 0; i < count; ++i) {
    auto page = document.GetPage(i);
    if (!page) continue;
    AnnotationsManager& list = page->GetAnnotations();
    for (const auto* group : {&list.GetMarkups(), &list.GetReplies()})
      for (const auto& m : *group) {
        m->SetChanged(true);
        // The pop-up is a separate annotation with its own flag, so flagging the markup isn't
        // enough.
        if (const auto& popup = m->GetOwnPopup()) popup->SetChanged(true);
      }
    for (const auto* group : {&list.GetLinks(), &list.GetWidgets(), &list.GetUnknownDrawed()})
      for (const auto& a : *group) a->SetChanged(true);
  }
}

// Appends one caret to each page that can be read, so existing annotations keep their places in
// the list.
void AddCarets(Document& document) {
  const int count = document.GetPageCount();
  for (int i = 0; i < count; ++i) {
    auto page = document.GetPage(i);
    if (!page) continue;
    // Each page needs a caret of its own, since one shared object would stand in the lists of
    // several pages.
    auto caret = std::make_shared<CaretAnnotation>(*document.GetRepository());
    caret->SetRect(kAddedCaretRect);
    caret->SetContents(kAddedCaretContents);
    caret->CreatePopup(false);
    page->GetAnnotations().AddMarkup(caret, AnnotationsManager::kAppend);
    // The page is flagged too, because its list of annotations has grown.
    page->SetChanged(true);
  }
}

// The drawn markup --add-drawn puts on the first page, made as the editor
// makes them: a line with open arrows, a filled triangle, a filled square and
// circle, a redaction, a highlight, an underline and a strike-out, and ink
// with a stroke and a dot. The corpus check probes their pixels at these
// places.
constexpr unsigned kDrawnRed = 0xFF0000;
// Packed as 0xRRGGBB, with blue in the low byte. SetColor takes this form, while interior colours
// are built from components between 0 and 1.
constexpr unsigned kDrawnBlue = 0x0000FF;
constexpr float kDrawnWidth = 2.0f;
constexpr int kDrawnLeader = 20;

// Works on the first page only. The shapes stand in rows and columns that don't overlap: x from
// 20, 150 and 270, y from 20 up to 390. Moving one changes the places where its pixels are
// expected.
void AddDrawn(Document& document) {
  auto page = document.GetPage(0);
  if (!page) throw Failure{"the file has no page"};
  Repository& repo = *document.GetRepository();
  AnnotationsManager& list = page->GetAnnotations();
  // A pop-up is created only if the markup doesn't have one yet, so one made during construction
  // is kept.
  auto add = [&](std::shared_ptr<MarkupAnnotation> markup) {
    if (!markup->GetOwnPopup()) markup->CreatePopup(false);
    list.AddMarkup(markup, AnnotationsManager::kAppend);
  };
  LineEndings arrows{LineAnnotation::kOpenArrow, LineAnnotation::kOpenArrow};
  // The factory returns a raw pointer, and the shared_ptr takes ownership of it at once.
  std::shared_ptr<LineAnnotation> line(LineAnnotation::CreateDefaultRaw(repo, &arrows));
  line->SetLeaderLineLength(kDrawnLeader);
  line->SetBorderStyle(std::make_shared<BorderStyle>(kDrawnWidth));
  line->SetPoints(Math::Point(20, 20), Math::Point(120, 20));
  line->SetColor(kDrawnRed);
  // Has to follow the setters above, so that the drawing uses the final leader length, width, end
  // points and colour.
  line->RebuildAppearance();
  add(line);

  std::shared_ptr<PolyLineAnnotation> triangle(PolyLineAnnotation::CreateDefaultRaw(
      repo, std::vector<Math::Point>{{150, 20}, {250, 20}, {200, 100}, {150, 20}}));
  triangle->SetPolygon(true);
  // One unit outside the vertices on each side: x 150 to 250 becomes 149 to 251, and y 20 to 100
  // becomes 19 to 101. The last vertex repeats the first, which closes the outline.
  triangle->SetRect(Math::Rectangle(149.0f, 101.0f, 251.0f, 19.0f));
  triangle->SetInteriorColor(Color::CreateRgb(0, 1, 0));
  triangle->SetColor(kDrawnBlue);
  add(triangle);

  std::shared_ptr<SquareAnnotation> square(SquareAnnotation::CreateDefaultRaw(repo));
  square->SetRect(Math::Rectangle(20.0f, 230.0f, 120.0f, 150.0f));
  square->SetInteriorColor(Color::CreateRgb(1, 1, 0));
  square->SetColor(kDrawnBlue);
  add(square);
  // Circles use the square's class and are switched over by a call, which is why Kind needs only
  // one branch for both.
  std::shared_ptr<SquareAnnotation> circle(SquareAnnotation::CreateDefaultRaw(repo));
  circle->ChangeToCircle();
  circle->SetRect(Math::Rectangle(150.0f, 230.0f, 250.0f, 150.0f));
  circle->SetInteriorColor(Color::CreateRgb(0, 1, 1));
  circle->SetColor(kDrawnBlue);
  add(circle);

  auto redact = std::make_shared<RedactAnnotation>(repo);
  redact->SetRect(Math::Rectangle(270.0f, 230.0f, 370.0f, 150.0f));
  // The qualified call uses the base class's setter even where the redaction class has its own.
  // This colour is separate from the black interior set next.
  redact->Annotation::SetColor(kDrawnRed);
  redact->SetInteriorColor(Color::CreateRgb(0, 0, 0));
  add(redact);

  // Each kind with the left edge of its run. A run is 100 wide and 15 high, so the highlight
  // covers x 20 to 120 and the strike-out 270 to 370, all at y 300 to 315.
  const std::pair<TextMarkupAnnotation::TextMarkupType, float> markups[] = {
      {TextMarkupAnnotation::Highlight, 20}, {TextMarkupAnnotation::Underline, 150},
      {TextMarkupAnnotation::StrikeOut, 270}};
  for (const auto& [kind, left] : markups) {
    const Math::Rectangle run(left, 315.0f, left + 100, 300.0f);
    // A single quad covers the whole run, so the quad points and the annotation's rectangle agree.
    std::vector<Math::Tetragon> quads{Math::Tetragon(run)};
    add(std::make_shared<TextMarkupAnnotation>(kind, run, L"", L"", L"zuvi-dump",
                                               kind == TextMarkupAnnotation::Highlight ? 0xFFFF00 : kDrawnRed, false,
                                               quads, repo));
  }

  // The first stroke is a line of two points. The second has a single point and tests that ink
  // without any length still shows as a dot.
  InkAnnotation::InkList strokes{std::make_shared<InkAnnotation::Stroke>(InkAnnotation::Stroke{{20, 350}, {120, 390}}),
                                 std::make_shared<InkAnnotation::Stroke>(InkAnnotation::Stroke{{200, 370}})};
  add(std::make_shared<InkAnnotation>(repo, strokes, L"zuvi-dump", kDrawnRed, kDrawnWidth, 1.0f));
  page->SetChanged(true);
}

// The free texts --add-free-text puts on the first page, with the
// document's form when it has one: red wrapped text inside RD insets with a
// solid border and a callout, and one in the form's DA (Helvetica without
// one) over an underline. The check finds their words and border colours at
// these places.
const Math::Rectangle kFreeBoxed(20.0f, 100.0f, 220.0f, 20.0f);
const Math::Rectangle kFreeUnderlined(20.0f, 180.0f, 220.0f, 120.0f);
constexpr float kFreeInset = 6.0f;
constexpr float kFreeBorder = 2.0f;
constexpr float kFreeUnderline = 3.0f;

// Adds two free texts to the first page. The form is a borrowed pointer that can be null and that
// the document owns, so the annotations must not outlive the document.
void AddFreeTexts(Document& document) {
  auto page = document.GetPage(0);
  if (!page) throw Failure{"the file has no page"};
  Repository& repo = *document.GetRepository();
  IAnnotationForm* form = document.GetAcroForm().get();
  AnnotationsManager& list = page->GetAnnotations();

  auto boxed = std::make_shared<FreeTextAnnotation>(repo, form);
  boxed->SetRect(kFreeBoxed);
  boxed->SetContents(L"Boxed words wrapped inside the insets at twelve points");
  // Selects the font Helv at 12 points and a red fill. The second free text below sets no default
  // appearance of its own.
  boxed->SetDefaultAppearance("/Helv 12 Tf 1 0 0 rg");
  // The rectangle holds four insets here, not a position. With 6 on each side, the box of 20 to
  // 220 by 20 to 100 shrinks to 26 to 214 by 26 to 94.
  boxed->SetRectDifferences(Math::Rectangle(kFreeInset, kFreeInset, kFreeInset, kFreeInset));
  boxed->SetBorderStyle(std::make_shared<BorderStyle>(kFreeBorder));
  // The callout starts outside the box at (240,30), bends at (230,60) and ends at x 220, exactly
  // on the box's right edge.
  const Math::Point start(240, 30), knee(230, 60), end(220, 60);
  boxed->SetCallout(&start, &end);
  boxed->SetCalloutKnee(&knee);
  boxed->SetIntent(FreeTextAnnotation::Callout);
  boxed->SetLineEnding(LineEnding::OpenArrow);
  boxed->SetRichTextStyle(L"font: Helvetica 12pt; color: #FF0000");
  boxed->CreatePopup(false);
  list.AddMarkup(boxed, AnnotationsManager::kAppend);

  auto underlined = std::make_shared<FreeTextAnnotation>(repo, form);
  underlined->SetRect(kFreeUnderlined);
  underlined->SetContents(L"Typewriter line");
  auto underline = std::make_shared<BorderStyle>(kFreeUnderline);
  // This call sets the kind of line on the style object; the call of the same name below attaches
  // that style to the annotation.
  underline->SetBorderStyle(Underline);
  underlined->SetBorderStyle(underline);
  underlined->SetIntent(FreeTextAnnotation::TypeWriter);
  underlined->SetQuadding(kQuaddingCentred);
  underlined->CreatePopup(false);
  list.AddMarkup(underlined, AnnotationsManager::kAppend);
  page->SetChanged(true);
}

// The notes and stamps --add-stamps puts on the first page of a 400 x 400
// page, made as the editor makes them: two notes, a business stamp and
// dynamic stamps (caption, author and date; a caption the width limits, with
// and without an author; no author or date). The check probes their pixels
// and text at these places.
constexpr unsigned kStampBlue = 0x0000FF;
const wchar_t kStampAuthor[] = L"Stamp Author";

// Builds a stamp with its own caption, for AddStamps to append. The caption is set once rectangle,
// colour, author and the author-and-date flag are in place, so keep new settings that affect the
// drawing above it.
std::shared_ptr<StampAnnotation> DynamicStamp(Repository& repo, PredefinedAppStreamsMan& store,
                                              const Math::Rectangle& rect, const std::wstring& caption,
                                              const std::wstring& author, bool lines) {
  auto stamp = std::make_shared<StampAnnotation>(repo, store);
  stamp->SetRect(rect);
  stamp->SetColor(kStampBlue);
  stamp->SetTextLabel(author);
  stamp->SetNeedShowAuthorAndDate(lines);
  stamp->SetCaption(caption, true);
  stamp->CreatePopup(false);
  return stamp;
}

// Needs the core resources, so ZuviDumpAnnots creates a CoreStartup before it opens the document
// for this mode.
void AddStamps(Document& document) {
  auto page = document.GetPage(0);
  if (!page) throw Failure{"the file has no page"};
  Repository& repo = *document.GetRepository();
  PredefinedAppStreamsMan& store = document.GetPredefinedAppStreamsMan();
  AnnotationsManager& list = page->GetAnnotations();
  // Both notes get the same date value, so they can't differ by a second.
  const PDFDate now;
  list.AddMarkup(std::make_shared<TextAnnotation>(Math::Rectangle(20, 44, 44, 20), L"First note", L"note-1", now,
                                                  L"zuvi-dump", repo, store),
                 AnnotationsManager::kAppend);
  list.AddMarkup(std::make_shared<TextAnnotation>(Math::Rectangle(60, 44, 84, 20), L"Second note", L"note-2", now,
                                                  L"zuvi-dump", repo, store),
                 AnnotationsManager::kAppend);

  // Loaded before the annotation is built, because its size is needed for the rectangle and a
  // missing stamp should fail with a clear message.
  auto business = store.GetStampByIconName(BusinessStampIcon::Approved);
  if (!business) throw Failure{"the business stamp Approved can't be loaded"};
  auto approved = std::make_shared<StampAnnotation>(repo, store);
  const Math::Rectangle box = business->GetRect();
  // Keeps the stamp's natural size with its lower left corner at (20,100). A stamp of 150 by 50
  // would get left 20, top 150, right 170 and bottom 100.
  approved->SetRect(Math::Rectangle(20, 100 + box.Height(), 20 + box.Width(), 100));
  approved->CreatePopup(false);
  approved->SetIconName("Approved");
  // The appearance is attached explicitly, in addition to the icon name, and comes from the same
  // icon that gave the rectangle its size.
  approved->_SetApperance(approved->GetAppStreamsMan().GetStampByIconName(BusinessStampIcon::Approved),
                          Annotation::Normal, "");
  list.AddMarkup(approved, AnnotationsManager::kAppend);

  list.AddMarkup(DynamicStamp(repo, store, Math::Rectangle(20, 240, 220, 180), L"REVIEWED", kStampAuthor, true),
                 AnnotationsManager::kAppend);
  // This stamp and the next have the same long caption and the same size of 200 by 60, and differ
  // only in the author. Side by side they fill the page width from 0 to 400.
  list.AddMarkup(DynamicStamp(repo, store, Math::Rectangle(0, 320, 200, 260), L"WIDTH LIMITED CAPTION HERE",
                              kStampAuthor, true),
                 AnnotationsManager::kAppend);
  list.AddMarkup(DynamicStamp(repo, store, Math::Rectangle(200, 320, 400, 260), L"WIDTH LIMITED CAPTION HERE",
                              L"", true),
                 AnnotationsManager::kAppend);
  // The author is still stored as the text label here; only the flag for showing author and date
  // is off.
  list.AddMarkup(DynamicStamp(repo, store, Math::Rectangle(240, 240, 390, 180), L"PLAIN", kStampAuthor, false),
                 AnnotationsManager::kAppend);
  page->SetChanged(true);
}

// New text for the first markup annotation of every page, without a
// rebuild of its appearance.
void SetFirstContents(Document& document, const std::wstring& text) {
  // Only top-level markups are considered, so a page that has none is skipped even if it has links
  // or widgets.
  const int count = document.GetPageCount();
  for (int i = 0; i < count; ++i) {
    auto page = document.GetPage(i);
    if (!page) continue;
    const auto& markups = page->GetAnnotations().GetMarkups();
    if (markups.empty()) continue;
    // Only the annotation changes: the page and its content stay as read.
    markups.front()->SetContents(text);
  }
}

// setContents is kept apart from the text, so that an empty TEXT still counts as a request to set
// it.
struct Arguments {
  std::string password, in, out, contents;
  bool rewrite = false, addCaret = false, addDrawn = false, setContents = false, incremental = false;
  bool addStamps = false, addFreeText = false;
};

// Tells whether the arguments ask for an output file. A new mode has to be added here, to the sum
// in Parse and to the chain in ZuviDumpAnnots, where an unlisted mode would end up adding carets.
// Incremental isn't listed, since it only changes how a save is done.
bool Saves(const Arguments& a) {
  return a.rewrite || a.addCaret || a.addDrawn || a.setContents || a.addStamps || a.addFreeText;
}

bool Parse(int argc, const char* const* argv, Arguments& a) {
  std::vector<std::string> files;
  // Read before the arguments, so --password overrides the environment.
  if (const char* env = std::getenv("ZUVI_PASSWORD")) a.password = env;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument, without a value, --password fails this test and is then rejected as an
    // unknown option. A lone "-" has length 1 and counts as a file name.
    if (arg == "--password" && i + 1 < argc) a.password = argv[++i];
    else if (arg == "--rewrite") a.rewrite = true;
    else if (arg == "--add-caret") a.addCaret = true;
    else if (arg == "--add-drawn") a.addDrawn = true;
    else if (arg == "--add-stamps") a.addStamps = true;
    else if (arg == "--add-free-text") a.addFreeText = true;
    else if (arg == "--set-contents" && i + 1 < argc) {
      // The next argument is taken as the text whatever it looks like, so it may begin with a
      // dash.
      a.setContents = true;
      a.contents = argv[++i];
    }
    else if (arg == "--incremental") a.incremental = true;
    else if (arg.size() > 1 && arg[0] == '-') return false;
    else files.push_back(arg);
  }
  const bool saving = Saves(a);
  // The flags add up to the number of modes given: 0 means a dump, 1 an edit, and more is an
  // error. Incremental makes sense only together with a save.
  if (int(a.rewrite) + int(a.addCaret) + int(a.addDrawn) + int(a.setContents) + int(a.addStamps) + int(a.addFreeText) > 1 ||
      (a.incremental && !saving))
    return false;
  // A dump takes only the input file, while a saving mode needs the input and then the output.
  if (files.size() != (saving ? 2u : 1u)) return false;
  a.in = files[0];
  if (saving) a.out = files[1];
  return true;
}

}  // namespace

// Returns 0 after a dump or a save, 2 for wrong arguments before any file is touched, and 1 for
// each failure caught below.
int ZuviDumpAnnots(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Arguments a;
  if (!Parse(argc, argv, a)) {
    err << "usage: zuvi-dump annots [--password PW] FILE\n"
           "       zuvi-dump annots [--password PW] --rewrite|--add-caret|--add-drawn|--add-stamps|--add-free-text|"
           "--set-contents TEXT "
           "[--incremental] "
           "IN OUT\n";
    return 2;
  }
  try {
    // The stamp files and the standard fonts come from the core resources.
    std::unique_ptr<CoreStartup> startup;
    // Created only for the modes that need it. The pointer is declared before the document, so it
    // is destroyed after it and the resources last as long as the document does.
    if (a.addStamps || a.addFreeText) startup = std::make_unique<CoreStartup>();
    PasswordDocument document(Utf8ToWideChar(a.password));
    // A false result is reported as a wrong password. Load errors that are thrown go to the
    // handlers below with their own message.
    if (!document.Load(MultiByteToWideCharWrapper(a.in), FileInfoCtx{}, nullptr))
      throw Failure{"the password is not correct"};
    // Without a saving mode the document is only read, and the function returns before any edit or
    // save.
    if (!Saves(a)) return Dump(document, out);
    if (a.rewrite) MarkAllChanged(document);
    else if (a.addDrawn) AddDrawn(document);
    else if (a.addStamps) AddStamps(document);
    else if (a.addFreeText) AddFreeTexts(document);
    else if (a.setContents) SetFirstContents(document, Utf8ToWideChar(a.contents));
    else AddCarets(document);
    // Save reports failure by its return code, not only by exceptions, so the code must be
    // compared before success is printed.
    const int result = document.Save(MultiByteToWideCharWrapper(a.out), a.incremental, nullptr, FileInfoCtx{});
    if (result != kSaveOK) throw Failure{a.out + ": the save failed with " + std::to_string(result)};
    out << a.out << ": written\n";
    return 0;
  } catch (const Failure& f) {
    // The handlers print and then fall through to the shared return of 1. The more specific types
    // stand before std::exception, so that their message and code aren't lost.
    err << "zuvi-dump annots: " << f.message << "\n";
  } catch (const Exception& e) {
    err << "zuvi-dump annots: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "zuvi-dump annots: " << e.what() << "\n";
  }
  return 1;
}

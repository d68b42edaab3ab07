/*
 * Loads, edits and saves the properties shared by markup annotations, and walks their reply trees.
 * Two relations are kept apart: a weak link up to the annotation answered, which FirstLive follows
 * so that a reply reads and writes the other's properties, and the owned children below, which the
 * tree methods search. Loading marks the keys it has understood with Take, and saving calls
 * KeepUntaken once the known keys are in place. SaveMarkup drives the save: the annotation first,
 * then its pop-up, which needs the annotation's reference as its parent.
 */
#include "annotations/MarkupAnnotation.h"

#include <unordered_set>

#include "annotations/AnnotationDates.h"
#include "content/Images.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// An indirect string isn't resolved: it yields null like a missing key, and Load then leaves the
// key untaken. The result points into the dictionary and lives no longer than it.
const PDFObjectString* DirectString(const PDFObjectDict& dict, const char* key) {
  const PDFObject* value = dict.Find(key);
  return value && PDFObjectString::Accepts(value->GetType()) ? static_cast<const PDFObjectString*>(value) : nullptr;
}

// Two missing references are not the same object, so an annotation without a reference matches
// nothing.
bool SameObject(const PDFObjectReference* a, const PDFObjectReference* b) {
  return a && b && a->GetNumber() == b->GetNumber();
}

}  // namespace

// No pop-up is made here. One must come from Load, CreatePopup or SetPopup before saving, since
// Save throws without it.
MarkupAnnotation::MarkupAnnotation(Repository& repository, Type type)
    : Annotation(repository, type), creation_(NewDateNow()) {}

MarkupAnnotation::~MarkupAnnotation() = default;

MarkupAnnotation* MarkupAnnotation::FirstLive() {
  // Group members may name each other: the walk ends at one seen before.
  MarkupAnnotation* current = this;
  // Starting with this annotation in the set also stops a link straight back to it: with A
  // answering B and B answering A, a call on A returns B.
  std::unordered_set<const MarkupAnnotation*> seen{current};
  for (;;) {
    const std::shared_ptr<MarkupAnnotation> next = current->inReplyTo_.lock();
    if (!next || next->GetMarkedAsDeleted() || !seen.insert(next.get()).second) return current;
    // The shared pointer ends with this pass, so the raw one relies on another owner keeping the
    // annotation alive.
    current = next.get();
  }
}

bool MarkupAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!Annotation::Load(dict, reference)) return false;
  PDFFile* file = GetRepository().GetPdfFile();
  popup_.reset();
  if (const PDFObject* popup = dict.Find("Popup")) {
    // Taken whatever its value, because a rejected pop-up is replaced below and SaveMarkup puts in
    // the Popup entry itself.
    Take("Popup");
    const PDFObjectReference* popupRef = popup->GetType() == PDF_Obj_Reference ? popup->AsReference() : nullptr;
    const PDFObject* target = popupRef ? popup->GetDirectObj(*file) : popup;
    // A pop-up naming the annotation itself, or another kind of annotation,
    // would be written over that annotation: it is no pop-up.
    const bool self = SameObject(popupRef, reference);
    if (!self && target && target->GetType() == PDF_Obj_Dict) {
      const auto& popupDict = *static_cast<const PDFObjectDict*>(target);
      // Only a Subtype name other than Popup rules the target out; a missing one is accepted.
      const PDFObject* subtype = popupDict.Find("Subtype");
      const bool otherKind = subtype && subtype->GetType() == PDF_Obj_Name &&
                             static_cast<const PDFObjectName*>(subtype)->GetName() != "Popup";
      if (!otherKind) {
        auto loaded = std::make_shared<PopupAnnotation>(GetRepository());
        if (loaded->Load(popupDict, popupRef)) popup_ = loaded;
      }
    }
  }
  // Guarantees the pop-up that Save insists on. It gets the annotation's own rectangle, not the
  // place beside it that CalcPopupRect works out.
  if (!popup_) popup_ = std::make_shared<PopupAnnotation>(GetRepository(), GetRect(), true);

  // A missing date becomes the present time. A value that is no string leaves the earlier date in
  // place and the key untaken.
  if (const PDFObject* created = dict.Find("CreationDate"); !created) {
    creation_ = NewDateNow();
  } else if (PDFObjectString::Accepts(created->GetType())) {
    creation_ = ReadDate(static_cast<const PDFObjectString*>(created)->GetAsciiString());
    Take("CreationDate");
  }
  // Only the reference is kept here. The link to the loaded annotation is set separately through
  // SetInReplyTo, and AddChild uses this reference to find the parent.
  if (const PDFObject* irt = dict.Find("IRT"); irt && irt->GetType() == PDF_Obj_Reference) {
    replyTo_ = std::make_shared<PDFObjectReference>(*irt->AsReference());
    Take("IRT");
  }
  const std::pair<const char*, std::wstring*> texts[] = {{"Subj", &subject_}, {"T", &label_}, {"RC", &richContent_}};
  for (const auto& [key, member] : texts)
    if (const auto* text = DirectString(dict, key)) {
      *member = text->GetTextString();
      Take(key);
    }
  if (const PDFObject* ca = dict.Find("CA"); ca && PDFObjectNumber::Accepts(ca->GetType())) {
    opacity_ = static_cast<const PDFObjectNumber*>(ca)->GetReal();
    Take("CA");
  }
  if (const PDFObject* rt = dict.Find("RT"); rt && rt->GetType() == PDF_Obj_Name) {
    replyType_ = static_cast<const PDFObjectName*>(rt)->GetName();
    Take("RT");
  }
  return true;
}

// The live link wins over the reference read from the file, which serves when the answered
// annotation is gone or has no reference yet. The pointer stays owned by that annotation or by
// replyTo_, and is null when there is neither.
const PDFObjectReference* MarkupAnnotation::ReplyReference() const {
  if (const auto answered = inReplyTo_.lock(); answered && answered->GetSelfRef()) return answered->GetSelfRef();
  return replyTo_.get();
}

// An irt passed in takes precedence over the annotation's own reply relation. The base dictionary
// already exists when the pop-up is checked, so it is freed before the throw.
PDFObjectDict* MarkupAnnotation::Save(const PDFObjectReference* irt, ISaveContext* context) {
  PDFObjectDict* dict = Annotation::Save(context);
  if (!popup_) {
    delete dict;
    throw Exception("Missing markup annotation Popup", kMissingPopupCode);
  }
  if (creation_) dict->Put_Opt("CreationDate", new PDFObjectLiteral(creation_->ToPDString()));
  if (!label_.empty()) dict->Put_Opt("T", new PDFObjectLiteral(label_));
  if (!richContent_.empty()) dict->Put_Opt("RC", new PDFObjectLiteral(richContent_));
  // A reply keeps the relation to what it answers.
  if (const PDFObjectReference* reply = irt ? irt : (replyTo_ || !inReplyTo_.expired()) ? ReplyReference() : nullptr)
    dict->Put("IRT", *reply);
  // Written even at full opacity, unlike the text keys, which are left out when empty.
  dict->Put_Opt("CA", new PDFObjectReal(opacity_));
  if (!subject_.empty()) dict->Put_Opt("Subj", new PDFObjectLiteral(subject_));
  if (!replyType_.empty()) dict->Put_Opt("RT", new PDFObjectName(replyType_));
  return dict;
}

// The array receives a reference whether or not the annotation is rewritten, so a caller can
// rebuild a whole list with it. The pop-up's reference goes in ahead of the annotation's.
void MarkupAnnotation::SaveMarkup(PDFObjectArray* array, ISaveContext* context,
                                  const std::function<void(PDFObjectDict&)>& addOwn) {
  if (!GetSelfRef() || IsChanged()) {
    PDFObjectDict* dict = Save(nullptr, context);
    addOwn(*dict);
    KeepUntaken(*dict);
    // Must precede the pop-up's save: a new annotation has no reference to hand over as Parent
    // until it is written. The dictionary is still changed afterwards, so it has to stay alive
    // past this call.
    WriteObject(dict);
    if (popup_) {
      PDFObjectReference* popup = popup_->Save(array, GetSelfRef(), context);
      if (popup) dict->Put_Opt("Popup", popup);
      else delete dict->Remove("Popup");
    }
  } else if (popup_ && popup_->GetSelfRef()) {
    // A pop-up made at load and not written yet waits for its parent's
    // rewrite: written alone, nothing would point to it.
    delete popup_->Save(array, GetSelfRef(), context);
  }
  if (array && GetSelfRef()) array->Add(*GetSelfRef());
  SetChanged(false);
}

std::shared_ptr<PDFDate> MarkupAnnotation::GetModificationDate() {
  return FirstLive()->Annotation::GetModificationDate();
}

void MarkupAnnotation::SetModificationDate(const PDFDate& date) {
  FirstLive()->Annotation::SetModificationDate(date);
}

void MarkupAnnotation::SetColor(unsigned int rgb) {
  MarkupAnnotation* target = FirstLive();
  if (target != this) {
    target->SetColor(rgb);
    return;
  }
  Annotation::SetColor(rgb);
  // Only the target's own pop-up is recoloured, and the appearance is rebuilt after the new colour
  // is stored.
  if (popup_) popup_->SetColor(rgb);
  UpdateAppearance();
  StampDate();
  SetChanged(true);
}

std::shared_ptr<PopupAnnotation> MarkupAnnotation::GetPopup() { return FirstLive()->popup_; }
void MarkupAnnotation::SetPopup(const std::shared_ptr<PopupAnnotation>& popup) { FirstLive()->popup_ = popup; }
std::shared_ptr<PDFDate> MarkupAnnotation::GetCreationDate() { return FirstLive()->creation_; }

// Unlike the label and subject setters, this doesn't stamp the modification date. With a null
// date, Save leaves CreationDate out.
void MarkupAnnotation::SetCreationDate(const std::shared_ptr<PDFDate>& date) {
  MarkupAnnotation* target = FirstLive();
  target->creation_ = date;
  target->SetChanged(true);
}

// The Annotation:: qualifier is needed: an unqualified call would come back to this method. The
// returned reference belongs to the thread's first live annotation, so changing it changes the
// text for the replies too.
std::wstring& MarkupAnnotation::GetContents() { return FirstLive()->Annotation::GetContents(); }
void MarkupAnnotation::SetContents(const std::wstring& contents) { FirstLive()->Annotation::SetContents(contents); }
std::wstring MarkupAnnotation::GetTextLabel() { return FirstLive()->label_; }

void MarkupAnnotation::SetTextLabel(const std::wstring& label) {
  MarkupAnnotation* target = FirstLive();
  target->label_ = label;
  target->StampDate();
  target->SetChanged(true);
}

std::wstring MarkupAnnotation::GetSubj() { return FirstLive()->subject_; }

void MarkupAnnotation::SetSubj(const std::wstring& subject) {
  MarkupAnnotation* target = FirstLive();
  target->subject_ = subject;
  target->StampDate();
  target->SetChanged(true);
}

std::shared_ptr<Color> MarkupAnnotation::GetColor() { return FirstLive()->Annotation::GetColor(); }

// Applies to this annotation alone, without going through FirstLive, so a reply has an opacity of
// its own.
void MarkupAnnotation::SetOpacity(float opacity) {
  opacity_ = opacity;
  UpdateAppearance();
  StampDate();
  SetChanged(true);
}

std::wstring MarkupAnnotation::GetReplyType() const { return Utf8ToWideChar(replyType_); }
void MarkupAnnotation::SetReplyType(const std::wstring& type) { replyType_ = WideCharToUtf8(type); }

// Leaves the in-reply-to link as it is, and while that link leads to an annotation with a
// reference, ReplyReference still prefers it.
void MarkupAnnotation::SetInreplytoAnnotRef(const std::shared_ptr<PDFObjectReference>& reference) {
  replyTo_ = reference;
  SetChanged(true);
}

// Hangs the reply under the first annotation whose object number its IRT names, this one included.
// False means it has no IRT or its parent isn't in this tree. The reply's upward link isn't set
// here, so sharing properties also needs SetInReplyTo.
bool MarkupAnnotation::AddChild(const std::shared_ptr<MarkupAnnotation>& reply) {
  if (!reply || !reply->replyTo_) return false;
  // Depth first, in order, without recursion: a reply chain may be as deep
  // as the file makes it.
  std::vector<MarkupAnnotation*> stack{this};
  std::unordered_set<const MarkupAnnotation*> seen;
  while (!stack.empty()) {
    MarkupAnnotation* node = stack.back();
    stack.pop_back();
    // Skips an annotation reached twice, which also ends the walk when children form a loop.
    if (!seen.insert(node).second) continue;
    if (SameObject(node->GetSelfRef(), reply->replyTo_.get())) {
      node->children_.push_back(reply);
      return true;
    }
    // Pushed in reverse so that the first child is popped first: for children X and Y, all of X's
    // replies are visited before Y.
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

// Finds the parent by annotation name instead of reference, so it also works for annotations not
// yet written. The reply must not be null, as later walks dereference each child.
bool MarkupAnnotation::Add(const std::wstring& name, const std::shared_ptr<MarkupAnnotation>& reply) {
  std::vector<MarkupAnnotation*> stack{this};
  std::unordered_set<const MarkupAnnotation*> seen;
  while (!stack.empty()) {
    MarkupAnnotation* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    if (node->Annotation::GetName() == name) {
      node->children_.push_back(reply);
      return true;
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

// Drops the replies below the named annotation, while the annotation itself stays in the tree.
// True means the name was found, even if it had no replies.
bool MarkupAnnotation::Delete(const std::wstring& name) {
  std::vector<MarkupAnnotation*> stack{this};
  std::unordered_set<const MarkupAnnotation*> seen;
  while (!stack.empty()) {
    MarkupAnnotation* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    if (node->Annotation::GetName() == name) {
      node->children_.clear();
      return true;
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

// Pop-ups count as well, because SaveMarkup can write a changed pop-up under an unchanged
// annotation.
bool MarkupAnnotation::IsChangedTree() {
  std::vector<MarkupAnnotation*> stack{this};
  std::unordered_set<const MarkupAnnotation*> seen;
  while (!stack.empty()) {
    MarkupAnnotation* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    if (node->IsChanged()) return true;
    if (auto popup = node->GetPopup(); popup && popup->IsChanged()) return true;
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

// The y axis points up, so the height is subtracted. An annotation with its right edge at 200 and
// bottom at 500 gets a pop-up with left 250, top 450, right 430 and bottom 330.
Math::Rectangle MarkupAnnotation::CalcPopupRect() const {
  Math::Rectangle rect = const_cast<MarkupAnnotation*>(this)->Annotation::GetRect();
  const float left = rect.Right() + kPopupOffset;
  const float top = rect.Bottom() - kPopupOffset;
  return Math::Rectangle(left, top, left + kPopupWidth, top - kPopupHeight);
}

// Replaces the current pop-up, and the new one starts closed whatever is passed.
void MarkupAnnotation::CreatePopup(bool open) {
  popup_ = std::make_shared<PopupAnnotation>(GetRepository(), CalcPopupRect(), open);
}

// Removes no stream itself: it marks the annotation changed when it has a normal appearance with a
// form object, so the next SaveMarkup rewrites it.
void MarkupAnnotation::ClearNormalAppearanceStreamCashe() {
  auto image = GetAppearance().GetNormalAppearance();
  if (image && image->GetXObject()) SetChanged(true);
}

PopupAnnotation::PopupAnnotation(Repository& repository, const Math::Rectangle& rect, bool)
    : Annotation(repository, Popup) {
  SetRect(rect);
}

bool PopupAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!Annotation::Load(dict, reference)) return false;
  if (const PDFObject* open = dict.Find("Open"); open && open->GetType() == PDF_Obj_Bool) {
    open_ = static_cast<const PDFObjectBool*>(open)->GetValue();
    Take("Open");
  }
  // Cleared first so that a second load doesn't keep the parent of an earlier one.
  loadedParent_.reset();
  if (const PDFObject* parent = dict.Find("Parent"); parent && parent->GetType() == PDF_Obj_Reference)
    loadedParent_ = std::make_unique<PDFObjectReference>(*parent->AsReference());
  return true;
}

// Writes only when new or changed, but appends its reference either way. The caller owns the
// returned copy: SaveMarkup puts it into the annotation's dictionary or deletes it.
PDFObjectReference* PopupAnnotation::Save(PDFObjectArray* array, const PDFObjectReference* parent,
                                          ISaveContext* context) {
  if (!GetSelfRef() || IsChanged()) {
    PDFObjectDict* dict = Annotation::Save(context);
    dict->Put_Opt("Subtype", new PDFObjectName("Popup"));
    dict->Put_Opt("Open", new PDFObjectBool(open_));
    // The parent read from the file wins: if annotations 7 and 9 share a pop-up whose Parent is 7,
    // saving it through 9 still writes 7.
    if (loadedParent_) dict->Put("Parent", *loadedParent_);
    else if (parent) dict->Put("Parent", *parent);
    KeepUntaken(*dict);
    WriteObject(dict);
  }
  SetChanged(false);
  if (!GetSelfRef()) return nullptr;
  if (array) array->Add(*GetSelfRef());
  return new PDFObjectReference(*GetSelfRef());
}

}  // namespace Core

/*
 * Turns a page's annotation array into typed lists and writes the lists back. Load sorts the
 * elements in one pass, cloning into kept_ what it cannot list, and settles pop-ups and replies
 * afterwards, when all markups are known. Save either writes changed annotations over their own
 * objects or, when the array itself must differ, rebuilds it from the lists and kept_. Deleting
 * only marks an annotation: it stays in its list, Save passes over it, and adding it again revives
 * it. changed_ asks for a rebuilt array and lasts until Unload, while unsaved_ is cleared by a
 * save.
 */
#include "annotations/AnnotationsManager.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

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
#include "document-structure/CPDF_Root.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core {

namespace {

const char kGroup[] = "Group";

// Accepts null, as a failed read may give. A Subtype that is itself a reference does not count as
// a link.
bool IsLinkDictionary(const PDFObject* object) {
  if (!object || object->GetType() != PDF_Obj_Dict) return false;
  const PDFObject* subtype = static_cast<const PDFObjectDict*>(object)->Find("Subtype");
  return subtype && subtype->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(subtype)->GetName() == "Link";
}

const PDFObjectReference* ReferenceIn(const PDFObject* element) {
  return element && element->GetType() == PDF_Obj_Reference ? static_cast<const PDFObjectReference*>(element) : nullptr;
}

// Loads an annotation that is only drawn; null when it cannot be read.
std::shared_ptr<Annotation> LoadDrawnOnly(std::shared_ptr<Annotation> annotation, const PDFObjectDict& dict,
                                          const PDFObjectReference* reference) {
  // A throw counts as unreadable, so that one broken annotation does not end the loading of the
  // whole page.
  try {
    return annotation->Load(dict, reference) ? annotation : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The markup annotation of a /Subtype name (empty for kinds that are not
// markups of their own class); block arrows are polygons by their subject.
std::shared_ptr<MarkupAnnotation> NewMarkup(const std::string& name, const PDFObjectDict& dict, Repository& repository,
                                            PredefinedAppStreamsMan& appStreams, IAnnotationForm* form) {
  if (name == "FreeText") return std::make_shared<FreeTextAnnotation>(repository, form);
  if (name == "Text") return std::make_shared<TextAnnotation>(repository, appStreams);
  if (name == "Stamp") return std::make_shared<StampAnnotation>(repository, appStreams);
  if (name == "Caret") return std::make_shared<CaretAnnotation>(repository);
  if (name == "Ink") return std::make_shared<InkAnnotation>(repository);
  if (name == "Line") return std::make_shared<LineAnnotation>(repository);
  // Both names start as the same empty shape; the type is settled when it loads.
  if (name == "Square" || name == "Circle") return SquareAnnotation::CreateEmpty(repository);
  if (name == "Redact") return std::make_shared<RedactAnnotation>(repository);
  if (TextMarkupAnnotation::KindOf(name) != TextMarkupAnnotation::NoMarkup)
    return std::make_shared<TextMarkupAnnotation>(repository);
  if (name == "PolyLine" || name == "Polygon") {
    const PDFObject* subject = dict.Find("Subj");
    // The subject must be a direct string and match exactly; anything else gives an ordinary
    // polyline or polygon.
    const bool arrow = subject && PDFObjectString::Accepts(subject->GetType()) &&
                       static_cast<const PDFObjectString*>(subject)->GetTextString() == L"Block Arrow";
    if (arrow) return std::make_shared<BlockArrowAnnotation>(repository);
    return std::make_shared<PolyLineAnnotation>(repository);
  }
  return nullptr;
}

}  // namespace

// Gives null for pop-ups, widgets and free text, which have no case here. The result is in no list
// until one of the Add methods takes it.
std::shared_ptr<Annotation> AnnotationsManager::CreateAnnotation(Annotation::Type type, CPDF_Root& root,
                                                                 Repository& repository) {
  switch (type) {
    case Annotation::Link: return std::make_shared<LinkAnnotation>(repository, root);
    case Annotation::Text:
    case Annotation::Stamp: {
      // The document's store, reached through the door its library sets.
      const auto storeOf = PredefinedAppStreamsMan::m_Doors.storeOf;
      // Both the door and the store behind it can be missing; text and stamp annotations need the
      // store, so none is made then.
      PredefinedAppStreamsMan* store = storeOf ? storeOf(repository) : nullptr;
      if (!store) return nullptr;
      if (type == Annotation::Text) return std::make_shared<TextAnnotation>(repository, *store);
      return std::make_shared<StampAnnotation>(repository, *store);
    }
    case Annotation::Caret: return std::make_shared<CaretAnnotation>(repository);
    case Annotation::Ink: return std::make_shared<InkAnnotation>(repository);
    case Annotation::TextMarkup: return std::make_shared<TextMarkupAnnotation>(repository);
    case Annotation::Line: return std::make_shared<LineAnnotation>(repository);
    case Annotation::PolyLine: return std::make_shared<PolyLineAnnotation>(repository);
    case Annotation::Polygon: {
      auto polygon = std::make_shared<PolyLineAnnotation>(repository);
      // Polygons and polylines share a class, and only this mark tells them apart.
      polygon->SetPolygon(true);
      return polygon;
    }
    case Annotation::Square: return SquareAnnotation::CreateEmpty(repository);
    case Annotation::Circle: {
      auto circle = SquareAnnotation::CreateEmpty(repository);
      circle->ChangeToCircle();
      return circle;
    }
    case Annotation::Redact: return std::make_shared<RedactAnnotation>(repository);
    case Annotation::TrapNet: return std::make_shared<TrapNetAnnotation>(repository);
    case Annotation::Other: return std::make_shared<Annotation>(repository, Annotation::Other);
    default: return nullptr;
  }
}

// Runs once until Unload; a further call only raises the revision. A page without an array counts
// as loaded, with empty lists, so that annotations can be added and saved.
void AnnotationsManager::Load(const PDFObjectArray* annots, const PDFObjectReference* annotsRef, CPDF_Root& root,
                              Repository& repository, IAnnotationForm* form) {
  ++revision_;
  if (loaded_) return;
  // Copied before the array is looked at: Save writes a rebuilt array over this object, and
  // without it makes a new one.
  if (annotsRef) annotsRef_ = std::make_unique<PDFObjectReference>(*annotsRef);
  if (!annots) {
    loaded_ = true;
    return;
  }
  PDFFile& file = root.GetPdfFile();
  // A pop-up met in the first pass, held back until the markups are known. Its number is 0 when it
  // stands directly in the array, and no markup can then claim it.
  struct PendingPopup {
    size_t index;
    unsigned number;
    // The annotation its /Parent names (0 for none), and its dictionary.
    unsigned parent;
    // Not owned. It points into the array or the file's cache, not into the object read for links,
    // which is gone at the end of each turn.
    const PDFObjectDict* dict;
  };
  // Each clone goes with its index in the array, by which pop-ups claimed later are found and
  // taken out again.
  std::vector<std::pair<size_t, std::unique_ptr<PDFObject>>> kept;
  std::vector<PendingPopup> popups;
  std::vector<std::pair<size_t, std::shared_ptr<MarkupAnnotation>>> pass;
  std::unordered_set<unsigned> seen;
  // One record for each array element, at the same index. The loop holds a reference to a record,
  // so the vector must not grow during it.
  elements_.assign(annots->Count(), Element{});

  for (size_t i = 0; i < annots->Count(); ++i) {
    const PDFObject* element = annots->Get(i);
    Element& record = elements_[i];
    // Whatever yields no listed annotation is written back as it was.
    auto keep = [&] { kept.emplace_back(i, std::unique_ptr<PDFObject>(element->Clone())); };
    if (!element) continue;
    const PDFObjectReference* reference = ReferenceIn(element);
    // The first mention wins. In [5 0 R 7 0 R 5 0 R] the third element is neither loaded nor kept,
    // so annotation 5 is not listed twice.
    if (reference && !seen.insert(reference->GetNumber()).second) {
      record.role = Role::Repeated;
      continue;
    }
    // A link copies out all it keeps of its dictionary, and the page reads
    // it again at each load: it is read without the file's cache keeping
    // it, where a book's links would otherwise all stay parsed once its
    // pages had been drawn. Other kinds are read through the cache, which
    // the form's widgets and the replies' lookups share.
    std::shared_ptr<const PDFObject> unkept;
    const PDFObject* target = element;
    if (reference) {
      unkept = file.ReadUnkept(reference->GetNumber());
      if (!IsLinkDictionary(unkept.get())) {
        // Dropped before the second read, so that target never points into an object that is going
        // away.
        unkept.reset();
        target = element->GetDirectObj(file);
      } else {
        target = unkept.get();
      }
    }
    // Also catches a reference that leads to nothing; it is written back unchanged.
    if (!target || target->GetType() != PDF_Obj_Dict) {
      keep();
      continue;
    }
    const auto& dict = *static_cast<const PDFObjectDict*>(target);
    const PDFObject* subtype = dict.Find("Subtype");
    if (!subtype || subtype->GetType() != PDF_Obj_Name) {
      keep();
      continue;
    }
    const std::string& name = static_cast<const PDFObjectName*>(subtype)->GetName();
    if (name == "Popup") {
      // Listed through its markup annotation when one loads it.
      record.role = Role::Popup;
      const PDFObjectReference* parent = ReferenceIn(dict.Find("Parent"));
      popups.push_back({i, reference ? reference->GetNumber() : 0, parent ? parent->GetNumber() : 0u, &dict});
      // Kept for the time being; the clone is removed below if a markup claims the pop-up.
      kept.emplace_back(i, std::unique_ptr<PDFObject>(element->Clone()));
      continue;
    }
    // A markup that fails to load is kept for writing but not drawn, whereas a failed link falls
    // through to the drawing code at the end of the loop.
    if (auto markup = NewMarkup(name, dict, repository, appStreams_, form)) {
      bool loaded = false;
      try {
        loaded = markup->Load(dict, reference);
      } catch (const std::exception&) {
        loaded = false;
      }
      if (loaded) {
        // What a kind's constructor marked (a line sets its first rectangle)
        // is no change to the file's annotation.
        markup->SetChanged(false);
        record = {Role::Markup, markup};
        pass.emplace_back(i, markup);
      } else {
        keep();
      }
      continue;
    }
    if (name == "Link") {
      auto link = std::make_shared<LinkAnnotation>(repository, root);
      bool loaded = false;
      try {
        loaded = link->Load(dict, reference);
      } catch (const std::exception&) {
        loaded = false;
      }
      if (loaded) {
        // Loading is no edit, so the link starts unmarked just as a markup does.
        link->SetChanged(false);
        record = {Role::Link, link};
        links_.push_back(link);
        continue;
      }
      // A link that does not load is kept and drawn as read.
    }
    // Without a form, or when no field takes the dictionary, the widget goes on to be kept and
    // drawn like an unknown kind.
    if (name == "Widget" && form) {
      std::shared_ptr<Annotation> widget;
      try {
        widget = form->BindWidget(dict, reference);
      } catch (const std::exception&) {
        widget.reset();
      }
      if (widget) {
        record = {Role::Widget, widget};
        widgets_.push_back(widget);
        continue;
      }
    }
    // The clone is what gets written. The annotation loaded next serves for drawing alone, and
    // Save never visits drawn_.
    keep();
    auto drawn = LoadDrawnOnly(name == "TrapNet" ? std::make_shared<TrapNetAnnotation>(repository)
                                                 : std::make_shared<Annotation>(repository, Annotation::Other),
                               dict, reference);
    if (drawn) {
      record = {Role::DrawnOnly, drawn};
      drawn_.push_back(drawn);
    }
  }

  // Two markups naming one pop-up share it, so that it is written once.
  std::unordered_map<unsigned, std::shared_ptr<PopupAnnotation>> popupByNumber;
  for (auto& [index, markup] : pass) {
    const auto popup = markup->GetOwnPopup();
    // A pop-up without an object has no number to compare, so it cannot be shared.
    if (!popup || !popup->GetSelfRef()) continue;
    // emplace leaves an existing entry alone: if markups 5 and 7 both name pop-up 12, the one
    // loaded by 5 stays in the map and 7 is given it in place of its own.
    auto [it, inserted] = popupByNumber.emplace(popup->GetSelfRef()->GetNumber(), popup);
    if (!inserted) markup->SetPopup(it->second);
  }
  // A markup that names no pop-up while pop-ups of the page name it as
  // their parent takes the first of them: a rewrite then writes it, and no
  // new pop-up beside them.
  for (auto& [index, markup] : pass) {
    const auto& own = markup->GetOwnPopup();
    // A direct markup has no number that a Parent could name, and a markup with a pop-up object of
    // its own keeps that one.
    if (!markup->GetSelfRef() || (own && own->GetSelfRef())) continue;
    const unsigned self = markup->GetSelfRef()->GetNumber();
    for (const auto& popup : popups) {
      // Passes over direct pop-ups, those of another parent and those already claimed.
      if (!popup.number || popup.parent != self || popupByNumber.count(popup.number)) continue;
      const PDFObjectReference* reference = ReferenceIn(annots->Get(popup.index));
      auto loaded = std::make_shared<PopupAnnotation>(repository);
      bool read = false;
      try {
        read = loaded->Load(*popup.dict, reference);
      } catch (const std::exception&) {
        read = false;
      }
      // An unreadable pop-up stays in kept, and the next one naming this markup is tried.
      if (!read) continue;
      loaded->SetChanged(false);
      markup->SetPopup(loaded);
      popupByNumber.emplace(popup.number, loaded);
      break;
    }
  }
  // Claimed pop-ups are reached through their markup from here on, so their clones must go;
  // otherwise the array would be given them from two sides.
  std::unordered_set<size_t> listedPopups;
  for (const auto& popup : popups)
    if (popup.number && popupByNumber.count(popup.number)) listedPopups.insert(popup.index);
  kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& k) { return listedPopups.count(k.first) > 0; }),
             kept.end());
  // The Popup role was provisional: those left unclaimed are only carried along.
  for (const auto& popup : popups)
    if (!listedPopups.count(popup.index)) elements_[popup.index].role = Role::Kept;

  // Replies find what they answer by object number: first the pass list for
  // group members, then the annotations already placed for the others.
  std::unordered_map<unsigned, std::shared_ptr<MarkupAnnotation>> firstInPass;
  // Holds all markups that have a number, so a group member finds its leader even when that stands
  // later in the array.
  for (auto& [index, markup] : pass)
    if (markup->GetSelfRef()) firstInPass.emplace(markup->GetSelfRef()->GetNumber(), markup);
  std::unordered_map<unsigned, std::shared_ptr<MarkupAnnotation>> placed;
  auto place = [&](const std::shared_ptr<MarkupAnnotation>& markup) {
    if (markup->GetSelfRef()) placed.emplace(markup->GetSelfRef()->GetNumber(), markup);
  };
  // Plain replies look only among those already placed. With A, then B answering A, then C
  // answering B, B becomes a child of A and C a child of B. If B stood before A it would find no
  // parent, but would still be in replies_.
  for (auto& [index, markup] : pass) {
    const auto& irt = markup->GetInreplytoAnnotRef();
    if (!irt) {
      markups_.push_back(markup);
      place(markup);
      continue;
    }
    if (markup->GetReplyTypeName() == kGroup) {
      const auto it = firstInPass.find(irt->GetNumber());
      // The leader is linked unless the reference names the markup itself. Either way the member
      // is listed beside the other markups and not among the leader's children.
      if (it != firstInPass.end() && it->second != markup) markup->SetInReplyTo(it->second);
      markups_.push_back(markup);
      place(markup);
      continue;
    }
    elements_[index].role = Role::Reply;
    // Done before the parent is sought, so that Save also writes a reply whose parent is not
    // found.
    replies_.push_back(markup);
    const auto it = placed.find(irt->GetNumber());
    // Such a reply is not placed either, so an answer to it finds no parent in turn.
    if (it == placed.end() || it->second == markup) continue;
    it->second->GetChildAnnots().push_back(markup);
    place(markup);
  }

  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The indices are dropped here; kept_ holds the clones in the order of the array.
  for (auto& [index, element] : kept) kept_.push_back(std::move(element));
  loaded_ = true;
}

// A pop-up is saved through its markup, so a change to an existing pop-up object makes the markup
// due as well.
bool AnnotationsManager::NeedsWrite(MarkupAnnotation& markup) {
  if (markup.IsChanged()) return true;
  const auto& popup = markup.GetOwnPopup();
  return popup && popup->GetSelfRef() && popup->IsChanged();
}

void AnnotationsManager::SaveMarkupInto(MarkupAnnotation& markup, PDFObjectArray& array, ISaveContext* context) {
  if (markup.IsDirect() && !NeedsWrite(markup) && markup.GetLoadedDictionary()) {
    // Unchanged and read from the array itself: it stays there as it was.
    if (const auto& popup = markup.GetOwnPopup(); popup && popup->GetSelfRef()) array.Add(*popup->GetSelfRef());
    // The dictionary follows its pop-up's reference. It is the one read at load, which still holds
    // because nothing has changed.
    array.Add(*markup.GetLoadedDictionary());
    return;
  }
  // Save appends to the array by itself; the reference it returns is the caller's and not needed
  // here. Deleting null does nothing.
  delete markup.Save(&array, nullptr, context);
}

// Returns a new reference to the array object, owned by the caller, or null when nothing is
// loaded, there is no file, or an array without an object of its own needs no change. An exception
// from an annotation passes through, with unsaved_ still set.
PDFObjectReference* AnnotationsManager::Save(PDFFile* file, ISaveContext* context) {
  ++revision_;
  if (!loaded_ || !file) return nullptr;
  std::vector<MarkupAnnotation*> live;
  for (const auto* list : {&markups_, &replies_})
    for (const auto& markup : *list)
      if (markup && !markup->GetMarkedAsDeleted()) live.push_back(markup.get());

  // Two questions: rebuild asks whether to go through a new array, listChanged whether its content
  // differs from what was read. An array standing directly in the page has no reference, so it
  // takes the first path even when unchanged.
  bool rebuild = changed_ || !annotsRef_;
  bool listChanged = changed_;
  // Settled before anything is written, because writing turns a direct annotation into an object
  // and IsDirect then no longer tells.
  for (MarkupAnnotation* markup : live) {
    // A direct dictionary that changed becomes an object, and a new pop-up
    // joins the list: both change the array.
    const auto& popup = markup->GetOwnPopup();
    if ((markup->IsDirect() && NeedsWrite(*markup)) || (markup->IsChanged() && popup && !popup->GetSelfRef()))
      rebuild = listChanged = true;
  }
  for (const auto& link : links_)
    if (link && !link->GetMarkedAsDeleted() && link->IsDirect() && link->IsChanged()) rebuild = listChanged = true;

  if (rebuild) {
    auto* array = new PDFObjectArray();
    try {
      // The new array runs markups, replies, links, widgets and then kept elements, whatever order
      // was read.
      for (MarkupAnnotation* markup : live) SaveMarkupInto(*markup, *array, context);
      for (const auto* list : {&links_, &widgets_})
        for (const auto& annotation : *list)
          if (annotation && !annotation->GetMarkedAsDeleted()) delete annotation->Save(array, nullptr, context);
    } catch (...) {
      // The array belongs to this function until the end, so a throwing annotation must not leave
      // it behind.
      delete array;
      throw;
    }
    for (const auto& element : kept_) array->Add(*element);
    // Each object once, however many annotations appended it.
    auto* unique = new PDFObjectArray();
    std::unordered_set<unsigned> listed;
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      // Two markups sharing pop-up 12 may both append it, and only the first mention is copied.
      // Direct elements have no number and are all copied.
      if (const PDFObjectReference* reference = ReferenceIn(element))
        if (!listed.insert(reference->GetNumber()).second) continue;
      unique->Add(*element);
    }
    delete array;
    unsaved_ = false;
    if (annotsRef_) {
      // Same number, new content: the page's reference to the array stays right.
      file->ChangeIndirectObject(annotsRef_->GetNumber(), unique);
    } else if (!listChanged) {
      // The page's direct array still fits. Changed annotations have been written to their own
      // objects above, so the rebuilt array is dropped and null says that the page needs no new
      // entry.
      delete unique;
      return nullptr;
    } else {
      // The array becomes an object for the first time, and the caller has to enter the returned
      // reference in the page.
      annotsRef_ = std::make_unique<PDFObjectReference>(*file->AddIndirectObject(unique));
    }
    return new PDFObjectReference(*annotsRef_);
  }

  // Direct markups can be passed over: one that needed writing would have forced the rebuild
  // above.
  for (MarkupAnnotation* markup : live)
    if (!markup->IsDirect() && markup->IsChangedTree()) delete markup->Save(nullptr, nullptr, context);
  // Without an array the annotations have nowhere to append themselves and only write their own
  // objects.
  for (const auto* list : {&links_, &widgets_})
    for (const auto& annotation : *list)
      if (annotation && !annotation->GetMarkedAsDeleted()) delete annotation->Save(nullptr, nullptr, context);
  unsaved_ = false;
  return new PDFObjectReference(*annotsRef_);
}

// False only for null. A deleted annotation still in the list is revived at its old place and the
// index is ignored; true is returned so that the caller records the change. Otherwise an index
// past the end appends: in a list of three, 1 inserts before the second and 9 goes to the end.
template <class T>
bool AnnotationsManager::Insert(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& annotation,
                                unsigned long index) {
  if (!annotation) return false;
  if (annotation->GetMarkedAsDeleted()) {
    annotation->SetMarkedAsDeleted(false);
    if (std::find(list.begin(), list.end(), annotation) != list.end()) return true;
  }
  const auto at = index != kAppend && index < list.size() ? list.begin() + long(index) : list.end();
  list.insert(at, annotation);
  return true;
}

// A null annotation raises the revision but gives no notice and leaves the marks alone.
void AnnotationsManager::AddMarkup(const std::shared_ptr<MarkupAnnotation>& annotation, unsigned long index) {
  ++revision_;
  if (!Insert(markups_, annotation, index)) return;
  markupsChanged_();
  changed_ = unsaved_ = true;
}

void AnnotationsManager::AddLink(const std::shared_ptr<Annotation>& annotation, unsigned long index) {
  ++revision_;
  if (!Insert(links_, annotation, index)) return;
  changed_ = unsaved_ = true;
  linksChanged_();
}

void AnnotationsManager::AddWidget(const std::shared_ptr<Annotation>& annotation, unsigned long index) {
  ++revision_;
  if (!Insert(widgets_, annotation, index)) return;
  changed_ = unsaved_ = true;
}

// The annotation stays in the list with its place, which AddMarkup relies on to bring it back.
// Whether it belongs to this page is not checked, and the result is always true.
bool AnnotationsManager::DeleteMarkup(const std::shared_ptr<MarkupAnnotation>& annotation) {
  ++revision_;
  if (annotation) annotation->SetMarkedAsDeleted(true);
  markupsChanged_();
  changed_ = unsaved_ = true;
  return true;
}

bool AnnotationsManager::DeleteLink(const std::shared_ptr<Annotation>& annotation) {
  ++revision_;
  if (annotation) annotation->SetMarkedAsDeleted(true);
  linksChanged_();
  changed_ = unsaved_ = true;
  return true;
}

bool AnnotationsManager::DeleteWidget(const std::shared_ptr<Annotation>& annotation) {
  ++revision_;
  if (annotation) annotation->SetMarkedAsDeleted(true);
  changed_ = unsaved_ = true;
  return true;
}

// Takes the widget out of the list at once, where DeleteWidget only marks it. Neither mark is set,
// so this alone does not cause a rebuild; the next one leaves the widget out.
bool AnnotationsManager::EraseWidget(const std::shared_ptr<Annotation>& annotation) {
  ++revision_;
  const auto it = std::find(widgets_.begin(), widgets_.end(), annotation);
  if (it == widgets_.end()) return false;
  widgets_.erase(it);
  return true;
}

// Replaces the whole list, widgets marked as deleted included. The vector is copied but the
// annotations are shared with the caller.
void AnnotationsManager::SetWidgets(std::vector<std::shared_ptr<Annotation>>& widgets) {
  ++revision_;
  widgets_ = widgets;
  changed_ = unsaved_ = true;
}

// Offers the child to the listed markups in turn and stops at the first that accepts it under the
// name; false when none does.
bool AnnotationsManager::AddChildToMarkup(const std::wstring& name, const std::shared_ptr<MarkupAnnotation>& child) {
  ++revision_;
  for (const auto& markup : markups_)
    if (markup && markup->Add(name, child)) {
      markupsChanged_();
      return true;
    }
  return false;
}

// Deleted links remain in the list, so testing it for emptiness would not answer this.
bool AnnotationsManager::HasLinks() const {
  return std::any_of(links_.begin(), links_.end(), [](const auto& a) { return a && !a->GetMarkedAsDeleted(); });
}

bool AnnotationsManager::HasMarkups() const {
  return std::any_of(markups_.begin(), markups_.end(), [](const auto& a) { return a && !a->GetMarkedAsDeleted(); });
}

// unsaved_ covers edits to the lists; the loops find annotations that were changed through their
// own setters without the manager being told.
bool AnnotationsManager::HasUnsavedChanges() const {
  if (unsaved_) return true;
  for (const auto* list : {&markups_, &replies_})
    for (const auto& markup : *list)
      if (markup && NeedsWrite(*markup)) return true;
  for (const auto* list : {&links_, &widgets_, &drawn_})
    for (const auto& annotation : *list)
      if (annotation && annotation->IsChanged()) return true;
  return false;
}

// Back to the state before Load, which can then read the page again. Edits not yet saved are lost
// from the lists, though annotations held elsewhere live on.
void AnnotationsManager::Unload() {
  ++revision_;
  annotsRef_.reset();
  loaded_ = changed_ = unsaved_ = false;
  links_.clear();
  widgets_.clear();
  markups_.clear();
  replies_.clear();
  drawn_.clear();
  kept_.clear();
  elements_.clear();
}

}  // namespace Core

// Edits of the page list that keep the page tree in the same order.
#include <algorithm>
#include <set>

#include "document/Document.h"
#include "forms/FormField.h"
#include "forms/WidgetAnnotation.h"
#include "util/Exception.h"

namespace Core {

namespace {

// How deep a copied field tree is followed; deeper nodes are left as copied.
constexpr int kMaxFieldDepth = 64;

// A field copied with one of its pages brings every widget it has, those on
// pages left behind too (their /P then names the null object that stands for
// such pages). Such widgets leave the copy's Kids, and a field whose widgets
// all went leaves its parent's; answers whether the node itself should go.
bool DropWidgetsLeftBehind(PDFFile& file, PDFObject* node, uint32_t leftBehind, std::set<uint32_t>& seen,
                           int depth) {
  if (!node || depth > kMaxFieldDepth) return false;
  if (node->GetType() == PDF_Obj_Reference && !seen.insert(static_cast<PDFObjectReference*>(node)->GetNumber()).second)
    return false;
  PDFObject* direct = node->GetDirectObj(file);
  if (!direct || direct->GetType() != PDF_Obj_Dict) return false;
  auto* dict = static_cast<PDFObjectDict*>(direct);
  PDFObject* kids = dict->Find("Kids");
  PDFObject* kidsDirect = kids ? kids->GetDirectObj(file) : nullptr;
  if (kidsDirect && kidsDirect->GetType() == PDF_Obj_Array) {
    auto* array = static_cast<PDFObjectArray*>(kidsDirect);
    const size_t before = array->Count();
    for (size_t i = array->Count(); i-- > 0;)
      if (DropWidgetsLeftBehind(file, array->Get(i), leftBehind, seen, depth + 1)) delete array->Remove(int(i));
    return before > 0 && array->Count() == 0;
  }
  const PDFObject* page = dict->Find("P");
  return page && page->GetType() == PDF_Obj_Reference &&
         static_cast<const PDFObjectReference*>(page)->GetNumber() == leftBehind;
}

// The widgets of a page that leaves the document, or comes back into it:
// their fields are saved without them while the page is out, and a field
// with nothing left leaves the form until the page returns. A page whose
// annotations cannot be read has no widget to mark; it still goes or comes.
void MarkWidgets(Page& page, bool removed) {
  try {
    page.EditAnnotations([removed](AnnotationsManager& annotations) {
      for (const auto& annotation : annotations.GetWidgets()) {
        const auto widget = std::dynamic_pointer_cast<WidgetAnnotation>(annotation);
        if (!widget || widget->IsPageRemoved() == removed) continue;
        widget->SetPageRemoved(removed);
        if (const auto field = widget->GetParent()) field->SetChanged(true);
      }
      return 0;
    });
  } catch (const Exception&) {
  }
}

}  // namespace

void Document::CheckAnchor(int index) const {
  if (index < -1 || index >= pages_.GetCount()) throw Exception("Page index out of range", kBadPageIndex);
}

void Document::KeepEmptied(PDFPageNode* formerParent) {
  // RemovePage takes an emptied node out of its parent in turn: those nodes
  // now belong to nobody.
  for (PDFPageNode* n = formerParent; n && n->GetNodesCount() == 0;) {
    PDFPageNode* up = n->GetParentNode();
    if (!up || up->GetIndexOf(n) >= 0) break;
    detached_.emplace_back(n);
    n = up;
  }
}

void Document::Reattach(PDFPageTreeElement* entry) {
  auto it = std::find_if(detached_.begin(), detached_.end(), [entry](const auto& e) { return e.get() == entry; });
  if (it != detached_.end()) {
    it->release();
    detached_.erase(it);
  }
}

std::vector<PDFObjectReference> Document::HeldTakenOutPages() {
  std::vector<PDFObjectReference> held;
  CriticalSection::Locker lock(pagesLock_);
  std::erase_if(takenOut_, [](const std::weak_ptr<Page>& w) { return w.expired(); });
  for (const auto& weak : takenOut_) {
    const auto page = weak.lock();
    if (page && page->GetPDFPage() && pages_.GetPageIndex(page.get()) < 0)
      held.push_back(page->GetPDFPage()->GetReference());
  }
  return held;
}

std::shared_ptr<Page> Document::CreatePage(int index, const Math::Rectangle& mediaBox) {
  std::shared_ptr<Page> anchor;
  {
    CriticalSection::Locker lock(pagesLock_);
    CheckAnchor(index);
    anchor = pages_.GetPage_DontLoad(index < 0 ? 0 : index);
  }
  PDFObjectDict dict;
  dict.Put_Opt("Type", new PDFObjectName("Page"));
  dict.Put_Opt("MediaBox", new PDFObjectArray(mediaBox));
  dict.Put_Opt("Resources", new PDFObjectDict());
  if (anchor && anchor->GetPDFPage()->GetParentNode())
    dict.Put("Parent", anchor->GetPDFPage()->GetParentNode()->GetReference());
  const auto reference = file_.AddIndirectObject(dict.Clone());
  InsertNewPage(nullptr, *reference, index, nullptr);
  CriticalSection::Locker lock(pagesLock_);
  return pages_.LoadPage(index + 1);
}

void Document::InsertNewPage(Document* /*source*/, const PDFObjectReference& reference, int index,
                             const PDFPageParentParameters* parameters) {
  std::shared_ptr<Page> anchor;
  {
    CriticalSection::Locker lock(pagesLock_);
    CheckAnchor(index);
    anchor = pages_.GetPage_DontLoad(index < 0 ? 0 : index);
  }
  PDFObject* object = file_.GetObjByRef(reference);
  if (!object || object->GetType() != PDF_Obj_Dict) throw Exception("Must be a dictionary", kNotADictionary);
  const auto& dict = *static_cast<PDFObjectDict*>(object);
  PDFPageNode* node = anchor ? anchor->GetPDFPage()->GetParentNode() : tree_->GetRootNode();
  auto entry = std::make_unique<PDFPage>(file_, reference, dict, node);
  SetPageParentParameters(*entry, dict, parameters);
  if (index < 0 || !anchor) node->InsertPage(-1, entry.get());
  else node->InsertPage(anchor->GetPDFPage(), entry.get());
  PDFPage* raw = entry.release();
  auto page = std::make_shared<Page>(raw, *this);
  CriticalSection::Locker lock(pagesLock_);
  pages_.Insert(index + 1, page);
  pagesChanged_();
}

void Document::InsertPage(const std::shared_ptr<Page>& page, int index) {
  if (!page || !page->GetPDFPage()) return;
  std::shared_ptr<Page> anchor;
  {
    CriticalSection::Locker lock(pagesLock_);
    if (pages_.GetPageIndex(page.get()) >= 0) return;
    CheckAnchor(index);
    anchor = pages_.GetPage_DontLoad(index < 0 ? 0 : index);
  }
  PDFPage* entry = page->GetPDFPage();
  PDFPageNode* node = anchor ? anchor->GetPDFPage()->GetParentNode() : tree_->GetRootNode();
  node->InsertPage(index < 0 || !anchor ? nullptr : anchor->GetPDFPage(), entry);
  Reattach(entry);
  entry->SetParentNode(node);
  // Loading the annotations reads the form, outside the page list's lock.
  MarkWidgets(*page, false);
  CriticalSection::Locker lock(pagesLock_);
  pages_.Insert(index + 1, page);
  pagesChanged_();
}

std::shared_ptr<Page> Document::DeletePage(int index) {
  // Loading the annotations reads the form, outside the page list's lock.
  if (const auto leaving = GetPage_DontLoad(index)) MarkWidgets(*leaving, true);
  CriticalSection::Locker lock(pagesLock_);
  auto page = pages_.GetPage_DontLoad(index);
  if (!page) return nullptr;
  PDFPage* entry = page->GetPDFPage();
  PDFPageNode* parent = entry->GetParentNode();
  if (parent) {
    parent->RemovePage(entry);
    KeepEmptied(parent);
  }
  detached_.emplace_back(entry);
  takenOut_.push_back(page);
  pages_.Erase(index);
  pagesChanged_();
  return page;
}

void Document::MovePage(int from, int to) {
  CriticalSection::Locker lock(pagesLock_);
  const int count = pages_.GetCount();
  if (from < 0 || from >= count || from == to || to < -1 || to >= count) return;
  const auto moving = pages_.GetPage_DontLoad(from);
  const auto anchor = pages_.GetPage_DontLoad(to < 0 ? 0 : to);
  PDFPage* entry = moving->GetPDFPage();
  PDFPageNode* source = entry->GetParentNode();
  PDFPageNode* target = anchor->GetPDFPage()->GetParentNode();
  if (!source || !target) return;
  const int p = to < 0 ? -1 : target->GetIndexOf(anchor->GetPDFPage());
  const int k = source->GetIndexOf(entry);
  target->InsertPage(p, entry);
  source->RemovePage(source == target && k > p ? k + 1 : k);
  entry->SetParentNode(target);
  if (source != target) KeepEmptied(source);
  pages_.Insert(to + 1, moving);
  pages_.Erase(to + 1 < from ? from + 1 : from);
  moving->SetChanged(true);
  pagesChanged_();
}

void Document::ExternalDocAcroForm(Document& source, std::vector<std::shared_ptr<PDFObjectReference>>& fields) {
  const auto form = source.GetAcroForm();
  if (!form) return;
  for (auto field = form->FirstField(); field; field = form->NextField(field))
    if (const PDFObjectReference* reference = field->GetReference())
      fields.push_back(std::make_shared<PDFObjectReference>(*reference));
}

void Document::SetDocumentAcroFormFields(const PDFFile::CopyMap& map,
                                         const std::vector<std::shared_ptr<PDFObjectReference>>& fields) {
  const auto form = GetAcroForm();
  if (!form || !repository_) return;
  for (const auto& reference : fields) {
    if (!reference) continue;
    const auto copied = map.find(*reference);
    if (copied == map.end() || !copied->second) continue;
    if (form->FindField(copied->second.get())) continue;
    if (auto field = form->LoadField(*copied->second, *repository_)) form->InsertField(std::move(field));
  }
}

Document::PDFPageParentParameters Document::GetPageParentParameters(const PDFPage* sourceEntry, Document& source,
                                                                    PDFFile::CopyMap& map) {
  PDFPageParentParameters parameters;
  if (!sourceEntry) return parameters;
  if (const auto resources = sourceEntry->GetResources()) {
    const PDFObject* direct = resources->GetDirectObj(source.GetPDFFile());
    if (direct && direct->GetType() == PDF_Obj_Dict)
      parameters.resources.reset(file_.CopyExtObject(source.GetPDFFile(), direct, map));
  }
  parameters.mediaBox = sourceEntry->GetMediaBox();
  parameters.cropBox = sourceEntry->GetCropBox();
  parameters.rotation = sourceEntry->GetRotate();
  return parameters;
}

void Document::SetPageParentParameters(PDFPage& entry, const PDFObjectDict& dictionary,
                                       const PDFPageParentParameters* parameters) {
  if (!parameters) return;
  // The entry was built under a node of this document and inherited from it;
  // what the page dictionary lacks comes from the source's tree instead.
  if (!dictionary.Find("Resources")) entry.SetResources(parameters->resources);
  if (!dictionary.Find("MediaBox") && !parameters->mediaBox.IsEmpty()) entry.SetMediaBox(parameters->mediaBox);
  if (!dictionary.Find("CropBox")) entry.SetCropBox(parameters->cropBox);
  if (!dictionary.Find("Rotate") && parameters->rotation != -1) entry.SetRotate(parameters->rotation);
}

bool Document::InsertPages(Document& source, int index, const Common::PageRange& range, InsertPageContext& progress) {
  std::shared_ptr<Page> anchor;
  {
    CriticalSection::Locker lock(pagesLock_);
    CheckAnchor(index);
    anchor = pages_.GetPage_DontLoad(index < 0 ? 0 : index);
  }
  std::vector<PDFPage*> sourceEntries;
  {
    CriticalSection::Locker lock(source.pagesLock_);
    for (const auto& page : source.pages_.GetPages()) sourceEntries.push_back(page->GetPDFPage());
  }
  const int sourceCount = int(sourceEntries.size());
  for (uint32_t b : range.GetPageIndexes())
    if (b >= uint32_t(sourceCount)) throw Exception("Source page index out of range", kBadPageIndex);

  std::vector<std::shared_ptr<PDFObjectReference>> fields;
  ExternalDocAcroForm(source, fields);
  // Whatever must not be copied (other pages, the source's tree) ends here.
  const auto null = file_.AddIndirectObject(new PDFObjectNull());
  PDFPageNode* anchorNode = anchor ? anchor->GetPDFPage()->GetParentNode() : tree_->GetRootNode();
  PDFFile::CopyMap map;
  std::vector<PDFObjectReference> toCopy;
  uint32_t a = 0;
  for (uint32_t b : range.GetPageIndexes()) {
    for (; a < b; ++a) map[sourceEntries[a]->GetReference()] = null;
    const PDFPage* entry = sourceEntries[b];
    if (const auto* parent = entry->GetParent(); parent && parent->GetType() == PDF_Obj_Reference && anchorNode)
      map[*static_cast<const PDFObjectReference*>(parent)] =
          std::make_shared<PDFObjectReference>(anchorNode->GetReference());
    map.erase(entry->GetReference());
    toCopy.push_back(entry->GetReference());
    a = b + 1;
  }
  Common::PageRange all;
  if (sourceCount > 0) all.Add(0, uint32_t(sourceCount - 1));
  const Common::PageRange rest = all - range;
  for (uint32_t other : rest.GetPageIndexes()) map[sourceEntries[other]->GetReference()] = null;
  // A page listed again starts from these entries, not from an empty map:
  // an empty one would follow the copy's Parent into the source's whole tree.
  const PDFFile::CopyMap base = map;

  std::set<uint32_t> copied;
  const auto& indexes = range.GetPageIndexes();
  for (size_t k = 0; k < indexes.size(); ++k) {
    const uint32_t b = indexes[k];
    if (copied.count(b)) {
      // A page listed again is copied again in full.
      map = base;
      copied.clear();
    }
    copied.insert(b);
    const auto parameters = GetPageParentParameters(sourceEntries[b], source, map);
    const auto reference = file_.CopyExtRef(source.GetPDFFile(), toCopy[k], map);
    progress.StartInsertNextPage();
    for (const auto& field : fields) {
      const auto copy = field ? map.find(*field) : map.end();
      if (copy == map.end() || !copy->second) continue;
      std::set<uint32_t> seen;
      DropWidgetsLeftBehind(file_, copy->second.get(), null->GetNumber(), seen, 0);
    }
    SetDocumentAcroFormFields(map, fields);
    InsertNewPage(nullptr, *reference, index + int(k), &parameters);
  }
  progress.EndInsertPages();
  return true;
}

}  // namespace Core

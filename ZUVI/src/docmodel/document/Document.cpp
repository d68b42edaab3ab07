#include "document/Document.h"

#include <set>
#include <utility>
#include <vector>

#include "document/OCMembership.h"
#include "document/StampFiles.h"
#include "file/XrefTable.h"
#include "resources/PropertyRepository.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace Core {

namespace {

std::shared_ptr<Resource> NewOCMembership() { return std::make_shared<OCMembership>(); }

// The resource library sits below the document and cannot name the
// membership class: property lists of every document's pages load as
// memberships through this factory, set once before any document exists.
[[maybe_unused]] const bool kMembershipFactorySet =
    (PropertyRepository::SetMembershipFactory(&NewOCMembership), true);

}  // namespace

// The repository of a document reaches its file through the document; it is
// built here, where the document's layout is known.
Repository::Repository(Document* document) : Repository(document->GetPDFFile(), document) {}

Document::Document() : file_(fileLock_), loader_(file_) {
  InstallStampDoors();
  extendedCMapConnection_ = file_.m_ExtendedCMapMissing.connect([this] { OnExtendedLanguagePackRequested(); });
}

Document::~Document() {
  // No page may be loading while the pages and the file go.
  loader_.Stop();
  outlines_ = nullptr;
  outlineHierarchies_.clear();
}

bool Document::IsSecured() const {
  const auto crypt = file_.GetCryptSystem();
  return crypt && crypt->IsSecured();
}

bool Document::Load(const std::wstring& path, const FileInfoCtx& info, ILoadContext* context) {
  auto cancelled = [context] { return context && context->IsCancelled(); };
  if (context) context->LoadStart();
  loaded_ = false;
  if (cancelled()) return false;
  file_.Load(path, context);
  if (cancelled()) return false;
  if (context) context->AuthenticateUserPassword();
  if (!AuthenticateUserPassword()) return false;
  // Objects a repair scan found in object streams can be read only once the
  // file's key is known.
  if (file_.IsRepaired() && IsSecured()) file_.IndexRecoveredObjectStreams();
  if (cancelled()) return false;
  if (context) context->LoadRoot();
  LoadRoot();
  if (cancelled()) return false;
  if (context) context->LoadPagesTree();
  LoadPagesTree();
  if (cancelled()) return false;
  if (context) context->LoadFileInfo();
  LoadFileInfo(info);
  if (cancelled()) return false;
  repository_ = std::make_shared<Repository>(this);
  appStreams_.Initialize(repository_);
  if (cancelled()) return false;
  {
    CriticalSection::Locker lock(pagesLock_);
    const bool walked = LoadPages(tree_->GetRootNode(), context, true);
    if (pages_.IsEmpty()) throw Exception("Document without pages.", kNoPages);
    if (!walked || cancelled()) return false;
    LoadPageLabels(pages_.GetCount());
    if (context) context->LoadPagesEnd();
  }
  if (cancelled()) return false;
  if (context) context->LoadAttachments();
  files_ = std::make_shared<EmbeddedFileManager>(file_, this);
  if (root_->m_Names) files_->Load(root_->m_Names->GetEmbeddedFiles());
  if (cancelled()) return false;
  if (context) context->LoadOutlineHierarchy();
  LoadOutlineHierarchy();
  if (cancelled()) return false;
  if (context) context->LoadDocumentLevelScripts();
  LoadScripts();
  if (cancelled()) return false;
  if (context) context->LoadAcroForm();
  LoadAcroForm();
  if (cancelled()) return false;
  if (context) context->LoadOCProperties();
  LoadOCProperties();
  loaded_ = true;
  return true;
}

void Document::LoadRoot() {
  auto tryRoot = [this]() -> bool {
    const CPDF_Xref_Table* table = file_.GetXrefTable();
    const PDFObject* value = table ? table->GetRoot() : nullptr;
    if (!value) return false;
    const auto* catalog = value->GetDirect<PDFObjectDict>(file_);
    if (!catalog) return false;
    const auto* reference = value->GetType() == PDF_Obj_Reference ? static_cast<const PDFObjectReference*>(value) : nullptr;
    root_ = std::make_shared<CPDF_Root>(file_, *catalog, reference);
    return true;
  };
  if (tryRoot()) return;
  file_.Repair();
  if (!tryRoot()) throw Exception("Document Catalog root entry not found", kNoCatalog);
}

void Document::LoadPagesTree() {
  if (!root_->m_Pages) throw Exception("Missing pages tree root", kNoPagesRoot);
  const PDFObject* pages = file_.GetObjByRef(*root_->m_Pages);
  if (!pages || pages->GetType() == PDF_Obj_Null) throw Exception("Pages tree root not found", kPagesRootNull);
  if (pages->GetType() != PDF_Obj_Dict) throw Exception("Can't load pages tree root", kPagesRootNotDict);
  tree_ = std::make_shared<PDFPageTree>(file_, *root_->m_Pages);
}

void Document::LoadFileInfo(const FileInfoCtx& ctx) {
  const CPDF_Xref_Table* table = file_.GetXrefTable();
  const PDFObject* value = table ? table->GetInfo() : nullptr;
  const PDFObject* direct = value ? value->GetDirectObj(file_) : nullptr;
  if (direct && direct->GetType() == PDF_Obj_Dict)
    info_ = std::make_shared<FileInfo>(file_, *static_cast<const PDFObjectDict*>(direct), ctx);
  else
    info_ = std::make_shared<FileInfo>(file_, ctx);
}

bool Document::LoadPages(const PDFPageNode* root, ILoadContext* context, bool isRoot) {
  auto cancelled = [context] { return context && context->IsCancelled(); };
  if (cancelled()) return false;
  // The number of pages, not of the root's kids: it sets the progress range
  // that every page then advances.
  if (isRoot && context) context->LoadPagesStart(unsigned(root->GetCount()));
  // Walked with a work list: a deep tree must not exhaust the stack.
  std::vector<std::pair<const PDFPageNode*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->GetNodesCount()) {
      stack.pop_back();
      continue;
    }
    if (cancelled()) return false;
    PDFPageTreeElement* kid = node->GetNode(next++);
    if (kid->GetType() == PDFPageTreeElement::Page) {
      auto page = std::make_shared<Page>(static_cast<PDFPage*>(kid), *this);
      pages_.Add(page);
      if (context) context->PageIsLoad();
    } else {
      stack.emplace_back(static_cast<const PDFPageNode*>(kid), 0);
    }
    if (cancelled()) return false;
  }
  return true;
}

void Document::LoadPageLabels(int count) {
  try {
    if (root_->m_PageLabelsRef) {
      const auto* dict = file_.GetObjByRef(*root_->m_PageLabelsRef)->GetDirect<PDFObjectDict>(file_);
      if (!dict) throw Exception("Cannot load page labels", kBadPageLabels);
      labels_ = std::make_shared<PDFPageLabels>(file_, *dict, count);
    } else if (root_->m_PageLabelsDict) {
      labels_ = std::make_shared<PDFPageLabels>(file_, *root_->m_PageLabelsDict, count);
    } else {
      labels_ = std::make_shared<PDFPageLabels>(file_);
    }
  } catch (const Exception&) {
    labels_ = std::make_shared<PDFPageLabels>(file_);
  }
}

void Document::LoadOutlineHierarchy() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!root_->m_Outlines) {
        PDFObjectDict outlines;
        outlines.Put("Type", PDFObjectName("Outlines"));
        root_->m_Outlines = file_.AddIndirectObject(outlines.Clone());
      }
      if (root_->m_Outlines->GetType() == PDF_Obj_Reference) {
        auto hierarchy = std::make_unique<PDFOutlineHierarchy>(
            file_, *root_, *static_cast<const PDFObjectReference*>(root_->m_Outlines.get()));
        outlines_ = hierarchy.get();
        outlineHierarchies_.push_back(std::move(hierarchy));
      }
      return;
    } catch (const Exception&) {
      if (attempt == 1) throw;
      // Kept, so that a save can still tell what the file held.
      m_ClearedOutlines.push_back(std::move(root_->m_Outlines));
      root_->m_Outlines.reset();
    }
  }
}

void Document::RemoveOutlineHierarchy() {
  // The hierarchy itself stays with the document: undo actions of its edits
  // point into its tree, and undoing them after a save must still work.
  outlines_ = nullptr;
  if (root_) root_->m_Outlines.reset();
}

void Document::LoadScripts() {
  if (!root_->m_Names) return;
  for (const auto& [name, value] : root_->m_Names->GetJavaScript().GetMap()) {
    const PDFObject* direct = value ? value->GetDirectObj(file_) : nullptr;
    if (!direct || direct->GetType() != PDF_Obj_Dict) continue;
    scripts_[name] = PDFActionTree::CreateTree(*root_, direct);
  }
}

void Document::LoadAcroForm() {
  form_.reset();
  try {
    // A catalog entry that is no dictionary gives no form at all; no entry
    // gives an empty one.
    const PDFObject* entry = root_->m_AcroForm.get();
    if (entry) {
      const PDFObject* direct = entry->GetDirectObj(file_);
      if (!direct || direct->GetType() != PDF_Obj_Dict) return;
    }
    form_ = std::make_shared<AcroForm>(entry, *repository_, *root_);
    form_->SetWidgetValueHandler([this](std::shared_ptr<Annotation> widget) { m_WidgetValueChanged(widget); });
  } catch (const std::exception&) {
    form_.reset();
  }
}

void Document::LoadOCProperties() {
  oc_.reset();
  if (!root_->m_OCProperties) return;
  try {
    const PDFObject* direct = root_->m_OCProperties->GetDirectObj(file_);
    if (direct && direct->GetType() == PDF_Obj_Dict) oc_ = std::make_shared<OCProperties>(file_, direct);
  } catch (const std::exception&) {
    oc_.reset();
  }
}


int Document::GetPageCount() {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.GetCount();
}

std::shared_ptr<Page> Document::GetPage(int index) {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.GetPage(index);
}

std::shared_ptr<Page> Document::GetPage_DontLoad(int index) {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.GetPage_DontLoad(index);
}

int Document::GetPageIndex(const std::shared_ptr<Page>& page) {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.GetPageIndex(page.get());
}

int Document::GetPageIndex(const PDFObjectReference* reference) {
  if (!reference) return -1;
  const auto& pages = pages_.GetPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    const PDFPage* entry = pages[i]->GetPDFPage();
    if (entry && entry->GetReference().IsEqual(reference)) return int(i);
  }
  return -1;
}

Math::Size Document::GetPageSize(int index) {
  CriticalSection::Locker lock(pagesLock_);
  const auto page = pages_.GetPage_DontLoad(index);
  return page ? page->GetSize() : Math::Size();
}

void Document::UnloadPage(int index) {
  CriticalSection::Locker lock(pagesLock_);
  const auto page = pages_.GetPage_DontLoad(index);
  if (page && !page->IsChanged()) page->Unload();
}

void Document::UnloadUniquePages() {
  // Each page is marked while the page-list lock, through which every holder
  // takes its page, shows it unheld; it is unloaded after the lock is let
  // go, where the page's lock must not wait behind the list's.
  std::vector<std::shared_ptr<Page>> unique;
  // Every mark is let go, those after a page whose unloading threw too.
  struct EndDrops {
    std::vector<std::shared_ptr<Page>>& pages;
    size_t next = 0;
    ~EndDrops() {
      for (; next < pages.size(); ++next) pages[next]->EndDropping();
    }
  } ends{unique};
  {
    CriticalSection::Locker lock(pagesLock_);
    const auto& pages = pages_.GetPages();
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i]->IsLoaded() && pages[i].use_count() == 1) {
        unique.push_back(pages[i]);
        pages[i]->MarkDropping();
      }
  }
  // Held here and by the list.
  constexpr long kListAndDropper = 2;
  for (; ends.next < unique.size(); ++ends.next) {
    unique[ends.next]->UnloadIfHeldBy(kListAndDropper);
    unique[ends.next]->EndDropping();
  }
}

std::shared_ptr<PDFActionTree> Document::GetScript(const std::wstring& name) const {
  auto it = scripts_.find(name);
  return it == scripts_.end() ? nullptr : it->second;
}

std::shared_ptr<PDFActionTree> Document::RemoveScript(const std::wstring& name) {
  auto it = scripts_.find(name);
  if (it == scripts_.end()) return nullptr;
  auto tree = std::move(it->second);
  scripts_.erase(it);
  return tree;
}

void Document::UseScripts(const std::function<void(const std::shared_ptr<PDFActionTree>&)>& f) {
  for (const auto& [name, tree] : scripts_) f(tree);
}

void Document::UseScripts(const std::function<void(std::shared_ptr<const PDFActionTree>)>& f) const {
  for (const auto& [name, tree] : scripts_) f(tree);
}

}  // namespace Core

// One open PDF document: its file, the structures read from its catalog, the
// document-wide resources, the page list and the background page loader.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/signals2.hpp>

#include "document-structure/CPDF_Root.h"
#include "document-structure/FileInfo.h"
#include "document-structure/FileReference.h"
#include "document-structure/InsertPageContext.h"
#include "document-structure/OCProperties.h"
#include "document-structure/PDFAction.h"
#include "document-structure/PDFOutlineHierarchy.h"
#include "document-structure/PDFPageLabels.h"
#include "document-structure/PDFPageTree.h"
#include "document/Annotations.h"
#include "document/PageContainer.h"
#include "document/PageLoader.h"
#include "file/LoadContext.h"
#include "file/PDFFile.h"
#include "io/CoreFile.h"
#include "resources/Repository.h"
#include "structure/edits/CriticalSection.h"
#include "util/PageRange.h"
#include "util/Geometry.h"

namespace Core {

class Annotation;
class Image;
class XObjectForm;
struct SSavedFileState;

class Document {
 public:
  // Codes of a load that fails on the file's structure.
  static constexpr int kNoCatalog = 35;
  static constexpr int kNoPages = 36;
  static constexpr int kNoPagesRoot = 44;
  static constexpr int kPagesRootNull = 45;
  static constexpr int kPagesRootNotDict = 46;
  static constexpr int kBadPageLabels = 42;
  // Codes of the page-list edits.
  static constexpr int kNotADictionary = 50;
  static constexpr int kBadPageIndex = 51;

  // What a page copied from another document takes from its source page-tree
  // entry where its own dictionary has nothing.
  struct PDFPageParentParameters {
    // Already copied into this document's file; null when none.
    std::shared_ptr<PDFObject> resources;
    Math::Rectangle mediaBox;
    Math::Rectangle cropBox;
    int rotation = -1;
  };

  Document();
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  virtual void SetModified() {}
  // True when the file may be opened: not encrypted, or a user password was
  // accepted.
  virtual bool AuthenticateUserPassword() = 0;
  // Runs on the thread that completed the load (the page loader's or the
  // caller of Page::Load), after the page's locks are released.
  virtual void NotifyPageLoaded(std::shared_ptr<Page> /*page*/) {}

  // False when cancelled or the password is not accepted; Core::Exception on
  // a malformed file.
  bool Load(const std::wstring& path, const FileInfoCtx& info, ILoadContext* context);
  bool IsLoaded() const { return loaded_; }

  int GetPageCount();
  std::shared_ptr<Page> GetPage(int index);
  std::shared_ptr<Page> GetPage_DontLoad(int index);
  int GetPageIndex(const std::shared_ptr<Page>& page);
  // Takes no lock.
  int GetPageIndex(const PDFObjectReference* reference);
  Math::Size GetPageSize(int index);
  void UnloadPage(int index);
  void UnloadUniquePages();
  // The page list's character positions, built under its lock
  // (document/CharIterator.h); stepping them later takes no lock.
  PageContainer::CharIterator CharsBegin();
  PageContainer::CharIterator CharsEnd();
  PageContainer::CharIterator CharsBegin(int page);
  PageContainer::CharIterator CharsEnd(int page);
  // With a null phrase, the character under the point; else the one nearest
  // to it in the page's first word holding the phrase.
  // PageContainer::HitTestException when nothing is hit.
  PageContainer::CharIterator HitTestChar(int page, const Math::Point& point, const std::shared_ptr<CPhrase>& phrase);
  // The page's first word that holds the phrase, at its part 0 and the
  // given symbol. PageContainer::HitTestException when no word holds it.
  PageContainer::CharIterator CharForPhrase(int page, const std::shared_ptr<CPhrase>& phrase, int symbol);

  // Page-list edits (document/PageInsertion.cpp). An anchor index is -1 or a
  // page index: the page lands right after it (first for -1); any other
  // anchor throws kBadPageIndex. Each edit fires the pages-changed signal.
  std::shared_ptr<Page> CreatePage(int index, const Math::Rectangle& mediaBox);
  // reference: a page dictionary already in this file; kNotADictionary
  // otherwise. The source document is not used.
  void InsertNewPage(Document* source, const PDFObjectReference& reference, int index,
                     const PDFPageParentParameters* parameters);
  // Copies the source's pages listed in range (in its order, repetitions
  // allowed) after the anchor. kBadPageIndex, before anything changes, for
  // an entry outside the source's pages.
  bool InsertPages(Document& source, int index, const Common::PageRange& range, InsertPageContext& progress);
  // Puts back a page that DeletePage took out; nothing for a null page or
  // one still in the list.
  void InsertPage(const std::shared_ptr<Page>& page, int index);
  // Null for an index that names no page.
  std::shared_ptr<Page> DeletePage(int index);
  // Nothing when from names no page, equals to, or to is no anchor.
  void MovePage(int from, int to);
  // A form XObject showing the source's page (content, effective resources
  // and box, turned by its rotation); null for an index that names no page.
  std::shared_ptr<XObjectForm> ImportIcon(Document& source, int index);
  // A form XObject of the image's size that draws the image over it.
  std::shared_ptr<XObjectForm> ImportIcon(const std::shared_ptr<Image>& image);
  // A new page after the anchor showing the form, which belongs to source
  // (this document or another). False when the form can't be written or
  // read back.
  bool ImportPage(Document* source, const std::shared_ptr<XObjectForm>& form, int index);
  // Appends the references of the source form's top-level fields, in the
  // form's order; nothing when the source has no form.
  void ExternalDocAcroForm(Document& source, std::vector<std::shared_ptr<PDFObjectReference>>& fields);
  // Adds to this document's form, once each, the fields of the list that
  // map copied into this file.
  void SetDocumentAcroFormFields(const PDFFile::CopyMap& map,
                                 const std::vector<std::shared_ptr<PDFObjectReference>>& fields);
  // The effective values of a source page-tree entry, its resources copied
  // into this file with map.
  PDFPageParentParameters GetPageParentParameters(const PDFPage* sourceEntry, Document& source, PDFFile::CopyMap& map);
  // Applies parameters to what the entry's dictionary does not set itself.
  static void SetPageParentParameters(PDFPage& entry, const PDFObjectDict& dictionary,
                                      const PDFPageParentParameters* parameters);

  PDFFile& GetPDFFile() { return file_; }
  const std::shared_ptr<CPDF_Root>& GetRoot() const { return root_; }
  const std::shared_ptr<Repository>& GetRepository() const { return repository_; }
  std::shared_ptr<FileInfo> GetFileInfo() const { return info_; }
  std::shared_ptr<PDFPageLabels> GetPageLabels() const { return labels_; }
  std::shared_ptr<PDFPageTree> GetPageTree() const { return tree_; }
  std::shared_ptr<AcroForm> GetAcroForm() const { return loaded_ ? form_ : nullptr; }
  std::shared_ptr<OCProperties> GetOCProperty() const { return loaded_ ? oc_ : nullptr; }
  std::shared_ptr<EmbeddedFileManager> GetEmbeddedFileManager() const { return loaded_ ? files_ : nullptr; }
  PDFOutlineHierarchy* GetOutlineHierarchy() { return outlines_; }
  const PDFOutlineHierarchy* GetOutlineHierarchy() const { return outlines_; }
  PredefinedAppStreamsMan& GetPredefinedAppStreamsMan() { return appStreams_; }
  PageLoader& GetPageLoader() { return loader_; }
  const std::wstring& GetPath() { return file_.GetFileHandle().GetFilePath(); }
  std::wstring GetPathString() { return GetPath(); }
  bool IsSecured() const;
  void Close() { file_.GetFileHandle().Close(); }
  bool Copy(const std::wstring& path) { return file_.GetFileHandle().Copy(path); }
  bool NeedsExtendedLanguagePack() const { return extendedLanguagePack_; }

  size_t GetScriptCount() const { return scripts_.size(); }
  std::shared_ptr<PDFActionTree> GetScript(const std::wstring& name) const;
  void AddScript(const std::wstring& name, std::shared_ptr<PDFActionTree> tree) { scripts_[name] = std::move(tree); }
  std::shared_ptr<PDFActionTree> RemoveScript(const std::wstring& name);
  void UseScripts(const std::function<void(const std::shared_ptr<PDFActionTree>&)>& f);
  void UseScripts(const std::function<void(std::shared_ptr<const PDFActionTree>)>& f) const;

  boost::signals2::connection ConnectChangePagesHandler(const boost::signals2::signal<void()>::slot_type& slot) {
    return pagesChanged_.connect(slot);
  }
  void OnPageLoaded(const std::shared_ptr<Page>& page) { NotifyPageLoaded(page); }
  void OnExtendedLanguagePackRequested() { extendedLanguagePack_ = true; }

  void LoadOutlineHierarchy();
  void RemoveOutlineHierarchy();

  // Saving (results: SaveResult in document/DocumentSave.h). Save writes the
  // document to path, its own or a new one, which the document then reads;
  // SaveCopy writes a copy there and stays on its own file: in full, or, for
  // a signed document, its bytes and an update, which keep the signatures.
  int Save(const std::wstring& path, bool incremental, ISaveContext* context, const FileInfoCtx& info);
  int SaveCopy(const std::wstring& path, bool incremental, ISaveContext* context, const FileInfoCtx& info);
  // Writes every changed structure into the file's objects: 0, 3 or 6.
  int CommitObjectChanges(const FileInfoCtx& info, ISaveContext* context);
  // Signs the armed signature fields into file; copy: file is a copy, whose
  // signatures leave the fields armed for the document's own file.
  bool SaveSignatures(CCore_File& file, ISaveContext* context, bool copy = false);
  bool SaveFileAttachments(ISaveContext* context);
  void SaveDocumentLevelScripts();

  boost::signals2::signal<void(std::shared_ptr<Annotation>)> m_WidgetValueChanged;
  // Outline values that failed to load and were cleared from the catalog.
  std::vector<std::shared_ptr<PDFObject>> m_ClearedOutlines;

 protected:
  // Stops the page loader and waits for its worker. A derived class that
  // overrides NotifyPageLoaded calls this first in its destructor: the
  // worker may otherwise call into a half-destroyed object.
  void StopPageLoader() { loader_.Stop(); }

 private:
  void LoadRoot();
  void LoadPagesTree();
  void LoadFileInfo(const FileInfoCtx& info);
  // False when cancelled.
  bool LoadPages(const PDFPageNode* node, ILoadContext* context, bool isRoot);
  void LoadPageLabels(int count);
  void LoadScripts();
  void LoadAcroForm();
  void LoadOCProperties();
  void CheckAnchor(int index) const;
  // Keeps page-tree elements that left the tree (deleted pages, emptied
  // nodes): pages taken out may come back, and the tree no longer owns them.
  void KeepEmptied(PDFPageNode* formerParent);
  void Reattach(PDFPageTreeElement* entry);
  // The page dictionaries of pages that DeletePage took out and someone
  // still holds: a full save writes them too, so that a page put back after
  // the save still has its content and resources.
  std::vector<PDFObjectReference> HeldTakenOutPages();
  // Save and SaveCopy: the commit, the new file written beside the
  // destination, checked and renamed over it.
  int SaveTo(const std::wstring& path, bool incremental, bool copy, ISaveContext* context, const FileInfoCtx& info);

  // The file keeps a reference to the file lock, so the lock comes first and
  // outlives it.
  CriticalSection fileLock_;
  PDFFile file_;
  bool loaded_ = false;
  std::map<std::wstring, std::shared_ptr<PDFActionTree>> scripts_;
  std::shared_ptr<Repository> repository_;
  std::shared_ptr<FileInfo> info_;
  std::shared_ptr<PDFPageLabels> labels_;
  std::shared_ptr<AcroForm> form_;
  std::shared_ptr<CPDF_Root> root_;
  std::shared_ptr<PDFPageTree> tree_;
  std::shared_ptr<OCProperties> oc_;
  PDFOutlineHierarchy* outlines_ = nullptr;
  // Hierarchies replaced by a later LoadOutlineHierarchy: callers may still
  // point into them, so they go with the document.
  std::vector<std::unique_ptr<PDFOutlineHierarchy>> outlineHierarchies_;
  // Before the pages: their destructors may still read their entries.
  std::vector<std::unique_ptr<PDFPageTreeElement>> detached_;
  std::vector<std::weak_ptr<Page>> takenOut_;
  CriticalSection pagesLock_;
  PageContainer pages_;
  PageLoader loader_;
  std::shared_ptr<EmbeddedFileManager> files_;
  PredefinedAppStreamsMan appStreams_;
  boost::signals2::signal<void()> pagesChanged_;
  // Set by page loads on the loader thread, read by any.
  std::atomic<bool> extendedLanguagePack_{false};
  boost::signals2::scoped_connection extendedCMapConnection_;
};

}  // namespace Core

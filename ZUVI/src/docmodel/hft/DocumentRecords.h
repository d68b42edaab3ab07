// The document handle and the handles that hang off it: pages, and the
// annotation, action and destination handles that documents and pages hand
// out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <boost/signals2.hpp>

#include "document-structure/Destination.h"
#include "document-structure/PDFAction.h"
#include "document/Document.h"
#include "hft/HandleRecord.h"

namespace DazedIver {

// A password callback's refusal, or three wrong passwords; its code is what
// opening the document answers.
class AuthorizationException : public std::runtime_error {
 public:
  explicit AuthorizationException(int32_t code) : std::runtime_error("Failed to authorize document"), code_(code) {}
  int32_t GetCode() const { return code_; }

 private:
  int32_t code_;
};

// A connected callback with the user data it was attached with. Two slots are
// the same when both are.
template <class Proc>
struct CallbackSlot {
  Proc proc = nullptr;
  void* data = nullptr;
  template <class... A>
  void operator()(A... args) const {
    if (proc) proc(args..., data);
  }
  bool operator==(const CallbackSlot& other) const { return proc == other.proc && data == other.data; }
};

struct DocumentLife;

}  // namespace DazedIver

struct _PDDocRec : ::DazedIver::HandleRecord, ::Core::Document {
  using _PageLoadedCb = ::DazedIver::CallbackSlot<PDPageLoadedProc>;
  using _AnnotChangedCb = ::DazedIver::CallbackSlot<PDAnnotChangedProc>;
  using _PageContentChangedCb = ::DazedIver::CallbackSlot<PDPageContentChangedProc>;
  using _PagesChangedCb = ::DazedIver::CallbackSlot<PDPagesChangedProc>;
  using _AttachmentChangedCb = ::DazedIver::CallbackSlot<PDAttachmentChangedProc>;
  using _OCConfigChangedCb = ::DazedIver::CallbackSlot<PDOCConfigChangedProc>;

  _PDDocRec();
  ~_PDDocRec() override;

  bool AuthenticateUserPassword() override;
  void NotifyPageLoaded(std::shared_ptr<::Core::Page> page) override;

  // The model raises with these; the extra argument the callbacks receive is
  // the user data of their slot.
  boost::signals2::signal<void(uint32_t)> pageLoaded;
  boost::signals2::signal<void(int32_t, uint32_t, _PDAnnotRec*)> annotChanged;
  boost::signals2::signal<void(uint32_t, const SLRectF*, uint32_t)> pageContentChanged;
  boost::signals2::signal<void(int32_t, const _PDPageRange*)> pagesChanged;
  boost::signals2::signal<void(const wchar_t*, int32_t)> attachmentChanged;
  boost::signals2::signal<void()> ocConfigChanged;

  std::atomic<bool> modified{false};
  PDPasswordProc passwordProc = nullptr;
  void* passwordProcData = nullptr;
  // Cleared before the document is destroyed; what character iterators hold.
  const std::shared_ptr<::DazedIver::DocumentLife> life;
  // Bookmark removals: each one starts a new generation, and the removed
  // items are kept until the document goes, so a handle on one can still
  // tell that its item left the outline.
  uint64_t outlineGeneration = 0;
  std::vector<std::unique_ptr<::Core::RollableAction>> removedBookmarks;

 protected:
  void Destroy() override;

 private:
  void OnWidgetValueCommitted(const std::shared_ptr<::Core::Annotation>& annotation);

  boost::signals2::scoped_connection widgetConnection_;
};

namespace DazedIver {

// What an iterator knows of its document: the document while it lives,
// cleared under the mutex before the document is destroyed. An iterator
// holds no reference, so keeping one never keeps a closed document open.
struct DocumentLife {
  std::mutex mutex;
  _PDDocRec* doc = nullptr;
};

// The document for the length of one call, or none once it is gone.
class DocHold {
 public:
  explicit DocHold(const std::weak_ptr<DocumentLife>& weak) {
    const auto life = weak.lock();
    if (!life) return;
    std::lock_guard<std::mutex> lock(life->mutex);
    if (life->doc && life->doc->TryAddRef()) doc_ = life->doc;
  }
  ~DocHold() {
    if (doc_) doc_->Release();
  }
  DocHold(const DocHold&) = delete;
  DocHold& operator=(const DocHold&) = delete;
  _PDDocRec* get() const { return doc_; }
  explicit operator bool() const { return doc_ != nullptr; }

 private:
  _PDDocRec* doc_ = nullptr;
};

}  // namespace DazedIver

struct _PDPageRec : ::DazedIver::HandleRecord {
  // A handle of no document and no page.
  _PDPageRec() = default;
  // Acquires the document.
  _PDPageRec(_PDDocRec* doc, std::shared_ptr<::Core::Page> page);
  ~_PDPageRec() override;

  _PDDocRec* doc = nullptr;
  std::shared_ptr<::Core::Page> page;
};

struct _PDAnnotRec : ::DazedIver::HandleRecord {
  _PDAnnotRec() = default;
  _PDAnnotRec(std::shared_ptr<::Core::Annotation> a, std::weak_ptr<::DazedIver::DocumentLife> l)
      : annotation(std::move(a)), life(std::move(l)) {}
  ~_PDAnnotRec() override { HoldPage(nullptr); }
  const void* ModelObject() const override { return annotation ? static_cast<const void*>(annotation.get()) : this; }

  // Keeps the page of the annotation loaded while this handle lives; the
  // page itself is not kept, so no page outlives its document.
  void HoldPage(const std::shared_ptr<::Core::Page>& p) {
    std::lock_guard<std::mutex> lock(pageMutex);
    if (const auto old = page.lock()) {
      if (old == p) return;
      old->ReleaseAnnotations();
    }
    page.reset();
    if (p) {
      p->HoldAnnotations();
      page = p;
    }
  }

  std::shared_ptr<::Core::Annotation> annotation;
  std::weak_ptr<::Core::Page> page;
  std::mutex pageMutex;
  // The annotation reads its document's file and resources; once the
  // document is gone the handle only answers that it is.
  std::weak_ptr<::DazedIver::DocumentLife> life;
};

struct _PDActionRec : ::DazedIver::HandleRecord {
  using Node = ::Core::PDFActionTree::Node;
  _PDActionRec() = default;
  _PDActionRec(std::shared_ptr<::Core::PDFActionTree> t, Node* n, std::weak_ptr<::DazedIver::DocumentLife> l)
      : tree(std::move(t)), node(n), life(std::move(l)), generation(tree ? tree->GetGeneration() : 0) {}
  // On the first top-level node of the tree, or its root when it is empty.
  _PDActionRec(std::shared_ptr<::Core::PDFActionTree> t, std::weak_ptr<::DazedIver::DocumentLife> l)
      : tree(std::move(t)), life(std::move(l)) {
    if (!tree) return;
    node = tree->GetTree().GetRoot()->first ? tree->GetTree().GetRoot()->first : tree->GetTree().GetRoot();
    generation = tree->GetGeneration();
  }
  const void* ModelObject() const override { return node ? static_cast<const void*>(node) : this; }

  std::shared_ptr<::Core::PDFActionTree> tree;
  // A node of the tree; it may leave the tree (removed, moved, cleared), so
  // it is looked for among the tree's nodes before each use.
  Node* node = nullptr;
  // The actions read their document's catalogue and file.
  std::weak_ptr<::DazedIver::DocumentLife> life;
  // The tree's generation when the node was last seen in it.
  uint64_t generation = 0;
};

struct _PDDestRec : ::DazedIver::HandleRecord {
  _PDDestRec() = default;
  explicit _PDDestRec(std::shared_ptr<::Core::CPDF_Destination> d) : destination(std::move(d)) {}
  const void* ModelObject() const override { return destination ? static_cast<const void*>(destination.get()) : this; }

  std::shared_ptr<::Core::CPDF_Destination> destination;
};

// One page of an open document: its page-tree entry joined with its loaded
// content, resources and annotations. Content is loaded on demand, on the
// caller's thread or on the document's page loader, and dropped again while
// the page is unchanged.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/signals2.hpp>

#include "document-structure/PDFPageTree.h"
#include "document/Annotations.h"
#include "document/PageContent.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "text/TextBlock.h"
#include "util/Geometry.h"
#include "util/LazySignal.h"

class ISaveContext;

namespace Core {

class Document;

class Page : public std::enable_shared_from_this<Page> {
 public:
  enum LoadState : int { NotLoaded = 0, LoadPending = 1, Loading = 2, Loaded = 3 };
  struct PixelsPerUnit {
    float x = 0;
    float y = 0;
  };
  static constexpr int m_DefaultWidth = 612;
  static constexpr int m_DefaultHeight = 792;

  Page(PDFPage* page, Document& document);
  virtual ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  void Load();
  void LoadAsync();
  void RequestLoadAsync();
  void CancelLoadAsync();
  // The caller holds the page lock. Returns whether this call completed a
  // load (the caller fires the loaded signal once it has released the lock).
  bool DoLoad();
  void Unload();
  // Dropping a page found unheld, for a save or a purge: marked first,
  // under the page-list lock where it was found, then unloaded unless it
  // has more than `holders` holders by then, then let go. A thread that
  // takes the page meanwhile and loads it waits for the unloading instead
  // of finding the content it loaded gone.
  void MarkDropping() { dropping_.fetch_add(1); }
  void UnloadIfHeldBy(long holders);
  void EndDropping() { dropping_.fetch_sub(1); }
  // While an annotation handle holds one of the page's annotations the page
  // is not unloaded: a reload would read the annotations afresh from the
  // file and an edit through the handle would be lost.
  void HoldAnnotations() { annotationHolds_.fetch_add(1); }
  void ReleaseAnnotations() { annotationHolds_.fetch_sub(1); }
  bool IsAnnotationHeld() const { return annotationHolds_.load() > 0; }
  // Likewise while a text-block handle holds one of its blocks: a reload
  // builds the blocks afresh from the file, and an edit through the handle
  // would go to a block no longer on the page.
  void HoldTextBlocks() { textBlockHolds_.fetch_add(1); }
  void ReleaseTextBlocks() { textBlockHolds_.fetch_sub(1); }
  bool IsTextBlockHeld() const { return textBlockHolds_.load() > 0; }

  bool IsLoaded() const { return state_ == Loaded; }
  bool IsLoadPending() const { return state_ == LoadPending; }
  int GetLoadState() const { return state_; }
  void SetLoadState(int state) { state_ = state; }
  bool IsChanged() const { return changed_; }
  void SetChanged(const bool& value) { changed_ = changed_ || value; }
  bool IsContentEmpty();
  // True when the content could not be read at the last load: its Contents
  // and Resources are then kept on save.
  bool IsContentFailed() const { return contentFailed_; }
  // Why it is kept as read; empty when it is not.
  const std::string& GetContentFailure() const { return contentFailure_; }

  void Save(ISaveContext* context);
  void SaveAnnots(ISaveContext* context);
  void Remove();

  PDFPage* GetPDFPage() const { return page_; }
  Document& GetDocument() const { return document_; }
  // Made at the first ask (never null).
  const std::shared_ptr<PageRepository>& GetRepository() const;
  // Whether anything has asked for the repository yet.
  bool HasRepository() const { return repositoryMade_.load(std::memory_order_acquire); }
  AnnotationsManager& GetAnnotations();
  int GetRotate() const { return page_ ? page_->GetRotate() : 0; }
  void SetRotate(int rotate) {
    if (page_) page_->SetRotate(rotate);
  }
  bool IsVisible() const { return visible_; }
  void SetVisibility(bool visible) { visible_ = visible; }

  std::shared_ptr<PageElementSequence> LockSequence_Read();
  void UnlockSequence_Read();
  std::shared_ptr<PageElementSequence> LockSequence_Write();
  void UnlockSequence_Write();
  // The sequence without its lock, for a caller that already holds it.
  const std::shared_ptr<PageElementSequence>& GetSequence_NoLock() const { return sequence_; }

  Math::Rectangle GetSingleRect() const;
  Math::Size GetUnitSize() const;
  Math::Size GetSize() const;
  Math::Size GetMillimeterSize() const;
  Math::Size GetCentimeterSize() const;
  Math::Size GetNormalizeSize() const;
  // Page space to device space at a zoom (percent) and a view rotation
  // (degrees), optionally turning by the page's own rotation first.
  Math::Matrix GetFullTransform(float zoom, int rotation, bool withPageRotation) const;
  const PixelsPerUnit& GetPixelsPerUnit() const { return pixels_; }
  void SetPixelsPerUnit(const PixelsPerUnit& pixels) { pixels_ = pixels; }

  // Moves the element to the end (front) or the start (back) of its
  // sequence, under the sequence lock.
  void MoveToFront(const std::shared_ptr<PageElement>& element);
  void MoveToBack(const std::shared_ptr<PageElement>& element);

  // Appends the sequence's inline and XObject images, in painting order,
  // looking inside nested sequences and marked content.
  static void GetImages(const std::shared_ptr<PageElementSequence>& sequence,
                        std::vector<std::shared_ptr<PageElement>>& out);

  // The text blocks: no lock of their own, the caller holds the sequence
  // lock where it needs one. Loading does not build them, so that drawing a
  // page never pays for words, lines and paragraphs: the first ask does,
  // under the exclusive sequence lock unless the asking thread holds it.
  int GetTextBlocksCount() const {
    EnsureTextBlocks();
    return int(textBlocks_.size());
  }
  // Null outside 0 ... count - 1.
  std::shared_ptr<TextBlock> GetTextBlock(int i) const;
  const std::vector<std::shared_ptr<TextBlock>>& GetTextBlocks() const {
    EnsureTextBlocks();
    return textBlocks_;
  }
  void SetTextBlocks(const std::vector<std::shared_ptr<TextBlock>>& blocks);
  // Before i; i = count appends (an index beyond appends too).
  void InsertTextBlock(int i, std::shared_ptr<TextBlock> block);
  // Nothing outside 0 ... count - 1.
  void RemoveTextBlock(int i);
  // The first block that holds the phrase; the block count when none does.
  int FindTextBlock(const std::shared_ptr<CPhrase>& phrase) const;
  // Whether the blocks of the loaded content have been built (or set).
  bool IsTextBlocksLoaded() const { return textBlocksLoaded_.load(std::memory_order_acquire); }
  void UpdateTextBlocks();
  void CreateTextBlocks_NoLock();
  static bool IsSideways(int rotation) { return (rotation / 90) - 2 * (rotation / 180) == 1; }

  std::recursive_mutex& GetPageLock() { return pageLock_; }
  // The annotations not marked as deleted, in drawing order (links, widgets,
  // markups, then those only drawn), copied under the annotation lock alone:
  // a caller may hold the page's content, whose lock a load takes under the
  // page lock.
  std::vector<std::shared_ptr<Annotation>> GetLiveAnnotations();
  // The same list's length and its entry at an index (null past its end),
  // read in place: an indexed walk over a page's annotations copies no list.
  int32_t CountLiveAnnotations();
  std::shared_ptr<Annotation> LiveAnnotationAt(int32_t index);
 private:
  const std::vector<std::shared_ptr<Annotation>>& Live_NoLock();
 public:
  // Runs f on the loaded annotation list under the annotation lock alone,
  // so that a reader copying the list never sees it change half-way; f takes
  // no page lock.
  template <class F>
  auto EditAnnotations(F f) {
    std::lock_guard<std::mutex> lock(annotationLock_);
    DoLoadAnnotations();
    return f(Annotations_NoLock().list);
  }
  boost::signals2::connection ConnectLoaded(const boost::signals2::signal<void()>::slot_type& slot) {
    return loaded_.connect(slot);
  }
  // Tells the document and the loaded signal's listeners; called after the
  // page lock is released.
  void FireLoaded();

 private:
  // Under the annotation lock.
  void DoLoadAnnotations();
  // Builds the blocks of the loaded content if nobody has yet.
  void EnsureTextBlocks() const;
  void BuildTextBlocks() const;

  LazySignal<void()> loaded_;
  bool visible_ = false;
  std::atomic<bool> changed_{false};
  mutable std::atomic<bool> textBlocksLoaded_{false};
  bool contentFailed_ = false;
  std::string contentFailure_;
  PDFPage* page_;
  // The page's resources were loaded through the document's repository and
  // are its cache's; it stays while the page does.
  std::shared_ptr<Repository> documentRepository_;
  // A long document's pages are mostly never drawn, read or edited, and an
  // empty repository costs about half a kilobyte a page: each is made when
  // first needed.
  mutable std::once_flag repositoryOnce_;
  mutable std::atomic<bool> repositoryMade_{false};
  mutable std::shared_ptr<PageRepository> repository_;
  std::shared_ptr<PageElementSequence> sequence_;
  mutable std::vector<std::shared_ptr<TextBlock>> textBlocks_;
  struct AnnotationState {
    explicit AnnotationState(PredefinedAppStreamsMan& appStreams) : list(appStreams) {}
    AnnotationsManager list;
    // The live list in order, as of the list's revision below: indexed
    // reads cost no walk while nothing changes.
    std::vector<std::shared_ptr<Annotation>> live;
    uint64_t liveRevision = 0;
    bool liveBuilt = false;
  };
  // Made at the first ask, under the annotation lock.
  AnnotationState& Annotations_NoLock();
  // A long document's pages mostly never show or edit an annotation, and an
  // empty list with its live copy is a third of what a page holds: both
  // wait for the first ask. Guarded by the annotation lock.
  std::unique_ptr<AnnotationState> annotations_;
  PixelsPerUnit pixels_;
  std::atomic<int> state_{NotLoaded};
  std::atomic<int> dropping_{0};
  std::atomic<int> annotationHolds_{0};
  std::atomic<int> textBlockHolds_{0};
  std::recursive_mutex pageLock_;
  std::mutex annotationLock_;
  mutable std::shared_mutex sequenceLock_;
  // Taken after the sequence lock, never before it: one builder at a time
  // among threads that already hold the sequence.
  mutable std::mutex textBuildLock_;
  Document& document_;
};

}  // namespace Core

// The comments list's model: the threads of a page's markup annotations
// (a comment with its replies nested under it), the list's rows, and the
// data source that builds the rows for a document on background threads
// and reports its progress to observers.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "notice-hub/NotificationCenter.h"
#include "pk/Graphics.h"
#include "pk/OutlineView.h"
#include "ui/AnnotCommandContext.h"
#include "ui/SideBarNodes.h"
#include "ui/WindowKitApi.h"

namespace UI {

class PDFDocumentViewController;

// ---- Threads of one page ----

// One annotation of a thread, named by its index on its page; the tree owns
// no document handles.
struct WINDOW_KIT_API MarkupAnnotationPresenter {
  uint32_t annotIndex = kNoAnnotIndex;
  std::vector<std::shared_ptr<MarkupAnnotationPresenter>> replies;
};

using MarkupAnnotationThreads = std::vector<MarkupAnnotationPresenter>;

// The page's threads in page order. None for a page without annotations;
// empty for a page whose annotations are no markups. A reply whose parent
// cannot be reached (another page's, or one that is no markup) is left out
// with whatever replies to it; replies that loop are listed nowhere. Other
// failures throw ServiceObjectException and give nothing of the page.
WINDOW_KIT_API std::optional<MarkupAnnotationThreads> _CollectMarkupAnnotationFromPage(
    const SODetails::BasicServiceObjectPtr<BLDocument>& document, unsigned int pageIndex);

// The readers that turn one annotation into a row; each throws
// ServiceObjectException on failure (code 3 for an empty handle).
WINDOW_KIT_API AnnotWrapper _GetAnnotation(const ZUVI::Page& page, unsigned long index);
// Empty when the annotation replies to none.
WINDOW_KIT_API AnnotWrapper _GetReplyTo(const AnnotWrapper& annot);
WINDOW_KIT_API uint32_t _GetAnnotationIndex(const ZUVI::Page& page, const AnnotWrapper& annot);
// Ends at the first null character.
WINDOW_KIT_API std::u16string _GetAnnotContents(const AnnotWrapper& annot);
WINDOW_KIT_API uint32_t _GetAnnotSubtypeAtom(const AnnotWrapper& annot);
// The normalised rectangle: x, y the lower corner, width and height >= 0.
WINDOW_KIT_API pk::Rect _GetAnnotRect(const AnnotWrapper& annot);
// Caption key and icon name of a subtype, with the sticky note's as the
// fallback.
WINDOW_KIT_API std::string _CaptionKeyByAnnotType(uint32_t subtypeAtom);
WINDOW_KIT_API std::string _NodeImageByAnnotType(uint32_t subtypeAtom);
// The atom of one of the eighteen subtype names the list knows (0xFFFFFFFF
// for any other name).
WINDOW_KIT_API uint32_t _SubtypeAtom(const std::string& name);

// The images the list shows beside its rows.
inline constexpr const char* kCommentsListPageImage = "comments-list-comment-page";
inline constexpr const char* kCommentsListNoteImage = "comments-list-comment-note";

// ---- Rows ----

class WINDOW_KIT_API CommentsListNode : public BasePageNode {
 public:
  // The root: no page, no annotation.
  static ui::Ref<CommentsListNode> init();
  // A page of 0xFFFFFFFF throws ServiceObjectException code 3 "Bad param".
  static ui::Ref<CommentsListNode> initWithTitle(const std::u16string& title, pk::Image* icon, uint32_t annotIndex,
                                                 uint32_t page, pk::Rect aRect);

  bool isMarkupAnnotationNode() const { return annotIndex_ != kNoAnnotIndex; }
  uint32_t annotIndex() const { return annotIndex_; }
  pk::Rect aRect() const { return aRect_; }
  const std::optional<std::string>& localizingCaptionKey() const { return captionKey_; }
  void setLocalizingCaptionKey(std::optional<std::string> key) { captionKey_ = std::move(key); }
  const std::u16string& contentString() const { return content_; }
  void setContentString(const std::u16string& text) { content_ = text; }
  // The caption's text followed by the content, or the content alone
  // without a caption key.
  void localizeTitle();
  // Depth first under the page's row, the first hit winning; null for an
  // invalid page or index, or a page without a row.
  CommentsListNode* getChildAtPage(uint32_t page, uint32_t annotIndex) const;

  // The null rectangle of page rows.
  static constexpr pk::Rect kNullRect{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}, {0, 0}};

 protected:
  CommentsListNode();

 private:
  uint32_t annotIndex_ = kNoAnnotIndex;
  pk::Rect aRect_ = kNullRect;
  std::optional<std::string> captionKey_;
  std::u16string content_;
};

// ---- Data source ----

inline constexpr const char* kOnUpdateItemsOnPage = "onUpdateItemsOnPage:";
inline constexpr const char* kOnUpdateItemsCommentsListDataStarted = "onUpdateItemsCommentsListDataStarted";
inline constexpr const char* kOnUpdateItemsCommentsListDataFinished = "onUpdateItemsCommentsListDataFinished";
inline constexpr const char* kOnReloadData = "onReloadData";
inline constexpr const char* kOnStartProgress = "onStartProgress:";
inline constexpr const char* kOnUpdateProgress = "onUpdateProgress:";
inline constexpr const char* kOnStopProgress = "onStopProgress";
WINDOW_KIT_API const ui::Protocol* CommentsListDataSourceDelegateProtocol();
WINDOW_KIT_API const ui::Protocol* CommentsListProgressBarDelegateProtocol();

// The notices travel as invocations whose argument (at index 2), when there
// is one, is an int64_t: the page count or the index of the page being read.
// Observers hear them on the building thread.
class WINDOW_KIT_API CommentsListDataSource : public pk::OutlineViewDataSource,
                                             public std::enable_shared_from_this<CommentsListDataSource> {
 public:
  // Null for a null controller. The controller is read on the main thread
  // only: here and in refreshDocument.
  static std::shared_ptr<CommentsListDataSource> initWithPdfViewController(PDFDocumentViewController* controller);
  // A list of the document alone, for callers without a window.
  static std::shared_ptr<CommentsListDataSource> initWithDocument(SODetails::BasicServiceObjectPtr<BLDocument> document);
  ~CommentsListDataSource() override;

  // Main thread: takes the controller's document again (none when it has
  // no document loaded).
  void refreshDocument();
  // Any thread: the list forgets its document; builds end at the next page.
  void forgetDocument();

  // pk::OutlineViewDataSource, each under the tree's lock.
  long NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) override;
  ui::Object* ChildOfItem(pk::OutlineView*, long index, ui::Object* item) override;
  bool IsItemExpandable(pk::OutlineView*, ui::Object* item) override;
  std::u16string ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*, ui::Object* item) override;

  // Building, on the caller's thread; one build or update at a time.
  void updateListDataTree(bool rebuild);
  void updateNodeOnPage(uint32_t pageIndex);

  // Look-ups, which never throw.
  uint32_t getAnnotIndex(const AnnotWrapper& annot, uint32_t pageIndex);
  AnnotWrapper getAnnot(uint32_t annotIndex, uint32_t pageIndex);
  // Refreshes the contents of the annotation's row; false without a row.
  bool setContextForAnnot(_PDAnnotRec* annot, uint32_t pageIndex);

  // Titles: localize re-titles every row, resetTitles the comment rows
  // (its caller holds accessToBaseLock).
  void localize();
  void resetTitles();

  ui::Ref<CommentsListNode> rootNode() const;
  PDFDocumentViewController* pdfViewController() const { return controller_; }
  std::recursive_mutex& accessToBaseLock() { return baseLock_; }
  // Observers of both protocols; safe on any thread.
  void addObserver(ui::Object* observer);
  void removeObserver(ui::Object* observer);
  bool cancelUpdateItemsCommentsList() const { return cancel_.load(); }
  void setCancelUpdateItemsCommentsList(bool cancel) { cancel_.store(cancel); }
  bool _CancelUpdateItemsCommentsList();
  void _SetCancelUpdateItemsCommentsList(bool cancel);

  static constexpr char16_t kLineSeparator = u'\u2028';
  static constexpr const char* kPageCaptionKey = "CommentsPageCaption";
  static constexpr const char* kReplyCaptionKey = "CommentsReplyCaption";

 protected:
  explicit CommentsListDataSource(PDFDocumentViewController* controller);

 private:
  using DocumentPtr = SODetails::BasicServiceObjectPtr<BLDocument>;
  void _LockUpdateItemsComments();
  void _UnlockUpdateItemsComments();
  void _CreateTree();
  ui::Ref<CommentsListNode> _CreatePageNode(uint32_t pageIndex);
  ui::Ref<CommentsListNode> _CreateCommentsNode(uint32_t pageIndex, const MarkupAnnotationPresenter& thread);
  bool _FillPageNode(CommentsListNode* pageNode, const MarkupAnnotationThreads& threads, uint32_t pageIndex);
  void _UpdateTitleNode(BaseNode* node);
  void _localizeTitles(BaseNode* node);
  void _addChild(CommentsListNode* pageNode);
  void _removePageNodeAt(uint32_t pageIndex);
  void _insertWithRaplecePageNode(CommentsListNode* pageNode, uint32_t pageIndex);
  // Empty when the list has no document.
  DocumentPtr _documentRef();
  pk::Image* _iconNamed(const std::string& name) const;
  void _notify(const ui::Protocol* protocol, const char* selector, std::optional<int64_t> argument = std::nullopt);

  PDFDocumentViewController* controller_ = nullptr;
  ui::Ref<CommentsListNode> root_;
  // Images are looked up on the main thread when the list is made: the
  // builds run elsewhere.
  std::vector<std::pair<std::string, ui::Ref<pk::Image>>> icons_;
  ui::NotificationCenter* center_ = nullptr;
  std::mutex centerLock_;
  std::mutex updateLock_;
  std::mutex cancelLock_;
  std::atomic<bool> cancel_{false};
  std::recursive_mutex baseLock_;
  std::mutex documentLock_;
  DocumentPtr document_;
};

}  // namespace UI

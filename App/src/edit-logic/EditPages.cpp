// The undoable page commands: rotate, delete and move pages, give pages a
// size, and replace pages by blank pages, by copies of open pages or by the
// pages of another file. Each keeps the page objects it takes out, so that
// undo and redo put the very same pages back.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLService.h"
#include "bl/BasicCommandImpl.h"
#include "bl/DocManager.h"
#include "bl/PageCommands.h"
#include "EditPages.h"
#include "bl/internal/PagesCmdCommon.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/locale/Translate.h"
#include "task/TaskController.h"

namespace edit_logic {
namespace {

using PagesCmdCommon::PageStatesHolder;
using PagesCmdCommon::ProgressMonitorProxy;
using PagesCmdCommon::ProgressProxy;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
// The commands hold their document weakly, so Do and Undo can find it closed and answer with this
// code.
constexpr int32_t kDocumentGone = SOResult::kFailed;
constexpr int32_t kNoSourceDocument = PDResultOpenFailed;
// A page goes in after its target, so -1 means before the first page. The insert calls reach the
// same value by themselves: index 0 minus 1 is -1.
constexpr int32_t kFront = -1;
constexpr int32_t kQuarterTurn = 90;
constexpr int32_t kFullTurn = 360;
// Pages changed where they stand: the views lay them out anew.
constexpr int32_t kPagesRotated = 3;
constexpr int32_t kPagesResized = 4;
constexpr unsigned long kOneRect = 1;

// Thrown from the constructors, so a command with unusable parameters never comes into being and
// Do need not test them again.
[[noreturn]] void BadParam(const char* function, int line) {
  throw ServiceObjectException(SOResult::kInvalidArgument, kBadParam, function, kSourceFile, line);
}

// Turns a result code into an exception, for steps after which the command must not go on.
void ThrowResult(int32_t code, const char* function) {
  if (code != SOResult::kOk) throw ServiceObjectException(code, L"", function, kSourceFile, __LINE__);
}

std::wstring Text(const wchar_t* id) { return localization::Translate(id); }

unsigned PageCountOf(BLDocument* document) {
  unsigned n = 0;
  document->GetNumPages(&n);
  return n;
}

ZUVI::Page PageOf(BLDocument* document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

_PDDocRec* PDDocOf(BLDocument* document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  return doc;
}

// The cast back is valid because the commands store nothing but a BLDocument in a WeakDocument.
// Gives an empty pointer once the document is gone.
Ptr<BLDocument> Lock(const WeakDocument& weak) {
  const auto held = weak.Lock();
  return Ptr<BLDocument>(static_cast<BLDocument*>(held.get()));
}

// The range points into the list and copies nothing. It is good only while the list lives and
// keeps its storage, so it must be taken anew after the list is refilled.
_PDPageRange RangeOf(std::vector<uint32_t>& list) { return _PDPageRange{list.data(), static_cast<uint32_t>(list.size())}; }

// The listed indexes below n, in the given order; `once` drops repeats.
std::vector<uint32_t> Below(const uint32_t* pages, uint32_t count, unsigned n, bool once) {
  std::vector<uint32_t> kept;
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = pages[i];
    // The bound is tested first, so an index past the end never enters seen. With n = 6 the list
    // 5, 2, 2, 9 becomes 5, 2 when once is set, and 5, 2, 2 when it is not.
    if (index >= n || (once && !seen.insert(index).second)) continue;
    kept.push_back(index);
  }
  return kept;
}

void NotifyPagesChanged(BLDocument* document, int32_t operation, std::vector<uint32_t>& pages) {
  const _PDPageRange range = RangeOf(pages);
  ZUVI_DOC(PDDocNotifyPagesChanged)(PDDocOf(document), operation, &range);
}

// Every page is drawn anew: its size or orientation changed.
void RedrawPages(BLDocument* document, const std::vector<uint32_t>& pages) {
  // The set visits a repeated index once, so no page is reported twice.
  for (uint32_t index : std::set<uint32_t>(pages.begin(), pages.end())) {
    SLRectF box{};
    ZUVI_DOC(PDPageGetMediaBox)(PageOf(document, index).get(), &box);
    document->NotifyPageContentChanged(index, &box, kOneRect);
  }
}

}  // namespace

// The page objects are fetched before the deletion, while the indexes still name the right pages.
// kept_ is sorted by these old indexes, and Undo depends on that order.
int PagesDeleter::Do() {
  const auto document = Lock(document_);
  if (!document) return kDocumentGone;
  for (uint32_t index : pages_) kept_[index] = PageOf(document.get(), index);
  const _PDPageRange range = RangeOf(pages_);
  document->DeletePages(&range, nullptr, nullptr);
  return SOResult::kOk;
}

// With pages 2 and 5 deleted, page 2 goes in after 1 and then page 5 after 4. In the other order,
// 5 would go in while page 2 was still absent, and end up one place too far on once 2 returned.
int PagesDeleter::Undo() {
  const auto document = Lock(document_);
  if (!document) return kDocumentGone;
  _PDDocRec* doc = PDDocOf(document.get());
  // Lowest first: every page lands at its old index again.
  for (const auto& [index, page] : kept_) ZUVI_DOC(PDDocInsertPage)(doc, page.get(), static_cast<int32_t>(index) - 1);
  kept_.clear();
  const _PDPageRange range = RangeOf(pages_);
  ZUVI_DOC(PDDocNotifyPagesChanged)(doc, PDPagesInserted, &range);
  return SOResult::kOk;
}

namespace {

// The shape of the three replace commands: the new pages go in after the
// last page to replace, then the replaced pages go; undo brings those back
// and takes the new pages out, keeping them for a redo.
constexpr const wchar_t kReplacing[] = L"Replacing pages...";
constexpr const wchar_t kReplaced[] = L"Pages have been replaced.";
constexpr const wchar_t kCancelingReplace[] = L"Canceling replace pages...";
constexpr const wchar_t kReplaceCanceled[] = L"Replace pages has been canceled.";

// Shared state of the replace commands. While the replaced pages are in the document, the new ones
// stand at highest_ + 1 to highest_ + made_; each step is ordered so that this holds when they are
// inserted or taken out. For example, replacing pages 2 and 4 by three new ones puts these at 5, 6
// and 7, and after the deletion they stand at 3, 4 and 5.
class ReplaceScheme {
 protected:
  // The new pages, made by MAKE the first time (it sets made_) and put back
  // on a redo, then the replaced pages taken out. A first run that made no
  // pages takes none out.
  template <class Make>
  int DoReplace(TaskController* controller, Make make) {
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(kReplacing));
    // MAKE runs until an Undo has taken pages out and set redo_; from then on the very pages that
    // were removed return. MAKE must set made_ to the number it inserted, because Undo relies on
    // it.
    if (!redo_) {
      if (const int32_t r = make(document.get()); r != SOResult::kOk || !made_) return r;
    } else {
      PutNewPagesBack(document.get());
    }
    // Deleting after inserting keeps the replaced indexes valid, as the new pages stand behind
    // them, and the document never runs out of pages even when all of them are replaced.
    ThrowResult(deleter_.Do(), "Do");
    progress.SetText(Text(kReplaced));
    return SOResult::kOk;
  }

  int UndoReplace(TaskController* controller) {
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    // A first run that put nothing in took nothing out either.
    if (!redo_ && !made_) return SOResult::kOk;
    // The replaced pages have to return first: only then do the new ones stand behind highest_
    // again. In the example of pages 2 and 4, the new pages move from 3, 4 and 5 back to 5, 6 and
    // 7, where TakeNewPagesOut looks for them.
    ThrowResult(deleter_.Undo(), "Undo");
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(kCancelingReplace));
    TakeNewPagesOut(document.get(), controller);
    progress.SetText(Text(kReplaceCanceled));
    return SOResult::kOk;
  }

  // The pages to replace below the page count; their maximum.
  void SetUp(const Ptr<BLDocument>& document, const uint32_t* pages, uint32_t count) {
    // Held weakly, so a command waiting for undo or redo does not keep the document open.
    document_ = WeakDocument(static_cast<ServiceObject*>(document.get()));
    replaced_ = Below(pages, count, PageCountOf(document.get()), false);
    // An empty list has no maximum to read, so highest_ falls back to 0.
    highest_ = replaced_.empty() ? 0 : *std::max_element(replaced_.begin(), replaced_.end());
    deleter_.Init(document, RangeOf(replaced_));
  }
  // Puts the new pages that Undo kept back after the page at the highest
  // replaced index.
  void PutNewPagesBack(BLDocument* document) {
    _PDDocRec* doc = PDDocOf(document);
    std::vector<uint32_t> back;
    // The map runs from the lowest index up, so each page finds its predecessor in place: 5, 6 and
    // 7 go in after 4, 5 and 6. This must happen before the replaced pages are deleted, as the
    // indexes count them.
    for (auto& [index, page] : keptNew_) {
      ZUVI_DOC(PDDocInsertPage)(doc, page.get(), static_cast<int32_t>(index) - 1);
      back.push_back(index);
    }
    keptNew_.clear();
    // Views are told once for the whole batch, and not at all when nothing came back.
    if (!back.empty()) NotifyPagesChanged(document, PDPagesInserted, back);
  }
  // Keeps and takes out the pages this command put in: none when its first
  // run made none.
  void TakeNewPagesOut(BLDocument* document, TaskController* controller) {
    std::vector<uint32_t> out;
    // With highest_ 4 and made_ 3 this visits 5, 6 and 7; with made_ 0 it does not run. The pages
    // are stored before the deletion below, after which their indexes would name others.
    for (uint32_t j = highest_ + 1; j <= highest_ + made_; ++j) {
      keptNew_[j] = PageOf(document, j);
      out.push_back(j);
    }
    if (!out.empty()) {
      ProgressMonitorProxy monitor(controller);
      const _PDPageRange range = RangeOf(out);
      document->DeletePages(&range, monitor.Monitor(), monitor.Data());
    }
    // From now on DoReplace puts the kept pages back and no longer calls MAKE.
    redo_ = true;
  }

  WeakDocument document_;
  std::vector<uint32_t> replaced_;
  uint32_t highest_ = 0;
  // The pages the first run put in; the count Undo takes out.
  uint32_t made_ = 0;
  // Set by the first Undo that takes pages out and never reset, so it separates the first run from
  // later ones.
  bool redo_ = false;
  // The new pages by the index they return to; filled by Undo and emptied by the next Do.
  std::map<uint32_t, ZUVI::Page> keptNew_;
  PagesDeleter deleter_;
};

// Gives every listed page the same absolute rotation; the angle is not added to the one a page
// has. The earlier angles are therefore saved page by page, since Undo could not work them out
// from the new one.
class RotatePagesImpl : public BLBasicCommandImpl<RotatePagesImpl> {
 public:
  explicit RotatePagesImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("RotatePagesImpl", __LINE__);
    record_ = *static_cast<const _RotatePagesCtx*>(params->params);
    if (!record_.pages || !record_.pageCount || !record_.document) BadParam("RotatePagesImpl", __LINE__);
    // /Rotate holds quarter turns only; other angles make files that
    // viewers show differently.
    if (record_.rotate % kQuarterTurn != 0) BadParam("RotatePagesImpl", __LINE__);
    // Brings the angle into 0 to 270. In C++ the remainder keeps the sign, so -90 stays -90,
    // becomes 270 after the addition, and the last remainder leaves it; 450 gives 90, 180 and 360
    // make 540 and then 180.
    record_.rotate = ((record_.rotate % kFullTurn) + kFullTurn) % kFullTurn;
    document_ = WeakDocument(static_cast<ServiceObject*>(record_.document));
    pageList_ = Below(record_.pages, record_.pageCount, PageCountOf(record_.document), true);
    // The copied record still points at the caller's array, which need not outlive the
    // constructor, so it is turned to the command's own filtered list.
    record_.pages = pageList_.data();
    record_.pageCount = static_cast<uint32_t>(pageList_.size());
    pageStates_ = std::make_shared<PageStatesHolder>(Ptr<BLDocument>(record_.document), pageList_.data(),
                                                     record_.pageCount);
  }

  int Do(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Rotating pages..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    // The states are stored before SetStates and before the first page changes, so that the last
    // step of Undo can restore what was there.
    pageStates_->StoreStates();
    pageStates_->SetStates(true);
    progress.rangeMin = 0;
    progress.rangeMax = record_.pageCount;
    for (uint32_t k = 0; k < pageList_.size(); ++k) {
      const ZUVI::Page page = PageOf(document.get(), pageList_[k]);
      int32_t before = 0;
      ZUVI_DOC(PDPageGetRotate)(page.get(), &before);
      // Saved before the new angle is set, and on every run, because Undo empties the map.
      savedRotations_[pageList_[k]] = before;
      ZUVI_DOC(PDPageSetRotate)(page.get(), record_.rotate);
      progress.SetIndex(k);
    }
    Finish(document.get());
    progress.SetText(Text(L"Pages have been rotated."));
    return SOResult::kOk;
  }

  int Undo(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Canceling rotate pages..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    progress.rangeMin = 0;
    progress.rangeMax = record_.pageCount;
    for (uint32_t k = 0; k < pageList_.size(); ++k) {
      const auto saved = savedRotations_.find(pageList_[k]);
      ZUVI_DOC(PDPageSetRotate)(PageOf(document.get(), pageList_[k]).get(),
                               saved == savedRotations_.end() ? 0 : saved->second);
      progress.SetIndex(k);
    }
    savedRotations_.clear();
    Finish(document.get());
    pageStates_->RestoreStates();
    progress.SetText(Text(L"Rotate pages has been canceled."));
    return SOResult::kOk;
  }

 private:
  // Shared by Do and Undo: going back is a change too, so both notify, redraw and mark the
  // document modified. If no listed page was in range, the modified mark is left alone.
  void Finish(BLDocument* document) {
    NotifyPagesChanged(document, kPagesRotated, pageList_);
    RedrawPages(document, pageList_);
    if (!pageList_.empty()) document->SetModified(true);
  }

  _RotatePagesCtx record_{};
  WeakDocument document_;
  std::map<uint32_t, int32_t> savedRotations_;
  std::shared_ptr<PageStatesHolder> pageStates_;
  std::vector<uint32_t> pageList_;
};

class DeletePagesImpl : public BLBasicCommandImpl<DeletePagesImpl> {
 public:
  explicit DeletePagesImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("DeletePagesImpl", __LINE__);
    record_ = *static_cast<const _DeletePagesCtx*>(params->params);
    if (!record_.pages || !record_.pageCount || !record_.document) BadParam("DeletePagesImpl", __LINE__);
    const unsigned n = PageCountOf(record_.document);
    // Repeats have to go before the size is compared with the page count: in a document of 3 pages
    // the list 0, 0, 1 would otherwise have 3 entries and be refused, though page 2 stays.
    pageList_ = Below(record_.pages, record_.pageCount, n, true);
    // A document keeps at least one page.
    if (n && pageList_.size() == n) BadParam("DeletePagesImpl", __LINE__);
    record_.pages = pageList_.data();
    record_.pageCount = static_cast<uint32_t>(pageList_.size());
    document_ = WeakDocument(static_cast<ServiceObject*>(record_.document));
  }

  int Do(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Removing pages..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    // Fetched before the deletion; afterwards the same indexes would name other pages, and Undo
    // would have nothing to put back.
    for (uint32_t index : pageList_) keptPages_[index] = PageOf(document.get(), index);
    ProgressMonitorProxy monitor(controller);
    const _PDPageRange range = RangeOf(pageList_);
    document->DeletePages(&range, monitor.Monitor(), monitor.Data());
    progress.SetText(Text(L"Pages have been removed."));
    return SOResult::kOk;
  }

  int Undo(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Canceling remove pages..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    _PDDocRec* doc = PDDocOf(document.get());
    progress.rangeMin = 0;
    progress.rangeMax = static_cast<uint32_t>(keptPages_.size());
    uint32_t k = 0;
    // Runs from the lowest old index up, so the pages before each one are already complete. Page 0
    // goes in after -1, at the front.
    for (const auto& [index, page] : keptPages_) {
      ZUVI_DOC(PDDocInsertPage)(doc, page.get(), static_cast<int32_t>(index) - 1);
      progress.SetIndex(k++);
    }
    keptPages_.clear();
    NotifyPagesChanged(document.get(), PDPagesInserted, pageList_);
    progress.SetText(Text(L"Remove pages has been canceled."));
    return SOResult::kOk;
  }

 private:
  _DeletePagesCtx record_{};
  WeakDocument document_;
  std::map<uint32_t, ZUVI::Page> keptPages_;
  std::vector<uint32_t> pageList_;
};

// Gathers the listed pages behind the target page in the order given. The pages are moved one at a
// time, and every move shifts others, so Do keeps the waiting indexes up to date and logs each
// move for Undo.
class MovePagesImpl : public BLBasicCommandImpl<MovePagesImpl> {
 public:
  // Both numbers are indexes as they stood right before that single move, not positions in the
  // document before the command. They are therefore meaningful only when replayed in reverse.
  struct MovePageInfo {
    int32_t page;
    int32_t target;
  };

  explicit MovePagesImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("MovePagesImpl", __LINE__);
    record_ = *static_cast<const _MovePagesCtx*>(params->params);
    if (!record_.document) BadParam("MovePagesImpl", __LINE__);
    const unsigned n = PageCountOf(record_.document);
    if (!record_.pages || !record_.pageCount) BadParam("MovePagesImpl", __LINE__);
    // The sign is tested before the cast, since -1 is allowed here but would turn into a huge
    // unsigned number.
    if (record_.target < kFront || (record_.target >= 0 && static_cast<unsigned>(record_.target) >= n))
      BadParam("MovePagesImpl", __LINE__);
    // The target page stays where it is: the others gather around it.
    for (uint32_t index : Below(record_.pages, record_.pageCount, n, true))
      if (static_cast<int32_t>(index) != record_.target) pageList_.push_back(index);
    record_.pages = pageList_.data();
    record_.pageCount = static_cast<uint32_t>(pageList_.size());
    document_ = WeakDocument(static_cast<ServiceObject*>(record_.document));
  }

  int Do(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Moving pages..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    _PDDocRec* doc = PDDocOf(document.get());
    moves_.clear();
    // A working copy: its indexes are rewritten as pages move, while pageList_ keeps the given
    // ones for a later redo.
    std::deque<int32_t> queue(pageList_.begin(), pageList_.end());
    int32_t t = record_.target;
    while (!queue.empty()) {
      const int32_t p = queue.front();
      queue.pop_front();
      moves_.push_back({p, t});
      MoveOne(doc, t, p, controller);
      // Follows the shift the move caused. Moving a page down the document pulls those between it
      // and the target one place back; moving it up pushes them one place on. With pages A to F,
      // target 4 and the list 1, 2: B moves behind E, giving A C D E B F, and the waiting 2
      // becomes 1, where C now stands.
      for (int32_t& x : queue) {
        if (x < t && x > p)
          --x;
        else if (x >= t && x < p)
          ++x;
      }
      // Keeps t on the page just moved, so the next one goes behind it. A page from behind the
      // target lands at t + 1; one from before it lands at t itself, because the target slid back
      // by one. In the example t stays 4, and C lands behind B: A D E B C F.
      if (p > t) ++t;
    }
    progress.SetText(Text(L"Pages have been moved."));
    return SOResult::kOk;
  }

  int Undo(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Canceling move pages..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    _PDDocRec* doc = PDDocOf(document.get());
    // The last move is undone first, so each logged pair meets the page order it was written for.
    // now is where the page landed: a move of page 5 behind 1 put it at 2, a move of page 1 behind
    // 4 put it at 4.
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
      const int32_t now = it->target < it->page ? it->target + 1 : it->target;
      // The target is chosen so that the page lands at its earlier index. From 4 back to 1 it goes
      // behind page 0; from 2 back to 5 it goes behind the page now at 5, because that one slides
      // to 4 as the page leaves.
      MoveOne(doc, it->target >= it->page ? it->page - 1 : it->page, now, controller);
    }
    moves_.clear();
    progress.SetText(Text(L"Move pages has been canceled."));
    return SOResult::kOk;
  }

 private:
  // Moves a single page behind the target. A failure is thrown, which ends the run at once: later
  // moves are computed on the assumption that this one took place.
  static void MoveOne(_PDDocRec* doc, int32_t target, int32_t page, TaskController* controller) {
    uint32_t index = static_cast<uint32_t>(page);
    const _PDPageRange range{&index, 1};
    ProgressMonitorProxy monitor(controller);
    ThrowResult(ZUVI_DOC(PDDocMovePages)(doc, target, &range, monitor.Monitor(), monitor.Data()), "MovePagesImpl");
  }

  _MovePagesCtx record_{};
  WeakDocument document_;
  std::vector<uint32_t> pageList_;
  std::vector<MovePageInfo> moves_;
};

// Sets one box as both media and crop box of every listed page. The two can differ beforehand, so
// they are saved separately.
class PagesSizeImpl : public BLBasicCommandImpl<PagesSizeImpl> {
 public:
  explicit PagesSizeImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("PagesSizeImpl", __LINE__);
    record_ = *static_cast<const PagesSizeParams*>(params->params);
    if (!record_.document) BadParam("PagesSizeImpl", __LINE__);
    const unsigned n = PageCountOf(record_.document);
    if (!record_.pages.indexes || !record_.pages.count) BadParam("PagesSizeImpl", __LINE__);
    kept_ = Below(record_.pages.indexes, record_.pages.count, n, true);
    record_.pages = RangeOf(kept_);
    document_ = WeakDocument(static_cast<ServiceObject*>(record_.document));
    pageStates_ = std::make_shared<PageStatesHolder>(Ptr<BLDocument>(record_.document), kept_.data(),
                                                     record_.pages.count);
  }

  int Do(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Changing pages size..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    pageStates_->StoreStates();
    pageStates_->SetStates(true);
    progress.rangeMin = 0;
    progress.rangeMax = static_cast<uint32_t>(kept_.size());
    for (uint32_t p = 0; p < kept_.size(); ++p) {
      const ZUVI::Page page = PageOf(document.get(), kept_[p]);
      // The subscript creates the entry and the getter writes the old box into it. Both boxes must
      // be read before either is set.
      ZUVI_DOC(PDPageGetMediaBox)(page.get(), &media_[kept_[p]]);
      ZUVI_DOC(PDPageGetCropBox)(page.get(), &crop_[kept_[p]]);
      // A crop box counts only as far as it lies within the media box, so changing one alone could
      // leave a page showing a different size.
      ZUVI_DOC(PDPageSetMediaBox)(page.get(), &record_.box);
      ZUVI_DOC(PDPageSetCropBox)(page.get(), &record_.box);
      progress.SetIndex(p);
    }
    Finish(document.get());
    progress.SetText(Text(L"Pages size have been changed."));
    return SOResult::kOk;
  }

  int Undo(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(Text(L"Canceling change pages size..."));
    const auto document = Lock(document_);
    if (!document) return kDocumentGone;
    progress.rangeMin = 0;
    progress.rangeMax = static_cast<uint32_t>(kept_.size());
    for (uint32_t p = 0; p < kept_.size(); ++p) {
      const ZUVI::Page page = PageOf(document.get(), kept_[p]);
      // Reads the entries Do wrote for this same list, so each subscript finds a saved box.
      ZUVI_DOC(PDPageSetMediaBox)(page.get(), &media_[kept_[p]]);
      ZUVI_DOC(PDPageSetCropBox)(page.get(), &crop_[kept_[p]]);
      progress.SetIndex(p);
    }
    media_.clear();
    crop_.clear();
    Finish(document.get());
    pageStates_->RestoreStates();
    progress.SetText(Text(L"Change pages size has been canceled."));
    return SOResult::kOk;
  }

 private:
  void Finish(BLDocument* document) {
    NotifyPagesChanged(document, kPagesResized, kept_);
    RedrawPages(document, kept_);
    if (!kept_.empty()) document->SetModified(true);
  }

  PagesSizeParams record_{};
  WeakDocument document_;
  std::map<uint32_t, SLRectF> crop_;
  std::map<uint32_t, SLRectF> media_;
  std::vector<uint32_t> kept_;
  std::shared_ptr<PageStatesHolder> pageStates_;
};

class ReplaceBlankPagesImpl : public BLBasicCommandImpl<ReplaceBlankPagesImpl>, ReplaceScheme {
 public:
  explicit ReplaceBlankPagesImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("ReplaceBlankPagesImpl", __LINE__);
    record_ = *static_cast<const ReplaceBlankPagesParams*>(params->params);
    if (!record_.pages.indexes || !record_.pages.count) BadParam("ReplaceBlankPagesImpl", __LINE__);
    // Without a document the command is still built, but document_ stays empty, and Do and Undo
    // then answer kDocumentGone.
    if (!record_.document) return;
    SetUp(Ptr<BLDocument>(record_.document), record_.pages.indexes, record_.pages.count);
    record_.pages = RangeOf(replaced_);
  }

  int Do(TaskController* controller) {
    return DoReplace(controller, [this](BLDocument* document) {
      // The blank pages go in behind the highest replaced page. A count of 0 leaves made_ at 0,
      // and DoReplace then deletes nothing.
      document->CreatePages(highest_, record_.count, &record_.rect);
      made_ = record_.count;
      return SOResult::kOk;
    });
  }

  int Undo(TaskController* controller) { return UndoReplace(controller); }

 private:
  ReplaceBlankPagesParams record_{};
};

class ReplaceDuplicatePagesImpl : public BLBasicCommandImpl<ReplaceDuplicatePagesImpl>, ReplaceScheme {
 public:
  explicit ReplaceDuplicatePagesImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("ReplaceDuplicatePagesImpl", __LINE__);
    record_ = *static_cast<const ReplaceDuplicatePagesParams*>(params->params);
    if (!record_.sourcePages.indexes || !record_.sourcePages.count || !record_.pages.indexes || !record_.pages.count)
      BadParam("ReplaceDuplicatePagesImpl", __LINE__);
    // Without a source the pages would go and nothing take their place.
    if (!record_.source) BadParam("ReplaceDuplicatePagesImpl", __LINE__);
    source_ = Ptr<BLDocument>(record_.source);
    if (!record_.document) return;
    const unsigned n = PageCountOf(record_.document);
    sourcePages_ = Below(record_.sourcePages.indexes, record_.sourcePages.count, n, false);
    record_.sourcePages = RangeOf(sourcePages_);
    SetUp(Ptr<BLDocument>(record_.document), record_.pages.indexes, record_.pages.count);
    record_.pages = RangeOf(replaced_);
  }

  int Do(TaskController* controller) {
    return DoReplace(controller, [this, controller](BLDocument* document) {
      // Moving the source into a local lets go of it when the first run ends. A redo after an undo
      // puts kept pages back and has no need of it.
      const Ptr<BLDocument> source = std::move(source_);
      ProgressMonitorProxy monitor(controller);
      document->InsertPages(highest_, PDDocOf(source.get()), &record_.sourcePages, monitor.Monitor(), monitor.Data());
      made_ = static_cast<uint32_t>(sourcePages_.size());
      return SOResult::kOk;
    });
  }

  int Undo(TaskController* controller) { return UndoReplace(controller); }

 private:
  ReplaceDuplicatePagesParams record_{};
  Ptr<BLDocument> source_;
  std::vector<uint32_t> sourcePages_;
};

class ReplacePagesFromFileImpl : public BLBasicCommandImpl<ReplacePagesFromFileImpl>, ReplaceScheme {
 public:
  explicit ReplacePagesFromFileImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params) BadParam("ReplacePagesFromFileImpl", __LINE__);
    record_ = *static_cast<const ReplacePagesFromFileParams*>(params->params);
    if (!record_.sourcePages.indexes || !record_.sourcePages.count || !record_.pages.indexes || !record_.pages.count)
      BadParam("ReplacePagesFromFileImpl", __LINE__);
    // The path is copied because the file is opened in the first Do, when the caller's string may
    // be gone; the record is then pointed at the copy. A null path becomes an empty one.
    path_ = record_.path ? record_.path : L"";
    record_.path = path_.c_str();
    if (!record_.document) return;
    if (record_.source) source_ = Ptr<BLDocument>(record_.source);
    sourcePages_.assign(record_.sourcePages.indexes, record_.sourcePages.indexes + record_.sourcePages.count);
    record_.sourcePages = RangeOf(sourcePages_);
    SetUp(Ptr<BLDocument>(record_.document), record_.pages.indexes, record_.pages.count);
    record_.pages = RangeOf(replaced_);
  }

  int Do(TaskController* controller) {
    return DoReplace(controller, [this, controller](BLDocument* document) { return InsertFromSource(document, controller); });
  }

  int Undo(TaskController* controller) { return UndoReplace(controller); }

 private:
  int32_t InsertFromSource(BLDocument* document, TaskController* controller) {
    auto hub = SP::GetServiceAs<BLService>("BLService");
    // Without the hub, or the manager below, nothing is inserted: made_ stays 0, so DoReplace
    // returns kOk and keeps the pages that were to be replaced.
    if (!hub) return SOResult::kOk;
    BLDocManager* rawManager = nullptr;
    hub->GetDocManager(&rawManager);
    const auto manager = Ptr<BLDocManager>::Attach(rawManager);
    if (!manager) return SOResult::kOk;
    // A document handed in by the caller is preferred; the file is opened only without one. Either
    // way the reference ends with this function.
    Ptr<BLDocument> source = std::move(source_);
    if (!source) {
      BLDocument* opened = nullptr;
      const _BLDocManagerOpenDocumentExCtx ctx{path_.c_str(), L"", BLDocOpen_NoProgress, nullptr, nullptr, &opened,
                                               nullptr};
      manager->OpenDocumentEx(&ctx);
      source = Ptr<BLDocument>::Attach(opened);
      // Returned before anything is inserted, so DoReplace passes the code on and the document
      // stays as it was.
      if (!source) return kNoSourceDocument;
    }
    const unsigned count = PageCountOf(source.get());
    // The full list can be made only now that the source is open: 3 pages give 0, 1, 2. The range
    // is taken again because refilling the list may have moved its storage and has changed its
    // length.
    if (record_.allSourcePages) {
      sourcePages_.clear();
      for (uint32_t i = 0; i < count; ++i) sourcePages_.push_back(i);
      record_.sourcePages = RangeOf(sourcePages_);
    }
    ProgressMonitorProxy monitor(controller);
    document->InsertPages(highest_, PDDocOf(source.get()), &record_.sourcePages, monitor.Monitor(), monitor.Data());
    // Taken from the final list, after allSourcePages may have replaced it, as Undo removes
    // exactly this many pages.
    made_ = static_cast<uint32_t>(sourcePages_.size());
    return SOResult::kOk;
  }

  ReplacePagesFromFileParams record_{};
  std::wstring path_;
  Ptr<BLDocument> source_;
  std::vector<uint32_t> sourcePages_;
};

}  // namespace
}  // namespace edit_logic

// Linked at the head of the list one after the other.
using namespace edit_logic;
// Ties each class to the name callers ask for it by, so a changed string breaks them without a
// compile error. The macros stand at global scope, and the using directive above makes the classes
// visible there.
ORLO_AUTOREG_COMMAND(DeletePagesImpl, "DeletePages")
ORLO_AUTOREG_COMMAND(RotatePagesImpl, "RotatePages")
ORLO_AUTOREG_COMMAND(MovePagesImpl, "MovePages")
ORLO_AUTOREG_COMMAND(PagesSizeImpl, "PagesSize")
ORLO_AUTOREG_COMMAND(ReplaceBlankPagesImpl, "ReplaceBlankPages")
ORLO_AUTOREG_COMMAND(ReplaceDuplicatePagesImpl, "ReplaceDuplicatePages")
ORLO_AUTOREG_COMMAND(ReplacePagesFromFileImpl, "ReplacePagesFromFile")

// The pop-up note's manager: opens the note of the annotation the document
// view asks for, keeps it in step with the document's annotations, saves
// the edited text through the pop-up change command and carries out the
// note's buttons through the review manager.
#include <cstdio>
#include <cwchar>
#include <string>

#include "PopUpNote.h"
#include "ReviewCommands.h"
#include "ReviewPanel.h"
#include "ZUVI/Page.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "support-proxy/atom_of.h"
#include "ui/CommandManagerMac.h"
#include "ui/DocumentViewController.h"
#include "ui/DocumentScrollView.h"
#include "ui/MainWindowController.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/comments-panel/PopUpManager.cpp";
constexpr int32_t kNotInitializedCode = 2;
constexpr int32_t kCompareOk = 0;
// Of the operations the document reports, onAnnotChanged acts on these two alone; an event with
// another code passes through it without effect.
constexpr PDAnnotOperation kAnnotDeleted = 1;
constexpr PDAnnotOperation kAnnotChanged = 2;
const uint32_t kPopupChangeCommandAtom = SL::AtomOf("CommandPopupAnnotationChange");

// The line comes from the caller's __LINE__, so the exception points at the failed check and not
// at this helper.
[[noreturn]] void NotInitialized(const char* method, int line) {
  throw ServiceObjectException(kNotInitializedCode, L"Not initialized", method, kSourceFile, line);
}

}  // namespace

// Only a date whose six fields are all zero counts as missing and gives an empty string. The
// seconds take part in that test but are not shown. Month 3, day 5, year 2024, 9 hours and 7
// minutes gives "03/05/2024, 09:07". The text is plain ASCII, so copying it char by char into
// UTF-16 is enough.
std::u16string FormatPopUpDate(const SLDateTime& d) {
  if (d.year == 0 && d.month == 0 && d.day == 0 && d.hour == 0 && d.minute == 0 && d.second == 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.2d/%.2d/%d, %.2d:%.2d", int(d.month), int(d.day), int(d.year), int(d.hour),
                int(d.minute));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The flag is cleared before anything is torn down: the event handlers hold it weakly and test it
// before they touch the manager, so an event that arrives during the teardown is dropped. The
// subscriptions go next, while the controller still exists.
AnnotationPopUpManager::~AnnotationPopUpManager() {
  *alive_ = false;
  unsubscribe();
  deinitialize();
}

// Can be called again: the position is reset each time, but the controller is built only when
// there is none, so a call after deinitialize makes a new one.
void AnnotationPopUpManager::initialize() {
  currentAnnotIndex_ = currentPage_ = kPopUpNone;
  if (!controller_) {
    controller_ = AnnotationPopUpPanelController::Create();
    controller_->initialize();
    controller_->setPopUpPanelControllerDelegate(this);
  }
}

void AnnotationPopUpManager::deinitialize() {
  if (controller_) {
    controller_->closePopUp();
    // The controller keeps a plain pointer to this manager and is reference counted, so the
    // pointer is cleared before our reference is dropped.
    controller_->setPopUpPanelControllerDelegate(nullptr);
    controller_->deinitialize();
    controller_ = nullptr;
  }
  getContentView_ = nullptr;
}

void AnnotationPopUpManager::subscribeAnnotsEventsWithPdfViewController(PDFDocumentViewController* controller) {
  // Checked before the old subscriptions are touched, so a null controller leaves them in place.
  if (!controller) NotInitialized("-[AnnotationPopUpManager subscribeAnnotsEventsWithPdfViewController:]", __LINE__);
  std::weak_ptr<bool> alive = alive_;
  // Each old subscription is dropped before the new source is looked up. If the document or the
  // view is already gone, the member stays empty and does not go on listening to the previous one.
  annotChanged_.reset();
  if (auto document = controller->getDocumentWeak())
    annotChanged_ = document->SubscribeEvent_OnAnnotChanged(
        [this, alive](PDAnnotOperation operation, unsigned page, _PDAnnotRec* annot) {
          const AnnotWrapper held(annot, false);
          // Both tests are needed: the lock fails once the flag itself is gone, and the value is
          // false while the destructor is still running.
          if (auto live = alive.lock(); live && *live) onAnnotChanged(operation, page, held.get());
        });
  showPopup_.reset();
  focusAnnot_.reset();
  if (auto view = controller->getDocumentViewWeak()) {
    showPopup_ = view->SubscribeEvent_OnShowPopupAnnotation([this, alive](PopupAnnotationContext* context) {
      const ContextPtr held(context);
      if (auto live = alive.lock(); live && *live) onShowPopupAnnotation(held.get());
    });
    focusAnnot_ = view->SubscribeEvent_OnInputHandleFocusAnnot([this, alive](unsigned page, _PDAnnotRec* annot) {
      const AnnotWrapper held(annot, false);
      if (auto live = alive.lock(); live && *live) onInputHandleFocusAnnot(page, held.get());
    });
  }
}

void AnnotationPopUpManager::unsubscribe() {
  showPopup_.reset();
  annotChanged_.reset();
  focusAnnot_.reset();
}

// Changes the flag only. An open note keeps the buttons and the text field it was opened with,
// because BuildAndOpen copies the flag into the record; saving and deleting ask Locked() again at
// the time of the press.
void AnnotationPopUpManager::setLockEditMode(bool locked) {
  std::lock_guard<std::mutex> hold(accessToEditMode_);
  editModeIsLocked_ = locked;
}

bool AnnotationPopUpManager::Locked() {
  std::lock_guard<std::mutex> hold(accessToEditMode_);
  return editModeIsLocked_;
}

// ---- showing ----

void AnnotationPopUpManager::onShowPopupAnnotation(PopupAnnotationContext* c) {
  try {
    if (context_ && controller_ && controller_->popUpIsOpend()) {
      bool same = false;
      const int32_t code = context_->Compare(c, &same);
      // Only a comparison that succeeds and finds a different context replaces the open note. A
      // failed comparison counts as the same note and leaves it alone, unless the note was closed
      // in the meantime.
      if (code == kCompareOk && !same) {
        if (controller_->popUpIsOpend()) controller_->closePopUp();
        Show(c);
      } else if (!controller_->popUpIsOpend()) {
        Show(c);
      }
      return;
    }
    Show(c);
  } catch (const ServiceObjectException&) {
    // The note stays as it was.
  }
}

void AnnotationPopUpManager::Show(PopupAnnotationContext* c) {
  // Asked again from inside an operation that holds the note (a delete
  // whose command moves the focus): the lock is not recursive.
  std::unique_lock<std::mutex> hold(accessToAnnot_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  try {
    // Stored before the build because BuildAndOpen, CurrentContext and Contents take no context
    // argument and read this member.
    context_ = ContextPtr(c);
    BuildAndOpen();
  } catch (const pk::Exception&) {
  }
}

// The main window's controller is found as the next responder of the view's window. A missing link
// anywhere on the way, or a hidden left bar, gives 0.
double AnnotationPopUpManager::LeftOffset(pk::View* view) const {
  pk::Window* window = view ? view->GetWindow() : nullptr;
  auto* main = window ? dynamic_cast<MainWindowController*>(window->NextResponder()) : nullptr;
  MainSplitView* split = main ? main->getMainSplitView() : nullptr;
  if (!split || !split->isSideTabBarVisible(MainSplitView::kLeft)) return 0;
  pk::View* bar = split->getSubView(MainSplitView::kLeft);
  return bar ? bar->Frame().size.width : 0;
}

AnnotCommandContext AnnotationPopUpManager::CurrentContext() const {
  AnnotCommandContext current;
  if (!context_) return current;
  _PDAnnotRec* annot = nullptr;
  // An annotation or page received through an out pointer is wrapped with true, one handed in as
  // an argument with false; keep to this when adding calls. The annotation and the page index are
  // fetched separately, so either can be missing from the result, and callers test for the
  // annotation.
  if (context_->GetAnnotation(&annot) == 0 && annot) current.annot = AnnotWrapper(annot, true);
  unsigned page = kPopUpNone;
  if (context_->GetPageIndex(&page) == 0) current.pageIndex = page;
  return current;
}

std::u16string AnnotationPopUpManager::Contents() const {
  if (!context_) return {};
  _PDAnnotRec* raw = nullptr;
  if (context_->GetAnnotation(&raw) != 0 || !raw) return {};
  const AnnotWrapper annot(raw, true);
  uint32_t length = 0;
  // The first call passes no buffer and only asks for the length, so "buffer too small" is the
  // expected answer here and other failures are thrown.
  const int32_t asked = ZUVI_DOC(PDAnnotGetContents)(annot.get(), nullptr, 0, &length);
  // Empty contents fit the empty buffer, and the call says so.
  if (asked == PDResultOK && length == 0) return {};
  if (asked != PDResultBufferTooSmall)
    throw ServiceObjectException(asked, L"", "-[AnnotationPopUpManager _getContents]", kSourceFile, __LINE__);
  if (length == 0) return {};
  // One character more than asked for keeps the text terminated whether or not the length counts
  // the terminator. The resize then cuts at the first null: if 6 is reported for "Hello" with its
  // terminator, the buffer holds 7 and the result 5.
  std::wstring buffer(size_t(length) + 1, L'\0');
  uint32_t copied = 0;
  if (ZUVI_DOC(PDAnnotGetContents)(annot.get(), buffer.data(), length, &copied) != PDResultOK) return {};
  buffer.resize(std::wcslen(buffer.c_str()));
  return WindowKitUtf16FromWide(buffer);
}

void AnnotationPopUpManager::BuildAndOpen() {
  if (!controller_ || !context_) return;
  currentAnnotIndex_ = currentPage_ = kPopUpNone;
  AnnotationPopUpPanelContext record;
  if (getContentView_) {
    // If the content view is missing or of another type, the record gets no draw view, and
    // openPopUpWithContext returns without showing a note when it has none.
    auto* scroll = dynamic_cast<PDFDocumentScrollView*>(getContentView_());
    if (scroll) {
      record.pdfDrawView = scroll->DrawView();
      record.leftOffset = LeftOffset(record.pdfDrawView);
    }
  }
  // The results of these getters are not checked; the starting values stand in when nothing is
  // written: the cursor at 0, 0, a zero date that formats to an empty string, and an empty title.
  SLPointI cursor{0, 0};
  context_->GetCursorPosition(&cursor);
  record.cursorPos = {double(cursor.x), double(cursor.y)};
  SLDateTime date{};
  context_->GetCreationDate(&date);
  record.date = FormatPopUpDate(date);
  const wchar_t* title = nullptr;
  context_->GetTitle(&title);
  record.title = title ? WindowKitUtf16FromWide(title) : std::u16string();
  record.contents = Contents();
  record.lockEditMode = Locked();
  if (delegate_) {
    const AnnotCommandContext current = CurrentContext();
    BLDocument* rawDocument = nullptr;
    uint32_t index = kPopUpNone;
    if (context_->GetDocument(&rawDocument) == 0 && rawDocument) {
      const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(rawDocument);
      _PDPageRec* rawPage = nullptr;
      document->GetPage(current.pageIndex, &rawPage);
      const ZUVI::Page page(rawPage, true);
      int32_t found = -1;
      if (page && current.annot && ZUVI_DOC(PDPageGetAnnotIndex)(page.get(), current.annot.get(), &found) == PDResultOK &&
          found >= 0)
        index = uint32_t(found);
    }
    // onAnnotChanged compares the page of an event with currentPage_. Without a delegate it stays
    // kPopUpNone.
    currentAnnotIndex_ = index;
    currentPage_ = current.pageIndex;
    const AnnotCommandContext prev = delegate_->getPreviousAnnot(&current);
    const AnnotCommandContext next = delegate_->getNextAnnot(&current);
    // A neighbour must lie in the button's direction, so a delegate that wraps round or returns
    // the current annotation does not enable it. With the current one on page 3 at index 4, a
    // previous one on page 2 is accepted by page alone, one on page 5 is refused, and on page 3
    // index 2 passes while 4 and 6 do not.
    record.previousEnabled = prev.annot && prev.pageIndex != kPopUpNone && prev.pageIndex <= current.pageIndex;
    record.nextEnabled = next.annot && next.pageIndex != kPopUpNone && next.pageIndex >= current.pageIndex;
    // Any failure gives kPopUpNone, which the checks below treat as no neighbour, so the button is
    // disabled.
    auto indexOf = [&](const AnnotCommandContext& other) {
      BLDocument* raw = nullptr;
      if (context_->GetDocument(&raw) != 0 || !raw) return kPopUpNone;
      const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
      _PDPageRec* rawPage = nullptr;
      document->GetPage(other.pageIndex, &rawPage);
      const ZUVI::Page page(rawPage, true);
      int32_t found = -1;
      if (!page || ZUVI_DOC(PDPageGetAnnotIndex)(page.get(), other.annot.get(), &found) != PDResultOK || found < 0)
        return kPopUpNone;
      return uint32_t(found);
    };
    if (record.previousEnabled && prev.pageIndex == current.pageIndex) {
      const uint32_t p = indexOf(prev);
      record.previousEnabled = index != kPopUpNone && p != kPopUpNone && p < index;
    }
    if (record.nextEnabled && next.pageIndex == current.pageIndex) {
      const uint32_t n = indexOf(next);
      record.nextEnabled = index != kPopUpNone && n != kPopUpNone && index < n;
    }
  }
  unsigned color = 0;
  context_->GetColor(&color);
  // A value of 0 means no colour, and the record's colour is left unset. Any other colour is made
  // opaque, whatever alpha the conversion gave.
  if (color != 0) {
    pk::Color made = colorWithPDColorValue(color);
    made.alpha = 1.0;
    record.color = made;
  }
  controller_->openPopUpWithContext(std::move(record));
}

// ---- saving and the buttons ----

void AnnotationPopUpManager::Save() {
  // Takes no lock itself; both callers, onPressSaveContext and Step, hold accessToAnnot_.
  if (Locked() || !context_) return;
  const std::u16string text = controller_ ? controller_->getContentString() : std::u16string();
  // Compared with what the document holds now, so closing or stepping without an edit runs no
  // command.
  if (text == Contents()) return;
  PopupAnnotationChangeParam param{text, context_};
  pk::View* view = getContentView_ ? getContentView_() : nullptr;
  if (!view) NotInitialized("-[AnnotationPopUpManager onPressSaveContext]", __LINE__);
  CommandManagerMac* manager = GetCommandManagerForView(view);
  if (!manager) NotInitialized("-[AnnotationPopUpManager onPressSaveContext]", __LINE__);
  manager->ExecuteCommandByClassName(kPopupChangeCommandAtom, &param);
}

void AnnotationPopUpManager::onPressSaveContext() {
  // A save asked for while a delete or a step holds the note (its command
  // drops the focus, which closes with saving) is left to that operation.
  std::unique_lock<std::mutex> hold(accessToAnnot_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  try {
    Save();
  } catch (const pk::Exception&) {
  }
}

void AnnotationPopUpManager::Close(bool save) {
  if (!controller_ || !controller_->popUpIsOpend()) return;
  // Saving comes first because it needs context_ and the typed text. An exception that leaves the
  // save skips the lines below, so the note stays open with its context.
  if (save) onPressSaveContext();
  controller_->closePopUp();
  context_ = nullptr;
  currentAnnotIndex_ = currentPage_ = kPopUpNone;
}

void AnnotationPopUpManager::onClosePress() { Close(true); }

void AnnotationPopUpManager::onDeletePress() {
  if (Locked()) return;
  {
    std::unique_lock<std::mutex> hold(accessToAnnot_);
    try {
      if (delegate_ && context_) {
        // The local copy keeps its own hold on the annotation until the delegate returns, even if
        // an event drops context_ during the delete.
        AnnotCommandContext current = CurrentContext();
        delegate_->onDeleteAnnot(&current);
      }
    } catch (const pk::Exception&) {
    }
    context_ = nullptr;
  }
  // Closed through the controller and not through Close(true), as there is no annotation left to
  // save the text to.
  if (controller_) controller_->closePopUp();
  currentAnnotIndex_ = currentPage_ = kPopUpNone;
}

void AnnotationPopUpManager::Step(bool forward) {
  {
    std::unique_lock<std::mutex> hold(accessToAnnot_);
    try {
      Save();
      if (controller_) controller_->clear();
    } catch (const pk::Exception&) {
    }
  }
  // Tested after the save, since a delete event raised meanwhile clears context_. The lock has
  // been released by now, because a Show set off by the move gives up if it finds it taken.
  if (!delegate_ || !context_) return;
  const AnnotCommandContext current = CurrentContext();
  const bool moved = forward ? delegate_->go2NextAnnot(&current) : delegate_->go2PreviousAnnot(&current);
  if (!moved && controller_) controller_->closePopUp();
}

void AnnotationPopUpManager::onNextAnnotationPress() { Step(true); }
void AnnotationPopUpManager::onPreviousAnnotationPress() { Step(false); }

void AnnotationPopUpManager::onReplyPress() {
  if (delegate_) delegate_->addReply2Annot();
}

// ---- the document's events ----

void AnnotationPopUpManager::onAnnotChanged(PDAnnotOperation operation, uint32_t pageIndex, _PDAnnotRec* annot) {
  const bool open = controller_ && controller_->popUpIsOpend();
  if (operation == kAnnotChanged) {
    if (!context_ || pageIndex != currentPage_ || !open) return;
    const AnnotCommandContext current = CurrentContext();
    // A change to the shown annotation reloads the note's text from the document. A change to
    // another one on the same page moves to that one through the delegate; changes on other pages
    // were dropped above.
    if (current.annot && annot && ZUVI_DOC(PDAnnotEqual)(current.annot.get(), annot)) {
      controller_->setContentString(Contents());
    } else if (delegate_) {
      AnnotCommandContext changed;
      changed.pageIndex = pageIndex;
      changed.annot = AnnotWrapper(annot, false);
      delegate_->go2Annot(&changed);
    }
  } else if (operation == kAnnotDeleted && open) {
    // The context is dropped and saving is turned off so that nothing is written to a deleted
    // annotation. Close still works, as it looks only at the controller.
    context_ = nullptr;
    Close(false);
  }
}

void AnnotationPopUpManager::onInputHandleFocusAnnot(uint32_t pageIndex, _PDAnnotRec* annot) {
  // Focus on nothing closes the note, with saving. The call goes through the controller because
  // its Forward catches a ServiceObjectException from the save, which would otherwise reach the
  // view that raised the event. Focus on another annotation does nothing here.
  if ((pageIndex == kPopUpNone || !annot) && controller_ && controller_->popUpIsOpend()) controller_->onClosePress(nullptr);
}

}  // namespace UI

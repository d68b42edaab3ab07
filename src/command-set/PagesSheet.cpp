// Edit > Pages…: one sheet for the page operations of the document in the
// window. The user picks an operation, the pages (numbers from 1; none: the
// page in view) and its argument; the operation runs as one undoable
// command of the document, and a refusal is shown in a message box. New
// pages go after the first listed page, or in front for the page "0".
// The tasks that write new files into a folder run on the task pool with
// the save's spinner over the window; what they end with is told after.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppDialogs.h"
#include "PagesSheetBackground.h"
#include "PagesSheetInput.h"
#include "PagesSheetTasks.h"
#include "SpinningProgress.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"
#include "bl/FontHost.h"
#include "bl/InsertPageCommands.h"
#include "bl/PageCommands.h"
#include "pk/Event.h"
#include "pk/Responder.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui-command-base/CommandBase.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

// Shows the sheet, checks the answer and hands it to one of three runners. The answer's operation
// is an index into one joined title list: the Operation values, then the background keys, then the
// task keys, so the order in which titles are added decides which runner is called. The typed
// pages become a list of indices once, before the dispatch. Page operations fill a record and pass
// it to the document's Do by atom, background operations go to RunBackgroundOperation, and tasks
// stay marked as running until their finish callback clears the mark and stops the spinner.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using pages_sheet::ParseInteger;
using pages_sheet::ParsePages;
using pages_sheet::ParsePageSize;

// The values are positions in the sheet's list and must keep the order of kOperationKeys.
// kOperationCount, here 12, is also the index of the first background operation.
enum Operation {
  kDelete,
  kRotate,
  kMove,
  kReplaceBlank,
  kReplaceDuplicate,
  kReplaceFromFile,
  kPageSize,
  kInsertBlank,
  kInsertFromFile,
  kDuplicate,
  kAddNumbers,
  kRemoveNumbers,
  kOperationCount
};

// These counts set both how many titles the sheet offers and which answers kAddNumbers accepts:
// formats 0 to 5 and positions 0 to 7.
constexpr int kNumberFormats = 6;
constexpr int kNumberPositions = 8;
// Page numbers are written 10 points high in black.
constexpr float kNumberSize = 10;
constexpr uint32_t kNumberColor = 0x000000;
constexpr uint32_t kFirstNumber = 1;
// More blank pages than this at once is a slip of the keyboard, not a
// document anyone means to make.
constexpr int32_t kMostBlankPages = 10000;

// Indexed by Operation. A key left out would still compile and leave a null pointer at the end, so
// add one with each new value.
constexpr const char* kOperationKeys[kOperationCount] = {
    "PagesSheetDeleteOperation",       "PagesSheetRotateOperation",          "PagesSheetMoveOperation",
    "PagesSheetReplaceBlankOperation", "PagesSheetReplaceDuplicateOperation", "PagesSheetReplaceFromFileOperation",
    "PagesSheetPageSizeOperation",     "PagesSheetInsertBlankOperation",     "PagesSheetInsertFromFileOperation",
    "PagesSheetDuplicateOperation",    "PagesSheetAddNumbersOperation",      "PagesSheetRemoveNumbersOperation"};

// Builds the keys by appending the index to the stem: a count of 6 reads PagesSheetNumberFormat0
// to PagesSheetNumberFormat5.
std::vector<std::u16string> Titles(const char* stem, int count) {
  std::vector<std::u16string> titles;
  for (int k = 0; k < count; ++k) titles.push_back(LocalizedText(stem + std::to_string(k)));
  return titles;
}

// kMove is not listed although it can also target the front: it takes its destination from the
// argument, not from the pages field.
bool InsertsPages(int operation) {
  return operation == kInsertBlank || operation == kInsertFromFile || operation == kDuplicate;
}

// The pages field of an insertion may name the front as "0".
bool NamesTheFront(const std::u16string& text) {
  // Only spaces and tabs are trimmed, so " 0 " matches while "00" and "0,1" do not. Blank text
  // gives npos and returns false before substr is reached.
  const auto first = text.find_first_not_of(u" \t");
  const auto last = text.find_last_not_of(u" \t");
  return first != std::u16string::npos && text.substr(first, last - first + 1) == u"0";
}

using SL::AtomOf;

void Tell(const std::string& key, const std::u16string& detail = u"") {
  const std::u16string text = LocalizedText(key) + detail;
  app_dialogs::ShowMessage(&text);
}

// The members track only a running file task. Page and background operations go through static
// functions and leave no state here.
class CommandShowPagesSheet : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto document = _getDocumentPtr();
    const auto view = _getDocumentViewPtr();
    if (!document || !view) return {};
    std::vector<std::u16string> titles;
    for (const char* key : kOperationKeys) titles.push_back(LocalizedText(key));
    // The background and margin operations follow the page operations.
    for (const char* key : pages_sheet::BackgroundOperationKeys()) titles.push_back(LocalizedText(key));
    // Then the tasks that write new files.
    for (const char* key : pages_sheet::TaskOperationKeys()) titles.push_back(LocalizedText(key));
    std::vector<std::u16string> imageFormats;
    for (const char* key : pages_sheet::ImageFormatKeys()) imageFormats.push_back(LocalizedText(key));
    const app_dialogs::PagesAnswer answer =
        app_dialogs::AskPages(titles, Titles("PagesSheetNumberFormat", kNumberFormats),
                              Titles("PagesSheetNumberPosition", kNumberPositions), imageFormats);
    if (!answer.accepted || answer.operation < 0 || size_t(answer.operation) >= titles.size()) return {};
    // Read after the sheet has closed, so the typed pages are checked against the page count at
    // that moment.
    unsigned count = 0;
    document->GetNumPages(&count);
    unsigned focus = 0;
    view->GetFocusPage(&focus);
    // "0" means the front only for insertions; for other operations it goes to ParsePages like any
    // text. For the front the list stays empty on purpose.
    const bool front = InsertsPages(answer.operation) && NamesTheFront(answer.pages);
    auto pages = front ? std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{}) : ParsePages(answer.pages, count);
    if (!pages) {
      Tell("PageRangeInvalidMessage");
      return {};
    }
    // From here on the list is empty only when front is set. Run relies on this when it calls
    // pages.front().
    if (pages->empty() && !front) pages->push_back(focus);
    // The larger range is tested first: indices from firstTask on are tasks, those from 12 up to
    // it are background operations, and the rest are Operation values.
    const size_t firstTask = size_t(kOperationCount) + pages_sheet::BackgroundOperationKeys().size();
    try {
      if (size_t(answer.operation) >= firstTask) {
        RunTask(size_t(answer.operation) - firstTask, document.get(), *pages, answer);
        return {};
      }
      if (answer.operation >= kOperationCount) {
        RunBackground(size_t(answer.operation - kOperationCount), document.get(), *pages, answer.argument);
        return {};
      }
      const Choice choice{static_cast<Operation>(answer.operation), front, focus, answer.numberFormat,
                          answer.numberPosition};
      if (!Run(choice, document.get(), *pages, answer.argument, count)) Tell("PagesSheetArgumentInvalidMessage");
    } catch (const ServiceObjectException& e) {
      // The code is plain ASCII digits, so widening it char by char is correct; code 2 is shown as
      // " (2)".
      const std::string code = std::to_string(e.GetCode());
      Tell("PagesSheetRefusedMessage", u" (" + std::u16string(code.begin(), code.end()) + u")");
    }
    return {};
  }

 private:
  // One task at a time for this command: a second request while one is running only beeps.
  void RunTask(size_t which, BLDocument* document, const std::vector<uint32_t>& pages,
               const app_dialogs::PagesAnswer& answer) {
    if (running_) {
      pk::Application::Shared()->Beep();
      return;
    }
    const pages_sheet::TaskChoice choice{which,         pages, answer.argument, answer.folder, answer.imageFormat,
                                         answer.openFolder};
    // The finish may outlive the command; it finds it through the weak
    // reference only while the command lives.
    std::weak_ptr<bool> alive = alive_;
    // Set before the start, not after: if the finish ran before StartTask returned, a later
    // assignment would leave the command busy for good.
    running_ = true;
    pages_sheet::TaskOutcome outcome = pages_sheet::TaskOutcome::kStarted;
    try {
      outcome = pages_sheet::StartTask(choice, document, [this, alive](const std::u16string& tell) {
        if (!alive.lock()) return;
        running_ = false;
        if (spinner_) {
          // The local reference keeps the spinner alive while StopModal runs. The spinner is
          // stopped before the message is shown.
          const ui::Ref<SpinningProgress> spinner = std::move(spinner_);
          spinner->StopModal();
        }
        if (!tell.empty()) app_dialogs::ShowMessage(&tell);
      });
    } catch (...) {
      // No task is running after a throw, so the mark is cleared before the exception goes on to
      // ExecuteCommandWithParam, which shows its code.
      running_ = false;
      throw;
    }
    // Each refusal clears running_ itself and returns, so only a started task reaches ShowSpinner.
    switch (outcome) {
      case pages_sheet::TaskOutcome::kStarted:
        break;
      case pages_sheet::TaskOutcome::kBadArgument:
        running_ = false;
        Tell("PagesSheetArgumentInvalidMessage");
        return;
      case pages_sheet::TaskOutcome::kBadPages:
        running_ = false;
        Tell("PageRangeInvalidMessage");
        return;
      case pages_sheet::TaskOutcome::kNoFolder:
        running_ = false;
        Tell("PagesSheetFolderMissingMessage");
        return;
    }
    ShowSpinner();
  }

  // The save's spinner over the document area until the task has ended.
  void ShowSpinner() {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    pk::View* view = controller ? static_cast<pk::View*>(controller->getPDFDocumentView()) : nullptr;
    // The task may have ended already, its finish waiting on the main queue.
    if (!view || !running_) return;
    pk::View* area = view->Superview() ? view->Superview() : view;
    const pk::Rect frame = area->Frame();
    // The centre of the area in its superview's coordinates, which is why the superview does the
    // conversion. A frame at (100, 50) of size 800 by 600 gives (500, 350).
    pk::Point point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    if (pk::View* outer = area->Superview()) point = outer->ConvertPointToView(point, nullptr);
    // The member is set before the modal run so that the finish can find the spinner and stop it.
    // The local reference keeps it alive if the finish empties the member meanwhile.
    spinner_ = SpinningProgress::Create();
    const ui::Ref<SpinningProgress> spinner = spinner_;
    spinner->RunModalForWindow(view->GetWindow(), view, point);
  }

  // Only its lifetime counts; the value is not read. The command holds the one lasting strong
  // reference, so the finish's weak reference expires with the command. Do not hand out strong
  // copies.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool running_ = false;
  ui::Ref<SpinningProgress> spinner_;

  // Success is silent. Bad arguments and bad images have their own messages, and a
  // ServiceObjectException passes through to the caller's handler.
  static void RunBackground(size_t which, BLDocument* document, std::vector<uint32_t>& pages,
                            const std::u16string& argument) {
    switch (pages_sheet::RunBackgroundOperation(which, document, pages, argument)) {
      case pages_sheet::BackgroundOutcome::kDone:
        break;
      case pages_sheet::BackgroundOutcome::kBadArgument:
        Tell("PagesSheetArgumentInvalidMessage");
        break;
      case pages_sheet::BackgroundOutcome::kBadImage:
        Tell("PagesSheetImageInvalidMessage");
        break;
    }
  }

  // What Run needs from the answer besides pages and argument. When front is true the page list is
  // empty; focus supplies the size of inserted blank pages.
  struct Choice {
    Operation operation;
    bool front;
    unsigned focus;
    int numberFormat;
    int numberPosition;
  };

  static SLRectF MediaBoxOf(BLDocument* document, unsigned index) {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    const ZUVI::Page page(raw, true);
    SLRectF box{};
    ZUVI_DOC(PDPageGetMediaBox)(page.get(), &box);
    return box;
  }

  // Only the family and format follow the selected font; size and colour are the fixed constants.
  // Without a font host, family and format stay zero.
  static BLFontContext NumberFont(BLDocument* document) {
    BLFontContext font{};
    BLFontHost* raw = nullptr;
    document->GetFontHost(&raw);
    if (const auto host = Ptr<BLFontHost>::Attach(raw)) host->GetSelectedFont(&font);
    return BLFontContext{font.familyAtom, 0, font.format, kNumberSize, kNumberColor};
  }

  // False when the argument does not fit the operation.
  static bool Run(const Choice& choice, BLDocument* document, std::vector<uint32_t>& pages,
                  const std::u16string& argument, unsigned count) {
    // Points into pages without copying, so the vector must not be resized while a record uses it.
    // The records are locals too, valid only until Do returns.
    const _PDPageRange range{pages.data(), static_cast<uint32_t>(pages.size())};
    // The test for front also keeps pages.front() from being called on an empty list.
    const uint32_t after = choice.front ? kInsertBeforeFirstPage : pages.front();
    switch (choice.operation) {
      case kDelete: {
        _DeletePagesCtx record{document, pages.data(), range.count};
        document->Do(AtomOf("DeletePages"), &record, nullptr);
        return true;
      }
      case kRotate: {
        const auto degrees = ParseInteger(argument);
        if (!degrees) return false;
        _RotatePagesCtx record{document, pages.data(), range.count, *degrees};
        document->Do(AtomOf("RotatePages"), &record, nullptr);
        return true;
      }
      case kMove: {
        // After page n, 0 for the front.
        const auto after = ParseInteger(argument);
        // The count itself is allowed and means after the last page. The sign is tested before the
        // cast, which would turn a negative into a huge number. The record takes an index, so 3 is
        // sent as 2 and 0 as -1.
        if (!after || *after < 0 || static_cast<unsigned>(*after) > count) return false;
        _MovePagesCtx record{document, pages.data(), range.count, *after - 1};
        document->Do(AtomOf("MovePages"), &record, nullptr);
        return true;
      }
      case kReplaceBlank: {
        const auto blanks = ParseInteger(argument);
        if (!blanks || *blanks < 1) return false;
        _PDPageRec* raw = nullptr;
        // The blank pages take the media box of the first page being replaced, unlike
        // kInsertBlank, which uses the page in view.
        document->GetPage(pages.front(), &raw);
        const ZUVI::Page first(raw, true);
        SLRectF box{};
        ZUVI_DOC(PDPageGetMediaBox)(first.get(), &box);
        ReplaceBlankPagesParams record{document, box, static_cast<uint32_t>(*blanks), range};
        document->Do(AtomOf("ReplaceBlankPages"), &record, nullptr);
        return true;
      }
      case kReplaceDuplicate: {
        // Here the argument is itself a page list, naming the pages to copy from this same
        // document. Empty is refused, since the page in view is not assumed for it.
        auto source = ParsePages(argument, count);
        if (!source || source->empty()) return false;
        ReplaceDuplicatePagesParams record{document, document, {source->data(), uint32_t(source->size())}, range};
        document->Do(AtomOf("ReplaceDuplicatePages"), &record, nullptr);
        return true;
      }
      case kReplaceFromFile: {
        if (argument.empty()) return false;
        // Kept in a local because the record stores only the pointer from c_str(), which must stay
        // valid through Do.
        const std::wstring path = conv::details::utf2w_conv(pk::UTF8(argument)).str();
        // Every page of the file; the list only has to be there.
        uint32_t firstPage = 0;
        ReplacePagesFromFileParams record{document, path.c_str(), nullptr, {&firstPage, 1}, range, true};
        document->Do(AtomOf("ReplacePagesFromFile"), &record, nullptr);
        return true;
      }
      case kPageSize: {
        const auto size = ParsePageSize(argument);
        if (!size) return false;
        // The typed size becomes a rectangle with its origin at 0, 0.
        PagesSizeParams record{document, range, {0, 0, size->width, size->height}};
        document->Do(AtomOf("PagesSize"), &record, nullptr);
        return true;
      }
      case kInsertBlank: {
        const auto blanks = ParseInteger(argument);
        // Accepts 1 to kMostBlankPages; anything else is reported as a bad argument before the
        // document is touched.
        if (!blanks || *blanks < 1 || *blanks > kMostBlankPages) return false;
        InsertBlankPagesParams record{document, MediaBoxOf(document, choice.focus), static_cast<uint32_t>(*blanks),
                                      after};
        document->Do(AtomOf("InsertBlankPages"), &record, nullptr);
        return true;
      }
      case kInsertFromFile: {
        if (argument.empty()) return false;
        const std::wstring path = conv::details::utf2w_conv(pk::UTF8(argument)).str();
        // Every page of the file; the list only has to be there.
        uint32_t firstPage = 0;
        InsertPagesFromFileParams record{document, path.c_str(), nullptr, true, &firstPage, 1, after};
        document->Do(AtomOf("InsertPagesFromFile"), &record, nullptr);
        return true;
      }
      case kDuplicate: {
        // The list is empty when the pages field was "0": that names a place but no page to copy,
        // so it is refused.
        if (pages.empty()) return false;
        // The copies go after the highest listed page, not the first: for indices 4, 1, 2 they
        // follow 4.
        const uint32_t last = *std::max_element(pages.begin(), pages.end());
        InsertDuplicatePagesParams record{document, document, pages.data(), range.count, last};
        document->Do(AtomOf("InsertDuplicatePages"), &record, nullptr);
        return true;
      }
      case kAddNumbers: {
        if (choice.numberFormat < 0 || choice.numberFormat >= kNumberFormats || choice.numberPosition < 0 ||
            choice.numberPosition >= kNumberPositions)
          return false;
        // A blank field starts the numbering at 1. A typed 0 is accepted; negative numbers and
        // text that does not parse are refused.
        const auto start = argument.empty() ? std::optional<int32_t>(kFirstNumber) : ParseInteger(argument);
        if (!start || *start < 0) return false;
        InsertPageNumberParams record{document,
                                      pages.data(),
                                      range.count,
                                      static_cast<uint32_t>(*start),
                                      NumberFont(document),
                                      choice.numberPosition,
                                      choice.numberFormat};
        document->Do(AtomOf("InsertPageNumber"), &record, nullptr);
        return true;
      }
      case kRemoveNumbers: {
        RemovePageNumbersParams record{document, pages.data(), range.count};
        document->Do(AtomOf("RemovePageNumbers"), &record, nullptr);
        return true;
      }
      // Not an operation; it is listed so that the switch names every enumerator, and it ends in
      // the false below.
      case kOperationCount:
        break;
    }
    return false;
  }
};

ORLO_COMMAND_CLASS(CommandShowPagesSheet, CommandBaseRespondToController);

}  // namespace

}  // namespace UI

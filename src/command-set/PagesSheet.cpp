// Edit > Pages…: one sheet for the page operations of the document in the
// window. The user picks an operation, the pages (numbers from 1; none: the
// page in view) and its argument; the operation runs as one undoable
// command of the document, and a refusal is shown in a message box.
#include <string>
#include <vector>

#include "AppDialogs.h"
#include "PagesSheetInput.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"
#include "bl/PageCommands.h"
#include "pk/Event.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "ui-command-base/CommandBase.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using pages_sheet::ParseInteger;
using pages_sheet::ParsePages;
using pages_sheet::ParsePageSize;

enum Operation {
  kDelete,
  kRotate,
  kMove,
  kReplaceBlank,
  kReplaceDuplicate,
  kReplaceFromFile,
  kPageSize,
  kOperationCount
};

constexpr const char* kOperationKeys[kOperationCount] = {
    "PagesSheetDeleteOperation",       "PagesSheetRotateOperation",          "PagesSheetMoveOperation",
    "PagesSheetReplaceBlankOperation", "PagesSheetReplaceDuplicateOperation", "PagesSheetReplaceFromFileOperation",
    "PagesSheetPageSizeOperation"};

uint32_t AtomOf(const char* name) {
  uint32_t atom = 0;
  SLGetAtomFromString(name, &atom);
  return atom;
}

void Tell(const std::string& key, const std::u16string& detail = u"") {
  const std::u16string text = LocalizedText(key) + detail;
  app_dialogs::ShowMessage(&text);
}

class CommandShowPagesSheet : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto document = _getDocumentPtr();
    const auto view = _getDocumentViewPtr();
    if (!document || !view) return {};
    std::vector<std::u16string> titles;
    for (const char* key : kOperationKeys) titles.push_back(LocalizedText(key));
    const app_dialogs::PagesAnswer answer = app_dialogs::AskPages(titles);
    if (!answer.accepted || answer.operation < 0 || answer.operation >= kOperationCount) return {};
    unsigned count = 0;
    document->GetNumPages(&count);
    auto pages = ParsePages(answer.pages, count);
    if (!pages) {
      Tell("PageRangeInvalidMessage");
      return {};
    }
    if (pages->empty()) {
      unsigned focus = 0;
      view->GetFocusPage(&focus);
      pages->push_back(focus);
    }
    try {
      if (!Run(static_cast<Operation>(answer.operation), document.get(), *pages, answer.argument, count))
        Tell("PagesSheetArgumentInvalidMessage");
    } catch (const ServiceObjectException& e) {
      const std::string code = std::to_string(e.GetCode());
      Tell("PagesSheetRefusedMessage", u" (" + std::u16string(code.begin(), code.end()) + u")");
    }
    return {};
  }

 private:
  // False when the argument does not fit the operation.
  static bool Run(Operation operation, BLDocument* document, std::vector<uint32_t>& pages,
                  const std::u16string& argument, unsigned count) {
    const _PDPageRange range{pages.data(), static_cast<uint32_t>(pages.size())};
    switch (operation) {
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
        if (!after || *after < 0 || static_cast<unsigned>(*after) > count) return false;
        _MovePagesCtx record{document, pages.data(), range.count, *after - 1};
        document->Do(AtomOf("MovePages"), &record, nullptr);
        return true;
      }
      case kReplaceBlank: {
        const auto blanks = ParseInteger(argument);
        if (!blanks || *blanks < 1) return false;
        _PDPageRec* raw = nullptr;
        document->GetPage(pages.front(), &raw);
        const ZUVI::Page first(raw, true);
        SLRectF box{};
        ZUVI_DOC(PDPageGetMediaBox)(first.get(), &box);
        ReplaceBlankPagesParams record{document, box, static_cast<uint32_t>(*blanks), range};
        document->Do(AtomOf("ReplaceBlankPages"), &record, nullptr);
        return true;
      }
      case kReplaceDuplicate: {
        auto source = ParsePages(argument, count);
        if (!source || source->empty()) return false;
        ReplaceDuplicatePagesParams record{document, document, {source->data(), uint32_t(source->size())}, range};
        document->Do(AtomOf("ReplaceDuplicatePages"), &record, nullptr);
        return true;
      }
      case kReplaceFromFile: {
        if (argument.empty()) return false;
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
        PagesSizeParams record{document, range, {0, 0, size->width, size->height}};
        document->Do(AtomOf("PagesSize"), &record, nullptr);
        return true;
      }
      case kOperationCount:
        break;
    }
    return false;
  }
};

ORLO_COMMAND_CLASS(CommandShowPagesSheet, CommandBaseRespondToController);

}  // namespace

}  // namespace UI

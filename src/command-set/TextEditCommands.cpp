// The window's commands for adding and styling text: the type-text tool on
// and off, and bold, italic, bigger and smaller for the font the document
// types with, which also restyles the text selected for editing.
#include <algorithm>
#include <cmath>

#include "bl/BLDocumentView.h"
#include "bl/FontHost.h"
#include "logger/Logger.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr PDFontStyle kBoldBit = 1;
constexpr PDFontStyle kItalicBit = 2;
constexpr float kSizeStep = 2.0f;
constexpr float kSmallestSize = 1.0f;

// The type-text tool; a second run gives the view its default tool back.
class CommandAddText : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto view = _getDocumentViewPtr();
    if (!view) return {};
    static const uint32_t typeText = SL::AtomOf("TypeText");
    static const uint32_t root = SL::AtomOf("Root");
    unsigned active = 0;
    view->GetActiveTool(&active);
    // Before the editing module is up the tool is not there: the key does
    // nothing rather than end the program.
    try {
      view->SetActiveTool(active == typeText ? root : typeText, nullptr);
    } catch (const ServiceObjectException& e) {
      ORLO_LOG(1) << L"The type-text tool was refused, code: " << e.GetCode();
    }
    return {};
  }
};

Ptr<BLFontHost> FontHostOf(const Ptr<BLDocument>& document) {
  if (!document) return {};
  BLFontHost* raw = nullptr;
  document->GetFontHost(&raw);
  return Ptr<BLFontHost>::Attach(raw);
}

class FontStyleCommand : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto host = FontHostOf(_getDocumentPtr());
    if (!host) return {};
    BLFontContext font{};
    host->GetSelectedFont(&font);
    host->SetFontStyle(font.style ^ Bit());
    return {};
  }

 protected:
  virtual PDFontStyle Bit() const = 0;
};

class CommandBoldText : public FontStyleCommand {
 public:
  using FontStyleCommand::FontStyleCommand;

 protected:
  PDFontStyle Bit() const override { return kBoldBit; }
};

class CommandItalicText : public FontStyleCommand {
 public:
  using FontStyleCommand::FontStyleCommand;

 protected:
  PDFontStyle Bit() const override { return kItalicBit; }
};

class FontSizeCommand : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto host = FontHostOf(_getDocumentPtr());
    if (!host) return {};
    BLFontContext font{};
    host->GetSelectedFont(&font);
    const float size = std::isfinite(font.size) ? font.size : kSmallestSize;
    host->SetFontSize(std::max(kSmallestSize, size + Step()));
    return {};
  }

 protected:
  virtual float Step() const = 0;
};

class CommandBiggerText : public FontSizeCommand {
 public:
  using FontSizeCommand::FontSizeCommand;

 protected:
  float Step() const override { return kSizeStep; }
};

class CommandSmallerText : public FontSizeCommand {
 public:
  using FontSizeCommand::FontSizeCommand;

 protected:
  float Step() const override { return -kSizeStep; }
};

ORLO_COMMAND_CLASS(CommandAddText, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandBoldText, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandItalicText, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandBiggerText, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSmallerText, CommandBaseRespondToController);

}  // namespace

}  // namespace UI

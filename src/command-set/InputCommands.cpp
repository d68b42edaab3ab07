// Commands that the active tool carries out: each turns its menu action into
// a command event for the window's document view, whose tool takes it on
// its own selection, or whose view handles it when no tool does (Undo and
// Redo undo and redo the document's last command). Copy, Cut and Paste are
// enabled by the operations the view's tool announces; Undo and Redo by the
// document's command stack and those operations together.
#include <memory>

#include "bl/BLInputService.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/command-set/InputCommands.cpp";
constexpr int32_t kNotOverridden = 1;
constexpr int32_t kNotInitialized = 2;

constexpr uint32_t kCopyOperation = 1;
constexpr uint32_t kPasteOperation = 2;
constexpr uint32_t kCutOperation = 4;
constexpr uint32_t kUndoOperation = 8;
constexpr uint32_t kRedoOperation = 16;

const uint32_t kCopyAtom = SL::AtomOf("Copy");
const uint32_t kCutAtom = SL::AtomOf("Cut");
const uint32_t kPasteAtom = SL::AtomOf("Paste");
const uint32_t kUndoAtom = SL::AtomOf("Undo");
const uint32_t kRedoAtom = SL::AtomOf("Redo");


class CommandBlInputBase : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandBlInputBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  virtual uint32_t commandType() const {
    throw ServiceObjectException(kNotOverridden, L"", "-[CommandBlInputBase commandType]", kSourceFile, __LINE__);
  }
  virtual uint32_t selOp() const {
    throw ServiceObjectException(kNotOverridden, L"", "-[CommandBlInputBase selOp]", kSourceFile, __LINE__);
  }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    _dispatchInputCommandEvent(commandType());
    return {};
  }
  void OnCommandExecutingFinished(CommandMac*) override {}

  uint32_t _getAvailableOperations() const {
    const auto view = _getDocumentViewPtr();
    if (!view) return 0;
    unsigned bits = 0;
    view->GetAvailableOperations(&bits);
    return bits;
  }

  void _dispatchInputCommandEvent(uint32_t atom) {
    const BLInputEvent event{kBLInputCommand, atom, 0, 0, 0};
    _dispatchEvent(&event);
  }

  // Without a document view the render window drops the event.
  void _dispatchEvent(const BLInputEvent* event) {
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol()) controller->dispatchEvent(*event);
  }
};

class CommandBLCopyCutPasteBase : public CommandBlInputBase {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandBLCopyCutPasteBase", CommandBlInputBase::BaseClass(), {});
    return cls;
  }
  using CommandBlInputBase::CommandBlInputBase;

  // Asked anew each time: the enabling follows the view's tool, not a flag.
  bool IsEnabled() const override {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    return controller && controller->isDocumentLoaded() && (_getAvailableOperations() & selOp()) != 0;
  }

  // The menu items keep the state they last read, so they are told when the
  // tool's operations change and read IsEnabled again.
  void OnDocumentViewCreated() override {
    CommandBlInputBase::OnDocumentViewCreated();
    const auto view = _getDocumentViewPtr();
    if (!view) return;
    _addViewObserverSubscription(view->SubscribeEvent_OnAvailableOperationsChanged(
        [this](unsigned) { _runOnMain([this] { NotifySubscribersOnStateChange(nullptr); }); }));
  }
};

class CommandBlInputCopy : public CommandBLCopyCutPasteBase {
 public:
  using CommandBLCopyCutPasteBase::CommandBLCopyCutPasteBase;
  uint32_t commandType() const override { return kCopyAtom; }
  uint32_t selOp() const override { return kCopyOperation; }
};

class CommandBlInputCut : public CommandBLCopyCutPasteBase {
 public:
  using CommandBLCopyCutPasteBase::CommandBLCopyCutPasteBase;
  uint32_t commandType() const override { return kCutAtom; }
  uint32_t selOp() const override { return kCutOperation; }
};

class CommandBlInputPaste : public CommandBLCopyCutPasteBase {
 public:
  using CommandBLCopyCutPasteBase::CommandBLCopyCutPasteBase;
  uint32_t commandType() const override { return kPasteAtom; }
  uint32_t selOp() const override { return kPasteOperation; }
};

// Enabled by the last word: a stack event decides from the counts alone, an
// announcement of the tool's operations with the command's bit enables it,
// and one without the bit falls back to the stack.
class CommandBLUndoRedo : public CommandBlInputBase {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandBLUndoRedo", CommandBlInputBase::BaseClass(), {});
    return cls;
  }
  using CommandBlInputBase::CommandBlInputBase;

  virtual bool _selectCmdStackValue(unsigned, unsigned) const {
    throw ServiceObjectException(kNotOverridden, L"", "-[CommandBLUndoRedo _selectCmdStackValue:redo:]", kSourceFile,
                                 __LINE__);
  }

  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override {
    CommandBlInputBase::onDocumentOpened(document);
    SODetails::BasicServiceObjectPtr<BLDocument> opened;
    if (document) opened = document->Lock();
    _onCmdStackChanged.reset();
    if (opened) {
      // A save clears the history on its task thread: the change is taken
      // to the main thread, later.
      _onCmdStackChanged = opened->SubscribeEvent_OnCommandsStackChanged([this](unsigned undo, unsigned redo) {
        _runOnMain([this, undo, redo] { _onCmdStackChanged_redo(undo, redo); });
      });
    }
    SetIsEnabled(false);
    NotifySubscribersOnStateChange(nullptr);
  }

  void OnDocumentViewCreated() override {
    CommandBlInputBase::OnDocumentViewCreated();
    const auto view = _getDocumentViewPtr();
    if (!view) return;
    _addViewObserverSubscription(view->SubscribeEvent_OnAvailableOperationsChanged(
        [this](unsigned bits) { _runOnMain([this, bits] { _onAvailableOperationsChanged(bits); }); }));
  }

  void onDocumentClosed() override {
    _onCmdStackChanged.reset();
    CommandBlInputBase::onDocumentClosed();
    SetIsEnabled(false);
    NotifySubscribersOnStateChange(nullptr);
  }

  void Deinitialize() override {
    _onCmdStackChanged.reset();
    CommandBlInputBase::Deinitialize();
  }

  void _onCmdStackChanged_redo(unsigned undo, unsigned redo) { _changeEnabledState(_selectCmdStackValue(undo, redo)); }

  void _changeEnabledState(bool enabled) {
    if (enabled == IsEnabled()) return;
    SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }

  void _onAvailableOperationsChanged(unsigned bits) {
    if ((bits & selOp()) == 0) {
      _onCmdStackChangedImmediately();
      return;
    }
    if (IsEnabled()) return;
    SetIsEnabled(true);
    NotifySubscribersOnStateChange(nullptr);
  }

  void _onCmdStackChangedImmediately() {
    const auto document = _getDocumentPtr();
    if (!document)
      throw ServiceObjectException(kNotInitialized, L"Not initialized",
                                   "-[CommandBLUndoRedo _onCmdStackChangedImmediately]", kSourceFile, __LINE__);
    unsigned undo = 0, redo = 0;
    document->GetCommandsStackSize(&undo, &redo);
    _onCmdStackChanged_redo(undo, redo);
  }

 protected:
  ~CommandBLUndoRedo() override { _onCmdStackChanged.reset(); }

 private:
  std::shared_ptr<SOEvent::SubscriptionBase> _onCmdStackChanged;
};

class CommandUndo : public CommandBLUndoRedo {
 public:
  using CommandBLUndoRedo::CommandBLUndoRedo;
  uint32_t commandType() const override { return kUndoAtom; }
  uint32_t selOp() const override { return kUndoOperation; }
  bool _selectCmdStackValue(unsigned undo, unsigned) const override { return undo != 0; }
};

class CommandRedo : public CommandBLUndoRedo {
 public:
  using CommandBLUndoRedo::CommandBLUndoRedo;
  uint32_t commandType() const override { return kRedoAtom; }
  uint32_t selOp() const override { return kRedoOperation; }
  bool _selectCmdStackValue(unsigned, unsigned redo) const override { return redo != 0; }
};

ORLO_COMMAND_CLASS(CommandBlInputCopy, CommandBLCopyCutPasteBase);
ORLO_COMMAND_CLASS(CommandBlInputCut, CommandBLCopyCutPasteBase);
ORLO_COMMAND_CLASS(CommandBlInputPaste, CommandBLCopyCutPasteBase);
ORLO_COMMAND_CLASS(CommandUndo, CommandBLUndoRedo);
ORLO_COMMAND_CLASS(CommandRedo, CommandBLUndoRedo);

}  // namespace

}  // namespace UI

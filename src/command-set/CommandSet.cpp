// A main window's commands: closing (only an unmodified document closes
// until the window can ask about saving), full screen, and the two save
// commands' enabled flags.
#include <cstdio>
#include <map>

#include "pk/Responder.h"
#include "pk/Value.h"
#include "pk/Window.h"
#include "support-proxy/atoms.h"
#include "ui/CommandManagerMac.h"
#include "ui/PageRenderWindow.h"

namespace {

// These names are turned into atoms at run time, and the atom, not the string, is the key by which
// the manager finds a command.
constexpr const char* kFullScreen = "CommandSetFullScreenDocumentView";
constexpr const char* kSaveAs = "CommandSaveAsDocument";
constexpr const char* kSave = "CommandSaveDocument";
constexpr const char* kPrepareAndClose = "CommandPrepareAndTryToCloseDocument";
constexpr const char* kToggleFullScreenAction = "toggleFullScreen:";
constexpr double kYes = 1;
constexpr double kNo = 0;
// Stands for a name that has no atom.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;

// A nonzero status from the lookup becomes kNoAtom, so callers compare against one value and need
// no separate error path.
uint32_t AtomOf(const char* name) {
  uint32_t atom = kNoAtom;
  return SLGetAtomFromString(name, &atom) == 0 ? atom : kNoAtom;
}

// The commands here answer with a number object, 1 for done and 0 for not done. An empty reference
// comes from the manager instead, when no command ran at all.
ui::Ref<ui::Object> Answer(double value) { return ui::Ref<ui::Object>(pk::Value::WithNumber(value).get()); }

// Must list the same names that the CommandManager constructor registers, since
// IsCommandClassRegistred answers from this table without needing a manager.
const char* const kClassNames[] = {kFullScreen, kSaveAs, kSave, kPrepareAndClose};

class Command : public UI::CommandMac {
 public:
  Command(uint32_t atom, const UI::CommandManagerContext* context) : atom_(atom), context_(context) {}
  uint32_t ClassAtom() const override { return atom_; }
  bool IsEnabled() const override { return enabled_; }
  void SetIsEnabled(bool enabled) override { enabled_ = enabled; }

 protected:
  const UI::CommandManagerContext& Context() const { return *context_; }

 private:
  uint32_t atom_;
  // Points at the manager's own context_ member, so a context set later through
  // InitializeWithContext reaches the commands without touching them. A command can therefore run
  // only while its manager exists.
  const UI::CommandManagerContext* context_;
  bool enabled_ = true;
};

class FullScreenCommand : public Command {
 public:
  using Command::Command;
  // The action selector is tried first, and ToggleFullScreen is called directly only when
  // TryToPerform reports that nothing took it, so one run does not toggle twice. A missing or
  // closed window answers 0.
  ui::Ref<ui::Object> Execute(ui::Object*) override {
    pk::Window* window = Context().window;
    if (!window || window->IsClosed()) return Answer(kNo);
    // The main window keeps its toolbar state across the change.
    if (!window->TryToPerform(ui::Selector(kToggleFullScreenAction), nullptr)) window->ToggleFullScreen();
    return Answer(kYes);
  }
};

// Save and save-as: only their enabled flags until the save commands come.
class SaveCommand : public Command {
 public:
  using Command::Command;
  ui::Ref<ui::Object> Execute(ui::Object*) override { return Answer(kNo); }
};

class PrepareAndTryToCloseCommand : public Command {
 public:
  using Command::Command;
  // Closes an open, unmodified document, then terminates the application if param is a nonzero
  // number. With the value 1, an unmodified document is closed and the application quits, while a
  // modified one returns 0 before Terminate is reached. With no document open, closing is skipped
  // and the rest still runs.
  ui::Ref<ui::Object> Execute(ui::Object* param) override {
    UI::IDocumentController* documents = Context().documentViewController;
    if (documents && documents->IsDocumenOpen()) {
      bool modified = false;
      if (auto document = documents->GetDocumentWeak()) {
        try {
          document->IsModified(&modified);
        } catch (const ServiceObjectException&) {
          // A document that cannot say whether it changed counts as modified, so a failed query
          // never leads to lost edits.
          modified = true;
        }
      }
      if (modified) {
        // Closing now would lose the edits, and the window cannot ask
        // about saving yet: it stays open.
        std::fprintf(stderr, "OrloPDF: the document has unsaved changes; its window stays open\n");
        return Answer(kNo);
      }
      documents->CloseDocument(false);
    }
    // A null param or an object of another type gives a null flag, and the application keeps
    // running.
    const auto* flag = dynamic_cast<const pk::Value*>(param);
    if (flag && flag->NumberValue() != 0) pk::Application::Shared()->Terminate();
    return Answer(kYes);
  }
};

class CommandManager : public UI::CommandManagerMac {
 public:
  CommandManager() {
    const uint32_t fullScreen = AtomOf(kFullScreen), saveAs = AtomOf(kSaveAs), save = AtomOf(kSave),
                   close = AtomOf(kPrepareAndClose);
    commands_[fullScreen] = ui::Ref<UI::CommandMac>::Adopt(new FullScreenCommand(fullScreen, &context_));
    commands_[saveAs] = ui::Ref<UI::CommandMac>::Adopt(new SaveCommand(saveAs, &context_));
    commands_[save] = ui::Ref<UI::CommandMac>::Adopt(new SaveCommand(save, &context_));
    commands_[close] = ui::Ref<UI::CommandMac>::Adopt(new PrepareAndTryToCloseCommand(close, &context_));
  }

  // Assigned in place, because the commands took the address of context_ when they were
  // constructed.
  void InitializeWithContext(const UI::CommandManagerContext& context) override { context_ = context; }

  ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t classAtom, ui::Object* param) override {
    UI::CommandMac* command = CommandByClassName(classAtom);
    if (!command || !command->IsEnabled()) return {};
    // Holds a reference for the length of the call, so the command survives even if its map entry
    // goes away while it executes.
    ui::Ref<UI::CommandMac> hold(command);
    return command->Execute(param);
  }

  // Uses find because operator[] would add an empty entry for an unknown atom. The returned
  // pointer is borrowed from the map.
  UI::CommandMac* CommandByClassName(uint32_t classAtom) override {
    auto it = commands_.find(classAtom);
    return it == commands_.end() ? nullptr : it->second.get();
  }

 private:
  UI::CommandManagerContext context_;
  std::map<uint32_t, ui::Ref<UI::CommandMac>> commands_;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) UI::CommandManagerMac* CreateCommandManager() { return new CommandManager(); }

// Gives up the caller's reference and clears its pointer, so a second call with the same variable
// does nothing.
__attribute__((visibility("default"))) void ReleaseCommandManager(UI::CommandManagerMac** manager) {
  if (!manager || !*manager) return;
  (*manager)->Release();
  *manager = nullptr;
}

__attribute__((visibility("default"))) bool IsCommandClassRegistred(unsigned int atom) {
  // Without this test, a listed name whose lookup failed would also yield kNoAtom and match.
  if (atom == kNoAtom) return false;
  for (const char* name : kClassNames)
    if (AtomOf(name) == atom) return true;
  return false;
}

}

/*
 * Builds the factory behind the copy, cut and paste menu and hands it out with its one reference.
 * The command atoms are looked up once and shared by the factories made here.
 */
#include "WidgetCtxMenu.h"

#include "ScriptSupport.h"
#include "support/HostServices.h"
#include "ui/ContextMenus.h"

namespace form_plugin {

namespace {

struct MenuAtoms {
  uint32_t copy = AtomOf("CommandBlInputCopy");
  uint32_t cut = AtomOf("CommandBlInputCut");
  uint32_t paste = AtomOf("CommandBlInputPaste");
};

// The atoms are looked up on the first call, not at load time, and kept for the life of the
// process.
const MenuAtoms& Atoms() {
  static const MenuAtoms atoms;
  return atoms;
}

class WidgetCtxMenuFactoryImpl : public UI::CtxMenuFactoryImplBase<WidgetCtxMenuFactoryImpl> {
 public:
  static void _Ctor(UI::_ContextMenuStructure& structure) {
    auto command = [](uint32_t atom, const char* key) {
      UI::ContextMenuStructureItem item;
      item.commandAtom = atom;
      item.titleKey = key;
      item.kind = UI::ContextMenuStructureItem::kCommand;
      return item;
    };
    const MenuAtoms& atoms = Atoms();
    structure.items = {command(atoms.copy, "ButtonCopyCaption"), command(atoms.cut, "ButtonCutCaption"),
                       command(atoms.paste, "ButtonPasteCaption")};
  }
};

}  // namespace

Ptr<ContextMenuFactory> _CreateWidgetCtxMenuFactory() {
  // Detach gives up the reference that Attach takes over, so the count stays at one across the
  // change of pointer type.
  auto made = WidgetCtxMenuFactoryImpl::CreateInstance();
  return Ptr<ContextMenuFactory>::Attach(static_cast<ContextMenuFactory*>(made.Detach()));
}

uint32_t _MakeUnicodeTextAtom4Mac() { return AtomOf(kPasteboardTextType); }

}  // namespace form_plugin

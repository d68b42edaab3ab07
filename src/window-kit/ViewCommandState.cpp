/*
 * Turns stored view settings into command atoms and runs them through a window's command manager.
 * A setting's number is mapped to an atom, or to kInvalidCommandAtom when no command fits, and
 * _UpdateViewCmdState drops that value along with null controllers and managers. The default
 * updaters serve one controller; _UpdateAllWindowViewCmdState sends one atom to the windows listed
 * in the shared store, and does nothing until SetMainWindowStore has set one.
 */
#include "ui/ViewCommandState.h"

#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

using SL::AtomOf;

// Looked up on the first Get and then kept. The initialisers fill the fields by position, so a new
// atom must take the same place in both lists.
struct ViewAtoms {
  uint32_t single, facing, continuous, facingContinuous, flipper3D, actualSize, fitPage, fitWidth, zoomed;
  static const ViewAtoms& Get() {
    static const ViewAtoms atoms{AtomOf("CommandSetSingleDocumentView"),
                                 AtomOf("CommandSetFacingDocumentView"),
                                 AtomOf("CommandSetContinuousDocumentView"),
                                 AtomOf("CommandSetFacingContinuousDocumentView"),
                                 AtomOf("CommandSet3DFlipperDocumentView"),
                                 AtomOf("CommandSetActualSizePageView"),
                                 AtomOf("CommandSetFitPageView"),
                                 AtomOf("CommandSetFitWidthPageView"),
                                 AtomOf("CommandDocumentZoomed")};
    return atoms;
  }
};

// Gives a reference to the pointer itself, so the setter can assign through it. The store is not
// owned here.
MainWindowStoreProtocol*& Store() {
  static MainWindowStoreProtocol* store = nullptr;
  return store;
}

}  // namespace

MainWindowStoreProtocol::~MainWindowStoreProtocol() = default;

void SetMainWindowStore(MainWindowStoreProtocol* store) { Store() = store; }
MainWindowStoreProtocol* GetMainWindowStore() { return Store(); }

uint32_t _DocViewStateCommandAtom(int64_t state, bool allow3DFlip) {
  const ViewAtoms& a = ViewAtoms::Get();
  // A number outside the enum matches no case and ends at kInvalidCommandAtom; Flipper3D gives the
  // same when allow3DFlip is false.
  switch (DocumentViewState(state)) {
    case DocumentViewState::Single: return a.single;
    case DocumentViewState::Facing: return a.facing;
    case DocumentViewState::Continuous: return a.continuous;
    case DocumentViewState::FacingContinuous: return a.facingContinuous;
    case DocumentViewState::Flipper3D: return allow3DFlip ? a.flipper3D : kInvalidCommandAtom;
  }
  return kInvalidCommandAtom;
}

uint32_t _PageViewStateCommandAtom(int64_t state) {
  const ViewAtoms& a = ViewAtoms::Get();
  switch (PageViewState(state)) {
    case PageViewState::ActualSize: return a.actualSize;
    case PageViewState::FitPage: return a.fitPage;
    case PageViewState::FitWidth: return a.fitWidth;
  }
  return kInvalidCommandAtom;
}

void _UpdateViewCmdState(uint32_t atom, MainWindowControllerProtocol* controller) {
  if (!controller || controller->isDocumentLoaded()) return;
  CommandManagerMac* manager = controller->getCommandManager();
  if (manager && atom != kInvalidCommandAtom) manager->ExecuteCommandByClassName(atom, nullptr);
}

void _UpdatePageViewCmdStateDefault(MainWindowControllerProtocol* controller) {
  _UpdateViewCmdState(_PageViewStateCommandAtom(__TypeSettingOptions::Instance()->Layout.PageView.Value()), controller);
}

void _UpdateDocViewCmdStateDefault(MainWindowControllerProtocol* controller) {
  // The saved state may ask for the 3D flip while its command class is not registered; the invalid
  // atom then makes the update do nothing.
  const bool flip = IsCommandClassRegistred(ViewAtoms::Get().flipper3D);
  _UpdateViewCmdState(_DocViewStateCommandAtom(__TypeSettingOptions::Instance()->Layout.ViewState.Value(), flip),
                      controller);
}

void _UpdateDocZoomCmdStateDefault(MainWindowControllerProtocol* controller) {
  _UpdateViewCmdState(ViewAtoms::Get().zoomed, controller);
}

void _UpdateAllWindowViewCmdState(uint32_t atom) {
  MainWindowStoreProtocol* store = GetMainWindowStore();
  if (atom == kInvalidCommandAtom || !store || store->windowCount() == 0) return;
  // A null controller for an id is skipped inside _UpdateViewCmdState, and the loop goes on to the
  // next window.
  for (uint32_t id : store->windowIdStore()) _UpdateViewCmdState(atom, store->windowControllerById(id));
}

}  // namespace UI

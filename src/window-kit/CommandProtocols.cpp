#include "ui/CommandManagerMac.h"

namespace UI {

CommandOnOffMac::~CommandOnOffMac() = default;
CommandSetDocumentViewMac::~CommandSetDocumentViewMac() = default;
CommandDocumentZoomedMac::~CommandDocumentZoomedMac() = default;
MainWindowControllerProtocol::~MainWindowControllerProtocol() = default;

const ui::Protocol* CommandBaseMacDelegateProtocol() {
  // Never destroyed: centres made by any module refer to it until exit.
  static const ui::Protocol* const protocol =
      new ui::Protocol("CommandBaseMacDelegate", {{ui::Selector(kOnCommandStateChanged), "v@:@"}},
                       {{ui::Selector(kOnViewStateCommandStateChanged), "v@:@"}});
  return protocol;
}

}  // namespace UI

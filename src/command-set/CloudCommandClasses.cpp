// The cloud commands' classes, made by name.
#include "CloudCommands.h"

namespace UI {
namespace {

ORLO_COMMAND_CLASS(iCloudBaseCommand, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandOpenDocumentFromiCloud, CommandBaseMac);

}  // namespace
}  // namespace UI

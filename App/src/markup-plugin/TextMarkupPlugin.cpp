// The markup plug-in: it carries the text-markup selection and its
// provider, and registers nothing of its own.
#include "TextMarkup.h"
#include "bl/AutoReg.h"
#include "plugin-host/PluginEntry.h"

namespace {

constexpr uint32_t kMarkupPluginType = 1;

// The registrators' service atoms, computed at load.
const uint32_t kInputHandlerHubAtom = _AutoReg_Hub::HubAtom();
const uint32_t kSelectionHubAtom = _AutoReg_Hub::HubAtom();

const PluginEntry::ModuleDescription kDescription(L"Highlighter Plugin",
                                                  L"Highlighter Plugin allows you to markup a text.");

const uint32_t kTypeAtom = markup::TextMarkupAtom();
const uint32_t kRenderAtom = markup::RenderServiceAtom();

class TextMarkupPlugin : public PluginEntry::DescribedPlugin {
 public:
  explicit TextMarkupPlugin(const PluginApi::CppPluginDescription& d) : DescribedPlugin(kMarkupPluginType, d) {}

  // Applies the module's lists, which hold no entry; a second call finds
  // them registered and does nothing.
  int32_t Init() override {
    using Command = _AutoReg_Command::Registrator;
    using Handler = _AutoReg_BLInputHandler::Registrator;
    using Selection = _AutoReg_BLSelection::Registrator;
    _AutoReg::Runtime<Command>::_Do(&_AutoReg::FactoryItem<Command>::Register, false, true);
    _AutoReg::Runtime<Handler>::_Do(&_AutoReg::FactoryItem<Handler>::Register, false, true);
    _AutoReg::Runtime<Selection>::_Do(&_AutoReg::FactoryItem<Selection>::Register, false, true);
    return SOResult::kOk;
  }
  int32_t DeInit() override { return SOResult::kOk; }
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<TextMarkupPlugin>(*kDescription.Get());
}

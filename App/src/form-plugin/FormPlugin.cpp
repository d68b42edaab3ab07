// The form filling plug-in: the widget annotation handler, the controls'
// right-click menus, the module's commands, tools and selections, and the
// form service.
#include "FormPlugin.h"

#include "WidgetAnnotHandler.h"
#include "WidgetCtxMenu.h"
#include "bl/AutoReg.h"
#include "plugin-host/FeatureShell.h"
#include "ui/ContextMenus.h"

namespace form_plugin {

namespace {

constexpr const char* kFormService = "BLFormService";
constexpr const char* kSingle = "single";
constexpr int kNoForceLoad = 0;

const std::string& ModuleFileName() {
  static const std::string name = PluginEntry::ModuleFile("form-plugin");
  return name;
}

struct PluginAtoms {
  uint32_t widget = AtomOf("Widget");
  uint32_t comboBox = AtomOf("ComboBox");
  uint32_t textField = AtomOf("TextField");
};

const PluginAtoms& Atoms() {
  static const PluginAtoms atoms;
  return atoms;
}

Ptr<BLPDAnnotService> AnnotationService() {
  const auto hub = Hub();
  if (!hub) return {};
  BLPDAnnotService* raw = nullptr;
  hub->GetPDAnnotService(&raw);
  return Ptr<BLPDAnnotService>::Attach(raw);
}

using Command = _AutoReg_Command::Registrator;
using Handler = _AutoReg_BLInputHandler::Registrator;
using Selection = _AutoReg_BLSelection::Registrator;

}  // namespace

const PluginEntry::ModuleDescription& ModuleDescription() {
  static const PluginEntry::ModuleDescription description(kDisplayName,
                                                          L"Form Filling Plugin allows you to fill in PDF forms.");
  return description;
}

int32_t AcroFormPlugin::Init() {
  try {
    if (const auto annots = AnnotationService())
      annots->RegisterPDAnnotHandler(Atoms().widget, CreatePDAnnotWidgetHandler().get());
    UI::RegCtxMenuFactory(Atoms().comboBox, _CreateWidgetCtxMenuFactory().get());
    UI::RegCtxMenuFactory(Atoms().textField, _CreateWidgetCtxMenuFactory().get());
    // A list already registered is left alone, so a second Init registers
    // it no second time.
    _AutoReg::Runtime<Command>::_Do(&_AutoReg::FactoryItem<Command>::Register, false, true);
    _AutoReg::Runtime<Handler>::_Do(&_AutoReg::FactoryItem<Handler>::Register, false, true);
    _AutoReg::Runtime<Selection>::_Do(&_AutoReg::FactoryItem<Selection>::Register, false, true);
    PluginEntry::Host::AddService(kSPTypeLogic, kFormService, kFormService, ModuleFileName().c_str(), kSingle,
                                  kNoForceLoad);
  } catch (const ServiceObjectException&) {
    // The steps after the failing one are not done.
  }
  return SOResult::kOk;
}

int32_t AcroFormPlugin::DeInit() {
  try {
    PluginEntry::Host::RemoveService(kSPTypeLogic, kFormService, kFormService, ModuleFileName().c_str(), kSingle);
    if (const auto annots = AnnotationService()) annots->UnregisterPDAnnotHandler(Atoms().widget);
    UI::UnregtxMenuFactory(Atoms().comboBox);
    UI::UnregtxMenuFactory(Atoms().textField);
    // The host unloads the module right after: no factory of its code may
    // stay registered in the command, input and selection services.
    _AutoReg::Runtime<Selection>::_Do(&_AutoReg::FactoryItem<Selection>::Unregister, true, false);
    _AutoReg::Runtime<Handler>::_Do(&_AutoReg::FactoryItem<Handler>::Unregister, true, false);
    _AutoReg::Runtime<Command>::_Do(&_AutoReg::FactoryItem<Command>::Unregister, true, false);
  } catch (const ServiceObjectException&) {
  }
  return SOResult::kOk;
}

}  // namespace form_plugin

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  const auto& description = form_plugin::ModuleDescription();
  if (!description.Get()) return nullptr;
  return std::make_unique<form_plugin::AcroFormPlugin>(*description.Get());
}

#include "HwModule.h"

namespace Graphics {

namespace {

std::unique_ptr<HwModule>& CurrentModule() {
    static std::unique_ptr<HwModule> module;
    return module;
}

HwModule::FactoryCreator& Creator() {
    static HwModule::FactoryCreator creator;
    return creator;
}

HwModule::FactoryCreator& PlatformCreator() {
    static HwModule::FactoryCreator creator;
    return creator;
}

std::shared_ptr<HwRenderTargetFactory> CreateOpenGLFactory() {
    if (PlatformCreator())
        return PlatformCreator()();
    GRAPHICS_THROW("SetupHwRenderTargetFactory", "OpenGL is not available");
}

}  // namespace

HwRenderTargetFactory::~HwRenderTargetFactory() = default;

void HwModule::Initialize() { CurrentModule() = std::make_unique<HwModule>(); }

HwModule* HwModule::Instance() { return CurrentModule().get(); }

void HwModule::Terminate() {
    if (auto& module = CurrentModule()) {
        module->m_factory.reset();
        module.reset();
    }
}

void HwModule::SetupHwRenderTargetFactory() {
    std::shared_ptr<HwRenderTargetFactory> factory = Creator() ? Creator()() : CreateOpenGLFactory();
    m_factory = std::move(factory);
}

void HwModule::SetFactoryCreator(FactoryCreator creator) { Creator() = std::move(creator); }

void HwModule::SetPlatformFactoryCreator(FactoryCreator creator) { PlatformCreator() = std::move(creator); }

}  // namespace Graphics

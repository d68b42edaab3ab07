/*
 * Keeps the process-wide module that owns the OpenGL render target factory, and chooses where that
 * factory comes from. An installed creator is used first; otherwise a graphics processor must be
 * present before the platform creator is tried. The creators and the probe live in function-local
 * statics, so they can be set before Initialize and are untouched by Terminate.
 */
#include "HwModule.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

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

std::atomic<GpuProbe>& Probe() {
    static std::atomic<GpuProbe> probe{nullptr};
    return probe;
}

constexpr const char* kDeviceFolder = "/dev";
// Where a kernel graphics driver offers unprivileged rendering.
constexpr const char* kRenderNodeFolder = "dri";
constexpr const char* kRenderNodePrefix = "renderD";
// A vendor driver that brings its own OpenGL and may offer no render node.
constexpr const char* kVendorControlDevice = "nvidiactl";

bool Usable(const std::filesystem::path& device) { return ::access(device.c_str(), R_OK | W_OK) == 0; }

std::shared_ptr<HwRenderTargetFactory> CreateOpenGLFactory() {
    if (!HasGpu())
        GRAPHICS_THROW("SetupHwRenderTargetFactory", "no graphics processor");
    if (PlatformCreator())
        return PlatformCreator()();
    GRAPHICS_THROW("SetupHwRenderTargetFactory", "OpenGL is not available");
}

}  // namespace

bool HasGpuDevice(const char* deviceFolder) {
    // A null folder becomes an empty path, so the device names are then looked up relative to the
    // working directory.
    const std::filesystem::path folder(deviceFolder ? deviceFolder : "");
    if (Usable(folder / kVendorControlDevice))
        return true;
    // With the error_code overloads a missing or unreadable folder ends the loop and yields false
    // instead of throwing.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder / kRenderNodeFolder, error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename().string().rfind(kRenderNodePrefix, 0) == 0 && Usable(it->path()))
            return true;
    return false;
}

void SetGpuProbe(GpuProbe probe) { Probe().store(probe); }

bool HasGpu() {
    const GpuProbe probe = Probe().load();
    return probe ? probe() : HasGpuDevice(kDeviceFolder);
}

HwRenderTargetFactory::~HwRenderTargetFactory() = default;

void HwModule::Initialize() { CurrentModule() = std::make_unique<HwModule>(); }

HwModule* HwModule::Instance() { return CurrentModule().get(); }

void HwModule::Terminate() {
    if (auto& module = CurrentModule()) {
        // unique_ptr clears its pointer before deleting, so releasing the factory first lets
        // Instance() still answer while the factory is destroyed.
        module->m_factory.reset();
        module.reset();
    }
}

void HwModule::SetupHwRenderTargetFactory() {
    // Built in a local first: if a creator throws, the factory already held stays in place.
    std::shared_ptr<HwRenderTargetFactory> factory = Creator() ? Creator()() : CreateOpenGLFactory();
    m_factory = std::move(factory);
}

void HwModule::SetFactoryCreator(FactoryCreator creator) { Creator() = std::move(creator); }

void HwModule::SetPlatformFactoryCreator(FactoryCreator creator) { PlatformCreator() = std::move(creator); }

}  // namespace Graphics

#pragma once

#include <Graphics/Runtime.h>

#include <functional>
#include <memory>

namespace Graphics {

class RenderTargetBase;

// Creates the OpenGL render targets of the process.
class HwRenderTargetFactory {
public:
    virtual ~HwRenderTargetFactory();
    // view: the platform view; empty when no target can be made for it.
    virtual std::shared_ptr<RenderTargetBase> CreateNSViewTarget(void* view) = 0;
};

class HwModule {
public:
    static void Initialize();
    static HwModule* Instance();
    static void Terminate();

    // Throws Exception when OpenGL is unavailable.
    void SetupHwRenderTargetFactory();
    const std::shared_ptr<HwRenderTargetFactory>& GetFactory() const { return m_factory; }

    using FactoryCreator = std::function<std::shared_ptr<HwRenderTargetFactory>()>;
    // Replaces the OpenGL probe; an empty creator restores it.
    static void SetFactoryCreator(FactoryCreator creator);
    // The OpenGL back end installs the probe it answers; without one (a
    // library without the back end) the set-up fails and start-up goes on
    // in software.
    static void SetPlatformFactoryCreator(FactoryCreator creator);

private:
    std::shared_ptr<HwRenderTargetFactory> m_factory;
};

}  // namespace Graphics

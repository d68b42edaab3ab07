#pragma once

#include <Graphics/Runtime.h>

#include <functional>
#include <memory>

namespace Graphics {

// Creates the OpenGL render targets of the process.
class HwRenderTargetFactory {
public:
    virtual ~HwRenderTargetFactory();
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

private:
    std::shared_ptr<HwRenderTargetFactory> m_factory;
};

}  // namespace Graphics

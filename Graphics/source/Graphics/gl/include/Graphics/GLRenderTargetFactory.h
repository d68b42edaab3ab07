#pragma once

#include "HwModule.h"

#include <functional>
#include <memory>

namespace Graphics {

class GLDevice;

// Makes every OpenGL view target of the process on one device.
class GLRenderTargetFactory : public HwRenderTargetFactory {
public:
    // Creates the device and its main context; throws what they throw.
    GLRenderTargetFactory();
    explicit GLRenderTargetFactory(std::shared_ptr<GLDevice> device) : device(std::move(device)) {}
    ~GLRenderTargetFactory() override;

    // Empty when the view surface or the target cannot be made.
    std::shared_ptr<RenderTargetBase> CreateNSViewTarget(void* view) override;

    const std::shared_ptr<GLDevice>& GetDevice() const { return device; }

    // Test hook: runs before the view surface is made, and may throw.
    using SurfaceHook = std::function<void()>;
    static void SetSurfaceHook(SurfaceHook hook);

private:
    std::shared_ptr<GLDevice> device;
};

}  // namespace Graphics

#pragma once

#include <Graphics/RenderTarget.h>
#include <Graphics/Runtime.h>

#include <memory>

namespace Graphics {

// The back end of a view: view points to the SwView the pixels go to.
struct GRAPHICS_API NSViewRenderTargetBaseFactory {
    // Mode 0 tries OpenGL, mode 2 prints on the thread's current vector
    // context; every other mode, and a failed attempt, gives the software
    // back end.
    static std::shared_ptr<RenderTargetBase> Create(void* view, RuntimeMode::Enum mode);
    // Empty without a hardware factory or when it fails, whatever it throws.
    static std::shared_ptr<RenderTargetBase> CreateHardware(void* view);
    static std::shared_ptr<RenderTargetBase> CreateSoftware(void* view);
    // The print back end on the view's frame.
    static std::shared_ptr<RenderTargetBase> CreatePrint(void* view);
};

// A render target that draws into a view, on the back end the mode asks
// for, never without one.
class GRAPHICS_API NSViewRenderTarget : public RenderTarget {
public:
    NSViewRenderTarget(void* view, RuntimeMode::Enum mode);
    ~NSViewRenderTarget() override;

    // The back end chosen.
    using RenderTarget::GetBackEnd;
};

}  // namespace Graphics

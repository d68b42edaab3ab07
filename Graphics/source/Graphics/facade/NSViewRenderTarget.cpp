/*
 * Picks the back end a view is drawn on and hands it to the RenderTarget base, whose constructor
 * refuses an empty one. Create tries the back end its mode names and falls through to software
 * when that attempt comes back empty, so the hardware path reports failure by an empty pointer and
 * not by an exception. The view travels as an untyped pointer and becomes an SwView only where a
 * software or print surface is built.
 */
#include <Graphics/CGRenderTarget.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/SwRenderTarget.h>
#include <Graphics/SwSurface.h>

#include "HwModule.h"

namespace Graphics {

std::shared_ptr<RenderTargetBase> NSViewRenderTargetBaseFactory::Create(void* view, RuntimeMode::Enum mode) {
    if (mode == RuntimeMode::Hardware)
        if (std::shared_ptr<RenderTargetBase> hardware = CreateHardware(view))
            return hardware;
    if (mode == RuntimeMode::Print)
        if (std::shared_ptr<RenderTargetBase> print = CreatePrint(view))
            return print;
    return CreateSoftware(view);
}

std::shared_ptr<RenderTargetBase> NSViewRenderTargetBaseFactory::CreateHardware(void* view) {
    HwModule* module = HwModule::Instance();
    if (!module)
        return {};
    std::shared_ptr<HwRenderTargetFactory> factory = module->GetFactory();
    if (!factory)
        return {};
    try {
        return factory->CreateNSViewTarget(view);
    } catch (...) {
        // Any failure of the hardware path ends in software, silently.
        return {};
    }
}

std::shared_ptr<RenderTargetBase> NSViewRenderTargetBaseFactory::CreateSoftware(void* view) {
    // The cast from void* checks nothing, so view must really point to an SwView.
    return std::make_shared<SwRenderTarget>(std::make_shared<SwNSViewSurface>(static_cast<SwView*>(view)));
}

std::shared_ptr<RenderTargetBase> NSViewRenderTargetBaseFactory::CreatePrint(void* view) {
    return std::make_shared<CGRenderTarget>(std::make_shared<CGNSViewSurface>(static_cast<SwView*>(view)));
}

NSViewRenderTarget::NSViewRenderTarget(void* view, RuntimeMode::Enum mode)
    : RenderTarget(NSViewRenderTargetBaseFactory::Create(view, mode)) {}

NSViewRenderTarget::~NSViewRenderTarget() = default;

}  // namespace Graphics

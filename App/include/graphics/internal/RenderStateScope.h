#pragma once

#include "graphics/internal/RenderTarget.h"

// Saves a render target's state and restores it on every way out. The
// restore never throws: a failure to restore a level this scope pushed says
// less than the drawing error that may be unwinding past it.
class GRenderStateScope {
 public:
  explicit GRenderStateScope(GRenderTarget* target) : target_(target) { target_->PushState(); }
  ~GRenderStateScope() {
    try {
      target_->PopState();
    } catch (const ServiceObjectException&) {
    }
  }
  GRenderStateScope(const GRenderStateScope&) = delete;
  GRenderStateScope& operator=(const GRenderStateScope&) = delete;

 private:
  GRenderTarget* target_;
};

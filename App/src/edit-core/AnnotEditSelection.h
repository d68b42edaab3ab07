// The view's selection or hover highlight while one annotation is under
// editing: its frame and handles, and while it moves or is resized the old
// frame dashed, the new one and the snap guides.
#pragma once

#include "AnnotEditObject.h"
#include "bl/BaseAnnotEditSelection.h"

class AnnotEditSelection : public BL::BaseAnnotEditSelection<AnnotEditSelection, review::AnnotEditObjectPtr> {
 public:
  static const char* TypeName() { return "AnnotEdit"; }
  int32_t Draw(GRenderTarget* target, unsigned page);

 private:
  bool announced_ = false;
};

// Copy, cut and paste, as the Edit menu reads a selection's operations.
inline constexpr unsigned kAnnotEditOperations = 7;

// What assistive technologies read of a view that draws its own content
// (a document area, a tab bar, a palette, thumbnails): a role, a name and,
// where it draws several targets, one element per target. A drawn view
// mixes this in beside View.
#pragma once

#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Geometry.h"

namespace pk {

// One target a view draws: its role ("push button", "page tab", "list
// item", ...), its name and its rectangle in the view's bounds.
struct PK_API AccessibleElement {
  std::string role;
  std::u16string name;
  Rect rect;
};

class PK_API AccessibleDrawing {
 public:
  virtual ~AccessibleDrawing();
  // "panel", "document", "page tab list", "list", ...
  virtual std::string AccessibilityRole() const { return "panel"; }
  // The localised title; when empty the view's tooltip, then its
  // identifier name it.
  virtual std::u16string AccessibilityTitle() const { return {}; }
  virtual std::vector<AccessibleElement> AccessibilityElements() const { return {}; }
};

}  // namespace pk

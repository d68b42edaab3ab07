// What a colour needs of a pattern resource: its pattern type (1 tiling,
// 2 shading) and paint type (1 coloured, 2 uncoloured). The pattern classes
// themselves derive from this.
#pragma once

#include "resources/Resource.h"

namespace Core {

class Pattern : public Resource {
 public:
  Pattern() : Resource(kPattern, 0) {}
  virtual int GetPatternType() const = 0;
  virtual int GetPaintType() const = 0;
};

}  // namespace Core

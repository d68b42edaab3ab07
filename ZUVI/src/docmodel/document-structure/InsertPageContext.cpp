/*
 * Gives each inserted page an equal share of 100 percent; 8 pages step by 12.5, read as 13.
 */
#include "document-structure/InsertPageContext.h"

#include <cmath>

namespace Core {

InsertPageContext::InsertPageContext(int pageCount) : step_(pageCount > 0 ? 100.0f / float(pageCount) : 0.0f) {}

int InsertPageContext::GetProgress() {
  return int(progress_ >= 0.0f ? std::floor(progress_ + 0.5f) : std::ceil(progress_ - 0.5f));
}

}  // namespace Core

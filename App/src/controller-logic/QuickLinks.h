// Web and e-mail addresses in the page text under a point of a view, for
// the default tool's pointing hand and its opening of text links.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bl/BLDocumentView.h"
#include "support-proxy/SL/Geometry.h"

namespace controller_logic {
namespace _Detail {

struct QuickLink {
  // The address to open: the match, with "mailto:" before a bare e-mail.
  std::wstring text;
  // Every character of the word under the point, in text order.
  std::vector<SL::Quad> quads;
};

class QuickLinks {
 public:
  // Empty when no link is there or anything fails; never throws. Pages whose
  // content is not loaded are skipped, never loaded.
  static std::unique_ptr<QuickLink> GetLink(BLDocumentView* view, SL::PointI point);
};

}  // namespace _Detail
}  // namespace controller_logic

// The pages a text command's range touches: for each, the area the change
// can reach and the modified flag to give the page back, exchanged and
// reported each time the command runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace edit_logic {

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// The page of a position; a position at the end of the document belongs to
// the last page. kNoPage when the model cannot say.
uint32_t PageIndexOf(_PDDocRec* document, const ZUVI::CharIterator& position);
// Whether the position is the end of the document's text.
bool AtEndOfDocument(_PDDocRec* document, const ZUVI::CharIterator& position);
// The box of the text block holding the character at the position; false
// when the position names no character.
bool BlockBoxAt(const ZUVI::CharIterator& position, SL::RectF* box);

class _CaretCommandPageRange {
 public:
  struct PageDesc {
    ZUVI::Page page;
    bool modified = true;
    SL::RectF damaged;
  };

  // Throws when a page of the range cannot be had or an iterator step fails.
  _CaretCommandPageRange(SODetails::BasicServiceObjectPtr<BLDocument> document, const ZUVI::CharIterator& from,
                         const ZUVI::CharIterator& to);

  // Adds the pages between the two ends and grows their rectangles over the
  // text as it now stands.
  void Update(const ZUVI::CharIterator& a, const ZUVI::CharIterator& b);
  // Grows the rectangle of a page that has an entry; nothing otherwise.
  void UpdatePageDamagedRect(uint32_t page, const SL::RectF& rect);

  const std::map<uint32_t, PageDesc>& Pages() const { return pages_; }

  // Closing a scope exchanges every entry's flag with its page's and
  // reports the entry's rectangle. The document model locks the pages it
  // edits itself, and refuses an edit whose pages the caller holds, so the
  // scope holds no page content.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<_CaretCommandPageRange> range) : range_(std::move(range)) {}
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // The model refused the run: nothing changed, so nothing is exchanged
    // or reported.
    void Refused() { refused_ = true; }

   private:
    std::shared_ptr<_CaretCommandPageRange> range_;
    bool refused_ = false;
  };

 private:
  struct Ends {
    ZUVI::CharIterator first, last;
    uint32_t firstPage, lastPage;
  };
  Ends Order(const ZUVI::CharIterator& a, const ZUVI::CharIterator& b) const;
  // The part of the range on page p, and the rectangle of its positions.
  SL::RectF Walk(const Ends& ends, uint32_t p, const ZUVI::Page& page) const;

  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  _PDDocRec* pdDoc_ = nullptr;
  std::map<uint32_t, PageDesc> pages_;
};

}  // namespace edit_logic

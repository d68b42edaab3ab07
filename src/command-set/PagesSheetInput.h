// What a user types into the page operations' sheet, read into numbers:
// page lists ("2,5-7", numbers from 1), whole numbers, and page sizes
// ("595x842" in points, "A4", "Letter").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace UI::pages_sheet {

// Zero-based page indexes in the order typed, each once; nullopt for text
// that is no list or names a page outside 1…pageCount. Empty text gives an
// empty list (the caller's default).
std::optional<std::vector<uint32_t>> ParsePages(const std::u16string& text, uint32_t pageCount);

// Page lists "1-2;3" (numbers from 1): one list per part, each as
// ParsePages reads it; nullopt when a part is no list or is empty.
std::optional<std::vector<std::vector<uint32_t>>> ParsePageLists(const std::u16string& text, uint32_t pageCount);

// A whole number, blanks around it allowed.
std::optional<int32_t> ParseInteger(const std::u16string& text);

struct PageSize {
  float width;
  float height;
};
// Width and height in points (both above 0), or a paper name.
std::optional<PageSize> ParsePageSize(const std::u16string& text);

// A background colour, "#RRGGBB" (the "#" may be left out), as 0xRRGGBB.
std::optional<uint32_t> ParseColor(const std::u16string& text);

// Four margins in points, "left top right bottom" (blanks or commas between),
// each a finite number from 0 up to the largest page side.
struct Margins {
  float left, top, right, bottom;
};
std::optional<Margins> ParseMargins(const std::u16string& text);

}  // namespace UI::pages_sheet

// The catalogue of standard paper sizes, kept in millimetres.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class PageSize {
 public:
  enum PageSizeNameId : uint32_t {
    kLetter = 0,
    kJuniorLegal = 5,
    kA4 = 9,
    kB4JIS = 12,
    kLastId = 118,
  };
  enum MeasureOfLength : uint32_t {
    kPoints = 0,
    kInches = 1,
    kMillimetres = 2,
  };

  struct PaperSizeEntry {
    PageSizeNameId id;
    float width;   // mm
    float height;  // mm
    std::wstring name;
  };

  static constexpr int32_t m_MinPageSizePt = 3;
  static constexpr int32_t m_MaxPageSizePt = 14400;
  static constexpr float m_MinPageSizeInch = 0.041667f;
  static constexpr float m_MaxPageSizeInch = 200.0f;
  static constexpr float m_InchToMmFactor = 25.4f;
  // Millimetres times this give points; a little below 72 / 25.4, which the
  // stored sizes were made with.
  static constexpr float m_PointToMmFactor = 2.834627f;
  static constexpr float m_InchToPointFactor = 72.0f;

  // Copies of a row; a row of id 0, 0 x 0 and no name when nothing matches.
  static PaperSizeEntry GetInfo(PageSizeNameId id);
  static PaperSizeEntry GetInfo(const std::wstring& name);
  // Width and height in the unit; (0, 0) for an unknown id or unit.
  static std::pair<float, float> GetSize(PageSizeNameId id, MeasureOfLength measure);
  static std::wstring GetDescription(PageSizeNameId id, MeasureOfLength measure);
};

/*
 * Reads a page's content, rotation, boxes and unit size through the global tables, and builds the
 * transform from page space to device space out of them. GetPageToDevSpaceMatrix combines the
 * rotation, the visible box and the unit size, and GetDevSpacePageBox maps that same box through
 * it. Nothing is cached: each getter asks its table again, and a non-zero result is thrown as a
 * ServiceObjectException.
 */
#include "ZUVI/Page.h"

#include "service-common/service_object.h"

namespace ZUVI {

namespace {

[[noreturn]] void Throw(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, __FILE__, line);
}

// Calls table function Name, throwing its result unless it is 0. A module
// without the table answers as for a missing object.
#define ZUVI_PAGE_CALL(table, Name, getter, ...)                                           \
  do {                                                                                     \
    auto fn = _Detail::TableFunction<Name##_Proc>(table, Name##_Slot);                     \
    const int32_t rc = fn ? fn(__VA_ARGS__) : int32_t{PDResultMissingObject};              \
    if (rc != PDResultOK) Throw(rc, L"Call " #Name " failed.", getter, __LINE__);          \
  } while (0)

}  // namespace

ContentWrapper Page::GetReadContent() const {
  _PDEContentRec* content = nullptr;
  // Whatever a failing call wrote is released on the way out.
  ContentWrapper result;
  auto fn = _Detail::TableFunction<PDPageGetReadOnlyContent_Proc>(g_PDEReadHFT, PDPageGetReadOnlyContent_Slot);
  const int32_t rc = fn ? fn(get(), &content) : int32_t{PDResultMissingObject};
  result.reset(content, true);
  if (rc != PDResultOK) Throw(rc, L"Call PDPageGetReadOnlyContent failed.", "GetReadContent", __LINE__);
  return result;
}

// Comes from the write table, unlike GetReadContent: with only the read table bound, this one
// throws PDResultMissingObject.
ContentWrapper Page::GetContent() const {
  _PDEContentRec* content = nullptr;
  ContentWrapper result;
  auto fn = _Detail::TableFunction<PDPageGetContent_Proc>(g_PDEWriteHFT, PDPageGetContent_Slot);
  const int32_t rc = fn ? fn(get(), &content) : int32_t{PDResultMissingObject};
  result.reset(content, true);
  if (rc != PDResultOK) Throw(rc, L"Call PDPageGetContent failed.", "GetContent", __LINE__);
  return result;
}

PDRotate Page::GetRotate() const {
  int32_t rotate = 0;
  ZUVI_PAGE_CALL(g_DocmodelHFT, PDPageGetRotate, "GetRotate", get(), &rotate);
  return rotate;
}

SL::RectF Page::GetCropBox() const {
  SLRectF box{0.0f, 0.0f, 0.0f, 0.0f};
  ZUVI_PAGE_CALL(g_DocmodelHFT, PDPageGetCropBox, "GetCropBox", get(), &box);
  return box;
}

SL::RectF Page::GetMediaBox() const {
  SLRectF box{0.0f, 0.0f, 0.0f, 0.0f};
  ZUVI_PAGE_CALL(g_DocmodelHFT, PDPageGetMediaBox, "GetMediaBox", get(), &box);
  return box;
}

// The part of the crop box that lies inside the media box: a crop 700 wide on a medium 612 wide,
// both from 0, counts as 612.
SL::RectF Page::GetPageBox() const {
  const SL::RectF media = GetMediaBox();
  const SL::RectF crop = GetCropBox();
  return SL::RectF::Intersect(crop, media);
}

float Page::GetUserUnitSize() const {
  float unit = 1.0f;
  ZUVI_PAGE_CALL(g_DocmodelHFT, PDPageGetUserUnitSize, "GetUserUnitSize", get(), &unit);
  return unit;
}

SL::Matrix Page::GetPageToDevSpaceMatrix(float zoom, PDRotate viewRotation, float resolution) const {
  // The remainder keeps the sign of the sum: -90 falls to the upright case.
  const int32_t r = (GetRotate() + viewRotation) % 360;
  const SL::RectF box = GetPageBox();
  const float left = box.Left(), top = box.Top(), right = box.Right(), bottom = box.Bottom();
  // Device units per page unit, with 72 page units to the inch: unit size 1, zoom 2 and resolution
  // 144 give 1 * 2 * 144 / 72 = 4.
  const float s = GetUserUnitSize() * zoom * resolution / 72.0f;
  // Page and view rotation add up: 270 + 180 = 450, which leaves 90. A sum that is no multiple of
  // 90 takes the default. In each case the translation brings the box's device corner to (0, 0):
  // upright with s = 2, left = 10 and top = 800, the point (10, 800) maps to 20 - 20 = 0 and -1600
  // + 1600 = 0.
  switch (r) {
    case 90:
      // A quarter turn exchanges the axes: at s = 2 a 612 by 792 box becomes 1584 wide and 1224
      // high.
      return SL::Matrix(0.0f, s, s, 0.0f, -s * bottom, -s * left);
    case 180:
      return SL::Matrix(-s, 0.0f, 0.0f, s, s * right, -s * bottom);
    case 270:
      return SL::Matrix(0.0f, -s, -s, 0.0f, s * top, s * right);
    default:
      // y is negated because page space grows upwards and device space downwards.
      return SL::Matrix(s, 0.0f, 0.0f, -s, -s * left, s * top);
  }
}

SL::RectF Page::GetDevSpacePageBox(float zoom, PDRotate viewRotation, float resolution) const {
  return GetPageToDevSpaceMatrix(zoom, viewRotation, resolution).MapRect(GetPageBox());
}

}  // namespace ZUVI

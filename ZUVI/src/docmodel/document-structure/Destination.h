// An explicit destination: a target page and how the view fits it, as a PDF
// destination array holds it (ISO 32000-1, 12.3.2.2).
#pragma once

#include <memory>
#include <vector>

#include "objects/PDFObject.h"

namespace Core {

class PDFFile;

enum EDestination_Type : int {
  None = -1,
  XYZ = 0,
  Fit = 1,
  FitH = 2,
  FitV = 3,
  FitR = 4,
  FitB = 5,
  FitBH = 6,
  FitBV = 7,
};

class CPDF_Destination {
 public:
  CPDF_Destination() = default;
  // Throws Core::Exception code 40 for a value that is no destination array.
  CPDF_Destination(PDFFile& file, const PDFObject& object);
  CPDF_Destination(const CPDF_Destination& other);
  CPDF_Destination& operator=(const CPDF_Destination& other);
  ~CPDF_Destination() = default;

  // A new array the caller owns; a number of exactly 0 is written as null,
  // but in FitR, whose rectangle needs every number.
  PDFObjectArray* SaveAsArray() const;
  PDFObjectReference* SaveAsReference(PDFFile& file) const;

  const PDFObjectReference* GetPageRef() const { return pageRef_.get(); }
  int GetPageNum() const { return pageNum_; }
  int GetType() const { return type_; }
  bool IsRemote() const { return remote_; }
  float GetZoom() const { return zoom_; }
  float GetLeft() const { return left_; }
  float GetTop() const { return top_; }
  float GetRight() const { return right_; }
  float GetBottom() const { return bottom_; }

  static std::vector<float> GetElements(const PDFObjectArray& array);
  // The reference is taken over.
  static std::shared_ptr<CPDF_Destination> CreateXYZ(PDFObjectReference* page, float left, float top, float zoom);
  static std::shared_ptr<CPDF_Destination> CreateXYZ(int pageNum, float left, float top, float zoom);
  static std::shared_ptr<CPDF_Destination> CreateFit(PDFObjectReference* page, EDestination_Type type);

 private:
  std::unique_ptr<PDFObjectReference> pageRef_;
  int pageNum_ = -1;
  int type_ = None;
  bool remote_ = false;
  float zoom_ = 0, left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

}  // namespace Core

// The test files of the inserting module, written by the test itself.
#pragma once

#include <string>

#include "InsertTestSupport.h"

namespace ilt {

// One page, 400 x 400, in content order: a filled blue square (10, 10,
// 100, 100), an image XObject 200 x 100 placed at (50, 200), an inline
// image 20 x 20 at (300, 300), a form XObject drawing a square at
// (300, 150), and a line of text.
inline std::string KindsPdf() {
  const std::string inlineImage = std::string("BI /W 2 /H 2 /CS /RGB /BPC 8 ID\n") + std::string(12, '\x80') + "\nEI";
  const std::string form = "0 1 0 rg 0 0 40 40 re f";
  return PagePdf("0 0 1 rg 10 10 100 100 re f q 200 0 0 100 50 200 cm /Im1 Do Q q 20 0 0 20 300 300 cm " +
                     inlineImage + " Q q 1 0 0 1 300 150 cm /Fm1 Do Q BT /F1 12 Tf 10 380 Td (Words) Tj ET",
                 "<< /XObject << /Im1 6 0 R /Fm1 7 0 R >> /Font << /F1 8 0 R >> >>",
                 {ImageObject(4, 2, kRed),
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length " + std::to_string(form.size()) +
                      " >>\nstream\n" + form + "\nendstream",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

enum KindsIndex { kPath = 0, kImage = 1, kInline = 2, kForm = 3, kText = 4 };

// One page, 400 x 300, covered by a red 400 x 300 image XObject with an
// opaque soft mask, after three small squares (the image at index 3).
inline std::string CropPdf() {
  return PagePdf("0 g 0 0 1 1 re f 1 0 0 1 0 0 cm 0 0 1 1 re f 0 0 1 1 re f q 400 0 0 300 0 0 cm /Im1 Do Q",
                 "<< /XObject << /Im1 6 0 R >> >>", {ImageObject(400, 300, kRed, 7), MaskObject(400, 300)},
                 400, 300);
}

// Two pages of WIDTH x HEIGHT sharing one content stream CONTENT, which
// places the image XObject IMAGE as /Im1.
inline std::string TwoPagesOfOneImage(int width, int height, const std::string& content, const std::string& image) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                           std::to_string(height) +
                           "] /Resources << /XObject << /Im1 7 0 R >> >> /Contents 5 0 R >>";
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
      "<< /Title (Two pages) >>",
      page,
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      page,
      image,
  });
}

}  // namespace ilt

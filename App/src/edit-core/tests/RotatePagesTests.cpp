// "RotatePages" on a ten-page file through the document's command stack:
// the pages listed below the page count turn to the angle, undo and redo,
// the saved file checked with qpdf and read back with pikepdf.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "bl/BLService.h"
#include "bl/PageCommands.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace {

using mlt::Ptr;
constexpr int kPages = 10;
// Each page's own /Rotate in a saved file, read by pikepdf.
constexpr const char* kReadRotations =
    "import pikepdf, sys\n"
    "pdf = pikepdf.open(sys.argv[1])\n"
    "print(' '.join(str(int(p.obj.get('/Rotate', 0))) for p in pdf.pages))";

// Ten pages; page 2 (index 1) starts turned by 90 degrees.
std::string TenPages() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Title (Turns) >>"};
  std::string kids;
  for (int i = 0; i < kPages; ++i) {
    kids += std::to_string(4 + i) + " 0 R ";
    objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400]") +
                      (i == 1 ? " /Rotate 90" : "") + " >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  return mlt::PdfOfObjects(objects);
}

class RotatePages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    document = mlt::Open(mlt::WriteFile("rotate-ten.pdf", TenPages()));
    ASSERT_TRUE(document);
  }
  std::vector<int> Rotations() const {
    std::vector<int> out;
    for (unsigned i = 0; i < kPages; ++i) {
      _PDPageRec* raw = nullptr;
      document->GetPage(i, &raw);
      const ZUVI::Page page(raw, true);
      int32_t r = -1;
      ZUVI_DOC(PDPageGetRotate)(page.get(), &r);
      out.push_back(r);
    }
    return out;
  }
  // The /Rotate of every page of a saved copy, as qpdf reads it.
  std::vector<int> SavedRotations(const std::string& tag) {
    const std::string out = mlt::WorkFolder() + "/rotate-" + tag + ".pdf";
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << text;
    text.clear();
    EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", "-c", kReadRotations, out}, &text), 0) << text;
    std::vector<int> rotations;
    std::istringstream words(text);
    for (int r = 0; words >> r;) rotations.push_back(r);
    return rotations;
  }
  void Rotate(const std::vector<uint32_t>& indexes, uint32_t angle) {
    const RotatePagesCommandParams record{document.get(), indexes.data(), uint32_t(indexes.size()), angle};
    document->Do(mlt::Atom("RotatePages"), const_cast<RotatePagesCommandParams*>(&record), nullptr);
  }
  Ptr<BLDocument> document;
};

TEST_F(RotatePages, ListedPagesTurnAsOneStepAndIndexesPastTheEndAreLeftOut) {
  const std::vector<int> before = Rotations();
  ASSERT_EQ(before, (std::vector<int>{0, 90, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Indexes 7 to 14 of a ten-page file: pages 8 to 10 turn.
  Rotate({7, 8, 9, 10, 11, 12, 13, 14}, 180);
  EXPECT_EQ(Rotations(), (std::vector<int>{0, 90, 0, 0, 0, 0, 0, 180, 180, 180}));
  EXPECT_EQ(SavedRotations("range"), Rotations());
  // The angle 0 sets a turned page upright.
  Rotate({1, 1, 2}, 0);
  EXPECT_EQ(Rotations(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 180, 180, 180}));
  document->Undo();
  EXPECT_EQ(Rotations(), (std::vector<int>{0, 90, 0, 0, 0, 0, 0, 180, 180, 180}));
  document->Undo();
  EXPECT_EQ(Rotations(), before);
  EXPECT_EQ(SavedRotations("undone"), before);
  document->Redo();
  EXPECT_EQ(Rotations(), (std::vector<int>{0, 90, 0, 0, 0, 0, 0, 180, 180, 180}));
}

TEST_F(RotatePages, ABadRecordChangesNothing) {
  const std::vector<int> before = Rotations();
  const std::vector<uint32_t> none;
  Rotate(none, 90);
  EXPECT_EQ(Rotations(), before);
  // Not a quarter turn, and a list pointer missing for a count.
  EXPECT_NE(mlt::Code([&] { Rotate({0, 1}, 45); }), 0);
  const RotatePagesCommandParams record{document.get(), nullptr, 3, 90};
  EXPECT_NE(mlt::Code([&] { document->Do(mlt::Atom("RotatePages"), const_cast<RotatePagesCommandParams*>(&record), nullptr); }), 0);
  EXPECT_EQ(Rotations(), before);
}

}  // namespace

// The shared writer of small test files: what qpdf reads of it, and the
// cross-reference entries pointing at the objects they name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "RunTool.h"
#include "ScratchFolder.h"

namespace {

using orlo_test::RunArgv;
using orlo_test::ScratchFolder;

constexpr int kQpdfClean = 0;
// Ten offset digits, a space, five generation digits, a space, the letter, a space and the
// newline: 10+1+5+1+1+1+1 = 20. The offset test steps from entry to entry by this width.
constexpr size_t kEntryLength = 20;  // "OOOOOOOOOO GGGGG n \n"

// Position gives the object number, so the references inside must follow this order. The stream
// holds exactly the 11 bytes its /Length states, and object 5 is reached only through a trailer
// entry.
const std::vector<std::string> kObjects = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
    "<< /Length 11 >>\nstream\n0 0 m 1 1 l\nendstream",
    "<< /Title (Seen) >>",
};

TEST(MinimalPdf, QpdfReadsItCleanWithTheTrailerEntriesAsked) {
  ScratchFolder dir("minimal-pdf");
  const auto file = dir.path() / "small.pdf";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before qpdf
  // opens the file.
  std::ofstream(file, std::ios::binary) << testpdf::MinimalPdf(kObjects, "%PDF-1.4\n", "/Info 5 0 R");
  std::string out;
  EXPECT_EQ(RunArgv({"qpdf", "--check", file.string()}, &out), kQpdfClean) << out;
  EXPECT_EQ(RunArgv({"qpdf", "--show-npages", file.string()}, &out), kQpdfClean);
  EXPECT_EQ(out, "1\n");
  EXPECT_EQ(RunArgv({"qpdf", "--show-object=trailer", file.string()}, &out), kQpdfClean);
  EXPECT_NE(out.find("/Info 5 0 R"), std::string::npos) << out;
  // Five objects plus the free entry 0.
  EXPECT_NE(out.find("/Size 6"), std::string::npos) << out;
}

TEST(MinimalPdf, EachEntryPointsAtItsObject) {
  const std::string pdf = testpdf::MinimalPdf(kObjects);
  EXPECT_EQ(pdf.rfind(testpdf::kHeader17, 0), 0u);
  const size_t table = pdf.find("xref\n0 6\n0000000000 65535 f \n");
  ASSERT_NE(table, std::string::npos);
  const size_t first = pdf.find('\n', pdf.find("65535 f", table)) + 1;
  for (size_t n = 1; n <= kObjects.size(); ++n) {
    // Object 3, for instance, has its entry 40 bytes after the first.
    const size_t offset = std::stoul(pdf.substr(first + (n - 1) * kEntryLength, 10));
    // The 7 is the length of " 0 obj\n".
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 7, std::to_string(n) + " 0 obj\n"), 0) << n;
  }
  EXPECT_EQ(pdf.substr(pdf.rfind("startxref\n") + 10), std::to_string(table) + "\n%%EOF\n");
}

}  // namespace

#include <gtest/gtest.h>

#include "OracleHarness.h"
#include "OrloTest.h"

#include <filesystem>

#include "TestSupport.h"

using namespace savetest;
using namespace Core;

namespace {
constexpr int kInvalidFormat = 23;
constexpr int kUnreadableData = 32;
}  // namespace

// Every public file that opens without a password is saved in full and as an
// update; qpdf must accept the results whenever it accepts the original, and
// the full save must keep the objects by number.
TEST(CorpusSave, FullAndIncrementalSavesOfEveryFile) {
  const orlo_oracle::Listing corpus = orlo_oracle::ListCorpus(orlo_oracle::CorpusDir());
  if (corpus.unavailable) ORLO_SKIP_OR_FAIL(corpus.problems.front());
  for (const auto& problem : corpus.problems) ADD_FAILURE() << problem;
  TempDir dir;
  int saved = 0, refused = 0;
  for (const auto& corpusFile : corpus.files) {
    const std::filesystem::path& path = corpusFile.path;
    SCOPED_TRACE(path.string());
    std::unique_ptr<PDFFile> file;
    try {
      file = Open(path.string());
    } catch (const std::exception& e) {
      // Not a file this reader opens: a failure wherever qpdf reads it.
      if (QpdfChecks(path.string())) ADD_FAILURE() << "qpdf reads it, this reader refuses it: " << e.what();
      continue;
    }
    if (!file) {
      // Refused for a password: a failure wherever qpdf reads it without one.
      if (QpdfChecks(path.string())) ADD_FAILURE() << "qpdf reads it without a password, this reader asks for one";
      continue;
    }
    // A damaged original is written as this reader understands it, which
    // need not be what qpdf's reconstruction finds.
    std::string original;
    const bool qpdfAcceptsOriginal = QpdfChecks(path.string(), "", &original) &&
                                     original.find("file is damaged") == std::string::npos;
    // Nor can qpdf find a catalog in the result when this reader finds none
    // in the original.
    const PDFObject* root = file->GetXrefTable()->GetRoot();
    const bool readerFindsCatalog = root && root->GetDirect<PDFObjectDict>(*file);
    if (qpdfAcceptsOriginal && !readerFindsCatalog) std::cout << "no catalog found by this reader: " << path << "\n";
    for (Kind kind : {Kind::Full, Kind::Update}) {
      const std::string out = dir / "out.pdf";
      try {
        SaveTo(*file, out, kind);
      } catch (const Exception& e) {
        // Only the reader's clear refusals are allowed: a damaged object
        // (code 32, data that can't be read), a stream without its end
        // (code 23, invalid format), or, for a file in which the reader
        // finds no catalog, the writer's refusal to write a document
        // without one (kNoCatalogCode), which would lose the document.
        EXPECT_TRUE(e.GetCode() == kUnreadableData || e.GetCode() == kInvalidFormat ||
                    (e.GetCode() == kNoCatalogCode && !readerFindsCatalog))
            << e.GetMessage() << " (" << e.GetCode() << ")";
        std::cout << "refused: " << path.filename() << ": " << e.GetMessage() << " (" << e.GetCode() << ")\n";
        ++refused;
        continue;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not a refusal of the reader: " << e.what();
        continue;
      }
      ++saved;
      std::string report;
      if (qpdfAcceptsOriginal && readerFindsCatalog) {
        EXPECT_TRUE(QpdfChecks(out, "", &report)) << report.substr(0, 2000);
      }
      std::unique_ptr<PDFFile> reread;
      try {
        reread = Open(out);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the saved file does not open: " << e.what();
        continue;
      }
      ASSERT_NE(reread, nullptr);
      if (kind == Kind::Full) {
        EXPECT_FALSE(reread->IsRepaired());
        ExpectSameObjects(*file, *reread);
      }
    }
  }
  std::cout << saved << " saves, " << refused << " refused\n";
  EXPECT_GT(saved, 300);
}

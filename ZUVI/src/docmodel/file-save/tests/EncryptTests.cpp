/*
 * Saves documents with new, kept, changed and removed encryption, and has qpdf, pdftotext and the
 * reader itself confirm the results. Reading objects back through qpdf keeps the writer and reader
 * from agreeing on a shared mistake. The expected texts and object numbers come from the sample
 * files, so a change to those files has to be matched here.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace savetest;
using namespace Core;

namespace {

// One way to encrypt: the revision and crypt filter method to set, and the text that qpdf's report
// must contain for it. An empty cfm leaves the method at its default.
struct Revision {
  const char* name;
  int revision;
  const char* cfm;
  const char* qpdfR;
};

// The order matters: ChangedEncryptionIsNeverAnUpdate takes R6 by its index, 5.
const Revision kRevisions[] = {
    {"R2", 2, "", "R = 2"}, {"R3", 3, "", "R = 3"}, {"R4-RC4", 4, "V2", "R = 4"},
    {"R4-AES", 4, "AESV2", "R = 4"}, {"R5", 5, "", "R = 5"}, {"R6", 6, "", "R = 6"},
};

CryptParameters Parameters(const Revision& r, const wchar_t* user, const wchar_t* owner) {
  CryptParameters p;
  p.SetRevision(r.revision);
  if (*r.cfm) p.SetCfm(ToByteString(r.cfm));
  p.SetUserPassword(user);
  p.SetOwnerPassword(owner);
  return p;
}

// qpdf's decoded view of one object's stream.
std::string QpdfStream(const std::string& path, const std::string& password, int n) {
  return RunTool("qpdf --password=" + Quote(password) + " --show-object=" + std::to_string(n) +
                 " --filtered-stream-data " + Quote(path))
      .output;
}

// Prints the object in PDF syntax with its strings decrypted, so a test can search for a string in
// its parentheses.
std::string QpdfObject(const std::string& path, const std::string& password, int n) {
  return RunTool("qpdf --password=" + Quote(password) + " --show-object=" + std::to_string(n) + " " + Quote(path)).output;
}

// The numbers of the first page and of its content stream.
std::pair<uint32_t, uint32_t> PageAndContent(PDFFile& file) {
  // Fits only files whose first Kids entry is a reference to a page and whose Contents is a single
  // reference; the casts do not check this.
  auto* root = file.GetXrefTable()->GetRoot()->GetDirect<PDFObjectDict>(file);
  auto* pages = root->FindDirectP<PDFObjectDict>(file, "Pages");
  auto* kids = pages->FindDirectP<PDFObjectArray>(file, "Kids");
  const auto* page = static_cast<PDFObjectReference*>(kids->Get(0));
  // Find gives the entry itself, not the object it points to, because the reference's number is
  // wanted.
  auto* contents = page->GetDirect<PDFObjectDict>(file)->Find("Contents");
  return {page->GetNumber(), static_cast<PDFObjectReference*>(contents)->GetNumber()};
}

}  // namespace

TEST(EncryptedSave, NewEncryptionOpensWithBothPasswordsAndDecryptsToEqualObjects) {
  TempDir dir;
  for (const Revision& r : kRevisions) {
    for (const char* name : {"simple.pdf", "many.pdf"}) {
      SCOPED_TRACE(std::string(r.name) + " " + name);
      auto file = Open(Data(name));
      // The source is opened without a password; setting parameters before the save is what makes
      // the output encrypted.
      file->GetCryptSystem()->SetCryptParameters(Parameters(r, L"user", L"owner"));
      const std::string out = dir / "enc.pdf";
      SaveTo(*file, out, Kind::Full);
      std::string report;
      EXPECT_TRUE(QpdfChecks(out, "user", &report)) << report;
      EXPECT_NE(report.find(r.qpdfR), std::string::npos) << report;
      EXPECT_NE(report.find("User password = user"), std::string::npos) << report;
      EXPECT_TRUE(QpdfChecks(out, "owner", &report)) << report;
      // Without this refusal, the two successes above would also pass for a file that ignores its
      // password.
      EXPECT_FALSE(QpdfChecks(out, "wrong"));
      EXPECT_EQ(QpdfStream(out, "owner", 4), "BT /F1 24 Tf 72 720 Td (Saved by the writer) Tj ET");
      EXPECT_NE(QpdfObject(out, "user", 3).find("(a literal string)"), std::string::npos);
      // The plain text is nowhere in the file.
      EXPECT_EQ(ReadAll(out).find("a literal string"), std::string::npos);
      // Opened anew, as the encryption settings of file were changed for the save.
      auto original = Open(Data(name));
      auto saved = Open(out, "user");
      ASSERT_NE(saved, nullptr);
      ExpectSameObjects(*original, *saved);
    }
  }
}

TEST(EncryptedSave, KeptEncryptionAndNewStreamsInFullAndIncrementalSaves) {
  TempDir dir;
  // A file encrypted by qpdf, and one without an identifier whose RC4 key was
  // made with an empty one.
  const std::string qpdfMade = dir / "aes.pdf";
  // An assertion rather than an expectation, since the loop below needs this file.
  ASSERT_EQ(RunTool("qpdf --encrypt user owner 128 --use-aes=y -- " + Quote(Data("simple.pdf")) + " " +
                    Quote(qpdfMade)).status, 0);
  for (const std::string& source : {qpdfMade, Data("rc4-noid.pdf")}) {
    for (Kind kind : {Kind::Full, Kind::Update}) {
      SCOPED_TRACE(source + (kind == Kind::Full ? " full" : " update"));
      auto file = Open(source, "user");
      ASSERT_NE(file, nullptr);
      const auto [pageNumber, contentNumber] = PageAndContent(*file);
      auto* fresh = new PDFObjectStream(std::string("0 0 m 10 10 l S"));
      fresh->SetCanFree(false);
      auto ref = file->AddIndirectObject(fresh);
      // The change is made on a clone, which is then handed to the file under the same number;
      // release() gives up the test's ownership of it.
      std::unique_ptr<PDFObject> page(file->GetObjByID(pageNumber)->Clone());
      static_cast<PDFObjectDict*>(page.get())->Put("Added", *ref);
      static_cast<PDFObjectDict*>(page.get())->Put("Comment", PDFObjectLiteral("new text"));
      file->ChangeIndirectObject(pageNumber, page.release());
      const std::string out = dir / "out.pdf";
      SaveTo(*file, out, kind);
      if (kind == Kind::Update) {
        // An update may only append, so the source must be an unchanged prefix of the result.
        const std::string before = ReadAll(source);
        EXPECT_EQ(ReadAll(out).compare(0, before.size(), before), 0);
      }
      std::string report;
      EXPECT_TRUE(QpdfChecks(out, "user", &report)) << report;
      EXPECT_EQ(QpdfStream(out, "user", int(ref->GetNumber())), "0 0 m 10 10 l S");
      EXPECT_EQ(QpdfStream(out, "user", int(contentNumber)), "BT /F1 24 Tf 72 720 Td (Saved by the writer) Tj ET");
      EXPECT_NE(QpdfObject(out, "user", int(pageNumber)).find("(new text)"), std::string::npos);
      // The added string must be encrypted with the kept key like the old ones, in an update as
      // well.
      EXPECT_EQ(ReadAll(out).find("new text"), std::string::npos);
      auto saved = Open(out, "user");
      ASSERT_NE(saved, nullptr);
      // The page and the new stream were checked through qpdf above.
      auto original = Open(source, "user");
      ExpectSameObjects(*original, *saved, nullptr, {pageNumber, ref->GetNumber()});
    }
  }
}

TEST(EncryptedSave, ChangedEncryptionIsNeverAnUpdate) {
  TempDir dir;
  for (const char* revision : {"R6", "none"}) {
    SCOPED_TRACE(revision);
    auto file = Open(Data("rc4-noid.pdf"), "user");
    // For "none", default parameters ask for a file without encryption, which then has to open
    // with an empty password.
    CryptParameters p = std::string(revision) == "R6" ? Parameters(kRevisions[5], L"new", L"newowner") : CryptParameters();
    file->GetCryptSystem()->SetCryptParameters(p);
    const std::string out = dir / "out.pdf";
    // An update is requested, but the old objects are encrypted under the old key, so the result
    // must be a complete new file.
    SaveTo(*file, out, Kind::Update);
    const std::string bytes = ReadAll(out);
    EXPECT_EQ(bytes.find("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"), 0u);
    // This also matches the end of a "startxref" followed by a bare LF, so neither form may appear
    // anywhere in the output.
    EXPECT_EQ(bytes.find("xref\n"), std::string::npos);
    const std::string password = std::string(revision) == "R6" ? "new" : "";
    std::string report;
    EXPECT_TRUE(QpdfChecks(out, password, &report)) << report;
    EXPECT_EQ(QpdfStream(out, password, 4), "BT /F1 24 Tf 72 720 Td (Saved by the writer) Tj ET");
  }
}

// A file opened with its owner password alone reads as it does with the user
// password, and saves to a file another reader opens with the user password.
TEST(EncryptedSave, OwnerPasswordAloneOpensEncryptedFiles) {
  // Exclusive bound: numbers 1 to 31 are tried.
  constexpr uint32_t kObjectsToSearch = 32;
  TempDir dir;
  // Each entry is the key length and options passed to qpdf, covering RC4 and AES.
  for (const char* revision : {"40", "128 --use-aes=n", "128 --use-aes=y", "256 --force-R5", "256"}) {
    SCOPED_TRACE(revision);
    const std::string in = dir / "owner.pdf";
    ASSERT_EQ(RunTool("qpdf --allow-weak-crypto --encrypt USER OWNER " + std::string(revision) + " -- " +
                      Quote(Data("simple.pdf")) + " " + Quote(in))
                  .status,
              0);
    // The text read with the owner password is the reference that both saves are compared with at
    // the end.
    const std::string text = RunTool("pdftotext -opw OWNER " + Quote(in) + " -").output;
    ASSERT_NE(text.find("Saved by the writer"), std::string::npos) << text;
    for (Kind kind : {Kind::Full, Kind::Update}) {
      // Opened again for each kind, so the full save can't influence the update.
      auto file = Open(in, "OWNER");
      ASSERT_NE(file, nullptr);
      // qpdf numbers the objects anew; the page's content is the stream
      // that decrypts to its text.
      bool decrypted = false;
      for (uint32_t number = 1; number < kObjectsToSearch && !decrypted; ++number) {
        // A number may have no object, and the cast to a stream is valid only after the type
        // check.
        auto* object = file->GetObjByID(number);
        decrypted = object && object->GetType() == Core::PDF_Obj_Stream &&
                    Core::ToStdString(static_cast<Core::PDFObjectStream*>(object)->GetData(*file)) ==
                        "BT /F1 24 Tf 72 720 Td (Saved by the writer) Tj ET";
      }
      EXPECT_TRUE(decrypted);
      const std::string out = dir / "out.pdf";
      SaveTo(*file, out, kind);
      std::string report;
      EXPECT_TRUE(QpdfChecks(out, "OWNER", &report)) << report;
      // The reader was given only the owner password, yet the user password must still open the
      // saved file and yield the same text.
      EXPECT_EQ(RunTool("pdftotext -upw USER " + Quote(out) + " -").output, text);
    }
  }
}

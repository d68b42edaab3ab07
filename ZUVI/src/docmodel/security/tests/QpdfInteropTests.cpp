// Files encrypted here are read back by qpdf: the saved /Encrypt dictionary,
// the new /O, /U, /OE, /UE and /Perms and the encrypted objects must be what
// other readers expect.
#include <gtest/gtest.h>

#include "OrloTest.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "TestHelpers.h"
#include "io/OutputBuffer.h"
#include "file/PDFFile.h"
#include "security/CryptSystem.h"

using namespace securitytest;
using Core::ByteString;

namespace {

// Receives what CryptSystem::Save reports while a document is written. The trailer and the offsets
// gathered here are later used by WriteDocument for the end of the file.
class Target : public Core::CryptSaveTarget {
 public:
  Core::PDFObjectDict& GetTrailer() override { return trailer; }
  void DeleteObject(unsigned) override {}
  // Only hands out a number; the object is neither kept nor written. Numbering starts at 6 because
  // WriteDocument uses 1 to 5 itself.
  Core::PDFObjectReference AddObject(std::shared_ptr<Core::PDFObject>) override {
    return Core::PDFObjectReference(next++, 0);
  }
  void RecordXrefEntry(unsigned number, long long offset, unsigned short) override { offsets[number] = offset; }

  Core::PDFObjectDict trailer;
  std::map<unsigned, long long> offsets;
  unsigned next = 6;
};

// Runs qpdf with the given arguments and the file; its standard output.
std::string Qpdf(const std::string& args, const std::string& path) {
  // An empty path leaves the file argument out, as the version query needs.
  return RunCommand("qpdf " + args + (path.empty() ? "" : " '" + path + "'"));
}

bool HaveQpdf() { return Qpdf("--version", "").find("qpdf version") != std::string::npos; }

// A one-page-less document: catalog, pages, an information dictionary with a
// text string, a content stream and a metadata stream, encrypted by cs.
void WriteDocument(CryptSystem& cs, const ByteString& id, const std::string& path) {
  Core::CMemory_Output_Buffer out;
  Target target;
  out.Save("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  auto writeObject = [&](unsigned number, const std::string& text) {
    // The position is read before writing, since a cross-reference entry must point at the start
    // of "N 0 obj".
    target.offsets[number] = out.Get_Curr_Pos();
    out.Save(std::to_string(number) + " 0 obj\n" + text + "\nendobj\n");
  };
  writeObject(1, "<</Type/Catalog/Pages 2 0 R/Metadata 5 0 R>>");
  writeObject(2, "<</Type/Pages/Kids[]/Count 0>>");

  Core::PDFObjectLiteral title(std::string("Secret title"));
  // The string is encrypted under number 3, the object that holds it, because up to revision 4 the
  // key depends on the object and generation numbers.
  cs.Encrypt(title, 3, 0);
  Core::PDFObjectDict info;
  info.Put("Title", title);
  // Object 3 bypasses writeObject, so its offset is recorded by hand.
  target.offsets[3] = out.Get_Curr_Pos();
  // The shared_ptr must own something it can delete, which the local info is not, hence the clone.
  Core::PDFObjectIndirect(3, 0, std::shared_ptr<Core::PDFObject>(info.Clone())).Save(&out);

  class Stream : public Core::CryptStream {
   public:
    Stream(const std::string& data, unsigned number, const char* type) : number_(number) {
      buffer_ = new char[data.size()];
      std::copy(data.begin(), data.end(), buffer_);
      length_ = int(data.size());
      if (type) dict_.Put("Type", Core::PDFObjectName(type));
    }
    ~Stream() override { delete[] buffer_; }
    char* GetBuffer() const override { return buffer_; }
    int GetBufferLength() const override { return length_; }
    // Takes ownership of b, which must come from new[] and must not be the current buffer, as that
    // one is freed first.
    void SetBuffer(char* b, int n) override { delete[] buffer_; buffer_ = b; length_ = n; }
    void SetBufferState(Core::CryptBufferState) override {}
    unsigned GetObjNum() const override { return number_; }
    unsigned short GetGenNum() const override { return 0; }
    const Core::PDFObjectDict* GetDict() const override { return &dict_; }
    bool Save(Core::OutputBuffer*, bool, long long*) const override { return true; }
    PDFObject* Clone() const override { return nullptr; }
    bool IsEqual(const PDFObject*) const override { return false; }
    // Call this after Encrypt, because /Length comes from the current buffer. With AESV2 the 32
    // content bytes become 64: a 16-byte IV, the data and a full block of padding. The explicit
    // size keeps zero bytes in the ciphertext.
    std::string Text() const {
      std::string head = dict_.Find("Type") ? "<</Type/Metadata/Subtype/XML" : "<<";
      return head + "/Length " + std::to_string(length_) + ">>stream\r\n" + std::string(buffer_, size_t(length_)) +
             "\r\nendstream";
    }
   private:
    char* buffer_;
    int length_;
    unsigned number_;
    Core::PDFObjectDict dict_;
  };
  Stream content("BT /F1 12 Tf (stream text) Tj ET", 4, nullptr);
  cs.Encrypt(content, 4, 0);
  writeObject(4, content.Text());
  Stream metadata("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", 5, "Metadata");
  cs.Encrypt(metadata, 5, 0);
  writeObject(5, metadata.Text());

  // Must run before the table position is read and the trailer is written, so that whatever it
  // adds to out, the offsets or the trailer is included.
  cs.Save(out, target);
  const long long xref = out.Get_Curr_Pos();
  out.Save("xref\n0 7\n0000000000 65535 f \n");
  for (unsigned n = 1; n <= 6; ++n) {
    char line[32];
    // Each entry must be exactly 20 bytes, which the space before the newline completes. A number
    // with no recorded offset would come out as 0.
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", target.offsets[n]);
    out.Save(line);
  }
  // Size is the highest object number plus one, 6 + 1.
  target.trailer.Put("Size", Core::PDFObjectInt(7));
  target.trailer.Put("Root", Core::PDFObjectReference(1, 0));
  target.trailer.Put("Info", Core::PDFObjectReference(3, 0));
  Core::PDFObjectArray ids;
  // Must be the same id that CryptSystem was given, since up to revision 4 it goes into the file
  // key.
  ids.Add(Core::PDFObjectHexString(id));
  ids.Add(Core::PDFObjectHexString(id));
  target.trailer.Put("ID", ids);
  out.Save("trailer\n");
  target.trailer.Save(&out, true, nullptr);
  out.Save("\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  // Binary mode keeps newlines unchanged, which would otherwise shift the offsets and damage
  // ciphertext. The temporary stream closes at the end of the statement, so qpdf sees a complete
  // file.
  std::ofstream(path, std::ios::binary) << out.String();
}

}  // namespace

TEST(QpdfInterop, QpdfReadsWhatWeEncrypt) {
  if (!HaveQpdf()) ORLO_SKIP_OR_FAIL("qpdf is not installed");
  const ByteString id = FromHex("5a5b5c5d5e5f60616263646566676869");
  const struct {
    int revision;
    const char* cfm;
    bool encryptMetadata;
  } table[] = {{2, "", true}, {3, "", true}, {4, "V2", true}, {4, "AESV2", true}, {4, "AESV2", false},
               {5, "", true}, {6, "", true}, {6, "", false}};
  for (const auto& row : table) {
    // Gives each row its own file and trace name, for example "r4AESV2-clear" for revision 4 with
    // AESV2 and plain metadata.
    const std::string name = "r" + std::to_string(row.revision) + row.cfm + (row.encryptMetadata ? "" : "-clear");
    SCOPED_TRACE(name);
    Core::PDFFile file;
    Core::PDFObjectArray idArray;
    idArray.Add(Core::PDFObjectHexString(id));
    CryptSystem cs(nullptr, &idArray, file);
    CryptParameters p;
    p.SetRevision(row.revision);
    p.SetCfm(Core::ToByteString(row.cfm));
    p.SetEncryptMetadata(row.encryptMetadata);
    // As 32 bits this is 0xFFFFF0C0, with all the permission bits clear; qpdf must print the same
    // signed value.
    p.SetPermissions(-3904);
    p.SetUserPassword(L"us\u00e9r");
    p.SetOwnerPassword(L"owner");
    cs.SetCryptParameters(p);
    const std::string path = ::testing::TempDir() + "security-interop-" + name + ".pdf";
    WriteDocument(cs, id, path);

    // In bytes mode qpdf uses the password exactly as given, so below revision 5 the key must come
    // from the UTF-8 form, C3 A9 for the accented letter.
    const std::string mode = row.revision < 5 ? "--password-mode=bytes " : "";
    // The hex escape ends at the r because that is not a hex digit; a letter from a to f there
    // would be read as part of it.
    const std::string shown = Qpdf(mode + "--show-encryption --password=us\xC3\xA9r", path);
    EXPECT_NE(shown.find("Supplied password is user password"), std::string::npos) << shown;
    EXPECT_NE(shown.find("R = " + std::to_string(row.revision)), std::string::npos) << shown;
    EXPECT_NE(shown.find("P = -3904"), std::string::npos) << shown;
    EXPECT_NE(Qpdf("--show-encryption --password=owner", path).find("Supplied password is owner password"),
              std::string::npos);
    // qpdf takes the file key from /O or /OE with the owner password.
    EXPECT_NE(Qpdf("--password=owner --show-object=3", path).find("(Secret title)"), std::string::npos);
    EXPECT_NE(Qpdf("--show-encryption --password=wrong", path).find("Incorrect password"), std::string::npos);
    EXPECT_NE(Qpdf(mode + "--password=us\xC3\xA9r --show-object=3", path).find("(Secret title)"), std::string::npos);
    // The whole output is compared, so leftover padding or IV bytes would fail.
    EXPECT_EQ(Qpdf(mode + "--password=us\xC3\xA9r --show-object=4 --raw-stream-data", path),
              "BT /F1 12 Tf (stream text) Tj ET");
    // The same text is expected with and without metadata encryption. In the "-clear" rows it
    // holds only if the stream was left plain and the dictionary tells qpdf not to decrypt it.
    EXPECT_EQ(Qpdf(mode + "--password=us\xC3\xA9r --show-object=5 --raw-stream-data", path),
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    std::remove(path.c_str());
  }
}

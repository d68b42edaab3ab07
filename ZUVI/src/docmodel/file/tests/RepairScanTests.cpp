// Damaged files whose reading must stay linear in their size: the repair
// scan and the objects read after it look at each byte a bounded number of
// times, however many objects are damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "file/tests/TestPdf.h"
#include "filters/decode/BufferCodecs.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core::testing {
namespace {

// Reading a file this many times over is still linear; a scan per damaged
// object reads it hundreds of times.
constexpr uint64_t kReadsOfTheFile = 4;

// Bytes that look like compressed data and hold no keyword.
std::string NoiseBytes(size_t size, uint32_t& seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = char(seed >> 24);
  }
  return bytes;
}

std::string Deflated(const std::string& text) {
  uint8_t* out = nullptr;
  int64_t length = 0;
  EXPECT_TRUE(CFlate_Filter::Encode(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), &out,
                                    &length));
  std::string result(reinterpret_cast<const char*>(out), size_t(length));
  delete[] out;
  return result;
}

// A document laid out as TeX writes one: pages with contents of binary
// data, the page dictionaries gathered in object streams after every
// hundred pages with one font that every page uses, a cross-reference
// stream at the end. The catalog and the page tree come first, where no
// damage reaches.
std::string LargeDocument(int pages, size_t contentSize) {
  constexpr int kPerObjectStream = 100;
  constexpr int kCatalog = 1, kPages = 2, kFont = 3, kFirst = 4;
  TestPdf pdf;
  uint32_t seed = 7;
  // Page p is object kFirst + 2p, its contents kFirst + 2p + 1; object
  // streams take the numbers after all of them.
  const int firstStream = kFirst + 2 * pages;
  int nextStream = firstStream;
  std::vector<std::pair<int, std::string>> held;
  struct Place {
    int stream;
    int index;
  };
  std::vector<std::pair<int, Place>> compressed;
  auto flush = [&] {
    if (held.empty()) return;
    std::string header, body;
    for (size_t i = 0; i < held.size(); ++i) {
      header += std::to_string(held[i].first) + " " + std::to_string(body.size()) + " ";
      body += held[i].second + "\n";
      compressed.push_back({held[i].first, Place{nextStream, int(i)}});
    }
    const std::string data = Deflated(header + body);
    pdf.Obj(nextStream++, "<< /Type /ObjStm /N " + std::to_string(held.size()) + " /First " +
                              std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
                              std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    held.clear();
  };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(kFirst + 2 * p) + " 0 R ";
  pdf.Obj(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(kPages, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  held.push_back({kFont, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  for (int p = 0; p < pages; ++p) {
    const int page = kFirst + 2 * p;
    const std::string data = NoiseBytes(contentSize, seed);
    pdf.Obj(page + 1, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                          "\nendstream");
    held.push_back({page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                              " 0 R /Resources << /Font << /F1 3 0 R >> >> >>"});
    if (held.size() == kPerObjectStream) flush();
  }
  flush();
  // The cross-reference stream, widths 1 4 2.
  const int xref = nextStream;
  std::vector<std::string> rows(size_t(xref + 1), std::string(7, '\0'));
  auto row = [](int type, uint32_t field2, int field3) {
    return std::string{char(type), char(field2 >> 24), char(field2 >> 16), char(field2 >> 8), char(field2),
                       char(field3 >> 8), char(field3)};
  };
  for (const auto& [n, place] : compressed) rows[size_t(n)] = row(2, uint32_t(place.stream), place.index);
  for (int n : {kCatalog, kPages}) rows[size_t(n)] = row(1, uint32_t(pdf.Offset(n)), 0);
  for (int n = kFirst; n < firstStream; n += 2) rows[size_t(n + 1)] = row(1, uint32_t(pdf.Offset(n + 1)), 0);
  for (int n = firstStream; n < xref; ++n) rows[size_t(n)] = row(1, uint32_t(pdf.Offset(n)), 0);
  const long at = pdf.Here();
  rows[size_t(xref)] = row(1, uint32_t(at), 0);
  std::string table;
  for (const std::string& r : rows) table += r;
  pdf.Obj(xref, "<< /Type /XRef /Size " + std::to_string(xref + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
                    std::to_string(table.size()) + " >>\nstream\n" + table + "\nendstream");
  pdf.StartXref(at);
  return pdf.Data();
}

// Every step bytes, the next of the object keywords is overwritten by
// spaces, so that the offsets of everything else stay right.
std::string DamageKeywords(std::string data, size_t step) {
  static const char* const kKeywords[] = {"endstream", "endobj", "stream", "obj"};
  for (size_t pos = step; pos < data.size();) {
    size_t best = std::string::npos, length = 0;
    for (const char* k : kKeywords) {
      const size_t at = data.find(k, pos);
      // The longer keyword wins where two start together ("endstream", "endobj").
      if (at < best || (at == best && std::char_traits<char>::length(k) > length)) {
        best = at;
        length = std::char_traits<char>::length(k);
      }
    }
    if (best == std::string::npos) break;
    data.replace(best, length, std::string(length, ' '));
    pos = best + length + step;
  }
  return data;
}

std::unique_ptr<PDFFile> OpenFile(const std::string& bytes, const char* name) {
  const std::string path = TestPdf::WriteFile(name, bytes);
  auto file = std::make_unique<PDFFile>();
  file->Open(MultiByteToWideCharWrapper(path), L"");
  return file;
}

// Reads every object the table lists, as the save and the object dump do.
int ReadEveryObject(PDFFile& file) {
  int failed = 0;
  std::vector<uint32_t> numbers;
  for (const auto& [n, e] : file.GetXrefTable()->GetEntries()) numbers.push_back(n);
  for (uint32_t n : numbers) {
    try {
      PDFObject* o = file.GetObjByID(n);
      if (o->GetType() == PDF_Obj_Stream) static_cast<PDFObjectStream*>(o)->GetData(file);
    } catch (const Exception&) {
      ++failed;
    }
  }
  return failed;
}

TEST(RepairScan, KeywordsDamagedEveryTenKilobytesCostALinearRead) {
  // Contents larger than the step: the keyword damaged after each step is
  // the "endstream" of the stream it falls in, so every stream loses it.
  constexpr int kPages = 220;
  constexpr size_t kContent = 30000;
  constexpr size_t kDamageStep = 10000;
  const std::string sound = LargeDocument(kPages, kContent);
  ASSERT_GT(sound.size(), size_t(6) << 20);
  {
    // The sound file opens without repair and reads every page.
    auto file = OpenFile(sound, "sound.pdf");
    EXPECT_FALSE(file->IsRepaired());
    EXPECT_EQ(file->CountPages(), kPages);
    EXPECT_EQ(ReadEveryObject(*file), 0);
  }
  const std::string length = "/Length " + std::to_string(kContent) + " ";
  const struct {
    const char* name;
    // The contents' Lengths are wrong too: the end of each is looked for.
    bool wrongLengths;
  } cases[] = {{"sound-lengths.pdf", false}, {"wrong-lengths.pdf", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = DamageKeywords(sound, kDamageStep);
    ASSERT_NE(damaged, sound);
    if (c.wrongLengths) {
      const std::string wrong = "/Length " + std::string(length.size() - 9, '9') + " ";
      for (size_t at = damaged.find(length); at != std::string::npos; at = damaged.find(length, at))
        damaged.replace(at, wrong.size(), wrong);
    }
    auto file = OpenFile(damaged, c.name);
    ASSERT_NE(file->GetCatalog(), nullptr);
    const int failed = ReadEveryObject(*file);
    // A sound Length ends the data where "endstream" was lost.
    if (!c.wrongLengths) {
      EXPECT_EQ(failed, 0);
    }
    EXPECT_EQ(file->CountPages(), kPages);
    EXPECT_LE(file->BytesRead(), kReadsOfTheFile * damaged.size());
  }
}

// Files made to defeat a repair scan: each opens or fails with a clear
// error, and reading what it has costs a bounded number of reads of it.
TEST(RepairScan, HostileFilesOpenOrFailInBoundedWork) {
  constexpr size_t kSize = size_t(4) << 20;
  auto repeated = [](const std::string& unit, size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    return out;
  };
  std::string headers;
  for (int n = 1; headers.size() < kSize; ++n) headers += std::to_string(n) + " 0 obj\n";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"one long run of obj", repeated("obj ", kSize)},
      {"endstream markers inside one stream",
       "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Length 5 >>\nstream\n" +
           repeated("endstream\n", 10000 * 10) + repeated("x", kSize) + "\nendobj\n"},
      {"Length past the end",
       "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Length 99999999999 >>\nstream\n" +
           repeated("(", kSize)},
      {"an object header at every line", headers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = "%PDF-1.7\n" + c.body;
    const std::string path = TestPdf::WriteFile("hostile.pdf", bytes);
    PDFFile file;
    try {
      file.Open(MultiByteToWideCharWrapper(path), L"");
    } catch (const Exception& e) {
      EXPECT_FALSE(e.GetMessage().empty());
    }
    if (file.GetXrefTable()) ReadEveryObject(file);
    EXPECT_LE(file.BytesRead(), kReadsOfTheFile * bytes.size());
  }
}

}  // namespace
}  // namespace Core::testing

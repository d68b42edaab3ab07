#include <gtest/gtest.h>

#include "OracleHarness.h"
#include "OrloTest.h"
#include "RunTool.h"

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "file/tests/TestPdf.h"
#include "filters/decode/FilterCommon.h"
#include "io/OutputBuffer.h"
#include "util/Exception.h"

namespace Core::testing {
namespace {

// Cross-reference stream entries with widths 1, 2, 1.
std::string Entry(int type, int field2, int field3) {
  return std::string{char(type), char(field2 >> 8), char(field2 & 255), char(field3)};
}

std::string XrefStream(int, const std::string& dict, const std::string& data) {
  return "<< /Type /XRef " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// An object stream holding the objects, with its header made to fit.
std::string ObjStm(const std::vector<std::pair<int, std::string>>& objects) {
  std::string header, body;
  for (const auto& [n, text] : objects) {
    header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
    body += text + " ";
  }
  return "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(header.size()) +
         " /Length " + std::to_string(header.size() + body.size()) + " >>\nstream\n" + header + body +
         "\nendstream";
}

int ErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.GetCode();
  }
  return -1;
}

TEST(PDFFileLoad, OffsetsCountFromTheHeaderAndMissingObjectsAreTheNullObject) {
  TestPdf pdf("garbage before the header\n");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 /Big 99999999999 /R 1.5 >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  EXPECT_FALSE(file->IsRepaired());
  EXPECT_EQ(file->GetHeaderOffset(), 26);
  EXPECT_EQ(file->GetMajorVersion(), 1);
  EXPECT_EQ(file->GetMinorVersion(), 7);
  EXPECT_EQ(file->GetVersion(), 1 | 7 << 8);
  ASSERT_NE(file->GetCryptSystem(), nullptr);
  const PDFObjectDict* pages = DictOf(file->GetObjByID(2));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(IntOf(pages->Find("Big")), 99999999999LL);
  EXPECT_EQ(file->GetObjByID(7), file->GetNullObject());
  EXPECT_EQ(file->GetObjByID(0), file->GetNullObject());
  // One read, then always the cached object.
  EXPECT_EQ(file->GetObjByID(2), file->GetObjByID(2));
  EXPECT_EQ(file->GetIndirects().GetNextID(), 3u);
}

TEST(PDFFileLoad, NewObjectsNumberPastTheHighestObjectWhenSizeIsShort) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "42");
  pdf.Obj(3, "43");
  pdf.ClassicXref("/Root 1 0 R");
  const auto at = pdf.Data().find("/Size 4");
  ASSERT_NE(at, std::string::npos);
  pdf.Data().replace(at, 7, "/Size 2");
  auto file = pdf.Load();
  EXPECT_EQ(IntOf(file->GetObjByID(3)), 43);
  EXPECT_EQ(file->GetIndirects().GetNextID(), 4u);
}

TEST(PDFFileLoad, FirstSubsectionNumberedFromOneIsReadFromZero) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "42");
  const long at = pdf.Here();
  char table[200];
  std::snprintf(table, sizeof table, "xref\n1 3\n0000000000 65535 f \n%010ld 00000 n \n%010ld 00000 n \n",
                pdf.Offset(1), pdf.Offset(2));
  pdf.Raw(std::string(table) + "trailer\n<< /Size 3 /Root 1 0 R >>\n");
  pdf.StartXref(at);
  auto file = pdf.Load();
  EXPECT_FALSE(file->IsRepaired());
  EXPECT_EQ(IntOf(file->GetObjByID(2)), 42);
}

TEST(PDFFileLoad, PrevLoopsEndAndNewerSectionsWin) {
  // Section A (older): 1 and 2 in use, 3 in use. Section B (newer): 2
  // updated, 3 freed; B's Prev is A and A's Prev is B.
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  const long two = pdf.Obj(2, "(old)");
  const long three = pdf.Obj(3, "(three)");
  const long newTwo = pdf.Obj(2, "(new)");
  const long a = pdf.Here();
  char text[400];
  // A's Prev is filled in below, once B's offset is known.
  std::snprintf(text, sizeof text,
                "xref\n0 4\n0000000000 65535 f \n%010ld 00000 n \n%010ld 00000 n \n%010ld 00000 n \n"
                "trailer\n<< /Size 4 /Root 1 0 R /Prev %010ld >>\n",
                pdf.Offset(1), two, three, 0L);
  const size_t aText = pdf.Data().size();
  pdf.Raw(text);
  const long b = pdf.Here();
  std::snprintf(text, sizeof text,
                "xref\n2 2\n%010ld 00000 n \n0000000000 00001 f \ntrailer\n<< /Size 4 /Prev %ld >>\n", newTwo, a);
  pdf.Raw(text);
  pdf.StartXref(b);
  char prev[11];
  std::snprintf(prev, sizeof prev, "%010ld", b);
  pdf.Data().replace(pdf.Data().find("/Prev 0000000000", aText) + 6, 10, prev);

  auto file = pdf.Load();
  EXPECT_FALSE(file->IsRepaired());
  EXPECT_EQ(file->GetXrefsOffsets(), (std::vector<int64_t>{b, a}));
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(2))->GetAsciiString(), "new");
  EXPECT_EQ(file->GetObjByID(3), file->GetNullObject());
  EXPECT_NE(file->GetXrefTable()->GetRoot(), nullptr);
}

TEST(PDFFileLoad, CrossReferenceStreams) {
  struct Case {
    const char* name;
    std::string index;
    int w2;  // width of field 2 as written in /W
    bool repaired;
  };
  const Case cases[] = {
      {"plain", "", 2, false},
      {"index past the data", "/Index [0 4 10 50]", 2, false},
      {"index to the top of the number range", "/Index [0 2147483647]", 2, false},
      {"field 2 of nine bytes", "", 9, false},
      {"no W", "", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    pdf.Obj(2, "(two)");
    const long at = pdf.Here();
    auto entry = [&](int type, int f2, int f3) {
      if (c.w2 != 9) return Entry(type, f2, f3);
      return std::string{char(type), 0, 0, 0, 0, 0, 0, 0, char(f2 >> 8), char(f2 & 255), char(f3)};
    };
    const std::string data = entry(0, 0, 255) + entry(1, int(pdf.Offset(1)), 0) + entry(1, int(pdf.Offset(2)), 0) +
                             entry(1, int(at), 0);
    std::string w = c.w2 < 0 ? "" : "/W [1 " + std::to_string(c.w2) + " 1]";
    pdf.Obj(3, XrefStream(3, "/Size 4 /Root 1 0 R " + w + " " + c.index, data));
    pdf.StartXref(at);
    auto file = pdf.Load();
    EXPECT_EQ(file->IsRepaired(), c.repaired);
    EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(2))->GetAsciiString(), "two");
    // Entries come only from bytes that are there.
    EXPECT_LE(file->GetXrefTable()->Get_Table_Size(), 4u);
    EXPECT_NE(file->GetXrefTable()->GetRoot(), nullptr);
  }
}

TEST(PDFFileLoad, HybridFileTableWinsOverItsStreamWhichAddsCompressedObjects) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "(from the table)");
  pdf.Obj(4, ObjStm({{3, "(in the stream)"}, {2, "(hidden)"}}));
  const long xs = pdf.Here();
  pdf.Obj(5, XrefStream(5, "/Size 6 /W [1 2 1] /Index [2 2]", Entry(2, 4, 1) + Entry(2, 4, 0)));
  const long at = pdf.Here();
  char text[400];
  std::snprintf(text, sizeof text,
                "xref\n0 3\n0000000000 65535 f \n%010ld 00000 n \n%010ld 00000 n \n4 1\n%010ld 00000 n \n"
                "trailer\n<< /Size 6 /Root 1 0 R /XRefStm %ld >>\n",
                pdf.Offset(1), pdf.Offset(2), pdf.Offset(4), xs);
  pdf.Raw(text);
  pdf.StartXref(at);
  auto file = pdf.Load();
  EXPECT_FALSE(file->IsRepaired());
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(2))->GetAsciiString(), "from the table");
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(3))->GetAsciiString(), "in the stream");
}

TEST(PDFFileObjects, ObjectStreamsAndTheirCycles) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(10, ObjStm({{2, "[1 2 0 R 3]"}, {3, "<< /A 7 /B 1 65535 R >>"}}));
  // Object 11 is said to be inside object stream 11 itself.
  pdf.Obj(11, "<< /Type /ObjStm /N 1 /First 5 /Length 7 >>\nstream\n11 0 9\nendstream");
  const long at = pdf.Here();
  std::string data = Entry(0, 0, 255) + Entry(1, int(pdf.Offset(1)), 0) + Entry(2, 10, 0) + Entry(2, 10, 1);
  for (int n = 4; n < 10; ++n) data += Entry(0, 0, 0);
  data += Entry(1, int(pdf.Offset(10)), 0) + Entry(2, 11, 0) + Entry(1, int(at), 0);
  pdf.Obj(12, XrefStream(12, "/Size 13 /Root 1 0 R /W [1 2 1]", data));
  pdf.StartXref(at);
  auto file = pdf.Load();
  ASSERT_FALSE(file->IsRepaired());
  auto* array = static_cast<PDFObjectArray*>(file->GetObjByID(2));
  ASSERT_EQ(array->GetType(), PDF_Obj_Array);
  ASSERT_EQ(array->Count(), 3u);
  EXPECT_EQ(array->Get(1)->GetType(), PDF_Obj_Reference);
  const PDFObjectDict* dict = DictOf(file->GetObjByID(3));
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(static_cast<PDFObjectReference*>(dict->Find("B"))->GetGeneration(), 65535);
  EXPECT_EQ(ErrorCode([&] { file->GetObjByID(11); }), 32);
}

// One object asked for is the one parsed: its neighbours in the stream wait
// for their own reads. Where the stream's header is odd, each read still
// finds what reading the whole stream found: of two numbers at one offset
// the later has it, a number listed twice is its first place, a place past
// the data is passed over, and a neighbour that does not parse fails only
// its own read.
TEST(PDFFileObjects, ObjectsOfAStreamAreParsedOneAtATimeByTheStreamsRules) {
  // Bodies: 2 "(two)", 3 and 4 at one offset, 5 twice, 6 past the end, 7 broken.
  const std::string body = "(two) (three or four) (five first) (five again) ] ";
  const auto at = [&](const char* text) { return std::to_string(body.find(text)); };
  const std::string header = "2 " + at("(two)") + " 3 " + at("(three") + " 4 " + at("(three") + " 5 " +
                             at("(five first)") + " 5 " + at("(five again)") + " 6 9999 7 " + at("]") + " ";
  const std::string data = header + body;
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(10, "<< /Type /ObjStm /N 7 /First " + std::to_string(header.size()) + " /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  const long at10 = pdf.Here();
  std::string xref = Entry(0, 0, 255) + Entry(1, int(pdf.Offset(1)), 0);
  for (int n = 2; n <= 7; ++n) xref += Entry(2, 10, n - 2);
  for (int n = 8; n < 10; ++n) xref += Entry(0, 0, 0);
  xref += Entry(1, int(pdf.Offset(10)), 0) + Entry(1, int(at10), 0);
  pdf.Obj(11, XrefStream(11, "/Size 12 /Root 1 0 R /W [1 2 1]", xref));
  pdf.StartXref(at10);
  auto file = pdf.Load();
  ASSERT_FALSE(file->IsRepaired());
  const auto text = [&](uint32_t n) {
    const PDFObject* o = file->GetObjByID(n);
    return PDFObjectString::Accepts(o->GetType()) ? static_cast<const PDFObjectString*>(o)->GetAsciiString()
                                                  : std::string("(not a string)");
  };
  EXPECT_EQ(text(2), "two");
  for (uint32_t n = 3; n <= 7; ++n) EXPECT_EQ(file->GetIndirects().FindLoadedObject(n), nullptr) << n;
  EXPECT_EQ(text(3), "(not a string)");
  EXPECT_EQ(file->GetObjByID(3), file->GetNullObject());
  EXPECT_EQ(text(4), "three or four");
  EXPECT_EQ(text(5), "five first");
  EXPECT_EQ(file->GetObjByID(6), file->GetNullObject());
  EXPECT_NE(ErrorCode([&] { file->GetObjByID(7); }), -1);
  // The neighbours read since are the cached objects from then on.
  EXPECT_EQ(file->GetObjByID(4), file->GetObjByID(4));
  EXPECT_NE(file->GetIndirects().FindLoadedObject(5), nullptr);
}

TEST(PDFFileObjects, StreamLengthIsRecoveredWhenWrongOrSelfReferencing) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "<< /Length 2 0 R >>\nstream\nhello world\nendstream");
  pdf.Obj(3, "<< /Length 4 >>\nstream\nabcdefghij\nendstream");
  // Ghostscript puts endstream right after the data.
  pdf.Obj(4, "<< /Length 99 >>\nstream\nxyzendstream");
  pdf.Obj(5, "<< /Length 5 >>\nstream\nhello\nendstream");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  struct Case {
    int n;
    const char* data;
  } cases[] = {{2, "hello world\n"}, {3, "abcdefghij\n"}, {4, "xyz"}, {5, "hello"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    auto* s = static_cast<PDFObjectStream*>(file->GetObjByID(uint32_t(c.n)));
    ASSERT_EQ(s->GetType(), PDF_Obj_Stream);
    EXPECT_EQ(s->GetDataAsString(*file), c.data);
    EXPECT_EQ(s->GetObjNum(), uint32_t(c.n));
  }
}

TEST(PDFFileObjects, DeepNestingAndUnterminatedObjectsFailClearly) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, std::string(1000000, '['));
  pdf.Obj(3, "<< /A << /B << /C (x)");
  pdf.Obj(4, "<< /A [1 2 << /B 3 >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  EXPECT_EQ(ErrorCode([&] { file->GetObjByID(2); }), 32);
  EXPECT_EQ(ErrorCode([&] { file->GetObjByID(4); }), 32);
  // Dictionaries that never close end at the object's endobj with what
  // they hold.
  PDFObject* unclosed = file->GetObjByID(3);
  ASSERT_NE(unclosed, nullptr);
  CMemory_Output_Buffer out;
  unclosed->Save(&out, true, nullptr);
  EXPECT_EQ(out.String(), "<</A<</B<</C(x)>>>>>>");
  // A failed object is not cached and fails again the same way.
  EXPECT_EQ(ErrorCode([&] { file->GetObjByID(2); }), 32);
}

TEST(PDFFileObjects, ObjectOfAnotherNumberAtTheOffsetIsRefused) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "(two)");
  pdf.ClassicXref("/Root 1 0 R");
  // The table's entry for 1 points at object 2.
  std::string& d = pdf.Data();
  char wrong[11];
  std::snprintf(wrong, sizeof wrong, "%010ld", pdf.Offset(2));
  char right[11];
  std::snprintf(right, sizeof right, "%010ld", pdf.Offset(1));
  d.replace(d.find(right, d.find("xref")), 10, wrong);
  auto file = pdf.Load();
  EXPECT_EQ(ErrorCode([&] { file->GetObjByID(1); }), 19);
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(2))->GetAsciiString(), "two");
}

TEST(PDFFileLoad, FilesThatAreNoPdfFailWithAClearError) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      // Without a header the file is read from its first byte and repaired.
      {"empty.pdf", "", "File structure is illegal."},
      {"text.pdf", "just some text, no header at all\n", "File structure is illegal."},
      {"headeronly.pdf", "%PDF-1.4\n", "File structure is illegal."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFFile file;
    try {
      file.Load(MultiByteToWideCharWrapper(TestPdf::WriteFile(c.name, c.bytes)), nullptr);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetMessage(), c.message);
      EXPECT_EQ(e.GetCode(), 9);
    }
  }
  PDFFile missing;
  EXPECT_EQ(ErrorCode([&] { missing.Load(L"/nonexistent/file.pdf", nullptr); }), 8);
}

std::string Damaged(const char* name) { return std::string(ORLO_TEST_DATA_DIR) + "/damaged/" + name; }

std::unique_ptr<PDFFile> OpenDamaged(const char* name) {
  auto file = std::make_unique<PDFFile>();
  EXPECT_EQ(file->Open(MultiByteToWideCharWrapper(Damaged(name)), L""), PDFFile::OpenResult::Opened);
  return file;
}

// Damaged files that other readers open: the opening function reaches the
// catalog and every page, repairing where the table fails.
TEST(PDFFileOpen, DamagedFilesOpenWithTheirCatalogAndPages) {
  const struct {
    const char* name;
    bool repaired;
  } cases[] = {
      {"missing-endobj.pdf", true},          // the page tree follows an object without endobj
      {"no-header.pdf", true},               // read from offset 0
      {"root-not-dict.pdf", true},           // Root names an integer
      {"xref-stream-no-catalog.pdf", true},  // the table reads but lists no catalog
      {"bad-generation.pdf", true},          // a table entry of generation -1
      {"unbalanced-string.pdf", true},       // a "(" between objects
      {"huge-size.pdf", false},
      {"top-number.pdf", false},
      {"trailer-integers.pdf", false},
      {"dangling-next-number.pdf", false},
      {"jbig2-globals-cycle.pdf", false},
      {"bad-numbers.pdf", false},
      {"huge-length.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenDamaged(c.name);
    EXPECT_EQ(file->IsRepaired(), c.repaired);
    EXPECT_NE(file->GetCatalog(), nullptr);
    EXPECT_EQ(file->CountPages(), 1);
    EXPECT_NE(DictOf(file->GetObjByID(2)), nullptr);
  }
  PDFFile none;
  EXPECT_EQ(ErrorCode([&] { none.Open(MultiByteToWideCharWrapper(Damaged("no-catalog.pdf")), L""); }),
            kNoCatalogCode);
}

TEST(PDFFileOpen, NumbersNoObjectCanHaveAreNoObjects) {
  // New objects number past the highest object, not from /Size 2147483648.
  auto sized = OpenDamaged("huge-size.pdf");
  EXPECT_EQ(sized->AddIndirectObject(new PDFObjectNull())->GetNumber(), 5u);

  auto file = OpenDamaged("bad-numbers.pdf");
  const PDFObjectDict* catalog = file->GetCatalog();
  ASSERT_NE(catalog, nullptr);
  // "-95 0 R" and "0 0 R" are null: left out of a dictionary, null in an array.
  EXPECT_EQ(catalog->Find("Bad"), nullptr);
  const auto* list = catalog->FindDirectP<PDFObjectArray>(*file, "List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3u);
  EXPECT_EQ(list->Get(0)->GetType(), PDF_Obj_Null);
  EXPECT_EQ(list->Get(1)->GetType(), PDF_Obj_Reference);
  EXPECT_EQ(list->Get(2)->GetType(), PDF_Obj_Null);
  // The scan skips the header "4294967201 0 obj".
  file->ClearIndirects();
  file->Repair();
  ASSERT_TRUE(file->IsRepaired());
  EXPECT_EQ(file->GetXrefTable()->GetEntries().Highest(), 4u);
  // Table entries past 2^31 - 1 are refused.
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  const long at = pdf.Here();
  pdf.Raw("xref\n0 2\n0000000000 65535 f \n" + std::string("0000000009 00000 n \n") +
          "2147483647 2\n0000000009 00000 n \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\n");
  pdf.StartXref(at);
  auto table = pdf.Load();
  EXPECT_FALSE(table->IsRepaired());
  EXPECT_TRUE(table->FindXref(2147483647u, nullptr));
  EXPECT_FALSE(table->FindXref(2147483648u, nullptr));
}

TEST(PDFFileOpen, LengthAtTheLargestIntegerIsFoundByItsEndstream) {
  auto file = OpenDamaged("huge-length.pdf");
  PDFObject* o = file->GetObjByID(4);
  ASSERT_EQ(o->GetType(), PDF_Obj_Stream);
  EXPECT_EQ(static_cast<PDFObjectStream*>(o)->GetDataAsString(*file).substr(0, 18), "0 0 m 100 100 l S\n");
}

TEST(PDFFileOpen, JBIG2GlobalsThatNameThemselvesAreReadOnce) {
  auto file = OpenDamaged("jbig2-globals-cycle.pdf");
  auto* stream = static_cast<PDFObjectStream*>(file->GetObjByID(4));
  ASSERT_EQ(stream->GetType(), PDF_Obj_Stream);
  // Endless recursion overflowed the stack; now the data decodes or fails clearly.
  try {
    stream->GetData(*file);
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), kFilterErrorCode);
  }
}

TEST(PDFFileOpen, DecodedDataIsCappedWhateverTheChain) {
  auto file = OpenDamaged("decode-bomb.pdf");
  auto* stream = static_cast<PDFObjectStream*>(file->GetObjByID(4));
  ASSERT_EQ(stream->GetType(), PDF_Obj_Stream);
  try {
    stream->GetData(*file);
    ADD_FAILURE() << "384 MiB decoded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Stream data too large to decode");
  }
}

// Every public test file that qpdf opens opens here, with its catalog: among
// them files without "%PDF-", trailers without a table, objects without
// "endobj", streams without "endstream" and a key without a value.
TEST(PDFFileOpen, EveryCorpusFileThatQpdfOpensOpensHere) {
  // Today 309 of the corpus's 338 files open in qpdf and here; fewer than
  // this means the corpus or the check lost files.
  constexpr int kLeastOpened = 300;
  orlo_oracle::Check check("file-open-corpus");
  if (const std::string why = check.Unavailable(); !why.empty()) ORLO_SKIP_OR_FAIL(why);
  for (const auto& corpusFile : check.Files()) {
    const std::string path = corpusFile.path.string();
    const int status = std::system(("qpdf --show-npages " + orlo_test::Quote(path) + " >/dev/null 2>&1").c_str());
    ASSERT_NE(status, -1);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) {
      check.Record(corpusFile.name, orlo_oracle::Exclude("qpdf does not open it"));
      continue;
    }
    PDFFile file;
    try {
      // Encrypted files need their password; opening them is the security tests' matter.
      if (file.Open(MultiByteToWideCharWrapper(path), L"") == PDFFile::OpenResult::PasswordRefused)
        check.Record(corpusFile.name, orlo_oracle::Exclude("needs a password"));
      else if (!file.GetCatalog())
        check.Record(corpusFile.name, orlo_oracle::Fail("no-catalog", "opens without a catalog"));
      else
        check.Record(corpusFile.name, orlo_oracle::Pass());
    } catch (const std::exception& e) {
      check.Record(corpusFile.name, orlo_oracle::Fail("refuse", e.what()));
    }
  }
  orlo_oracle::ExpectVerdict(check, kLeastOpened);
}

TEST(PDFFileRepair, ScanFindsObjectsAtTheirRealPlacesAndTheNewestCopy) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "(\\\\showstream) ");
  pdf.Obj(4, "<< /Length 3 >>\nstream\nabcendstream");
  pdf.Obj(5, "(old)");
  pdf.Obj(5, "(new)");
  pdf.Obj(6, "(after)");
  pdf.ClassicXref("/Root 1 0 R");
  // Every offset of the table is wrong by a constant.
  std::string& d = pdf.Data();
  d.insert(d.find("1 0 obj"), "% seven\n");
  auto file = pdf.Load();
  ASSERT_TRUE(file->IsRepaired());
  EXPECT_NE(DictOf(file->GetObjByID(1)), nullptr);
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(5))->GetAsciiString(), "new");
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(6))->GetAsciiString(), "after");
  ASSERT_NE(file->GetXrefTable()->GetRoot(), nullptr);
  EXPECT_EQ(static_cast<const PDFObjectReference*>(file->GetXrefTable()->GetRoot())->GetNumber(), 1u);
}

TEST(PDFFileRepair, ObjectsInsideObjectStreamsAndTheCatalogSurviveABrokenXrefStream) {
  TestPdf pdf;
  pdf.Obj(3, ObjStm({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Count 0 >>"}}));
  const long at = pdf.Here();
  pdf.Obj(4, XrefStream(4, "/Size 5 /Root 1 0 R /W [1 2 1]", Entry(2, 3, 0)));
  pdf.StartXref(at + 3);  // the pointer is off
  auto file = pdf.Load();
  ASSERT_TRUE(file->IsRepaired());
  const PDFObject* root = file->GetXrefTable()->GetRoot();
  ASSERT_NE(root, nullptr);
  const PDFObjectDict* catalog = root->GetDirect<PDFObjectDict>(*file);
  ASSERT_NE(catalog, nullptr);
  EXPECT_NE(DictOf(file->GetObjByID(2)), nullptr);
  SXref_Entry e;
  ASSERT_TRUE(file->FindXref(2, &e));
  EXPECT_EQ(e.type, 2);
}

TEST(PDFFileRepair, CatalogIsFoundWhenNoTrailerNamesIt) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Pages /Count 0 >>");
  pdf.Obj(2, "<< /Type /Catalog /Pages 1 0 R >>");
  pdf.Raw("3 0 obj\n<< /Truncated (");
  auto file = pdf.Load();
  ASSERT_TRUE(file->IsRepaired());
  ASSERT_NE(file->GetXrefTable()->GetRoot(), nullptr);
  EXPECT_EQ(static_cast<const PDFObjectReference*>(file->GetXrefTable()->GetRoot())->GetNumber(), 2u);
}

TEST(PDFFileCache, ChangedAndNewObjects) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "(two)", 3);
  pdf.ClassicXref("/Root 1 0 R");
  std::string& d = pdf.Data();
  d.replace(d.rfind("00000 n \ntrailer"), 5, "00003");
  auto file = pdf.Load();
  CsIndirect_Objects& cache = file->GetIndirects();
  file->SetObjectChanged(9);
  EXPECT_FALSE(cache.IsNewObject(9));
  file->GetObjByID(2);
  file->ChangeIndirectObject(2, new PDFObjectInt(5));
  EXPECT_EQ(cache.FindObject(2)->GetGeneration(), 3);
  EXPECT_EQ(IntOf(file->GetObjByID(2)), 5);
  file->ChangeIndirectObject(8, new PDFObjectInt(8));
  EXPECT_EQ(cache.FindObject(8)->GetGeneration(), 0);
  EXPECT_TRUE(cache.IsNewObject(8));
  auto ref = file->AddIndirectObject(new PDFObjectInt(1));
  EXPECT_EQ(ref->GetNumber(), 3u);
  EXPECT_EQ(file->AddIndirectObject(new PDFObjectNull())->GetNumber(), 4u);
  file->ClearIndirects();
  EXPECT_EQ(static_cast<PDFObjectString*>(file->GetObjByID(2))->GetAsciiString(), "two");
}

TEST(PDFFileCopy, ReferencesOfAnotherFileAreCopiedOnce) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "<< /Other 3 0 R /Name /Two >>");
  pdf.Obj(3, "<< /Other 2 0 R /Data 4 0 R >>");
  pdf.Obj(4, "<< /Length 3 >>\nstream\nabc\nendstream");
  pdf.ClassicXref("/Root 1 0 R");
  auto source = pdf.Load("source.pdf");
  PDFFile target;
  PDFFile::CopyMap map;
  auto a = target.CopyExtRef(*source, PDFObjectReference(2, 0), map);
  auto again = target.CopyExtRef(*source, PDFObjectReference(2, 0), map);
  EXPECT_EQ(a, again);
  const PDFObjectDict* two = DictOf(target.GetObjByID(a->GetNumber()));
  ASSERT_NE(two, nullptr);
  const auto* toThree = static_cast<const PDFObjectReference*>(two->Find("Other"));
  const PDFObjectDict* three = DictOf(target.GetObjByID(toThree->GetNumber()));
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(static_cast<const PDFObjectReference*>(three->Find("Other"))->GetNumber(), a->GetNumber());
  auto* data = static_cast<PDFObjectStream*>(
      target.GetObjByID(static_cast<const PDFObjectReference*>(three->Find("Data"))->GetNumber()));
  ASSERT_EQ(data->GetType(), PDF_Obj_Stream);
  EXPECT_EQ(data->GetDataAsString(target), "abc");
  EXPECT_EQ(map.size(), 3u);
  PDFFile::CopyMap fresh;
  EXPECT_NE(target.CopyExtRef(*source, PDFObjectReference(2, 0), fresh)->GetNumber(), a->GetNumber());
}

TEST(PDFFileLocks, ReadsNestAndAReaderMayTakeTheWriteLock) {
  PDFFile file;
  file.LockForRead();
  file.LockForRead();
  file.LockForWrite();
  file.LockForRead();
  file.UnlockForRead();
  file.UnlockForWrite();
  file.UnlockForRead();
  file.UnlockForRead();

  // Another thread's read keeps the writer out until it ends.
  std::atomic<bool> reading{false}, release{false}, wrote{false};
  std::thread reader([&] {
    file.LockForRead();
    reading = true;
    while (!release) std::this_thread::yield();
    file.UnlockForRead();
  });
  while (!reading) std::this_thread::yield();
  std::thread writer([&] {
    file.LockForWrite();
    wrote = true;
    file.UnlockForWrite();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(wrote);
  release = true;
  reader.join();
  writer.join();
  EXPECT_TRUE(wrote);
}

TEST(PDFFileThreads, EightThreadsReadOneFileAtOnce) {
  std::vector<std::pair<int, std::string>> packed;
  for (int n = 1000; n < 1200; ++n) packed.emplace_back(n, "<< /N " + std::to_string(n) + " >>");
  // The offsets here need three bytes.
  TestPdf big;
  big.Obj(1, "<< /Type /Catalog >>");
  for (int n = 2; n < 400; ++n) big.Obj(n, "<< /N " + std::to_string(n) + " /L 1 0 R >>");
  big.Obj(400, ObjStm(packed));
  const long xref = big.Here();
  auto entry3 = [](int type, long f2, int f3) {
    return std::string{char(type), char(f2 >> 16), char(f2 >> 8 & 255), char(f2 & 255), char(f3)};
  };
  std::string data = entry3(0, 0, 255);
  for (int n = 1; n <= 400; ++n) data += entry3(1, big.Offset(n), 0);
  for (int n = 401; n < 1000; ++n) data += entry3(0, 0, 0);
  for (int n = 0; n < 200; ++n) data += entry3(2, 400, n);
  big.Obj(1200, XrefStream(1200, "/Size 1200 /Root 1 0 R /W [1 3 1]", data));
  big.StartXref(xref);
  auto file = big.Load("threads.pdf");
  ASSERT_FALSE(file->IsRepaired());

  std::vector<uint32_t> numbers;
  for (uint32_t n = 2; n < 400; ++n) numbers.push_back(n);
  for (uint32_t n = 1000; n < 1200; ++n) numbers.push_back(n);
  std::vector<std::vector<PDFObject*>> seen(8, std::vector<PDFObject*>(numbers.size()));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < numbers.size(); ++k) {
        const size_t i = (k * 7 + size_t(t) * 31) % numbers.size();
        PDFObject* o = file->GetObjByID(numbers[i]);
        const PDFObjectDict* d = DictOf(o);
        if (!d || IntOf(d->Find("N")) != numbers[i]) ++wrong;
        seen[size_t(t)][i] = o;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  // Every thread got the one cached object of each number.
  for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[size_t(t)], seen[0]);
}

// Objects the cache has not got are parsed by each thread that asks, side
// by side: eight threads reaching the same unread objects at once (streams
// whose Length is an object of its own, objects of an object stream) all get
// the one object entered, and a load under way in another thread is not
// taken for a reference cycle. A real cycle (two streams whose lengths are
// each other) is still found in every thread, and the length is then found
// by looking for the stream's end.
TEST(PDFFileThreads, ThreadsParsingOneObjectAtOnceShareItAndCyclesStillFail) {
  constexpr int kThreads = 8;
  constexpr int kStreams = 60;
  constexpr int kRounds = 12;
  std::vector<std::pair<int, std::string>> packed;
  for (int n = 500; n < 560; ++n) packed.emplace_back(n, "<< /N " + std::to_string(n) + " >>");
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  // Streams 10.. with their lengths in objects 100..
  for (int i = 0; i < kStreams; ++i) {
    pdf.Obj(10 + i, "<< /Length " + std::to_string(100 + i) + " 0 R >>\nstream\nabcd\nendstream");
    pdf.Obj(100 + i, "4");
  }
  // Two streams whose lengths are each other.
  pdf.Obj(200, "<< /Length 201 0 R >>\nstream\nx\nendstream");
  pdf.Obj(201, "<< /Length 200 0 R >>\nstream\ny\nendstream");
  pdf.Obj(300, ObjStm(packed));
  const long xref = pdf.Here();
  auto entry = [](int type, long f2, int f3) {
    return std::string{char(type), char(f2 >> 16), char(f2 >> 8 & 255), char(f2 & 255), char(f3)};
  };
  std::string data = entry(0, 0, 255);
  for (int n = 1; n < 500; ++n) {
    const bool present = n == 1 || (n >= 10 && n < 10 + kStreams) || (n >= 100 && n < 100 + kStreams) || n == 200 ||
                         n == 201 || n == 300;
    data += present ? entry(1, pdf.Offset(n), 0) : entry(0, 0, 0);
  }
  for (int n = 0; n < 60; ++n) data += entry(2, 300, n);
  pdf.Obj(560, XrefStream(560, "/Size 560 /Root 1 0 R /W [1 3 1]", data));
  pdf.StartXref(xref);
  const std::string path = pdf.Write("parse-threads.pdf");

  std::vector<uint32_t> numbers;
  for (int i = 0; i < kStreams; ++i) numbers.push_back(uint32_t(10 + i));
  for (uint32_t n = 500; n < 560; ++n) numbers.push_back(n);
  for (int round = 0; round < kRounds; ++round) {
    PDFFile file;
    file.Load(MultiByteToWideCharWrapper(path), nullptr);
    ASSERT_FALSE(file.IsRepaired());
    std::vector<std::vector<PDFObject*>> seen(kThreads, std::vector<PDFObject*>(numbers.size()));
    std::atomic<int> wrong{0}, ready{0};
    std::vector<PDFObject*> cycled(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        for (size_t i = 0; i < numbers.size(); ++i) {
          try {
            PDFObject* o = file.GetObjByID(numbers[i]);
            seen[size_t(t)][i] = o;
            const PDFObjectDict* d = o->GetType() == PDF_Obj_Stream ? static_cast<PDFObjectStream*>(o)->GetDict()
                                                                    : DictOf(o);
            const PDFObject* length = d ? d->Find("Length") : nullptr;
            const bool good = numbers[i] < 500 ? length && IntOf(length->GetDirectObj(file)) == 4
                                               : d && IntOf(d->Find("N")) == numbers[i];
            if (!good) ++wrong;
          } catch (const Exception&) {
            ++wrong;
          }
        }
        try {
          PDFObject* o = file.GetObjByID(200);
          cycled[size_t(t)] = o;
          if (o->GetType() != PDF_Obj_Stream || static_cast<PDFObjectStream*>(o)->GetDataAsString(file).rfind("x", 0) != 0) ++wrong;
        } catch (const Exception&) {
          ++wrong;
        }
      });
    for (auto& th : threads) th.join();
    ASSERT_EQ(wrong, 0) << "round " << round;
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(cycled[size_t(t)], cycled[0]) << "round " << round;
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[size_t(t)], seen[0]) << "round " << round;
  }
}

// Lookups of objects already read take no lock, yet a writer still keeps
// them out: while it holds the file, no reader gets the object it put in,
// and once it lets go every reader does.
TEST(PDFFileThreads, LookupsOfCachedObjectsWaitForAWriter) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "<< /N 2 >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load("writer.pdf");
  constexpr int kReaders = 8;
  constexpr int kRounds = 20;
  std::atomic<int> round{0}, early{0};
  std::atomic<bool> stop{false};
  std::vector<int> lastSeen(kReaders, 0);
  // Every replaced object stays alive, so that a reader may look into what
  // it got whenever it got it.
  std::vector<CsIndirect_Objects::Entry> replaced;
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t)
    readers.emplace_back([&, t] {
      // A reader looks once more after it has seen the stop, which comes
      // after the last writer let go: on a loaded machine a reader may
      // otherwise not have run since.
      for (bool last = false; !last;) {
        last = stop;
        const PDFObjectDict* d = DictOf(file->GetObjByID(2));
        const int n = d ? int(IntOf(d->Find("N"))) : -1;
        // The round count goes up before the writer lets go: an object
        // ahead of it came while the writer held the file.
        if (n > 2 + round.load()) ++early;
        lastSeen[size_t(t)] = n;
      }
    });
  for (int r = 1; r <= kRounds; ++r) {
    {
      PDFFile::WriteLocker writing(*file);
      replaced.push_back(file->GetIndirects().FindObject(2));
      auto* next = new PDFObjectDict();
      next->Put("N", PDFObjectInt(2 + r));
      file->ChangeIndirectObject(2, next);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      round = r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(early, 0);
  for (int t = 0; t < kReaders; ++t) EXPECT_EQ(lastSeen[size_t(t)], 2 + kRounds) << "reader " << t;
}

}  // namespace
}  // namespace Core::testing

namespace Core::testing {
namespace {

class Context : public ILoadContext {
 public:
  explicit Context(bool cancelled) : cancelled_(cancelled) {}
  bool IsCancelled() override { return cancelled_; }
  void LoadXref() override { reports += "xref "; }
  void LoadCryptSystem() override { reports += "crypt "; }
  std::string reports;

 private:
  bool cancelled_;
};

TEST(PDFFileLoad, TheLoadContextHearsTheStagesAndCanCancel) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.ClassicXref("/Root 1 0 R");
  const std::wstring path = MultiByteToWideCharWrapper(pdf.Write("context.pdf"));
  Context go(false);
  PDFFile loaded;
  loaded.Load(path, &go);
  EXPECT_EQ(go.reports, "xref crypt ");
  EXPECT_NE(loaded.GetCryptSystem(), nullptr);
  Context stop(true);
  PDFFile cancelled;
  cancelled.Load(path, &stop);
  EXPECT_EQ(stop.reports, "");
  EXPECT_EQ(cancelled.GetXrefTable(), nullptr);
}

}  // namespace
}  // namespace Core::testing

namespace Core::testing {
namespace {

// Every object and stream of a real file with thousands of objects in object
// streams, read by eight threads at once, equals what one thread reads.
TEST(PDFFileThreads, EightThreadsReadARealFileAsOneDoes) {
  const std::string path = orlo_oracle::CorpusDir().string() + "/py-pdf/009-pdflatex-geotopo_GeoTopo-komprimiert.pdf";
  if (!std::ifstream(path)) ORLO_SKIP_OR_FAIL("public test files not found");
  auto text = [](PDFFile& file, uint32_t n) {
    PDFObject* o = file.GetObjByID(n);
    CMemory_Output_Buffer out;
    if (o->GetType() == PDF_Obj_Stream) {
      auto* s = static_cast<PDFObjectStream*>(o);
      s->GetDict()->Save(&out, true, nullptr);
      return out.String() + std::to_string(s->GetData(file).size());
    }
    o->Save(&out, true, nullptr);
    return out.String();
  };
  PDFFile one;
  one.Load(MultiByteToWideCharWrapper(path), nullptr);
  std::vector<uint32_t> numbers;
  for (const auto& [n, e] : one.GetXrefTable()->GetEntries())
    if (e.type != 0 && n != 0) numbers.push_back(n);
  ASSERT_GT(numbers.size(), 3000u);
  std::vector<std::string> expected;
  for (uint32_t n : numbers) expected.push_back(text(one, n));

  PDFFile shared;
  shared.Load(MultiByteToWideCharWrapper(path), nullptr);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < numbers.size(); ++k) {
        const size_t i = (k + t * numbers.size() / 8) % numbers.size();
        if (text(shared, numbers[i]) != expected[i]) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Core::testing

namespace {

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Two cross-reference streams with one object number: each section is read
// from its own stream, not from the newer one the cache already holds.
TEST(PDFFileXref, OlderStreamSectionsWithTheSameNumberAreReadFromTheirOwnStream) {
  const std::string file = orlo_oracle::CorpusDir().string() + "/pdfium/bug_345274934.pdf";
  if (!std::ifstream(file)) ORLO_SKIP_OR_FAIL("public corpus not found");
  const std::string ours = CommandOutput("'" + std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump' xref '" + file + "'");
  const std::string qpdf = CommandOutput("qpdf --show-xref '" + file + "' 2>/dev/null");
  ASSERT_FALSE(qpdf.empty());
  EXPECT_EQ(ours, qpdf);
}

}  // namespace

// Dictionaries as parsed: a repeated key keeps its last value and moves to
// the end; a null value leaves the key out, also one given before; nested
// containers and large dictionaries (found through an index) alike.
TEST(PDFFileParse, RepeatedKeysAndNullValuesOfDictionaries) {
  using namespace Core;
  std::string large = "<<";
  std::string largeSaved = "<<";
  for (int i = 0; i < 30; ++i) large += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
  large += "/K3 null /K5 [/K5 /K5] /K0 0 0 R >>";
  for (int i = 0; i < 30; ++i)
    if (i != 3 && i != 5 && i != 0) largeSaved += "/K" + std::to_string(i) + " " + std::to_string(i);
  largeSaved += "/K5[/K5/K5]>>";
  const std::pair<std::string, std::string> cases[] = {
      {"<< /A 1 /B 2 /A 3 >>", "<</B 2/A 3>>"},
      {"<< /A 1 /A null >>", "<<>>"},
      {"<< /A null /B 2 >>", "<</B 2>>"},
      {"<< /A 0 0 R /B [1 0 R 2] >>", "<</B[1 0 R 2]>>"},
      {"<< /D << /X 1 /X << /Y 2 /Y 3 >> >> /E [<< /Z 1 >> [4 5 R]] >>", "<</D<</X<</Y 3>>>>/E[<</Z 1>>[4 5 R]]>>"},
      {large, largeSaved},
  };
  PDFFile file;
  for (const auto& [text, saved] : cases) {
    Lexer lexer(std::make_shared<MemoryInputStream>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    Token token;
    lexer.NextToken(&token);
    std::unique_ptr<PDFObject> o(file.ParseObject(lexer, token, 0, 0, ""));
    ASSERT_NE(o, nullptr) << text;
    CMemory_Output_Buffer out;
    o->Save(&out, true, nullptr);
    EXPECT_EQ(out.String(), saved) << text;
  }
  // Damage that other readers pass over: the entries around it stay.
  const std::pair<std::string, std::string> damaged[] = {
      // two numbers that make no reference
      {"<< /A 1 2 /B 3 >>", "<</A 1/B 3>>"},
      // a stray word
      {"<< /A 1 HERE /B 2 >>", "<</A 1/B 2>>"},
      // a stream written inside a dictionary: its data is passed over
      {"<< /C << /Length 9 >> stream BT ET endstream /P 2 0 R >>", "<</C<</Length 9>>/P 2 0 R>>"},
      // a dictionary in the place of a key
      {"<< << /T /Page >> /M [0 0 1 1] >>", "<</M[0 0 1 1]>>"},
      // a key whose value is a keyword of the structure: the dictionary ends
      {"<< /A 1 /B endobj", "<</A 1>>"},
  };
  for (const auto& [text, saved] : damaged) {
    Lexer lexer(std::make_shared<MemoryInputStream>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    Token token;
    lexer.NextToken(&token);
    std::unique_ptr<PDFObject> o(file.ParseObject(lexer, token, 0, 0, ""));
    ASSERT_NE(o, nullptr) << text;
    CMemory_Output_Buffer out;
    o->Save(&out, true, nullptr);
    EXPECT_EQ(out.String(), saved) << text;
  }
  // A dictionary that fails part-way frees what it had read.
  const std::string broken = "<< /A [1 2 << /B 3 >> /C (x) ";
  Lexer lexer(std::make_shared<MemoryInputStream>(reinterpret_cast<const uint8_t*>(broken.data()), broken.size()));
  Token token;
  lexer.NextToken(&token);
  EXPECT_THROW(delete file.ParseObject(lexer, token, 0, 0, ""), Exception);
}

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "TestSupport.h"

using namespace savetest;
using namespace Core;

namespace {

std::map<uint32_t, std::vector<uint32_t>> ObjectStreamMembers(PDFFile& file) {
  std::map<uint32_t, std::vector<uint32_t>> members;
  for (const auto& [n, e] : file.GetXrefTable()->GetEntries())
    if (e.type == 2) members[uint32_t(e.offset)].push_back(n);
  return members;
}

const PDFObjectDict* XrefStreamDict(PDFFile& file) {
  PDFObject* o = file.GetObjByID(file.GetXrefTable()->GetSize() - 1);
  return o->GetType() == PDF_Obj_Stream ? static_cast<PDFObjectStream*>(o)->GetDict() : nullptr;
}

std::vector<long long> Ints(PDFFile& file, const PDFObjectDict& d, const char* key) {
  std::vector<long long> v;
  if (auto* a = d.FindDirectP<PDFObjectArray>(file, key))
    for (auto* e : a->Elements()) v.push_back(static_cast<PDFObjectNumber*>(e)->GetInt());
  return v;
}

}  // namespace

TEST(FullSave, KeepsObjectsByNumberDropsUnreachableAndPassesQpdf) {
  TempDir dir;
  for (const char* name : {"simple.pdf", "prefix.pdf", "gen300.pdf", "many.pdf"}) {
    SCOPED_TRACE(name);
    auto original = Open(Data(name));
    SaveTo(*original, dir / "out.pdf", Kind::Full);
    std::string report;
    EXPECT_TRUE(QpdfChecks(dir / "out.pdf", "", &report)) << report;
    auto saved = Open(dir / "out.pdf");
    int compared = 0;
    ExpectSameObjects(*original, *saved, &compared);
    EXPECT_GE(compared, 6);
    // Object 7 is referenced from nowhere.
    EXPECT_EQ(saved->GetObjByID(7)->GetType(), PDF_Obj_Null);
    const std::string bytes = ReadAll(dir / "out.pdf");
    EXPECT_EQ(bytes.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0), 0u);
    EXPECT_TRUE(bytes.size() > 9 && bytes.compare(bytes.size() - 9, 9, "\r\n%%EOF\r\n") == 0);
  }
}

TEST(FullSave, PlainObjectsAndObjectStreamsOfAtMostHundred) {
  TempDir dir;
  auto original = Open(Data("many.pdf"));
  SaveTo(*original, dir / "out.pdf", Kind::Full);
  auto saved = Open(dir / "out.pdf");
  const auto members = ObjectStreamMembers(*saved);
  std::multiset<size_t> sizes;
  for (const auto& [stream, objs] : members) sizes.insert(objs.size());
  // 250 small objects, the array, pages, page, font: 254 in 100, 100 and 54.
  EXPECT_EQ(sizes, (std::multiset<size_t>{54, 100, 100}));
  // The catalog, the content stream and Info stand on their own.
  SXref_Entry e;
  for (uint32_t n : {1u, 4u, 5u}) {
    ASSERT_TRUE(saved->FindXref(n, &e));
    EXPECT_EQ(e.type, 1) << n;
  }
  const PDFObjectDict* x = XrefStreamDict(*saved);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(Ints(*saved, *x, "W"), (std::vector<long long>{1, 2, 1}));
  // Object 0 and the dropped object 7 are not listed, so Index is needed.
  EXPECT_NE(x->Find("Index"), nullptr);
  EXPECT_NE(x->Find("ID"), nullptr);
  std::string report;
  EXPECT_TRUE(QpdfChecks(dir / "out.pdf", "", &report)) << report;
  const RunResult shown = RunTool("qpdf --show-xref " + Quote(dir / "out.pdf"));
  EXPECT_NE(shown.output.find("compressed; stream ="), std::string::npos);
}

TEST(FullSave, ADictionaryHoldingAPlaceholderIsPlain) {
  TempDir dir;
  auto file = Open(Data("many.pdf"));
  PDFObjectHexSignature contents(std::string(4, '\0'));
  PDFObjectDict holder;
  auto* inner = new PDFObjectDict();
  inner->Put("Contents", contents);
  holder.Put_Opt("Inner", inner);
  auto ref = file->AddIndirectObject(holder.Clone());
  std::unique_ptr<PDFObject> catalog(file->GetObjByID(1)->Clone());
  static_cast<PDFObjectDict*>(catalog.get())->Put("Holder", *ref);
  file->ChangeIndirectObject(1, catalog.release());
  SaveTo(*file, dir / "out.pdf", Kind::Full);
  auto saved = Open(dir / "out.pdf");
  SXref_Entry e;
  ASSERT_TRUE(saved->FindXref(ref->GetNumber(), &e));
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(ReadAll(dir / "out.pdf").compare(size_t(contents.GetWrittenPosition()), 10, "<00000000>"), 0);
}

TEST(FullSave, PositionsFrom65536OnTakeThreeBytes) {
  TempDir dir;
  for (size_t bytes : {size_t(1000), size_t(70000)}) {
    auto file = Open(Data("simple.pdf"));
    std::string noise(bytes, '\0');
    uint32_t x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    auto* big = new PDFObjectStream(noise);
    big->SetCanFree(false);
    auto ref = file->AddIndirectObject(big);
    std::unique_ptr<PDFObject> catalog(file->GetObjByID(1)->Clone());
    static_cast<PDFObjectDict*>(catalog.get())->Put("Big", *ref);
    file->ChangeIndirectObject(1, catalog.release());
    SaveTo(*file, dir / "out.pdf", Kind::Full);
    auto saved = Open(dir / "out.pdf");
    EXPECT_EQ(Ints(*saved, *XrefStreamDict(*saved), "W")[1], bytes > 65536 ? 3 : 2);
    std::string report;
    EXPECT_TRUE(QpdfChecks(dir / "out.pdf", "", &report)) << report;
    auto* back = static_cast<PDFObjectDict*>(saved->GetObjByID(1))->FindDirectP<PDFObjectStream>(*saved, "Big");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->GetDataAsString(*saved) == noise);
  }
}

TEST(FullSave, GenerationAbove255WidensTheThirdField) {
  TempDir dir;
  auto original = Open(Data("gen300.pdf"));
  SaveTo(*original, dir / "out.pdf", Kind::Full);
  auto saved = Open(dir / "out.pdf");
  SXref_Entry e;
  ASSERT_TRUE(saved->FindXref(6, &e));
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(e.generation, 300);
  EXPECT_NE(ReadAll(dir / "out.pdf").find("6 300 obj"), std::string::npos);
  EXPECT_EQ(Ints(*saved, *XrefStreamDict(*saved), "W")[2], 2);
  const RunResult json = RunTool("qpdf --show-object=6,300 " + Quote(dir / "out.pdf"));
  EXPECT_NE(json.output.find("/Helvetica"), std::string::npos) << json.output;
}

TEST(FullSave, ObjectStreamsCompressedApartGiveTheSameBytes) {
  TempDir dir;
  // First a copy with an identifier, so that later saves are deterministic.
  SaveTo(*Open(Data("many.pdf")), dir / "with-id.pdf", Kind::Full);
  auto write = [&](bool parallel, const std::string& name) {
    auto file = Open(dir / "with-id.pdf");
    CCore_File out;
    EXPECT_TRUE(out.Create(W(dir / name)));
    PDFFileWriter writer(*file);
    writer.SetParallelCompression(parallel);
    writer.Save(out, nullptr);
    out.Close();
    return ReadAll(dir / name);
  };
  const std::string apart = write(true, "apart.pdf");
  const std::string inline_ = write(false, "inline.pdf");
  EXPECT_EQ(apart, inline_);
  auto saved = Open(dir / "apart.pdf");
  EXPECT_EQ(ObjectStreamMembers(*saved).size(), 3u);
  std::string report;
  EXPECT_TRUE(QpdfChecks(dir / "apart.pdf", "", &report)) << report;
}

TEST(FullSave, IdentifierIsMadeOnceAndKept) {
  TempDir dir;
  auto original = Open(Data("simple.pdf"));
  SaveTo(*original, dir / "a.pdf", Kind::Full);
  auto a = Open(dir / "a.pdf");
  const auto* id = a->GetXrefTable()->GetID()->GetDirect<PDFObjectArray>(*a);
  ASSERT_NE(id, nullptr);
  ASSERT_EQ(id->Count(), 2u);
  const auto* first = static_cast<PDFObjectString*>(id->Get(0));
  const auto* second = static_cast<PDFObjectString*>(id->Get(1));
  EXPECT_EQ(first->GetValue().size(), 16u);
  EXPECT_EQ(second->GetValue().size(), 16u);
  EXPECT_NE(first->GetValue(), second->GetValue());
  SaveTo(*a, dir / "b.pdf", Kind::Full);
  auto b = Open(dir / "b.pdf");
  EXPECT_TRUE(a->GetXrefTable()->GetID()->IsEqual(b->GetXrefTable()->GetID()));
}

TEST(FullSave, EditedAndNewObjectsAreWritten) {
  TempDir dir;
  auto file = Open(Data("simple.pdf"));
  // A new stream built in memory and a changed page.
  auto* fresh = new PDFObjectStream(std::string("q 1 0 0 1 0 0 cm Q"));
  fresh->SetCanFree(false);
  auto ref = file->AddIndirectObject(fresh);
  std::unique_ptr<PDFObject> page(file->GetObjByID(3)->Clone());
  static_cast<PDFObjectDict*>(page.get())->Put("Extra", *ref);
  file->ChangeIndirectObject(3, page.release());
  for (Kind kind : {Kind::Full, Kind::Update}) {
    SaveTo(*file, dir / "out.pdf", kind);
    std::string report;
    EXPECT_TRUE(QpdfChecks(dir / "out.pdf", "", &report)) << report;
    auto saved = Open(dir / "out.pdf");
    auto* extra = static_cast<PDFObjectDict*>(saved->GetObjByID(3))->FindDirectP<PDFObjectStream>(*saved, "Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetDataAsString(*saved), "q 1 0 0 1 0 0 cm Q");
  }
  // The cached objects are not altered by a save.
  EXPECT_EQ(fresh->GetBufferState(), Stream_Buffer_Stored);
  EXPECT_EQ(std::string(fresh->GetBuffer(), size_t(fresh->GetBufferLength())), "q 1 0 0 1 0 0 cm Q");
}

TEST(IncrementalSave, UnchangedFileGetsOneSectionAfterItsBytes) {
  TempDir dir;
  for (const char* name : {"simple.pdf", "prefix.pdf"}) {
    SCOPED_TRACE(name);
    auto original = Open(Data(name));
    const auto state = SaveTo(*original, dir / "inc.pdf", Kind::Update);
    const std::string before = ReadAll(Data(name));
    const std::string after = ReadAll(dir / "inc.pdf");
    EXPECT_EQ(RunTool("cmp -n " + std::to_string(before.size()) + " " + Quote(Data(name)) + " " + Quote(dir / "inc.pdf")).status, 0);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after[before.size()], '\n');
    std::string report;
    EXPECT_TRUE(QpdfChecks(dir / "inc.pdf", "", &report)) << report;
    auto saved = Open(dir / "inc.pdf");
    EXPECT_FALSE(saved->IsRepaired());
    EXPECT_EQ(saved->GetXrefsOffsets().size(), 2u);
    EXPECT_EQ(saved->GetStartXref(), state.startxref);
    // The new section lists only itself, and its offsets count from "%PDF-".
    const PDFObjectDict* x = XrefStreamDict(*saved);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Ints(*saved, *x, "Index"), (std::vector<long long>{8, 1}));
    const auto* prev = x->FindDirectP<PDFObjectNumber>(*saved, "Prev");
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev->GetInt(), original->GetStartXref());
    const size_t head = after.find("%PDF-");
    EXPECT_EQ(after.compare(head + size_t(state.startxref), 8, "8 0 obj\n"), 0);
    ExpectSameObjects(*original, *saved);
  }
}

TEST(IncrementalSave, TwoSavesChainThroughPrev) {
  TempDir dir;
  auto first = Open(Data("simple.pdf"));
  std::unique_ptr<PDFObject> info(first->GetObjByID(5)->Clone());
  static_cast<PDFObjectDict*>(info.get())->Put("Title", PDFObjectLiteral("Changed once"));
  first->ChangeIndirectObject(5, info.release());
  const auto s1 = SaveTo(*first, dir / "one.pdf", Kind::Update);
  auto second = Open(dir / "one.pdf");
  std::unique_ptr<PDFObject> info2(second->GetObjByID(5)->Clone());
  static_cast<PDFObjectDict*>(info2.get())->Put("Title", PDFObjectLiteral("Changed twice"));
  second->ChangeIndirectObject(5, info2.release());
  const auto s2 = SaveTo(*second, dir / "two.pdf", Kind::Update);
  ASSERT_EQ(s2.xrefOffsets.size(), 3u);
  EXPECT_EQ(s2.xrefOffsets.back(), s2.startxref);
  EXPECT_EQ(std::count(s2.xrefOffsets.begin(), s2.xrefOffsets.end(), s1.startxref), 1);
  EXPECT_EQ(RunTool("cmp -n " + std::to_string(ReadAll(dir / "one.pdf").size()) + " " + Quote(dir / "one.pdf") + " " +
                Quote(dir / "two.pdf")).status, 0);
  std::string report;
  EXPECT_TRUE(QpdfChecks(dir / "two.pdf", "", &report)) << report;
  auto third = Open(dir / "two.pdf");
  auto sorted = [](std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(third->GetXrefsOffsets()), sorted(s2.xrefOffsets));
  EXPECT_EQ(third->GetStartXref(), s2.startxref);
  auto* title = static_cast<PDFObjectDict*>(third->GetObjByID(5))->FindDirectP<PDFObjectString>(*third, "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetAsciiString(), "Changed twice");
  // Both updates carry the identifier the first one made.
  EXPECT_TRUE(second->GetXrefTable()->GetID()->IsEqual(third->GetXrefTable()->GetID()));
  const RunResult shown = RunTool("qpdf --show-object=5 " + Quote(dir / "two.pdf"));
  EXPECT_NE(shown.output.find("Changed twice"), std::string::npos);
}

TEST(IncrementalSave, RepairedFileIsWrittenInFull) {
  TempDir dir;
  std::string bytes = ReadAll(Data("simple.pdf"));
  bytes.replace(bytes.rfind("startxref\n") + 10, 3, "999");
  { std::ofstream(dir / "broken.pdf", std::ios::binary) << bytes; }
  auto file = Open(dir / "broken.pdf");
  ASSERT_TRUE(file->IsRepaired());
  SaveTo(*file, dir / "out.pdf", Kind::Update);
  EXPECT_EQ(ReadAll(dir / "out.pdf").rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0), 0u);
  std::string report;
  EXPECT_TRUE(QpdfChecks(dir / "out.pdf", "", &report)) << report;
  auto saved = Open(dir / "out.pdf");
  EXPECT_FALSE(saved->IsRepaired());
  EXPECT_EQ(saved->GetXrefsOffsets().size(), 1u);
}

// Damage that the reader gets past without the repair scan, each of the
// same length as what it replaces so that the table stays right. Neither
// save may copy such bytes: the result passes qpdf --check without a
// warning and keeps the page.
TEST(DamagedSave, WhatDidNotReadAsWrittenIsNeverCopied) {
  const struct {
    const char* name;
    const char* sound;
    const char* damaged;
  } cases[] = {
      {"letter inside a number", "[0 0 612 792]", "[0 0 6x2 792]"},
      {"second point in a number", "[0 0 612 792]", "[0 0 61.2.92]"},
      {"two signs", "] /Count 1 >>", "]/Count -+1>>"},
      {"wrong stream length", "/Length 56 >>", "/Length 50 >>"},
      {"table one byte early, damaged trailer", "/Size 8 /Root", "/Size 8x/Root"},
      {"catalog of another generation in the table", "0000000015 00000 n", "0000000015 65535 n"},
      {"table entry of another width", "0000000015 00000 n", "000000015  00000 n"},
  };
  TempDir dir;
  const std::string sound = ReadAll(Data("simple.pdf"));
  for (const auto& c : cases) {
    for (Kind kind : {Kind::Full, Kind::Update}) {
      SCOPED_TRACE(std::string(c.name) + (kind == Kind::Full ? ", full" : ", update"));
      std::string bytes = sound;
      const size_t at = bytes.find(c.sound);
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(std::strlen(c.sound), std::strlen(c.damaged));
      bytes.replace(at, std::strlen(c.sound), c.damaged);
      if (std::string(c.name).find("table one byte early") == 0) {
        const size_t pointer = bytes.rfind("startxref\n") + 10;
        bytes.replace(pointer, 3, std::to_string(std::stoi(bytes.substr(pointer, 3)) - 1));
      }
      { std::ofstream(dir / "damaged.pdf", std::ios::binary) << bytes; }
      auto file = Open(dir / "damaged.pdf");
      ASSERT_FALSE(file->IsRepaired());
      ASSERT_EQ(file->CountPages(), 1);
      SaveTo(*file, dir / "out.pdf", kind);
      const RunResult check = RunTool("qpdf --check " + Quote(dir / "out.pdf"));
      EXPECT_EQ(check.status, 0) << check.output;
      auto saved = Open(dir / "out.pdf");
      EXPECT_FALSE(saved->IsRepaired());
      EXPECT_EQ(saved->CountPages(), 1);
    }
  }
}

// Damaged files whose faults lie outside any one object: neither save may
// carry the fault into its result, which qpdf reads with at least the pages
// it finds in the damaged file and our reader found, and checks without a
// warning unless the document itself is damaged.
TEST(DamagedSave, FaultsAroundTheObjectsAreNotCarriedOver) {
  const struct {
    const char* name;
    const char* qpdfSays;  // in the saved file's qpdf --check report
    bool documentDamaged;  // qpdf warns of page objects that no reader can read
  } cases[] = {
      // The table names the update after it as its /Prev and back.
      {"prev-loop.pdf", "File is not encrypted", false},
      // /P changed after /Perms was sealed: the saves seal the /P read.
      {"perms-mismatch.pdf", "P = -8", false},
      // A linearized file whose object stream lost its /Type, and with it
      // every table that named it: the repair scan finds it by its counts.
      {"linearized-objstm-type.pdf", "File is not encrypted", false},
      // A linearized file whose object stream holding the page tree fails to
      // decode part way, and one of whose pages is damaged beyond reading.
      {"linearized-flate-damage.pdf", "File is not encrypted", true},
      // A page tree of two pages whose /Count reads as -1: the saves count
      // the pages the tree holds.
      {"count-damaged.pdf", "File is not encrypted", false},
      // A page tree whose root is its own parent and whose nodes list
      // themselves and the root: the saves write the tree without the loops.
      {"page-tree-loops.pdf", "File is not encrypted", false},
      // A cross-reference stream with bytes past its entries: the update,
      // which would keep it, is written in full.
      {"xref-stream-long.pdf", "File is not encrypted", false},
      // A dictionary that gives a key twice: the update is written in full,
      // with the key once.
      {"repeated-key.pdf", "File is not encrypted", false},
  };
  TempDir dir;
  auto qpdfPages = [](const std::string& path) {
    const RunResult count = RunTool("qpdf --show-npages " + Quote(path) + " 2>/dev/null");
    EXPECT_TRUE(count.status == 0 || count.status == 3) << path << ": " << count.output;
    return std::atoll(count.output.c_str());
  };
  for (const auto& c : cases) {
    const int64_t sourcePages = qpdfPages(Data(c.name));
    for (Kind kind : {Kind::Full, Kind::Update}) {
      SCOPED_TRACE(std::string(c.name) + (kind == Kind::Full ? ", full" : ", update"));
      auto file = Open(Data(c.name));
      ASSERT_NE(file, nullptr);
      const int64_t pages = file->CountPages();
      ASSERT_GE(pages, 1);
      SaveTo(*file, dir / "out.pdf", kind);
      const RunResult check = RunTool("qpdf --check " + Quote(dir / "out.pdf"));
      if (c.documentDamaged)
        EXPECT_EQ(check.output.find("file is damaged"), std::string::npos) << check.output;
      else
        EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find(c.qpdfSays), std::string::npos) << check.output;
      EXPECT_GE(qpdfPages(dir / "out.pdf"), std::max(pages, sourcePages));
      auto saved = Open(dir / "out.pdf");
      ASSERT_NE(saved, nullptr);
      EXPECT_FALSE(saved->IsRepaired());
      EXPECT_EQ(saved->CountPages(), pages);
    }
  }
}

// The table places the page tree root past the end of the file: opening
// finds it by the repair scan, as other readers do, and both saves keep the
// page.
TEST(DamagedSave, APageTreeRootOffItsOffsetIsFoundByTheRepairScan) {
  TempDir dir;
  for (Kind kind : {Kind::Full, Kind::Update}) {
    SCOPED_TRACE(kind == Kind::Full ? "full" : "update");
    Core::PDFFile file;
    ASSERT_EQ(file.Open(W(Data("pages-offset-damaged.pdf")), L""), Core::PDFFile::OpenResult::Opened);
    EXPECT_TRUE(file.IsRepaired());
    ASSERT_EQ(file.CountPages(), 1);
    SaveTo(file, dir / "out.pdf", kind);
    EXPECT_TRUE(QpdfChecks(dir / "out.pdf"));
    EXPECT_EQ(RunTool("qpdf --show-npages " + Quote(dir / "out.pdf")).output, "1\n");
  }
}

// Objects other readers find in a damaged file: named by an older
// cross-reference stream whose data ends early or is padded where its
// checksum should be, or placed where the table says something else stands
// (found by the repair scan). Every save keeps the page's content and both
// annotations, the pop-up with its parent, as qpdf reads them.
TEST(DamagedSave, ObjectsOtherReadersFindAreNeverSavedAsNull) {
  TempDir dir;
  for (const char* name : {"xref-chain-cut.pdf", "xref-chain-padded.pdf", "popup-by-scan.pdf"}) {
    for (Kind kind : {Kind::Full, Kind::Update}) {
      SCOPED_TRACE(std::string(name) + (kind == Kind::Full ? " full" : " update"));
      Core::PDFFile file;
      ASSERT_EQ(file.Open(W(Data(name)), L""), Core::PDFFile::OpenResult::Opened);
      const std::string out = dir / "out.pdf";
      SaveTo(file, out, kind);
      std::string report;
      EXPECT_TRUE(QpdfChecks(out, "", &report)) << report;
      const std::string show = "qpdf --show-object=";
      EXPECT_NE(RunTool(show + "3 " + Quote(out)).output.find("/Annots [ 4 0 R 5 0 R ] /Contents 6 0 R"),
                std::string::npos);
      EXPECT_NE(RunTool(show + "4 " + Quote(out)).output.find("/Popup 5 0 R"), std::string::npos);
      const std::string popup = RunTool(show + "5 " + Quote(out)).output;
      EXPECT_NE(popup.find("/Parent 4 0 R"), std::string::npos) << popup;
      EXPECT_NE(popup.find("/Subtype /Popup"), std::string::npos) << popup;
      EXPECT_EQ(RunTool(show + "6 --filtered-stream-data " + Quote(out)).output, "0 0 1 rg 100 100 200 200 re f");
    }
  }
}

// Sections whose /Prev name each other, so that the chain never reaches
// the table that places the pages: qpdf and mutool rebuild the table and
// read both pages, and so does the reader; every save keeps them.
TEST(DamagedSave, APrevLoopThatHidesThePagesIsRepaired) {
  TempDir dir;
  for (Kind kind : {Kind::Full, Kind::Update}) {
    SCOPED_TRACE(kind == Kind::Full ? "full" : "update");
    Core::PDFFile file;
    ASSERT_EQ(file.Open(W(Data("prev-loop-pages.pdf")), L""), Core::PDFFile::OpenResult::Opened);
    EXPECT_TRUE(file.IsRepaired());
    ASSERT_EQ(file.CountPages(), 2);
    const std::string out = dir / "out.pdf";
    SaveTo(file, out, kind);
    std::string report;
    EXPECT_TRUE(QpdfChecks(out, "", &report)) << report;
    // Each page as qpdf lists it names its content stream.
    const std::string pages = RunTool("qpdf --show-pages " + Quote(out)).output;
    int withContent = 0;
    for (size_t at = pages.find("content:\n"); at != std::string::npos; at = pages.find("content:\n", at + 1)) {
      const size_t line = pages.find_first_not_of(' ', at + 9);
      withContent += line != std::string::npos && line > at + 9 && std::isdigit(uint8_t(pages[line]));
    }
    EXPECT_EQ(withContent, 2) << pages;
    auto saved = Open(out);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->CountPages(), 2);
  }
}

// A page naming missing objects 8 and 9, the numbers the saves give their
// own object stream and cross-reference stream: in the saved file the page
// still names nothing there, and its other values are kept.
TEST(DamagedSave, ReferencesToMissingObjectsNameNoObjectOfTheSave) {
  TempDir dir;
  for (Kind kind : {Kind::Full, Kind::Update}) {
    SCOPED_TRACE(kind == Kind::Full ? "full" : "update");
    auto file = Open(Data("dangling-references.pdf"));
    ASSERT_NE(file, nullptr);
    SaveTo(*file, dir / "out.pdf", kind);
    EXPECT_TRUE(QpdfChecks(dir / "out.pdf"));
    auto saved = Open(dir / "out.pdf");
    ASSERT_NE(saved, nullptr);
    const auto* page = static_cast<const Core::PDFObjectDict*>(saved->GetObjByID(3));
    ASSERT_TRUE(page && page->GetType() == Core::PDF_Obj_Dict);
    // A null value is no entry: the key may be left out.
    for (const char* key : {"PieceInfo", "Thumb"}) {
      const Core::PDFObject* value = page->Find(key);
      const Core::PDFObject* named = value ? value->GetDirectObj(*saved) : nullptr;
      EXPECT_TRUE(!named || named->GetType() == Core::PDF_Obj_Null) << key << " names object type " << named->GetType();
    }
    EXPECT_NE(page->Find("Contents"), nullptr);
    EXPECT_EQ(saved->CountPages(), 1);
  }
}

// A damaged encrypted file whose page tree lists its encryption dictionary
// as a page (a mutant of the corpus): the saved file keeps that object under
// its number, so it still holds the pages the source did, and its new
// encryption dictionary is another object.
TEST(DamagedSave, AnEncryptionDictionaryListedAsAPageIsKept) {
  TempDir dir;
  auto file = Open(Data("encrypt-dict-as-page.pdf"));
  ASSERT_NE(file, nullptr);
  const int64_t pages = file->CountPages();
  ASSERT_EQ(pages, 2);
  SaveTo(*file, dir / "out.pdf", Kind::Full);
  auto saved = Open(dir / "out.pdf");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->CountPages(), pages);
  const Core::PDFObject* kept = saved->GetObjByID(6);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetType(), Core::PDF_Obj_Dict);
  const Core::PDFObject* encrypt = saved->GetXrefTable()->GetEncrypt();
  ASSERT_NE(encrypt, nullptr);
  ASSERT_EQ(encrypt->GetType(), Core::PDF_Obj_Reference);
  EXPECT_NE(static_cast<const Core::PDFObjectReference*>(encrypt)->GetNumber(), 6u);
  // qpdf reads both files' pages alike.
  const auto qpdfPages = [](const std::filesystem::path& path) {
    return RunTool("(qpdf --show-npages " + Quote(path) + " 2>/dev/null)").output;
  };
  EXPECT_EQ(qpdfPages(dir / "out.pdf"), qpdfPages(Data("encrypt-dict-as-page.pdf")));
}

// The repair scan takes an /Encrypt from a stale trailer of an older revision
// that names an annotation; the file was read in the clear, as qpdf and
// poppler read it. The saved file is written in the clear too and names no
// encryption dictionary, so it opens again with its page and annotation.
TEST(DamagedSave, AnEncryptionTheReaderDidNotApplyIsNotWritten) {
  TempDir dir;
  auto file = std::make_unique<Core::PDFFile>();
  ASSERT_EQ(file->Open(W(Data("stale-trailer-encrypt.pdf")), L""), Core::PDFFile::OpenResult::Opened);
  ASSERT_TRUE(file->IsRepaired());
  ASSERT_FALSE(file->GetCryptSystem()->IsSecured());
  for (Kind kind : {Kind::Full, Kind::Update}) {
    const auto out = dir / (kind == Kind::Full ? "full.pdf" : "update.pdf");
    SaveTo(*file, out, kind);
    auto saved = std::make_unique<Core::PDFFile>();
    ASSERT_EQ(saved->Open(W(out), L""), Core::PDFFile::OpenResult::Opened) << out;
    EXPECT_EQ(saved->GetXrefTable()->GetEncrypt(), nullptr) << out;
    EXPECT_EQ(saved->CountPages(), 1) << out;
    const auto* widget = static_cast<const Core::PDFObjectDict*>(saved->GetObjByID(8));
    ASSERT_TRUE(widget && widget->GetType() == Core::PDF_Obj_Dict) << out;
    EXPECT_NE(widget->Find("Rect"), nullptr);
    EXPECT_EQ(RunTool("qpdf --check " + Quote(out) + " >/dev/null 2>&1").status, 0) << out;
  }
}

// A damaged file (a mutant of the corpus) whose trailer holds the catalog
// itself, and whose catalog names its content stream as the page tree: the
// reader takes that stream for the one page the tree holds. The saved file
// names its catalog as an object of its own, which other readers open, and
// keeps what the catalog named, so it holds as many pages.
TEST(DamagedSave, ACatalogHeldInTheTrailerIsWrittenAsAnObjectWithWhatItNames) {
  TempDir dir;
  auto file = Open(Data("stream-as-page-tree.pdf"));
  ASSERT_NE(file, nullptr);
  const int64_t pages = file->CountPages();
  ASSERT_EQ(pages, 1);
  SaveTo(*file, dir / "out.pdf", Kind::Full);
  auto saved = Open(dir / "out.pdf");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->CountPages(), pages);
  const Core::PDFObject* root = saved->GetXrefTable()->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetType(), Core::PDF_Obj_Reference);
  // qpdf refuses the source; it reads the saved file, its pages as poppler
  // and mupdf count the source's (none: the tree is a stream).
  EXPECT_EQ(RunTool("(qpdf --show-npages " + Quote(dir / "out.pdf") + " 2>/dev/null)").output, "0\n");
}

// A sound file whose /Count overstates its pages: other readers take the
// count for the pages there are, so both saves write the pages held, the
// update as an update of its own.
TEST(DamagedSave, PageCountsAreRaisedToThePagesTheTreeHoldsNeverLowered) {
  TempDir dir;
  const std::string source = ReadAll(Data("simple.pdf"));
  struct Case {
    const char* count;
    const char* shown;
  };
  // An understated count is raised; an overstated one is what other readers
  // showed for the source, so it stays.
  for (const Case& c : {Case{"/Count 0", "1\n"}, Case{"/Count 7", "7\n"}}) {
    std::string bytes = source;
    bytes.replace(bytes.find("/Count 1"), 8, c.count);
    { std::ofstream(dir / "in.pdf", std::ios::binary) << bytes; }
    for (Kind kind : {Kind::Full, Kind::Update}) {
      SCOPED_TRACE(std::string(c.count) + (kind == Kind::Full ? " full" : " update"));
      auto file = Open(dir / "in.pdf");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(file->CountPages(), 1);
      SaveTo(*file, dir / "out.pdf", kind);
      EXPECT_TRUE(QpdfChecks(dir / "out.pdf"));
      EXPECT_EQ(RunTool("qpdf --show-npages " + Quote(dir / "out.pdf")).output, c.shown);
      if (kind == Kind::Update) {
        EXPECT_EQ(ReadAll(dir / "out.pdf").compare(0, bytes.size(), bytes), 0);
      }
    }
  }
}

// A catalog numbered 2^31 - 1 leaves the table's own stream no number, nor
// its Size a value other readers take: both saves fail and say why.
TEST(SaveFailures, ObjectNumberedLastLeavesNoRoomForTheTable) {
  TempDir dir;
  std::string bytes = ReadAll(Data("simple.pdf"));
  bytes.replace(bytes.find("1 0 obj"), 7, "2147483647 0 obj");
  bytes.replace(bytes.find("/Root 1 0 R"), 11, "/Root 2147483647 0 R");
  { std::ofstream(dir / "last.pdf", std::ios::binary) << bytes; }
  for (Kind kind : {Kind::Full, Kind::Update}) {
    SCOPED_TRACE(kind == Kind::Full ? "full" : "update");
    auto file = Open(dir / "last.pdf");
    ASSERT_EQ(file->CountPages(), 1);
    try {
      SaveTo(*file, dir / "out.pdf", kind);
      ADD_FAILURE() << "saved: " << RunTool("qpdf --check " + Quote(dir / "out.pdf")).output;
    } catch (const Exception& e) {
      EXPECT_NE(e.GetMessage().find("too large"), std::string::npos) << e.GetMessage();
    }
  }
}

TEST(SaveFailures, CancelAtObjectK) {
  TempDir dir;
  for (Kind kind : {Kind::Full, Kind::Update}) {
    for (int k : {0, 1, 5, 200}) {
      auto file = Open(Data("many.pdf"));
      CancelAt context(k);
      try {
        SaveTo(*file, dir / "cancel.pdf", kind, &context);
        ADD_FAILURE() << "no cancellation at " << k;
      } catch (const Exception& e) {
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_EQ(e.GetMessage(), "Abort save thread");
      }
      EXPECT_EQ(context.saved, k);
      EXPECT_FALSE(context.xrefDone);
      // The file object keeps describing its own file.
      EXPECT_EQ(file->GetXrefsOffsets().size(), 1u);
    }
  }
  // A context that never cancels sees every object and every entry.
  auto file = Open(Data("many.pdf"));
  CancelAt never(1 << 30);
  SaveTo(*file, dir / "all.pdf", Kind::Full, &never);
  EXPECT_EQ(never.total, 258u);
  // 257 reachable objects and the three object streams.
  EXPECT_EQ(never.saved, 260);
  EXPECT_TRUE(never.xrefDone);
  EXPECT_GT(never.xrefEntries, 5);
}

TEST(SaveFailures, FullDiskIsAWriteError) {
  for (Kind kind : {Kind::Full, Kind::Update}) {
    auto file = Open(Data("many.pdf"));
    CCore_File out;
    ASSERT_TRUE(out.Open(L"/dev/full", false));
    PDFFileWriter writer(*file);
    try {
      kind == Kind::Full ? writer.Save(out, nullptr) : writer.SaveUpdate(out, nullptr);
      ADD_FAILURE() << "a save into a full disk succeeded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), 6);
    }
  }
}

// A file size limit makes writes fail part-way through, as a full disk does.
int SaveUnderSizeLimit(const std::string& out, Kind kind, rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  auto file = Open(Data("many.pdf"));
  try {
    SaveTo(*file, out, kind);
  } catch (const Exception& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(SaveFailures, WriteFailingPartWayIsAWriteError) {
  TempDir dir;
  const std::string out = dir / "limited.pdf";
  const rlim_t loaded = rlim_t(ReadAll(Data("many.pdf")).size());
  // The full save fails writing its last part; the update copying the loaded
  // bytes, or appending after them.
  const std::pair<Kind, rlim_t> cases[] = {{Kind::Full, 2000}, {Kind::Update, 2000}, {Kind::Update, loaded + 20}};
  for (const auto& [kind, bytes] : cases) {
    EXPECT_EXIT(std::_Exit(SaveUnderSizeLimit(out, kind, bytes)), ::testing::ExitedWithCode(6), "");
  }
}

// After a save the file object describes the file just written, as a fresh
// open of it does.
TEST(FileSaveOperations, TheFileDescribesWhatWasWritten) {
  TempDir dir;
  for (Kind kind : {Kind::Full, Kind::Update}) {
    SCOPED_TRACE(kind == Kind::Full ? "full" : "update");
    auto file = Open(Data("prefix.pdf"));
    const std::string out = dir / "out.pdf";
    {
      CCore_File destination;
      ASSERT_TRUE(destination.Create(W(out)));
      PDFFileWriter writer(*file);
      SSavedFileState state =
          kind == Kind::Full ? writer.Save(destination, nullptr) : writer.SaveUpdate(destination, nullptr);
      file->AdoptSavedState(state);
    }
    auto reread = Open(out);
    EXPECT_EQ(file->GetStartXref(), reread->GetStartXref());
    EXPECT_EQ(file->GetHeaderOffset(), reread->GetHeaderOffset());
    auto sorted = [](std::vector<int64_t> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(file->GetXrefsOffsets()), sorted(reread->GetXrefsOffsets()));
    const auto& mine = file->GetXrefTable()->GetEntries();
    const auto& theirs = reread->GetXrefTable()->GetEntries();
    ASSERT_EQ(mine.size(), theirs.size());
    for (const auto& [n, e] : theirs) {
      ASSERT_TRUE(mine.count(n)) << n;
      EXPECT_EQ(mine.at(n).type, e.type) << n;
      EXPECT_EQ(mine.at(n).offset, e.offset) << n;
      EXPECT_EQ(mine.at(n).generation, e.generation) << n;
    }
    EXPECT_EQ(file->GetXrefTable()->GetSize(), reread->GetXrefTable()->GetSize());
    EXPECT_TRUE(file->GetXrefTable()->GetID()->IsEqual(reread->GetXrefTable()->GetID()));
    EXPECT_EQ(file->GetIndirects().GetNextID(), reread->GetXrefTable()->GetSize());
  }
}

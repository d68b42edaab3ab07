// File specifications, attachments and optional content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document-structure/FileReference.h"
#include "document-structure/OCProperties.h"
#include "file-save/FileReplacement.h"
#include "file-save/PDFFileWriter.h"
#include "file/PDFObjectStream.h"
#include "StructureTestSupport.h"
#include "util/Exception.h"

namespace Core::testing {
namespace {

TEST(FileSpecification, FormsAndPaths) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // A bare string has no FS entry to name its kind, so the kind follows from the text: the mail
  // address is taken as a URL, and the path in object 4 as a file.
  f.objects[3] = "(someone@example.org)";
  f.objects[4] = "(docs/a.pdf)";
  f.objects[5] = "<< /FS /URL /F (x) /AFRelationship /Data /CI << >> /Desc (d) >>";
  auto file = f.Load("specs.pdf");
  PDFFileSpecification url, plain, dict;
  url.Load(file->GetObjByID(3), *file);
  plain.Load(file->GetObjByID(4), *file);
  dict.Load(file->GetObjByID(5), *file);
  EXPECT_EQ(url.GetFileSystem(), PDFFileSpecification::URL);
  EXPECT_EQ(plain.GetFileSystem(), PDFFileSpecification::File);
  EXPECT_EQ(plain.GetTitle(), L"a.pdf");
  EXPECT_FALSE(plain.IsPDFPathAbsolute());
  // Relative to the folder of the document's own file.
  const std::wstring self = file->GetFileHandle().GetFilePath();
  // Cutting at the last slash leaves the folder: for a document at /tmp/t/specs.pdf the expected
  // path is /tmp/t/docs/a.pdf.
  EXPECT_EQ(plain.GetAbsolutePath(*file), self.substr(0, self.rfind(L'/')) + L"/docs/a.pdf");
  // An empty CI dictionary is enough; its presence decides, not its content.
  EXPECT_TRUE(dict.IsCollectionItem());
  std::unique_ptr<PDFObjectReference> saved(dict.Save(*file));
  PDFObjectDict& d = Dict(*file, saved->GetNumber());
  EXPECT_EQ(static_cast<PDFObjectName*>(d.Find("FS"))->GetName(), "URL");
  // Entries beside the path and file system must survive loading and saving.
  EXPECT_TRUE(d.Find("AFRelationship"));
  EXPECT_TRUE(d.Find("CI"));
  EXPECT_TRUE(d.Find("Desc"));
  // System paths are POSIX paths.
  PDFFileSpecification posix(PDFFileSpecification::File, L"/Users/me/a.pdf");
  EXPECT_TRUE(posix.IsPDFPathAbsolute());
  EXPECT_EQ(posix.GetPath(), L"/Users/me/a.pdf");
  // An absolute path is returned as it is; the document's folder plays no part.
  EXPECT_EQ(posix.GetAbsolutePath(*file), L"/Users/me/a.pdf");
  PDFFileSpecification network(PDFFileSpecification::File, L"//server/share/a.pdf");
  EXPECT_TRUE(network.IsNetworkPath());
}

// Follows attachments through their whole life: loaded from the name tree, extracted, joined by a
// new file from disk, saved, and read back from the written document both by this library and by
// qpdf.
TEST(Attachments, NewFileAddFileSaveAndExtract) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>";
  f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  // Both names lead to the same stream, object 5, through two specifications, objects 4 and 6.
  f.objects[3] = "<< /Names [(old) 4 0 R (dots) 6 0 R] >>";
  f.objects[4] = "<< /Type /Filespec /F (old.txt) /EF << /F 5 0 R >> >>";
  f.objects[5] = "<< /Length 3 /Params << /Size 3 /CreationDate <443A32303234> >> >>\nstream\nabc\nendstream";
  f.objects[6] = "<< /F (..) /EF << /F 5 0 R >> >>";
  auto file = f.Load("attachments.pdf");
  auto root = Catalog(*file);
  EmbeddedFileManager files(*file, nullptr);
  files.Load(root->m_Names->GetEmbeddedFiles());
  ASSERT_EQ(files.EnumFiles().size(), 2u);
  EXPECT_EQ(files.GetFile(L"old")->GetFileSize(*file), 3);
  EXPECT_EQ(files.GetFileName(L"dots"), L"");  // ".." names a folder
  // An unknown key is no error: paths come back empty and a removal gives null.
  EXPECT_EQ(files.GetFileName(L"missing"), L"");
  EXPECT_EQ(files.SaveFile(L"missing"), L"");
  EXPECT_EQ(files.RemoveFile(L"missing"), nullptr);
  // Asking for the name also writes the data to disk; the result is the path of that extracted
  // copy, which is read back below.
  const std::wstring extracted = files.GetFileName(L"old");
  ASSERT_FALSE(extracted.empty());
  {
    std::ifstream in(WideCharToMultiByteWrapper(extracted), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
  }
  // Extracted into the library's temporary folder, which outlives the test.
  std::filesystem::remove(WideCharToMultiByteWrapper(extracted));

  const std::string disk = TestPdf::WriteFile("ten.bin", "0123456789");
  auto spec = files.NewFile(MultiByteToWideCharWrapper(disk));
  // Making the specification does not list it; it joins the set under its key here, and the name
  // tree changes at the save below.
  files.AddFile(L"new", spec);
  const std::wstring key = files.CreateKey();
  // The value of a key is not predictable, so the test holds it to its form: 15 letters from b to
  // j.
  EXPECT_EQ(key.size(), 15u);
  for (wchar_t c : key) EXPECT_TRUE(c >= L'b' && c <= L'j');
  NameTree& tree = root->m_Names->GetEmbeddedFiles();
  files.Save(tree, nullptr);
  // The two loaded entries and the new one: saving puts the manager's whole set into the tree.
  ASSERT_EQ(tree.GetMap().size(), 3u);
  auto embedded = spec->GetFile();
  auto first = embedded->GetReference();
  // Saving the manager has also written the new file's data, so its stream has an object number by
  // now.
  ASSERT_TRUE(first);
  // Data already in the file are not written again.
  EXPECT_EQ(embedded->Save(*file)->GetNumber(), first->GetNumber());
  // The untouched attachment still points at stream 5, so saving did not copy its data.
  EXPECT_EQ(RefNumber(Dict(*file, RefNumber(tree.Find(L"old").get())).FindDirectP<PDFObjectDict>(*file, "EF")->Find("F")), 5u);
  // The catalogue is saved to an object that the trailer must name before the file is written; the
  // reference passed in is its page tree.
  file->SetTrailerRoot(*root->Save(PDFObjectReference(2, 0)));
  const std::string out = TestPdf::WriteFile("attachments-out.pdf", "");
  FileReplacement replacement;
  // The steps depend on each other: begin, write, finish, commit. The path is opened for reading
  // only after the commit.
  ASSERT_TRUE(replacement.Begin(MultiByteToWideCharWrapper(out)));
  PDFFileWriter(*file).Save(replacement.File(), nullptr);
  ASSERT_TRUE(replacement.Finish());
  ASSERT_TRUE(replacement.Commit());
  PDFFile written;
  // A second file object reads the result from disk, so what follows checks the written bytes and
  // not what is still in memory. The stream is found by its old number, which the writer must
  // therefore keep.
  written.Load(MultiByteToWideCharWrapper(out), nullptr);
  auto* stream = written.GetObjByID(first->GetNumber())->GetDirect<PDFObjectStream>(written);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetDataAsString(written), "0123456789");
  EXPECT_EQ(IntOf(stream->GetDict()->FindDirectP<PDFObjectDict>(written, "Params")->Find("Size")), 10);
  // Starts at a failing value, so the check below passes only if the tool's status was really
  // stored.
  int status = -1;
  EXPECT_EQ(RunTool("qpdf --show-attachment=new '" + out + "'", &status), "0123456789");
  // The message is evaluated on failure alone: the tool then runs again with its error text
  // captured and the attachment's data thrown away.
  EXPECT_EQ(status, 0) << RunTool("qpdf --show-attachment=new '" + out + "' 2>&1 >/dev/null");
}

TEST(Attachments, SecondSaveAddsNothing) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  auto file = f.Load("attachments-2.pdf");
  const std::string disk = TestPdf::WriteFile("two.bin", "xy");
  EmbeddedFileManager files(*file, nullptr);
  auto spec = files.NewFile(MultiByteToWideCharWrapper(disk));
  auto first = spec->GetFile()->Save(*file);
  // Taken after the first save. If the next free number is still the same after the second, that
  // save created no object.
  const uint32_t next = file->GetIndirects().GetNextID();
  EXPECT_EQ(spec->GetFile()->Save(*file)->GetNumber(), first->GetNumber());
  EXPECT_EQ(file->GetIndirects().GetNextID(), next);
}

Fixture OCFixture(const std::string& d) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties 3 0 R >>";
  // Three groups by reference and one direct dictionary, which the loader leaves out. The
  // parameter is the text of the default configuration, so each test can bring its own.
  f.objects[3] = "<< /OCGs [5 0 R 6 0 R 7 0 R << /Type /OCG /Name (direct) >>] /D " + d + " /Configs [8 0 R] >>";
  f.objects[5] = "<< /Type /OCG /Name (A) /Intent /View >>";
  // Intent and Usage have the wrong kind of value; the group must load without them.
  f.objects[6] = "<< /Type /OCG /Name 9 0 R /Intent 5 /Usage 7 >>";
  // Neither the right Type nor a Name, yet it counts as a group because OCGs lists it.
  f.objects[7] = "<< /Type /Wrong >>";
  f.objects[8] = "<< /Name (alt) /BaseState /OFF >>";
  f.objects[9] = "(B)";
  return f;
}

TEST(OptionalContent, LoadsLenientlyAndSaves) {
  auto file = OCFixture("<< /ON [5 0 R /X 6 0 R] /OFF 4 /Order [(Layers) [5 0 R 6 0 R] 7 0 R null] "
                        "/RBGroups [[5 0 R 6 0 R 7 0 R]] /Locked [7 0 R] /ListMode /AllPages >>")
                  .Load("oc.pdf");
  OCProperties oc(*file, file->GetObjByID(1)->GetDirect<PDFObjectDict>(*file)->Find("OCProperties"));
  // Three of the four entries, without the direct dictionary. The walk below then gives objects 5,
  // 6 and 7, in the order of OCGs.
  ASSERT_EQ(oc.GetCountOCG(), 3);
  auto a = oc.GetFirstOCG();
  auto b = oc.GetNextOCG(a.get());
  auto c = oc.GetNextOCG(b.get());
  EXPECT_EQ(b->GetName(), L"B");  // a Name by reference is followed
  EXPECT_FALSE(b->GetIntent());
  EXPECT_EQ(c->GetName(), L"");
  auto config = oc.GetConfig();
  // The stray name inside ON and the number in place of the OFF array are passed over, and both
  // groups stay visible.
  EXPECT_TRUE(config->GetOCGVisibleState(a.get()));
  EXPECT_TRUE(config->GetOCGVisibleState(b.get()));
  EXPECT_TRUE(config->IsLocked(c.get()));
  EXPECT_FALSE(oc.GetConfigs()[0]->GetOCGVisibleState(a.get()));  // BaseState /OFF
  auto order = config->GetOrderCollection();
  // Four entries give three children: the null is dropped, and the text, the nested array and the
  // single group remain in order.
  ASSERT_EQ(order->GetCount(), 3);
  EXPECT_EQ(order->GetChild(0)->GetType(), OCGTreeNode::TextLeaf);
  EXPECT_EQ(order->GetChild(1)->GetType(), OCGTreeNode::Collection);
  EXPECT_EQ(order->GetChild(2)->GetType(), OCGTreeNode::OCLeaf);
  // Radio buttons: switching B on switches the others of its set off.
  config->SetOCGVisibleState(c.get(), true);
  // Group c was on just before, so this moves the one active place of the set from c to b.
  config->SetOCGVisibleState(b.get(), true);
  EXPECT_FALSE(config->GetOCGVisibleState(a.get()));
  EXPECT_FALSE(config->GetOCGVisibleState(c.get()));
  config->SetOCGVisibleState(b.get(), false);
  EXPECT_FALSE(config->GetOCGVisibleState(b.get()));
  auto first = oc.Save();
  auto second = oc.Save();
  // Each save makes a new properties object, but the configuration keeps its number, as the
  // comparison of D shows.
  EXPECT_NE(first->GetNumber(), second->GetNumber());
  PDFObjectDict& saved = Dict(*file, second->GetNumber());
  EXPECT_EQ(RefNumber(saved.Find("D")), RefNumber(Dict(*file, first->GetNumber()).Find("D")));
  EXPECT_EQ(static_cast<PDFObjectArray*>(saved.Find("OCGs"))->Count(), 3u);
  EXPECT_EQ(Dict(*file, 7).Find("Name")->GetType(), PDF_Obj_Literal);  // an empty name saves
  PDFObjectDict& d = Dict(*file, RefNumber(saved.Find("D")));
  auto* savedOrder = static_cast<PDFObjectArray*>(d.Find("Order"));
  ASSERT_EQ(savedOrder->Count(), 3u);
  EXPECT_EQ(static_cast<PDFObjectArray*>(savedOrder->Get(1))->Count(), 2u);
  // All three are off by now: a and c through the radio set, and b by the direct call, which
  // brought no other member back on.
  EXPECT_EQ(static_cast<PDFObjectArray*>(d.Find("OFF"))->Count(), 3u);
}

// An array the order gives twice is read at both places and saved at both;
// one inside itself is left out where it repeats; an entry whose object
// cannot be read is skipped.
TEST(OptionalContent, OrderArraysGivenTwiceAreReadTwice) {
  // Five entries: object 10 directly, object 10 again one level down, an array that contains
  // itself, an unreadable object, and a group.
  Fixture f = OCFixture("<< /Order [10 0 R [10 0 R] 11 0 R 12 0 R 5 0 R] >>");
  f.objects[10] = "[(Shared) 5 0 R]";
  f.objects[11] = "[(Loop) 11 0 R 6 0 R]";
  f.objects[12] = "<< /Broken (";
  auto file = f.Load("oc-shared.pdf");
  PDFObjectReference r(3, 0);
  OCProperties oc(*file, &r);
  auto order = oc.GetConfig()->GetOrderCollection();
  ASSERT_TRUE(order);
  // Gives null for any other kind of node, so that a wrong shape fails an assertion instead of
  // being cast.
  auto collection = [](const std::shared_ptr<OCGTreeNode>& n) {
    return n && n->GetType() == OCGTreeNode::Collection ? std::static_pointer_cast<OCGCollections>(n) : nullptr;
  };
  // Object 12 is the entry left out; the group behind it must still load.
  ASSERT_EQ(order->GetCount(), 4);
  const auto first = collection(order->GetChild(0));
  const auto wrapper = collection(order->GetChild(1));
  const auto loop = collection(order->GetChild(2));
  ASSERT_TRUE(first && wrapper && loop);
  EXPECT_EQ(first->GetCount(), 2);
  ASSERT_EQ(wrapper->GetCount(), 1);
  const auto second = collection(wrapper->GetChild(0));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetCount(), 2);
  EXPECT_EQ(loop->GetCount(), 2);
  EXPECT_EQ(order->GetChild(3)->GetType(), OCGTreeNode::OCLeaf);
  auto saved = order->Save();
  const auto* array = static_cast<PDFObjectArray*>(saved.get());
  ASSERT_EQ(array->Count(), 4u);
  EXPECT_EQ(static_cast<PDFObjectArray*>(array->Get(0))->Count(), 2u);
  // The saved order holds the arrays themselves and not references, so the shared one is written
  // out in full at both places.
  EXPECT_EQ(static_cast<PDFObjectArray*>(static_cast<PDFObjectArray*>(array->Get(1))->Get(0))->Count(), 2u);
}

// Arrays each given twice by the one above, 60 levels down, would read as
// 2^60 nodes: the loader stops at its budget.
TEST(OptionalContent, OrderSharedAtEveryLevelStaysBounded) {
  constexpr int kLevels = 60;
  constexpr size_t kBudget = size_t(1) << 18;
  Fixture f = OCFixture("<< /Order 10 0 R >>");
  // Object 10 names object 11 twice, 11 names 12 twice, and so on to object 70: k levels down
  // there are 2^k nodes, from a file of some seventy small objects.
  for (int i = 0; i < kLevels; ++i)
    f.objects[10 + i] = "[" + std::to_string(11 + i) + " 0 R " + std::to_string(11 + i) + " 0 R]";
  f.objects[10 + kLevels] = "[(end) 5 0 R]";
  auto file = f.Load("oc-doubling.pdf");
  PDFObjectReference r(3, 0);
  OCProperties oc(*file, &r);
  size_t nodes = 0;
  // Counts with a work list; nodes are counted as children, so the top collection itself is not
  // included.
  std::vector<std::shared_ptr<OCGCollections>> pending{oc.GetConfig()->GetOrderCollection()};
  while (!pending.empty()) {
    auto c = pending.back();
    pending.pop_back();
    for (int i = 0; i < c->GetCount(); ++i) {
      ++nodes;
      if (auto child = c->GetChild(i); child->GetType() == OCGTreeNode::Collection)
        pending.push_back(std::static_pointer_cast<OCGCollections>(child));
    }
  }
  // The lower bound matters too: a loader that gave up early would pass the upper one. The count
  // must lie above 131072 and not exceed 262144, so a change of the loader's budget needs a change
  // of kBudget.
  EXPECT_GT(nodes, kBudget / 2);
  EXPECT_LE(nodes, kBudget);
}

TEST(OptionalContent, RequiredEntries) {
  // In turn: no D, no OCGs, and a value that is no dictionary. All three end in the same code.
  for (const char* props : {"<< /OCGs [] >>", "<< /D << >> >>", "5"}) {
    Fixture f;
    f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.objects[3] = props;
    auto file = f.Load("oc-required.pdf");
    PDFObjectReference r(3, 0);
    try {
      OCProperties oc(*file, &r);
      FAIL() << props;
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), 23) << props;
    }
  }
}

TEST(OptionalContent, OrderCyclesAndDepthAreBounded) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(3, "<< /OCGs [] /D << /Order 4 0 R >> >>");
  const int depth = 100000;
  // Each array names the next one first and then the top array, object 4, so the file is 100000
  // levels deep and also loops back at each level.
  for (int i = 0; i < depth; ++i) pdf.Obj(4 + i, "[" + std::to_string(5 + i) + " 0 R 4 0 R]");
  pdf.Obj(4 + depth, "[(end)]");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load("oc-deep.pdf");
  PDFObjectReference r(3, 0);
  OCProperties oc(*file, &r);
  int levels = 0;
  // Follows the first child down, the deep branch; a node that is no collection, or an empty one,
  // ends the walk.
  for (auto c = oc.GetConfig()->GetOrderCollection(); c && c->GetCount() > 0;) {
    ++levels;
    auto child = c->GetChild(0);
    c = child->GetType() == OCGTreeNode::Collection ? std::static_pointer_cast<OCGCollections>(child) : nullptr;
  }
  // The loader must stop descending long before the 100000 levels that the file offers; the test
  // fixes a ceiling and not the exact depth.
  EXPECT_LT(levels, 100);
  EXPECT_TRUE(oc.Save());
}

}  // namespace
}  // namespace Core::testing

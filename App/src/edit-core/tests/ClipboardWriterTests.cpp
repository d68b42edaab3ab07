// Copy of a group's page objects to the clipboard: the one-page PDF under
// "EditCorePDFData", checked with qpdf, pdfinfo, pdftotext and pikepdf and
// read back with the document model.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <filesystem>
#include <fstream>

#include "EditObjectSupport.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

using ect::Ptr;
using ect::TestObject;
using edit::EditObjects;
using edit::MultiSelectTransformer;
namespace fs = std::filesystem;

uint32_t Format() { return ect::Atom(edit::kPDFDataFormat); }

std::string ClipboardData() {
  Clipboard clipboard;
  return clipboard.GetData(Format());
}

fs::path TempFolder() { return fs::path(KnownFoldersProxy::TempFolder()); }

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path());
  return out;
}

void PutMarker() {
  Clipboard clipboard;
  clipboard.Clear();
  edit::RegisterFormat(clipboard, Format());
  clipboard.PutData(Format(), "marker");
}

class ClipboardWriter : public ect::FixturePage {
 protected:
  void SetUp() override {
    FixturePage::SetUp();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const PDEElementType type = ect::TypeOf(elements[i].get());
      if (type == PDEElementPath) paths.push_back(i);
      if (type == PDEElementText) text = i;
      if (type == PDEElementXObject) image = i;
    }
    ASSERT_EQ(paths.size(), 2u);
    ASSERT_NE(text, elements.size());
    ASSERT_NE(image, elements.size());
  }

  // The objects in this order, the text typed as a text object.
  MultiSelectTransformer Group(const std::vector<std::size_t>& which) {
    auto objects = boost::make_shared<EditObjects>();
    for (std::size_t i : which) {
      const char* type = i == text ? BL::kTextEditType : BL::kTransformType;
      objects->push_back(TestObject::Make(document, 0, elements[i], ect::Atom(type)));
    }
    return MultiSelectTransformer(document, 0, objects, Ptr<BLSnapData>());
  }

  // The clipboard's bytes as a file of the work folder.
  std::string SaveClipboard(const std::string& name) { return mlt::WriteFile(name, ClipboardData()); }

  std::vector<std::size_t> paths;
  std::size_t text = 99;
  std::size_t image = 99;
};

TEST_F(ClipboardWriter, ImageAndTextMakeOnePageWithTheTextOnTop) {
  auto group = Group({text, image});
  const unsigned depth = ect::UndoDepth(document);
  const auto before = FilesIn(TempFolder());
  group.CopyToClipboard();
  EXPECT_EQ(ect::UndoDepth(document), depth);
  EXPECT_EQ(FilesIn(TempFolder()), before);

  const std::string path = SaveClipboard("image-and-text.pdf");
  std::string out;
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", path}, &out), 0) << out;
  ASSERT_EQ(mlt::RunTool({"pdfinfo", path}, &out), 0) << out;
  EXPECT_EQ(mlt::TokenAfter(out, "Pages:"), "1");
  ASSERT_EQ(mlt::RunTool({"pdftotext", path, "-"}, &out), 0) << out;
  EXPECT_NE(out.find("Hello edit"), std::string::npos) << out;

  auto copy = mlt::Open(path);
  ASSERT_TRUE(copy);
  const auto copied = ect::ElementsOf(copy, 0);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(ect::TypeOf(copied[0].get()), PDEElementXObject);
  EXPECT_EQ(ect::TypeOf(copied[1].get()), PDEElementText);
}

TEST_F(ClipboardWriter, ThePageBoxIsTheUnionOfTheElements) {
  auto group = Group({paths[0], paths[1]});
  EXPECT_TRUE(group.CanCopyToClipboard());
  group.CopyToClipboard();
  const std::string path = SaveClipboard("two-paths.pdf");
  std::string out;
  ASSERT_EQ(mlt::RunTool({"/usr/bin/python3", "-c",
                          "import pikepdf,sys\n"
                          "p=pikepdf.open(sys.argv[1])\n"
                          "print(len(p.pages), *[float(v) for v in p.pages[0].MediaBox])",
                          path},
                         &out),
            0)
      << out;
  EXPECT_EQ(out, "1 10.0 10.0 100.0 80.0\n");
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", path}, &out), 0) << out;
}

TEST_F(ClipboardWriter, NothingToCopyLeavesTheFormatEmpty) {
  PutMarker();
  ASSERT_EQ(ClipboardData(), "marker");
  auto group = Group({});
  EXPECT_FALSE(group.CanCopyToClipboard());
  group.CopyToClipboard();
  EXPECT_EQ(ClipboardData(), "");
}

TEST_F(ClipboardWriter, AMissingTemporaryFolderIsMadeAndLeftEmpty) {
  const fs::path folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  std::error_code ec;
  fs::remove_all(folder, ec);
  auto group = Group({paths[0]});
  group.CopyToClipboard();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(FilesIn(folder).empty());
  EXPECT_EQ(ClipboardData().rfind("%PDF-", 0), 0u);
}

TEST_F(ClipboardWriter, ATemporaryFolderThatCannotBeMadeThrowsWithTheClipboardCleared) {
  const fs::path folder = TempFolder();
  std::error_code ec;
  fs::remove_all(folder, ec);
  // A file where the folder should be: neither a folder nor creatable.
  std::ofstream(folder.string()) << "in the way";
  PutMarker();
  auto group = Group({paths[0], text});
  EXPECT_THROW(group.CopyToClipboard(), boost::filesystem::filesystem_error);
  fs::remove(folder, ec);
  // Cleared, and closed: the clipboard opens again.
  EXPECT_EQ(ClipboardData(), "");
  group.CopyToClipboard();
  EXPECT_EQ(ClipboardData().rfind("%PDF-", 0), 0u);
}

}  // namespace

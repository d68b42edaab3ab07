// The attachment commands run by name through the document's command stack;
// the saved files are read back with pdfdetach.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZUVI/Wrappers.h"
#include "bl/AttachmentCommands.h"
#include "bl/BLService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_event.h"
#include "support-proxy/conv.h"

namespace {

using mlt::Ptr;
using FileSpecW = ZUVI::_Detail::WrapperBase<_PDFileSpecRec*, ZUVI::_Detail::PDFileSpecTraits>;

std::wstring Wide(const std::string& s) { return conv::details::utf2w_conv(s).str(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class AttachmentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    document = mlt::Open(mlt::WriteFile("attach-base.pdf", mlt::PlainPdf()));
    ASSERT_TRUE(document);
    subscriptions += document->SubscribeEvent_OnAttachmentChanged(
        [this](const wchar_t*, PDAttachmentOperation op) { notices.push_back(op); });
    source = mlt::WriteFile("attach-source.txt", "first file\n");
  }
  void TearDown() override { subscriptions = SOEvent::Subscriptions(); }

  _PDDocRec* Pd() const {
    _PDDocRec* doc = nullptr;
    document->GetPDDoc(&doc);
    return doc;
  }
  void Do(const char* name, void* record) { document->Do(mlt::Atom(name), record, nullptr); }
  unsigned UndoCount() const {
    unsigned undo = 0, redo = 0;
    document->GetCommandsStackSize(&undo, &redo);
    return undo;
  }
  bool Has(const wchar_t* name) const {
    _PDFileSpecRec* raw = nullptr;
    const int32_t r = ZUVI_DOC(PDDocGetAttachment)(Pd(), name, &raw);
    const FileSpecW held(raw, true);
    return r == PDResultOK && raw;
  }
  std::wstring Description(const wchar_t* name) const {
    _PDFileSpecRec* raw = nullptr;
    ZUVI_DOC(PDDocGetAttachment)(Pd(), name, &raw);
    const FileSpecW held(raw, true);
    if (!raw) return L"<none>";
    uint32_t n = 0;
    ZUVI_DOC(PDFileSpecGetDesc)(raw, nullptr, 0, &n);
    std::wstring text(n, L'\0');
    if (n) ZUVI_DOC(PDFileSpecGetDesc)(raw, text.data(), n, &n);
    return text;
  }
  // Saves a copy and lists its attachments as pdfdetach reads them.
  std::string SavedList(const std::string& tag) {
    saved = mlt::WorkFolder() + "/attach-" + tag + ".pdf";
    const std::wstring wide = Wide(saved);
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string out;
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", saved}, &out), 0) << out;
    out.clear();
    EXPECT_EQ(mlt::RunTool({"pdfdetach", "-list", saved}, &out), 0) << out;
    return out;
  }
  // The data of attachment `number` (from 1) of the last saved copy.
  std::string SavedData(int number) {
    const std::string to = saved + ".out";
    std::remove(to.c_str());
    std::string out;
    EXPECT_EQ(mlt::RunTool({"pdfdetach", "-save", std::to_string(number), "-o", to, saved}, &out), 0) << out;
    return ReadAll(to);
  }

  Ptr<BLDocument> document;
  SOEvent::Subscriptions subscriptions;
  std::vector<PDAttachmentOperation> notices;
  std::string source;
  std::string saved;
};

TEST_F(AttachmentCommands, AddUndoRedoPutsTheSameFileBack) {
  const std::wstring path = Wide(source);
  AddAttachmentParams record{document.get(), L"a.txt", path.c_str()};
  Do("AddAttachment", &record);
  EXPECT_TRUE(Has(L"a.txt"));
  EXPECT_NE(SavedList("add").find("1 embedded files"), std::string::npos) << SavedList("add");
  EXPECT_EQ(SavedData(1), "first file\n");

  document->Undo();
  EXPECT_FALSE(Has(L"a.txt"));
  EXPECT_NE(SavedList("add-undo").find("0 embedded files"), std::string::npos);
  document->Redo();
  EXPECT_TRUE(Has(L"a.txt"));
  const std::string redone = SavedList("add-redo");
  EXPECT_NE(redone.find("1 embedded files"), std::string::npos) << redone;
  EXPECT_EQ(SavedData(1), "first file\n");
  EXPECT_EQ(notices, (std::vector<PDAttachmentOperation>{kAttachmentAdded, kAttachmentRemoved, kAttachmentAdded}));
}

TEST_F(AttachmentCommands, AnExistingNameIsRefusedAndNothingKept) {
  const std::wstring path = Wide(source);
  AddAttachmentParams record{document.get(), L"a.txt", path.c_str()};
  Do("AddAttachment", &record);
  const unsigned kept = UndoCount();
  notices.clear();
  const std::string other = mlt::WriteFile("attach-other.txt", "second\n");
  const std::wstring otherPath = Wide(other);
  AddAttachmentParams again{document.get(), L"a.txt", otherPath.c_str()};
  const auto failure = mlt::FailureOf([&] { Do("AddAttachment", &again); });
  EXPECT_EQ(failure.code, PDResultAlreadyPresent);
  EXPECT_EQ(failure.message, L"Unable to attach 'a.txt'");
  EXPECT_EQ(notices, (std::vector<PDAttachmentOperation>{kAttachmentAdded}));
  EXPECT_EQ(UndoCount(), kept);
  SavedList("again");
  EXPECT_EQ(SavedData(1), "first file\n");
}

TEST_F(AttachmentCommands, RemoveAndUndoKeepDescriptionAndData) {
  const std::wstring path = Wide(source);
  AddAttachmentParams add{document.get(), L"a.txt", path.c_str()};
  Do("AddAttachment", &add);
  SetAttachmentDescriptionParams describe{document.get(), L"a.txt", L"the notes"};
  Do("SetAttachmentDescription", &describe);
  notices.clear();
  RemoveAttachmentParams remove{document.get(), L"a.txt"};
  Do("RemoveAttachment", &remove);
  EXPECT_FALSE(Has(L"a.txt"));
  EXPECT_NE(SavedList("remove").find("0 embedded files"), std::string::npos);
  document->Undo();
  EXPECT_TRUE(Has(L"a.txt"));
  EXPECT_EQ(Description(L"a.txt"), L"the notes");
  EXPECT_NE(SavedList("remove-undo").find("1 embedded files"), std::string::npos);
  EXPECT_EQ(SavedData(1), "first file\n");
  EXPECT_EQ(notices, (std::vector<PDAttachmentOperation>{kAttachmentRemoved, kAttachmentAdded}));
  document->Redo();
  EXPECT_FALSE(Has(L"a.txt"));
}

TEST_F(AttachmentCommands, RemovingAnUnknownNameChangesNothing) {
  RemoveAttachmentParams remove{document.get(), L"nothing"};
  Do("RemoveAttachment", &remove);
  EXPECT_EQ(notices, (std::vector<PDAttachmentOperation>{kAttachmentRemoved}));
  EXPECT_EQ(UndoCount(), 1u);
  document->Undo();
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(AttachmentCommands, DescriptionsAreExchanged) {
  const std::wstring path = Wide(source);
  AddAttachmentParams add{document.get(), L"a.txt", path.c_str()};
  Do("AddAttachment", &add);
  SetAttachmentDescriptionParams first{document.get(), L"a.txt", L"a"};
  Do("SetAttachmentDescription", &first);
  notices.clear();
  SetAttachmentDescriptionParams second{document.get(), L"a.txt", L"b"};
  Do("SetAttachmentDescription", &second);
  EXPECT_EQ(Description(L"a.txt"), L"b");
  document->Undo();
  EXPECT_EQ(Description(L"a.txt"), L"a");
  document->Redo();
  EXPECT_EQ(Description(L"a.txt"), L"b");
  EXPECT_EQ(notices, (std::vector<PDAttachmentOperation>(3, kAttachmentChanged)));
  SetAttachmentDescriptionParams empty{document.get(), L"a.txt", L""};
  Do("SetAttachmentDescription", &empty);
  EXPECT_EQ(Description(L"a.txt"), L"");
  document->Undo();
  EXPECT_EQ(Description(L"a.txt"), L"b");
}

TEST_F(AttachmentCommands, RecordsWithoutTheirFieldsMakeNoCommand) {
  const std::wstring path = Wide(source);
  AddAttachmentParams noName{document.get(), nullptr, path.c_str()};
  AddAttachmentParams noPath{document.get(), L"a.txt", nullptr};
  RemoveAttachmentParams noDocument{nullptr, L"a.txt"};
  SetAttachmentDescriptionParams noText{document.get(), L"a.txt", nullptr};
  EXPECT_EQ(mlt::Code([&] { Do("AddAttachment", &noName); }), SOResult::kInvalidArgument);
  EXPECT_EQ(mlt::Code([&] { Do("AddAttachment", &noPath); }), SOResult::kInvalidArgument);
  EXPECT_EQ(mlt::Code([&] { Do("RemoveAttachment", &noDocument); }), SOResult::kInvalidArgument);
  EXPECT_EQ(mlt::Code([&] { Do("SetAttachmentDescription", &noText); }), SOResult::kInvalidArgument);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(UndoCount(), 0u);
  // A file that is not there is no attachment.
  const std::wstring missing = Wide(mlt::WorkFolder() + "/no-such-file.txt");
  AddAttachmentParams gone{document.get(), L"b.txt", missing.c_str()};
  EXPECT_NE(mlt::Code([&] { Do("AddAttachment", &gone); }), 0);
  EXPECT_FALSE(Has(L"b.txt"));
  EXPECT_EQ(UndoCount(), 0u);
}

}  // namespace

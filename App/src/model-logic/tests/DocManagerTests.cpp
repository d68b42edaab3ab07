// The document manager through its interface, over the real document object,
// task executer and notification service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "DocManagerSupport.h"
#include "PageSize.h"
#include "bl/DocumentPassword.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "task/TaskExecuter.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;

namespace {

// The usual pair: announce the open and count the document in the manager's set. With 0 instead,
// only a failure is announced.
constexpr uint32_t kOpenFlags = BLDocOpen_Notify | BLDocOpen_Register;

std::wstring PathOf(BLDocument* d) {
  const wchar_t* t = nullptr;
  d->GetFilePath(&t);
  return t ? t : L"";
}
std::wstring TitleOf(BLDocument* d) {
  const wchar_t* t = nullptr;
  d->GetTitle(&t);
  return t ? t : L"";
}

// Maps a document's id to the number of times it is open, as a copy taken at this moment.
std::map<uint32_t, uint32_t> SetOf(model_logic::BLDocManagerImpl* impl) { return impl->Opened().Snapshot(); }

std::string RandomBytes(std::size_t n) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 gen(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

}  // namespace

TEST(DocManagerOpen, SynchronousOpenAnnouncesAndRegisters) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  const std::string path = WriteFile("report.PDF", PlainPdf(2));
  NoteRecorder notes;
  const OpenResult first = OpenSync(manager.get(), path, kOpenFlags);
  ASSERT_EQ(first.code, 0);
  ASSERT_TRUE(first.document) << "a name ending in .PDF opens as PDF";
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(model_logic::BLDocument_GetID(first.document.get()), 1u);
  auto got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "prepare-open");
  EXPECT_EQ(got[0].document, nullptr);
  EXPECT_EQ(got[1].name, "open");
  for (const Note& n : got) {
    EXPECT_EQ(n.id, 1u);
    EXPECT_EQ(n.path, W(path));
    EXPECT_EQ(n.flags, kOpenFlags);
    EXPECT_EQ(n.thread, std::this_thread::get_id());
    EXPECT_FALSE(n.hasError);
  }
  EXPECT_EQ(got[1].document, first.document.get());
  EXPECT_EQ(SetOf(impl), (std::map<uint32_t, uint32_t>{{1, 1}}));

  // Again: the same object, counted twice, nothing loaded.
  const OpenResult second = OpenSync(manager.get(), path, kOpenFlags);
  // Each open takes a new id, but a document that is already open keeps its first one: this call
  // reports 2, while the set still has the key 1, now with the count 2.
  EXPECT_EQ(second.id, 2u);
  EXPECT_EQ(second.document.get(), first.document.get());
  got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].document, first.document.get());
  EXPECT_EQ(SetOf(impl), (std::map<uint32_t, uint32_t>{{1, 2}}));

  // Another letter case is another file to the check.
  const std::string lower = WriteFile("report.pdf", PlainPdf(1));
  const OpenResult other = OpenSync(manager.get(), lower, kOpenFlags);
  ASSERT_TRUE(other.document);
  EXPECT_NE(other.document.get(), first.document.get());
  notes.Take();

  // Each close announces both; the second removes the entry.
  EXPECT_EQ(manager->CloseDocument(false, first.document.get()), 0);
  EXPECT_EQ(notes.Names(), (std::vector<std::string>{"prepare-close", "close"}));
  EXPECT_EQ(SetOf(impl).at(1), 1u);
  EXPECT_EQ(manager->CloseDocument(false, first.document.get()), 0);
  got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].name, "close");
  // The close notice carries the id and the path although this close takes the entry out of the
  // set.
  EXPECT_EQ(got[1].id, 1u);
  EXPECT_EQ(got[1].path, W(path));
  EXPECT_EQ(SetOf(impl).count(1), 0u);
  // Not in the set any more: only the first of the two.
  EXPECT_EQ(manager->CloseDocument(false, first.document.get()), 0);
  EXPECT_EQ(notes.Names(), (std::vector<std::string>{"prepare-close"}));
  manager->CloseDocument(false, other.document.get());
}

TEST(DocManagerOpen, IdsAndRefusals) {
  auto manager = NewManager();
  NoteRecorder notes;
  EXPECT_EQ(Code([&] { manager->OpenDocumentEx(nullptr); }), 3);
  _BLDocManagerOpenDocumentExCtx ctx{nullptr, L"", kOpenFlags, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(Code([&] { manager->OpenDocumentEx(&ctx); }), 3);
  uint32_t id = 99;
  BLDocument* doc = nullptr;
  ctx = {L"", L"", kOpenFlags, nullptr, nullptr, &doc, &id};
  EXPECT_EQ(Code([&] { manager->OpenDocumentEx(&ctx); }), 3);
  EXPECT_EQ(id, 99u) << "an empty path uses no id";

  // A synchronous open without an out-pointer is refused after its id.
  const std::string path = WriteFile("refused.pdf", PlainPdf());
  const std::wstring wide = W(path);
  ctx = {wide.c_str(), L"", kOpenFlags, nullptr, nullptr, nullptr, &id};
  // The order of the checks shows in the ids: an empty path is refused before an id is taken, a
  // missing out-pointer after it. So id becomes 1 here, the next open gets 2, and no notice is
  // sent for the refusal.
  EXPECT_EQ(Code([&] { manager->OpenDocumentEx(&ctx); }), 3);
  EXPECT_EQ(id, 1u);
  EXPECT_TRUE(notes.Take().empty());
  EXPECT_EQ(OpenSync(manager.get(), path, 0).id, 2u);

  // The short form: its own flags, and 0 for an empty path.
  EXPECT_EQ(Code([&] { manager->OpenDocument(nullptr); }), 3);
  _BLDocManagerOpenDocumentCtx shortCtx{nullptr, false, &doc};
  EXPECT_EQ(Code([&] { manager->OpenDocument(&shortCtx); }), 3);
  shortCtx = {L"", false, &doc};
  // Unlike the long form, the short one takes an empty path as nothing to do: it returns 0, gives
  // no document and uses no id, so the next open gets 3.
  EXPECT_EQ(manager->OpenDocument(&shortCtx), 0);
  EXPECT_EQ(doc, nullptr);
  shortCtx = {wide.c_str(), false, &doc};
  EXPECT_EQ(manager->OpenDocument(&shortCtx), 0);
  ASSERT_NE(doc, nullptr);
  const auto held = Ptr<BLDocument>::Attach(doc);
  const auto got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].flags, kOpenFlags);
  EXPECT_EQ(got[1].id, 3u);
  manager->CloseDocument(false, doc);
}

TEST(DocManagerOpen, KindsThatOpenNothing) {
  auto manager = NewManager();
  NoteRecorder notes;
  fs::create_directories(WorkFolder() + "/folder.with.dots");
  const std::string longName(4096, 'a');
  const std::vector<std::string> paths = {
      WriteFile("notes.template", PlainPdf()), WriteFile("noextension", PlainPdf()),
      WriteFile("archive.pdf.gz", PlainPdf()), WorkFolder() + "/folder.with.dots/inside",
      WorkFolder() + "/" + longName};
  // None of these names has an ending that opens: .template, no extension, .gz as the last
  // extension, a dot only in the folder's name, and a very long plain name. The answer is 0 with a
  // null document, and both notices are sent, the second with neither document nor error. The last
  // two paths name no file, which makes no difference because nothing is loaded.
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.substr(0, 80));
    const OpenResult r = OpenSync(manager.get(), path, kOpenFlags);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.document);
    const auto got = notes.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].name, "open");
    EXPECT_EQ(got[1].document, nullptr);
    EXPECT_FALSE(got[1].hasError);
  }
  // A long path that is a PDF name fails to load as a clear error.
  const Failure f = FailureOf([&] { OpenSync(manager.get(), WorkFolder() + "/" + longName + ".pdf", kOpenFlags); });
  EXPECT_NE(f.code, -1);
  EXPECT_TRUE(notes.Take().back().hasError);
}

TEST(DocManagerOpen, FailuresAreAnnouncedBeforeTheyReachTheCaller) {
  auto manager = NewManager();
  NoteRecorder notes;
  bool sentBeforeThrow = false;
  const std::string path = WriteFile("random.pdf", RandomBytes(4096));
  // With flags 0 neither the prepare notice nor a plain open notice is sent, so the one note
  // counted below is the error's.
  const Failure f = FailureOf([&] { OpenSync(manager.get(), path, 0); });
  EXPECT_NE(f.code, -1);
  auto got = notes.Take();
  ASSERT_EQ(got.size(), 1u) << "the error notice comes without BLDocOpen_Notify too";
  EXPECT_EQ(got[0].name, "open");
  EXPECT_TRUE(got[0].hasError);
  EXPECT_EQ(got[0].errorCode, f.code);
  EXPECT_EQ(got[0].path, W(path));

  // A cancelled password prompt: code 13, announced while the open runs.
  ns::DirectResponder<> cancel(SL::AtomOf(kShowPasswordDialogEvent), [](Ptr<ServiceObject>, void*, bool*) {});
  // The responder above takes the password event and fills in no password, which counts as a
  // cancelled prompt. This callback runs on the sender's thread while the open is still under way,
  // so the flag comes from the notice and not from the exception.
  notes.onNote = [&](const Note& n) { sentBeforeThrow = n.hasError; };
  const std::string locked = std::string(ORLO_SOURCE_DIR) + "/ZUVI/src/docmodel/security/tests/data/r3-user.pdf";
  const Failure c = FailureOf([&] { OpenSync(manager.get(), locked, 0); });
  EXPECT_EQ(c.code, 13);
  EXPECT_TRUE(sentBeforeThrow);
  got = notes.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].errorCode, 13);
}

TEST(DocManagerOpen, ErrorPayloadKeepsTheInnermostRecord) {
  auto manager = NewManager();
  TextFactory* impl = nullptr;
  const auto factory = AsFactory(&impl, {L".txt"});
  // Mode 2 makes the creator throw code 7 with an inner record of code 42. The exception that
  // reaches the caller and the notice both show 42, the cause; the outer 7 appears in neither.
  impl->mode = 2;
  manager->RegisterPDFCreatorFactory(factory.get());
  NoteRecorder notes;
  const std::string path = WriteFile("chain.txt", "text");
  const Failure f = FailureOf([&] { OpenSync(manager.get(), path, kOpenFlags); });
  EXPECT_EQ(f.code, 42);
  auto got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "prepare-open");
  ASSERT_TRUE(got[1].hasError);
  EXPECT_EQ(got[1].errorCode, 42);
  // The payload's texts are its own: read them after everything else ended.
  ServiceObjectErrorInfo info{};
  ASSERT_EQ(got[1].payload->GetError(&info), 0);
  EXPECT_EQ(std::wstring(info.message), L"the text could not be read");
  EXPECT_EQ(std::string(info.function), "ReadText");
  manager->UnregisterPDFCreatorFactory(factory.get());
}

TEST(DocManagerConvert, ATextFileOpensAsItsTemporaryPDF) {
  auto manager = NewManager();
  TextFactory* impl = nullptr;
  const auto factory = AsFactory(&impl, {L".txt"});
  EXPECT_EQ(manager->RegisterPDFCreatorFactory(factory.get()), 0);
  NoteRecorder notes;
  for (const bool temp : {false, true}) {
    SCOPED_TRACE(temp ? "temporary source" : "kept source");
    // The upper-case ending is part of the check: the factory knows ".txt" alone, so scratch.TXT
    // is converted only if it is asked about in small letters.
    const std::string source = WriteFile(temp ? "scratch.TXT" : "name.txt", "some text");
    const OpenResult r = OpenSync(manager.get(), source, kOpenFlags | (temp ? BLDocOpen_TempFile : 0u));
    ASSERT_TRUE(r.document);
    EXPECT_EQ(notes.Names(), (std::vector<std::string>{"prepare-open"})) << "a converted file is not announced";
    const std::wstring pdf = PathOf(r.document.get());
    EXPECT_NE(pdf, W(source));
    EXPECT_EQ(fs::path(pdf).extension(), ".pdf");
    EXPECT_TRUE(fs::exists(fs::path(pdf)));
    // The title is the source's name with .pdf in place of its extension, not the name of the
    // temporary PDF.
    EXPECT_EQ(TitleOf(r.document.get()), temp ? L"scratch.pdf" : L"name.pdf");
    // BLDocOpen_TempFile is about the source: with it the text file is deleted after the
    // conversion, without it the file stays. The PDF counts as a temporary file in both rounds.
    EXPECT_EQ(fs::exists(source), !temp);
    bool isTemp = false;
    r.document->IsTempFile(&isTemp);
    EXPECT_TRUE(isTemp);
    manager->CloseDocument(false, r.document.get());
    notes.Take();
  }
  // A given title stays.
  const OpenResult titled = OpenSync(manager.get(), WriteFile("other.txt", "x"), kOpenFlags, L"Given");
  ASSERT_TRUE(titled.document);
  EXPECT_EQ(TitleOf(titled.document.get()), L"Given");
  manager->CloseDocument(false, titled.document.get());

  // A factory that gives no creator fails like an unsupported format.
  impl->mode = 1;
  const Failure f = FailureOf([&] { OpenSync(manager.get(), WriteFile("none.txt", "x"), kOpenFlags); });
  EXPECT_EQ(f.code, 8);
  EXPECT_TRUE(fs::exists(WorkFolder() + "/none.txt"));
  notes.Take();
  impl->mode = 0;

  // Unregistered: a text file is no kind that opens.
  manager->UnregisterPDFCreatorFactory(factory.get());
  // Without a factory the open does not fail, it just gives no document. Code 8 above needs a
  // factory that claims the format and then gives no creator.
  EXPECT_FALSE(OpenSync(manager.get(), WriteFile("after.txt", "x"), kOpenFlags).document);
  bool supported = true;
  EXPECT_EQ(manager->IsSupportedFormat(L".txt", &supported), 0);
  EXPECT_FALSE(supported);
  EXPECT_EQ(Code([&] { manager->IsSupportedFormat(nullptr, &supported); }), 3);
  EXPECT_EQ(Code([&] { manager->RegisterPDFCreatorFactory(nullptr); }), 3);
  EXPECT_EQ(Code([&] { manager->UnregisterPDFCreatorFactory(nullptr); }), 3);
}

TEST(DocManagerFormats, OpenFormatsAndFilters) {
  auto manager = NewManager();
  uint32_t length = 0;
  // Asked without a buffer, the call returns 10 and stores the length it needs: "*.pdf;*.wwf" is 5
  // + 1 + 5 = 11 characters, with no terminator counted.
  EXPECT_EQ(manager->GetOpenFormats(0, nullptr, 0, &length), 10);
  EXPECT_EQ(length, 11u);
  std::wstring buffer(16, L'#');
  EXPECT_EQ(manager->GetOpenFormats(0, buffer.data(), 11, &length), 0);
  // The buffer is 16 marks long, so 16 - 11 = 5 have to remain; a terminator would have
  // overwritten one of them.
  EXPECT_EQ(buffer, L"*.pdf;*.wwf#####") << "no terminator";
  // With 0x03 nothing is left to write, so a null buffer of size 0 is enough and the result is 0,
  // not 10.
  EXPECT_EQ(manager->GetOpenFormats(0x03, nullptr, 0, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Code([&] { manager->GetOpenFormats(0, nullptr, 0, nullptr); }), 3);
  EXPECT_EQ(Code([&] { manager->GetOpenFormats(0, nullptr, 5, &length); }), 3);

  const auto a = AsFactory(nullptr, {L".txt"}, L"*.txt");
  const auto b = AsFactory(nullptr, {L".doc"}, L"*.doc;*.docx");
  manager->RegisterPDFCreatorFactory(a.get());
  manager->RegisterPDFCreatorFactory(b.get());
  buffer.assign(64, L'#');
  EXPECT_EQ(manager->GetOpenFormats(0, buffer.data(), 64, &length), 0);
  EXPECT_EQ(buffer.substr(0, length), L"*.pdf;*.wwf;*.txt;*.doc;*.docx");
  // 0x01 leaves out the two built-in patterns; those of the factories follow in the order of
  // registration. The buffer still holds the end of the longer text from before, hence the cut to
  // length.
  EXPECT_EQ(manager->GetOpenFormats(0x01, buffer.data(), 64, &length), 0);
  EXPECT_EQ(buffer.substr(0, length), L"*.txt;*.doc;*.docx");
  // GetOpenFilters answers 1 with or without a buffer, and a null length is not refused with 3 as
  // it is in GetOpenFormats.
  EXPECT_EQ(manager->GetOpenFilters(0, buffer.data(), 64, &length), 1);
  EXPECT_EQ(manager->GetOpenFilters(0, nullptr, 0, nullptr), 1);
}

TEST(DocManagerNew, NewAndScratchDocuments) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  EXPECT_EQ(Code([&] { manager->NewDocument(nullptr); }), 3);
  EXPECT_EQ(Code([&] { manager->CreateDocument(nullptr); }), 3);
  BLDocument* raw = nullptr;
  ASSERT_EQ(manager->NewDocument(&raw), 0);
  const auto first = Ptr<BLDocument>::Attach(raw);
  ASSERT_EQ(manager->NewDocument(&raw), 0);
  const auto second = Ptr<BLDocument>::Attach(raw);
  EXPECT_EQ(model_logic::BLDocument_GetID(first.get()), 1u) << "a null out-pointer used no id";
  EXPECT_EQ(model_logic::BLDocument_GetID(second.get()), 2u);
  EXPECT_EQ(SetOf(impl), (std::map<uint32_t, uint32_t>{{1, 1}, {2, 1}}));

  ASSERT_EQ(manager->CreateDocument(&raw), 0);
  const auto scratch = Ptr<BLDocument>::Attach(raw);
  EXPECT_EQ(model_logic::BLDocument_GetID(scratch.get()), 3u);
  // CreateDocument takes its id from the same counter but does not put the document in the set.
  // Closing it is therefore like closing an unknown one: prepare-close is sent, close is not.
  EXPECT_EQ(SetOf(impl).size(), 2u);
  NoteRecorder notes;
  EXPECT_EQ(manager->CloseDocument(false, scratch.get()), 0);
  EXPECT_EQ(notes.Names(), (std::vector<std::string>{"prepare-close"}));
  manager->CloseDocument(false, first.get());
  manager->CloseDocument(false, second.get());
  EXPECT_TRUE(SetOf(impl).empty());

  uint32_t index = 0;
  EXPECT_EQ(manager->GetNewDocsIndex(&index), 0);
  EXPECT_EQ(manager->IncreaseNewDocsIndex(), 0);
  uint32_t after = 0;
  manager->GetNewDocsIndex(&after);
  EXPECT_EQ(after, index + 1);
  EXPECT_EQ(Code([&] { manager->GetNewDocsIndex(nullptr); }), 3);
}

TEST(DocManagerNew, PageZeroTakesThePaperSizeSetting) {
  auto manager = NewManager();
  auto& setting = __TypeSettingOptions::Instance()->Layout.PageSize;
  // The setting is shared by the whole program, so its value is kept here and put back at the end
  // for the tests that run later.
  const int saved = setting.Value();
  struct Row {
    PageSize::PageSizeNameId id;
    int width, height;
  };
  // The new page gets the whole-point sizes that PageSize::GetSize gives for the same ids, so A4,
  // 210 x 297 mm, has to come out as 595 x 842.
  const Row rows[] = {{PageSize::kA4, 595, 842},
                      {PageSize::kLetter, 612, 792},
                      {PageSize::kJuniorLegal, 360, 575},
                      {PageSize::kB4JIS, 728, 1032}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    setting.Value(static_cast<int>(row.id));
    BLDocument* raw = nullptr;
    ASSERT_EQ(manager->CreateDocument(&raw), 0);
    const auto doc = Ptr<BLDocument>::Attach(raw);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(doc->GetPage(0, &page), 0);
    SLRectF crop{}, media{};
    ZUVI_DOC(PDPageGetCropBox)(page, &crop);
    ZUVI_DOC(PDPageGetMediaBox)(page, &media);
    // The page is given back before the checks; its boxes have already been copied into crop and
    // media.
    ZUVI_DOC(PDPageRelease)(page);
    // The corners come back in either order.
    for (const SLRectF& box : {crop, media}) {
      EXPECT_EQ(std::min(box.x1, box.x2), 0.0f);
      EXPECT_EQ(std::min(box.y1, box.y2), 0.0f);
      EXPECT_EQ(std::max(box.x1, box.x2), static_cast<float>(row.width));
      EXPECT_EQ(std::max(box.y1, box.y2), static_cast<float>(row.height));
    }
    // As another reader sees the saved file.
    const std::string target = WorkFolder() + "/paper-" + std::to_string(row.id) + ".pdf";
    const auto fileSystem = FileSystemObject();
    const std::wstring wide = W(target);
    const _PDDocSaveParamsRec params{sizeof params, 0, fileSystem.get(), wide.c_str(), nullptr, nullptr, nullptr};
    ASSERT_EQ(doc->Save(&params), 0);
    std::string out;
    ASSERT_EQ(RunTool({"pdfinfo", "-box", target}, &out), 0) << out;
    for (const char* label : {"MediaBox:", "CropBox:"}) {
      const auto at = out.find(label);
      ASSERT_NE(at, std::string::npos) << out;
      // Cuts out the one line of this label, so that a size printed for another box cannot satisfy
      // the check. pdfinfo prints two decimals, hence the ".00".
      const std::string line = out.substr(at, out.find('\n', at) - at);
      EXPECT_NE(line.find(std::to_string(row.width) + ".00"), std::string::npos) << line;
      EXPECT_NE(line.find(std::to_string(row.height) + ".00"), std::string::npos) << line;
    }
  }
  setting.Value(saved);
}

TEST(DocManagerAsync, OpenRunsOnAPoolThreadAndGivesItsResult) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  NoteRecorder notes;
  Gate opened;
  // The recorder stores a note before it calls this, so once opened.Wait() returns, Take is sure
  // to hold the open note. The call comes on a pool thread, which is why a gate is used and not a
  // plain flag.
  notes.onNote = [&](const Note& n) {
    if (n.name == "open") opened.Open();
  };
  // The open task's result, read when the executer ends it.
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  ASSERT_TRUE(executer);
  ExecuteNotification* rawNotice = nullptr;
  executer->GetExecuteNotification(&rawNotice);
  const auto notice = Ptr<ExecuteNotification>::Attach(rawNotice);
  std::mutex m;
  BLDocument* resultDoc = nullptr;
  unsigned long userData = 0;
  Gate ended;
  SOEvent::Subscriptions subs;
  subs += notice->SubscribeEvent_OnTaskEnd([&](Task* task, bool) {
    unsigned name = 0;
    task->GetTaskName(&name);
    // The event comes for other tasks of the shared executer too, so the open task is picked out
    // by its name.
    if (name != SL::AtomOf("Task_OpenDocument")) return;
    ResultHolder* holder = nullptr;
    task->GetResultHolder(&holder);
    // Takes over the reference that GetResultHolder gave. The document itself comes without one,
    // so resultDoc is only compared and not released.
    const auto held = Ptr<ResultHolder>::Attach(holder);
    {
      std::lock_guard lock(m);
      task->GetTaskUserData(&userData);
      if (held) held->GetResult(&resultDoc);
    }
    ended.Open();
  });

  const std::string path = WriteFile("async.pdf", PlainPdf(3));
  const std::wstring wide = W(path);
  uint32_t id = 0;
  // An asynchronous open needs no out-pointer for the document: the id is given at once, and the
  // document arrives with the notice and with the task's result.
  const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), L"", kOpenFlags | BLDocOpen_Async, nullptr, nullptr, nullptr,
                                           &id};
  ASSERT_EQ(manager->OpenDocumentEx(&ctx), 0);
  EXPECT_EQ(id, 1u);
  opened.Wait();
  const auto got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "prepare-open");
  EXPECT_NE(got[1].thread, std::this_thread::get_id());
  ASSERT_NE(got[1].document, nullptr);
  EXPECT_EQ(got[1].flags, kOpenFlags | BLDocOpen_Async);
  EXPECT_EQ(SetOf(impl), (std::map<uint32_t, uint32_t>{{1, 1}}));
  // The open notice is sent while the task still runs. The result and the user data, which is the
  // open's id, are there to compare only after the task has ended.
  ended.Wait();
  {
    std::lock_guard lock(m);
    EXPECT_EQ(resultDoc, got[1].document);
    EXPECT_EQ(userData, 1ul);
  }
  // The asynchronous close ends on a pool thread too.
  Gate closed;
  // Replaced only now that the task has ended: the recorder calls onNote without a lock, so
  // changing it while an open could still send a note would be a data race.
  notes.onNote = [&](const Note& n) {
    if (n.name == "close") closed.Open();
  };
  EXPECT_EQ(manager->CloseDocument(true, got[1].document), 0);
  closed.Wait();
  // When the close notice arrives the entry is already out of the set, so nothing more has to be
  // waited for.
  EXPECT_TRUE(SetOf(impl).empty());
  subs.Cleanup();
}

TEST(OpenResultHolder, GivesTheDocumentWithoutAReference) {
  const auto doc = Open(WriteFile("holder.pdf", PlainPdf()));
  Ptr<ResultHolder> holder;
  holder = model_logic::OpenDocumentTaskResultHolder::CreateInstance(doc.get());
  // Taken while the holder exists, so it includes the holder's reference. GetResult adds none,
  // which means that a caller who keeps the document has to add its own; the count drops by one
  // when the holder goes.
  const uint32_t before = RefCount(doc.get());
  BLDocument* out = nullptr;
  EXPECT_EQ(holder->GetResult(&out), 0);
  EXPECT_EQ(out, doc.get());
  EXPECT_EQ(RefCount(doc.get()), before);
  EXPECT_EQ(Code([&] { holder->GetResult(nullptr); }), 3);
  Ptr<ResultHolder> empty;
  empty = model_logic::OpenDocumentTaskResultHolder::CreateInstance(nullptr);
  EXPECT_EQ(Code([&] { empty->GetResult(&out); }), 2);
  holder = Ptr<ResultHolder>();
  EXPECT_EQ(RefCount(doc.get()), before - 1);
}

TEST(DocManagerThreads, EightThreadsOpenAndCloseThreePaths) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  const std::vector<std::string> paths = {WriteFile("t1.pdf", PlainPdf(1)), WriteFile("t2.pdf", PlainPdf(2)),
                                          WriteFile("t3.pdf", PlainPdf(3))};
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::mutex m;
  std::vector<uint32_t> ids;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Thread t in round r takes path (t + r) % 3, so in the first round the three paths are
        // shared by 3, 3 and 2 threads, and opens of a document can meet closes of it on other
        // threads.
        const OpenResult o = OpenSync(manager.get(), paths[(t + r) % paths.size()], kOpenFlags);
        if (!o.document) {
          ++failures;
          continue;
        }
        {
          std::lock_guard lock(m);
          ids.push_back(o.id);
        }
        manager->CloseDocument(false, o.document.get());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kRounds));
  // 8 x 6 = 48 opens have to give 48 different ids. The set drops doubles, so a repeated id would
  // make it smaller than the list.
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_TRUE(SetOf(impl).empty());
}

TEST(DocManagerAsync, ACancelFromTheFirstProgressNoticeEndsTheOpenWithThirteen) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  ProgressNotification* rawProgress = nullptr;
  executer->GetProgressNotification(&rawProgress);
  const auto progress = Ptr<ProgressNotification>::Attach(rawProgress);
  std::atomic<int> notices{0};
  SOEvent::Subscriptions subs;
  auto cancelFirst = [&](Task* task) {
    unsigned name = 0;
    task->GetTaskName(&name);
    // The name is tested first, so other tasks do not use up the first notice. Later notices still
    // raise the counter but do not cancel again.
    if (name == SL::AtomOf("Task_OpenDocument") && notices++ == 0) task->Cancel();
  };
  subs += progress->SubscribeEvent_OnProgressStateChanged([&](Task* t, unsigned, bool) { cancelFirst(t); });
  subs += progress->SubscribeEvent_OnProgressChanged([&](Task* t, float) { cancelFirst(t); });
  NoteRecorder notes;
  Gate opened;
  notes.onNote = [&](const Note& n) {
    if (n.name == "open") opened.Open();
  };
  const std::string path = WriteFile("cancelled.pdf", PlainPdf(50));
  const std::wstring wide = W(path);
  const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), L"", kOpenFlags | BLDocOpen_Async, nullptr, nullptr, nullptr,
                                           nullptr};
  ASSERT_EQ(manager->OpenDocumentEx(&ctx), 0);
  opened.Wait();
  const auto got = notes.Take();
  ASSERT_EQ(got.size(), 2u);
  // Shows that the cancel did come from a progress notice; code 13 alone is also what a cancelled
  // password prompt gives.
  EXPECT_GT(notices.load(), 0);
  EXPECT_TRUE(got[1].hasError);
  EXPECT_EQ(got[1].errorCode, 13);
  EXPECT_TRUE(SetOf(impl).empty());
  subs.Cleanup();
}

TEST(DocManagerService, TheLogicLayerMakesItByName) {
  // This is the shared instance, not one from NewManager. The 11 characters again mean the
  // built-in patterns alone, with no factory registered.
  auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
  ASSERT_TRUE(manager);
  uint32_t length = 0;
  EXPECT_EQ(manager->GetOpenFormats(0, nullptr, 0, &length), 10);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(SP::GetServiceAs<BLDocManager>("DocManager").get(), manager.get()) << "one instance";
}

TEST(DocManagerOpen, TwoEntriesOfOnePathCountOnlyTheOneHandedOut) {
  model_logic::BLDocManagerImpl* impl = nullptr;
  auto manager = NewManager(&impl);
  const std::string shared = WriteFile("shared.pdf", PlainPdf(1));
  const auto x = OpenSync(manager.get(), shared, kOpenFlags);
  const auto y = OpenSync(manager.get(), WriteFile("other-path.pdf", PlainPdf(2)), kOpenFlags);
  ASSERT_TRUE(x.document && y.document);
  // The second document now has the first one's path too, as two opens that
  // overlap would leave them.
  const auto fileSystem = FileSystemObject();
  const std::wstring target = W(shared);
  const _PDDocSaveParamsRec params{sizeof params, 0, fileSystem.get(), target.c_str(), nullptr, nullptr, nullptr};
  // The save gives y the path of x, so two entries of the set now match one path.
  ASSERT_EQ(y.document->Save(&params), 0);
  const auto again = OpenSync(manager.get(), shared, kOpenFlags);
  EXPECT_EQ(again.document.get(), x.document.get());
  // Counts go by id and not by path: the open hands out x and raises its count to 2, while y stays
  // at 1 though its path matches as well. Two closes of x and one of y then empty the set.
  EXPECT_EQ(SetOf(impl), (std::map<uint32_t, uint32_t>{{x.id, 2}, {y.id, 1}}));
  manager->CloseDocument(false, x.document.get());
  manager->CloseDocument(false, x.document.get());
  manager->CloseDocument(false, y.document.get());
  EXPECT_TRUE(SetOf(impl).empty());
}

// Saving, new documents, permissions and the password prompt, checked with
// qpdf and poppler's tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OracleHarness.h"
#include "TestSupport.h"
#include "bl/DocManagerNotifications.h"
#include "bl/DocumentPassword.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support/FileSystem.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;

namespace {

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }
std::string N(const std::wstring& s) { return conv::details::w2utf_conv(s).str(); }

// Title and PathOf copy the text at once, so a result kept in a test still shows the value from
// before a later save. A null pointer becomes an empty string.
std::wstring Title(BLDocument* d) {
  const wchar_t* t = nullptr;
  d->GetTitle(&t);
  return t ? t : L"";
}
std::wstring PathOf(BLDocument* d) {
  const wchar_t* t = nullptr;
  d->GetFilePath(&t);
  return t ? t : L"";
}

// Gives an empty pointer when the service is not registered, since raw then stays null. Attach
// takes over the pointer that GetDefaultFileSystem hands out, so callers have nothing to release.
Ptr<ServiceObject> FileSystem() {
  auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* raw = nullptr;
  if (service) service->GetDefaultFileSystem(&raw);
  return Ptr<ServiceObject>::Attach(raw);
}

// The record only borrows the file system object and the path characters. Both must live until
// Save returns, which fsObject and the caller's string do. With flags 0 the document moves to the
// new path; with PDSaveCopy it stays where it was.
int SaveTo(BLDocument* doc, const std::wstring& path, uint32_t flags = 0) {
  const auto fsObject = FileSystem();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), flags, fsObject.get(), path.c_str(), nullptr,
                                   nullptr, nullptr};
  return doc->Save(&params);
}

// Returns -1 both when pdfinfo fails and when its output has no page count, so a comparison with a
// real count fails in either case.
int PdfinfoPages(const std::string& path) {
  std::string out;
  if (RunTool({"pdfinfo", path}, &out) != 0) return -1;
  const std::string pages = TokenAfter(out, "Pages:");
  return pages.empty() ? -1 : std::atoi(pages.c_str());
}

bool QpdfCheck(const std::string& path, std::string* out) {
  const int rc = RunTool({"qpdf", "--check", path}, out);
  return rc == 0 || rc == 3;  // 3: warnings only
}

// Records save notifications for as long as it lives: paths and ids gain one entry per
// notification, while haveDocument keeps only the last answer.
struct SaveListener {
  SaveListener()
      : responder(SL::AtomOf(kDocumentSaveNotification), [this](Ptr<ServiceObject> sender, void*, bool*) {
          Ptr<BLDocManagerNotification> n;
          // The sender arrives as a plain ServiceObject and is converted by the assignment. The
          // result is tested below because it can come out empty; such a notification is still
          // recorded, as "?" and 99, which no test expects.
          n = std::move(sender);
          const wchar_t* path = nullptr;
          uint32_t id = 99;
          bool have = false;
          if (n) {
            n->GetDocumentPath(&path);
            n->GetDocumentID(&id);
            n->HaveDocument(&have);
          }
          paths.push_back(path ? path : L"?");
          ids.push_back(id);
          haveDocument = have;
        }) {}
  std::vector<std::wstring> paths;
  std::vector<uint32_t> ids;
  bool haveDocument = false;
  // Declared last so that it is built after the vectors it writes to and destroyed before them.
  // Moving it up would let a notification reach vectors that do not exist yet or are already gone.
  ns::DirectResponder<> responder;
};

}  // namespace

TEST(DocumentSave, ToANewPathFollowsTheFile) {
  ASSERT_TRUE(LibraryStarted());
  const std::string source = WriteFile("save-source.pdf", PlainPdf(3));
  auto doc = Open(source);
  SaveListener listener;
  std::vector<std::wstring> pathEvents;
  SOEvent::Subscriptions subs;
  subs += doc->SubscribeEvent_OnPathChanged([&](const wchar_t* p) { pathEvents.push_back(p); });
  HookParams nothing;
  // One command is done first so that the undo stack has something on it; otherwise the check that
  // the save empties the stack would prove nothing.
  doc->Do(HookCommand(), &nothing, nullptr);
  const wchar_t* oldTitle = nullptr;
  // Fetched as a raw pointer on purpose, not through Title, because the test reads it again after
  // the save has changed the title.
  doc->GetTitle(&oldTitle);

  const std::string target = WorkFolder() + "/saved copy.pdf";
  ASSERT_EQ(SaveTo(doc.get(), W(target)), 0);
  std::string out;
  EXPECT_TRUE(QpdfCheck(target, &out)) << out;
  EXPECT_EQ(PdfinfoPages(target), 3);
  EXPECT_EQ(PathOf(doc.get()), W(target));
  EXPECT_EQ(Title(doc.get()), L"saved copy.pdf");
  EXPECT_EQ(std::wstring(oldTitle), L"save-source.pdf") << "a pointer handed out earlier stays readable";
  unsigned u = 9, r = 9;
  doc->GetCommandsStackSize(&u, &r);
  // Both counters start at 9, so the sum is 0 only if the call wrote them and both the undo and
  // the redo side are empty.
  EXPECT_EQ(u + r, 0u);
  bool flag = true;
  doc->IsModified(&flag);
  EXPECT_FALSE(flag);
  EXPECT_EQ(pathEvents, std::vector<std::wstring>{W(target)});
  EXPECT_EQ(listener.paths, std::vector<std::wstring>{W(target)});
  // The list holds exactly one id, so this also shows that the save notified once.
  EXPECT_EQ(listener.ids, std::vector<uint32_t>{0});
  EXPECT_TRUE(listener.haveDocument);
  EXPECT_TRUE(fs::exists(source));

  // Onto its own path: the path event, no notification.
  ASSERT_EQ(SaveTo(doc.get(), W(target)), 0);
  // The counts are totals since the start of the test: the second save adds one path event to the
  // first, and the listener stays at the one notification it had.
  EXPECT_EQ(pathEvents.size(), 2u);
  EXPECT_EQ(listener.paths.size(), 1u);
  EXPECT_TRUE(QpdfCheck(target, &out)) << out;
}

TEST(DocumentSave, ACopyChangesNothing) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = model_logic::BLDocument_New(40, false, false);
  const std::wstring path = PathOf(doc.get());
  const std::wstring title = Title(doc.get());
  HookParams nothing;
  doc->Do(HookCommand(), &nothing, nullptr);
  SaveListener listener;
  const std::string target = WorkFolder() + "/copy.pdf";
  // PDSaveCopy writes the file and leaves everything else alone, so the path, title, temporary
  // state and undo stack checked below must match those from before the save.
  ASSERT_EQ(SaveTo(doc.get(), W(target), PDSaveCopy), 0);
  EXPECT_EQ(PdfinfoPages(target), 1);
  EXPECT_EQ(PathOf(doc.get()), path);
  EXPECT_EQ(Title(doc.get()), title);
  bool temp = false;
  doc->IsTempFile(&temp);
  EXPECT_TRUE(temp);
  unsigned u = 0, r = 0;
  doc->GetCommandsStackSize(&u, &r);
  // The one command done above is still there to undo, unlike after a save to a new path, which
  // empties the stack.
  EXPECT_EQ(u, 1u);
  EXPECT_TRUE(listener.paths.empty());
}

TEST(DocumentSave, ATemporaryDocumentSavedOntoItsOwnPathKeepsItsFile) {
  ASSERT_TRUE(LibraryStarted());
  const std::string path = WriteFile("own-temp.pdf", PlainPdf(2));
  auto ctx = Ctx(path);
  // Marks an existing file as the document's temporary file, so that the save below meets a
  // document whose old path and target path are the same. Dropping the old file here would delete
  // what was just written.
  ctx.isTempFile = true;
  auto doc = model_logic::BLDocument_Open(ctx, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(SaveTo(doc.get(), W(path)), 0);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(PdfinfoPages(path), 2);
  bool temp = true;
  doc->IsTempFile(&temp);
  EXPECT_FALSE(temp);
  // Releasing the document is the second half of the check: the file must survive this as well as
  // the save itself.
  doc.reset();
  EXPECT_TRUE(fs::exists(path)) << "no longer a temporary file";
}

TEST(DocumentSave, ATemporaryDocumentSavedElsewhereDropsItsOldFile) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = model_logic::BLDocument_New(41, true, true);
  const std::wstring old = PathOf(doc.get());
  // Makes sure the old file was really there; without this the later check that it is gone could
  // pass for a file that never existed.
  ASSERT_TRUE(fs::exists(fs::path(old)));
  const std::string target = WorkFolder() + "/new-doc.pdf";
  ASSERT_EQ(SaveTo(doc.get(), W(target)), 0);
  EXPECT_FALSE(fs::exists(fs::path(old)));
  EXPECT_EQ(Title(doc.get()), L"new-doc.pdf");
  doc.reset();
  EXPECT_TRUE(fs::exists(target));
}

TEST(DocumentSave, FailuresLeaveTheDocumentAsItWas) {
  ASSERT_TRUE(LibraryStarted());
  const std::string source = WriteFile("unwritable-source.pdf", PlainPdf());
  auto doc = Open(source);
  EXPECT_EQ(Code([&] { doc->Save(nullptr); }), 3);
  const auto fsObject = FileSystem();
  // Size and file system are right here, so the missing path is the only reason left for the
  // refusal.
  const _PDDocSaveParamsRec noPath{sizeof(_PDDocSaveParamsRec), 0, fsObject.get(), nullptr, nullptr, nullptr,
                                   nullptr};
  EXPECT_EQ(Code([&] { doc->Save(&noPath); }), 3) << "a record without a path";
  _PDDocSaveParamsRec wrongSize = noPath;
  wrongSize.size = 3;
  const std::wstring somewhere = W(WorkFolder() + "/wrong-size.pdf");
  // The copy gets a usable path, which leaves the size as its only fault. The record keeps just
  // the pointer, so somewhere has to stay a named string.
  wrongSize.path = somewhere.c_str();
  EXPECT_EQ(Code([&] { doc->Save(&wrongSize); }), 3) << "a record of the wrong size";
  // The refusal must come before anything is written.
  EXPECT_FALSE(fs::exists(fs::path(somewhere)));

  // The folder does not exist, so the record is valid but the file cannot be created.
  const std::string target = WorkFolder() + "/no-such-folder/out.pdf";
  const Failure f = FailureOf([&] { SaveTo(doc.get(), W(target)); });
  // The exact code is left open within this range. The message must name whichever code came: for
  // 0x20004 it ends in " (0x20004)". Only 0x20009 is left out of the message comparison.
  ASSERT_GE(f.code, 0x20004);
  ASSERT_LE(f.code, 0x20009);
  char code[32];
  std::snprintf(code, sizeof code, " (0x%X)", static_cast<unsigned>(f.code));
  if (f.code != 0x20009) {
    EXPECT_EQ(f.message, L"Document was not saved to '" + W(target) + L"'." + W(code));
  }
  EXPECT_EQ(f.function, "Save");
  // After four failed saves the document still names its source, so a failure must not leave a
  // half-changed path or title.
  EXPECT_EQ(PathOf(doc.get()), W(source));
  EXPECT_EQ(Title(doc.get()), L"unwritable-source.pdf");
}

// Every file of the public corpus that qpdf reads and pdfinfo counts pages in
// must open here; those that don't today are in the known-list, each with
// its reason. The first twenty that open are saved to new paths.
TEST(DocumentSave, CorpusFilesSaveToNewPaths) {
  ASSERT_TRUE(LibraryStarted());
  constexpr int kSaves = 20;
  orlo_oracle::Check check("document-save-corpus", ORLO_KNOWN_SAVE);
  if (const std::string why = check.Unavailable(); !why.empty()) ORLO_SKIP_OR_FAIL(why);
  int saved = 0;
  for (const auto& corpusFile : check.Files()) {
    const std::string file = corpusFile.path.string();
    std::string out;
    // A file the outside tools cannot read says nothing about this library, so it is recorded as
    // excluded and not as a failure.
    if (!QpdfCheck(file, &out)) {
      check.Record(corpusFile.name, orlo_oracle::Exclude("qpdf refuses it"));
      continue;
    }
    const int pages = PdfinfoPages(file);
    if (pages <= 0) {
      check.Record(corpusFile.name, orlo_oracle::Exclude("pdfinfo finds no page"));
      continue;
    }
    Ptr<BLDocument> doc;
    // Catching the failure here lets one file that does not open be recorded while the loop goes
    // on to the next. doc then stays empty.
    const Failure open = FailureOf([&] { doc = Open(file); });
    if (!doc) {
      check.Record(corpusFile.name, orlo_oracle::Fail("refuse", "does not open: " + N(open.message) + " (" +
                                                                    std::to_string(open.code) + ")"));
      continue;
    }
    // The verdict covers opening only and is recorded before the save; trouble with the save shows
    // up through the expectations below.
    check.Record(corpusFile.name, orlo_oracle::Pass());
    // After twenty saves the loop keeps going, because the remaining files must still be opened
    // and recorded.
    if (saved == kSaves) continue;
    const std::string target = WorkFolder() + "/corpus-" + std::to_string(saved) + ".pdf";
    const Failure f = FailureOf([&] { EXPECT_EQ(SaveTo(doc.get(), W(target)), 0) << file; });
    // FailureOf reports -1 when the call raised nothing.
    EXPECT_EQ(f.code, -1) << file << " " << N(f.message);
    EXPECT_TRUE(QpdfCheck(target, &out)) << file << "\n" << out;
    EXPECT_EQ(PdfinfoPages(target), pages) << file;
    bool temp = true;
    doc->IsTempFile(&temp);
    EXPECT_FALSE(temp);
    EXPECT_EQ(Title(doc.get()), W(fs::path(target).filename().string()));
    // Counts files tried, even if an expectation above failed, since those do not end the test. It
    // also numbers the targets, corpus-0.pdf to corpus-19.pdf, so no save overwrites another.
    ++saved;
  }
  orlo_oracle::ExpectVerdict(check, kSaves);
  EXPECT_EQ(saved, kSaves);
}

TEST(NewDocuments, NumberedTitlesAndTheirInformation) {
  ASSERT_TRUE(LibraryStarted());
  // Made in a zone 5:30 ahead of UTC: the dates are still written in UTC.
  const char* zone = getenv("TZ");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string savedZone = zone ? zone : "";
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  // The index is shared by the whole process and other tests may have raised it, so the titles are
  // checked relative to this value.
  const uint32_t before = model_logic::BLDocument_GetNewDocsIndex();
  auto first = model_logic::BLDocument_New(1, true, true);
  // A released document does not give its number back. Starting from 0, first takes 1, second
  // still gets 2, scratch takes none and third gets 3.
  first.reset();
  auto second = model_logic::BLDocument_New(2, true, true);
  auto scratch = model_logic::BLDocument_New(3, false, false);
  auto third = model_logic::BLDocument_New(4, true, true);
  EXPECT_EQ(Title(second.get()), L"New Portable Document " + std::to_wstring(before + 2));
  EXPECT_EQ(Title(third.get()), L"New Portable Document " + std::to_wstring(before + 3));
  EXPECT_EQ(Title(scratch.get()), L"New Portable Document");
  EXPECT_EQ(model_logic::BLDocument_GetNewDocsIndex(), before + 3);
  model_logic::BLDocument_IncreaseNewDocsIndex();
  EXPECT_EQ(model_logic::BLDocument_GetNewDocsIndex(), before + 4);
  bool flag = false;
  scratch->IsModified(&flag);
  EXPECT_TRUE(flag);
  second->IsModified(&flag);
  EXPECT_FALSE(flag) << "a user document tracks its changes";
  second->IsTempFile(&flag);
  EXPECT_TRUE(flag);

  const time_t now = ::time(nullptr);
  PDDocInfo info{};
  ASSERT_EQ(second->GetInfo(&info), 0);
  struct tm utcNow {};
  gmtime_r(&now, &utcNow);
  // The fields are rebuilt into a time as if they were UTC. Local time of the 5:30 zone written by
  // mistake would be 19800 seconds off, far outside the 120 allowed for a slow run.
  for (const SLDateTime& d : {info.creationDate, info.modDate}) {
    EXPECT_EQ(d.utcOffsetHours, 0);
    struct tm t {};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    EXPECT_LE(std::llabs(static_cast<long long>(timegm(&t) - now)), 120) << d.hour << ":" << d.minute;
  }
  // The document model stamps ModDate with its own clock when it saves
  // (local time, offset cut to whole hours), so the file is written with the
  // process in UTC; pdfinfo reads it in both zones.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string target = WorkFolder() + "/new-info.pdf";
  const int saved = SaveTo(second.get(), W(target));
  // The zone is put back before the result is asserted, because a failing ASSERT leaves the test
  // at once and later tests would run in UTC. The pointer tells whether TZ was set at all; an
  // empty savedZone could mean either.
  if (zone)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ASSERT_EQ(saved, 0);
  // The zone is set through env for the pdfinfo process alone, so this process keeps its own.
  for (const char* tz : {"UTC", "Asia/Kolkata"}) {
    std::string out;
    ASSERT_EQ(RunTool({"env", std::string("TZ=") + tz, "pdfinfo", "-rawdates", target}, &out), 0) << out;
    EXPECT_NE(out.find("Author:          " + N(UserSupport::GetCurrentUserNameW())), std::string::npos) << out;
    EXPECT_NE(out.find("Creator:         " + N(BrandProxy::GetProductName())), std::string::npos) << out;
    EXPECT_NE(out.find("Producer:        " + N(BrandProxy::GetProductName())), std::string::npos) << out;
    for (const char* label : {"CreationDate:", "ModDate:"}) {
      const std::string date = TokenAfter(out, label);
      ASSERT_GE(date.size(), 16u) << out;
      ASSERT_EQ(date.substr(0, 2), "D:") << date;
      // A raw date is "D:", fourteen digits and then the offset, so the digits start at 2 and the
      // offset at 16. For D:20240131120000Z these are 20240131120000 and Z. The size check above
      // keeps substr from throwing.
      const std::string offset = date.substr(16);
      EXPECT_TRUE(offset == "Z" || offset == "+00'00'" || offset == "+00'00" || offset == "Z00'00'") << date;
      struct tm t {};
      strptime(date.substr(2, 14).c_str(), "%Y%m%d%H%M%S", &t);
      // timegm reads the fields as UTC, which is right only because the offset was just checked to
      // be zero.
      const time_t written = timegm(&t);
      EXPECT_LE(std::llabs(static_cast<long long>(written - now)), 120) << date;
    }
  }
}

TEST(NewDocuments, TheLoginNameComesFromThePasswordDatabase) {
  std::string out;
  // The command's output ends in a newline, which is stripped below before the names are compared.
  ASSERT_EQ(RunTool({"id", "-un"}, &out), 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(N(UserSupport::GetCurrentUserNameW()), out);
}

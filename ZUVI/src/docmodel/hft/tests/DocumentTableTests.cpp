// Documents through the document table: start, open with passwords, create
// from the template, save, close; security settings and properties.
#include <climits>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <atomic>
#include <algorithm>

#include "DocTableSupport.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontFamily.h"
#include "support/FileSystem.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include <set>
#include <tuple>

namespace fs = std::filesystem;
using namespace doctable;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// This folder holds handlers.txt and the encrypted PDFs that its rows name; its location comes
// from a macro set outside the sources.
const fs::path kSecurityData = SECURITY_TEST_DATA;

// A password callback that answers from a list, or with a fixed result.
struct Prompt {
  // Answers are handed out in order, and the last one repeats once the list is used up. With an
  // empty list each call answers "wrong".
  std::vector<std::wstring> answers;
  // A nonzero value takes precedence over the answers: the callback returns it at once and leaves
  // the password pointer unset.
  int result = 0;
  int calls = 0;
  // The pointer handed out refers to a string inside answers, so the Prompt must outlive the open
  // call and its list must not change meanwhile. With answers {nope, user4a}, call 0 gives nope,
  // call 1 gives user4a, and call 2 gives user4a again because the index is min(2, 1).
  static int Answer(void* data, const wchar_t** password) {
    auto* p = static_cast<Prompt*>(data);
    // The count goes up before the early return below, so calls that end in a cancel or an error
    // are counted too.
    const size_t k = size_t(p->calls++);
    if (p->result) return p->result;
    *password = p->answers.empty() ? L"wrong" : p->answers[std::min(k, p->answers.size() - 1)].c_str();
    return 0;
  }
};

// Turns pairs of hex digits into bytes, so "75736572" becomes "user". An empty string stays empty,
// and a single digit left at the end is dropped because the loop needs k + 1 inside the string. A
// pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) out += char(std::stoi(hex.substr(k, 2), nullptr, 16));
  return out;
}

// One row of handlers.txt: an encrypted file and what the library should report about it. The user
// and owner fields hold the decoded password bytes, not the hex text of the row.
struct Handler {
  std::string name, file, user, owner, cfm;
  int revision = 0, length = 0;
  int32_t permissions = 0;
};

// Splits each row at '|' and picks fields by position, passing over fields 5 and 8. A row must
// yield at least ten fields, and std::getline gives no empty last part for a row that ends in '|'.
// If the file can't be opened the result is an empty list, which the caller has to check for.
std::vector<Handler> Handlers() {
  std::ifstream in(kSecurityData / "handlers.txt");
  std::vector<Handler> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, '|');) f.push_back(part);
    Handler h;
    h.name = f[0];
    h.file = f[1];
    h.user = FromHex(f[2]);
    h.owner = FromHex(f[3]);
    h.revision = std::stoi(f[4]);
    h.length = std::stoi(f[6]);
    h.permissions = std::stoi(f[7]);
    h.cfm = f[9];
    out.push_back(h);
  }
  return out;
}

TEST(DocumentLibrary, InitRejectsIncompleteRecords) {
  const std::wstring folder = TempFolder();
  // The record keeps bare pointers into folder, and so do the copies made below, so the string has
  // to live as long as they are used.
  _PDInitParamsRec good{sizeof(_PDInitParamsRec), nullptr, folder.c_str(), folder.c_str(), folder.c_str()};
  EXPECT_EQ(PD(PDInit)(nullptr), PDResultInvalidArgument);
  for (int k = 0; k < 5; ++k) {
    // Every round starts again from the good record and spoils one field, so a rejection has a
    // single possible cause. Rounds 0 and 1 show that the size must match exactly: one byte more
    // is refused as well as one byte less.
    _PDInitParamsRec bad = good;
    if (k == 0) bad.size -= 1;
    if (k == 1) bad.size += 1;
    if (k == 2) bad.resourcesFolder = nullptr;
    if (k == 3) bad.tempFolder = nullptr;
    if (k == 4) bad.userFolder = nullptr;
    EXPECT_EQ(PD(PDInit)(&bad), PDResultInvalidArgument) << k;
  }
}

TEST(DocumentOpen, BadArgumentsAnswerThreeAndBadFilesOpenFailed) {
  const std::wstring path = W(Fixture("ten-pages.pdf"));
  _PDDocRec* doc = nullptr;
  // This record is valid as it stands; each bad variant below is a copy with one thing changed, so
  // the change alone explains the refusal.
  _PDDocOpenParamsRec params{sizeof(_PDDocOpenParamsRec), nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(PD(PDDocOpen)(nullptr, &doc), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocOpen)(&params, nullptr), PDResultInvalidArgument);
  for (uint32_t size : {uint32_t(sizeof params) - 1, uint32_t(sizeof params) + 1, 28u}) {
    _PDDocOpenParamsRec bad = params;
    bad.size = size;
    EXPECT_EQ(PD(PDDocOpen)(&bad, &doc), PDResultInvalidArgument) << size;
  }
  _PDDocOpenParamsRec noPath = params;
  noPath.path = nullptr;
  EXPECT_EQ(PD(PDDocOpen)(&noPath, &doc), PDResultInvalidArgument);
  _SLProgressMonitorRec monitor{};
  // The nested monitor record has its size checked too, so a bad monitor stops the open even
  // though the path is good.
  monitor.size = sizeof monitor + 1;
  _PDDocOpenParamsRec badMonitor = params;
  badMonitor.progressMonitor = &monitor;
  EXPECT_EQ(PD(PDDocOpen)(&badMonitor, &doc), PDResultInvalidArgument);
  // None of the refused calls above may have written to the output pointer.
  EXPECT_EQ(doc, nullptr);

  const fs::path empty = WorkDir() / "empty.pdf";
  // The temporary stream is destroyed at the end of the statement, so the file is complete on disk
  // before it is opened below. The same holds for the text file.
  std::ofstream(empty).close();
  const fs::path text = WorkDir() / "text.pdf";
  std::ofstream(text) << "just some words, no PDF here\n";
  fs::create_directories(WorkDir() / "a-folder.pdf");
  // A missing file, an empty one, one that is not a PDF and a folder must be indistinguishable to
  // the caller: no document, and the same result.
  for (const fs::path& p : {WorkDir() / "missing.pdf", empty, text, WorkDir() / "a-folder.pdf"}) {
    int32_t result = 0;
    EXPECT_EQ(Open(p, &result), nullptr) << p;
    EXPECT_EQ(result, PDResultOpenFailed) << p;
  }
}

TEST(DocumentOpen, EncryptedFixturesOpenWithTheUserPasswordAndReportTheirSecurity) {
  const auto handlers = Handlers();
  // Without this check a missing handlers.txt would give an empty list, and the loop would pass
  // without testing anything. The number has to change along with the rows in that file.
  ASSERT_EQ(handlers.size(), 17u);
  for (const Handler& h : handlers) {
    SCOPED_TRACE(h.name);
    Prompt prompt;
    prompt.answers = {conv::a2w(h.user)};
    int32_t result = -1;
    _PDDocRec* doc = Open(kSecurityData / h.file, &result, &Prompt::Answer, &prompt);
    ASSERT_EQ(result, PDResultOK);
    // A file whose user password is empty opens without the callback being asked; otherwise the
    // first answer must be accepted.
    EXPECT_EQ(prompt.calls, h.user.empty() ? 0 : 1);
    int32_t type = -1;
    uint32_t bits = 0;
    ASSERT_EQ(PD(PDDocGetSecurityCryptMethod)(doc, &type, &bits), PDResultOK);
    // The comparison binds before the conditional, so this reads as (revision 4 and V2) ? 1 :
    // revision - 2. Revision 3 gives 1, revision 4 with V2 also gives 1, revision 4 with another
    // method gives 2, and revision 6 gives 4.
    EXPECT_EQ(type, h.revision == 4 && h.cfm == "V2" ? 1 : h.revision - 2);
    EXPECT_EQ(bits, uint32_t(h.length));
    int32_t permissions = 0;
    ASSERT_EQ(PD(PDDocGetSecurityPermissions)(doc, &permissions), PDResultOK);
    EXPECT_EQ(permissions, h.permissions);
    PD(PDDocClose)(doc);
  }
}

TEST(DocumentOpen, PromptOutcomes) {
  const fs::path file = kSecurityData / "r4aes-user.pdf";
  struct Case {
    int answer;
    int32_t result;
    // With result 0 the empty list makes the callback say "wrong" each time, and the library gives
    // up after three tries. A nonzero result ends the open after one call and comes back to the
    // caller unchanged, even a value such as 7.
    int calls;
  } cases[] = {{0, PDResultAccessDenied, 3}, {PDResultCancelled, PDResultCancelled, 1}, {7, 7, 1}};
  for (const Case& c : cases) {
    Prompt prompt;
    prompt.result = c.answer;
    int32_t result = -1;
    EXPECT_EQ(Open(file, &result, &Prompt::Answer, &prompt), nullptr);
    EXPECT_EQ(result, c.result) << c.answer;
    EXPECT_EQ(prompt.calls, c.calls) << c.answer;
  }
  // No callback at all: nothing can be asked.
  int32_t result = -1;
  EXPECT_EQ(Open(file, &result), nullptr);
  EXPECT_EQ(result, PDResultCancelled);
  // The second answer is the right one.
  Prompt prompt;
  // Two wrong tries would still be within the limit of three, so a success on the second call also
  // shows that asking stops as soon as a password fits.
  prompt.answers = {L"nope", L"user4a"};
  _PDDocRec* doc = Open(file, &result, &Prompt::Answer, &prompt);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(prompt.calls, 2);
  PD(PDDocClose)(doc);
}

TEST(DocumentSecurity, OwnerPasswordUnlocksAndStaysUnlocked) {
  Prompt prompt;
  // The document is opened with the user password first, so the owner password is still to be
  // given through PDDocAuthorize.
  prompt.answers = {L"user6"};
  _PDDocRec* doc = Open(kSecurityData / "r6-user.pdf", nullptr, &Prompt::Answer, &prompt);
  ASSERT_NE(doc, nullptr);
  // A null password is refused when its length is not zero; further down, null with length 0 is
  // accepted for the plain document.
  EXPECT_EQ(PD(PDDocAuthorize)(doc, nullptr, 3), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocAuthorize)(nullptr, L"x", 1), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocAuthorize)(doc, L"owner7", 6), PDResultAccessDenied);
  EXPECT_EQ(PD(PDDocAuthorize)(doc, L"owner6", 6), PDResultOK);
  // Authorizing a second time with the same password must succeed again, not fail because the
  // document is already unlocked.
  EXPECT_EQ(PD(PDDocAuthorize)(doc, L"owner6", 6), PDResultOK);
  PD(PDDocClose)(doc);

  _PDDocRec* plain = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(plain, nullptr);
  // A document without encryption has nothing to unlock, so any password is accepted, including
  // none.
  EXPECT_EQ(PD(PDDocAuthorize)(plain, L"anything", 8), PDResultOK);
  EXPECT_EQ(PD(PDDocAuthorize)(plain, nullptr, 0), PDResultOK);
  EXPECT_EQ(PD(PDDocRequestPermissions)(plain, 4), PDResultOK);
  // The default mask read in the next test is -1028, which is ~1027: the bits 1, 2 and 1024 are
  // clear. So -1028 & 4 is 4, while -1028 & 1024 is 0.
  EXPECT_EQ(PD(PDDocRequestPermissions)(plain, 1024), PDResultAccessDenied);
  EXPECT_EQ(PD(PDDocRequestPermissions)(nullptr, 4), PDResultInvalidArgument);
  PD(PDDocClose)(plain);
}

TEST(DocumentSecurity, SettersCheckTheirArgumentsAndAccumulate) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  int32_t type = -1;
  // The bits start at 1 so that the 0 expected below has to come from the call.
  uint32_t bits = 1;
  ASSERT_EQ(PD(PDDocGetSecurityCryptMethod)(doc, &type, &bits), PDResultOK);
  EXPECT_EQ(type, 2);  // the defaults
  EXPECT_EQ(bits, 0u);
  int32_t permissions = 0;
  ASSERT_EQ(PD(PDDocGetSecurityPermissions)(doc, &permissions), PDResultOK);
  EXPECT_EQ(permissions, -1028);

  struct {
    int32_t type;
    uint32_t bits;
    int32_t result;
  } methods[] = {{2, 32, 3}, {2, 41, 3}, {2, 39, 3}, {-1, 128, 3}, {9, 128, 3}, {2, 128, 0}};
  for (const auto& m : methods) EXPECT_EQ(PD(PDDocSetSecurityCryptMethod)(doc, m.type, m.bits), m.result) << m.bits;
  EXPECT_EQ(PD(PDDocGetSecurityCryptMethod)(doc, &type, nullptr), PDResultInvalidArgument);
  ASSERT_EQ(PD(PDDocGetSecurityCryptMethod)(doc, &type, &bits), PDResultOK);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(bits, 128u);
  uint8_t modified = 0;
  PD(PDDocIsModified)(doc, &modified);
  // Changing the security settings marks the document as modified, unlike PDDocSetInfo in a later
  // test.
  EXPECT_EQ(modified, 1);

  // A null password with a nonzero length answers MissingObject here, whereas PDDocAuthorize
  // answers InvalidArgument for the same mistake.
  EXPECT_EQ(PD(PDDocSetSecurityUserPassword)(doc, nullptr, 2), PDResultMissingObject);
  EXPECT_EQ(PD(PDDocSetSecurityUserPassword)(doc, L"usr", 3), PDResultOK);
  EXPECT_EQ(PD(PDDocSetSecurityOwnerPassword)(doc, L"own", 3), PDResultOK);
  EXPECT_EQ(PD(PDDocSetSecurityPermissions)(doc, -3904), PDResultOK);

  // Copy-out: needed size first, 10 when short, then the text.
  uint32_t needed = 0;
  // Eight zeroed characters leave a terminator behind the three-character passwords, which lets
  // the text be read as a plain string below.
  wchar_t buffer[8] = {};
  EXPECT_EQ(PD(PDDocGetSecurityOwnerPassword)(doc, nullptr, 4, &needed), PDResultMissingObject);
  EXPECT_EQ(PD(PDDocGetSecurityOwnerPassword)(doc, buffer, 4, nullptr), PDResultMissingObject);
  EXPECT_EQ(PD(PDDocGetSecurityOwnerPassword)(doc, nullptr, 0, &needed), PDResultBufferTooSmall);
  // The count leaves out the terminator: "own" needs 3.
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(PD(PDDocGetSecurityOwnerPassword)(doc, buffer, 2, &needed), PDResultBufferTooSmall);
  // A short buffer is left alone; it does not receive a cut-off "ow".
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(PD(PDDocGetSecurityOwnerPassword)(doc, buffer, 8, &needed), PDResultOK);
  EXPECT_EQ(std::wstring(buffer), L"own");
  EXPECT_EQ(PD(PDDocGetSecurityUserPassword)(doc, buffer, 8, &needed), PDResultOK);
  // The buffer still held "own" from the call before, so the text proves that it was overwritten,
  // and needed proves that the length was reported on success too.
  EXPECT_EQ(std::wstring(buffer, needed), L"usr");
  // Each change started from the pending set: the method is still there.
  ASSERT_EQ(PD(PDDocGetSecurityCryptMethod)(doc, &type, &bits), PDResultOK);
  EXPECT_EQ(bits, 128u);
  PD(PDDocClose)(doc);
}

TEST(DocumentSecurity, SavedEncryptionOpensInQpdfWithBothPasswords) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(PD(PDDocSetSecurityCryptMethod)(doc, 3, 256), PDResultOK);
  // The length counts wide characters, so this password has 4. The same password given to qpdf
  // below is UTF-8, where the accented letter takes two bytes.
  ASSERT_EQ(PD(PDDocSetSecurityUserPassword)(doc, L"us\u00e9r", 4), PDResultOK);
  ASSERT_EQ(PD(PDDocSetSecurityOwnerPassword)(doc, L"owner", 5), PDResultOK);
  // Setting bit 4 in -3904 gives -3900, and that is the number qpdf has to print after "P = ".
  ASSERT_EQ(PD(PDDocSetSecurityPermissions)(doc, -3904 | 4), PDResultOK);
  const fs::path out = WorkDir() / "encrypted.pdf";
  ASSERT_EQ(Save(doc, out), PDResultOK);
  PD(PDDocClose)(doc);

  for (const char* password : {"us\xc3\xa9r", "owner"}) {
    const ToolRun check = RunTool({"qpdf", std::string("--password=") + password, "--check", out.string()});
    EXPECT_EQ(check.status, 0) << password << check.out;
    const ToolRun shown = RunTool({"qpdf", std::string("--password=") + password, "--show-encryption", out.string()});
    // Method 3 was set above, and it shows up as revision 5, the same distance of 2 that the test
    // of the encrypted fixtures expects when reading.
    EXPECT_NE(shown.out.find("R = 5"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("P = " + std::to_string(-3904 | 4)), std::string::npos) << shown.out;
  }
  // A wrong password has to fail, or the successful checks above would also pass for a file that
  // anyone can open.
  EXPECT_NE(RunTool({"qpdf", "--password=wrong", "--check", out.string()}).status, 0);

  // Opening asks for the user password; empty passwords remove the
  // encryption.
  Prompt prompt;
  prompt.answers = {L"us\u00e9r"};
  doc = Open(out, nullptr, &Prompt::Answer, &prompt);
  ASSERT_NE(doc, nullptr);
  // Both spellings of an empty password are tried: a null pointer with length 0 here, and an empty
  // string on the next line. Both passwords have to go for the saved file to be plain.
  ASSERT_EQ(PD(PDDocSetSecurityUserPassword)(doc, nullptr, 0), PDResultOK);
  ASSERT_EQ(PD(PDDocSetSecurityOwnerPassword)(doc, L"", 0), PDResultOK);
  const fs::path plain = WorkDir() / "decrypted.pdf";
  ASSERT_EQ(Save(doc, plain), PDResultOK);
  PD(PDDocClose)(doc);
  // qpdf answers --is-encrypted through its exit status, and 2 means that the file is not
  // encrypted.
  EXPECT_EQ(RunTool({"qpdf", "--is-encrypted", plain.string()}).status, 2);
  EXPECT_EQ(RunTool({"qpdf", "--check", plain.string()}).status, 0);
  // Reading the text back shows that the page contents were really decrypted, not just that the
  // encryption entry is gone.
  EXPECT_EQ(PageTexts(plain).size(), 10u);
}

TEST(DocumentCreate, FromTheTemplateAndWithoutIt) {
  _PDDocRec* doc = nullptr;
  EXPECT_EQ(PD(PDDocCreate)(nullptr), PDResultInvalidArgument);
  ASSERT_EQ(PD(PDDocCreate)(&doc), PDResultOK);
  int32_t count = 0;
  PD(PDDocGetNumPages)(doc, &count);
  EXPECT_EQ(count, 1);
  // A new document already has a file, placed in the temporary folder. The save below moves the
  // document to the path it was given.
  const fs::path path = FilePath(doc);
  EXPECT_EQ(path.parent_path(), fs::path(TempFolder()));
  EXPECT_EQ(path.filename().string().size(), 36u);
  const fs::path saved = WorkDir() / "created.pdf";
  ASSERT_EQ(Save(doc, saved), PDResultOK);
  EXPECT_EQ(FilePath(doc), W(saved));
  PD(PDDocClose)(doc);
  EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0);

  // Resources without a template: nothing is left in the temporary folder.
  const fs::path bare = WorkDir() / "bare-resources";
  const fs::path temp = WorkDir() / "bare-temp";
  fs::create_directories(bare);
  fs::create_directories(temp);
  // The library has to be shut down before it can start with other folders. The test ends by
  // shutting it down again and starting it with the usual ones, because later tests share the same
  // library.
  PD(PDDone)();
  ASSERT_EQ(Init(W(bare), W(temp)), PDResultOK);
  // The odd pointer value is a marker: if creation fails, the caller's variable must keep it and
  // not be set to null.
  doc = reinterpret_cast<_PDDocRec*>(0x1);
  EXPECT_EQ(PD(PDDocCreate)(&doc), PDResultMissingFile);
  EXPECT_EQ(doc, reinterpret_cast<_PDDocRec*>(0x1));
  EXPECT_TRUE(fs::is_empty(temp));
  PD(PDDone)();
  ASSERT_EQ(Init(StagedResources(), TempFolder()), PDResultOK);
}

TEST(DocumentSave, ArgumentsFlagsAndPaths) {
  const fs::path source = WorkDir() / "save-source.pdf";
  // The test works on its own copy, and the bytes read here serve twice: as the expected start of
  // the incremental file, and at the end to show that no save touched the source.
  fs::copy_file(Fixture("ten-pages.pdf"), source, fs::copy_options::overwrite_existing);
  const std::string original = ReadBytes(source);
  _PDDocRec* doc = Open(source);
  ASSERT_NE(doc, nullptr);

  EXPECT_EQ(Save(nullptr, WorkDir() / "x.pdf"), PDResultInvalidArgument);
  _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(PD(PDDocSave)(doc, &params), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocSave)(doc, nullptr), PDResultInvalidArgument);
  const PDOptSaveSettings settings{31, 0, 96};
  const fs::path refused = WorkDir() / "refused.pdf";
  // Optimising settings can't be combined with an incremental save.
  EXPECT_EQ(Save(doc, refused, PDSaveIncremental, &settings), PDResultInvalidArgument);
  // 0x100 has a low byte of 0, so it clears the flag instead of setting it.
  PD(PDDocSetModified)(doc, 0x100);  // only the low byte counts
  uint8_t modified = 1;
  PD(PDDocIsModified)(doc, &modified);
  EXPECT_EQ(modified, 0);
  PD(PDDocSetModified)(doc, 1);
  // Even without the incremental flag, optimising settings are refused while the document counts
  // as modified. This is why the flag is cleared below, before the saves that must succeed.
  EXPECT_EQ(Save(doc, refused, 0, &settings), PDResultInvalidArgument);
  EXPECT_FALSE(fs::exists(refused));
  PD(PDDocSetModified)(doc, 0);

  // A copy leaves the document on its file; an incremental save keeps the
  // original bytes in front.
  const fs::path copy = WorkDir() / "copy.pdf";
  ASSERT_EQ(Save(doc, copy, PDSaveCopy), PDResultOK);
  EXPECT_EQ(FilePath(doc), W(source));
  const fs::path incremental = WorkDir() / "incremental.pdf";
  ASSERT_EQ(Save(doc, incremental, PDSaveIncremental), PDResultOK);
  // Unlike the copy, an incremental save makes the new file the document's own, so the next save
  // starts from there.
  EXPECT_EQ(FilePath(doc), W(incremental));
  EXPECT_EQ(ReadBytes(incremental).compare(0, original.size(), original), 0);
  const fs::path optimised = WorkDir() / "optimised.pdf";
  ASSERT_EQ(Save(doc, optimised, 0, &settings), PDResultOK);
  // An unwritable target fails and leaves the document where it was.
  EXPECT_NE(Save(doc, WorkDir() / "no-such-folder" / "x.pdf"), PDResultOK);
  // After the failed save the document still belongs to the last file that was written
  // successfully.
  EXPECT_EQ(FilePath(doc), W(optimised));
  PD(PDDocClose)(doc);
  for (const fs::path& p : {copy, incremental, optimised}) {
    EXPECT_EQ(RunTool({"qpdf", "--check", p.string()}).status, 0) << p;
    EXPECT_EQ(PageTexts(p).size(), 10u) << p;
  }
  EXPECT_EQ(ReadBytes(source), original);
}

TEST(DocumentProperties, LayoutDirectionVersionSizeAndOpenTargets) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  int32_t layout = -1;
  ASSERT_EQ(PD(PDDocGetPageLayout)(doc, &layout), PDResultOK);
  EXPECT_EQ(layout, 0);
  struct {
    int32_t set, get;
    uint8_t modified;
  } layouts[] = {{3, 3, 1}, {3, 3, 0}, {6, 6, 1}, {9, 0, 1}, {-1, 0, 0}, {0, 0, 0}};
  for (const auto& l : layouts) {
    PD(PDDocSetModified)(doc, 0);
    EXPECT_EQ(PD(PDDocSetPageLayout)(doc, l.set), PDResultOK);
    PD(PDDocGetPageLayout)(doc, &layout);
    EXPECT_EQ(layout, l.get) << l.set;
    // The value 9 is neither of the expected answers, so a call that wrote nothing would be
    // noticed.
    uint8_t modified = 9;
    PD(PDDocIsModified)(doc, &modified);
    EXPECT_EQ(modified, l.modified) << l.set;
  }
  int32_t direction = -1;
  EXPECT_EQ(PD(PDDocGetPageDirection)(doc, &direction), PDResultOK);
  EXPECT_EQ(direction, 0);
  PDDocVersion version{};
  ASSERT_EQ(PD(PDDocGetVersion)(doc, &version), PDResultOK);
  // A PDF starts with "%PDF-" and then its version, so the three characters from position 5 are
  // text such as "1.4".
  const std::string header = ReadBytes(Fixture("ten-pages.pdf")).substr(5, 3);
  EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor), header);
  uint64_t size = 0;
  ASSERT_EQ(PD(PDDocGetFileSize)(doc, &size), PDResultOK);
  EXPECT_EQ(size, fs::file_size(Fixture("ten-pages.pdf")));
  // A document without an open destination is no error: the call succeeds and overwrites the
  // marker with null. The open action below behaves the same way.
  _PDDestRec* dest = reinterpret_cast<_PDDestRec*>(0x1);
  EXPECT_EQ(PD(PDDocGetOpenDestination)(doc, &dest), PDResultOK);
  EXPECT_EQ(dest, nullptr);
  _PDActionRec* action = reinterpret_cast<_PDActionRec*>(0x1);
  EXPECT_EQ(PD(PDDocGetOpenAction)(doc, &action), PDResultOK);
  EXPECT_EQ(action, nullptr);
  uint8_t needs = 9;
  EXPECT_EQ(PD(PDDocNeedsExtendedFontsPack)(doc, &needs), PDResultOK);
  EXPECT_EQ(needs, 0);
  for (auto f : {PD(PDDocGetPageLayout), PD(PDDocGetPageDirection)}) {
    EXPECT_EQ(f(nullptr, &layout), PDResultInvalidArgument);
    EXPECT_EQ(f(doc, nullptr), PDResultInvalidArgument);
  }
  EXPECT_EQ(PD(PDDocGetVersion)(doc, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocGetFileSize)(nullptr, &size), PDResultInvalidArgument);
  PD(PDDocClose)(doc);
}

TEST(DocumentProperties, LabelsAsBuffersAndLookups) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  uint32_t needed = 99;
  wchar_t buffer[16] = {};
  // Without label ranges, labels are empty: still 10 for a null buffer.
  for (int32_t index : {0, -1, INT_MAX, 9, 10}) {
    needed = 99;
    EXPECT_EQ(PD(PDDocGetLabelForPageIndex)(doc, index, nullptr, 0, &needed), PDResultBufferTooSmall) << index;
    EXPECT_EQ(needed, 0u) << index;
  }
  EXPECT_EQ(PD(PDDocGetLabelForPageIndex)(doc, 0, buffer, 16, nullptr), PDResultInvalidArgument);
  // A file without label ranges still finds pages by their numbers.
  int32_t index = 5;
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, L"3", 1, &index), PDResultOK);
  // Page numbers count from 1 and indexes from 0, so the label "3" is index 2.
  EXPECT_EQ(index, 2);
  // The marker is put back here and checked after the three failing lookups, which must all leave
  // the output alone.
  index = 5;
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, L"iii", 3, &index), PDResultNotFound);
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, L"3", 0, &index), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, nullptr, 1, &index), PDResultInvalidArgument);
  EXPECT_EQ(index, 5);
  PD(PDDocClose)(doc);
}

TEST(DocumentProperties, InformationRoundTripsThroughASave) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  PDDocInfo info{};
  info.title = L"Gr\u00fc\u00dfe \u65e5\u672c";
  info.author = L"Ana \u00c5ngstr\u00f6m";
  // A null field is accepted and reads back as an empty string, not as null.
  info.subject = nullptr;
  info.keywords = L"k1, k2";
  info.creationDate = SLDateTime{2021, 3, 4, 5, 6, 7, 2};
  EXPECT_EQ(PD(PDDocSetInfo)(doc, nullptr), PDResultInvalidArgument);
  ASSERT_EQ(PD(PDDocSetInfo)(doc, &info), PDResultOK);
  uint8_t modified = 1;
  PD(PDDocIsModified)(doc, &modified);
  // Setting the information does not raise the modified flag, yet the values must still reach the
  // file, as pdfinfo confirms below.
  EXPECT_EQ(modified, 0);
  PDDocInfo read{};
  ASSERT_EQ(PD(PDDocGetInfo)(doc, &read), PDResultOK);
  EXPECT_EQ(std::wstring(read.title), info.title);
  EXPECT_EQ(std::wstring(read.subject), L"");
  EXPECT_EQ(read.creationDate.year, 2021);
  // The last member of the date is the offset in hours. The value 2 must survive the round trip
  // and appear in the file as +02'00'.
  EXPECT_EQ(read.creationDate.utcOffsetHours, 2);
  const fs::path out = WorkDir() / "info.pdf";
  ASSERT_EQ(Save(doc, out), PDResultOK);
  PD(PDDocClose)(doc);
  const ToolRun run = RunTool({"pdfinfo", "-rawdates", "-enc", "UTF-8", out.string()});
  // The literal is split after \x9f because a hex escape takes every hex digit that follows:
  // written together, the letter e would become part of the escape.
  EXPECT_NE(run.out.find("Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Ana \xc3\x85ngstr\xc3\xb6m"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("D:20210304050607+02'00'"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// Collects what a font enumeration reports and can end it early. With stopAfter at -1 the count
// never matches, so each callback returns 0 and the enumeration runs to its end.
struct Fonts {
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
  int stopAfter = -1;
  int answer = 0;
  static int Cb(const PDFontInfo* info, void* data) {
    auto* f = static_cast<Fonts*>(data);
    f->seen.emplace_back(info->familyAtom, info->style, info->fontType);
    // The entry is recorded before the comparison, so with stopAfter 2 the second font is still in
    // the list when the answer goes back.
    return int(f->seen.size()) == f->stopAfter ? f->answer : 0;
  }
};

TEST(DocumentFonts, InstalledFontsOncePerCatalogueEntryInOrder) {
  EXPECT_EQ(PD(PDEnumSysFonts)(nullptr, nullptr), PDResultInvalidArgument);
  Fonts fonts;
  ASSERT_EQ(PD(PDEnumSysFonts)(&Fonts::Cb, &fonts), PDResultOK);
  // fontconfig under the same configuration lists the same faces.
  const ToolRun listed = RunTool({"fc-list", "--format", "%{family[0]}|%{style[0]}\n"});
  std::vector<std::string> lines;
  std::stringstream s(listed.out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  // Guards against an empty or broken font configuration, under which the comparisons below would
  // show little.
  ASSERT_GE(lines.size(), 8u);
  ASSERT_EQ(fonts.seen.size(), lines.size());
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected;
  for (const SystemFontInfo& font : *Core::Repository::m_SysFonts)
    expected.emplace_back(SL::AtomOf(conv::w2a(font.familyName)), uint32_t(font.style), uint32_t(font.fontType));
  // Comparing the vectors checks the order as well as the entries: the enumeration must follow the
  // catalogue's own sequence.
  EXPECT_EQ(fonts.seen, expected);
  // A multiset keeps duplicates, so a count of 1 below also rules out a face that is reported
  // twice.
  std::multiset<std::pair<uint32_t, uint32_t>> styles;
  for (const auto& [family, style, type] : fonts.seen) {
    styles.emplace(family, style);
    EXPECT_EQ(type, 1u);  // TrueType outlines
  }
  EXPECT_EQ(styles.count({SL::AtomOf("Liberation Sans"), 3}), 1u);
  EXPECT_EQ(styles.count({SL::AtomOf("Liberation Mono"), 0}), 1u);

  // 13 stops without an error; another answer is the result.
  for (int answer : {13, 7}) {
    Fonts some;
    some.stopAfter = 2;
    some.answer = answer;
    // Both answers stop after two fonts, but 13 comes back as 0 while 7 comes back as itself.
    EXPECT_EQ(PD(PDEnumSysFonts)(&Fonts::Cb, &some), answer == 13 ? 0 : 7);
    EXPECT_EQ(some.seen.size(), 2u);
  }
}

TEST(DocumentFonts, DocumentFamiliesGiveEachStyleOnce) {
  _PDDocRec* doc = Open(Fixture("fonts.pdf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(PD(PDDocEnumFonts)(doc, nullptr, nullptr), PDResultInvalidArgument);
  // Before any page loads, the document lists no fonts.
  Fonts none;
  ASSERT_EQ(PD(PDDocEnumFonts)(doc, &Fonts::Cb, &none), PDResultOK);
  EXPECT_TRUE(none.seen.empty());
  // Loading the page loads the fonts its content names into the
  // document's list.
  auto page = doc->GetPage_DontLoad(0);
  page->Load();
  ASSERT_TRUE(page->IsLoaded());
  Fonts fonts;
  ASSERT_EQ(PD(PDDocEnumFonts)(doc, &Fonts::Cb, &fonts), PDResultOK);
  // The order of the document's fonts is left open here, but a style listed twice would still make
  // the comparison fail.
  std::multiset<std::tuple<uint32_t, uint32_t, uint32_t>> seen(fonts.seen.begin(), fonts.seen.end());
  // The family names are the font layer's: the embedded font's is taken
  // from its program's full name.
  const std::multiset<std::tuple<uint32_t, uint32_t, uint32_t>> expected{
      {SL::AtomOf("Helvetica"), 0, 0}, {SL::AtomOf("Helvetica"), 1, 0}, {SL::AtomOf("Liberation Serif Regular"), 0, 1}};
  EXPECT_EQ(seen, expected);
  PD(PDDocClose)(doc);
}

// The document's list is read while another thread's page load adds its
// fonts to it: the enumeration copies it under the list's own lock (the run
// under ThreadSanitizer reports a race otherwise), and sees either none of
// a font or all of it.
TEST(DocumentFontThreads, EnumeratingWhileAPageLoadsItsFonts) {
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    _PDDocRec* doc = Open(Fixture("fonts.pdf"));
    ASSERT_NE(doc, nullptr);
    auto page = doc->GetPage_DontLoad(0);
    // The flag is written by the loader thread and read by the loop below, so it has to be atomic.
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
      page->Load();
      loaded = true;
    });
    int listings = 0;
    size_t most = 0;
    // Problems inside the loop are noted here and checked after the join. An ASSERT in the loop
    // would return while the thread is still joinable, and destroying such a thread ends the
    // program.
    bool wrong = false;
    // The body runs before the flag is tested, so there is at least one listing even if the page
    // finishes loading first.
    do {
      Fonts fonts;
      if (PD(PDDocEnumFonts)(doc, &Fonts::Cb, &fonts) != PDResultOK) wrong = true;
      for (const auto& [family, style, type] : fonts.seen)
        if (family == 0 || style >= uint32_t(Core::FontFamily::kStyleCount)) wrong = true;
      most = std::max(most, fonts.seen.size());
      ++listings;
    } while (!loaded);
    loader.join();
    EXPECT_FALSE(wrong) << "round " << round;
    // The loaded page gives three fonts, so a longer listing would mean that one was seen twice.
    EXPECT_LE(most, 3u) << "round " << round;
    Fonts after;
    ASSERT_EQ(PD(PDDocEnumFonts)(doc, &Fonts::Cb, &after), PDResultOK);
    EXPECT_EQ(after.seen.size(), 3u) << "round " << round << " after " << listings << " listings";
    PD(PDDocClose)(doc);
  }
}

}  // namespace

namespace {

// File systems named as a caller's may be: the local one, or any other.
class NamedFileSystem : public SOImpl::CppSLFileSystemBase<NamedFileSystem> {
 public:
  // Reports the name as an atom, looked up at the time of the call. The name therefore has to be
  // set before the file system is passed to the library.
  int32_t GetFileSystemName(uint32_t* atom) {
    SLGetAtomFromString(name.c_str(), atom);
    return SOResult::kOk;
  }
  std::string name;
};

TEST(DocumentFileSystems, OnlyTheLocalOneIsUsed) {
  auto local = NamedFileSystem::CreateInstance();
  auto remote = NamedFileSystem::CreateInstance();
  static_cast<NamedFileSystem*>(local.get())->name = "Default";
  static_cast<NamedFileSystem*>(remote.get())->name = "Cloud";
  const std::wstring path = W(Fixture("letters.pdf"));
  // The loop variable has the same name as the namespace alias. Inside the loop fs alone is the
  // pointer, while fs::path and fs::exists still mean the namespace, because lookup before ::
  // ignores variables.
  for (auto* fs : {local.get(), remote.get()}) {
    _PDDocOpenParamsRec params{sizeof params, fs, path.c_str(), nullptr, nullptr, nullptr, nullptr};
    _PDDocRec* doc = nullptr;
    const int32_t result = PD(PDDocOpen)(&params, &doc);
    EXPECT_EQ(result, fs == local.get() ? PDResultOK : PDResultNotImplemented);
    // Opening through the other file system gives no document, so the saves below run for the
    // local one alone.
    if (!doc) continue;
    const fs::path out = WorkDir() / "through-a-file-system.pdf";
    const std::wstring target = W(out);
    _PDDocSaveParamsRec save{sizeof save, 0, remote.get(), target.c_str(), nullptr, nullptr, nullptr};
    EXPECT_EQ(PD(PDDocSave)(doc, &save), PDResultNotImplemented);
    // The refused save must not create the target. This has to be checked before the local save,
    // which writes to the same path.
    EXPECT_FALSE(fs::exists(out));
    save.fileSystem = local.get();
    EXPECT_EQ(PD(PDDocSave)(doc, &save), PDResultOK);
    PD(PDDocClose)(doc);
  }
}

TEST(DocumentOpen, ARepairedFileComesModified) {
  // The cross-reference offset points nowhere: the file is read by the
  // repair scan.
  std::string bytes = ReadBytes(Fixture("letters.pdf"));
  // The search runs from the end because a PDF with appended updates has several such entries, and
  // the last one is the one in force.
  const size_t at = bytes.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  bytes = bytes.substr(0, at) + "startxref\n12\n%%EOF\n";
  const fs::path damaged = WorkDir() / "damaged.pdf";
  std::ofstream(damaged, std::ios::binary) << bytes;
  // The intact file runs through the same steps as a control: it must open unmodified, so the
  // raised flag is due to the repair.
  for (const auto& [path, modified] : {std::pair{damaged, 1}, std::pair{Fixture("letters.pdf"), 0}}) {
    _PDDocRec* doc = Open(path);
    ASSERT_NE(doc, nullptr) << path;
    uint8_t flag = 9;
    EXPECT_EQ(PD(PDDocIsModified)(doc, &flag), PDResultOK);
    EXPECT_EQ(flag, modified) << path;
    EXPECT_EQ(PD(PDDocIsModified)(doc, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK);
    PD(PDDocClose)(doc);
  }
  EXPECT_EQ(PD(PDDocPurgeCaches)(nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocSetModified)(nullptr, 1), PDResultInvalidArgument);
}

TEST(DocumentPaths, CopyOutRules) {
  _PDDocRec* doc = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  const std::wstring expected = W(Fixture("letters.pdf"));
  uint32_t needed = 0;
  wchar_t small[4] = {};
  EXPECT_EQ(PD(PDDocGetFilePath)(nullptr, small, 4, &needed), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocGetFilePath)(doc, small, 4, nullptr), PDResultMissingObject);
  EXPECT_EQ(PD(PDDocGetFilePath)(doc, nullptr, 4, &needed), PDResultMissingObject);
  EXPECT_EQ(PD(PDDocGetFilePath)(doc, small, 4, &needed), PDResultBufferTooSmall);
  EXPECT_EQ(needed, expected.size());
  EXPECT_EQ(small[0], L'\0');
  // The buffer has exactly the reported length. That this is enough shows that the count does not
  // include a terminator.
  std::wstring exact(expected.size(), L'\0');
  EXPECT_EQ(PD(PDDocGetFilePath)(doc, exact.data(), needed, &needed), PDResultOK);
  EXPECT_EQ(exact, expected);
  PD(PDDocClose)(doc);
}

}  // namespace

namespace {

// Asks twice: first with no buffer to learn the length, then with a buffer of that size. The first
// call answers BufferTooSmall by design, so that result is expected here and is not a failure.
std::wstring LabelOf(_PDDocRec* doc, int32_t index) {
  uint32_t needed = 0;
  EXPECT_EQ(PD(PDDocGetLabelForPageIndex)(doc, index, nullptr, 0, &needed), PDResultBufferTooSmall);
  std::wstring text(needed, L'\0');
  EXPECT_EQ(PD(PDDocGetLabelForPageIndex)(doc, index, text.data(), needed, &needed), PDResultOK);
  return text;
}

TEST(DocumentProperties, CatalogEntriesAsWritten) {
  _PDDocRec* doc = Open(Fixture("catalog-entries.pdf"));
  ASSERT_NE(doc, nullptr);
  int32_t value = -1;
  PD(PDDocGetPageLayout)(doc, &value);
  EXPECT_EQ(value, PDPageLayoutTwoPageLeft);
  PD(PDDocGetPageDirection)(doc, &value);
  EXPECT_EQ(value, 1);
  _PDDestRec* dest = nullptr;
  ASSERT_EQ(PD(PDDocGetOpenDestination)(doc, &dest), PDResultOK);
  EXPECT_NE(dest, nullptr);
  // A destination that is handed out has to be released by the caller, and here that happens
  // before the document closes. The action further down follows the same rule.
  PD(PDDestRelease)(dest);
  _PDActionRec* action = reinterpret_cast<_PDActionRec*>(0x1);
  ASSERT_EQ(PD(PDDocGetOpenAction)(doc, &action), PDResultOK);
  // This file opens at a destination, so it has no action; the second file below is the reverse.
  // In each case the missing one must come back as null with an OK result.
  EXPECT_EQ(action, nullptr);
  EXPECT_EQ(LabelOf(doc, 0), L"i");
  EXPECT_EQ(LabelOf(doc, 1), L"ii");
  // The third page starts a new label range with its own prefix and numbering, so its label is not
  // "iii".
  EXPECT_EQ(LabelOf(doc, 2), L"A-1");
  int32_t index = -1;
  // The lookup is the reverse of LabelOf: the label read for index 2 must lead back to 2, prefix
  // included.
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, L"A-1", 3, &index), PDResultOK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, L"ii", 2, &index), PDResultOK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(PD(PDDocFindPageIndexForLabel)(doc, L"A-9", 3, &index), PDResultNotFound);
  PD(PDDocClose)(doc);

  doc = Open(Fixture("open-action.pdf"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(PD(PDDocGetOpenAction)(doc, &action), PDResultOK);
  EXPECT_NE(action, nullptr);
  PD(PDActionRelease)(action);
  dest = reinterpret_cast<_PDDestRec*>(0x1);
  ASSERT_EQ(PD(PDDocGetOpenDestination)(doc, &dest), PDResultOK);
  EXPECT_EQ(dest, nullptr);
  PD(PDDocClose)(doc);
}

}  // namespace

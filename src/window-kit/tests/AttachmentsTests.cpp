// The attachments manager and list over real documents opened in an
// offscreen window: records, dates in local time (the program runs in
// Berlin time), the size texts, the add and describe commands, saving
// against pdfdetach, and opening: once extracted, checked, asked about,
// and handed to a recording opener as a private copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "WindowKitTestSupport.h"
#include "pk/Alert.h"
#include "pk/Event.h"
#include "pk/PanelTestDriver.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/service_object.h"
#include "support-proxy/conv.h"
#include "ui/AttachmentsView.h"
#include "ui/LocalizedControls.h"

namespace {

namespace fs = std::filesystem;
using UI::AttachmentInfo;
using UI::AttachmentsManager;
using UI::AttachmentsView;

// One file to embed by AttachedPdf. The texts go into the PDF unescaped, so a backslash or an
// unbalanced parenthesis must be escaped by the test itself. An empty created, modified or filter
// leaves its entry out of the PDF; an empty desc is still written, as ().
struct Embedded {
  std::string name;  // the key in the names tree
  std::string path;  // /F and /UF, already escaped for a literal string
  std::string bytes;
  std::string desc;
  std::string created;  // a PDF date, or empty
  std::string modified;
  std::string filter;  // a /Filter value, or empty
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A one-page PDF whose embedded-files name tree holds the files, sorted by
// name as the tree must be.
std::string AttachedPdf(std::vector<Embedded> files) {
  // The comparison goes byte by byte, so "report(1).pdf" comes before "report.pdf": '(' is 0x28
  // and '.' is 0x2E. The tests may therefore list their files in any order.
  std::sort(files.begin(), files.end(), [](const Embedded& a, const Embedded& b) { return a.name < b.name; });
  // The object at index i has number i + 1. The third one is an empty placeholder that keeps
  // number 3 for the name tree, whose text is known only after the loop.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>",
                                   "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", ""};
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  std::string names;
  for (const Embedded& f : files) {
    // Each file takes two objects, its file specification and then its stream. Four objects exist
    // before the loop, so the first file gets 5 and 6, the second 7 and 8.
    const size_t spec = objects.size() + 1;
    names += "(" + f.name + ") " + std::to_string(spec) + " 0 R ";
    // A path given as a hex string stays as it is.
    const std::string path = f.path.rfind("<", 0) == 0 ? f.path : "(" + f.path + ")";
    objects.push_back("<< /Type /Filespec /F " + path + " /UF " + path + " /Desc (" + f.desc +
                      ") /EF << /F " + std::to_string(spec + 1) + " 0 R >> >>");
    // /Size counts the bytes as they are stored. That is the size a manager reports in these
    // tests; with a filter set it is not the decoded size.
    std::string params = "/Size " + std::to_string(f.bytes.size());
    if (!f.created.empty()) params += " /CreationDate (" + f.created + ")";
    if (!f.modified.empty()) params += " /ModDate (" + f.modified + ")";
    // /Length covers f.bytes alone, not the line breaks that set them off from the stream
    // keywords.
    objects.push_back("<< /Type /EmbeddedFile /Length " + std::to_string(f.bytes.size()) +
                      (f.filter.empty() ? "" : " /Filter /" + f.filter) + " /Params << " + params +
                      " >> >>\nstream\n" + f.bytes + "\nendstream");
  }
  objects[2] = "<< /Names [" + names + "] >>";
  return wkt::WritePdf(objects);
}

// 5 March 2014, 09:07 in Berlin (an hour ahead of UTC then), written in
// UTC and with an offset of its own.
constexpr const char* kBerlinMorningUtc = "D:20140305080700Z";
constexpr const char* kBerlinMorningOffset = "D:20140305100700+02'00'";

// The backslashes pass two layers of escaping: four in the source are two in the PDF string and
// one in the path, so a.pdf reads C:\docs\a.pdf. Both good dates are the same moment, since 10:07
// at +02:00 is 08:07 UTC, or 09:07 in Berlin. The sizes are picked for the size texts: 1.5 times
// 1024, twice 1024 and exactly 1024.
std::vector<Embedded> ThreeFiles() {
  return {{"a.pdf", "C:\\\\docs\\\\a.pdf", Repeat('a', 1536), "First", "D:00000101000000Z", kBerlinMorningUtc, ""},
          {"b.txt", "dir/sub/b.txt", Repeat('b', 2048), "Second", kBerlinMorningOffset, "", ""},
          {"notes", "notes", Repeat('n', 1024), "", "", "", ""}};
}

// A document written to disk and opened in a window of its own. The weak reference is declared
// after the host, so it is destroyed before it. Managers and views made from a document are
// declared after it in the tests, or reset by hand, while the host still lives.
struct Opened {
  // before runs on the window ahead of the open, as a main window sets up
  // its panels before its first document.
  explicit Opened(const std::string& bytes, const std::string& suffix = "",
                  const std::function<void(wkt::Host&)>& before = {}) {
    // The file is named after the running test, so a test that opens a second document has to pass
    // a suffix; otherwise both would use one path.
    path = wkt::WriteFile(::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix + std::string(".pdf"),
                          bytes);
    if (before) before(host);
    // An EXPECT is used because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. After a failed open the test body still runs.
    EXPECT_EQ(host.render->OpenDocumentSync(path), 0);
    document = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(host.controller->getDocumentWeak().get()));
  }
  wkt::Host host;
  std::string path;
  SODetails::ServiceObjectWeakReference document;
};

// A file that cannot be opened reads as an empty string, so comparing with non-empty bytes also
// proves that the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A missing file gives no lines. The opener's log can thus be read before the first open has
// created it.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Narrow(const std::u16string& s) { return pk::UTF8(s); }

// The opener the desktop shell starts: it writes each path it is given
// to its log, so a test sees what went to the desktop and when.
struct RecordingOpener {
  // Must be built before the first open, since the launcher is set through the environment here.
  // Clearing the folder first drops the log of an earlier run, which would otherwise count as
  // opened paths.
  RecordingOpener() {
    folder = wkt::WorkFolder() + "/opener-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    log = folder + "/opened.log";
    const std::string script = folder + "/open.sh";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before it is made executable. It appends one line for each call, which makes the line
    // count the number of opens.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("ORLO_SHELL_LAUNCHER", script.c_str(), 1);
  }
  ~RecordingOpener() { unsetenv("ORLO_SHELL_LAUNCHER"); }
  // The paths opened so far (the opener runs on its own: waited for).
  std::vector<std::string> Opened(size_t expected) const {
    // Polls every 10 ms for up to 200 rounds, about two seconds, and stops as soon as the expected
    // number of lines is there. When the time runs out, the shorter list is returned and the
    // caller's size check fails.
    for (int i = 0; i < 200 && Lines(log).size() < expected; ++i) usleep(10000);
    return Lines(log);
  }
  std::string folder, log;
};

// A size moves to the next unit only above 1024 of the current one: 1024 stays "1024 bytes", while
// 1025 / 1024 = 1.0009 becomes "1.00 Kb". Whole results carry no decimals, as 2048 gives "2 Kb".
// Tb is the last unit, so anything above 1024 Tb that is listed here yields an empty text.
TEST(FormatFileSize, UnitsAndWholeNumbersAsTheListShowsThem) {
  const unsigned long long tb = 1024ULL * 1024 * 1024 * 1024;
  const struct {
    unsigned long long size;
    const wchar_t* text;
  } cases[] = {{0, L"0 bytes"},          {1023, L"1023 bytes"},         {1024, L"1024 bytes"},
               {1025, L"1.00 Kb"},       {1536, L"1.50 Kb"},            {2048, L"2 Kb"},
               {1048576, L"1024 Kb"},    {1572864, L"1.50 Mb"},         {3 * tb / 2, L"1.50 Tb"},
               {1024 * tb, L"1024 Tb"},  {1024 * tb + 1024 * 1024, L""}, {~0ULL, L""}};
  for (const auto& c : cases) EXPECT_EQ(UiCommon::FormatFileSize(c.size), c.text) << c.size;
}

TEST(AttachmentsManager, RecordsNamesSizesAndLocalDates) {
  Opened doc(AttachedPdf(ThreeFiles()));
  AttachmentsManager manager(doc.document);
  std::vector<std::wstring> names = manager.EnumAttachments();
  // Sorted here so that the check does not depend on the order in which the manager lists its
  // names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.pdf", L"b.txt", L"notes"}));
  ASSERT_FALSE(manager.TempFolder().empty());
  EXPECT_TRUE(fs::is_directory(manager.TempFolder()));

  AttachmentInfo a, b, n;
  ASSERT_TRUE(manager.GetAttachmentInfo(L"a.pdf", &a));
  ASSERT_TRUE(manager.GetAttachmentInfo(L"b.txt", &b));
  ASSERT_TRUE(manager.GetAttachmentInfo(L"notes", &n));
  EXPECT_EQ(a.path, L"C:\\docs\\a.pdf");
  EXPECT_EQ(a.fileName, L"a.pdf");
  EXPECT_EQ(b.fileName, L"b.txt");
  EXPECT_EQ(a.description, L"First");
  EXPECT_EQ(a.size, 1536u);
  EXPECT_EQ(b.size, 2048u);
  // The year 0 leaves the creation date unset and the rest filled.
  EXPECT_TRUE(a.creationDate.is_not_a_date_time());
  EXPECT_EQ(AttachmentsView::_dateToNSString(a.modificationDate), u"03/05/2014 09:07");
  EXPECT_EQ(AttachmentsView::_dateToNSString(b.creationDate), u"03/05/2014 09:07");

  // A null info asks only whether the name exists. A name that is not there answers false with or
  // without an info, and opening it returns 0 rather than an exception.
  EXPECT_TRUE(manager.GetAttachmentInfo(L"notes", nullptr));
  EXPECT_FALSE(manager.GetAttachmentInfo(L"missing", nullptr));
  EXPECT_FALSE(manager.GetAttachmentInfo(L"missing", &a));
  EXPECT_EQ(manager.OpenAttachment(L"missing"), 0);

  // Copied before Reset, because the path is still needed afterwards to see that Reset removed the
  // folder from disk along with the records.
  const std::string folder = manager.TempFolder();
  manager.Reset();
  EXPECT_TRUE(manager.EnumAttachments().empty());
  EXPECT_FALSE(manager.GetAttachmentInfo(L"a.pdf", nullptr));
  EXPECT_FALSE(fs::exists(folder));
}

// The dates have, in turn, month 13, 30 February, the year 1399, month 91 (9999 is read as the
// year), a year before 1970, no date at all and an offset of 99 hours. A bad date must not cost
// the file its record, so all seven files have to be listed.
TEST(AttachmentsManager, DatesThatCannotBeShownStayUnset) {
  std::vector<Embedded> files;
  const char* const dates[] = {"D:20141305090700Z", "D:20140230090700Z", "D:13990101000000Z", "D:99999101000000Z",
                               "D:19690101000000Z", "garbage",           "D:20140305090700+99'00'"};
  int i = 0;
  // The same text serves as creation and modification date, and the names f0 to f6 follow the
  // order of the array; f1 is therefore 30 February.
  for (const char* d : dates) files.push_back({"f" + std::to_string(i++), "f", "x", "", d, d, ""});
  Opened doc(AttachedPdf(files));
  AttachmentsManager manager(doc.document);
  ASSERT_EQ(manager.EnumAttachments().size(), std::size(dates));
  for (const std::wstring& name : manager.EnumAttachments()) {
    AttachmentInfo info;
    ASSERT_TRUE(manager.GetAttachmentInfo(name, &info));
    // The order of the two halves matters: an unset date has no year to ask for, so the year is
    // read only once a date is known to be there.
    EXPECT_TRUE(info.creationDate.is_not_a_date_time() || info.creationDate.date().year() >= 1970)
        << conv::w2a(name);
    EXPECT_TRUE(info.modificationDate.is_not_a_date_time() || info.modificationDate.date().year() >= 1970);
  }
  AttachmentInfo feb30;
  ASSERT_TRUE(manager.GetAttachmentInfo(L"f1", &feb30));
  EXPECT_TRUE(feb30.creationDate.is_not_a_date_time());
  manager.Reset();
}

TEST(AttachmentsManager, AddedNamesCountUpAndOnlyRealDescriptionChangesRunACommand) {
  std::vector<Embedded> files = ThreeFiles();
  // With report.pdf and report(1).pdf both taken, the next free name for an added report.pdf is
  // report(2).pdf. The number goes before the extension; "notes" has none, so it becomes notes(1).
  files.push_back({"report.pdf", "report.pdf", "r", "same", "", "", ""});
  files.push_back({"report(1).pdf", "report(1).pdf", "r", "", "", "", ""});
  Opened doc(AttachedPdf(files));
  // The document commands come with the edit service's module.
  ASSERT_TRUE(SP::GetService("EditCoreService"));
  AttachmentsManager manager(doc.document);
  const std::string dir = wkt::WorkFolder() + "/to-add";
  fs::create_directories(dir);
  std::ofstream(dir + "/report.pdf") << "report";
  std::ofstream(dir + "/notes") << "notes";
  manager.NewAttachmentFromFile(conv::PathToWide(dir + "/report.pdf"));
  manager.NewAttachmentFromFile(conv::PathToWide(dir + "/notes"));
  // The list is read again from the document before the new names are looked up.
  manager.UpdateAttachments();
  EXPECT_TRUE(manager.GetAttachmentInfo(L"report(2).pdf", nullptr));
  EXPECT_TRUE(manager.GetAttachmentInfo(L"notes(1)", nullptr));

  // Nothing changed, nothing run: the document stays unmodified.
  Opened plain(AttachedPdf(files), "-plain");
  AttachmentsManager describing(plain.document);
  // Starts from false on each call, so the answer is true only when the document itself says so.
  auto modified = [&] {
    bool on = false;
    plain.host.controller->getDocumentWeak()->IsModified(&on);
    return on;
  };
  // Neither the same text nor a name that is not there may touch the document. A trailing blank,
  // as in "same " below, does count as a change.
  describing.SetAttachmentDescription(L"report.pdf", L"same");
  describing.SetAttachmentDescription(L"not-there", L"other");
  EXPECT_FALSE(modified());
  describing.SetAttachmentDescription(L"report.pdf", L"same ");
  EXPECT_TRUE(modified());
  describing.UpdateAttachments();
  AttachmentInfo info;
  ASSERT_TRUE(describing.GetAttachmentInfo(L"report.pdf", &info));
  EXPECT_EQ(info.description, L"same ");

  describing.RemoveAttachment(L"report(1).pdf");
  // A new manager reads the attachments from the document, so this shows that the removal reached
  // the document and not just the list of the manager that ran it.
  AttachmentsManager fresh(plain.document);
  EXPECT_FALSE(fresh.GetAttachmentInfo(L"report(1).pdf", nullptr));
  for (auto* m : {&manager, &describing, &fresh}) m->Reset();
}

TEST(AttachmentsManager, SavedBytesEqualPdfdetachsAndAReadOnlyFolderThrows) {
  Opened doc(AttachedPdf(ThreeFiles()));
  AttachmentsManager manager(doc.document);
  const std::string dir = wkt::WorkFolder() + "/saved";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(manager.SaveAttachment(L"b.txt", conv::PathToWide(dir + "/mine.txt")), 0);
  // pdfdetach numbers the files in the tree's order: b.txt is the second.
  const auto detach = orlo_test::RunTool("pdfdetach -save 2 -o " + orlo_test::Quote(dir + "/theirs.txt") + " " +
                                         orlo_test::Quote(doc.path));
  ASSERT_EQ(detach.status, 0) << detach.output;
  EXPECT_EQ(ReadAll(dir + "/mine.txt"), ReadAll(dir + "/theirs.txt"));
  EXPECT_EQ(ReadAll(dir + "/mine.txt"), Repeat('b', 2048));

  // Without the write right no file can be created in the folder. Root is not held back by these
  // rights, so the check is skipped for it.
  const std::string locked = dir + "/locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_THROW(manager.SaveAttachment(L"b.txt", conv::PathToWide(locked + "/b.txt")), ServiceObjectException);
    EXPECT_FALSE(fs::exists(locked + "/b.txt"));
  }
  // Caught by hand instead of with EXPECT_THROW, because the code and the message are checked too:
  // the message has to name the missing attachment.
  try {
    manager.SaveAttachment(L"not-there", conv::PathToWide(dir + "/none"));
    ADD_FAILURE() << "no exception for a missing attachment";
  } catch (const ServiceObjectException& e) {
    EXPECT_NE(e.GetCode(), 0);
    EXPECT_NE(e.GetMessage().find(L"not-there"), std::wstring::npos);
  }
  EXPECT_FALSE(fs::exists(dir + "/none"));
  // The write right is given back so that the remove_all of a later run can clear the folder
  // whatever it holds.
  fs::permissions(locked, fs::perms::owner_all);
  manager.Reset();
}

TEST(AttachmentsManager, OpeningExtractsOnceAsksAndHandsOverAPrivateCopy) {
  RecordingOpener opener;
  Opened doc(AttachedPdf(ThreeFiles()));
  AttachmentsManager manager(doc.document);
  std::vector<std::wstring> asked;
  bool agree = false;
  // The answer is captured by reference, so changing agree later switches the same callback from
  // declining to accepting.
  manager.SetOpenConsent([&](const std::wstring& name) {
    asked.push_back(name);
    return agree;
  });
  // Declined: asked with the name, nothing opened.
  EXPECT_EQ(manager.OpenAttachment(L"a.pdf"), AttachmentsManager::kOpenRefused);
  EXPECT_EQ(asked, std::vector<std::wstring>{L"a.pdf"});
  agree = true;
  EXPECT_EQ(manager.OpenAttachment(L"a.pdf"), 0);
  std::vector<std::string> opened = opener.Opened(1);
  ASSERT_EQ(opened.size(), 1u);
  const std::string copy = opened[0];
  EXPECT_EQ(fs::path(copy).filename(), "a.pdf");
  EXPECT_EQ(copy.rfind(manager.TempFolder(), 0), 0u) << copy;
  EXPECT_EQ(ReadAll(copy), Repeat('a', 1536));
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the rights: 0600, read and write for the owner
  // and nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second open reuses the copy: what it holds now is not written over.
  std::ofstream(copy, std::ios::trunc) << "changed";
  // The copy was overwritten with "changed" just before. Had this open extracted the file again,
  // the 1536 bytes of 'a' would be back.
  EXPECT_EQ(manager.OpenAttachment(L"a.pdf"), 0);
  opened = opener.Opened(2);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], copy);
  EXPECT_EQ(ReadAll(copy), "changed");
  // Once the copy is gone, the next open extracts it again.
  fs::remove(copy);
  EXPECT_EQ(manager.OpenAttachment(L"a.pdf"), 0);
  opened = opener.Opened(3);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(ReadAll(opened[2]), Repeat('a', 1536));

  // Without a way to ask, nothing is opened.
  AttachmentsManager unasked(doc.document);
  EXPECT_EQ(unasked.OpenAttachment(L"notes"), AttachmentsManager::kOpenRefused);
  const std::string folder = manager.TempFolder();
  manager.Reset();
  unasked.Reset();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(opener.Opened(3).size(), 3u);
}

TEST(AttachmentsManager, ProgramsAndScriptsAreRefusedAndNamesMadeSafe) {
  RecordingOpener opener;
  // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
  // the E of ELF is one. 7 bytes and 57 zeros make 64, the size of a 64-bit ELF header.
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + Repeat('\0', 57);
  // The first three must be refused; the script is named run.txt, so its extension alone would not
  // give it away. The other three hold harmless content under names that cannot be used: "..", a
  // hex string in UTF-16 with the control character 001B between a and b, and a name of 10004
  // characters.
  Opened doc(AttachedPdf({{"script", "run.txt", "#!/bin/sh\necho hi\n", "", "", "", ""},
                          {"elf", "tool", elf, "", "", "", ""},
                          {"desktop", "x.desktop", "[Desktop Entry]\n", "", "", "", ""},
                          {"up", "..", "%PDF-1.4\n", "", "", "", ""},
                          {"control", "<FEFF0061001B0062002E007000640066>", "%PDF-1.4\n", "", "", "", ""},
                          {"long", Repeat('L', 10000) + ".pdf", "%PDF-1.4\n", "", "", "", ""}}));
  AttachmentsManager manager(doc.document);
  int asked = 0;
  // The callback must see the replaced name, the same one the opened copy carries, not the name
  // stored in the document.
  manager.SetOpenConsent([&](const std::wstring& name) {
    ++asked;
    EXPECT_EQ(name, AttachmentsManager::kFallbackFileName);
    return true;
  });
  for (const wchar_t* name : {L"script", L"elf", L"desktop"}) {
    EXPECT_EQ(manager.OpenAttachment(name), AttachmentsManager::kOpenRefused) << conv::w2a(name);
  }
  // The refusal comes before the question, so the user is never asked about these three.
  EXPECT_EQ(asked, 0);
  // What was extracted and refused does not stay behind.
  size_t left = 0;
  for (const auto& entry : fs::recursive_directory_iterator(manager.TempFolder()))
    if (entry.is_regular_file()) ++left;
  EXPECT_EQ(left, 0u);

  for (const wchar_t* name : {L"up", L"control", L"long"}) EXPECT_EQ(manager.OpenAttachment(name), 0);
  EXPECT_EQ(asked, 3);
  const std::vector<std::string> opened = opener.Opened(3);
  ASSERT_EQ(opened.size(), 3u);
  for (const std::string& path : opened) {
    EXPECT_EQ(fs::path(path).filename(), "attachment");
    // The layout is temp folder, then a folder for the one copy, then the file, so the parent's
    // parent is the temp folder.
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(manager.TempFolder()));
    EXPECT_EQ(ReadAll(path), "%PDF-1.4\n");
  }
  // Three copies of one name, each in a folder of its own.
  EXPECT_NE(opened[0], opened[1]);
  EXPECT_NE(opened[1], opened[2]);

  // A name with a separator, a control character or a text direction mark is replaced as a whole,
  // not repaired. U+202E turns the text after it around, so "r", the mark and "txt.exe" would show
  // as "rexe.txt". Only the exact names "." and ".." are special; "..x" stays.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } names[] = {{L"", L"attachment"},       {L".", L"attachment"},    {L"..", L"attachment"},
               {L"a/b", L"attachment"},    {L"a\\b", L"attachment"}, {L"a\x7f", L"attachment"},
               {L"r\x202Etxt.exe", L"attachment"}, {L"report.pdf", L"report.pdf"}, {L"..x", L"..x"}};
  for (const auto& n : names) EXPECT_EQ(AttachmentsManager::SafeFileName(n.in), n.out) << conv::w2a(n.in);
  manager.Reset();
}

TEST(AttachmentsManager, BrokenAndManyFilesListWithoutACrash) {
  // A stream that does not decode is listed; saving and opening it fail
  // with an exception and write nothing outside the manager's folder.
  Opened broken(AttachedPdf({{"bad.pdf", "bad.pdf", "not deflate data", "", "", "", "FlateDecode"}}));
  AttachmentsManager manager(broken.document);
  ASSERT_TRUE(manager.GetAttachmentInfo(L"bad.pdf", nullptr));
  manager.SetOpenConsent([](const std::wstring&) { return true; });
  const std::string target = wkt::WorkFolder() + "/bad-out.pdf";
  fs::remove(target);
  EXPECT_THROW(manager.SaveAttachment(L"bad.pdf", conv::PathToWide(target)), ServiceObjectException);
  EXPECT_FALSE(fs::exists(target));
  // Consent is given here, so the failure comes from the data that cannot be decoded. No partly
  // written file may stay in the manager's folder.
  EXPECT_THROW(manager.OpenAttachment(L"bad.pdf"), ServiceObjectException);
  size_t left = 0;
  for (const auto& entry : fs::recursive_directory_iterator(manager.TempFolder()))
    if (entry.is_regular_file()) ++left;
  EXPECT_EQ(left, 0u);
  manager.Reset();

  std::vector<Embedded> many;
  constexpr int kMany = 100000;
  many.reserve(kMany);
  for (int i = 0; i < kMany; ++i) {
    char name[16];
    // Six digits with leading zeros keep the names in tree order, and seven characters with the
    // final zero fit the 16 bytes.
    std::snprintf(name, sizeof name, "f%06d", i);
    many.push_back({name, name, "x", "", "", "", ""});
  }
  Opened lots(AttachedPdf(many), "-many");
  AttachmentsManager all(lots.document);
  EXPECT_EQ(all.EnumAttachments().size(), size_t(kMany));
  all.Reset();
}

// Texts as "<key>", so titles show which key they came from.
struct KeyLocalizer : UI::UiLocalizer {
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    return WindowKitUtf16("<" + key + ">");
  }
  // Widens byte by byte, which is right for the ASCII keys used here and not for other UTF-8 text.
  static std::u16string WindowKitUtf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

// Installs the localizer by plain pointer and takes it out in the destructor, which runs before
// the member is destroyed. Declare it first in a test, so that views made later are gone before
// the texts are.
struct LocalizerScope {
  KeyLocalizer localizer;
  LocalizerScope() { UI::SetUiLocalizer(&localizer); }
  ~LocalizerScope() { UI::SetUiLocalizer(nullptr); }
};

TEST(AttachmentsView, RowsSelectionButtonsAndClosing) {
  LocalizerScope titles;
  ui::Ref<pk::View> made;
  // The view is made before the document is opened, so it goes through the open as a panel of a
  // main window does. made is declared ahead of doc because the callback fills it while doc is
  // being constructed.
  Opened doc(AttachedPdf(ThreeFiles()), "", [&](wkt::Host& host) {
    made = AttachmentsView::MakeForController(host.controller.get(), {{0, 0}, {750, 300}});
  });
  // A view created without a controller must report this from initialize by an exception with code
  // 2.
  auto bare = AttachmentsView::Create({{0, 0}, {750, 300}});
  try {
    bare->initialize();
    ADD_FAILURE() << "initialize without a controller";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
  }

  auto* view = dynamic_cast<AttachmentsView*>(made.get());
  ASSERT_NE(view, nullptr);
  doc.host.window->ContentView()->AddSubview(view);
  ASSERT_EQ(view->tableView()->NumberOfColumns(), 5);
  EXPECT_EQ(view->tableView()->TableColumns()[0]->HeaderTitle(), u"<AttachmentsFileNameCaption>");
  EXPECT_EQ(view->tableView()->TableColumns()[4]->HeaderTitle(), u"<AttachmentsSizeCaption>");
  EXPECT_EQ(view->openButton()->Title(), u"<ButtonOpenCaption>");
  EXPECT_EQ(view->saveButton()->Title(), u"<SaveSheetButtonSaveCaption>");
  EXPECT_FALSE(view->openButton()->IsEnabled());

  view->updateContentFor(doc.document);
  ASSERT_EQ(view->content().size(), 3u);
  ASSERT_EQ(view->tableView()->NumberOfRows(), 3);
  EXPECT_EQ(view->tableView()->SelectedRow(), 0);
  EXPECT_TRUE(view->openButton()->IsEnabled());
  EXPECT_TRUE(view->saveButton()->IsEnabled());
  std::map<std::string, std::string> sizes;
  // Collected by title, so the check holds whatever order the rows come in.
  for (const auto& row : view->content()) sizes[Narrow(row->title)] = Narrow(row->fileSize);
  EXPECT_EQ(sizes, (std::map<std::string, std::string>{{"a.pdf", "1.50 Kb"}, {"b.txt", "2 Kb"}, {"notes", "1024 bytes"}}));
  for (const auto& row : view->content()) {
    EXPECT_TRUE(row->hasKey);
    if (row->title == u"a.pdf") {
      EXPECT_EQ(row->modifiedDate, u"03/05/2014 09:07");
      EXPECT_EQ(row->createdDate, u"");
      EXPECT_EQ(row->path, u"C:\\docs\\a.pdf");
    }
  }

  // The buttons follow the selection.
  view->tableView()->DeselectAll();
  EXPECT_FALSE(view->openButton()->IsEnabled());
  view->tableView()->SelectRow(2);
  EXPECT_TRUE(view->saveButton()->IsEnabled());

  // Filled again after a clear, with the same manager.
  const auto manager = view->attachmentsManager();
  view->clearContent();
  EXPECT_TRUE(view->content().empty());
  EXPECT_FALSE(view->openButton()->IsEnabled());
  view->updateContentFor(doc.document);
  EXPECT_EQ(view->content().size(), 3u);
  EXPECT_EQ(view->attachmentsManager(), manager);

  // Closing the document empties the list and lets the copies go.
  const std::string folder = manager->TempFolder();
  doc.host.render->CloseDocument(false);
  // Lets the work queued by the close run before the view is looked at.
  pk::test::RunUntilIdle();
  EXPECT_TRUE(view->content().empty());
  EXPECT_EQ(view->tableView()->NumberOfRows(), 0);
  EXPECT_FALSE(view->openButton()->IsEnabled());
  EXPECT_EQ(view->attachmentsManager(), nullptr);
  EXPECT_FALSE(fs::exists(folder));
  view->deinitialize();
  view->RemoveFromSuperview();
}

TEST(AttachmentsView, AnEmptyDocumentAndTheSaveAndOpenButtons) {
  LocalizerScope titles;
  RecordingOpener opener;
  Opened empty(AttachedPdf({}), "-empty");
  ui::Ref<pk::View> emptyView = AttachmentsView::MakeForController(empty.host.controller.get(), {{0, 0}, {750, 300}});
  auto* none = dynamic_cast<AttachmentsView*>(emptyView.get());
  none->updateContentFor(empty.document);
  EXPECT_TRUE(none->content().empty());
  EXPECT_FALSE(none->openButton()->IsEnabled());
  EXPECT_FALSE(none->saveButton()->IsEnabled());
  none->deinitialize();

  Opened doc(AttachedPdf(ThreeFiles()));
  ui::Ref<pk::View> made = AttachmentsView::MakeForController(doc.host.controller.get(), {{0, 0}, {750, 300}});
  auto* view = dynamic_cast<AttachmentsView*>(made.get());
  doc.host.window->ContentView()->AddSubview(view);
  view->updateContentFor(doc.document);
  // The row is searched by title, since the order of the list is not relied on; -1 means it was
  // not found and stops the test before a row is selected.
  int b = -1;
  for (size_t i = 0; i < view->content().size(); ++i)
    if (view->content()[i]->title == u"b.txt") b = int(i);
  ASSERT_GE(b, 0);
  view->tableView()->SelectRow(b);

  // The panel suggests the row's name; the user types another one.
  const std::string dir = wkt::WorkFolder() + "/view-saved";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string suggested;
  // The answer has to be registered before the button is pressed. The file can be checked straight
  // after the press, as the panel has been answered and the bytes saved by then.
  pk::test::AnswerFilePanel([&](pk::SavePanel* panel) {
    suggested = panel->NameFieldStringValue();
    panel->SetDirectory(dir);
    panel->SetNameFieldStringValue("typed.txt");
    panel->Ok();
  });
  view->onSaveButtonPress(nullptr);
  EXPECT_EQ(suggested, "b.txt");
  EXPECT_EQ(ReadAll(dir + "/typed.txt"), Repeat('b', 2048));
  pk::test::AnswerFilePanel([](pk::SavePanel* panel) { panel->Cancel(); });
  view->onSaveButtonPress(nullptr);
  // One entry means typed.txt alone: the cancelled panel wrote nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Open asks, naming the file; Cancel opens nothing, Open hands it over.
  pk::test::AnswerAlert("<ButtonAttachmentsCaption>", pk::UTF8(pk::Alert::CancelButtonTitle()));
  // The alert answers use the "<key>" titles of the KeyLocalizer, so the test does not depend on
  // any language.
  view->onOpenButtonPress(nullptr);
  EXPECT_TRUE(Lines(opener.log).empty());
  pk::test::AnswerAlert("<ButtonAttachmentsCaption>", "<ButtonOpenCaption>");
  // A double click goes through the same question and the same hand-over as the Open button.
  view->onDoubleClickAction(nullptr);
  const auto opened = opener.Opened(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0]).filename(), "b.txt");
  // Both prepared answers were used up, so each of the two opens really did ask.
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  view->deinitialize();
  view->RemoveFromSuperview();
}

}  // namespace

int main(int argc, char** argv) {
  // Dates are shown in local time: the cases are written for Berlin's.
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library read TZ again. This has to come before any test converts a date, or the
  // expected 09:07 would depend on the machine's own zone.
  tzset();
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}

// The page tasks on real files: every written file read back with qpdf,
// pdfinfo, pdftotext, pdffonts and pdfimages beside the source page it
// copies; the work copy of a modified document watched in the temporary
// folder while the task runs; and what a sender can get wrong.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "Tasks.h"
#include "bl/internal/PagesCmdCommon.h"
#include "bl/AutoReg.h"
#include "bl/DocManager.h"
#include "bl/PageCommands.h"
#include "bl/PageTasks.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "task/TaskController.h"
#include "task/TasksRepository.h"

namespace elt {
namespace {

namespace fs = std::filesystem;
namespace pt = edit_logic::page_tasks;

constexpr unsigned kTen = 10;
// These are the values GetErrorCode is compared with after a run. kNotRun also fills an Outcome
// before the task has answered.
constexpr uint32_t kNoDocument = 2;
constexpr uint32_t kBadArgument = 3;
constexpr uint32_t kCancelled = 13;
constexpr uint32_t kNotRun = 19;
// It differs from the -1 of a run that raised nothing, so a test can tell the two apart.
constexpr int kOtherKind = -2;

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }
std::wstring W(const fs::path& p) { return conv::PathToWide(p); }

// What a run tells its progress; `onText` sees every text as it comes.
struct Progress {
  std::vector<std::wstring> texts;
  std::vector<std::wstring> actions;
  std::vector<std::string> states;
  std::vector<float> values;
  // It is called from inside SetProgressText, in the middle of the run, after the text was added.
  // When it sees texts.size() == 1, the first text has just arrived.
  std::function<void()> onText;
};

// It answers 0 to every call and writes into a log it does not own. The log must outlive the
// controller, so the tests declare the log before the run.
class RecordingProgress : public SOImpl::CppProgressNotificationControllerBase<RecordingProgress> {
 public:
  explicit RecordingProgress(Progress* log) : log_(log) {}
  int32_t SetProgressText(const wchar_t* t) {
    log_->texts.push_back(t);
    if (log_->onText) log_->onText();
    return 0;
  }
  int32_t SetProgressAction(const wchar_t* a) {
    log_->actions.push_back(a);
    return 0;
  }
  int32_t SetProgress(float v) {
    log_->values.push_back(v);
    return 0;
  }
  int32_t SetProgressState(unsigned bits, bool on) {
    // A state is kept as its number and a sign: bits 64 switched on is recorded as "64+", switched
    // off as "64-".
    log_->states.push_back(std::to_string(bits) + (on ? "+" : "-"));
    return 0;
  }

 private:
  Progress* log_;
};

class Controller : public SOImpl::CppTaskControllerBase<Controller> {
 public:
  // CreateInstance gives one reference; Detach lets it go without releasing it and Attach takes it
  // over. The count stays right only if the two are used as a pair.
  explicit Controller(Progress* log)
      : progress_(Ptr<ProgressNotificationController>::Attach(
            static_cast<ProgressNotificationController*>(RecordingProgress::CreateInstance(log).Detach()))) {}
  static Ptr<TaskController> Make(Progress* log) {
    return Ptr<TaskController>::Attach(static_cast<TaskController*>(CreateInstance(log).Detach()));
  }
  // The controller never asks for a stop. The cancel test goes through Task::Cancel instead, so
  // this answer cannot be what ended its run.
  int32_t IsCancel(bool* c) {
    *c = false;
    return 0;
  }
  int32_t IsAsync(bool* a) {
    *a = false;
    return 0;
  }
  // A result offered by the task is dropped; the tests judge a run by its error code, its progress
  // and the files it wrote.
  int32_t SetResult(ResultHolder*) { return 0; }
  // The caller receives a reference of its own: a temporary copy of progress_ is made and
  // detached, while the member keeps the one it has.
  int32_t GetProgressController(ProgressNotificationController** out) {
    *out = Ptr<ProgressNotificationController>(progress_).Detach();
    return 0;
  }

 private:
  Ptr<ProgressNotificationController> progress_;
};

template <class T>
Ptr<TaskFactory> FactoryOf() {
  // The temporary instance keeps its own reference and gives it up at the end of the statement.
  // That is why the result is built from get() as a new Ptr and not with Attach, which would take
  // over a reference that is not free.
  return Ptr<TaskFactory>(static_cast<TaskFactory*>(_AutoReg_Task::Factory<T>::CreateInstance().get()));
}

// T picks the task and must fit the record, since the pointer is passed as void* and the compiler
// cannot check the pair.
template <class T>
Ptr<Task> Make(void* record) {
  Task* raw = nullptr;
  const auto factory = FactoryOf<T>();
  // The factory is called directly, so no task name is needed and kNoAtom is passed. A null record
  // is accepted here too; the refusal comes only when the task runs.
  EXPECT_EQ(factory->CreateTask(SL::kNoAtom, record, &raw), SOResult::kOk);
  return Ptr<Task>::Attach(raw);
}

// Runs the task; its error code afterwards, and what it raised.
struct Outcome {
  // It starts as kNotRun and not 0, so a GetErrorCode that wrote nothing could not pass for
  // success.
  uint32_t code = kNotRun;
  Failure failure;
};
// A run can end in three ways: nothing raised (failure code -1), a failure that FailureOf catches,
// or some other exception, noted as kOtherKind. A test that needs the type of such an exception
// has to call Execute itself.
Outcome RunTask(const Ptr<Task>& task, Progress* log) {
  Outcome o;
  const auto controller = Controller::Make(log);
  try {
    o.failure = FailureOf([&] { task->Execute(controller.get()); });
  } catch (...) {
    // The client wrapper's own kind, raised for a code the run returned.
    o.failure.code = kOtherKind;
  }
  // The code is read outside the try block, so it is fetched after a run that raised as well.
  task->GetErrorCode(&o.code);
  return o;
}

// A fresh empty folder for one test.
fs::path Folder(const std::string& name) {
  // Anything left by an earlier run is removed first, because many tests compare the full list of
  // files. A second call with the same name therefore empties the folder again.
  const fs::path folder = fs::path(::testing::TempDir()) / ("page-tasks-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The fixture copied under a name, so its title is that name.
std::string Source(const fs::path& folder, const std::string& name) {
  const fs::path to = folder / name;
  fs::copy_file(Fixture("tasks-ten.pdf"), to, fs::copy_options::overwrite_existing);
  return to.string();
}

// A tool that fails marks the test as failed but does not stop it, and its output is still
// returned. Where a failing tool is an expected case, the code calls elt::Run directly.
std::string Tool(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_EQ(elt::Run(argv, &out), 0) << argv[0] << " " << argv.back() << "\n" << out;
  return out;
}
int PageCount(const std::string& pdf) {
  const std::string info = Tool({"pdfinfo", pdf});
  const auto at = info.find("Pages:");
  // The 6 skips "Pages:", and stoi passes over the blanks before the number. Without that line the
  // answer is -1, which no expected count equals.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}
std::string PageText(const std::string& pdf, unsigned page) {
  const std::string n = std::to_string(page);
  // The same number as first and last page limits the text to one page, and the final "-" sends it
  // to standard output.
  return Tool({"pdftotext", "-f", n, "-l", n, "-layout", pdf, "-"});
}
// The font names pdffonts lists, and the image kinds pdfimages lists
// (width, height, colour) in order.
std::set<std::string> Fonts(const std::string& pdf) {
  std::istringstream lines(Tool({"pdffonts", pdf}));
  std::set<std::string> names;
  std::string line;
  // The first two lines are the column heads and the rule below them. A set is enough here, since
  // a font may be listed more than once.
  for (int n = 0; std::getline(lines, line); ++n)
    if (n >= 2) names.insert(line.substr(0, line.find(' ')));
  return names;
}
// Unlike the fonts these stay a list, so the order and the number of images count in a comparison.
std::vector<std::string> Images(const std::string& pdf) {
  std::istringstream lines(Tool({"pdfimages", "-list", pdf}));
  std::vector<std::string> kinds;
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    std::string page, num, type, width, height, color;
    f >> page >> num >> type >> width >> height >> color;
    kinds.push_back(width + "x" + height + " " + color);
  }
  return kinds;
}
// The tool runs once per entry, so the rows follow the order of the list and a repeated page
// repeats its images. For {4, 2, 4} the images of page 4 come twice, as they do in a file written
// with those pages.
std::vector<std::string> ImagesOfPages(const std::string& pdf, const std::vector<unsigned>& pages) {
  std::vector<std::string> kinds;
  for (unsigned p : pages) {
    const std::string n = std::to_string(p);
    std::istringstream lines(Tool({"pdfimages", "-f", n, "-l", n, "-list", pdf}));
    std::string line;
    for (int k = 0; std::getline(lines, line); ++k) {
      if (k < 2) continue;
      std::istringstream f(line);
      std::string page, num, type, width, height, color;
      f >> page >> num >> type >> width >> height >> color;
      kinds.push_back(width + "x" + height + " " + color);
    }
  }
  return kinds;
}

// A written file holds exactly `pages` of the source (numbers from 1), in
// order, and lists what those pages use.
void ExpectPagesOf(const std::string& out, const std::string& source, const std::vector<unsigned>& pages) {
  // A failed ASSERT leaves this helper only, not the test that called it. The caller goes on to
  // its next file or check.
  ASSERT_TRUE(fs::exists(out)) << out;
  std::string check;
  // qpdf answers 0 only when it finds neither errors nor warnings, so a file that merely opens
  // with a repair is refused.
  EXPECT_EQ(elt::Run({"qpdf", "--check", out}, &check), 0) << out << check;
  ASSERT_EQ(PageCount(out), static_cast<int>(pages.size())) << out;
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(PageText(out, static_cast<unsigned>(i + 1)), PageText(source, pages[i])) << out << " page " << i + 1;
  // The comparison is with the fonts of the whole source, not of the chosen pages. It suits a
  // fixture whose pages list the same fonts; one with a font on a single page could fail here.
  EXPECT_EQ(Fonts(out), Fonts(source)) << out;
  EXPECT_EQ(Images(out), ImagesOfPages(source, pages)) << out;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory is walked in no set order. Sorting makes the lists comparable and also meets what
  // std::set_difference needs. Folders are listed by name like files, and their contents are not
  // entered.
  std::sort(names.begin(), names.end());
  return names;
}

// 36 lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12, then ".pdf".
bool IsGuidName(const std::string& name) {
  const std::string suffix = ".pdf";
  constexpr size_t kGuid = 36;
  // The full name has 36 + 4 = 40 characters. The length is tested first, so the loop can index up
  // to 35.
  if (name.size() != kGuid + suffix.size() || name.substr(kGuid) != suffix) return false;
  for (size_t i = 0; i < kGuid; ++i) {
    // The dashes follow from the group lengths: 8, then 8 + 1 + 4 = 13, then 18 and 23. A capital
    // A to F fails the test.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = name[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

fs::path TempFolder() { return conv::WideToPath(KnownFoldersProxy::TempFolder()); }

// A document opened under a title of its own, or with a password.
class Titled {
 public:
  // An empty title or password means none was given; without a password neither the callback nor
  // its data is set. With one, DocAuthProc receives the text as its data pointer, and the string
  // stays alive for the whole call.
  Titled(const std::string& path, const std::wstring& title, const std::wstring& password = L"") {
    const auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
    const std::wstring wide = W(path);
    BLDocument* raw = nullptr;
    uint32_t id = 0;
    const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), title.c_str(), BLDocOpen_NoProgress | BLDocOpen_NoRecent,
                                             password.empty() ? nullptr : &pt::DocAuthProc,
                                             password.empty() ? nullptr : const_cast<wchar_t*>(password.c_str()),
                                             &raw, &id};
    manager->OpenDocumentEx(&ctx);
    // The manager hands over a reference through raw, so it is attached without adding another.
    document_ = Ptr<BLDocument>::Attach(raw);
  }
  // An exception leaving a destructor would end the program, so a document that cannot be closed
  // is passed over here.
  ~Titled() {
    try {
      if (document_) SP::GetServiceAs<BLDocManager>("DocManager")->CloseDocument(false, document_.get());
    } catch (const ServiceObjectException&) {
    }
  }
  BLDocument* get() const { return document_.get(); }
  void Release() {
    SP::GetServiceAs<BLDocManager>("DocManager")->CloseDocument(false, document_.get());
    document_ = Ptr<BLDocument>();
  }

 private:
  Ptr<BLDocument> document_;
};

bool Modified(BLDocument* document) {
  bool modified = false;
  document->IsModified(&modified);
  return modified;
}

// The page counts from 0. The record takes an array, so the address of this one value serves as a
// list of length 1.
void DeletePage(BLDocument* document, uint32_t page) {
  _DeletePagesCtx record{document, &page, 1};
  ResultHolder* raw = nullptr;
  document->Do(SL::AtomOf("DeletePages"), &record, &raw);
  // The temporary Ptr takes over the result and releases it at once; without it the reference
  // would be left open.
  Ptr<ResultHolder>::Attach(raw);
}

// ---------------------------------------------------------------------------
// Work copies

TEST(WorkCopy, TheHelpersOfTheCopy) {
  // Two calls must give two names. Only a path is made, not a file, which the last check of this
  // block confirms.
  const fs::path a = conv::WideToPath(pt::GetTempFilePath()), b = conv::WideToPath(pt::GetTempFilePath());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), TempFolder());
  EXPECT_TRUE(IsGuidName(a.filename().string())) << a;
  EXPECT_FALSE(fs::exists(a));

  // The callback hands over a text only when there is one.
  const wchar_t* untouched = L"before";
  struct Case {
    const wchar_t* data;
    // A null here stands for "expect the data pointer itself", so the third case wants exactly the
    // pointer it passed in, not a copy of the text.
    const wchar_t* expected;
  } cases[] = {{nullptr, untouched}, {L"", untouched}, {L"secret", nullptr}};
  for (const auto& c : cases) {
    const wchar_t* out = untouched;
    EXPECT_EQ(pt::DocAuthProc(const_cast<wchar_t*>(c.data), &out), 0);
    EXPECT_EQ(out, c.expected ? c.expected : c.data);
  }

  // A null document is accepted without an exception and no file appears at the path.
  pt::SaveCopyDocument(Ptr<BLDocument>(), W(a));
  EXPECT_FALSE(fs::exists(a));
}

TEST(WorkCopy, CreateDocumentHoldsOneBlankPageOutsideTheOpenList) {
  const auto made = PagesCmdCommon::CreateDocument();
  ASSERT_TRUE(made);
  unsigned pages = 0;
  made->GetNumPages(&pages);
  EXPECT_EQ(pages, 1u);
}

// The GUID-named files of the temporary folder that copy `source` as it
// stands with `pages` (numbers from 1). Other test programs share the
// folder, so a copy is known by its content, not by its name alone.
std::vector<std::string> CopiesIn(const std::vector<std::string>& names, const std::string& source,
                                  const std::vector<unsigned>& pages) {
  std::vector<std::string> copies;
  for (const auto& name : names) {
    const std::string path = (TempFolder() / name).string();
    std::string info, first;
    // The name is tested before any tool is started. elt::Run is used instead of Tool because a
    // foreign or half-written file may well be unreadable, and that should skip the file without
    // failing the test.
    if (!IsGuidName(name) || elt::Run({"pdfinfo", path}, &info) != 0) continue;
    const auto at = info.find("Pages:");
    if (at == std::string::npos || std::stoul(info.substr(at + 6)) != pages.size()) continue;
    if (elt::Run({"pdftotext", "-f", "1", "-l", "1", "-layout", path, "-"}, &first) != 0) continue;
    // The page count alone would match many files. Together with the text of the first page it
    // tells the copy apart: with pages 1 and 6 deleted, eight pages that begin with the source's
    // page 2.
    if (first == PageText(source, pages.front())) copies.push_back(name);
  }
  return copies;
}

// While the task reads, the temporary folder holds a copy only for a
// modified document; the copy is gone after the run, and the user's
// document keeps its state.
TEST(WorkCopy, OnlyAModifiedDocumentIsCopiedAndTheCopyGoes) {
  for (const bool modify : {false, true}) {
    SCOPED_TRACE(modify);
    const fs::path folder = Folder(modify ? "copy-modified" : "copy-clean");
    const std::string source = Source(folder, "report.pdf");
    Titled doc(source, L"");
    // Pages 1 and 6 go: eight pages from "Sheet 2" on name the copy.
    std::vector<unsigned> shown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    if (modify) {
      // The higher index goes first. If index 0 were deleted first, the old page 6 would move to
      // index 4 and index 5 would remove page 7.
      DeletePage(doc.get(), 5);
      DeletePage(doc.get(), 0);
      shown = {2, 3, 4, 5, 7, 8, 9, 10};
    }
    ASSERT_EQ(Modified(doc.get()), modify);
    // The snapshot is taken after the deletions and just before the run, so files that were
    // already there are not counted as the task's.
    const auto before = FilesIn(TempFolder());
    std::vector<std::string> copies;
    Progress log;
    log.onText = [&] {
      // The folder is looked at once, when the first text arrives. By the second text the run is
      // ending and the copy may be gone.
      if (log.texts.size() != 1) return;
      std::vector<std::string> added;
      const auto during = FilesIn(TempFolder());
      std::set_difference(during.begin(), during.end(), before.begin(), before.end(), std::back_inserter(added));
      copies = CopiesIn(added, source, shown);
    };
    const fs::path out = folder / "out";
    fs::create_directories(out);
    const std::wstring outText = W(out);
    // A part size of 20 exceeds both eight and ten pages, so the whole document lands in one file
    // that can be compared in full.
    _BLSplitDocumentTaskCtx record{doc.get(), 20, 1, outText.c_str()};
    const auto task = Make<edit_logic::SplitTaskIpml>(&record);
    EXPECT_EQ(RunTask(task, &log).code, 0u);

    // This check is fatal because copies[0] is read below. The unmodified pass expects none at
    // all.
    ASSERT_EQ(copies.size(), modify ? 1u : 0u);
    if (modify) {
      EXPECT_FALSE(fs::exists(TempFolder() / copies[0])) << copies[0];
    }
    // Writing the work copy must not count as saving: the document stays modified if it was, and
    // clean if it was not.
    EXPECT_EQ(Modified(doc.get()), modify);
    // The split shows the document as it stands on screen.
    ExpectPagesOf((out / "report_split_1.pdf").string(), source, shown);
  }
}

TEST(WorkCopy, AModifiedEncryptedDocumentIsReopenedWithItsPassword) {
  const fs::path folder = Folder("encrypted");
  const std::string plain = Source(folder, "plain.pdf");
  const std::string locked = (folder / "locked.pdf").string();
  std::string out;
  // The encrypted file is made from the plain one, which is kept so that the result can be
  // compared with pages the tools read without a password.
  ASSERT_EQ(elt::Run({"qpdf", "--encrypt", "user-pw", "owner-pw", "256", "--", plain, locked}, &out), 0) << out;
  Titled doc(locked, L"", L"user-pw");
  ASSERT_TRUE(doc.get());
  // Only the last page goes, so indexes 0 to 8 still mean pages 1 to 9 and the list {0, 8} below
  // gives pages 1 and 9.
  DeletePage(doc.get(), 9);
  ASSERT_TRUE(Modified(doc.get()));
  const std::wstring outText = W(folder);
  uint32_t pages[] = {0, 8};
  _BLExtractPagesTaskCtx record{doc.get(), pages, 2, outText.c_str()};
  Progress log;
  const auto outcome = RunTask(Make<edit_logic::ExtractTaskIpml>(&record), &log);
  EXPECT_EQ(outcome.code, 0u) << outcome.failure.code << " " << conv::details::w2utf_conv(outcome.failure.message).str();
  // The tools are given no password here, so the extracted file has to open without one. Its name
  // keeps the full title "locked.pdf" before the suffix.
  ExpectPagesOf((folder / "locked.pdf_extract.pdf").string(), plain, {1, 9});
}

// ---------------------------------------------------------------------------
// Split by size

TEST(Split, PartsOfKPagesNamedFromTheFirstNumber) {
  struct Case {
    uint32_t k, first;
    // Ten pages by 3 make parts of 3, 3, 3 and 1. With k at 4294967295, rounding up as (10 + k -
    // 1) / k in 32 bits gives 8 / k, which is 0 parts. File numbers must also pass 32 bits:
    // 4294967295 is followed by 4294967296.
    std::vector<std::pair<std::string, std::vector<unsigned>>> files;
  } cases[] = {
      {3, 1, {{"report_split_1.pdf", {1, 2, 3}}, {"report_split_2.pdf", {4, 5, 6}},
              {"report_split_3.pdf", {7, 8, 9}}, {"report_split_4.pdf", {10}}}},
      {kTen, 7, {{"report_split_7.pdf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
      // Near 2^32 the part count would wrap to none in 32 bits.
      {0xFFFFFFFFu, 0, {{"report_split_0.pdf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
      {4, 0xFFFFFFFFu, {{"report_split_4294967295.pdf", {1, 2, 3, 4}}, {"report_split_4294967296.pdf", {5, 6, 7, 8}},
                        {"report_split_4294967297.pdf", {9, 10}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    // The part size is in the folder name, so each case has a folder of its own.
    const fs::path folder = Folder("split-" + std::to_string(c.k));
    const std::string source = Source(folder, "report.pdf");
    const fs::path out = folder / "out";
    fs::create_directories(out);
    Titled doc(source, L"");
    const std::wstring outText = W(out);
    _BLSplitDocumentTaskCtx record{doc.get(), c.k, c.first, outText.c_str()};
    Progress log;
    const auto outcome = RunTask(Make<edit_logic::SplitTaskIpml>(&record), &log);
    ASSERT_EQ(outcome.code, 0u) << outcome.failure.code;
    std::vector<std::string> names;
    for (const auto& [name, pages] : c.files) {
      names.push_back(name);
      ExpectPagesOf((out / name).string(), source, pages);
    }
    std::sort(names.begin(), names.end());
    // Equality of the whole list also catches a part too many, which looking up the expected names
    // one by one would miss.
    EXPECT_EQ(FilesIn(out), names);
    ASSERT_EQ(log.texts.size(), 2u);
    // The texts are part of what the user sees and are compared letter by letter, the spelling
    // included.
    EXPECT_EQ(log.texts[0], L"Splitting pages to " + outText + L"...");
    EXPECT_EQ(log.texts[1], L"Pages have been splitted.");
    EXPECT_FALSE(Modified(doc.get()));
  }
}

TEST(Split, AnUpperCaseExtensionStaysAndNoPartSizeWritesNothing) {
  const fs::path folder = Folder("split-ext");
  const std::string source = Source(folder, "Scan.PDF");
  Titled doc(source, L"");
  const std::wstring outText = W(folder);
  // Parts of six pages split the ten into 6 and 4.
  _BLSplitDocumentTaskCtx record{doc.get(), 6, 1, outText.c_str()};
  Progress log;
  EXPECT_EQ(RunTask(Make<edit_logic::SplitTaskIpml>(&record), &log).code, 0u);
  // The extension is recognised whatever its case and then goes back on as it was written, so
  // "Scan.PDF" gives "Scan_split_1.PDF".
  ExpectPagesOf((folder / "Scan_split_1.PDF").string(), source, {1, 2, 3, 4, 5, 6});
  ExpectPagesOf((folder / "Scan_split_2.PDF").string(), source, {7, 8, 9, 10});

  const auto before = FilesIn(folder);
  // A part size of 0 has no meaningful part count. The task has to refuse it with the argument
  // code and leave the folder as it is.
  _BLSplitDocumentTaskCtx none{doc.get(), 0, 1, outText.c_str()};
  EXPECT_EQ(RunTask(Make<edit_logic::SplitTaskIpml>(&none), &log).code, kBadArgument);
  EXPECT_EQ(FilesIn(folder), before);
}

// ---------------------------------------------------------------------------
// Extract pages

TEST(Extract, PagesInListOrderUnderAFreeName) {
  const fs::path folder = Folder("extract");
  const std::string source = Source(folder, "report.pdf");
  Titled doc(source, L"");
  // None of these three folders exists yet, so the task has to create the parents as well.
  const fs::path out = folder / "made" / "with" / "parents";
  const std::wstring outText = W(out);
  // The cases depend on their order, since each finds the files of the ones before. Page indexes
  // count from 0 and expected pages from 1: {0, 5, 99} loses 99 and gives 1 and 6, while {3, 1, 3}
  // keeps its order and its repeat.
  struct Case {
    std::vector<uint32_t> pages;
    std::vector<unsigned> expected;
    std::string name;
    std::function<void()> before;
  } cases[] = {
      {{0, 5, 99}, {1, 6}, "report.pdf_extract.pdf", [] {}},
      {{3, 1, 3}, {4, 2, 4}, "report.pdf_extract_1.pdf", [] {}},
      // A folder under the next name is passed over as a file is.
      {{9}, {10}, "report.pdf_extract_3.pdf", [&] { fs::create_directories(out / "report.pdf_extract_2.pdf"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This runs before the task, so the third case finds the plain name and _1 taken by files and
    // _2 by a folder. The first free name is then _3.
    c.before();
    _BLExtractPagesTaskCtx record{doc.get(), c.pages.data(), static_cast<uint32_t>(c.pages.size()), outText.c_str()};
    Progress log;
    const auto outcome = RunTask(Make<edit_logic::ExtractTaskIpml>(&record), &log);
    ASSERT_EQ(outcome.code, 0u) << outcome.failure.code;
    const fs::path written = out / c.name;
    ExpectPagesOf(written.string(), source, c.expected);
    ASSERT_EQ(log.texts.size(), 2u);
    // The first text already holds the final path, so the free name has to be settled before
    // anything is announced.
    EXPECT_EQ(log.texts[0], L"Extracting pages to " + W(written) + L"...");
    EXPECT_EQ(log.texts[1], L"Pages have been extracted and saved as");
    ASSERT_EQ(log.actions.size(), 1u);
    // The action is compared as a whole, blanks and line ends included. The display name is the
    // bare file name, while title and path hold the full path.
    EXPECT_EQ(log.actions[0], L"{\n    \"ActionName\" : \"DocumentOpen\",\n    \"ActionDisplayName\" : \"" +
                                  W(c.name) + L"\",\n    \"ActionTitle\" : \"" + W(written) +
                                  L"\",\n    \"ActionParams\" : {\n        \"path\" : \"" + W(written) +
                                  L"\"\n    }\n}\n");
  }
  EXPECT_FALSE(Modified(doc.get()));
}

// With a user interface in the process the new file is asked to be opened,
// by its path, after it was written.
TEST(Extract, TheNewFileIsHandedToTheUserInterface) {
  const char* const kModule = "../tests/fixtures/edit-logic-recording-ui.so";
  ASSERT_EQ(ServiceProviderRegService("UIService", "RecordingUIService", kModule, "single", 0), 0);
  // The module is opened here as well, by its full path, because the test has to reach a function
  // the service interface does not offer.
  void* module = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/edit-logic-recording-ui.so").c_str(), RTLD_NOW);
  ASSERT_TRUE(module) << dlerror();
  const auto recorded = reinterpret_cast<const char* (*)()>(dlsym(module, "recorded_ui_requests"));
  ASSERT_TRUE(recorded);
  const fs::path folder = Folder("extract-ui");
  const std::string source = Source(folder, "report.pdf");
  Titled doc(source, L"");
  const std::wstring text = W(folder);
  uint32_t pages[] = {4};
  _BLExtractPagesTaskCtx record{doc.get(), pages, 1, text.c_str()};
  Progress log;
  recorded();
  const auto outcome = RunTask(Make<edit_logic::ExtractTaskIpml>(&record), &log);
  const std::string requests = recorded();
  // The service is taken out again before the results are compared, so that the tests after this
  // one run without a user interface.
  ServiceProviderUnregService("UIService", "RecordingUIService", kModule, "single");
  EXPECT_EQ(outcome.code, 0u);
  const std::string written = (folder / "report.pdf_extract.pdf").string();
  // The record begins with the full path and the file name, and a single entry in the whole text
  // shows that one request was made.
  EXPECT_EQ(requests, written + "|report.pdf_extract.pdf|0|0|||1;");
  ExpectPagesOf(written, source, {5});
  // The requests were copied into a std::string, so nothing that belongs to the module is used
  // after it is closed.
  dlclose(module);
}

TEST(Extract, TheActionEscapesWhatJsonMust) {
  EXPECT_EQ(pt::OpenDocumentAction(L"/a \"q\"\\\u00e9.pdf"),
            L"{\n    \"ActionName\" : \"DocumentOpen\",\n    \"ActionDisplayName\" : \"a \\\"q\\\"\\\\\\u00e9.pdf\",\n"
            L"    \"ActionTitle\" : \"/a \\\"q\\\"\\\\\\u00e9.pdf\",\n    \"ActionParams\" : {\n"
            L"        \"path\" : \"/a \\\"q\\\"\\\\\\u00e9.pdf\"\n    }\n}\n");
}

// ---------------------------------------------------------------------------
// Split by page lists

TEST(SplitByLists, OneFilePerSurvivingList) {
  const fs::path folder = Folder("lists");
  const std::string source = Source(folder, "Report.pdf");
  const fs::path out = folder / "out";
  fs::create_directories(out);
  Titled doc(source, L"");
  const std::wstring outText = W(out);
  // The document has ten pages, so 10 and 99 are both past the end and that list drops out whole.
  // The list after it takes number 3, with no gap. From {3, 0, 3, 12} only 12 is dropped, which
  // leaves pages 4, 1 and 4.
  uint32_t a[] = {0, 1}, b[] = {2}, beyond[] = {10, 99}, c[] = {3, 0, 3, 12};
  const _PDPageRange ranges[] = {{a, 2}, {b, 1}, {beyond, 2}, {c, 4}};
  _BLSplitDocumentByRangeTaskCtx record{doc.get(), ranges, 4, 1, outText.c_str()};
  Progress log;
  ASSERT_EQ(RunTask(Make<edit_logic::SplitDocumentByRangeTaskIpml>(&record), &log).code, 0u);
  ExpectPagesOf((out / "Report_split_1.pdf").string(), source, {1, 2});
  ExpectPagesOf((out / "Report_split_2.pdf").string(), source, {3});
  ExpectPagesOf((out / "Report_split_3.pdf").string(), source, {4, 1, 4});
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Report_split_1.pdf", "Report_split_2.pdf", "Report_split_3.pdf"}));

  // No list survives: nothing is written, the texts still come.
  const fs::path empty = Folder("lists-empty");
  const std::wstring emptyText = W(empty);
  // Pointing at the third range with a count of 1 passes the dropped list alone.
  _BLSplitDocumentByRangeTaskCtx dropped{doc.get(), &ranges[2], 1, 7, emptyText.c_str()};
  Progress quiet;
  // A run that has nothing to write is still a success here. The extract task differs: with no
  // page left it answers with the argument code.
  ASSERT_EQ(RunTask(Make<edit_logic::SplitDocumentByRangeTaskIpml>(&dropped), &quiet).code, 0u);
  EXPECT_TRUE(FilesIn(empty).empty());
  EXPECT_EQ(quiet.texts, (std::vector<std::wstring>{L"Splitting pages to " + emptyText + L"...",
                                                    L"Pages have been splitted."}));
}

// ---------------------------------------------------------------------------
// What a sender can get wrong

TEST(TaskBadInput, NoDocumentNullOutAndCancelWriteNothing) {
  const fs::path folder = Folder("bad-records");
  const std::wstring text = W(folder);
  Progress log;
  // The tasks can be made from a null record, as Make checks. Their runs then have to answer with
  // the code for a missing document and not read through the null pointer.
  for (const auto& task : {Make<edit_logic::SplitTaskIpml>(nullptr), Make<edit_logic::ExtractTaskIpml>(nullptr),
                           Make<edit_logic::SplitDocumentByRangeTaskIpml>(nullptr),
                           Make<edit_logic::ExtractImagesTaskIpml>(nullptr)}) {
    EXPECT_EQ(RunTask(task, &log).code, kNoDocument);
  }
  // The list is null while its count says 3, so the missing document has to be noticed before the
  // pages are read.
  _BLExtractPagesTaskCtx noDocument{nullptr, nullptr, 3, text.c_str()};
  EXPECT_EQ(RunTask(Make<edit_logic::ExtractTaskIpml>(&noDocument), &log).code, kNoDocument);

  const std::string source = Source(folder, "closed.pdf");
  // The document is held by pointer so that it can be closed in the middle of the test.
  auto doc = std::make_unique<Titled>(source, L"");
  uint32_t pages[] = {0};
  _BLExtractPagesTaskCtx record{doc->get(), pages, 1, text.c_str()};
  // Both tasks are made while the document is open. One is cancelled before it runs, the other
  // runs only after the document was closed, so the task must look for the document at run time.
  const auto closed = Make<edit_logic::ExtractTaskIpml>(&record);
  const auto cancelled = Make<edit_logic::ExtractTaskIpml>(&record);
  cancelled->Cancel();
  EXPECT_EQ(RunTask(cancelled, &log).code, kCancelled);
  doc.reset();
  EXPECT_EQ(RunTask(closed, &log).code, kNoDocument);
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"closed.pdf"});
  // None of these runs got as far as its first text, so a refused task announces nothing.
  EXPECT_TRUE(log.texts.empty());

  // Every index past the last page: nothing to insert, nothing written.
  Titled open(source, L"");
  // 4294967295 is the largest 32-bit index: one added to it would wrap to 0 and could pass a
  // careless range test.
  uint32_t beyond[] = {10, 4294967295u};
  _BLExtractPagesTaskCtx none{open.get(), beyond, 2, text.c_str()};
  const auto empty = RunTask(Make<edit_logic::ExtractTaskIpml>(&none), &log);
  // The run raises kInvalidArgument, while the task keeps its own code for a bad argument. Both
  // sides are checked, since a caller may look at either.
  EXPECT_EQ(empty.failure.code, SOResult::kInvalidArgument);
  EXPECT_EQ(empty.code, kBadArgument);
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"closed.pdf"});

  // Without a place for the new task the call must raise an error at once. The four task types are
  // checked because each has its own factory type.
  const Ptr<TaskFactory> factories[] = {FactoryOf<edit_logic::SplitTaskIpml>(), FactoryOf<edit_logic::ExtractTaskIpml>(),
                                        FactoryOf<edit_logic::SplitDocumentByRangeTaskIpml>(),
                                        FactoryOf<edit_logic::ExtractImagesTaskIpml>()};
  for (const auto& f : factories)
    EXPECT_EQ(FailureOf([&] { f->CreateTask(SL::kNoAtom, nullptr, nullptr); }).code, SOResult::kInvalidArgument);
}

TEST(TaskBadInput, AFolderThatIsAFileOrLiesUnderOne) {
  const fs::path folder = Folder("bad-folder");
  const std::string source = Source(folder, "report.pdf");
  Titled doc(source, L"");
  const fs::path file = folder / "plain-file";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the task meets it.
  std::ofstream(file) << "x";
  const std::wstring asFolder = W(file), under = W(file / "sub");
  Progress log;
  _BLSplitDocumentTaskCtx split{doc.get(), 3, 1, asFolder.c_str()};
  const auto splitOutcome = RunTask(Make<edit_logic::SplitTaskIpml>(&split), &log);
  EXPECT_NE(splitOutcome.failure.code, -1);
  EXPECT_EQ(splitOutcome.failure.message, L"Save document failed.");
  // Here the task's code is the very code that was raised, whatever the failed save reported.
  EXPECT_EQ(splitOutcome.code, static_cast<uint32_t>(splitOutcome.failure.code));

  uint32_t pages[] = {0};
  _BLExtractPagesTaskCtx extract{doc.get(), pages, 1, under.c_str()};
  const auto task = Make<edit_logic::ExtractTaskIpml>(&extract);
  const auto controller = Controller::Make(&log);
  // Execute is called directly because RunTask would catch this exception and keep only
  // kOtherKind. The type matters here: creating a folder below a plain file fails in
  // std::filesystem.
  EXPECT_THROW(task->Execute(controller.get()), fs::filesystem_error);
  // Neither run may leave a partial file or a new folder behind.
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"plain-file", "report.pdf"}));
  EXPECT_FALSE(Modified(doc.get()));
}

TEST(TaskBadInput, ATitleInAFileNameIsMadeSafe) {
  // A slash or a control character becomes "_". An empty title, "." and ".." become "Document",
  // since none of them can name a file. The stem loses only a final ".pdf", so "a.b.pdf" gives
  // "a.b" and ".hidden" stays whole.
  struct Case {
    std::wstring title, safe, stem;
  } cases[] = {
      {L"report.pdf", L"report.pdf", L"report"}, {L"a.b.pdf", L"a.b.pdf", L"a.b"},
      {L"../x", L".._x", L".._x"},               {L"a/b", L"a_b", L"a_b"},
      {L"", L"Document", L"Document"},          {L".", L"Document", L"Document"},
      {L"..", L"Document", L"Document"},        {L"new\nline\x7f", L"new_line_", L"new_line_"},
      {L".hidden", L".hidden", L".hidden"},      {L"Untitled", L"Untitled", L"Untitled"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pt::SafeFileTitle(c.title), c.safe);
    EXPECT_EQ(pt::TitleStem(pt::SafeFileTitle(c.title)), c.stem);
  }
}

// A title given at opening names the files inside the chosen folder only.
TEST(TaskBadInput, TitlesCannotLeaveTheFolder) {
  struct Case {
    std::wstring title;
    std::string extracted, split;
  } cases[] = {
      {L"../x", ".._x_extract.pdf", ".._x_split_1.pdf"},
      {L"a/b.pdf", "a_b.pdf_extract.pdf", "a_b_split_1.pdf"},
      {L"..", "Document_extract.pdf", "Document_split_1.pdf"},
      {L"tab\there", "tab_here_extract.pdf", "tab_here_split_1.pdf"},
  };
  const fs::path folder = Folder("titles");
  const std::string source = Source(folder, "source.pdf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extracted);
    const fs::path out = folder / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::wstring outText = W(out);
    // The same file is opened under each title, so the names written come from the title and not
    // from the path.
    Titled doc(source, c.title);
    uint32_t pages[] = {1};
    _BLExtractPagesTaskCtx extract{doc.get(), pages, 1, outText.c_str()};
    // A part size of ten puts the whole document in one part, so each title gives exactly two
    // files.
    _BLSplitDocumentTaskCtx split{doc.get(), kTen, 1, outText.c_str()};
    Progress log;
    ASSERT_EQ(RunTask(Make<edit_logic::ExtractTaskIpml>(&extract), &log).code, 0u);
    ASSERT_EQ(RunTask(Make<edit_logic::SplitTaskIpml>(&split), &log).code, 0u);
    auto expected = std::vector<std::string>{c.extracted, c.split};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(out), expected);
    // The folder above is listed too. A "../x" taken literally would have put its files here,
    // beside "source.pdf".
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"out", "source.pdf"}));
  }
}

TEST(TaskRegistry, TheTasksAreMadeByName) {
  const auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  ASSERT_TRUE(repository);
  using Item = _AutoReg::FactoryItem<_AutoReg_Task::Registrator>;
  // Registration is run by hand so that the repository knows the names used below. The matching
  // call after the loop takes them out again.
  _AutoReg::Runtime<_AutoReg_Task::Registrator>::_Do(&Item::Register, false, true);
  const fs::path folder = Folder("by-name");
  const std::string source = Source(folder, "named.pdf");
  Titled doc(source, L"");
  const std::wstring text = W(folder);
  uint32_t pages[] = {2};
  _BLExtractPagesTaskCtx extract{doc.get(), pages, 1, text.c_str()};
  _BLSplitDocumentTaskCtx split{doc.get(), 5, 1, text.c_str()};
  // The range and the extract record share one array, so both write page 3 alone.
  const _PDPageRange range{pages, 1};
  _BLSplitDocumentByRangeTaskCtx lists{doc.get(), &range, 1, 9, text.c_str()};
  const std::pair<const char*, void*> named[] = {
      {"ExtractPagesTask", &extract}, {"SplitDocumentTask", &split}, {"SplitDocumentByRangeTask", &lists}};
  for (const auto& [name, record] : named) {
    Task* raw = nullptr;
    // The name and the record must belong together, because the repository sees only a void
    // pointer and cannot tell a mismatch.
    EXPECT_EQ(repository->CreateTask(SL::AtomOf(name), record, &raw), SOResult::kOk) << name;
    const auto task = Ptr<Task>::Attach(raw);
    ASSERT_TRUE(task) << name;
    Progress log;
    EXPECT_EQ(RunTask(task, &log).code, 0u) << name;
  }
  _AutoReg::Runtime<_AutoReg_Task::Registrator>::_Do(&Item::Unregister, true, false);
  // Ten pages in parts of 5 give numbers 1 and 2, and the single list starts at 9. The different
  // first numbers keep the two splits from writing over each other in the shared folder.
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"named.pdf", "named.pdf_extract.pdf", "named_split_1.pdf",
                                                       "named_split_2.pdf", "named_split_9.pdf"}));
}

// ---------------------------------------------------------------------------
// Extract images

// Least likeness of a lossy file to its source, in dB; the same colours
// read back exactly show as kIdentical.
constexpr double kJpegLeast = 35.0;
// In these terms 35 dB is an average error of about 4.5 steps out of 255 per channel, and 28 dB
// one of about 10.
constexpr double kReducedGifLeast = 28.0;
constexpr double kIdentical = 99.0;
// A GIF colour table holds at most 256 entries. A picture with no more colours than that can be
// kept exactly; one with more has to be reduced.
constexpr size_t kGifColours = 256;

// The pixels of an image file as ImageMagick reads them: size and RGBA bytes.
struct Pixels {
  int width = 0, height = 0;
  std::string rgba;
};
Pixels PixelsOf(const fs::path& file) {
  Pixels p;
  std::istringstream size(Tool({"identify", "-format", "%w %h", file.string()}));
  size >> p.width >> p.height;
  // The output is raw: four bytes for each pixel, row after row, with no header. That is why the
  // loops below step by 4.
  p.rgba = Tool({"convert", file.string(), "-depth", "8", "rgba:-"});
  return p;
}
std::string SizeOf(const Pixels& p) { return std::to_string(p.width) + "x" + std::to_string(p.height); }

// Colour channels only: a decoded image with a soft mask stays opaque.
double Psnr(const Pixels& a, const Pixels& b) {
  double squares = 0;
  size_t n = 0;
  // The loop ends with the shorter picture, so a difference in size does not show here. The test
  // compares the sizes first.
  for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
    for (size_t c = 0; c < 3; ++c, ++n) {
      // The cast matters: where char is signed, a byte of 200 would otherwise count as -56.
      const double d = double(uint8_t(a.rgba[i + c])) - double(uint8_t(b.rgba[i + c]));
      squares += d * d;
    }
  // No pixels gives 0, which fails every threshold, so an unreadable file cannot pass. Equal
  // pictures would divide by zero and get kIdentical instead. An error of 1 in each channel gives
  // about 48 dB.
  if (n == 0) return 0;
  return squares == 0 ? kIdentical : 10.0 * std::log10(255.0 * 255.0 * double(n) / squares);
}
size_t Colours(const Pixels& p) {
  std::set<std::string> seen;
  // Three of the four bytes form the key, so pixels that differ only in alpha count as one colour.
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) seen.insert(p.rgba.substr(i, 3));
  return seen.size();
}

// pdfimages' rows of a page: "WxH" of each image, smask rows left out.
std::vector<std::string> ImageRows(const std::string& pdf, unsigned page) {
  const std::string n = std::to_string(page);
  std::istringstream lines(Tool({"pdfimages", "-f", n, "-l", n, "-list", pdf}));
  std::vector<std::string> rows;
  std::string line;
  for (int k = 0; std::getline(lines, line); ++k) {
    if (k < 2) continue;
    std::istringstream f(line);
    std::string pg, num, type, width, height;
    f >> pg >> num >> type >> width >> height;
    // A soft mask has a row of its own in the tool's list but is no picture of its own in the
    // output.
    if (type == "image") rows.push_back(width + "x" + height);
  }
  return rows;
}

const char* const kFormImage = "5x7";

TEST(ExtractImages, EveryImageOfThePagesInReverseDrawingOrderInEachFormat) {
  const std::string source = Fixture("images.pdf");
  const fs::path reference = Folder("images-reference");
  Tool({"pdfimages", "-f", "1", "-l", "3", "-png", source, (reference / "img").string()});
  // Looking up by size works only while each picture to be compared has a size of its own in the
  // fixture. emplace keeps the first of two equal sizes and would hide the second.
  std::map<std::string, Pixels> twins;  // by size
  for (const auto& name : FilesIn(reference)) {
    Pixels p = PixelsOf(reference / name);
    twins.emplace(SizeOf(p), std::move(p));
  }
  // Image 1 is the one drawn last; the form's image is not written.
  const std::vector<std::vector<std::string>> expected = {{"12x12", "20x10"}, {"16x16"}, {"4x3", "16x8"}, {}};
  for (unsigned page = 1; page <= expected.size(); ++page) {
    auto rows = ImageRows(source, page);
    // pdfimages also lists the image inside the form. It is known by its size alone, so no other
    // image of these pages may be 5x7.
    rows.erase(std::remove(rows.begin(), rows.end(), kFormImage), rows.end());
    // This ties the written table to what another program finds in the file, so a changed fixture
    // fails here and not as a puzzling mismatch later.
    ASSERT_EQ(rows.size(), expected[page - 1].size()) << "page " << page;
  }

  struct Case {
    BLImageFormat format;
    const char* extension;
    // PNG, BMP and TIFF must give back each pixel. JPEG only has to come close. For GIF it depends
    // on the picture, so that choice is made for each image in the loop.
    enum { kExact, kLossy, kPalette } compare;
  } cases[] = {{BLImageFormat_PNG, "png", Case::kExact}, {BLImageFormat_JPEG, "jpeg", Case::kLossy},
               {BLImageFormat_GIF, "gif", Case::kPalette}, {BLImageFormat_BMP, "bmp", Case::kExact},
               {BLImageFormat_TIFF, "tiff", Case::kExact}};
  Titled doc(source, L"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const fs::path out = Folder(std::string("images-") + c.extension);
    const std::wstring outText = W(out);
    uint32_t pages[] = {0, 1, 2, 3};
    _BLExtractImagesTaskCtx record{doc.get(), pages, 4, outText.c_str(), c.format, false};
    Progress log;
    const auto outcome = RunTask(Make<edit_logic::ExtractImagesTaskIpml>(&record), &log);
    ASSERT_EQ(outcome.code, 0u) << outcome.failure.code << " " << conv::details::w2utf_conv(outcome.failure.message).str();
    std::vector<std::string> names;
    // Image numbers start again at 1 on each page. Page 4 has an empty row in the table and so
    // adds no name.
    for (size_t page = 0; page < expected.size(); ++page) {
      for (size_t k = 0; k < expected[page].size(); ++k) {
        const std::string name = "Page_" + std::to_string(page + 1) + "_Image_" + std::to_string(k + 1) + "." + c.extension;
        names.push_back(name);
        const Pixels mine = PixelsOf(out / name);
        ASSERT_EQ(SizeOf(mine), expected[page][k]) << name;
        // at() raises an exception for an unknown size instead of adding an empty picture to
        // compare with.
        const Pixels& twin = twins.at(SizeOf(mine));
        // The exact branch also takes a GIF whose source has at most 256 colours. Other GIFs fall
        // to the lower of the two limits.
        if (c.compare == Case::kExact || (c.compare == Case::kPalette && Colours(twin) <= kGifColours)) {
          EXPECT_EQ(Psnr(mine, twin), kIdentical) << name;
        } else {
          EXPECT_GE(Psnr(mine, twin), c.compare == Case::kLossy ? kJpegLeast : kReducedGifLeast) << name;
        }
      }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FilesIn(out), names);
    EXPECT_EQ(log.texts, (std::vector<std::wstring>{L"Extracting images to " + outText + L"...",
                                                    L"Images have been extracted and saved"}));
  }
  EXPECT_FALSE(Modified(doc.get()));
}

// A page listed twice writes its names twice; an index past the last page
// is dropped and not counted; a format past the table writes png.
TEST(ExtractImages, RepeatsDroppedPagesAndAnUnknownFormat) {
  Titled doc(Fixture("images.pdf"), L"");
  const fs::path out = Folder("images-repeats");
  const std::wstring outText = W(out);
  constexpr BLImageFormat kUnknown = 7;
  // Index 2 is page 3, listed twice, and 6 lies past the end. The second pass writes over the
  // files of the first, so two files remain.
  uint32_t pages[] = {2, 2, 6};
  _BLExtractImagesTaskCtx record{doc.get(), pages, 3, outText.c_str(), kUnknown, false};
  Progress log;
  ASSERT_EQ(RunTask(Make<edit_logic::ExtractImagesTaskIpml>(&record), &log).code, 0u);
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Page_3_Image_1.png", "Page_3_Image_2.png"}));
  // Two pages count, so the steps are 0 and 50. Had the dropped one been counted, the second value
  // would be about 33.
  EXPECT_EQ(log.values, (std::vector<float>{0.0f, 50.0f}));
}

// The recording launcher first on PATH writes what it was asked to open.
class RecordingLauncher {
 public:
  // bin_ is declared before record_ and so is built first, which record_ needs. The folder is
  // emptied for each launcher, so no record of an earlier one is left.
  RecordingLauncher() : bin_(Folder("launcher")), record_(bin_ / "opened.txt") {
    const fs::path script = bin_ / "xdg-open";
    // The script writes to a ".part" file and then renames it. The record appears only when
    // complete, so Opened cannot read half a path. printf adds no line end, so the text equals the
    // path exactly.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record_.string() << ".part' && mv '"
                          << record_.string() << ".part' '" << record_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The old value is copied before setenv runs, because the pointer from getenv may no longer
    // hold after the variable is changed.
    saved_ = path ? path : "";
    setenv("PATH", (bin_.string() + ":" + saved_).c_str(), 1);
  }
  // PATH goes back to its old value, so the tests that follow find the real programs first again.
  ~RecordingLauncher() { setenv("PATH", saved_.c_str(), 1); }
  // What it opened, waiting a while for the launch; empty when nothing was.
  std::string Opened(int waits) const {
    constexpr auto kStep = std::chrono::milliseconds(50);
    // The launch may still be under way when the task returns, so the record is polled every 50
    // ms: 100 waits are at most 5 seconds, 10 at most half a second.
    for (int i = 0; i < waits && !fs::exists(record_); ++i) std::this_thread::sleep_for(kStep);
    // A missing record simply reads as empty, which is the answer for nothing opened.
    std::ifstream in(record_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path bin_, record_;
  std::string saved_;
};

TEST(ExtractImages, TheFolderIsOpenedOnlyWhenImagesWereFound) {
  // The long wait ends as soon as the record appears. The short one is used where nothing should
  // come, and there it always runs its full length.
  constexpr int kLongWait = 100, kShortWait = 10;
  Titled doc(Fixture("images.pdf"), L"");
  {
    // Each part has its own launcher in its own block, so the first is gone and PATH restored
    // before the second starts.
    RecordingLauncher launcher;
    const fs::path out = Folder("images-open") / "made" / "here";
    const std::wstring outText = W(out);
    uint32_t pages[] = {1};
    _BLExtractImagesTaskCtx record{doc.get(), pages, 1, outText.c_str(), BLImageFormat_GIF, true};
    Progress log;
    ASSERT_EQ(RunTask(Make<edit_logic::ExtractImagesTaskIpml>(&record), &log).code, 0u);
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"Page_2_Image_1.gif"});
    EXPECT_EQ(launcher.Opened(kLongWait), out.string());
  }
  {
    // No image: the folder is made all the same, the message flag raised,
    // and nothing opened.
    RecordingLauncher launcher;
    const fs::path out = Folder("images-none") / "missing";
    const std::wstring outText = W(out);
    uint32_t pages[] = {3};
    _BLExtractImagesTaskCtx record{doc.get(), pages, 1, outText.c_str(), BLImageFormat_PNG, true};
    Progress log;
    ASSERT_EQ(RunTask(Make<edit_logic::ExtractImagesTaskIpml>(&record), &log).code, 0u);
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(FilesIn(out).empty());
    // Only the opening text comes. The closing one, which speaks of saved images, must not appear
    // when there were none.
    EXPECT_EQ(log.texts, std::vector<std::wstring>{L"Extracting images to " + outText + L"..."});
    EXPECT_NE(std::find(log.states.begin(), log.states.end(), "64+"), log.states.end());
    EXPECT_EQ(launcher.Opened(kShortWait), "");
  }
}

// A picture the decoder cannot give is skipped without a number, damaged
// data gives what the decoder makes of it, and the run goes on; a file that
// cannot be written ends the run, and the files before it stay.
TEST(ExtractImages, UndecodableImagesAndAWriteFailure) {
  Titled doc(Fixture("images.pdf"), L"");
  const fs::path out = Folder("images-bad");
  const std::wstring outText = W(out);
  // Page 6 gives no file, page 5 one and page 2 one. The run starts with the page that yields
  // nothing, so the two files show that it went on.
  uint32_t pages[] = {5, 4, 1};
  _BLExtractImagesTaskCtx record{doc.get(), pages, 3, outText.c_str(), BLImageFormat_PNG, false};
  Progress log;
  const auto outcome = RunTask(Make<edit_logic::ExtractImagesTaskIpml>(&record), &log);
  EXPECT_EQ(outcome.code, 0u);
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Page_2_Image_1.png", "Page_5_Image_1.png"}));
  EXPECT_EQ(log.texts.back(), L"Images have been extracted and saved");

  const fs::path blocked = Folder("images-blocked");
  // A folder already stands where the second image of page 1 should go, so that write has to fail
  // whatever rights the test runs with.
  fs::create_directories(blocked / "Page_1_Image_2.png");
  const std::wstring blockedText = W(blocked);
  // Page 2 is written first, then image 1 of page 1, and image 2 meets the folder. Page 3 comes
  // after the failure, so none of its files may exist.
  uint32_t order[] = {1, 0, 2};
  _BLExtractImagesTaskCtx second{doc.get(), order, 3, blockedText.c_str(), BLImageFormat_PNG, false};
  const auto failed = RunTask(Make<edit_logic::ExtractImagesTaskIpml>(&second), &log);
  EXPECT_GT(failed.failure.code, 0);
  // The task keeps the code of the error it raised, so the sender sees the same number either way.
  EXPECT_EQ(failed.code, static_cast<uint32_t>(failed.failure.code));
  EXPECT_EQ(FilesIn(blocked), (std::vector<std::string>{"Page_1_Image_1.png", "Page_1_Image_2.png", "Page_2_Image_1.png"}));
  // The name in the list is still the folder made above; the failed write neither replaced nor
  // removed it.
  EXPECT_TRUE(fs::is_directory(blocked / "Page_1_Image_2.png"));
}

}  // namespace
}  // namespace elt

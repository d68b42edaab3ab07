/*
 * Runs edit commands against the real document library on behalf of the tests. It writes small PDF
 * files, opens them through the document manager, finds positions, text and blocks in them, and
 * runs commands by name with a record. An opened document gathers the page change reports it
 * receives until they are taken. A recording table replaces the global write table with a copy
 * whose chosen entries log their names and then call the original; the log, the copy and the
 * original pointer are shared by the whole program. The main function registers the commands
 * before the tests run and unregisters them afterwards.
 */
#include "MinimalPdf.h"
#include "CommandTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cmath>
#include <map>
#include <utility>

#include "DriverStartup.h"
#include "RunTool.h"
#include "ZUVI/Wrappers.h"
#include "bl/DocManager.h"
#include "caret_commands.h"
#include "commands-manager/CommandsStack.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/SL/Geometry.h"

extern char** environ;

namespace elt {

namespace {

using TextBlockW = ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits>;

// A static inside a function is built on first use, so the log does not depend on the order in
// which globals are initialised.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The table that was in place before the swap. Spies call through it, so it has to be set before
// any of them is installed.
void** g_original = nullptr;

// A slot that logs its name, then calls the model's function.
template <int Slot, class Proc>
struct Spy;
// Splitting the function pointer type into result and arguments gives Call the exact signature of
// the slot it replaces. The slot number makes each instance separate, even where two functions
// share a type.
template <int Slot, class R, class... A>
struct Spy<Slot, R (*)(A...)> {
  static const char* name;
  static R Call(A... args) {
    // Logged before the call, so a function that throws is still recorded, and an outer call
    // stands ahead of those it makes through the table.
    Log().push_back(name);
    return reinterpret_cast<R (*)(A...)>(g_original[Slot])(args...);
  }
};
template <int Slot, class R, class... A>
const char* Spy<Slot, R (*)(A...)>::name = "";

// Builds one entry from a function name: PDETextBlockSetSize gives PDETextBlockSetSize_Slot, the
// matching _Proc type and the text "PDETextBlockSetSize". A misspelt name therefore does not
// compile.
#define ELT_SPY(Name) {Name##_Slot, #Name, reinterpret_cast<void*>(&Spy<Name##_Slot, Name##_Proc>::Call), \
                       &Spy<Name##_Slot, Name##_Proc>::name}

// Erases the type of a spy so that all fit in one array; nameSlot lets the recorder fill in the
// static name without knowing the template arguments.
struct SpyEntry {
  int slot;
  const char* name;
  void* call;
  const char** nameSlot;
};

// Calls to functions not listed here go straight to the model and never show up in the log. To
// watch another function, add it here.
const SpyEntry kSpies[] = {
    ELT_SPY(PDETextBlockSetPosition),          ELT_SPY(PDETextBlockSetSize),
    ELT_SPY(PDETextBlockScaleToSize),          ELT_SPY(PDETextBlockSetRotate),
    ELT_SPY(PDETextBlockSetReflected),         ELT_SPY(PDETextBlockUpdateLayout),
    ELT_SPY(PDETextCreateInsertCharCommand),   ELT_SPY(PDETextCreateInsertTextCommand),
    ELT_SPY(PDETextCreateDeleteRangeCommand),  ELT_SPY(PDETextCreateReplaceTextCommand),
    ELT_SPY(PDETextCreateChangeFontStyleCommand), ELT_SPY(PDETextCreateMergeTextBlocksCommand),
    ELT_SPY(PDETextCreateNewTextBlockCommand), ELT_SPY(PDETextCreateDeleteTextBlockCommand),
    ELT_SPY(PDETextCommandDo),                 ELT_SPY(PDETextCommandUndo),
};

// Backs the installed table while a recorder lives, so it must not be resized or cleared during
// that time.
std::vector<void*> g_copy;

}  // namespace

std::string Fixture(const std::string& name) { return std::string(ORLO_SOURCE_DIR) + "/App/src/edit-logic/tests/data/" + name; }

std::string WritePdf(const std::string& name, const std::vector<std::string>& objects) {
  const std::string pdf = testpdf::MinimalPdf(objects);
  const std::string path = ::testing::TempDir() + name;
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned. An existing file of the same name is overwritten.
  std::ofstream(path, std::ios::binary) << pdf;
  return path;
}

// Length counts the data alone, without the line break before endstream: "ab" gives 2.
std::string Stream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A file of `count` pages, each showing "Page N".
std::string ManyPages(int count) {
  // Object numbers are positions in this list counted from 1: the catalog is 1, the page tree 2
  // and the font 3. The tree stays empty until the page numbers are known.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < count; ++i) {
    // The first page finds three objects and becomes 4 with its content as 5; the next pair is 6
    // and 7. The content must be pushed right after its page for page + 1 to hold.
    const int page = static_cast<int>(objects.size()) + 1;
    const std::string content = "BT /F1 12 Tf 40 700 Td (Page " + std::to_string(i) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back(Stream("", content));
    kids += std::to_string(page) + " 0 R ";
  }
  // For two pages the list of kids reads "4 0 R 6 0 R ".
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return WritePdf("edit-logic-many-pages-" + std::to_string(count) + ".pdf", objects);
}

// Adds to what out already holds instead of replacing it.
int Run(const std::vector<std::string>& argv, std::string* out) {
  std::string printed;
  const int status = orlo_test::RunArgv(argv, &printed, orlo_test::Streams::OutputOnly);
  out->append(printed);
  return status;
}

OpenedDocument::OpenedDocument(const std::string& path) {
  auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
  if (!manager) throw std::runtime_error("no document manager");
  const std::wstring wide = conv::details::utf2w_conv(path).str();
  BLDocument* raw = nullptr;
  uint32_t id = 0;
  // The context only points at the path, the document pointer and the id, so these locals have to
  // outlive the call.
  const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), L"", BLDocOpen_NoProgress | BLDocOpen_NoRecent,
                                           nullptr, nullptr, &raw, &id};
  manager->OpenDocumentEx(&ctx);
  document_ = Ptr<BLDocument>::Attach(raw);
  // The callback captures this, so the object has to stay at its address for as long as the
  // subscription lasts.
  subscriptions_ += document_->SubscribeEvent_OnPageContentChanged(
      [this](unsigned page, const SLRectF* rects, unsigned long count) {
        reports_.push_back(Report{page, std::vector<SLRectF>(rects, rects + count)});
      });
}

OpenedDocument::~OpenedDocument() {
  // Dropped before the document is closed, so that closing cannot add to the reports of an object
  // being destroyed.
  subscriptions_ = SOEvent::Subscriptions();
  try {
    if (auto manager = SP::GetServiceAs<BLDocManager>("DocManager")) manager->CloseDocument(false, document_.get());
  } catch (const ServiceObjectException&) {
  }
}

_PDDocRec* OpenedDocument::pd() const {
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  return doc;
}

ZUVI::Page OpenedDocument::Page(unsigned page) const {
  _PDPageRec* raw = nullptr;
  document_->GetPage(page, &raw);
  return ZUVI::Page(raw, true);
}

// Steps n characters from the start of the page without checking for its end, so callers keep n
// within the text. An n equal to the length of the text gives the position after the last
// character.
ZUVI::CharIterator OpenedDocument::At(unsigned page, int n) const {
  ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateBeginPage(Page(page).get());
  for (int k = 0; k < n; ++k) ++it;
  return it;
}

// The end position is excluded, and a page without text gives an empty string.
std::wstring OpenedDocument::Text(unsigned page) const {
  const ZUVI::Page p = Page(page);
  std::wstring text;
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(p.get());
  for (ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateBeginPage(p.get()); it < end; ++it)
    text += static_cast<wchar_t>(*it);
  return text;
}

bool OpenedDocument::PageModified(unsigned page) const {
  uint8_t flag = 0;
  ZUVI_DOC(PDPageIsModified)(Page(page).get(), &flag);
  return flag != 0;
}

int OpenedDocument::TextBlocks(unsigned page) const {
  int32_t n = 0;
  ZUVI_READ(PDPageGetNumTextBlocks)(Page(page).get(), &n);
  return n;
}

// An index without a block gives the zero rectangle, which IsZero recognises.
SLRectF OpenedDocument::BlockBox(unsigned page, int block) const {
  _PDETextBlockRec* raw = nullptr;
  SLRectF box{};
  if (ZUVI_READ(PDPageGetTextBlock)(Page(page).get(), block, &raw) == PDResultOK) {
    const TextBlockW b(raw, true);
    ZUVI_READ(PDETextBlockGetBBox)(b.get(), &box);
  }
  return box;
}

unsigned OpenedDocument::UndoCount() const {
  unsigned undo = 0, redo = 0;
  document_->GetCommandsStackSize(&undo, &redo);
  return undo;
}

// The name picks the command, and the record must be the struct that command expects: a void
// pointer lets the compiler check nothing.
Ptr<ResultHolder> OpenedDocument::Do(const char* name, void* record) {
  ResultHolder* raw = nullptr;
  document_->Do(SL::AtomOf(name), record, &raw);
  return Ptr<ResultHolder>::Attach(raw);
}

std::vector<Report> OpenedDocument::TakeReports() { return std::exchange(reports_, {}); }

// The original is saved first and the copy installed last, once its spies and their names are in
// place. Only one recorder may live at a time: a second would save the spied copy as the original,
// and the spies would then call themselves.
RecordingWriteTable::RecordingWriteTable() {
  g_original = g_PDEWriteHFT;
  g_copy.assign(g_PDEWriteHFT, g_PDEWriteHFT + ZUVIPDEWriteSlotCount);
  for (const SpyEntry& s : kSpies) {
    *s.nameSlot = s.name;
    g_copy[s.slot] = s.call;
  }
  g_PDEWriteHFT = g_copy.data();
  // Drops whatever an earlier recorder left behind.
  Log().clear();
}

RecordingWriteTable::~RecordingWriteTable() { g_PDEWriteHFT = g_original; }

std::vector<std::string> RecordingWriteTable::Take() { return std::exchange(Log(), {}); }

// Leaves the log as it is, unlike Take.
int RecordingWriteTable::Count(const std::string& name) const {
  return static_cast<int>(std::count(Log().begin(), Log().end(), name));
}

std::string SaveCopy(OpenedDocument& doc, const std::string& name) {
  const std::string path = ::testing::TempDir() + "/" + name + ".pdf";
  const std::wstring wide = conv::details::utf2w_conv(path).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                   nullptr};
  // A code of -1 means the save threw nothing.
  EXPECT_EQ(FailureOf([&] { doc->Save(&params); }).code, -1) << name;
  std::string out;
  // Needs qpdf on the machine. It exits with 0 only when it finds neither errors nor warnings, so
  // a file that merely draws a warning fails too.
  EXPECT_EQ(Run({"qpdf", "--check", path}, &out), 0) << name << out;
  return path;
}

BLFontContext FontOf(const ZUVI::CharIterator& at) {
  // These defaults are what the caller gets if the read fills in nothing.
  PDFontInfo info{SL::kNoAtom, 0, 0};
  float size = 0;
  uint32_t color = 0;
  ZUVI_READ(PDECharIteratorGetFontInfo)(at.getHandle(), &info, &size, &color);
  return BLFontContext{info.familyAtom, static_cast<PDFontStyle>(info.style), static_cast<PDFontFormat>(info.fontType),
                       size, color};
}

// Compares exactly, with no tolerance and with the corners in the given order, so the same box
// with its corners swapped counts as different.
bool SameRect(const SLRectF& a, const SLRectF& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool Covers(const SLRectF& outer, const SLRectF& inner) {
  const SL::RectF o(outer), i(inner);
  // Taking the smaller and larger of each pair makes the order of corners irrelevant, and shared
  // edges count as covered: (0, 0, 10, 10) covers (10, 10, 5, 5).
  return std::min(o.x1, o.x2) <= std::min(i.x1, i.x2) && std::max(o.x1, o.x2) >= std::max(i.x1, i.x2) &&
         std::min(o.y1, o.y2) <= std::min(i.y1, i.y2) && std::max(o.y1, o.y2) >= std::max(i.y1, i.y2);
}

bool IsZero(const SLRectF& r) { return r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0; }

Placement PlacementOf(OpenedDocument& doc, unsigned page, int index) {
  _PDETextBlockRec* raw = nullptr;
  Placement p;
  // An index without a block returns the placement with its default values.
  if (ZUVI_READ(PDPageGetTextBlock)(doc.Page(page).get(), index, &raw) != PDResultOK) return p;
  const TextBlockHolder block(raw, true);
  ZUVI_READ(PDETextBlockGetPosition)(block.get(), &p.position);
  ZUVI_READ(PDETextBlockGetSize)(block.get(), &p.width, &p.height);
  ZUVI_READ(PDETextBlockGetRotate)(block.get(), &p.angle);
  uint8_t r = 0;
  ZUVI_READ(PDETextBlockIsReflected)(block.get(), &r);
  p.reflected = r != 0;
  return p;
}

}  // namespace elt

// The document library and the module's command list for the whole program.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return driver::RunWithDocumentLibrary("edit-logic-tests", [] {
    edit_logic::RegisterCommands();
    // The result is kept so that the commands can be unregistered before the function that runs
    // inside the library returns.
    const int status = RUN_ALL_TESTS();
    edit_logic::UnregisterCommands();
    return status;
  });
}

// LeakSanitizer looks this function up by its fixed name, hence the C linkage and default
// visibility; the used attribute keeps it although nothing here calls it. Leaks whose stack passes
// through fontconfig are then not reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// Typing into a long text block through a document's command stack: one
// "InsertChar" and its undo through BLDocument::Do at the start, the middle
// and the end of a block of 5,000 characters, and characters typed one by
// one into its middle through the text caret, in Helvetica and in an
// embedded subset of DejaVu Sans, and in Helvetica with the block's frame
// and handles painted after each character; and as the user types: each
// character an event the view hands to the text-edit tool, the view's
// selection then painting the page with the block's frame; and a long
// text of many lines pasted from the clipboard into the block's middle
// through the tool, the page painted after it (run from stage/bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DriverStartup.h"
#include "ZUVI/CharIterator.h"
#include "bl/DocManager.h"
#include "bl/TextCommands.h"
#include "Caret.h"
#include "EditLogicService.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "main-queue/MainQueue.h"
#include "graphics/internal/RenderTarget.h"
#include "TextEditSelection.h"
#include "caret_commands.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/atoms.h"

namespace {

constexpr int kBlockChars = 5000;
constexpr int kLineChars = 62;
constexpr int kLeading = 12;
// The page's size in points, and so in pixels at 72 dpi.
constexpr int kPageWidth = 612, kPageHeight = 842;

// One page whose text is lines of one block, kBlockChars characters in all.
std::string LongBlockPdf() {
  std::string content = "BT /F1 9 Tf " + std::to_string(kLeading) + " TL 20 800 Td\n";
  int written = 0;
  while (written < kBlockChars) {
    std::string line;
    while (static_cast<int>(line.size()) < kLineChars && written + static_cast<int>(line.size()) < kBlockChars)
      line += (line.size() % 6 == 5) ? ' ' : static_cast<char>('a' + line.size() % 26);
    written += static_cast<int>(line.size());
    content += "(" + line + ") Tj T*\n";
  }
  content += "ET";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
          "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  std::string pdf = "%PDF-1.7\n";
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t start = pdf.size();
  pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
  return pdf;
}

SODetails::BasicServiceObjectPtr<BLDocument> g_document;
uint32_t g_insertChar = SL::kNoAtom;

void TypeAndUndo(benchmark::State& state) {
  _PDDocRec* doc = nullptr;
  g_document->GetPDDoc(&doc);
  ZUVI::CharIterator at = ZUVI::CharIteratorFactory::CreateBeginDocument(doc);
  for (int64_t k = 0; k < state.range(0); ++k) ++at;
  for (auto _ : state) {
    InsertCharParams record{g_document, at, BLFontContext{SL::kNoAtom, 0, 0, 9.0f, 0xFF000000u}, L'x'};
    ResultHolder* holder = nullptr;
    g_document->Do(g_insertChar, &record, &holder);
    SODetails::BasicServiceObjectPtr<ResultHolder>::Attach(holder);
    g_document->Undo();
  }
}
BENCHMARK(TypeAndUndo)->Arg(0)->Arg(kBlockChars / 2)->Arg(kBlockChars - 1)->Unit(benchmark::kMicrosecond);

// Characters typed one by one into the middle of the block through the
// text caret, with the text-edit selection following each and building the
// page's selection outline as it paints; the typing is undone afterwards.
// In the subset the letter is one of the block's own.
constexpr int kTypedChars = 1000;
// The benchmark keeps its arguments past the documents' close, so it is
// handed where the document is, never a reference of its own.
// With `framed`, the selection also paints the block's frame and handles
// into a page-sized bitmap after each character, as the view does.
void TypeThroughTheCaret(benchmark::State& state, const SODetails::BasicServiceObjectPtr<BLDocument>* where,
                         wchar_t letter, bool framed) {
  const SODetails::BasicServiceObjectPtr<BLDocument>& document = *where;
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  ZUVI::CharIterator at = ZUVI::CharIteratorFactory::CreateBeginDocument(doc);
  for (int k = 0; k < kBlockChars / 2; ++k) ++at;
  BLFontHost* rawHost = nullptr;
  document->GetFontHost(&rawHost);
  auto caret = std::make_shared<BL::Caret>(document, SODetails::BasicServiceObjectPtr<BLFontHost>::Attach(rawHost));
  auto made = edit_logic::TextEditSelection::CreateInstance();
  auto* selection = static_cast<edit_logic::TextEditSelection*>(made.get());
  selection->Init(document.get(), &caret);
  caret->MoveTo(at);
  SODetails::BasicServiceObjectPtr<GBitmap> bitmap;
  SODetails::BasicServiceObjectPtr<GRenderTarget> target;
  if (framed) {
    const auto render = SP::GetServiceAs<RenderService>("RenderService");
    if (!render) {
      state.SkipWithError("no render service");
      return;
    }
    const GBitmapAttrs attrs{kPageWidth, kPageHeight, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    bitmap = SODetails::BasicServiceObjectPtr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    if (bitmap) render->CreateBitmapRenderTarget(rawBitmap, GRuntimeMode_Software, &rawTarget);
    target = SODetails::BasicServiceObjectPtr<GRenderTarget>::Attach(rawTarget);
    if (!target) {
      state.SkipWithError("no bitmap to paint into");
      return;
    }
  }
  const SLMatrix pageToDevice{1, 0, 0, -1, 0, float(kPageHeight)};
  int typed = 0;
  for (auto _ : state) {
    caret->Type(letter);
    selection->CreateSelectionGeometryForPage(0);
    if (target) {
      target->BeginPaint();
      target->SetCTM(&pageToDevice);
      selection->Draw(target.get(), 0);
      target->EndPaint();
    }
    ++typed;
  }
  for (int k = 0; k < typed; ++k) document->Undo();
}

// A page-sized software target on a bitmap of its own; empty without a
// render service.
struct PageCanvas {
  PageCanvas() {
    const auto render = SP::GetServiceAs<RenderService>("RenderService");
    if (!render) return;
    const GBitmapAttrs attrs{kPageWidth, kPageHeight, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    bitmap = SODetails::BasicServiceObjectPtr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    if (bitmap) render->CreateBitmapRenderTarget(rawBitmap, GRuntimeMode_Software, &rawTarget);
    target = SODetails::BasicServiceObjectPtr<GRenderTarget>::Attach(rawTarget);
  }
  SODetails::BasicServiceObjectPtr<GBitmap> bitmap;
  SODetails::BasicServiceObjectPtr<GRenderTarget> target;
};

void RunDue() {
  while (MainQueueRunDue() > 0) {
  }
}

// A view of the document with the text-edit tool's caret in the middle of
// the block, laid out at the page's size; `view` stays null (and the state
// holds the error) when any of it is missing.
struct CaretInTheBlock {
  CaretInTheBlock(benchmark::State& state, const SODetails::BasicServiceObjectPtr<BLDocument>& document) {
    edit_logic::ApplyModuleLists(true);
    const auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    if (!views || !canvas.target) {
      state.SkipWithError("no view service or no bitmap to paint into");
      return;
    }
    BLDocumentView* rawView = nullptr;
    views->CreateDocumentView(nullptr, document.get(), &rawView);
    auto made = SODetails::BasicServiceObjectPtr<BLDocumentView>::Attach(rawView);
    if (!made) {
      state.SkipWithError("no view");
      return;
    }
    _PDDocRec* doc = nullptr;
    document->GetPDDoc(&doc);
    ZUVI::CharIterator at = ZUVI::CharIteratorFactory::CreateBeginDocument(doc);
    for (int k = 0; k < kBlockChars / 2; ++k) ++at;
    service = edit_logic::EditLogicServiceImpl::CreateInstance();
    // Editing from the start: the view then needs no default tool of its own.
    if (static_cast<EditLogicService*>(service.get())->CreateAndSetCaret(made.get(), at.getHandle(), false,
                                                                         nullptr) != 0) {
      state.SkipWithError("no caret in the block");
      return;
    }
    const SLSizeI size{kPageWidth, kPageHeight};
    made->InitialUpdate(&size);
    RunDue();
    view = made;
  }

  // The view's selection paints the page as the view does after a change,
  // the block's frame and handles with it.
  void PaintSelection() {
    static const SLMatrix pageToDevice{1, 0, 0, -1, 0, float(kPageHeight)};
    BLSelection* rawSelection = nullptr;
    view->GetSelection(&rawSelection);
    const auto selection = SODetails::BasicServiceObjectPtr<BLSelection>::Attach(rawSelection);
    canvas.target->BeginPaint();
    canvas.target->SetCTM(&pageToDevice);
    if (selection) selection->Draw(canvas.target.get(), 0);
    canvas.target->EndPaint();
  }

  void Close() {
    if (view) {
      view->ResetSelection();
      RunDue();
    }
    edit_logic::ApplyModuleLists(false);
  }

  PageCanvas canvas;
  SODetails::BasicServiceObjectPtr<ServiceObject> service;
  SODetails::BasicServiceObjectPtr<BLDocumentView> view;
};

// Characters as the view gets them from the window: each one an event the
// view hands to the text-edit tool at the middle of the block, then the
// view's selection paints the page as the view does after a change, the
// block's frame and handles with it. The typing is undone afterwards.
void TypeThroughTheTool(benchmark::State& state, const SODetails::BasicServiceObjectPtr<BLDocument>* where) {
  const SODetails::BasicServiceObjectPtr<BLDocument>& document = *where;
  CaretInTheBlock block(state, document);
  if (!block.view) {
    block.Close();
    return;
  }
  unsigned undoBefore = 0, redo = 0;
  document->GetCommandsStackSize(&undoBefore, &redo);
  int typed = 0;
  for (auto _ : state) {
    const BLInputEvent character{kBLInputCharacter, uint32_t(L'x'), 0, 0, 0};
    block.view->DispatchEvent(&character);
    RunDue();
    block.PaintSelection();
    ++typed;
  }
  unsigned undoAfter = 0;
  document->GetCommandsStackSize(&undoAfter, &redo);
  block.Close();
  for (unsigned k = undoBefore; k < undoAfter; ++k) document->Undo();
  // Each character is one step of the document's history.
  if (undoAfter - undoBefore != unsigned(typed)) state.SkipWithError("the tool did not type every character");
}

// A text of numbered lines, about `characters` long, as a user copies it
// from a plain-text file.
std::wstring PastedLines(int64_t characters) {
  std::wstring text;
  for (int64_t line = 0; int64_t(text.size()) < characters; ++line)
    text += L"pasted line " + std::to_wstring(line) + L" of the long text\n";
  text.resize(size_t(characters));
  return text;
}

// A long text pasted from the clipboard into the block's middle as the user
// pastes it: the view hands the "Paste" command to the text-edit tool, then
// its selection paints the page. Each paste is one step, undone after it
// (the undo not timed).
void PasteThroughTheTool(benchmark::State& state, const SODetails::BasicServiceObjectPtr<BLDocument>* where) {
  const SODetails::BasicServiceObjectPtr<BLDocument>& document = *where;
  CaretInTheBlock block(state, document);
  if (!block.view) {
    block.Close();
    return;
  }
  {
    Clipboard clipboard;
    clipboard.Clear();
    clipboard.PutUnicodeText(PastedLines(state.range(0)));
  }
  unsigned undoBefore = 0, undoAfter = 0, redo = 0;
  document->GetCommandsStackSize(&undoBefore, &redo);
  bool onePerPaste = true;
  for (auto _ : state) {
    const BLInputEvent paste{kBLInputCommand, SL::AtomOf("Paste"), 0, 0, 0};
    block.view->DispatchEvent(&paste);
    RunDue();
    block.PaintSelection();
    state.PauseTiming();
    document->GetCommandsStackSize(&undoAfter, &redo);
    onePerPaste = onePerPaste && undoAfter == undoBefore + 1;
    for (unsigned k = undoBefore; k < undoAfter; ++k) document->Undo();
    RunDue();
    state.ResumeTiming();
  }
  state.counters["chars/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  block.Close();
  if (!onePerPaste) state.SkipWithError("a paste was not one step of the history");
}

SODetails::BasicServiceObjectPtr<BLDocument> g_subsetDocument;

SODetails::BasicServiceObjectPtr<BLDocument> Open(BLDocManager& manager, const std::filesystem::path& file) {
  BLDocument* raw = nullptr;
  uint32_t id = 0;
  const std::wstring path = file.wstring();
  const _BLDocManagerOpenDocumentExCtx ctx{path.c_str(), L"", BLDocOpen_NoProgress | BLDocOpen_NoRecent, nullptr,
                                           nullptr, &raw, &id};
  manager.OpenDocumentEx(&ctx);
  return SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return driver::RunWithDocumentLibrary("orlo-edit-bench", [] {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orlo-edit-bench.pdf";
    std::ofstream(file, std::ios::binary) << LongBlockPdf();
    edit_logic::RegisterCommands();
    SLGetAtomFromString("InsertChar", &g_insertChar);
    auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
    g_document = Open(*manager, file);
    // Made at build time beside the benchmark.
    g_subsetDocument = Open(*manager, SUBSET_BLOCK_PDF);
    if (!g_document || !g_subsetDocument) {
      std::fprintf(stderr, "orlo-edit-bench: a page to type into did not open\n");
      return 1;
    }
    benchmark::RegisterBenchmark("TypeThroughTheCaret", TypeThroughTheCaret, &g_document, L'x', false)
        ->Iterations(kTypedChars)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TypeThroughTheCaret/subset", TypeThroughTheCaret, &g_subsetDocument, L'a', false)
        ->Iterations(kTypedChars)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TypeThroughTheCaret/framed", TypeThroughTheCaret, &g_document, L'x', true)
        ->Iterations(kTypedChars)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TypeThroughTheTool", TypeThroughTheTool, &g_document)
        ->Iterations(kTypedChars)
        ->Unit(benchmark::kMicrosecond);
    // Up to a text just under the model's limit of a mebibyte of characters.
    constexpr int64_t kNearTheLimit = (int64_t(1) << 20) - 1024;
    benchmark::RegisterBenchmark("PasteThroughTheTool", PasteThroughTheTool, &g_document)
        ->Arg(int64_t(1) << 14)
        ->Arg(int64_t(1) << 17)
        ->Arg(kNearTheLimit)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    manager->CloseDocument(false, g_document.get());
    manager->CloseDocument(false, g_subsetDocument.get());
    g_document = {};
    g_subsetDocument = {};
    edit_logic::UnregisterCommands();
    std::filesystem::remove(file);
    return 0;
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

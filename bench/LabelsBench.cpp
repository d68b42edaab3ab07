// Finding the page that carries a label, in a 9,000-page file and in a
// made-up tree of the same length whose labels never repeat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document-structure/PDFPageLabels.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "util/TextConversion.h"

namespace {

// Times the search from a label back to its page number, over labels read from a file and labels
// built in memory. Book() and MadeUp() each build their set on the first call and keep it for the
// process, so loading stays out of the timed loop. Find() picks the label of the first page, the
// last page or a text meant to match nothing, and looks it up once per iteration. A set that did
// not load carries a failure text, and Find() then skips the benchmark.
const int kMadeUpPages = 9000;
const int kFrontMatterPages = 24;
const int kAppendixPages = 76;

// ORLO_LABELS_BOOK names the file; the default is the one the build joins
// from copies of a corpus book, whose labels repeat in every copy.
std::string BookFile() {
  if (const char* f = std::getenv("ORLO_LABELS_BOOK")) return f;
  return LABELS_BOOK_PDF;
}

// An empty failure means labels is set and loaded; Find() checks it before it follows the pointer.
struct Labels {
  Core::PDFFile file;
  std::unique_ptr<Core::PDFPageLabels> labels;
  int pages = 0;
  std::string failure;
};

const Labels& Book() {
  static Labels* const book = [] {
    auto* b = new Labels;
    try {
      b->file.Load(MultiByteToWideCharWrapper(BookFile()), nullptr);
      const Core::PDFObjectDict* catalog = b->file.GetCatalog();
      const Core::PDFObject* tree = catalog ? catalog->Find("PageLabels") : nullptr;
      const auto* dict = tree ? tree->GetDirect<Core::PDFObjectDict>(b->file) : nullptr;
      b->pages = int(b->file.CountPages());
      if (dict) b->labels = std::make_unique<Core::PDFPageLabels>(b->file, *dict, b->pages);
      if (!b->labels || !b->labels->IsLoaded()) b->failure = "the file has no page labels";
    } catch (...) {
      // Kept as text because an exception leaving the initialiser would leave the static unset,
      // and the next call would load the file again.
      b->failure = "the file does not open";
    }
    return b;
  }();
  return *book;
}

Core::PDFObjectDict* Run(const char* style, const char* prefix) {
  auto* run = new Core::PDFObjectDict();
  run->Put("S", Core::PDFObjectName(style));
  if (prefix) run->Put("P", Core::PDFObjectLiteral(prefix));
  return run;
}

// Roman front matter, decimal pages, then an appendix ...
const Labels& MadeUp() {
  static Labels* const made = [] {
    auto* m = new Labels;
    m->pages = kMadeUpPages;
    auto* nums = new Core::PDFObjectArray();
    // Nums alternates a zero-based first page with the run that starts there. The appendix starts
    // at 9000 - 76 = 8924, so the labels go i to xxiv, 1 to 8900 and A-1 to A-76.
    nums->Add(Core::PDFObjectInt(0));
    nums->Add_Opt(Run("r", nullptr));
    nums->Add(Core::PDFObjectInt(kFrontMatterPages));
    nums->Add_Opt(Run("D", nullptr));
    nums->Add(Core::PDFObjectInt(kMadeUpPages - kAppendixPages));
    nums->Add_Opt(Run("D", "A-"));
    Core::PDFObjectDict tree;
    tree.Put_Opt("Nums", nums);
    m->labels = std::make_unique<Core::PDFPageLabels>(m->file, tree, m->pages);
    if (!m->labels->IsLoaded()) m->failure = "the made-up labels did not load";
    return m;
  }();
  return *made;
}

enum class Which { FirstPage, LastPage, NoPage };

void Find(benchmark::State& state, const Labels& labels, Which which) {
  if (!labels.failure.empty()) {
    state.SkipWithError(labels.failure.c_str());
    return;
  }
  // Page numbers count from 1 here, so the last page is labels.pages itself; in the made-up tree
  // its label is A-76.
  const std::wstring label = which == Which::FirstPage  ? labels.labels->GetPageLabel(1)
                             : which == Which::LastPage ? labels.labels->GetPageLabel(labels.pages)
                                                        : std::wstring(L"no such label");
  for (auto _ : state) benchmark::DoNotOptimize(labels.labels->GetPageNum(label));
  // The page found, to be read beside the figures (-1: none).
  state.counters["page"] = labels.labels->GetPageNum(label);
  state.counters["pages"] = labels.pages;
}

void BM_BookFirstPageLabel(benchmark::State& state) { Find(state, Book(), Which::FirstPage); }
void BM_BookLastPageLabel(benchmark::State& state) { Find(state, Book(), Which::LastPage); }
void BM_BookLabelOfNoPage(benchmark::State& state) { Find(state, Book(), Which::NoPage); }
void BM_MadeUpFirstPageLabel(benchmark::State& state) { Find(state, MadeUp(), Which::FirstPage); }
void BM_MadeUpLastPageLabel(benchmark::State& state) { Find(state, MadeUp(), Which::LastPage); }
void BM_MadeUpLabelOfNoPage(benchmark::State& state) { Find(state, MadeUp(), Which::NoPage); }
BENCHMARK(BM_BookFirstPageLabel);
BENCHMARK(BM_BookLastPageLabel);
BENCHMARK(BM_BookLabelOfNoPage);
BENCHMARK(BM_MadeUpFirstPageLabel);
BENCHMARK(BM_MadeUpLastPageLabel);
BENCHMARK(BM_MadeUpLabelOfNoPage);

}  // namespace

// A seeded walk of page-element actions and their composites over pages of
// public files, done, undone and redone as an undo stack does, then saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "OrloTest.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "document/DocumentSave.h"
#include "document/PageContent.h"
#include "document/SequenceLocks.h"
#include "images/Image.h"
#include "resources/ColorSpace.h"
#include "structure/MultipleAction.h"
#include "structure/PageElementAction.h"

using namespace Core;

namespace {

using Elements = std::vector<std::shared_ptr<PageElement>>;

struct Counts {
  int tj = 0, doOps = 0, bi = 0;
  bool operator==(const Counts& o) const { return tj == o.tj && doOps == o.doOps && bi == o.bi; }
  Counts& operator+=(const Counts& o) {
    tj += o.tj;
    doOps += o.doOps;
    bi += o.bi;
    return *this;
  }
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.tj << " Tj, " << c.doOps << " Do, " << c.bi << " BI";
}

bool IsDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\0'; }

// The Tj, Do and BI operators of content, strings, comments and inline image
// data passed over.
Counts CountOperators(const std::string& s) {
  Counts counts;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      int depth = 0;
      do {
        if (s[i] == '\\') ++i;
        else if (s[i] == '(') ++depth;
        else if (s[i] == ')') --depth;
        ++i;
      } while (i < n && depth > 0);
    } else if (c == '<' && i + 1 < n && s[i + 1] != '<') {
      while (i < n && s[i] != '>') ++i;
      ++i;
    } else if (IsDelimiter(c) && c != '/') {
      ++i;
    } else {
      const size_t start = i++;
      while (i < n && !IsSpace(s[i]) && !IsDelimiter(s[i])) ++i;
      const std::string token = s.substr(start, i - start);
      if (token == "Tj") ++counts.tj;
      else if (token == "Do") ++counts.doOps;
      else if (token == "BI") ++counts.bi;
      else if (token == "ID") {
        // The data runs to an EI between white space.
        size_t e = i + 1;
        while (e + 2 <= n && !(s.compare(e, 2, "EI") == 0 && IsSpace(s[e - 1]) && (e + 2 == n || IsSpace(s[e + 2])))) ++e;
        i = e + 2;
      }
    }
  }
  return counts;
}

// Each page's operators as qpdf decodes the page's content.
std::vector<Counts> QpdfCounts(const std::string& pdf, const std::filesystem::path& scratch) {
  const auto out = scratch / "qdf.pdf";
  const std::string command = "qpdf --qdf --object-streams=disable --coalesce-contents '" + pdf + "' '" +
                              out.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::vector<Counts> pages;
  for (size_t at = 0; (at = s.find("\n%% Page ", at)) != std::string::npos; ++at) pages.emplace_back();
  for (size_t p = 0; p < pages.size(); ++p) {
    const size_t mark = s.find("\n%% Contents for page " + std::to_string(p + 1) + "\n");
    if (mark == std::string::npos) continue;
    const size_t start = s.find("stream\n", mark) + 7;
    const size_t end = s.find("endstream", start);
    pages[p] = CountOperators(s.substr(start, end - start));
  }
  return pages;
}

Elements ElementsOf(Page& page) {
  SequenceReadLock lock(page);
  return lock.GetSequence()->m_Elements;
}

std::string Written(Page& page) {
  SequenceReadLock lock(page);
  const ByteString b = SavePageContent(*lock.GetSequence(), page.GetRepository(), page.GetDocument().GetPDFFile());
  return std::string(b.begin(), b.end());
}

// New elements: a filled rectangle somewhere, or a 2 × 1 gray inline image
// placed by its matrix.
std::shared_ptr<PageElement> MakeElement(std::mt19937& rng) {
  GraphicsParams params;
  const float x = float(rng() % 400), y = float(rng() % 400);
  params.ctm = Math::Matrix(1, 0, 0, 1, x, y);
  if (rng() % 2) {
    auto path = std::make_shared<VectorImage>(params);
    path->AddRectElement(0, 0, float(10 + rng() % 50), float(10 + rng() % 50));
    path->m_PaintMode = PaintMode_Fill;
    return path;
  }
  params.ctm = Math::Matrix(40, 0, 0, 20, x, y);
  auto* samples = new uint8_t[2]{uint8_t(rng()), uint8_t(rng())};
  auto image = std::make_shared<Image>(2, 1, 8, ColorSpaceRepository::defaultGray, std::vector<Range>{},
                                       RenderingIntent_RelativeColorimetric, false, false, samples, false);
  return std::make_shared<InlineImage>(image, params);
}

struct State {
  std::vector<Elements> lists;
  std::vector<std::string> written;
};

struct Walk {
  doctest::TestDocument doc;
  std::vector<int> pages;
  std::mt19937 rng;

  explicit Walk(unsigned seed) : rng(seed) {}

  State Current() {
    State s;
    for (int p : pages) {
      auto page = doc.GetPage_DontLoad(p);
      s.lists.push_back(ElementsOf(*page));
      s.written.push_back(Written(*page));
    }
    return s;
  }

  // One insertion or removal on a random page, applied to the model lists.
  PageElementAction* Step(std::vector<Elements>& lists, size_t slot) {
    Elements& list = lists[slot];
    if (!list.empty() && rng() % 2) {
      // The page's own content goes rarely, so that the saved pages keep
      // their text and images mostly.
      const int index = int(rng() % list.size());
      if (list[size_t(index)]->GetType() != PageContentBytes::kType || rng() % 4 == 0) {
        list.erase(list.begin() + index);
        return new PageElementAction(pages[slot], index);
      }
    }
    const int index = int(rng() % (list.size() + 1));
    auto element = MakeElement(rng);
    list.insert(list.begin() + index, element);
    return new PageElementAction(pages[slot], index, element);
  }

  // A new action and the lists it should leave.
  RollableAction* MakeAction(std::vector<Elements>& lists) {
    switch (rng() % 4) {
      case 0:
      case 1:
        return Step(lists, rng() % pages.size());
      case 2: {
        // Steps that depend on one another: each index is taken from the
        // lists the steps before it leave.
        auto* all = new MultipleAction();
        for (int i = 0, n = 2 + int(rng() % 3); i < n; ++i) all->Add(Step(lists, rng() % pages.size()));
        return all;
      }
      default: {
        // One step on each page: independent, so undoing them first to last
        // is as good as last to first.
        auto* all = new FIFOMultipleAction();
        for (size_t slot = 0; slot < pages.size(); ++slot) all->Add(Step(lists, slot));
        return all;
      }
    }
  }
};

void ExpectState(Walk& w, const State& expected, const std::string& where) {
  const State now = w.Current();
  for (size_t i = 0; i < w.pages.size(); ++i) {
    EXPECT_EQ(now.lists[i], expected.lists[i]) << where << ", page " << w.pages[i];
    EXPECT_EQ(now.written[i], expected.written[i]) << where << ", page " << w.pages[i];
  }
}

TEST(PageActionCorpus, SeededUndoStackWalkThenSave) {
  const char* files[] = {
      "py-pdf/007-imagemagick-images_imagemagick-images.pdf",
      "pdfium/hello_world_2_pages.pdf",
      "pdfium/rectangles_multi_pages.pdf",
      "pdfium/standard_symbols.pdf",
  };
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) ORLO_SKIP_OR_FAIL("qpdf is not installed");
  const auto scratch = doctest::ScratchDir() / "page-actions";
  std::filesystem::create_directories(scratch);
  unsigned seed = 41;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = std::string(ORLO_CORPUS_DIR) + "/" + name;
    if (!std::filesystem::exists(path)) ORLO_SKIP_OR_FAIL("the public corpus lacks " + path);
    const std::vector<Counts> original = QpdfCounts(path, scratch);
    Walk w(seed++);
    ASSERT_TRUE(w.doc.Load(std::wstring(path.begin(), path.end()), FileInfoCtx{}, nullptr));
    ASSERT_EQ(size_t(w.doc.GetPageCount()), original.size());
    // Up to three pages, the second among them.
    for (int p = 0; p < std::min(3, w.doc.GetPageCount()); ++p) w.pages.push_back(p);
    for (int p : w.pages) w.doc.GetPage(p)->Load();
    std::vector<State> states{w.Current()};
    std::vector<std::unique_ptr<RollableAction>> done;
    size_t at = 0;
    for (int step = 0; step < 60; ++step) {
      const unsigned r = w.rng() % 4;
      const std::string where = "step " + std::to_string(step);
      if (r == 2 && at > 0) {
        done[--at]->Undo(&w.doc);
        ExpectState(w, states[at], where + " (undo)");
      } else if (r == 3 && at < done.size()) {
        done[at++]->Do(&w.doc);
        ExpectState(w, states[at], where + " (redo)");
      } else {
        done.resize(at);
        states.resize(at + 1);
        std::vector<Elements> lists = states[at].lists;
        done.emplace_back(w.MakeAction(lists));
        done[at++]->Do(&w.doc);
        State now = w.Current();
        for (size_t i = 0; i < w.pages.size(); ++i)
          EXPECT_EQ(now.lists[i], lists[i]) << where << ", page " << w.pages[i];
        states.push_back(std::move(now));
      }
    }
    // Saved with the pages marked changed: each page holds what its last
    // list holds.
    for (int p : w.pages) w.doc.GetPage_DontLoad(p)->SetChanged(true);
    const auto saved = scratch / "saved.pdf";
    std::filesystem::remove(saved);
    ASSERT_EQ(w.doc.SaveCopy(saved.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
    const std::string check = "qpdf --check '" + saved.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    const std::vector<Counts> after = QpdfCounts(saved.string(), scratch);
    ASSERT_EQ(after.size(), original.size());
    for (size_t p = 0; p < original.size(); ++p) {
      Counts expected = p < w.pages.size() ? Counts{} : original[p];
      if (p < w.pages.size()) {
        for (const auto& e : states[at].lists[p]) {
          if (e->GetType() == PageContentBytes::kType) expected += original[p];
          if (e->GetType() == kElementInlineImage) ++expected.bi;
        }
      }
      EXPECT_EQ(after[p], expected) << "page " << p;
    }
  }
}

}  // namespace

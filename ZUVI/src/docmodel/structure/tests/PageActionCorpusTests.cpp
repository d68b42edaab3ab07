// A seeded walk of page-element and phrase actions and their composites over
// pages of public files, done, undone and redone as an undo stack does, then
// saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OracleHarness.h"
#include "DocumentTestSupport.h"
#include "OrloTest.h"
#include "PageActionsTestSupport.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "document/DocumentSave.h"
#include "document/PageContent.h"
#include "document/SequenceLocks.h"
#include "resources/Image.h"
#include "resources/ColorSpace.h"
#include "structure/edits/MultipleAction.h"
#include "structure/page-edits/PageElementAction.h"
#include "structure/page-edits/PhraseAction.h"

using namespace Core;
using namespace pageactions;

namespace {

using Phrases = std::vector<std::shared_ptr<CPhrase>>;

// The codes are the string bytes the Tj show.
struct Counts {
  int tj = 0, codes = 0, doOps = 0, bi = 0;
  bool operator==(const Counts& o) const {
    return tj == o.tj && codes == o.codes && doOps == o.doOps && bi == o.bi;
  }
  Counts& operator+=(const Counts& o) {
    tj += o.tj;
    codes += o.codes;
    doOps += o.doOps;
    bi += o.bi;
    return *this;
  }
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.tj << " Tj of " << c.codes << " code bytes, " << c.doOps << " Do, " << c.bi << " BI";
}

bool IsDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\0'; }

int CodeBytes(const CPhrase& phrase) {
  int n = 0;
  for (const auto& symbol : phrase.m_Symbols) n += int(symbol->m_Code.size());
  return n;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The Tj, Do and BI operators of content and the string bytes the Tj show;
// comments and inline image data passed over.
Counts CountOperators(const std::string& s) {
  Counts counts;
  size_t i = 0;
  const size_t n = s.size();
  // The bytes of the last string met: the operand of the operator after it.
  int bytes = 0;
  while (i < n) {
    const char c = s[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      // An escape is one byte (an escaped end of line none), an end of line
      // one, whether CR, LF or both.
      bytes = 0;
      int depth = 1;
      ++i;
      while (i < n && depth > 0) {
        const char d = s[i];
        if (d == '\\') {
          if (++i >= n) break;
          if (IsOctal(s[i])) {
            for (int k = 0; k < 3 && i < n && IsOctal(s[i]); ++k) ++i;
            ++bytes;
          } else if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
            ++i;
          } else {
            ++bytes;
            ++i;
          }
          continue;
        }
        if (d == '(') ++depth;
        if (d == ')' && --depth == 0) {
          ++i;
          break;
        }
        if (d == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
        ++bytes;
        ++i;
      }
    } else if (c == '<' && i + 1 < n && s[i + 1] != '<') {
      int digits = 0;
      while (i < n && s[i] != '>') digits += std::isxdigit(static_cast<unsigned char>(s[i++])) != 0;
      bytes = (digits + 1) / 2;
      ++i;
    } else if (IsDelimiter(c) && c != '/') {
      ++i;
    } else {
      const size_t start = i++;
      while (i < n && !IsSpace(s[i]) && !IsDelimiter(s[i])) ++i;
      const std::string token = s.substr(start, i - start);
      if (token == "Tj") {
        ++counts.tj;
        counts.codes += bytes;
      } else if (token == "Do") ++counts.doOps;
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

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each page's operators as qpdf decodes the page's content: its streams
// joined into one, found through qpdf's page list (pages may share a stream).
std::vector<Counts> QpdfCounts(const std::string& pdf, const std::filesystem::path& scratch) {
  const auto joined = scratch / "joined.pdf", listing = scratch / "pages.txt", data = scratch / "content.bin";
  const std::string join = "qpdf --object-streams=disable --coalesce-contents '" + pdf + "' '" + joined.string() +
                           "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(join.c_str()), 0) << join;
  const std::string show = "qpdf --show-pages '" + joined.string() + "' >'" + listing.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(show.c_str()), 0) << show;
  std::vector<Counts> pages;
  std::istringstream lines(ReadAll(listing));
  bool inContent = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("page ", 0) == 0) {
      pages.emplace_back();
      inContent = false;
    } else if (line.find("content:") != std::string::npos) {
      inContent = true;
    } else if (inContent && !pages.empty()) {
      std::istringstream ref(line);
      int number = 0;
      if (!(ref >> number)) continue;
      const std::string dump = "qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data '" +
                               joined.string() + "' >'" + data.string() + "' 2>/dev/null";
      EXPECT_EQ(std::system(dump.c_str()), 0) << dump;
      pages.back() += CountOperators(ReadAll(data));
    }
  }
  return pages;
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

// What the pages hold at one point of the walk: each page's top-level
// elements, each tracked text object's phrases, each page's written content.
struct State {
  std::vector<Elements> lists;
  std::vector<Phrases> phrases;
  std::vector<std::string> written;
};

// A text object of a page, with the top-level element it sits in: while
// that element is out of the page, phrase actions leave the object alone.
struct Tracked {
  size_t slot;
  std::shared_ptr<TextObject> object;
  std::shared_ptr<PageElement> top;
};

// The text objects in one element, at any depth.
std::vector<std::shared_ptr<TextObject>> TextObjectsIn(const std::shared_ptr<PageElement>& e) {
  auto holder = std::make_shared<PageElementSequence>();
  holder->m_Elements = {e};
  TextObjects walk;
  walk.OnElement(holder);
  return walk.found;
}

struct Walk {
  doctest::TestDocument doc;
  std::vector<int> pages;
  std::vector<Tracked> tracked;
  std::mt19937 rng;

  explicit Walk(unsigned seed) : rng(seed) {}

  void Track() {
    for (size_t slot = 0; slot < pages.size(); ++slot)
      for (const auto& top : ElementsOf(*doc.GetPage_DontLoad(pages[slot])))
        for (auto& object : TextObjectsIn(top)) tracked.push_back({slot, object, top});
  }

  State Current() {
    State s;
    for (int p : pages) {
      auto page = doc.GetPage_DontLoad(p);
      s.lists.push_back(ElementsOf(*page));
      s.written.push_back(WithoutResourceNames(Written(*page)));
    }
    for (const auto& t : tracked) s.phrases.push_back(t.object->m_Phrases);
    return s;
  }

  // One insertion or removal on a random page, applied to the model lists.
  PageElementAction* ElementStep(State& model, size_t slot) {
    Elements& list = model.lists[slot];
    if (!list.empty() && rng() % 2) {
      // The page's own elements go rarely, so that the saved pages keep
      // their text and images mostly.
      const int index = int(rng() % list.size());
      const int type = list[size_t(index)]->GetType();
      if (type == kElementVectorImage || type == kElementInlineImage || rng() % 4 == 0) {
        list.erase(list.begin() + index);
        return new PageElementAction(pages[slot], index);
      }
    }
    const int index = int(rng() % (list.size() + 1));
    auto element = MakeElement(rng);
    list.insert(list.begin() + index, element);
    return new PageElementAction(pages[slot], index, element);
  }

  // The removal of one phrase of a text object whose element is in its
  // page; an element step where there is none.
  RollableAction* PhraseStep(State& model) {
    std::vector<size_t> usable;
    for (size_t i = 0; i < tracked.size(); ++i) {
      const Elements& list = model.lists[tracked[i].slot];
      if (!model.phrases[i].empty() && std::find(list.begin(), list.end(), tracked[i].top) != list.end())
        usable.push_back(i);
    }
    if (usable.empty()) return ElementStep(model, rng() % pages.size());
    const size_t i = usable[rng() % usable.size()];
    Phrases& phrases = model.phrases[i];
    const int index = int(rng() % phrases.size());
    phrases.erase(phrases.begin() + index);
    auto* action = new PhraseAction(tracked[i].object.get(), index);
    action->m_PageNo = pages[tracked[i].slot];
    return action;
  }

  RollableAction* Step(State& model, size_t slot) {
    return rng() % 2 ? PhraseStep(model) : static_cast<RollableAction*>(ElementStep(model, slot));
  }

  // A new action and the model it should leave.
  RollableAction* MakeAction(State& model) {
    switch (rng() % 4) {
      case 0:
      case 1:
        return Step(model, rng() % pages.size());
      case 2: {
        // Steps that depend on one another: each index is taken from the
        // model the steps before it leave.
        auto* all = new MultipleAction();
        for (int i = 0, n = 2 + int(rng() % 3); i < n; ++i) all->Add(Step(model, rng() % pages.size()));
        return all;
      }
      default: {
        // One element step on each page: independent, so undoing them first
        // to last is as good as last to first.
        auto* all = new FIFOMultipleAction();
        for (size_t slot = 0; slot < pages.size(); ++slot) all->Add(ElementStep(model, slot));
        return all;
      }
    }
  }
};

void ExpectModel(Walk& w, const State& now, const State& expected, const std::string& where) {
  for (size_t i = 0; i < w.pages.size(); ++i)
    EXPECT_EQ(now.lists[i], expected.lists[i]) << where << ", page " << w.pages[i];
  for (size_t i = 0; i < w.tracked.size(); ++i)
    EXPECT_EQ(now.phrases[i], expected.phrases[i]) << where << ", text object " << i << " of page "
                                                   << w.pages[w.tracked[i].slot];
}

void ExpectState(Walk& w, const State& expected, const std::string& where) {
  const State now = w.Current();
  ExpectModel(w, now, expected, where);
  for (size_t i = 0; i < w.pages.size(); ++i)
    EXPECT_EQ(now.written[i], expected.written[i]) << where << ", page " << w.pages[i];
}

// The Do and BI operators one element writes, alone.
Counts OwnCounts(Page& page, const std::shared_ptr<PageElement>& e) {
  PageElementSequence alone;
  alone.m_Elements = {e};
  const ByteString b = SavePageContent(alone, page.GetRepository(), page.GetDocument().GetPDFFile());
  Counts c = CountOperators(std::string(b.begin(), b.end()));
  c.tj = c.codes = 0;
  return c;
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
  int phraseSteps = 0;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = orlo_oracle::CorpusDir().string() + "/" + name;
    if (!std::filesystem::exists(path)) ORLO_SKIP_OR_FAIL("the public corpus lacks " + path);
    const std::vector<Counts> original = QpdfCounts(path, scratch);
    Walk w(seed++);
    ASSERT_TRUE(w.doc.Load(std::wstring(path.begin(), path.end()), FileInfoCtx{}, nullptr));
    ASSERT_EQ(size_t(w.doc.GetPageCount()), original.size());
    // Up to three pages, the second among them.
    for (int p = 0; p < std::min(3, w.doc.GetPageCount()); ++p) w.pages.push_back(p);
    for (int p : w.pages) {
      auto page = w.doc.GetPage(p);
      page->Load();
      SequenceReadLock lock(*page);
      // An incomplete page keeps its content as read, whatever the walk did.
      ASSERT_FALSE(lock.GetSequence()->IsIncomplete()) << "page " << p;
    }
    w.Track();

    // Each original element's operators: its text objects' phrases with
    // glyphs (one Tj each) and what it writes besides. Together they show
    // what qpdf reads in the original page: the same codes and Do and BI,
    // in at least as many Tj, as the page split each space into a phrase of
    // its own when it built its text blocks.
    std::map<const PageElement*, Counts> own;
    for (size_t slot = 0; slot < w.pages.size(); ++slot) {
      auto page = w.doc.GetPage_DontLoad(w.pages[slot]);
      Counts sum;
      for (const auto& e : ElementsOf(*page)) sum += own[e.get()] = OwnCounts(*page, e);
      for (const auto& t : w.tracked)
        if (t.slot == slot)
          for (const auto& p : t.object->m_Phrases) {
            sum.tj += p->GetSymbolsCount() > 0;
            sum.codes += CodeBytes(*p);
          }
      const Counts& read = original[size_t(w.pages[slot])];
      EXPECT_GE(sum.tj, read.tj) << "the original page " << w.pages[slot];
      Counts shown = sum;
      shown.tj = read.tj;
      EXPECT_EQ(shown, read) << "the original page " << w.pages[slot];
    }

    std::vector<State> states{w.Current()};
    std::vector<std::unique_ptr<RollableAction>> done;
    size_t at = 0;
    for (int step = 0; step < 80; ++step) {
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
        State model = states[at];
        done.emplace_back(w.MakeAction(model));
        done[at++]->Do(&w.doc);
        State now = w.Current();
        ExpectModel(w, now, model, where);
        if (now.phrases != states[at - 1].phrases) ++phraseSteps;
        states.push_back(std::move(now));
      }
    }
    // Saved with the pages marked changed: each page holds what its last
    // model holds.
    for (int p : w.pages) w.doc.GetPage_DontLoad(p)->SetChanged(true);
    const auto saved = scratch / "saved.pdf";
    std::filesystem::remove(saved);
    ASSERT_EQ(w.doc.SaveCopy(saved.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
    const std::string check = "qpdf --check '" + saved.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    const std::vector<Counts> after = QpdfCounts(saved.string(), scratch);
    ASSERT_EQ(after.size(), original.size());
    const State& last = states[at];
    for (size_t p = 0; p < original.size(); ++p) {
      Counts expected = p < w.pages.size() ? Counts{} : original[p];
      if (p < w.pages.size()) {
        for (const auto& e : last.lists[p]) {
          if (own.count(e.get())) expected += own[e.get()];
          else if (e->GetType() == kElementInlineImage) ++expected.bi;
        }
        for (size_t i = 0; i < w.tracked.size(); ++i) {
          const Elements& list = last.lists[p];
          if (w.tracked[i].slot != p || std::find(list.begin(), list.end(), w.tracked[i].top) == list.end()) continue;
          for (const auto& phrase : last.phrases[i]) {
            expected.tj += phrase->GetSymbolsCount() > 0;
            expected.codes += CodeBytes(*phrase);
          }
        }
      }
      EXPECT_EQ(after[p], expected) << "page " << p;
    }
  }
  EXPECT_GT(phraseSteps, 10) << "the walk removed phrases";
}

}  // namespace

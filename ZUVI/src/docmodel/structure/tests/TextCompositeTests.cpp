// The typing and block commands built from the text actions, on the text
// fixture and on corpus pages: done, undone and done again, saved and read
// back by qpdf and pdftotext; a seeded walk of an undo stack; and a reader
// under the read lock while the edits run under the write lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "OracleHarness.h"
#include "OrloTest.h"
#include "TextActionsTestSupport.h"
#include "TextComposites.h"
#include "document/DocumentSave.h"

using namespace Core;
using namespace textactiontests;
using composites::Builder;

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HaveTools() {
  return std::system("qpdf --version >/dev/null 2>&1") == 0 && std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

struct Box {
  std::string text;
  double xMin = 0, xMax = 0;
};

double Attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(name + "=\"");
  return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 2);
}

// The words pdftotext reads on a page of a file, in its order, with their
// left and right ends.
std::vector<Box> Boxes(const std::filesystem::path& pdf, int page) {
  const auto out = pdf.string() + ".words.html";
  const std::string command = "pdftotext -bbox -f " + std::to_string(page + 1) + " -l " + std::to_string(page + 1) +
                              " '" + pdf.string() + "' '" + out + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string html = Slurp(out);
  std::vector<Box> words;
  for (size_t at = html.find("<word"); at != std::string::npos; at = html.find("<word", at)) {
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    const std::string tag = html.substr(at, open - at);
    words.push_back({html.substr(open + 1, close - open - 1), Attribute(tag, "xMin"), Attribute(tag, "xMax")});
    at = close;
  }
  return words;
}

std::vector<std::string> Words(const std::filesystem::path& pdf, int page) {
  std::vector<std::string> words;
  for (const Box& b : Boxes(pdf, page)) words.push_back(b.text);
  return words;
}

// Whether the second word starts where the first ends: two words written
// apart but laid out as one.
bool Touching(const std::vector<Box>& boxes, const std::string& a, const std::string& b) {
  for (const Box& x : boxes)
    for (const Box& y : boxes)
      if (x.text == a && y.text == b && std::fabs(x.xMax - y.xMin) < 0.5) return true;
  return false;
}

bool QpdfCheck(const std::filesystem::path& pdf) {
  const std::string command = "qpdf --check '" + pdf.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::filesystem::path Save(BlocksDocument& f, const std::string& name) {
  const auto dir = doctest::ScratchDir() / "text-composites";
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".pdf");
  EXPECT_EQ(f.doc.SaveCopy(path.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_TRUE(QpdfCheck(path)) << path;
  return path;
}

// White space aside.
std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += w;
  return s;
}
std::string Listed(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += "[" + w + "]";
  return s;
}

}  // namespace

// Each command on the fixture: Do, Undo, Do, with a save after each; the
// edit shows in pdftotext's words after Do and the original words come back
// after Undo.
TEST(TextComposites, FixtureCommandsDoUndoDoAndSave) {
  if (!HaveTools()) ORLO_SKIP_OR_FAIL("qpdf or pdftotext is not installed");
  FontAttributes courier;
  courier.family.familyName = L"Courier";
  FontAttributes size;
  size.size = 20;
  FontAttributes colour;
  colour.SetColorArgb(0xff204060);
  struct Case {
    const char* name;
    int page;
    std::function<RollableAction*(Builder&)> make;
    // A word pdftotext reads after Do, and one it no longer reads (empty for
    // edits that show no new word).
    const char* shown;
    const char* gone;
    // Two words that touch after Do.
    const char* left = nullptr;
    const char* right = nullptr;
    // Whether Do changes the page as written: rebuilding the blocks of a page
    // writes its content anew as it stood.
    bool changes = true;
  } cases[] = {
      {"insert a character", 0, [](Builder& b) { return b.InsertChar(0, 0, 0, 0, 3, L'x'); }, "Helxlo", "Hello"},
      {"delete a part's only character", 0, [](Builder& b) { return b.DeleteOnlyChar(0, 0, 2, 0, 5); }, "worl",
       "world"},
      {"split a part", 0, [](Builder& b) { return b.SplitPart(0, 0, 1, 0, 2); }, "brave", ""},
      // The space between them is written before "world" but drawn after it,
      // so pdftotext reads two words that touch.
      {"join two words", 0, [](Builder& b) { return b.JoinTwoWords(0, 0, 1); }, "", "", "brave", "world"},
      {"join two paragraphs", 0, [](Builder& b) { return b.JoinParagraphs(0, 0); }, "hereNext", "Next"},
      {"change the family", 0, [courier](Builder& b) { return b.ChangeFont(0, 0, 1, 0, courier); }, "brave", ""},
      {"change the size", 0, [size](Builder& b) { return b.ChangeFont(1, 0, 0, 0, size); }, "Quokka", ""},
      {"change the colour", 0, [colour](Builder& b) { return b.ChangeFont(2, 0, 0, 0, colour); }, "Zebra", ""},
      {"remove a block", 0, [](Builder& b) { return b.RemoveBlock(1); }, "", "Quokka"},
      {"merge two blocks", 0, [](Builder& b) { return b.MergeBlocks(1, 2); }, "Zebra", ""},
      {"rebuild the blocks", 0, [](Builder& b) { return b.Rebuild(); }, "Hello", "", nullptr, nullptr, false},
      {"widen a block", 0,
       [](Builder& b) { return b.Transform(new ChangeTextBlockWidth(b.Container(), 0, 0, 400, true), 0); }, "Hello",
       ""},
      {"move a block", 0,
       [](Builder& b) { return b.Transform(new MoveTextBlockAction(b.Container(), 0, 2, Math::Point(200, 100)), 2); },
       "Zebra", ""},
      {"rotate a block", 0,
       [](Builder& b) { return b.Transform(new RotateTextBlockAction(b.Container(), 0, 1, 90), 1); }, "", ""},
      {"scale a block", 0,
       [](Builder& b) { return b.Transform(new TextBlockScaleAction(b.At(0, 0, 0, 0, 0), 2), 0); }, "Hello", ""},
      {"edit the second page", 1, [](Builder& b) { return b.InsertChar(0, 0, 1, 0, 4, L's'); }, "pages", "page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    const auto originalFile = Save(f, "original");
    const std::vector<std::string> originalWords = Words(originalFile, c.page);
    const PageState original = StateOf(f.Page(c.page));
    Builder b(f.doc, c.page);
    std::unique_ptr<RollableAction> command;
    f.Locked(c.page, [&] { command.reset(c.make(b)); });
    const PageState done = StateOf(f.Page(c.page));
    if (c.changes) {
      EXPECT_NE(done, original);
    }
    const auto doneFile = Save(f, "done");
    const std::vector<std::string> doneWords = Words(doneFile, c.page);
    if (*c.shown) {
      EXPECT_NE(std::find(doneWords.begin(), doneWords.end(), c.shown), doneWords.end()) << Listed(doneWords);
    }
    if (*c.gone) {
      EXPECT_EQ(std::find(doneWords.begin(), doneWords.end(), c.gone), doneWords.end()) << Listed(doneWords);
    }
    if (c.left) {
      EXPECT_TRUE(Touching(Boxes(doneFile, c.page), c.left, c.right));
      EXPECT_FALSE(Touching(Boxes(originalFile, c.page), c.left, c.right));
    }

    f.Undo(*command, c.page);
    EXPECT_EQ(StateOf(f.Page(c.page)), original);
    const auto undoneFile = Save(f, "undone");
    EXPECT_EQ(Joined(Words(undoneFile, c.page)), Joined(originalWords));

    f.Do(*command, c.page);
    EXPECT_EQ(StateOf(f.Page(c.page)), done);
    Save(f, "redone");
    f.Undo(*command, c.page);
    EXPECT_EQ(StateOf(f.Page(c.page)), original);
  }
}

// A block widened by a command and undone is back at its former width.
TEST(TextComposites, WidenedByTypingAndUndoneIsBackAtItsWidth) {
  BlocksDocument f;
  Builder b(f.doc, 0);
  auto zebra = f.Block(0, 2);
  const float width = zebra->GetSize().width;
  std::vector<std::unique_ptr<RollableAction>> typed;
  f.Locked(0, [&] {
    for (int i = 0; i < 8; ++i) typed.emplace_back(b.InsertChar(2, 0, 0, 0, 5 + i, L'M'));
  });
  EXPECT_GT(zebra->GetSize().width, width);
  for (auto it = typed.rbegin(); it != typed.rend(); ++it) f.Undo(**it);
  EXPECT_EQ(zebra->GetSize().width, width);
  EXPECT_EQ(Narrow(zebra->GetText()), "Zebra\r\n");
}

namespace {

// A walk over an undo stack: new commands (dropping the redo tail), undos of
// the newest done and redos of the newest undone. The pages' states are
// recorded when first reached, keyed by the commands done, and every later
// visit must find them again.
class Walk {
 public:
  Walk(BlocksDocument& f, std::vector<int> pages, unsigned seed) : f_(f), pages_(std::move(pages)), rng_(seed) {}

  void Run(int steps) {
    Record();
    for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) {
      const int kind = Random(0, 9);
      if (kind < 5 || done_.empty()) {
        if (!NewCommand()) continue;
      } else if (kind < 8) {
        Undo();
      } else if (!undone_.empty()) {
        Redo();
      } else {
        continue;
      }
      Check(i);
    }
  }
  int commands = 0, undos = 0, redos = 0;

 private:
  struct Entry {
    int id;
    int page;
    std::unique_ptr<RollableAction> action;
  };
  using Key = std::vector<int>;

  int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  Key CurrentKey() const {
    Key k;
    for (const auto& e : done_) k.push_back(e.id);
    return k;
  }
  std::vector<PageState> States() {
    std::vector<PageState> s;
    for (int p : pages_) s.push_back(StateOf(f_.Page(p)));
    return s;
  }
  void Record() { seen_.emplace(CurrentKey(), States()); }
  void Check(int step) {
    const Key key = CurrentKey();
    auto it = seen_.find(key);
    if (it == seen_.end()) {
      seen_.emplace(key, States());
      return;
    }
    const std::vector<PageState> now = States();
    for (size_t i = 0; i < now.size(); ++i)
      ASSERT_EQ(now[i], it->second[i]) << "step " << step << " page " << pages_[i] << "\n" << History();
  }

  bool NewCommand() {
    const int page = pages_[size_t(Random(0, int(pages_.size()) - 1))];
    Page& p = f_.Page(page);
    Builder b(f_.doc, page);
    std::unique_ptr<RollableAction> command;
    f_.Locked(page, [&] { command.reset(Make(b, p)); });
    if (!command) return false;
    undone_.clear();
    log_.push_back("new " + std::to_string(nextId_) + " page " + std::to_string(page) + " " + lastKind_);
    done_.push_back({nextId_++, page, std::move(command)});
    ++commands;
    return true;
  }
  void Undo() {
    Entry e = std::move(done_.back());
    done_.pop_back();
    f_.Undo(*e.action, e.page);
    log_.push_back("undo " + std::to_string(e.id));
    undone_.push_back(std::move(e));
    ++undos;
  }
  void Redo() {
    Entry e = std::move(undone_.back());
    undone_.pop_back();
    f_.Do(*e.action, e.page);
    log_.push_back("redo " + std::to_string(e.id));
    done_.push_back(std::move(e));
    ++redos;
  }

  // A command at a random place that can take it; null when the place drawn
  // cannot.
  RollableAction* Make(Builder& b, Page& p) {
    const int blocks = p.GetTextBlocksCount();
    if (blocks == 0) return Random(0, 3) == 0 ? b.Rebuild() : nullptr;
    const int bi = Random(0, blocks - 1);
    auto block = p.GetTextBlock(bi);
    if (block->GetParagraphsCount() == 0) return nullptr;
    const int pi = Random(0, block->GetParagraphsCount() - 1);
    TextParagraph& para = block->GetParagraph(pi);
    const int words = para.GetWordsCount();
    const int wi = words ? Random(0, words - 1) : 0;
    TextWord* word = words ? &para.GetWord(wi) : nullptr;
    const int parts = word ? word->GetWordPartsCount() : 0;
    const int part = parts ? Random(0, parts - 1) : 0;
    const int length = parts ? word->GetWordPart(part).GetSymbolsCount() : 0;
    const int kind = Random(0, 13);
    lastKind_ = "kind " + std::to_string(kind) + " at " + std::to_string(bi) + "," + std::to_string(pi) + "," +
                std::to_string(wi) + "," + std::to_string(part);
    switch (kind) {
      case 0:
        return length ? b.InsertChar(bi, pi, wi, part, Random(0, length), wchar_t(L'a' + Random(0, 25))) : nullptr;
      case 1:
        return length > 1 ? b.SplitPart(bi, pi, wi, part, Random(1, length - 1)) : nullptr;
      case 2:
        return length > 1 ? b.DeleteOnlyChar(bi, pi, wi, part, length) : nullptr;
      case 3:
        return wi + 1 < words ? b.JoinTwoWords(bi, pi, wi) : nullptr;
      case 4:
        return pi + 1 < block->GetParagraphsCount() && words ? b.JoinParagraphs(bi, pi) : nullptr;
      case 5: {
        if (!parts) return nullptr;
        FontAttributes a;
        const int what = Random(0, 2);
        if (what == 0) a.size = float(Random(6, 30));
        if (what == 1) a.SetColorArgb(0xff000000u | unsigned(Random(0, 0xffffff)));
        if (what == 2) a.family.familyName = Random(0, 1) ? L"Courier" : L"Times";
        return b.ChangeFont(bi, pi, wi, part, a);
      }
      case 6:
        return Random(0, 2) == 0 ? b.RemoveBlock(bi) : nullptr;
      case 7:
        return bi + 1 < blocks ? b.MergeBlocks(bi, Random(1, 2)) : nullptr;
      case 8:
        return Random(0, 2) == 0 ? b.Rebuild() : nullptr;
      case 9:
        return b.Transform(new ChangeTextBlockWidth(b.Container(), b.At(0, 0, 0, 0, 0).GetIndexes().page, bi,
                                                    block->GetSize().width + float(Random(1, 100)), true),
                           bi);
      case 10:
        return b.Transform(new MoveTextBlockAction(b.Container(), b.At(0, 0, 0, 0, 0).GetIndexes().page, bi,
                                                   Math::Point(float(Random(0, 500)), float(Random(100, 700)))),
                           bi);
      case 11:
        return b.Transform(new RotateTextBlockAction(b.Container(), b.At(0, 0, 0, 0, 0).GetIndexes().page, bi,
                                                     float(Random(0, 3) * 90)),
                           bi);
      case 12:
        return b.Transform(new TextBlockScaleAction(b.At(bi, 0, 0, 0, 0), 1.5f), bi);
      default:
        return length ? b.InsertChar(bi, pi, wi, part, length, L'e') : nullptr;
    }
  }

  std::string History() const {
    std::string h;
    for (size_t i = log_.size() > 12 ? log_.size() - 12 : 0; i < log_.size(); ++i) h += log_[i] + "\n";
    return h;
  }

  BlocksDocument& f_;
  std::vector<std::string> log_;
  std::string lastKind_;
  std::vector<int> pages_;
  std::mt19937 rng_;
  std::vector<Entry> done_, undone_;
  std::map<Key, std::vector<PageState>> seen_;
  int nextId_ = 0;
};

}  // namespace

TEST(TextComposites, SeededUndoStackWalkOnTheFixture) {
  BlocksDocument f;
  // Laid out after a rebuild, as a page stands after the first rebuild.
  for (int p = 0; p < 2; ++p) {
    Builder b(f.doc, p);
    std::unique_ptr<RollableAction> rebuild;
    f.Locked(p, [&] { rebuild.reset(b.Rebuild()); });
  }
  Walk walk(f, {0, 1}, 42);
  walk.Run(1000);
  EXPECT_GT(walk.commands, 200);
  EXPECT_GT(walk.undos, 100);
  EXPECT_GT(walk.redos, 50);
  // The pages still save into a file qpdf accepts.
  Save(f, "walked");
}

TEST(TextComposites, SeededUndoStackWalkOnCorpusPages) {
  if (!HaveTools()) ORLO_SKIP_OR_FAIL("qpdf or pdftotext is not installed");
  const char* files[] = {"pdfium/hello_world_2_pages.pdf", "pdfium/standard_symbols.pdf"};
  unsigned seed = 7;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = orlo_oracle::CorpusDir().string() + "/" + name;
    if (!std::filesystem::exists(path)) ORLO_SKIP_OR_FAIL("the public corpus lacks " + path);
    doctest::TestDocument probe;
    ASSERT_TRUE(probe.Load(std::wstring(path.begin(), path.end()), FileInfoCtx{}, nullptr));
    BlocksDocument f(path);
    std::vector<int> pages;
    for (int p = 0; p < std::min(2, f.doc.GetPageCount()); ++p) pages.push_back(p);
    for (int p : pages) {
      Builder b(f.doc, p);
      std::unique_ptr<RollableAction> rebuild;
      f.Locked(p, [&] { rebuild.reset(b.Rebuild()); });
    }
    Walk walk(f, pages, seed++);
    walk.Run(300);
    EXPECT_GT(walk.commands, 20);
    Save(f, "corpus-walked");
  }
}

// A reader holding the read lock sees whole edits: the commands run under the
// write lock, the reader writes the page's content under the read lock.
TEST(TextCompositeThreads, ReaderUnderTheReadLockWhileCommandsRun) {
  BlocksDocument f;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string content = pageactions::Written(f.Page(0));
      if (!content.empty()) ++reads;
    }
  });
  Builder b(f.doc, 0);
  for (int round = 0; round < 60; ++round) {
    std::unique_ptr<RollableAction> typed, joined;
    f.Locked(0, [&] {
      typed.reset(b.InsertChar(0, 0, 0, 0, 1, L'q'));
      joined.reset(b.JoinTwoWords(0, 0, 0));
    });
    f.Undo(*joined);
    f.Undo(*typed);
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(BlockTexts(f.Page(0))[0], "Hello brave world second line here\r\nNext para starts and ends\r\n");
}

// Nothing but the command holds the second page: the save, which unloads the
// pages only the page list holds, leaves it loaded, and Undo and Do still
// reach the text the command edited.
TEST(TextComposites, SecondPageEditedSavedThenUndoneAndRedone) {
  if (!HaveTools()) ORLO_SKIP_OR_FAIL("qpdf or pdftotext is not installed");
  BlocksDocument f;
  const PageState original = StateOf(f.Page(1));
  std::unique_ptr<RollableAction> command;
  {
    Builder b(f.doc, 1);
    f.Locked(1, [&] { command.reset(b.InsertChar(0, 0, 1, 0, 4, L's')); });
  }
  const PageState done = StateOf(f.Page(1));
  f.held.clear();
  const auto saved = Save(f, "second-page");
  const std::vector<std::string> words = Words(saved, 1);
  EXPECT_NE(std::find(words.begin(), words.end(), "pages"), words.end()) << Listed(words);
  ASSERT_TRUE(f.Page(1).IsLoaded());
  f.Undo(*command, 1);
  EXPECT_EQ(StateOf(f.Page(1)), original);
  f.Do(*command, 1);
  EXPECT_EQ(StateOf(f.Page(1)), done);
}

// Removal of a phrase from a text object, done, undone and redone, on pages
// that stay loaded, are saved, or are read again meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
#include "PageActionsTestSupport.h"
#include "document/DocumentSave.h"
#include "structure/edits/MultipleAction.h"
#include "structure/page-edits/PhraseAction.h"

using namespace Core;
using namespace pageactions;

namespace {

using Phrases = std::vector<std::shared_ptr<CPhrase>>;

std::string Texts(const Phrases& phrases) {
  std::string out;
  for (const auto& p : phrases) {
    const std::wstring w = p->Get_Text();
    out += (out.empty() ? "" : "|") + std::string(w.begin(), w.end());
  }
  return out;
}

struct TextDocument {
  doctest::TestDocument doc;
  std::shared_ptr<TextObject> tj;  // Alpha, Beta, Gamma on the second page

  TextDocument() {
    EXPECT_TRUE(doc.Load(doctest::Data("text-2.pdf"), FileInfoCtx{}, nullptr));
    auto page = doc.GetPage_DontLoad(1);
    page->Load();
    const auto objects = TextObjectsOf(*page);
    EXPECT_EQ(objects.size(), 2u);
    if (!objects.empty()) tj = objects[0];
  }
};

TEST(PhraseAction, DoUndoDo) {
  struct Case {
    const char* name;
    int page;
    int index;
    const char* afterDo;
  } cases[] = {
      {"the first phrase", 1, 0, "Beta|Gamma"},
      {"the middle phrase", 1, 1, "Alpha|Gamma"},
      {"the last phrase", 1, 2, "Alpha|Beta"},
      // Pages and indexes that name nothing change nothing.
      {"page left at -1", RollableAction::Default_Page_No, 1, "Alpha|Beta|Gamma"},
      {"past the last page", 2, 1, "Alpha|Beta|Gamma"},
      {"index at the count", 1, 3, "Alpha|Beta|Gamma"},
      {"index -1", 1, -1, "Alpha|Beta|Gamma"},
      // The first page holds another text object: not this one.
      {"a page without the text object", 0, 1, "Alpha|Beta|Gamma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextDocument f;
    ASSERT_TRUE(f.tj);
    ASSERT_EQ(Texts(f.tj->m_Phrases), "Alpha|Beta|Gamma");
    const Phrases before = f.tj->m_Phrases;
    auto page = f.doc.GetPage_DontLoad(1);
    const std::string written = Written(*page);
    PhraseAction action(f.tj.get(), c.index);
    action.m_PageNo = c.page;
    action.Do(&f.doc);
    EXPECT_EQ(Texts(f.tj->m_Phrases), c.afterDo);
    const bool changed = Texts(f.tj->m_Phrases) != "Alpha|Beta|Gamma";
    EXPECT_EQ(action.GetHeldPhrase() != nullptr, changed);
    if (changed) {
      EXPECT_EQ(action.GetHeldPhrase(), before[size_t(c.index)]);
    }
    action.Undo(&f.doc);
    EXPECT_EQ(f.tj->m_Phrases, before) << "the same phrase objects, in their places";
    EXPECT_EQ(action.GetHeldPhrase(), nullptr);
    EXPECT_EQ(Written(*page), written);
    action.Do(&f.doc);
    EXPECT_EQ(Texts(f.tj->m_Phrases), c.afterDo);
  }
}

TEST(PhraseAction, RemovedPhraseLeavesTheWrittenContent) {
  TextDocument f;
  ASSERT_TRUE(f.tj);
  auto page = f.doc.GetPage_DontLoad(1);
  PhraseAction action(f.tj.get(), 1);
  action.m_PageNo = 1;
  action.Do(&f.doc);
  const std::string written = Written(*page);
  EXPECT_NE(written.find("(Alpha) Tj"), std::string::npos) << written;
  EXPECT_EQ(written.find("(Beta)"), std::string::npos) << written;
  EXPECT_NE(written.find("(Gamma) Tj"), std::string::npos) << written;
}

// A save drops the pages that only the page list holds. The action holds its
// page, so Undo after the save writes into the text object that is still the
// page's. ASan would see the write into a freed text object otherwise.
TEST(PhraseAction, SecondPageSavedThenUndoneAndRedone) {
  TextDocument f;
  ASSERT_TRUE(f.tj);
  TextObject* const object = f.tj.get();
  const Phrases before = f.tj->m_Phrases;
  f.tj.reset();
  const std::string original = Written(*f.doc.GetPage_DontLoad(1));
  PhraseAction action(object, 0);
  action.m_PageNo = 1;
  action.Do(&f.doc);
  f.doc.GetPage_DontLoad(1)->SetChanged(true);
  const auto saved = doctest::ScratchDir() / "phrase-action-saved.pdf";
  ASSERT_EQ(f.doc.SaveCopy(saved.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
  action.Undo(&f.doc);
  auto page = f.doc.GetPage_DontLoad(1);
  ASSERT_TRUE(page->IsLoaded());
  const auto objects = TextObjectsOf(*page);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects[0].get(), object);
  EXPECT_EQ(objects[0]->m_Phrases, before);
  // A save gives the font a name of its own.
  EXPECT_EQ(WithoutResourceNames(Written(*page)), WithoutResourceNames(original));
  action.Do(&f.doc);
  EXPECT_EQ(Texts(objects[0]->m_Phrases), "Beta|Gamma");
}

// A page unloaded and read again holds new text objects: the action's is
// gone, and the action leaves the page alone rather than write through it.
TEST(PhraseAction, PageReadAgainIsLeftAlone) {
  TextDocument f;
  ASSERT_TRUE(f.tj);
  PhraseAction action(f.tj.get(), 0);
  action.m_PageNo = 1;
  action.Do(&f.doc);
  f.tj.reset();
  f.doc.UnloadPage(1);
  auto page = f.doc.GetPage_DontLoad(1);
  page->Load();
  const std::string reread = Written(*page);
  action.Undo(&f.doc);
  EXPECT_EQ(Written(*page), reread);
  action.Do(&f.doc);
  EXPECT_EQ(Written(*page), reread);
  const auto objects = TextObjectsOf(*page);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(Texts(objects[0]->m_Phrases), "Alpha|Beta|Gamma");
}

// Removing the phrases one after another from the front, undone as a whole,
// puts them back in order.
TEST(PhraseAction, InACompositeUndoesInReverse) {
  TextDocument f;
  ASSERT_TRUE(f.tj);
  const Phrases before = f.tj->m_Phrases;
  MultipleAction all;
  for (int i = 0; i < 3; ++i) {
    auto* step = new PhraseAction(f.tj.get(), 0);
    step->m_PageNo = 1;
    step->Do(&f.doc);
    all.Add(step);
  }
  EXPECT_TRUE(f.tj->m_Phrases.empty());
  all.Undo(&f.doc);
  EXPECT_EQ(f.tj->m_Phrases, before);
  all.Do(&f.doc);
  EXPECT_TRUE(f.tj->m_Phrases.empty());
}

}  // namespace

namespace {

// A reader walking the phrases under the read lock sees a whole list, never
// one in the middle of a removal or insertion.
TEST(PhraseActionThreads, ReaderSeesWholePhraseLists) {
  TextDocument f;
  ASSERT_TRUE(f.tj);
  auto page = f.doc.GetPage_DontLoad(1);
  PhraseAction first(f.tj.get(), 0), last(f.tj.get(), 2);
  first.m_PageNo = last.m_PageNo = 1;
  const std::set<std::string> expected = {"Alpha|Beta|Gamma", "Beta|Gamma", "Alpha|Beta"};
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::set<std::string> seen;
  std::thread reader([&] {
    while (!done) {
      SequenceReadLock lock(*page);
      seen.insert(Texts(f.tj->m_Phrases));
      ++reads;
    }
  });
  for (int round = 0; round < 300; ++round) {
    for (PhraseAction* action : {&first, &last}) {
      action->Do(&f.doc);
      action->Undo(&f.doc);
    }
    if (round == 0) while (reads < 1) std::this_thread::yield();
  }
  done = true;
  reader.join();
  for (const auto& s : seen) EXPECT_TRUE(expected.count(s)) << s;
  EXPECT_EQ(Texts(f.tj->m_Phrases), "Alpha|Beta|Gamma");
}

}  // namespace

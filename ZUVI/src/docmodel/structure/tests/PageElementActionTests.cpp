// Insertion and removal of page elements, done, undone and redone, and read
// by another thread meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
#include "document/PageContent.h"
#include "document/SequenceLocks.h"
#include "io/OutputBuffer.h"
#include "structure/edits/MultipleAction.h"
#include "structure/page-edits/PageElementAction.h"

using namespace Core;

namespace {

// An element known by its name; it writes the name as a comment.
class Marker : public PageElement {
 public:
  explicit Marker(std::string name) : name_(std::move(name)) {}
  // Writes a line of its own, so that Written shows the element's place among the page's content:
  // a Marker "e" gives "% e" and a line end.
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) override {
    out.Save("% " + name_ + "\n");
  }
  Math::Rectangle Bound() const override { return Math::Rectangle(); }
  // The type is that of PageContentBytes, so it cannot tell a Marker from read content; Names uses
  // dynamic_cast for that.
  int GetType() const override { return PageContentBytes::kType; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// An element that is not a Marker, a null one included, comes out as "content": read content
// followed by Marker e gives "content e".
std::string Names(const std::vector<std::shared_ptr<PageElement>>& elements) {
  std::string out;
  for (const auto& e : elements) {
    const auto* m = dynamic_cast<const Marker*>(e.get());
    out += (out.empty() ? "" : " ") + (m ? m->Name() : std::string("content"));
  }
  return out;
}

// Copies the list before the lock ends. The copy shares ownership of the elements, so a test can
// compare it with the page after later actions.
std::vector<std::shared_ptr<PageElement>> Elements(Page& page) {
  SequenceReadLock lock(page);
  return lock.GetSequence() ? lock.GetSequence()->m_Elements : std::vector<std::shared_ptr<PageElement>>{};
}

// The page must be loaded: the sequence is used without a null check, unlike in Elements.
std::string Written(Page& page) {
  SequenceReadLock lock(page);
  const ByteString b = SavePageContent(*lock.GetSequence(), page.GetRepository(), page.GetDocument().GetPDFFile());
  return std::string(b.begin(), b.end());
}

struct Document3 {
  doctest::TestDocument doc;
  std::shared_ptr<PageElement> a = std::make_shared<Marker>("a"), b = std::make_shared<Marker>("b"),
                               c = std::make_shared<Marker>("c"), d = std::make_shared<Marker>("d");
  std::shared_ptr<Page> first;

  // The first page holds a, b and c; the others are not loaded.
  Document3() {
    EXPECT_TRUE(doc.Load(doctest::Data("pages-3.pdf"), FileInfoCtx{}, nullptr));
    first = doc.GetPage_DontLoad(0);
    first->Load();
    first->SetChanged(true);
    // Replaces what Load read, so that indexes count from a at 0. The lock ends with the
    // constructor, before a test reads the page or runs an action.
    SequenceWriteLock lock(*first);
    lock.GetSequence()->m_Elements = {a, b, c};
  }
};

TEST(PageElementAction, DoUndoDoOnTheFirstPage) {
  enum Kind { kRemove, kInsert, kInsertNothing };
  struct Case {
    const char* name;
    int page;
    // kInsertNothing goes through the inserting constructor with a null element, at an index that
    // would otherwise be valid.
    Kind kind;
    int index;
    const char* afterDo;
  } cases[] = {
      {"remove the first", 0, kRemove, 0, "b c"},
      {"remove the middle", 0, kRemove, 1, "a c"},
      {"remove the last", 0, kRemove, 2, "a b"},
      {"insert first", 0, kInsert, 0, "d a b c"},
      {"insert between", 0, kInsert, 2, "a b d c"},
      {"insert at the count appends", 0, kInsert, 3, "a b c d"},
      // Indexes and pages that name nothing change nothing.
      {"remove at the count", 0, kRemove, 3, "a b c"},
      {"remove at -1", 0, kRemove, -1, "a b c"},
      {"insert past the count", 0, kInsert, 4, "a b c"},
      {"insert at -1", 0, kInsert, -1, "a b c"},
      {"insert no element", 0, kInsertNothing, 1, "a b c"},
      {"page -1", -1, kRemove, 0, "a b c"},
      {"past the last page", 3, kRemove, 0, "a b c"},
      {"past the last page, inserting", 3, kInsert, 0, "a b c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document3 f;
    const auto before = Elements(*f.first);
    // The constructor decides the direction: page and index alone remove, a third argument
    // inserts.
    std::unique_ptr<PageElementAction> action(
        c.kind == kRemove ? new PageElementAction(c.page, c.index)
                          : new PageElementAction(c.page, c.index, c.kind == kInsert ? f.d : nullptr));
    action->Do(&f.doc);
    const auto done = Elements(*f.first);
    EXPECT_EQ(Names(done), c.afterDo);
    // Taken from the page, not from the case, so the checks below also cover the cases that must
    // do nothing.
    const bool changed = Names(done) != "a b c";
    // While out of the page, the element is the action's.
    if (c.kind == kRemove && changed) {
      // Reached only after a real removal, so the indexes -1 and 3 of the table never subscript
      // the vector.
      EXPECT_EQ(action->GetHeldElement(), before[size_t(c.index)]);
    }
    if (c.kind == kInsert) {
      // An insertion gives its element up only when it takes place: at index 3 nothing is held
      // afterwards, at index 4 the action still holds d.
      EXPECT_EQ(action->GetHeldElement() == nullptr, changed);
    }
    action->Undo(&f.doc);
    // Compares pointers, so an equal copy put back in place of the original would fail.
    EXPECT_EQ(Elements(*f.first), before) << "the same objects, in their places";
    // After Undo an insertion holds d, whether it took it back or never gave it up. A removal
    // holds nothing, and neither does the insertion of no element.
    EXPECT_EQ(action->GetHeldElement() != nullptr, c.kind == kInsert);
    action->Do(&f.doc);
    EXPECT_EQ(Elements(*f.first), done);
    action->Undo(nullptr);
    EXPECT_EQ(Elements(*f.first), done) << "no document, no change";
  }
}

TEST(PageElementAction, LoadsAPageThatIsNotLoaded) {
  struct Case {
    int page;
    bool insert;
    int index;
    const char* afterDo;
    const char* writtenAfterDo;
  } cases[] = {
      {1, true, 1, "content e", "10 10 m\n50 90 l\nS\n% e\n"},
      {1, false, 0, "", ""},
      {2, true, 0, "e", "% e\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Document3 f;
    // Fetched without loading, so that the load seen after Do can only be the action's work.
    auto page = f.doc.GetPage_DontLoad(c.page);
    ASSERT_FALSE(page->IsLoaded());
    PageElementAction action =
        c.insert ? PageElementAction(c.page, c.index, std::make_shared<Marker>("e")) : PageElementAction(c.page, c.index);
    action.Do(&f.doc);
    ASSERT_TRUE(page->IsLoaded());
    page->SetChanged(true);
    EXPECT_EQ(Names(Elements(*page)), c.afterDo);
    EXPECT_EQ(Written(*page), c.writtenAfterDo);
    action.Undo(&f.doc);
    // Page 1 starts with a single content element and page 2 with none, so Undo has to lead back
    // to just that. The page itself stays loaded.
    EXPECT_EQ(Names(Elements(*page)), c.page == 1 ? "content" : "");
    EXPECT_EQ(Written(*page), c.page == 1 ? "10 10 m\n50 90 l\nS\n" : "");
    EXPECT_EQ(Names(Elements(*f.first)), "a b c");
  }
}

TEST(PageElementAction, InACompositeUndoesInReverse) {
  Document3 f;
  MultipleAction replace;
  // The indexes apply to the list as the step before left it: "a b c", "a c", "a d c", "d c". Undo
  // must start with the last step, since each index fits only the list its own step worked on.
  replace.Add(new PageElementAction(0, 1));
  replace.Add(new PageElementAction(0, 1, f.d));
  replace.Add(new PageElementAction(0, 0));
  replace.Do(&f.doc);
  EXPECT_EQ(Names(Elements(*f.first)), "d c");
  replace.Undo(&f.doc);
  EXPECT_EQ(Elements(*f.first), (std::vector<std::shared_ptr<PageElement>>{f.a, f.b, f.c}));
}

// A reader under the read lock sees only sequences that one whole insertion
// or removal leaves, never one in the middle of a change.
TEST(PageElementActionThreads, ReaderSeesWholeSequences) {
  Document3 f;
  MultipleAction swap;
  swap.Add(new PageElementAction(0, 0));
  swap.Add(new PageElementAction(0, 0, std::make_shared<Marker>("e")));
  PageElementAction removal(0, 1), insertion(0, 3, f.d);
  // From "a b c" the removal gives "a c", the insertion "a b c d", and the swap "b c" and then "e
  // b c". The state between the two steps of the swap counts as whole, because a composite is not
  // expected to hide it.
  const std::set<std::string> expected = {"a b c", "a c", "a b c d", "b c", "e b c"};
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  // Needs no lock of its own: only the reader fills it, and the test looks at it after the join.
  std::set<std::string> seen;
  std::thread reader([&] {
    while (!done) {
      // Taken anew on each pass, so that the actions can get in between two reads.
      SequenceReadLock lock(*f.first);
      std::string names;
      for (const auto& e : lock.GetSequence()->m_Elements) {
        // The static_cast relies on the page holding nothing but Markers throughout this test.
        names += (names.empty() ? "" : " ") + static_cast<const Marker&>(*e).Name();
        e->Bound();
      }
      seen.insert(names);
      ++reads;
    }
  });
  for (int round = 0; round < 300; ++round) {
    for (RollableAction* action : {static_cast<RollableAction*>(&removal), static_cast<RollableAction*>(&insertion),
                                   static_cast<RollableAction*>(&swap)}) {
      action->Do(&f.doc);
      action->Undo(&f.doc);
    }
    // Waits in the first round until the reader has read once. Otherwise all 300 rounds could be
    // over before the thread starts, and seen could stay empty.
    if (round == 0) while (reads < 1) std::this_thread::yield();
  }
  // Must come before the join, or the reader would loop on and the join would not return.
  done = true;
  reader.join();
  for (const auto& s : seen) EXPECT_TRUE(expected.count(s)) << s;
  EXPECT_TRUE(seen.count("a b c"));
  EXPECT_EQ(Names(Elements(*f.first)), "a b c");
}

}  // namespace

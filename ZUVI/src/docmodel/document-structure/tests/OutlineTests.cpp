// Outlines and the undoable edits of PDF objects.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "structure/edits/ChangeDictionaryEntryAction.h"
#include "structure/edits/MultipleAction.h"
#include "document-structure/PDFOutlineHierarchy.h"
#include "file-save/FileReplacement.h"
#include "file-save/PDFFileWriter.h"
#include "StructureTestSupport.h"
#include "util/Exception.h"

namespace Core::testing {
namespace {

using Node = PDFOutlineHierarchy::Node;

// Two changes of one key have to be undone in reverse. A goes from 1 to 2 to 3 and back over 2 to
// 1; undone in the order of doing, with each change putting back what it had found, A would end as
// 2.
TEST(EditActions, SwapRestoresValueOrAbsence) {
  PDFObjectDict dict;
  dict.Put_Opt("A", new PDFObjectInt(1));
  MultipleAction all;
  all.Add(new ChangeDictionaryEntryAction(&dict, "A", new PDFObjectInt(2)));
  all.Add(new ChangeDictionaryEntryAction(&dict, "A", new PDFObjectInt(3)));
  // In a PDF dictionary a null value is the same as no entry, so B does not show up even after Do.
  all.Add(new ChangeDictionaryEntryAction(&dict, "B", new PDFObjectNull()));
  all.Add(new ChangeDictionaryEntryAction(&dict, "C", new PDFObjectInt(4)));
  all.Do(nullptr);
  EXPECT_EQ(IntOf(dict.Find("A")), 3);
  EXPECT_EQ(IntOf(dict.Find("C")), 4);
  EXPECT_FALSE(dict.Find("B"));
  all.Undo(nullptr);
  EXPECT_EQ(IntOf(dict.Find("A")), 1);
  EXPECT_FALSE(dict.Find("C"));
  // Null as the new value removes the entry, and Undo puts the old value back.
  ChangeDictionaryEntryAction remove(&dict, "A", nullptr);
  remove.Do(nullptr);
  EXPECT_FALSE(dict.Find("A"));
  remove.Undo(nullptr);
  EXPECT_EQ(IntOf(dict.Find("A")), 1);
}

TEST(EditActions, HeldDictionaryBecomesTheFilesObjectAgain) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[3] = "<< /Title (a) >>";
  auto file = f.Load();
  // This loads object 3, so that the lookup on the next line has an object to hand out.
  file->GetObjByID(3);
  // The shared pointer keeps the dictionary alive after the file has put another object in its
  // place.
  auto held = file->GetIndirects().FindObject(3)->GetObject();
  ChangeDictionaryEntryAction change(*file, 3, held, "Title", new PDFObjectLiteral("b"));
  // A save replaced the cached object in the meantime.
  file->ChangeIndirectObject(3, new PDFObjectDict());
  change.Do(nullptr);
  // The comparison is by address: Do has to make the held dictionary object 3 again. An edit made
  // only to the held one would be lost, since the file would go on using the replacement.
  EXPECT_EQ(file->GetObjByID(3), held.get());
  // The object put back also has to count as new in the file's table.
  EXPECT_TRUE(file->GetIndirects().IsNewObject(3));
  EXPECT_EQ(static_cast<PDFObjectString*>(Dict(*file, 3).Find("Title"))->GetAsciiString(), "b");
}

// Outline dictionary 10; A (11) open with A1 (14) and A2 (15); B (12) closed
// with B1 (16); C (13) without children.
Fixture OutlineFixture() {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
  // Count 5 covers A, A1, A2, B and C. B1 is left out because B is closed; the -1 in B says that
  // one item would show if B were opened.
  f.objects[10] = "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 5 >>";
  f.objects[11] = "<< /Title (A\t1) /Parent 10 0 R /Next 12 0 R /First 14 0 R /Last 15 0 R /Count 2 "
                  "/C [1 0.5 0] /F 3 /Dest [3 0 R /Fit] >>";
  f.objects[12] = "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R /First 16 0 R /Last 16 0 R /Count -1 >>";
  // This /C has two components where a colour needs three, so the colour query has to fall back to
  // a default.
  f.objects[13] = "<< /Title (C) /Parent 10 0 R /Prev 12 0 R /C [1 0] >>";
  f.objects[14] = "<< /Title (A1) /Parent 11 0 R /Next 15 0 R >>";
  f.objects[15] = "<< /Title (A2) /Parent 11 0 R /Prev 14 0 R >>";
  f.objects[16] = "<< /Title (B1) /Parent 12 0 R >>";
  return f;
}

std::vector<Node*> Items(PDFOutlineHierarchy& h) {
  std::vector<Node*> out;
  // The walk keeps its own stack, so the depth of the outline does not matter.
  std::vector<Node*> work{h.GetRootNode()};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if (n != h.GetRootNode()) out.push_back(n);
    // Children are pushed from last to first so that the first is popped first: the fixture gives
    // A, A1, A2, B, B1, C. The seeded test picks items by their index in this order.
    for (Node* c = n->last; c; c = c->prev) work.push_back(c);
  }
  return out;
}

int StoredCount(PDFFile& file, const Node* n) {
  const PDFObject* c = Dict(file, n->value->GetNumber()).Find("Count");
  // The sign is kept: 2 for the open A, -1 for the closed B. An item without Count gives 0.
  return c ? int(IntOf(c)) : 0;
}

// The items visible below n when n is open (ISO 32000-1, 12.3.3).
int VisibleIfOpen(PDFFile& file, const Node* n) {
  // For the fixture's root, A adds 1 + 2, B adds 1 because its Count is negative, and C adds 1: 5.
  // The function calls itself once per open level, so the test with 100000 levels reads single
  // counts instead.
  int v = 0;
  for (const Node* c = n->first; c; c = c->next) v += 1 + (StoredCount(file, c) > 0 ? VisibleIfOpen(file, c) : 0);
  return v;
}

void ExpectConsistent(PDFFile& file, PDFOutlineHierarchy& h, const std::string& where) {
  // 0 for a missing node matches the 0 that RefNumber gives for a missing entry. One comparison
  // thus also checks that the ends of a chain have no link.
  auto ref = [](const Node* n) { return n ? n->value->GetNumber() : 0u; };
  std::vector<Node*> all = Items(h);
  all.push_back(h.GetRootNode());
  for (Node* n : all) {
    PDFObjectDict& d = Dict(file, n->value->GetNumber());
    // The outline dictionary has no parent and no siblings, so only First, Last and Count are
    // checked for it.
    const bool root = n == h.GetRootNode();
    if (!root) {
      EXPECT_EQ(RefNumber(d.Find("Parent")), ref(n->parent)) << where;
      EXPECT_EQ(RefNumber(d.Find("Prev")), ref(n->prev)) << where;
      EXPECT_EQ(RefNumber(d.Find("Next")), ref(n->next)) << where;
    }
    EXPECT_EQ(RefNumber(d.Find("First")), ref(n->first)) << where << " item " << ref(n);
    EXPECT_EQ(RefNumber(d.Find("Last")), ref(n->last)) << where << " item " << ref(n);
    // This adds up the children's stored counts, which the loop checks in their turn as well, so a
    // wrong count is reported at the item that has it.
    const int visible = VisibleIfOpen(file, n);
    const int stored = StoredCount(file, n);
    // An item without children has no Count or 0. The outline dictionary stores the number as it
    // is, while a closed item stores it negated: B passes with -1 for one visible child.
    if (!n->first) EXPECT_EQ(stored, 0) << where << " item " << ref(n);
    else if (root) EXPECT_EQ(stored, visible) << where;
    else EXPECT_EQ(std::abs(stored), visible) << where << " item " << ref(n);
  }
}

TEST(Outline, LoadAndQueries) {
  auto file = OutlineFixture().Load();
  auto root = Catalog(*file);
  PDFOutlineHierarchy h(*file, *root, PDFObjectReference(10, 0));
  auto items = Items(h);
  ASSERT_EQ(items.size(), 6u);
  Node* a = h.GetFirstChild(nullptr);
  // The tab in the stored title is read as a blank.
  EXPECT_EQ(h.GetNodeTitle(a), L"A 1");
  // The result is ARGB with full alpha. Half of 255 is 127.5 and is cut to 0x7F; C, whose colour
  // is malformed, reads as opaque black.
  EXPECT_EQ(h.GetColor(a), 0xFFFF7F00u);
  EXPECT_EQ(h.GetColor(h.GetLastChild(nullptr)), 0xFF000000u);
  EXPECT_EQ(h.GetStyle(a), 3);
  EXPECT_TRUE(h.IsExpanded(a));
  EXPECT_FALSE(h.IsExpanded(a->next));
  // Null stands for the top level in both directions: it is the parent reported for A, and passing
  // it to GetFirstChild gives the first item of the outline.
  EXPECT_EQ(h.GetParentNode(a), nullptr);
  EXPECT_EQ(h.GetParentNode(a->first), a);
  auto dest = h.GetDestination(a);
  ASSERT_TRUE(dest);
  EXPECT_EQ(dest->GetPageRef()->GetNumber(), 3u);
  ExpectConsistent(*file, h, "loaded");
}

// Items are found by following First and Next; a wrong Prev or a missing Last does not change what
// is loaded. A link that leads back to an item already met fails, as the tree would have no end.
TEST(Outline, DamagedLinksLoadLenientlyButCyclesFail) {
  struct Case {
    int item;
    const char* body;
    int items;  // -1: fails with code 38
  } cases[] = {
      {10, "<< /First 11 0 R >>", 6},                                    // First without Last
      {10, "<< /Last 13 0 R >>", 0},                                     // Last without First: empty
      {12, "<< /Title (B) /Prev 99 0 R /Next 13 0 R >>", 5},             // Prev names another item
      {12, "<< /Title (B) /Prev 11 0 R /Next 5 >>", 4},                  // Next of the wrong kind ends
      {13, "<< /Title (C) /Prev 12 0 R /Next 11 0 R >>", -1},            // back to an earlier item
      {14, "<< /Title (A1) /First 11 0 R /Last 11 0 R >>", -1},          // into an ancestor
      {11, "<< /Title (A) /Next 12 0 R /First /X /Last 15 0 R >>", 4},   // First of the wrong kind
  };
  for (const auto& c : cases) {
    Fixture f = OutlineFixture();
    // The new body also drops the entries it does not repeat. B without /First loses B1, which
    // leaves 5 items; if its /Next is an integer, C is lost too, which leaves 4.
    f.objects[c.item] = c.body;
    auto file = f.Load();
    auto root = Catalog(*file);
    try {
      PDFOutlineHierarchy h(*file, *root, PDFObjectReference(10, 0));
      // No list has size -1, so a case that should fail but loads is reported here.
      EXPECT_EQ(int(Items(h).size()), c.items) << c.body;
    } catch (const Exception& e) {
      EXPECT_EQ(c.items, -1) << c.body;
      EXPECT_EQ(e.GetCode(), 38);
    }
  }
}

TEST(Outline, InsertRemoveExpandCollapseCounts) {
  auto file = OutlineFixture().Load();
  auto root = Catalog(*file);
  PDFOutlineHierarchy h(*file, *root, PDFObjectReference(10, 0));
  Node* a = h.GetFirstChild(nullptr);
  Node* b = a->next;
  Node* c = b->next;
  // A first child of a leaf sets both First and Last; undo removes them.
  std::unique_ptr<MultipleAction> insert(h.CreateInsertAction(c, nullptr));
  // C goes from no Count to 1, which makes it open. Its new child is therefore visible, and the
  // outline's Count rises from 5 to 6.
  insert->Do(nullptr);
  EXPECT_EQ(RefNumber(Dict(*file, 13).Find("First")), RefNumber(Dict(*file, 13).Find("Last")));
  EXPECT_EQ(StoredCount(*file, c), 1);
  EXPECT_EQ(StoredCount(*file, h.GetRootNode()), 6);
  ExpectConsistent(*file, h, "insert");
  insert->Undo(nullptr);
  EXPECT_FALSE(Dict(*file, 13).Find("First"));
  EXPECT_FALSE(Dict(*file, 13).Find("Last"));
  // Removing the open A (Count 2) lowers the outline's Count by 3.
  std::unique_ptr<MultipleAction> remove(h.CreateRemoveAction(a));
  remove->Do(nullptr);
  // B and C are what is left to see.
  EXPECT_EQ(StoredCount(*file, h.GetRootNode()), 2);
  ExpectConsistent(*file, h, "remove");
  remove->Undo(nullptr);
  ExpectConsistent(*file, h, "remove undone");
  // Below the closed B the walk stops at B.
  std::unique_ptr<MultipleAction> under(h.CreateInsertAction(b, b->first));
  under->Do(nullptr);
  // The Count of a closed item grows away from zero, from -1 to -2. The new item is hidden, so the
  // outline stays at 5.
  EXPECT_EQ(StoredCount(*file, b), -2);
  EXPECT_EQ(StoredCount(*file, h.GetRootNode()), 5);
  // Undone first so that B has only B1 again; the counts expected below depend on it.
  under->Undo(nullptr);
  // Opening flips the sign, -1 to 1, and adds that one item to the outline. It takes effect at
  // once and hands out no action, so Undo cannot take it back.
  h.ExpandNode(b);
  EXPECT_EQ(StoredCount(*file, b), 1);
  EXPECT_EQ(StoredCount(*file, h.GetRootNode()), 6);
  h.CollapseNode(b);
  EXPECT_EQ(StoredCount(*file, b), -1);
  EXPECT_EQ(StoredCount(*file, h.GetRootNode()), 5);
  // Colour bytes become components of 1/255.
  std::unique_ptr<RollableAction> color(h.CreateChangeColorAction(c, 0xFF336699u));
  color->Do(nullptr);
  // The bytes 0x33, 0x66 and 0x99 are 51, 102 and 153, stored as 0.2, 0.4 and 0.6. Reading cuts
  // fractions, so a component stored slightly too low would come back one less.
  EXPECT_EQ(h.GetColor(c), 0xFF336699u);
}

TEST(Outline, MovesThatWouldBreakTheTreeChangeNothing) {
  auto file = OutlineFixture().Load();
  auto root = Catalog(*file);
  PDFOutlineHierarchy h(*file, *root, PDFObjectReference(10, 0));
  Node* a = h.GetFirstChild(nullptr);
  Node* b = a->next;
  const struct {
    Node* parent;
    Node* after;
    Node* node;
  } cases[] = {{a, nullptr, a}, {a->first, nullptr, a}, {nullptr, a, a}, {nullptr, nullptr, a}, {nullptr, b->first, a}};
  for (const auto& c : cases) {
    // The moves are, in turn: A under itself, A under its own child, A after itself, A to the
    // front where it already is, and A after B1, which is no child of the parent given. The answer
    // is an empty action and not null, so a caller can run it without a check.
    std::unique_ptr<MultipleAction> move(h.CreateMoveAction(c.parent, c.after, c.node));
    EXPECT_EQ(move->Count(), 0u);
  }
  // Moving inside one parent keeps the counts.
  std::unique_ptr<MultipleAction> move(h.CreateMoveAction(nullptr, b->next, a));
  // A goes from before B to after C. The same parent loses and gains its 3 visible items, so the
  // Count stays 5.
  move->Do(nullptr);
  ExpectConsistent(*file, h, "move in one parent");
  EXPECT_EQ(StoredCount(*file, h.GetRootNode()), 5);
}

// Seeded edits of every kind, each checked against the tree and ISO 32000's
// counts, then undone in reverse; the item dictionaries end as they began.
TEST(Outline, SeededEditsKeepLinksAndCountsAndUndo) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    auto file = OutlineFixture().Load();
    auto root = Catalog(*file);
    PDFOutlineHierarchy h(*file, *root, PDFObjectReference(10, 0));
    std::map<unsigned, std::unique_ptr<PDFObject>> before;
    // Clones are needed because the edits change the file's own dictionaries. Objects 10 to 16 are
    // the outline and its six first items; items inserted later are not compared.
    for (unsigned n = 10; n <= 16; ++n) before[n].reset(file->GetObjByID(n)->Clone());
    std::mt19937 rng(seed);
    auto pick = [&](bool allowRoot) -> Node* {
      auto items = Items(h);
      // With allowRoot there is one index more than there are items, and it gives null, which the
      // calls below take as the top level.
      size_t k = rng() % (items.size() + (allowRoot ? 1 : 0));
      return k < items.size() ? items[k] : nullptr;
    };
    // done holds the actions still to be undone. kept holds those made before an expand or
    // collapse: they are not undone, but stay alive until the seed ends. Both are declared after h
    // and so are destroyed before it.
    std::vector<std::unique_ptr<RollableAction>> done, kept;
    for (int step = 0; step < 40; ++step) {
      const int kind = int(rng() % 9);
      Node* n = pick(false);
      std::unique_ptr<RollableAction> action;
      if (kind == 0) {
        Node* parent = pick(true);
        Node* after = parent ? parent->last : h.GetLastChild(nullptr);
        // A new item goes either behind the last child or, with null, to the front.
        action.reset(h.CreateInsertAction(parent, rng() % 2 ? after : nullptr));
      } else if (!n) {
        continue;
      } else if (kind == 1 && Items(h).size() > 2) {
        action.reset(h.CreateRemoveAction(n));
      } else if (kind == 2) {
        Node* parent = pick(true);
        Node* after = parent ? parent->first : h.GetFirstChild(nullptr);
        // The parent may lie below n, or after may be n itself. Such a move is an empty action,
        // which is still run and must leave everything consistent.
        action.reset(h.CreateMoveAction(parent, rng() % 2 ? after : nullptr, n));
      } else if (kind == 3) {
        h.ExpandNode(n);
      } else if (kind == 4) {
        h.CollapseNode(n);
      } else if (kind == 5) {
        action.reset(h.CreateChangeTitleAction(n, L"t" + std::to_wstring(step)));
      } else if (kind == 6) {
        // The mask sets the alpha byte, so only the three colour bytes vary.
        action.reset(h.CreateChangeColorAction(n, 0xFF000000u | rng()));
      } else if (kind == 7) {
        action.reset(h.CreateChangeStyleAction(n, int(rng() % 4)));
      } else {
        // Reached by kind 8, and also by kind 1 when two or fewer items are left, as the removal
        // branch is then passed over.
        auto d = CPDF_Destination::CreateFit(new PDFObjectReference(3, 0), FitH);
        action.reset(h.CreateChangeDestinationAction(n, *d));
      }
      if (kind == 3 || kind == 4) {
        // Not undoable: the dictionaries are compared from here on.
        for (auto& a : done) kept.push_back(std::move(a));
        done.clear();
        for (unsigned k = 10; k <= 16; ++k) before[k].reset(file->GetObjByID(k)->Clone());
      }
      if (action) {
        action->Do(nullptr);
        done.push_back(std::move(action));
      }
      ExpectConsistent(*file, h, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      // Once a link or count is wrong, later steps would only report the same damage again.
      if (::testing::Test::HasFailure()) return;
    }
    // Each action expects the state it left behind, so the last one done is the first undone.
    for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->Undo(nullptr);
    for (unsigned n = 10; n <= 16; ++n)
      EXPECT_TRUE(file->GetObjByID(n)->IsEqual(before[n].get())) << "seed " << seed << " object " << n;
  }
}

TEST(Outline, IncrementalSaveKeepsTheEditsForQpdf) {
  Fixture f = OutlineFixture();
  const std::string in = f.Write("outline-in.pdf");
  auto file = std::make_unique<PDFFile>();
  file->Load(MultiByteToWideCharWrapper(in), nullptr);
  auto root = Catalog(*file);
  PDFOutlineHierarchy h(*file, *root, PDFObjectReference(10, 0));
  Node* a = h.GetFirstChild(nullptr);
  // A1 becomes the first child of C, which had none. This changes C as well as the links and Count
  // of A.
  std::unique_ptr<MultipleAction> move(h.CreateMoveAction(a->next->next, nullptr, a->first));
  move->Do(nullptr);
  std::unique_ptr<RollableAction> title(h.CreateChangeTitleAction(a, L"\u00c4 new"));
  title->Do(nullptr);
  // This creates the empty output file and gives its path, which the replacement is then begun
  // for.
  const std::string out = TestPdf::WriteFile("outline-out.pdf", "");
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(MultiByteToWideCharWrapper(out)));
  // The update is written to the replacement's file. It has to be finished and committed before
  // qpdf opens the output path below.
  PDFFileWriter(*file).SaveUpdate(replacement.File(), nullptr);
  ASSERT_TRUE(replacement.Finish());
  ASSERT_TRUE(replacement.Commit());
  int status = -1;
  // The error output is merged into the text so that a failure shows what qpdf said. qpdf ends
  // with 0 only if it has no warnings either, so status 0 also vouches for the file's structure.
  const std::string json = RunTool("qpdf --json=2 --json-key=outlines '" + out + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << json;
  EXPECT_NE(json.find("\"title\": \"Ä new\""), std::string::npos) << json;
  // A1 now is the only child of C (13 0 R), after A2 moved up in A.
  const size_t c = json.find("\"object\": \"13 0 R\"");
  const size_t a1 = json.find("\"object\": \"14 0 R\"");
  ASSERT_NE(c, std::string::npos);
  // Checked before the comparison below: npos is the largest value there is, so a missing A1 would
  // pass as standing after B.
  ASSERT_NE(a1, std::string::npos);
  // The positions in the text stand for the order of the outline: A2 still comes before B, and A1
  // now comes after it.
  EXPECT_LT(json.find("\"object\": \"15 0 R\""), json.find("\"object\": \"12 0 R\""));
  EXPECT_GT(a1, json.find("\"object\": \"12 0 R\""));
}

TEST(Outline, DeepOutlineLoadsEditsAndFrees) {
  const int depth = 100000;
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "<< /Type /Outlines /First 4 0 R /Last 4 0 R >>");
  // Items 4 to 100003 each have the next one as their only child, and the last has none. First and
  // Last name the same object.
  for (int i = 0; i < depth; ++i) {
    const std::string kid = std::to_string(5 + i) + " 0 R";
    pdf.Obj(4 + i, i + 1 < depth ? "<< /Title (x) /First " + kid + " /Last " + kid + " /Count 1 >>" : "<< /Title (x) >>");
  }
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load("deep-outline.pdf");
  auto root = Catalog(*file);
  PDFOutlineHierarchy h(*file, *root, PDFObjectReference(3, 0));
  Node* n = h.GetFirstChild(nullptr);
  int levels = 0;
  // Going down from the first of 100000 items to the last takes 99999 steps.
  for (; n->first; n = n->first) ++levels;
  EXPECT_EQ(levels, depth - 1);
  // The leaf lies below nothing but open items, so its new child is visible all the way up and the
  // counts change over the whole chain. Doing and undoing this must not depend on the depth, and
  // neither may freeing the tree at the end of the test.
  std::unique_ptr<MultipleAction> insert(h.CreateInsertAction(n, nullptr));
  insert->Do(nullptr);
  EXPECT_EQ(StoredCount(*file, n), 1);
  insert->Undo(nullptr);
  EXPECT_FALSE(Dict(*file, n->value->GetNumber()).Find("First"));
}

TEST(ActionTree, LongNextChainLoadsAndSaves) {
  const int length = 100000;
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The last action, object 100002, leads back to object 3. Loading has to notice this and still
  // take each action once, which gives a count of exactly 100000.
  for (int i = 0; i < length; ++i)
    pdf.Obj(3 + i, i + 1 < length ? "<< /S /Named /N /NextPage /Next " + std::to_string(4 + i) + " 0 R >>"
                                  : "<< /S /Named /N /NextPage /Next 3 0 R >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load("long-chain.pdf");
  auto root = Catalog(*file);
  PDFObjectReference first(3, 0);
  auto tree = PDFActionTree::CreateTree(*root, &first);
  int count = 0;
  for (auto* a = tree->GetTree().GetRoot()->first; a; a = a->next) ++count;
  EXPECT_EQ(count, length);
  // Saving follows the same chain, so it too has to manage without one nested call per action.
  std::unique_ptr<PDFObjectReference> saved(tree->Save());
  EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace Core::testing

// The composite edits and the dictionary-entry exchange.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/PDFObject.h"
#include "structure/edits/ChangeDictionaryEntryAction.h"
#include "structure/edits/MultipleAction.h"

using namespace Core;

// Found by argument lookup from the test macros.
namespace Core {
// Exact float comparison is enough here, because the expected points are whole numbers that a
// float holds exactly and the actions hand them back uncomputed.
bool operator==(const RollableData& a, const RollableData& b) {
  return a.pageNo == b.pageNo && a.point.x == b.point.x && a.point.y == b.point.y;
}

// Lets a failed EXPECT_EQ print the page and point; without it gtest would dump the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const RollableData& d) {
  return os << "page " << d.pageNo << " (" << d.point.x << ", " << d.point.y << ")";
}
}  // namespace Core

namespace {

// Writes what it is asked to do into a shared log, and its own end.
class Recorder : public RollableAction {
 public:
  Recorder(std::string name, std::vector<std::string>& log, RollableData undo = {}, RollableData redo = {})
      : RollableAction(true, Default_Page_No), name_(std::move(name)), log_(log), undo_(undo), redo_(redo) {}
  // Logging the destructor makes the order of deletion visible, and a double or missing deletion
  // too.
  ~Recorder() override { log_.push_back("~" + name_); }
  void Do(Document*) override { log_.push_back(name_ + "+"); }
  void Undo(Document*) override { log_.push_back(name_ + "-"); }
  RollableData GetUndoData() override { return undo_; }
  RollableData GetRedoData() override { return redo_; }

 private:
  std::string name_;
  // Held by reference and written to even on destruction, so the log must outlive the recorder:
  // the tests declare it before the composite.
  std::vector<std::string>& log_;
  RollableData undo_, redo_;
};

std::string Joined(const std::vector<std::string>& log) {
  std::string out;
  for (const auto& s : log) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Four different pages and points, so that an answer from the wrong child or the wrong direction
// cannot pass as the right one.
const RollableData kADo{1, Math::Point(10, 11)}, kAUndo{2, Math::Point(20, 21)};
const RollableData kBDo{3, Math::Point(30, 31)}, kBUndo{4, Math::Point(40, 41)};
// What an action reports when it has neither a page nor a point to show.
const RollableData kNone{-1, Math::Point(-9999.0f, -9999.0f)};

struct CompositeCase {
  const char* name;
  std::function<MultipleAction*()> make;
  const char* undoOrder;
  RollableData undoData;
  RollableData redoData;
};

// A composite answers with the data of the child that ran last in that direction. Undone as "B-
// A-" it ends on A and reports page 2; undone as "A- B-" it ends on B and reports page 4. Redo
// ends on B in both kinds, hence page 3 twice.
TEST(MultipleAction, ChildrenRunAndReportInTheirDirectionsOrder) {
  const CompositeCase cases[] = {
      {"plain", [] { return new MultipleAction(); }, "B- A-", kAUndo, kBDo},
      {"first in, first out", [] { return new FIFOMultipleAction(); }, "A- B-", kBUndo, kBDo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    std::unique_ptr<MultipleAction> all(c.make());
    // Each child's undo data is what the undo leaves to see, its redo data
    // what the redo does.
    all->Add(new Recorder("A", log, kAUndo, kADo));
    all->Add(new Recorder("B", log, kBUndo, kBDo));
    EXPECT_FALSE(all->IsEmpty());
    all->Do(nullptr);
    EXPECT_EQ(Joined(log), "A+ B+");
    log.clear();
    all->Undo(nullptr);
    EXPECT_EQ(Joined(log), c.undoOrder);
    EXPECT_EQ(all->GetUndoData(), c.undoData);
    EXPECT_EQ(all->GetRedoData(), c.redoData);
    log.clear();
    // Children are deleted in the order they were added, whichever way the composite undoes them.
    all.reset();
    EXPECT_EQ(Joined(log), "~A ~B");
  }
}

TEST(MultipleAction, EmptyDoesNothingAndReportsItsOwnPage) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo);
    std::unique_ptr<MultipleAction> all(fifo ? new FIFOMultipleAction() : new MultipleAction());
    // A null child is dropped instead of stored, so the composite still counts as empty and Do and
    // Undo have nothing to call.
    all->Add(nullptr);
    EXPECT_TRUE(all->IsEmpty());
    all->Do(nullptr);
    all->Undo(nullptr);
    EXPECT_EQ(all->GetUndoData(), kNone);
    EXPECT_EQ(all->GetRedoData(), kNone);
    // With no child to ask, the page number comes from the composite itself while the point stays
    // unset.
    all->m_PageNo = 7;
    EXPECT_EQ(all->GetUndoData(), (RollableData{7, kNone.point}));
    EXPECT_EQ(all->GetRedoData(), (RollableData{7, kNone.point}));
  }
}

TEST(MultipleAction, NestedCompositesRunInOrderAndDeleteEachChildOnce) {
  std::vector<std::string> log;
  auto* all = new MultipleAction();
  all->Add(new Recorder("A", log));
  auto* inner = new FIFOMultipleAction();
  inner->Add(new Recorder("B", log));
  inner->Add(new Recorder("C", log));
  all->Add(inner);
  all->Add(new Recorder("D", log));
  all->Do(nullptr);
  all->Undo(nullptr);
  all->Do(nullptr);
  // The outer undo runs last to first but treats the inner composite as one child, which keeps its
  // own first-to-last order: D-, then B- C-, then A-.
  EXPECT_EQ(Joined(log), "A+ B+ C+ D+ D- B- C- A- A+ B+ C+ D+");
  log.clear();
  delete all;
  EXPECT_EQ(Joined(log), "~A ~B ~C ~D");
}

// The dictionary as "A=1 B=2" (integers, in entry order; a null object as "null").
std::string Entries(const PDFObjectDict& dict) {
  std::string out;
  for (const auto& [key, value] : dict.Entries()) {
    out += (out.empty() ? "" : " ") + key + "=";
    // No expected string contains "null", so a null object left in the dictionary instead of a
    // removed key fails the test.
    if (value->GetType() == PDF_Obj_Null) out += "null";
    else out += std::to_string(static_cast<const PDFObjectInt*>(value)->GetInt());
  }
  return out;
}

TEST(ChangeDictionaryEntryAction, ExchangesThePresentNullAndAbsentStates) {
  enum Value { kNoValue, kNullObject, kNine };
  struct Case {
    const char* name;
    const char* key;
    Value value;
    const char* afterDo;
    // A reinstated key comes after the others.
    const char* afterUndo;
  } cases[] = {
      {"present key, new value", "A", kNine, "B=2 A=9", "B=2 A=1"},
      {"present key, no value", "A", kNoValue, "B=2", "B=2 A=1"},
      {"present key, the null object", "A", kNullObject, "B=2", "B=2 A=1"},
      {"absent key, new value", "C", kNine, "A=1 B=2 C=9", "A=1 B=2"},
      {"absent key, no value", "C", kNoValue, "A=1 B=2", "A=1 B=2"},
      {"absent key, the null object", "C", kNullObject, "A=1 B=2", "A=1 B=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PDFObjectDict dict;
    dict.Put("A", PDFObjectInt(1));
    dict.Put("B", PDFObjectInt(2));
    // The cast gives the branches a common type, as pointers to two sibling classes have none.
    PDFObject* value = c.value == kNine ? static_cast<PDFObject*>(new PDFObjectInt(9))
                       : c.value == kNullObject ? new PDFObjectNull()
                                                : nullptr;
    ChangeDictionaryEntryAction action(&dict, c.key, value);
    action.Do(nullptr);
    EXPECT_EQ(Entries(dict), c.afterDo);
    action.Undo(nullptr);
    EXPECT_EQ(Entries(dict), c.afterUndo);
    // A second Do shows that Undo took the new value back into the action. For the first case the
    // dictionary goes from "A=1 B=2" to "B=2 A=9", "B=2 A=1" and "B=2 A=9" again.
    action.Do(nullptr);
    EXPECT_EQ(Entries(dict), c.afterDo);
    EXPECT_EQ(action.GetUndoData(), kNone);
    EXPECT_EQ(action.GetRedoData(), kNone);
  }
}

// Each action keeps the value it replaced: 1, 2 and 3. Undone last to first, A becomes 3, 2 and
// then 1; first to last it would end at 3.
TEST(ChangeDictionaryEntryAction, CompositeOfChangesOnOneKeyUndoesToTheFirstValue) {
  PDFObjectDict dict;
  dict.Put("A", PDFObjectInt(1));
  MultipleAction all;
  all.Add(new ChangeDictionaryEntryAction(&dict, "A", new PDFObjectInt(2)));
  all.Add(new ChangeDictionaryEntryAction(&dict, "A", new PDFObjectInt(3)));
  all.Add(new ChangeDictionaryEntryAction(&dict, "A", nullptr));
  // The second round starts from what the first undo left, so a value lost on the way would show
  // here.
  for (int round = 0; round < 2; ++round) {
    all.Do(nullptr);
    EXPECT_EQ(Entries(dict), "");
    all.Undo(nullptr);
    EXPECT_EQ(Entries(dict), "A=1");
  }
}

TEST(ChangeDictionaryEntryAction, WithoutADictionaryChangesNothingAndFreesItsValue) {
  ChangeDictionaryEntryAction none(nullptr, "A", new PDFObjectInt(1));
  none.Do(nullptr);
  none.Undo(nullptr);
  PDFObjectDict dict;
  // A null key acts as the empty name: the entry prints as "=1", and Undo removes it because the
  // name was absent before.
  ChangeDictionaryEntryAction noKey(&dict, nullptr, new PDFObjectInt(1));
  noKey.Do(nullptr);
  EXPECT_EQ(Entries(dict), "=1");
  noKey.Undo(nullptr);
  EXPECT_EQ(Entries(dict), "");
}

}  // namespace

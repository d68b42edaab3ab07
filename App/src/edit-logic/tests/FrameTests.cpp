// The command frame: identity, tasks by type, factories, result holders and
// records the constructor refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "CaretSavers.h"
#include "CommandTestSupport.h"
#include "caret_commands.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace elt {
namespace {

// Only creates the command and never runs it; OpenedDocument::Do is the helper that runs one. The
// reference handed back through raw is taken over by Attach, so the returned pointer releases it.
Ptr<Command> Create(const char* name, void* record) {
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  Command* raw = nullptr;
  manager->CreateCommand(SL::AtomOf(name), record, &raw);
  return Ptr<Command>::Attach(raw);
}

// Two commands made from one and the same record must differ in id, since the id belongs to the
// command and not to its record, while the name they report is the atom they were created under.
TEST(CommandFrame, IdentityAndTasksComeFromTheBlock) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  DeleteCharsRangeParams record{doc.ptr(), doc.At(1, 0), doc.At(1, 2)};
  const auto first = Create("DeleteCharsRange", &record);
  const auto second = Create("DeleteCharsRange", &record);
  ASSERT_TRUE(first && second);
  unsigned a = 0, b = 0, name = 0;
  first->GetUniqueCommandID(&a);
  second->GetUniqueCommandID(&b);
  EXPECT_NE(a, b);
  first->GetCommandName(&name);
  EXPECT_EQ(name, SL::AtomOf("DeleteCharsRange"));
  EXPECT_EQ(FailureOf([&] { first->GetCommandName(nullptr); }).code, SOResult::kInvalidArgument);
  EXPECT_EQ(FailureOf([&] { first->GetUniqueCommandID(nullptr); }).code, SOResult::kInvalidArgument);

  Task* task = nullptr;
  // The value 2 is a task type the command has no task for. That is an ordinary answer, so it
  // comes back as a return code with the pointer left null, whereas a null address is an exception
  // caught by FailureOf.
  EXPECT_EQ(first->GetCommandTask(static_cast<CommandTaskType>(2), &task), SOResult::kNotPresent);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(FailureOf([&] { first->GetCommandTask(CommandTaskDo, nullptr); }).code, SOResult::kInvalidArgument);
  ASSERT_EQ(first->GetCommandTask(CommandTaskUndo, &task), SOResult::kOk);
  // The temporary takes over the task's reference and drops it at the end of the statement, so the
  // task is released without having been run.
  Ptr<Task>::Attach(task);
  // Made, never run: the text is as it was.
  EXPECT_EQ(doc.Text(1).substr(0, 5), L"Alpha");
}

TEST(CommandFrame, EveryTextCommandIsRegisteredUnderItsName) {
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  for (const char* name : {"DeleteCharsRange", "InsertChar", "InsertText", "ReplaceText", "ChangeFont",
                           "ChangeFontStyle", "ChangeFontSize", "ChangeTextColor", "MergeTextBlocks",
                           "TransformTextBlock", "NewTextBlock", "DeleteTextBlock"}) {
    Command* raw = nullptr;
    // A missing record is refused by the command itself, not by a missing
    // factory (which answers 8).
    const Failure f = FailureOf([&] { manager->CreateCommand(SL::AtomOf(name), nullptr, &raw); });
    EXPECT_EQ(f.code, SOResult::kInvalidArgument) << name;
    EXPECT_EQ(raw, nullptr) << name;
  }
}

TEST(CommandFrame, EachItemLooksItsAtomUpOnceAndKeepsIt) {
  int items = 0;
  // Walks the linked list of registrators, where each command's factory has one item. The id kept
  // in the item must equal a fresh atom lookup of its name, and GetID must return that same kept
  // value.
  for (auto* item = _AutoReg::FactoriesList<_AutoReg_Command::Registrator>::Instance().head; item; item = item->next) {
    ++items;
    EXPECT_TRUE(item->registered) << item->name;
    EXPECT_EQ(item->id, SL::AtomOf(item->name)) << item->name;
    EXPECT_EQ(item->GetID(), item->id) << item->name;
  }
  // Twelve text commands, seven page commands and the two background
  // commands.
  EXPECT_EQ(items, 21);
}

TEST(CommandFrame, RecordsWithoutDocumentOrPositionsMakeNoCommand) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // Each record has one defect and is otherwise complete, so a refusal points at one check: no
  // document, no position, a range without its end, or a number that is NaN or infinite.
  InsertCharParams noDocument{{}, doc.At(1, 0), FontOf(doc.At(1, 0)), L'x'};
  InsertCharParams noPosition{doc.ptr(), {}, FontOf(doc.At(1, 0)), L'x'};
  DeleteCharsRangeParams emptyEnd{doc.ptr(), doc.At(1, 0), {}};
  ChangeFontSizeParams nanSize{{doc.ptr(), doc.At(1, 0), doc.At(1, 3)}, std::nanf("")};
  NewTextBlockParams infinitePoint{doc.ptr(), 2, {INFINITY, 10}, FontOf(doc.At(1, 0))};
  TransformTextBlockData nanWidth{doc.ptr(), 1, 0, 10, 10, 0, std::nanf(""), 10, false, false};
  const struct {
    const char* name;
    void* record;
  } cases[] = {{"InsertChar", &noDocument}, {"InsertChar", &noPosition}, {"DeleteCharsRange", &emptyEnd},
               {"ChangeFontSize", &nanSize}, {"NewTextBlock", &infinitePoint}, {"TransformTextBlock", &nanWidth}};
  for (const auto& c : cases) {
    const Failure f = FailureOf([&] { doc.Do(c.name, c.record); });
    EXPECT_EQ(f.code, SOResult::kInvalidArgument) << c.name;
    EXPECT_EQ(f.message, L"Bad param") << c.name;
  }
  // A refused record must leave no trace: no undo step, no page marked modified and no change in
  // the text.
  EXPECT_EQ(doc.UndoCount(), 0u);
  EXPECT_FALSE(doc.PageModified(1));
  EXPECT_EQ(doc.Text(1).substr(0, 5), L"Alpha");
}

TEST(ResultHolders, EachReadGivesNewIteratorsAndANullAddressIsRefused) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const auto holder = edit_logic::CharRangeResultHolder::CreateInstance(ZUVI::CharRange(doc.At(1, 1), doc.At(1, 4)));
  // The read goes through the ResultHolder interface, the same type that OpenedDocument::Do hands
  // back to its callers.
  auto* raw = static_cast<ResultHolder*>(holder.get());
  ZUVI::CharRange a, b;
  ASSERT_EQ(raw->GetResult(&a), SOResult::kOk);
  ASSERT_EQ(raw->GetResult(&b), SOResult::kOk);
  // Moving a from character 1 to 2 must not move b, which was read from the same holder and has to
  // stay at 1.
  ++a.Begin();
  EXPECT_TRUE(b.Begin() == doc.At(1, 1));
  EXPECT_TRUE(a.Begin() == doc.At(1, 2));
  EXPECT_TRUE(b.End() == doc.At(1, 4));
  EXPECT_EQ(FailureOf([&] { raw->GetResult(nullptr); }).code, SOResult::kInvalidArgument);

  const auto caret =
      edit_logic::CaretCommandResultHolder::CreateInstance(CaretCommandResult{doc.At(0, 2), doc.At(0, 3), true});
  CaretCommandResult r;
  ASSERT_EQ(static_cast<ResultHolder*>(caret.get())->GetResult(&r), SOResult::kOk);
  EXPECT_TRUE(r.first == doc.At(0, 2));
  EXPECT_TRUE(r.second == doc.At(0, 3));
  EXPECT_TRUE(r.fontFallback);
  EXPECT_EQ(FailureOf([&] { static_cast<ResultHolder*>(caret.get())->GetResult(nullptr); }).code,
            SOResult::kInvalidArgument);
}

// The savers across real edits of the text.
TEST(CaretSavers, PositionsAndRangesSurviveEditsAroundThem) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const BL::CaretPositionSaver atBegin(doc.ptr(), doc.At(0, 0));
  const BL::CaretPositionSaver inWord(doc.ptr(), doc.At(1, 3));  // "Alp|ha"
  // The end is exclusive: characters 3, 4 and 5 ("ha" and the space) go, so "Alpha beta" becomes
  // "Alpbeta". The caret saved at 3 then stands before the "b".
  DeleteCharsRangeParams cut{doc.ptr(), doc.At(1, 3), doc.At(1, 6)};
  doc.Do("DeleteCharsRange", &cut);
  ASSERT_EQ(doc.Text(1).substr(0, 8), L"Alpbeta ");
  EXPECT_EQ(*inWord.Restore(), uint32_t{'b'});
  // This cut removes the very character the saved caret stood at. The saver must then give the
  // beginning of the document and not a position in deleted text.
  DeleteCharsRangeParams first{doc.ptr(), doc.At(0, 0), doc.At(0, 6)};
  doc.Do("DeleteCharsRange", &first);
  EXPECT_TRUE(atBegin.Restore() == ZUVI::CharIteratorFactory::CreateBeginDocument(doc.pd()));

  const BL::CaretRangeSaver equal(doc.ptr(), doc.At(1, 2), doc.At(1, 2));
  EXPECT_TRUE(equal.RestoreBegin() == equal.RestoreEnd());
  // The saver is given its begin (9) after its end (2) and must keep that order. A change of font
  // size removes no characters, so positions 9 and 2 counted afterwards are still the right ones
  // to compare with.
  const BL::CaretRangeSaver reversed(doc.ptr(), doc.At(1, 9), doc.At(1, 2));
  ChangeFontSizeParams size{{doc.ptr(), doc.At(1, 2), doc.At(1, 9)}, 20.0f};
  doc.Do("ChangeFontSize", &size);
  EXPECT_TRUE(reversed.RestoreBegin() == doc.At(1, 9));
  EXPECT_TRUE(reversed.RestoreEnd() == doc.At(1, 2));
}

}  // namespace
}  // namespace elt

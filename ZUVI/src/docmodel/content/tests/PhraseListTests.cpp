// A text object's phrase list, held in chunks, against a plain vector over
// long runs of edits that split and empty chunks; and finding a phrase after
// edits moved it from where it was last found.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "content/PhraseList.h"
#include "content/TextObject.h"

namespace Core {
namespace {

using Phrase = std::shared_ptr<CPhrase>;

// A small deterministic generator, so that a failure repeats.
class Steps {
 public:
  uint32_t Next(uint32_t below) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return below == 0 ? 0 : uint32_t(state_ >> 33) % below;
  }

 private:
  uint64_t state_ = 42;
};

void ExpectSame(const PhraseList& list, const std::vector<Phrase>& model, int step) {
  ASSERT_EQ(list.size(), model.size()) << "after step " << step;
  size_t i = 0;
  for (const Phrase& p : list) {
    ASSERT_EQ(p, model[i]) << "phrase " << i << " after step " << step;
    ++i;
  }
  for (size_t k = 0; k < model.size(); k += 97) ASSERT_EQ(list[k], model[k]) << "index " << k << " after step " << step;
  if (!model.empty()) {
    EXPECT_EQ(list.front(), model.front());
    EXPECT_EQ(list.back(), model.back());
  }
}

// Insertions and removals at the front, the back, the middle and at random,
// growing the list well past several chunks and shrinking it to nothing
// again: the list reads as the vector after every step.
TEST(PhraseList, EditsAnywhereReadAsAVector) {
  PhraseList list;
  std::vector<Phrase> model;
  Steps steps;
  constexpr int kGrowing = 6000, kShrinking = 6500;
  for (int step = 0; step < kGrowing + kShrinking; ++step) {
    const bool grow = step < kGrowing ? steps.Next(4) != 0 : steps.Next(4) == 0;
    const uint32_t where = steps.Next(4);
    if (grow || model.empty()) {
      const size_t at = where == 0 ? 0 : where == 1 ? model.size() : where == 2 ? model.size() / 2
                                                                               : steps.Next(uint32_t(model.size() + 1));
      auto phrase = std::make_shared<CPhrase>();
      list.insert(list.begin() + std::ptrdiff_t(at), phrase);
      model.insert(model.begin() + std::ptrdiff_t(at), phrase);
    } else {
      const size_t at = where == 0 ? 0 : where == 1 ? model.size() - 1 : steps.Next(uint32_t(model.size()));
      list.erase(list.begin() + std::ptrdiff_t(at));
      model.erase(model.begin() + std::ptrdiff_t(at));
    }
    if (step % 500 == 0) ExpectSame(list, model, step);
  }
  ExpectSame(list, model, kGrowing + kShrinking);
}

// A run moved in at once, a range erased, the size changed: as a vector.
TEST(PhraseList, RangesAndResizeReadAsAVector) {
  std::vector<Phrase> run, model;
  for (int i = 0; i < 1500; ++i) run.push_back(std::make_shared<CPhrase>());
  PhraseList list = {run[0], run[1]};
  model = {run[0], run[1]};
  std::vector<Phrase> moved(run.begin() + 2, run.end());
  list.insert(list.begin() + 1, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  model.insert(model.begin() + 1, run.begin() + 2, run.end());
  ExpectSame(list, model, 1);
  list.erase(list.begin() + 100, list.begin() + 1200);
  model.erase(model.begin() + 100, model.begin() + 1200);
  ExpectSame(list, model, 2);
  list.pop_back();
  model.pop_back();
  list.resize(450);
  model.resize(450);
  ExpectSame(list, model, 3);
  EXPECT_EQ(list[449], nullptr);
  const PhraseList copy = list;
  EXPECT_TRUE(copy == list);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(copy.size(), 450u);
}

// Find answers the phrase's place however far edits since the last look
// moved it, and -1 for a phrase that is not in this object.
TEST(PhraseList, FindFollowsPhrasesEditsMoved) {
  TextObject object, other;
  std::vector<Phrase> model;
  for (int i = 0; i < 2000; ++i) {
    auto phrase = std::make_shared<CPhrase>();
    object.AppendPhrase(phrase);
    model.push_back(phrase);
  }
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(object.Find(model[i].get()), int(i));
  Steps steps;
  for (int step = 0; step < 3000; ++step) {
    const uint32_t at = steps.Next(uint32_t(model.size()));
    if (steps.Next(2) == 0) {
      auto phrase = std::make_shared<CPhrase>();
      object.InsertBefore(model[at].get(), phrase);
      model.insert(model.begin() + at, phrase);
    } else {
      ASSERT_EQ(object.Remove(model[at].get()), int(at));
      model.erase(model.begin() + at);
    }
    const uint32_t probe = steps.Next(uint32_t(model.size()));
    ASSERT_EQ(object.Find(model[probe].get()), int(probe)) << "step " << step;
  }
  for (size_t i = 0; i < model.size(); i += 7) ASSERT_EQ(object.Find(model[i].get()), int(i));
  auto stranger = std::make_shared<CPhrase>();
  other.AppendPhrase(stranger);
  EXPECT_EQ(object.Find(stranger.get()), -1);
  EXPECT_EQ(object.Find(nullptr), -1);
  // Found in the other object, its hint says nothing about this one.
  EXPECT_EQ(other.Find(model[5].get()), -1);
  EXPECT_EQ(object.Find(model[5].get()), 5);
}

}  // namespace
}  // namespace Core

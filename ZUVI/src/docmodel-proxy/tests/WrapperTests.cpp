// Handle wrappers over counting tables: every operation leaves the counts
// balanced, and each kind calls its own slots.
#include <gtest/gtest.h>

#include "FakeTables.h"
#include "ZUVI/Wrappers.h"

namespace {

using namespace ZUVI::_Detail;

// Runs handle wrappers through adoption, sharing, copying, moving and reset, checking reference
// counts along the way. One typed test repeats the sequence for each traits type in the list, with
// counting functions in that type's own slots; two plain tests cover null handles and an absent
// table. A fake::Tables object must exist before Count fills slots, and must outlive the wrappers,
// whose destructors still release through the table.
template <class T>
class WrapperCounts : public testing::Test {};

using AllKinds = testing::Types<PDPageTraits, PDAnnotTraits, PDBookmarkTraits, PDActionTraits, PDDestinationTraits,
                                PDFileSpecTraits, PDOCConfigTraits, PDOCMDTraits, PDEContentTraits, PDEElementTraits,
                                PDEFunctionTraits, PDESoftMaskTraits, PDEGStateTraits, PDEClipTraits,
                                PDETextStateTraits, PDETextItemTraits, PDETextBlockTraits, PDECharIteratorTraits,
                                PDEColorSpaceTraits, PDEColorTraits, PDEPatternTraits, PDEShadingTraits,
                                PDEXObjectTraits, PDEXGroupTraits, PDEFontTraits, AFPDFieldTraits>;
TYPED_TEST_SUITE(WrapperCounts, AllKinds);

TYPED_TEST(WrapperCounts, EveryOperationIsBalanced) {
  using H = typename TypeParam::Handle;
  using W = WrapperBase<H, TypeParam>;
  fake::Tables tables;
  fake::Tables::Count<TypeParam>();
  H a = fake::NewHandle<H>();
  H b = fake::NewHandle<H>();
  {
    W empty;
    W adopted(a, true);  // the test's reference of a now belongs to the wrapper
    EXPECT_EQ(fake::g_counts.acquires, 0);
    W shared(a, false);
    W copy(shared);
    EXPECT_EQ(fake::Refs(a), 3);
    EXPECT_EQ(copy.get(), a);

    copy.reset(a, false);  // already held: nothing happens
    EXPECT_EQ(fake::Refs(a), 3);
    EXPECT_EQ(fake::g_counts.releases, 0);

    copy.reset(b, false);  // the old handle goes first
    EXPECT_EQ(fake::Refs(a), 2);
    EXPECT_EQ(fake::Refs(b), 2);

    W moved(std::move(copy));
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(fake::Refs(b), 2);
    moved.reset(nullptr);
    EXPECT_EQ(fake::Refs(b), 1);

    W assigned;
    assigned = adopted;
    W& same = assigned;
    assigned = same;
    // The holders are adopted, shared and assigned; self-assignment must leave the count alone.
    EXPECT_EQ(fake::Refs(a), 3);
    W moveAssigned(b, false);
    moveAssigned = std::move(assigned);
    EXPECT_EQ(fake::Refs(b), 1);
    EXPECT_EQ(moveAssigned.get(), a);
  }
  // a went with its last wrapper; b still has the test's own reference.
  EXPECT_EQ(fake::g_counts.acquires, 5);
  // One more than the acquires, because adopted also gives back the reference a was created with:
  // four releases are for a and two for b.
  EXPECT_EQ(fake::g_counts.releases, 6);
  EXPECT_EQ(fake::Refs(b), 1);
  fake::Release(b);
}

TEST(Wrapper, AnEmptyWrapperCallsNothing) {
  fake::Tables tables;
  fake::Tables::Count<PDPageTraits>();
  {
    WrapperBase<_PDPageRec*, PDPageTraits> empty;
    WrapperBase<_PDPageRec*, PDPageTraits> null(nullptr, false);
    WrapperBase<_PDPageRec*, PDPageTraits> copy(null);
    copy.reset(nullptr, false);
  }
  EXPECT_EQ(fake::g_counts.acquires, 0);
  EXPECT_EQ(fake::g_counts.releases, 0);
}

TEST(Wrapper, WithoutItsTableAWrapperTouchesNothing) {
  fake::Tables tables;
  auto* h = fake::NewHandle<_PDEElementRec*>();
  g_PDEReadHFT = nullptr;
  {
    WrapperBase<_PDEElementRec*, PDEElementTraits> w(h, false);
    WrapperBase<_PDEElementRec*, PDEElementTraits> copy(w);
  }
  // Neither wrapper could acquire, so neither adds a reference, and their destructors must not
  // take the test's own one.
  EXPECT_EQ(fake::Refs(h), 1);
  fake::Release(h);
}

}  // namespace

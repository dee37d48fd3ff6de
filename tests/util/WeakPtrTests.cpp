#include "util/WeakPtr.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Target : WeakBase {
    int id = 0;
};

// WeakBase as a virtual base: the stored pointer is still the one passed.
struct Left : virtual WeakBase {
    int left = 1;
};
struct Right : virtual WeakBase {
    int right = 2;
};
struct Diamond : Left, Right {
};

TEST(WeakPtr, BecomesInvalidWhenTheTargetDies)
{
    auto* target = new Target;
    WeakPtr<Target> ref(target);
    EXPECT_TRUE(ref.IsValid());
    EXPECT_EQ(ref.Get(), target);
    delete target;
    EXPECT_FALSE(ref.IsValid());
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST(WeakPtr, NullReferenceHoldsNoRecordAndOrdersFirst)
{
    WeakPtr<Target> null(nullptr), empty;
    EXPECT_FALSE(null.IsValid());
    EXPECT_EQ(null.Get(), nullptr);
    Target target;
    WeakPtr<Target> ref(&target);
    EXPECT_TRUE(null < ref);
    EXPECT_FALSE(ref < null);
    EXPECT_TRUE(null == empty);
}

TEST(WeakPtr, RecordIsMadeOnFirstRequestOnly)
{
    Target untouched;
    EXPECT_FALSE(untouched.HasRemnant());
    Target target;
    WeakPtr<Target> a(&target), b(&target);
    EXPECT_TRUE(target.HasRemnant());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b || b < a);
}

TEST(WeakPtr, CopiesAndAssignmentsFollowTheirSource)
{
    auto* first = new Target;
    auto* second = new Target;
    WeakPtr<Target> ref(first);
    WeakPtr<Target> copy = ref;
    copy = WeakPtr<Target>(second);
    EXPECT_EQ(copy.Get(), second);
    copy = ref;
    EXPECT_EQ(copy.Get(), first);
    delete first;
    delete second;
    EXPECT_FALSE(ref.IsValid());
    EXPECT_FALSE(copy.IsValid());
}

TEST(WeakPtr, SetEntriesStayUsableAfterTheTargetDies)
{
    std::unique_ptr<Target> targets[3] = {std::make_unique<Target>(), std::make_unique<Target>(),
                                          std::make_unique<Target>()};
    std::set<WeakPtr<Target>> refs;
    for (auto& target : targets)
        refs.insert(WeakPtr<Target>(target.get()));
    WeakPtr<Target> toFirst(targets[0].get());
    targets[0].reset();
    EXPECT_EQ(refs.erase(toFirst), 1u);
    ASSERT_EQ(refs.size(), 2u);
    for (const auto& ref : refs)
        EXPECT_TRUE(ref.IsValid());
}

TEST(WeakPtr, CopiedOrMovedObjectsKeepTheirOwnRecords)
{
    Target original;
    WeakPtr<Target> toOriginal(&original);

    auto* copy = new Target(original);
    EXPECT_FALSE(copy->HasRemnant());
    auto* moved = new Target(std::move(*copy));
    EXPECT_FALSE(moved->HasRemnant());
    delete copy;
    delete moved;
    EXPECT_TRUE(toOriginal.IsValid());

    Target assigned;
    WeakPtr<Target> toAssigned(&assigned);
    assigned = original;
    Target source;
    WeakPtr<Target> toSource(&source);
    source = std::move(assigned);
    EXPECT_TRUE(toAssigned.IsValid());
    EXPECT_TRUE(toSource.IsValid());
    EXPECT_FALSE(toAssigned == toOriginal);
}

TEST(WeakPtr, VirtualBaseKeepsTheDerivedPointer)
{
    auto* diamond = new Diamond;
    WeakPtr<Diamond> ref(diamond);
    WeakPtr<Right> asRight(static_cast<Right*>(diamond));
    EXPECT_EQ(ref.Get(), diamond);
    EXPECT_EQ(asRight.Get()->right, 2);
    EXPECT_TRUE(ref == WeakPtr<Diamond>(diamond));
    delete diamond;
    EXPECT_FALSE(asRight.IsValid());
}

} // namespace

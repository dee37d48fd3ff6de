/*
 * Tests WeakPtr against objects that derive from WeakBase. An object's record is made only when
 * the first WeakPtr to it is made. Copies and moves start without a record and leave pointers to
 * the source valid. A WeakBase reached through a virtual base still gives back the derived pointer
 * and becomes invalid when the object is deleted.
 */
#include "util/WeakPtr.h"

#include <gtest/gtest.h>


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

TEST(WeakPtr, RecordIsMadeOnFirstRequestOnly)
{
    Target untouched;
    EXPECT_FALSE(untouched.HasRemnant());
    Target target;
    // Both share the one record, so they compare equal and neither orders before the other.
    WeakPtr<Target> a(&target), b(&target);
    EXPECT_TRUE(target.HasRemnant());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b || b < a);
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
    // Assigning from original did not give assigned the original's record.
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
    // After the delete, the pointer through Right reports invalid too.
    EXPECT_FALSE(asRight.IsValid());
}

} // namespace

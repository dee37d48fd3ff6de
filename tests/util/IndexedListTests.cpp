#include "util/IndexedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

// Counts the living items, so a test sees each destroyed exactly once.
struct Item {
    explicit Item(int v, std::function<void(int)> destroyed = nullptr) : value(v), _destroyed(std::move(destroyed)) {}
    ~Item()
    {
        if (_destroyed)
            _destroyed(value);
    }
    int value;

private:
    std::function<void(int)> _destroyed;
};

std::vector<int> Values(const IndexedList<Item>& list)
{
    std::vector<int> values;
    for (Item* item : list.Items())
        values.push_back(item->value);
    return values;
}

} // namespace

TEST(IndexedList, FollowsAVectorThroughRandomEdits)
{
    IndexedList<Item> list;
    std::vector<Item*> model;
    std::mt19937 random(7);
    // Walks come after runs of every length, so the walks' array is kept up in place as
    // well as made afresh; one walk is held across a run and must not move.
    std::optional<IndexedList<Item>::Walk> held;
    std::vector<Item*> heldModel;
    int run = 0;
    for (int step = 0; step < 20000; ++step) {
        // Grows on the whole, with bursts at the front and the back as histories make them.
        const unsigned choice = random() % 8;
        if (choice < 2 && !model.empty()) {
            const size_t at = random() % model.size();
            list.Erase(model[at]);
            model.erase(model.begin() + std::ptrdiff_t(at));
        } else {
            const size_t at = choice == 2 ? 0 : choice == 3 ? model.size() + random() % 3 : random() % (model.size() + 1);
            auto item = std::make_unique<Item>(step);
            model.insert(model.begin() + std::ptrdiff_t(std::min(at, model.size())), item.get());
            list.Insert(at, std::move(item));
        }
        if (--run > 0)
            continue;
        run = std::vector<int>{1, 1, 2, 3, 40, 700}[random() % 6];
        ASSERT_EQ(list.Size(), model.size());
        ASSERT_EQ(list.Items(), model) << "after step " << step;
        if (held)
            ASSERT_EQ(*held, heldModel) << "held over a run, after step " << step;
        held.reset();
        if (random() % 4 == 0) {
            held = list.Items();
            heldModel = model;
        }
        for (size_t i = 0; i < model.size(); i += 1 + model.size() / 50)
            ASSERT_EQ(list.PositionOf(model[i]), i);
    }
}

TEST(IndexedList, AWalkGoesOverTheListAsItWasWhenItBegan)
{
    IndexedList<Item> list;
    for (int v : {1, 2, 3, 4, 5})
        list.Insert(list.Size(), std::make_unique<Item>(v));
    std::vector<int> walked;
    std::vector<std::vector<int>> inner;
    const auto walk = list.Items();
    for (Item* item : walk) {
        if (!list.StillHolds(walk, item))
            continue;
        walked.push_back(item->value);
        // Each step adds one at the front and removes the next, then walks again inside.
        list.Insert(0, std::make_unique<Item>(10 * item->value));
        const std::vector<Item*> now = list.Items();
        const auto self = std::find(now.begin(), now.end(), item);
        if (self + 1 != now.end())
            list.Erase(*(self + 1));
        inner.push_back(Values(list));
    }
    EXPECT_EQ(walked, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(inner, (std::vector<std::vector<int>>{{10, 1, 3, 4, 5}, {30, 10, 1, 3, 5}, {50, 30, 10, 1, 3, 5}}));
    EXPECT_EQ(Values(list), (std::vector<int>{50, 30, 10, 1, 3, 5}));
}

namespace {

// Takes the memory of the last one destroyed, as an allocator may.
struct Recycled {
    explicit Recycled(int v) : value(v) {}
    int value;

    static void* operator new(size_t size)
    {
        void* memory = spare ? std::exchange(spare, nullptr) : ::operator new(size);
        return memory;
    }
    static void operator delete(void* memory)
    {
        ::operator delete(spare);
        spare = memory;
    }
    static inline void* spare = nullptr;
};

} // namespace

TEST(IndexedList, AWalkTellsItsObjectsStillThereFromOnesMadeSinceInTheirMemory)
{
    IndexedList<Recycled> list;
    for (int v : {1, 2, 3})
        list.Insert(list.Size(), std::make_unique<Recycled>(v));
    const auto walk = list.Items();
    Recycled* second = walk[1];
    list.Insert(0, std::make_unique<Recycled>(4)); // nothing erased yet
    for (Recycled* item : walk)
        EXPECT_TRUE(list.StillHolds(walk, item)) << item->value;

    list.Erase(second);
    list.Insert(list.Size(), std::make_unique<Recycled>(5));
    ASSERT_EQ(list.Items().back(), second); // the same memory, another object
    std::vector<bool> held;
    for (Recycled* item : walk)
        held.push_back(list.StillHolds(walk, item));
    EXPECT_EQ(held, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(list.StillHolds(list.Items(), second));
    list.Clear();
    EXPECT_FALSE(list.StillHolds(walk, walk[0]));
}

TEST(IndexedList, DestroysWhatItHoldsOnceAndTheLastFirst)
{
    // Each item, as it is destroyed, notes itself and what a walk of the list shows then:
    // never the item itself.
    std::vector<std::pair<int, std::vector<int>>> destroyed;
    {
        IndexedList<Item> list;
        const auto note = [&](int v) { destroyed.emplace_back(v, Values(list)); };
        EXPECT_TRUE(list.IsEmpty());
        for (int v : {1, 2, 3, 4})
            list.Insert(list.Size(), std::make_unique<Item>(v, note));
        EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
        Item* second = list.Items()[1];
        EXPECT_TRUE(list.Contains(second));
        list.Erase(second);
        EXPECT_FALSE(list.Contains(second));
        EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
        Item* last = list.Items()[2];
        list.Erase(last);
        list.Insert(1, std::make_unique<Item>(5, note));
        EXPECT_EQ(Values(list), (std::vector<int>{1, 5, 3}));
    }
    using Seen = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(destroyed, (Seen{{2, {1, 3, 4}}, {4, {1, 3}}, {3, {}}, {5, {}}, {1, {}}}));
}

TEST(IndexedList, NumbersEachClassAlongThePositions)
{
    // Two classes an item may be in, either or both or neither, drawn at random; the model
    // numbers each class by a pass over the vector.
    IndexedList<Item, 2> list;
    std::vector<std::pair<Item*, unsigned>> model;
    std::mt19937 random(11);
    for (int step = 0; step < 6000; ++step) {
        if (random() % 3 == 0 && !model.empty()) {
            const size_t at = random() % model.size();
            list.Erase(model[at].first);
            model.erase(model.begin() + std::ptrdiff_t(at));
        } else {
            const size_t at = random() % (model.size() + 1);
            const unsigned classes = random() % 4;
            auto item = std::make_unique<Item>(step);
            model.insert(model.begin() + std::ptrdiff_t(at), {item.get(), classes});
            list.Insert(at, std::move(item), classes);
        }
        if (step % 97 != 0)
            continue;
        for (size_t c = 0; c < 2; ++c) {
            std::vector<Item*> ofClass;
            for (const auto& [item, classes] : model) {
                const int64_t expected = (classes >> c) & 1 ? int64_t(ofClass.size()) : -1;
                ASSERT_EQ(list.NumberInClass(item, c), expected) << "class " << c << ", step " << step;
                if ((classes >> c) & 1)
                    ofClass.push_back(item);
            }
            ASSERT_EQ(list.CountOf(c), ofClass.size());
            for (size_t n = 0; n < ofClass.size(); ++n)
                ASSERT_EQ(list.NthOfClass(c, n), ofClass[n]) << "class " << c << ", step " << step;
            EXPECT_EQ(list.NthOfClass(c, ofClass.size()), nullptr);
            EXPECT_EQ(list.NthOfClass(c, size_t(-1)), nullptr);
        }
    }
    Item outside(0);
    EXPECT_EQ(list.NumberInClass(&outside, 0), -1);
}

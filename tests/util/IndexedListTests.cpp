#include "util/IndexedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Counts the living items, so a test sees each destroyed exactly once.
struct Item {
    explicit Item(int v, std::vector<int>* destroyed = nullptr) : value(v), _destroyed(destroyed) {}
    ~Item()
    {
        if (_destroyed)
            _destroyed->push_back(value);
    }
    int value;

private:
    std::vector<int>* _destroyed;
};

std::vector<int> Values(const IndexedList<Item>& list)
{
    std::vector<int> values;
    for (Item* item : list)
        values.push_back(item->value);
    return values;
}

} // namespace

TEST(IndexedList, FollowsAVectorThroughRandomEdits)
{
    IndexedList<Item> list;
    std::vector<Item*> model;
    std::mt19937 random(7);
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
        if (step % 997 == 0 || step < 50) {
            ASSERT_EQ(list.Size(), model.size());
            std::vector<int> expected;
            for (Item* item : model)
                expected.push_back(item->value);
            ASSERT_EQ(Values(list), expected) << "after step " << step;
            for (size_t i = 0; i < model.size(); i += 1 + model.size() / 50)
                ASSERT_EQ(list.PositionOf(model[i]), i);
        }
    }
}

TEST(IndexedList, DestroysWhatItHoldsOnceAndTheLastFirst)
{
    std::vector<int> destroyed;
    {
        IndexedList<Item> list;
        EXPECT_TRUE(list.IsEmpty());
        for (int v : {1, 2, 3, 4})
            list.Insert(list.Size(), std::make_unique<Item>(v, &destroyed));
        Item* second = *std::next(list.begin());
        EXPECT_TRUE(list.Contains(second));
        list.Erase(second);
        EXPECT_FALSE(list.Contains(second));
        EXPECT_EQ(destroyed, std::vector<int>{2});
        EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2, 4, 3, 1}));
}

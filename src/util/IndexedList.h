#pragma once

// A sequence of owned objects in which inserting at a position, removing an object and
// finding an object's position each take logarithmic time, so a history that puts back
// or takes away a million of them one by one costs what building the list costs. It is a
// tree ordered by position whose slots count the objects below them, balanced by random
// priorities that input cannot choose.
//
// An object may belong to some of `Classes` classes, fixed when it is inserted; the tree
// counts each class below every slot, so the n-th object of a class and an object's number
// within its class are found in logarithmic time as well.
//
// Walks go over a flat array of the objects in order, as fast as over a vector. The array
// is kept up to date in place while that is cheap (appending, removing the last, a few
// changes between two walks) and is otherwise made afresh by the next walk, so a run of
// changes costs it at most a few passes over the list, however long the run.

#include "util/Assert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename T, size_t Classes>
class IndexedList;

// A list in order as it stood when the walk began, shared with the list rather than
// copied. Changes made while it is held leave it as it was: an object inserted meanwhile
// is not in it, and one erased meanwhile is still named by it (the list's StillHolds
// tells).
template <typename T>
class IndexedListWalk : public std::span<T* const> {
public:
    using const_iterator = typename std::span<T* const>::iterator;

    operator std::vector<T*>() const { return *_items; }
    friend bool operator==(const IndexedListWalk& walk, const std::vector<T*>& items)
    {
        return std::ranges::equal(walk, items);
    }

private:
    template <typename, size_t>
    friend class IndexedList;
    IndexedListWalk(std::shared_ptr<const std::vector<T*>> items, uint64_t inserts, uint64_t erases)
        : std::span<T* const>(*items)
        , _items(std::move(items))
        , _inserts(inserts)
        , _erases(erases)
    {
    }

    std::shared_ptr<const std::vector<T*>> _items;
    uint64_t _inserts, _erases; // the list's counts when the walk began
};

template <typename T, size_t Classes = 0>
class IndexedList {
    struct Slot {
        std::unique_ptr<T> item;
        uint64_t priority;
        Slot* left = nullptr;
        Slot* right = nullptr;
        Slot* parent = nullptr;
        size_t count = 1;                      // slots in this subtree
        uint64_t inserted;                     // the list's count of inserts when this one came
        unsigned classes = 0;                  // this object's, a bit for each
        std::array<size_t, Classes> inClass{}; // slots of each class in this subtree
    };

public:
    using Walk = IndexedListWalk<T>;

    IndexedList() = default;
    IndexedList(const IndexedList&) = delete;
    IndexedList& operator=(const IndexedList&) = delete;
    ~IndexedList() { Clear(); }

    size_t Size() const { return Count(_root); }
    bool IsEmpty() const { return _root == nullptr; }
    bool Contains(const T* item) const { return _slots.count(item) != 0; }
    // Whether an object that a walk of this list names is still in it. An object inserted
    // since the walk began is another one, even where it took an erased one's memory.
    bool StillHolds(const Walk& walk, const T* item) const
    {
        if (walk._erases == _erases)
            return true;
        auto found = _slots.find(item);
        return found != _slots.end() && found->second->inserted < walk._inserts;
    }

    // The objects in order, for a walk.
    Walk Items() const
    {
        if (!_order) {
            auto order = std::make_shared<std::vector<T*>>();
            order->reserve(Size());
            for (Slot* slot = First(_root); slot; slot = Next(slot))
                order->push_back(slot->item.get());
            _order = std::move(order);
        }
        _movedSinceWalk = 0;
        return Walk(_order, _inserts, _erases);
    }

    // Puts the object at the position, or last when the position lies beyond the end; bit c
    // of `classes` puts it in class c.
    void Insert(size_t position, std::unique_ptr<T> item, unsigned classes = 0)
    {
        Assert(item);
        Assert(classes < (1u << Classes));
        position = std::min(position, Size());
        auto slot = std::make_unique<Slot>();
        slot->priority = _Random();
        slot->inserted = _inserts++;
        Slot* plain = slot.get();
        slot->item = std::move(item);
        slot->classes = classes;
        for (size_t c = 0; c < Classes; ++c)
            slot->inClass[c] = (classes >> c) & 1;
        _slots.emplace(plain->item.get(), std::move(slot));
        auto [before, after] = Split(_root, position);
        _SetRoot(Merge(Merge(before, plain), after));
        _Reorder(position, plain->item.get());
    }

    // The object's position; the object must be in the list.
    size_t PositionOf(const T* item) const
    {
        auto found = _slots.find(item);
        Assert(found != _slots.end());
        const Slot* slot = found->second.get();
        size_t position = Count(slot->left);
        for (; slot->parent; slot = slot->parent)
            if (slot == slot->parent->right)
                position += Count(slot->parent->left) + 1;
        return position;
    }

    // The number of objects of the class.
    size_t CountOf(size_t c) const { return InClass(_root, c); }

    // The object's number among the objects of the class, or -1 when it is not of the class
    // or not in the list.
    int64_t NumberInClass(const T* item, size_t c) const
    {
        auto found = _slots.find(item);
        if (found == _slots.end() || !IsOf(found->second.get(), c))
            return -1;
        const Slot* slot = found->second.get();
        size_t number = InClass(slot->left, c);
        for (; slot->parent; slot = slot->parent)
            if (slot == slot->parent->right)
                number += InClass(slot->parent->left, c) + IsOf(slot->parent, c);
        return int64_t(number);
    }

    // The object of the class with that number, or null when there are not so many.
    T* NthOfClass(size_t c, size_t number) const
    {
        if (number >= CountOf(c))
            return nullptr;
        for (const Slot* slot = _root; slot;) {
            const size_t before = InClass(slot->left, c);
            if (number < before) {
                slot = slot->left;
                continue;
            }
            if (number == before && IsOf(slot, c))
                return slot->item.get();
            number -= before + IsOf(slot, c);
            slot = slot->right;
        }
        Assert(false);
        return nullptr;
    }

    // Takes the object out and destroys it.
    void Erase(const T* item)
    {
        const size_t position = PositionOf(item);
        auto [before, rest] = Split(_root, position);
        auto [alone, after] = Split(rest, 1);
        Assert(alone && alone->item.get() == item);
        _SetRoot(Merge(before, after));
        _Reorder(position, nullptr);
        ++_erases;
        // Destroyed last: an object's destructor may look at the list.
        std::unique_ptr<Slot> slot = std::move(_slots.find(item)->second);
        _slots.erase(item);
        slot.reset();
    }

    // Destroys every object, the last first.
    void Clear()
    {
        std::vector<std::unique_ptr<T>> items;
        items.reserve(Size());
        for (Slot* slot = First(_root); slot; slot = Next(slot))
            items.push_back(std::move(slot->item));
        _root = nullptr;
        _slots.clear();
        _order.reset();
        ++_erases;
        while (!items.empty())
            items.pop_back();
    }

private:
    static size_t Count(const Slot* slot) { return slot ? slot->count : 0; }
    static size_t InClass(const Slot* slot, size_t c) { return slot ? slot->inClass[c] : 0; }
    static size_t IsOf(const Slot* slot, size_t c) { return (slot->classes >> c) & 1; }

    static void Update(Slot* slot)
    {
        slot->count = 1 + Count(slot->left) + Count(slot->right);
        for (size_t c = 0; c < Classes; ++c)
            slot->inClass[c] = IsOf(slot, c) + InClass(slot->left, c) + InClass(slot->right, c);
        if (slot->left)
            slot->left->parent = slot;
        if (slot->right)
            slot->right->parent = slot;
    }

    void _SetRoot(Slot* root)
    {
        _root = root;
        if (root)
            root->parent = nullptr;
    }

    // Follows an insert (`item`) or an erase (null) at the position in the walks' array.
    // A walk holding the array keeps it: the change goes to a copy. Moving or copying more
    // than a few times the list's length since the last walk drops the array instead, to
    // be made afresh once.
    void _Reorder(size_t position, T* item)
    {
        if (!_order)
            return;
        const size_t size = _order->size();
        const bool held = _order.use_count() > 1;
        _movedSinceWalk += (held ? size : 0) + size - position;
        if (_movedSinceWalk > 4 * size) {
            _order.reset();
            return;
        }
        if (held) {
            auto copy = std::make_shared<std::vector<T*>>();
            copy->reserve(size + 1);
            copy->assign(_order->begin(), _order->end());
            _order = std::move(copy);
        }
        const auto at = _order->begin() + std::ptrdiff_t(position);
        if (item)
            _order->insert(at, item);
        else
            _order->erase(at);
    }

    // Recursion as deep as the tree, which random priorities keep logarithmic.
    static Slot* Merge(Slot* a, Slot* b)
    {
        if (!a || !b)
            return a ? a : b;
        if (a->priority > b->priority) {
            a->right = Merge(a->right, b);
            Update(a);
            return a;
        }
        b->left = Merge(a, b->left);
        Update(b);
        return b;
    }

    // The first `position` slots, and the rest.
    static std::pair<Slot*, Slot*> Split(Slot* slot, size_t position)
    {
        if (!slot)
            return {nullptr, nullptr};
        if (Count(slot->left) >= position) {
            auto [before, after] = Split(slot->left, position);
            slot->left = after;
            Update(slot);
            return {before, slot};
        }
        auto [before, after] = Split(slot->right, position - Count(slot->left) - 1);
        slot->right = before;
        Update(slot);
        return {slot, after};
    }

    static Slot* First(Slot* slot)
    {
        while (slot && slot->left)
            slot = slot->left;
        return slot;
    }

    static Slot* Next(Slot* slot)
    {
        if (slot->right)
            return First(slot->right);
        while (slot->parent && slot == slot->parent->right)
            slot = slot->parent;
        return slot->parent;
    }

    // SplitMix64 from a seed drawn once per process.
    uint64_t _Random()
    {
        static const uint64_t seed = [] {
            std::random_device device;
            return (uint64_t(device()) << 32) | device();
        }();
        uint64_t z = seed + (_drawn += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    Slot* _root = nullptr;
    std::unordered_map<const T*, std::unique_ptr<Slot>> _slots;
    uint64_t _drawn = reinterpret_cast<uintptr_t>(this);
    uint64_t _inserts = 0, _erases = 0;
    // The walks' array, null until the next walk makes it.
    mutable std::shared_ptr<std::vector<T*>> _order;
    mutable size_t _movedSinceWalk = 0;
};

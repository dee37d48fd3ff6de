#pragma once

// Intrusive weak references. An object that may die before its holders derives
// from WeakBase; holders keep a WeakPtr and test IsValid before touching it.
// The liveness record is made on the first request only.

#include <functional>
#include <memory>

struct Remnant {
    bool alive = true;
};

class WeakBase {
public:
    WeakBase() = default;
    virtual ~WeakBase()
    {
        if (_remnant)
            _remnant->alive = false;
    }

    // A copy is a different object: it starts without a record, and assignment
    // keeps the target's own, so references never move from one object to another.
    WeakBase(const WeakBase&) noexcept {}
    WeakBase& operator=(const WeakBase&) noexcept { return *this; }

    const std::shared_ptr<Remnant>& GetRemnant()
    {
        if (!_remnant)
            _remnant = std::make_shared<Remnant>();
        return _remnant;
    }

    bool HasRemnant() const { return _remnant != nullptr; }

private:
    std::shared_ptr<Remnant> _remnant;
};

template <typename T>
class WeakPtr {
public:
    WeakPtr() = default;
    explicit WeakPtr(T* target)
        : _remnant(target ? static_cast<WeakBase*>(target)->GetRemnant() : nullptr)
        , _target(target)
    {
    }

    bool IsValid() const { return _remnant && _remnant->alive; }
    T* Get() const { return IsValid() ? _target : nullptr; }

    // Ordered by the liveness record, so a reference stays usable as a key of an
    // ordered set after its target died; a null reference comes first.
    friend bool operator<(const WeakPtr& a, const WeakPtr& b)
    {
        return std::less<const Remnant*>()(a._remnant.get(), b._remnant.get());
    }
    friend bool operator==(const WeakPtr& a, const WeakPtr& b) { return a._remnant == b._remnant; }

private:
    std::shared_ptr<Remnant> _remnant;
    T* _target = nullptr;
};

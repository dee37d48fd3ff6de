#pragma once

// The registry of undo record kinds, filled by static registrations before main
// and read when a document's history is restored. Registrations live in CMake
// object libraries: in a static archive the linker would drop them silently.

#include "ondrel/StateManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class UndoConstructorBase {
public:
    // A record from its JSON object, or null when the object is malformed.
    virtual std::unique_ptr<StateManager::Undo> Create(const JsonReader& record) const = 0;
    virtual ~UndoConstructorBase() = default;
};

class UndoFactory {
public:
    virtual ~UndoFactory() = default;

    static UndoFactory& Instance();

    // A later registration under the same name replaces the earlier one.
    void Register(const std::string& type, const UndoConstructorBase* registration);

    // The record that the object's "type" names, or null when no kind is registered
    // under it or the object is malformed. Reports nothing.
    std::unique_ptr<StateManager::Undo> Make(const JsonReader& record) const;

    std::vector<std::string> GetTypeNames() const;

private:
    std::map<std::string, const UndoConstructorBase*> _constructors;
};

// One static object per record kind. T is constructed from a JsonReader& over its
// object and reads its keys with checked reads; a record whose reads failed is dropped.
template <typename T>
class UndoRegistration : public UndoConstructorBase {
public:
    explicit UndoRegistration(const std::string& type) { UndoFactory::Instance().Register(type, this); }

    std::unique_ptr<StateManager::Undo> Create(const JsonReader& record) const override
    {
        JsonReader in = record;
        auto made = std::make_unique<T>(in);
        if (in.Failed())
            return nullptr;
        return made;
    }
};

/*
 * Holds the single registry of undo record kinds. Make reads the object's "type", looks it up
 * among the registered constructors and hands the object to that constructor, returning null at
 * each step that fails.
 */
#include "UndoFactory.h"

UndoFactory& UndoFactory::Instance()
{
    // A function-local static is built on first use, so registrations made by other files' static
    // objects find it ready whatever order those files are initialized in.
    static UndoFactory factory;
    return factory;
}

void UndoFactory::Register(const std::string& type, const UndoConstructorBase* registration)
{
    _constructors[type] = registration;
}

std::unique_ptr<StateManager::Undo> UndoFactory::Make(const JsonReader& record) const
{
    if (!record.IsObject())
        return nullptr;
    std::optional<std::string> type = record.Member("type").As<std::string>();
    if (!type)
        return nullptr;
    auto entry = _constructors.find(*type);
    if (entry == _constructors.end())
        return nullptr;
    // A fresh reader, so the record's own reads decide whether it is kept.
    return entry->second->Create(JsonReader(*record.GetValue()));
}

std::vector<std::string> UndoFactory::GetTypeNames() const
{
    std::vector<std::string> names;
    // Names come out in sorted order, because the registry is a std::map.
    for (const auto& entry : _constructors)
        names.push_back(entry.first);
    return names;
}

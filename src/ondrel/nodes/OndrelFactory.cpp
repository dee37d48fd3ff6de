/*
 * Keeps the map from type names to the constructor objects that registrations add. Create looks up
 * the name and delegates to that constructor, returning null when the name is unknown.
 */
#include "ondrel/nodes/OndrelFactory.h"

#include "ondrel/OndrelNode.h"

OndrelFactory& OndrelFactory::Instance()
{
    // A function-local static is built on first use, so registrations running from other files'
    // static objects find it ready.
    static OndrelFactory factory;
    return factory;
}

void OndrelFactory::Register(const OndrelNodeConstructorBase* constructor, const std::string& type)
{
    _constructors[type] = constructor;
}

std::unique_ptr<OndrelNode> OndrelFactory::Create(OndrelPatch* patch, const std::string& type, UUID id) const
{
    auto found = _constructors.find(type);
    if (found == _constructors.end())
        return nullptr;
    return found->second->Create(patch, id);
}

std::vector<std::string> OndrelFactory::GetTypeNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : _constructors)
        names.push_back(entry.first);
    return names;
}

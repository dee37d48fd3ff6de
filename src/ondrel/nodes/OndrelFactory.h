#pragma once

// The registry of node kinds: type name to constructor, filled by the kinds' static
// registrations before main. The registrations live in an object library, which the
// linker never drops.

#include "util/UUID.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class OndrelNode;
class OndrelPatch;

class OndrelNodeConstructorBase {
public:
    virtual std::unique_ptr<OndrelNode> Create(OndrelPatch* patch, UUID id) const = 0;
    virtual ~OndrelNodeConstructorBase() = default;
};

class OndrelFactory {
public:
    virtual ~OndrelFactory() = default;

    static OndrelFactory& Instance();

    // A later registration under the same name replaces the earlier one.
    void Register(const OndrelNodeConstructorBase* constructor, const std::string& type);

    // A new node of the kind registered under exactly that name, in no list yet; null
    // for an unknown name. Prints nothing.
    std::unique_ptr<OndrelNode> Create(OndrelPatch* patch, const std::string& type, UUID id) const;
    // The same, in the argument order some callers use.
    std::unique_ptr<OndrelNode> Create(const std::string& type, OndrelPatch* patch, UUID id) const
    {
        return Create(patch, type, id);
    }

    std::vector<std::string> GetTypeNames() const;

private:
    std::map<std::string, const OndrelNodeConstructorBase*> _constructors;
};

template <typename T>
class OndrelNodeRegistration : public OndrelNodeConstructorBase {
public:
    explicit OndrelNodeRegistration(const std::string& type) { OndrelFactory::Instance().Register(this, type); }

    std::unique_ptr<OndrelNode> Create(OndrelPatch* patch, UUID id) const override
    {
        return std::make_unique<T>(patch, id);
    }
};

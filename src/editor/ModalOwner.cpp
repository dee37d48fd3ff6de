#include "ModalOwner.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

const juce::Identifier ownerProperty("ondrelModalOwner");
const juce::Identifier scopeProperty("ondrelModalScope");

juce::int64 NextId()
{
    // Not an address: a window opened where a closed one was must not own what is left.
    static std::atomic<juce::int64> lastId{0};
    return ++lastId;
}

// The windows whose dialogs block only them, each with its scope's id.
std::vector<std::pair<juce::int64, juce::Component::SafePointer<juce::Component>>>& Scopes()
{
    static std::vector<std::pair<juce::int64, juce::Component::SafePointer<juce::Component>>> scopes;
    return scopes;
}

// The scope of the window that holds the component; 0 for none (every window's).
juce::int64 ScopeOfWindow(const juce::Component& component)
{
    const juce::Component* window = component.getTopLevelComponent();
    for (const auto& [id, scope] : Scopes())
        if (scope && scope->getTopLevelComponent() == window)
            return id;
    return 0;
}

std::vector<juce::Component*> ModalComponents()
{
    std::vector<juce::Component*> modal;
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        modal.push_back(juce::Component::getCurrentlyModalComponent(i));
    return modal;
}

struct Modal {
    juce::Component* component;
    juce::int64 owner, scope;
};

// Oldest first. One that nobody marked was opened by the one just below it, which took all
// input while it was on top: it is that one's owner's, in that one's scope.
std::vector<Modal> Stack()
{
    std::vector<Modal> stack;
    juce::int64 owner = 0, scope = 0;
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;) {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent(i);
        const juce::NamedValueSet& marks = modal->getProperties();
        if (const juce::var* mark = marks.getVarPointer(ownerProperty)) {
            owner = static_cast<juce::int64>(*mark);
            scope = static_cast<juce::int64>(marks[scopeProperty]);
        }
        stack.push_back({modal, owner, scope});
    }
    return stack;
}

// The place in the stack of the modal component that holds the component, or the size.
size_t HolderOf(const std::vector<Modal>& stack, const juce::Component& component)
{
    for (size_t i = stack.size(); i-- > 0;)
        if (stack[i].component == &component || stack[i].component->isParentOf(&component))
            return i;
    return stack.size();
}

} // namespace

ModalOwner::ModalOwner(juce::Component& opener) : _opener(opener), _id(NextId()) {}

ModalOwner::Opening::Opening(ModalOwner& owner) : _owner(owner), _before(ModalComponents()) {}

ModalOwner::Opening::~Opening()
{
    const juce::int64 scope = ScopeOfWindow(_owner._opener);
    for (juce::Component* modal : ModalComponents())
        if (std::find(_before.begin(), _before.end(), modal) == _before.end()) {
            modal->getProperties().set(ownerProperty, _owner._id);
            modal->getProperties().set(scopeProperty, scope);
        }
}

void ModalOwner::EndAll()
{
    std::vector<juce::Component::SafePointer<juce::Component>> ours;
    for (const Modal& modal : Stack())
        if (modal.owner == _id)
            ours.emplace_back(modal.component);
    // Newest first, as the user would close them. What is ended goes only when the message
    // loop next runs, and the look it holds may go first (the plug-in's goes with its last
    // window): it lets go of the look now, as JUCE does when it dismisses every menu.
    for (auto modal = ours.rbegin(); modal != ours.rend(); ++modal)
        if (juce::Component* component = modal->getComponent()) {
            component->setLookAndFeel(nullptr);
            component->exitModalState(0);
        }
}

void ModalOwner::KeepDialogsTo(juce::Component& window)
{
    auto& scopes = Scopes();
    scopes.erase(std::remove_if(scopes.begin(), scopes.end(), [](const auto& scope) { return !scope.second; }),
                 scopes.end());
    scopes.emplace_back(NextId(), &window);
}

juce::Component* ModalOwner::Blocker(const juce::Component* component)
{
    const std::vector<Modal> stack = Stack();
    // What holds the component is blocked only by what was opened over it.
    size_t floor = 0;
    juce::int64 scope = 0;
    if (component) {
        if (const size_t holder = HolderOf(stack, *component); holder < stack.size()) {
            scope = stack[holder].scope;
            floor = holder + 1;
        } else {
            scope = ScopeOfWindow(*component);
        }
    }
    // A dialog that has hidden blocks nothing: it is still modal as it hides, before its
    // window unmaps, and the focus goes on from it then (KeyboardFocus::HandOn).
    for (size_t i = stack.size(); i-- > floor;)
        if ((stack[i].scope == 0 || stack[i].scope == scope) &&
            !(stack[i].component->isOnDesktop() && !stack[i].component->isVisible()))
            return stack[i].component;
    return nullptr;
}

bool ModalOwner::LetsThrough(const juce::Component* component)
{
    return component && Blocker(component) == nullptr;
}

bool ModalOwner::BlocksEveryWindow(const juce::Component& modal)
{
    for (const Modal& held : Stack())
        if (held.component == &modal)
            return held.scope == 0;
    return true;
}

juce::Component* ModalOwner::WindowFor(const juce::Component& component)
{
    const std::vector<Modal> stack = Stack();
    const size_t holder = HolderOf(stack, component);
    if (holder == stack.size())
        return component.getTopLevelComponent();
    for (const auto& [id, scope] : Scopes())
        if (scope && id == stack[holder].scope)
            return scope->getTopLevelComponent();
    return nullptr;
}

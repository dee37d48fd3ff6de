#include "ModalOwner.h"

#include <algorithm>
#include <atomic>

namespace {

const juce::Identifier ownerProperty("ondrelModalOwner");

std::vector<juce::Component*> ModalComponents()
{
    std::vector<juce::Component*> modal;
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        modal.push_back(juce::Component::getCurrentlyModalComponent(i));
    return modal;
}

} // namespace

ModalOwner::ModalOwner()
{
    // Not the address: a window opened where a closed one was must not own what is left.
    static std::atomic<juce::int64> lastId{0};
    _id = ++lastId;
}

ModalOwner::Opening::Opening(ModalOwner& owner) : _owner(owner), _before(ModalComponents()) {}

ModalOwner::Opening::~Opening()
{
    for (juce::Component* modal : ModalComponents())
        if (std::find(_before.begin(), _before.end(), modal) == _before.end())
            modal->getProperties().set(ownerProperty, _owner._id);
}

void ModalOwner::EndAll()
{
    // Oldest first. One that nobody marked was opened by the one just below it, which took
    // all input while it was on top.
    std::vector<juce::Component::SafePointer<juce::Component>> ours;
    bool belowIsOurs = false;
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;) {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent(i);
        if (const juce::var* owner = modal->getProperties().getVarPointer(ownerProperty))
            belowIsOurs = static_cast<juce::int64>(*owner) == _id;
        if (belowIsOurs)
            ours.emplace_back(modal);
    }
    // Newest first, as the user would close them.
    for (auto modal = ours.rbegin(); modal != ours.rend(); ++modal)
        if (juce::Component* component = modal->getComponent())
            component->exitModalState(0);
}

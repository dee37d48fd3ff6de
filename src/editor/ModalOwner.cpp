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
    // all input while it was on top: it keeps that one's answer.
    std::vector<juce::Component::SafePointer<juce::Component>> ours;
    bool isOurs = false;
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;) {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent(i);
        if (const juce::var* owner = modal->getProperties().getVarPointer(ownerProperty))
            isOurs = static_cast<juce::int64>(*owner) == _id;
        if (isOurs)
            ours.emplace_back(modal);
    }
    // Newest first, as the user would close them. What is ended goes only when the message
    // loop next runs, and the look it holds may go first (the plug-in's goes with its last
    // window): it lets go of the look now, as JUCE does when it dismisses every menu.
    for (auto modal = ours.rbegin(); modal != ours.rend(); ++modal)
        if (juce::Component* component = modal->getComponent()) {
            component->setLookAndFeel(nullptr);
            component->exitModalState(0);
        }
}

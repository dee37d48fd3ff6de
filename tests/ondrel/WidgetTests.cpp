#include "TestEditorListener.h"
#include "ondrel/OndrelWidget.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace {

// A widget that logs the events it sees, in the frame it sees them, and consumes
// them when told to.
class LogWidget : public OndrelWidget {
public:
    LogWidget(std::string name, std::vector<std::string>& log, bool consumes = false)
        : _name(std::move(name)), _log(log), _consumes(consumes)
    {
    }
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override
    {
        _log.push_back(Format("% % % %", _name, event.type, event.position, event.origin));
        return _consumes;
    }
    Box bounds = Box(Vec2(0, 0), Vec2(0, 0));
    Box GetBounds() override { return bounds; }

private:
    std::string _name;
    std::vector<std::string>& _log;
    bool _consumes;
    Vec2 _position;
};

// A node-like widget that first offers the event to its own widgets in its frame.
class LogNode : public LogWidget {
public:
    using LogWidget::LogWidget;
    bool ProcessEvent(Event& event) override
    {
        if (EventRouting::OfferToWidgets(children, event, GetPosition()))
            return true;
        return LogWidget::ProcessEvent(event);
    }
    std::vector<OndrelWidget*> children;
};

class LogTarget : public OndrelCommandTarget {
public:
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override
    {
        items.push_back(item);
        editors.push_back(editor);
    }
    std::vector<std::string> items;
    std::vector<OndrelEditor*> editors;
};

Event Press(Vec2 position)
{
    Event event;
    event.type = EventType::MouseDown;
    event.position = position;
    return event;
}

} // namespace

TEST(Event, TypesAreSharedConstantsComparedByIdentity)
{
    const std::string copy = "MouseDown";
    Event event;
    event.type = copy.c_str();
    EXPECT_FALSE(event.Is(EventType::MouseDown)); // same text, different constant
    event.type = EventType::MouseDown;
    EXPECT_TRUE(event.Is(EventType::MouseDown));
    const char* const types[] = {EventType::MouseDown, EventType::MouseDrag, EventType::MouseUp,
                                 EventType::MouseMove, EventType::MouseWheel};
    for (const char* a : types)
        for (const char* b : types)
            EXPECT_EQ(a == b, std::string(a) == std::string(b));
    EXPECT_EQ(std::string(EventType::MouseWheel), "MouseWheel");

    // A fresh record is the component's: scale 1, no editor, nothing pressed.
    const Event fresh;
    EXPECT_EQ(fresh.scale, 1.0f);
    EXPECT_EQ(fresh.editor, nullptr);
    EXPECT_EQ(fresh.button, NoButton);
    EXPECT_FALSE(fresh.doubleClick || fresh.doubleTap);
}

TEST(OndrelWidget, BaseBoundsHoldNoPointAndBordersAreOutside)
{
    std::vector<std::string> log;
    LogWidget widget("w", log);
    EXPECT_EQ(widget.GetBounds(), Box(Vec2(0, 0), Vec2(0, 0)));
    EXPECT_EQ(widget.AsInput(), nullptr);
    EXPECT_EQ(widget.AsOutput(), nullptr);

    const struct {
        Box bounds;
        Vec2 point;
        bool inside;
    } cases[] = {
        {Box(Vec2(0, 0), Vec2(0, 0)), Vec2(0, 0), false},
        {Box(Vec2(0, 0), Vec2(10, 20)), Vec2(5, 5), true},
        {Box(Vec2(0, 0), Vec2(10, 20)), Vec2(0, 5), false},  // left border
        {Box(Vec2(0, 0), Vec2(10, 20)), Vec2(10, 5), false}, // right border
        {Box(Vec2(0, 0), Vec2(10, 20)), Vec2(5, 20), false}, // top border
        {Box(Vec2(0, 0), Vec2(10, 20)), Vec2(5, -0.001f), false},
        {Box(), Vec2(0, 0), false},                             // empty box
        {Box(Vec2(0, 0), Vec2(10, -25)), Vec2(5, -5), false},   // max below min
    };
    for (const auto& c : cases) {
        widget.bounds = c.bounds;
        EXPECT_EQ(widget.Contains(c.point), c.inside) << c.bounds << " " << c.point;
    }
}

TEST(EventRouting, NodesTopDownThenEachNodesWidgetsInOrderInTheNodeFrame)
{
    std::vector<std::string> log;
    LogNode bottom("bottom", log), middle("middle", log), top("top", log);
    LogWidget first("first", log), second("second", log, true), third("third", log, true);
    middle.SetPosition(Vec2(100, 50));
    middle.children = {&first, &second, &third};
    const std::vector<OndrelWidget*> nodes = {&bottom, &middle, &top};

    const auto allThere = [](OndrelWidget*) { return true; };
    Event event = Press(Vec2(110, 70));
    EXPECT_TRUE(EventRouting::OfferTopDown(nodes, event, allThere));
    // The top node declines; the middle one's second widget consumes, so the third
    // widget, the middle node itself and the bottom node never see the press.
    const std::vector<std::string> expected = {
        "top MouseDown Vec2(110, 70) Vec2(0, 0)",
        "first MouseDown Vec2(10, 20) Vec2(100, 50)",
        "second MouseDown Vec2(10, 20) Vec2(100, 50)",
    };
    EXPECT_EQ(log, expected);
    // The patch's record is unchanged by the node's conversion, and a widget's
    // record converts back: position + origin is the patch point.
    EXPECT_EQ(event.position, Vec2(110, 70));

    log.clear();
    middle.children = {&first};
    EXPECT_FALSE(EventRouting::OfferTopDown(nodes, event, allThere));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), "bottom MouseDown Vec2(110, 70) Vec2(0, 0)");

    // A node no longer there when its turn comes is passed over, widgets and all.
    log.clear();
    const auto middleGone = [&](OndrelWidget* node) { return node != &middle; };
    EXPECT_FALSE(EventRouting::OfferTopDown(nodes, event, middleGone));
    EXPECT_EQ(log, (std::vector<std::string>{"top MouseDown Vec2(110, 70) Vec2(0, 0)",
                                             "bottom MouseDown Vec2(110, 70) Vec2(0, 0)"}));
}

TEST(OndrelPointerClaim, GoesToTheClaimantAloneAndDiesWithIt)
{
    std::vector<std::string> log;
    OndrelPointerClaim claim;
    Event drag = Press(Vec2(3, 4));
    drag.type = EventType::MouseDrag;
    EXPECT_FALSE(claim.Deliver(drag));

    auto widget = std::make_unique<LogWidget>("dragged", log);
    claim.Claim(widget.get());
    EXPECT_EQ(claim.GetClaimant(), widget.get());
    EXPECT_TRUE(claim.Deliver(drag));
    EXPECT_EQ(log, std::vector<std::string>{"dragged MouseDrag Vec2(3, 4) Vec2(0, 0)"});

    widget.reset();
    EXPECT_EQ(claim.GetClaimant(), nullptr);
    EXPECT_FALSE(claim.Deliver(drag));

    LogWidget other("other", log);
    claim.Claim(&other);
    claim.Claim(nullptr);
    EXPECT_FALSE(claim.Deliver(drag));
    EXPECT_EQ(log.size(), 1u);
}

TEST(OndrelMenuTarget, HandsThePickBackOnceAndNotToADeadTarget)
{
    static char editorStandIn;
    auto* editor = reinterpret_cast<OndrelEditor*>(&editorStandIn); // never dereferenced
    OndrelMenuTarget menu;
    EXPECT_FALSE(menu.Perform("Delete", editor));

    LogTarget target;
    menu.Set(&target);
    EXPECT_TRUE(menu.Perform("Copy", editor));
    EXPECT_FALSE(menu.Perform("Copy", editor)); // forgotten after the pick
    EXPECT_EQ(target.items, std::vector<std::string>{"Copy"});
    EXPECT_EQ(target.editors, std::vector<OndrelEditor*>{editor});

    auto doomed = std::make_unique<LogTarget>();
    menu.Set(doomed.get());
    doomed.reset();
    EXPECT_EQ(menu.Get(), nullptr);
    EXPECT_FALSE(menu.Perform("Delete", editor));

    // A later menu replaces the pending target; a dismissed one clears it.
    LogTarget first, second;
    menu.Set(&first);
    menu.Set(&second);
    menu.Perform("Help", editor);
    EXPECT_TRUE(first.items.empty());
    EXPECT_EQ(second.items, std::vector<std::string>{"Help"});
    menu.Set(&first);
    menu.Clear();
    EXPECT_FALSE(menu.Perform("Help", editor));
    EXPECT_TRUE(first.items.empty());
}

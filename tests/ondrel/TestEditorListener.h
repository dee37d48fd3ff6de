#pragma once

// An editor listener for tests: records every request as a line of text, in
// order, and keeps the last menu and text-entry request for a test to answer.

#include "ondrel/EditorListener.h"
#include "util/Format.h"

#include <string>
#include <vector>

class TestEditorListener : public EditorListener {
public:
    void ShowTextEntry(const std::string& title, const std::string& initialText) override
    {
        calls.push_back(Format("ShowTextEntry % %", title, initialText));
        textTitle = title;
        textInitial = initialText;
    }
    void ShowHelp(const std::string& nodeType) override { calls.push_back("ShowHelp " + nodeType); }
    void ShowMenu(const Box& box, const std::vector<std::string>& items) override
    {
        calls.push_back(Format("ShowMenu %", box));
        menuBox = box;
        menuItems = items;
    }
    void CancelMenu() override { calls.push_back("CancelMenu"); }
    void ShowCreateNodeMenu(Vec2 point) override
    {
        calls.push_back(Format("ShowCreateNodeMenu %", point));
        createNodePoint = point;
    }
    void Changed() override
    {
        calls.push_back("Changed");
        // changes counts only Changed calls, so a test can read it without scanning calls.
        ++changes;
    }
    void AddModule() override { calls.push_back("AddModule"); }

    // rfind(call, 0) == 0 checks that a line starts with call, so Count("ShowMenu") counts every
    // menu request whatever its box.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(call, 0) == 0;
        return n;
    }

    std::vector<std::string> calls;
    int changes = 0;
    std::string textTitle, textInitial;
    Box menuBox;
    std::vector<std::string> menuItems;
    Vec2 createNodePoint;
};

#include "WebBrowser.h"

#include "util/QuietChild.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace {

// Where a link leads, as the user would find it: a local file's path, else the address.
juce::String LinkPlace(const juce::URL& link)
{
    return link.isLocalFile() ? link.getLocalFile().getFullPathName() : link.toString(true);
}

void ShowNoBrowser(const juce::URL& link)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "No web browser found",
                                           "Ondrel found no web browser to open\n\n" + LinkPlace(link) +
                                               "\n\nOpen it in a browser of your own.");
}

// The openers still running, each with its link, looked at every quarter second: one that
// ends is reaped, and one that failed brings up the alert. The list goes with the
// framework (a plug-in's too), leaving what still runs to run on.
class RunningOpeners : private juce::Timer, private juce::DeletedAtShutdown {
public:
    static void Watch(pid_t child, const juce::URL& link)
    {
        if (!_instance)
            _instance = new RunningOpeners;
        _instance->_children.emplace_back(child, link);
        _instance->startTimer(250);
    }

    ~RunningOpeners() override { _instance = nullptr; }

private:
    void timerCallback() override
    {
        std::vector<std::pair<pid_t, juce::URL>> failed;
        for (auto child = _children.begin(); child != _children.end();) {
            int status = 0;
            const pid_t ended = waitpid(child->first, &status, WNOHANG);
            if (ended == 0 || (ended < 0 && errno == EINTR)) {
                ++child;
                continue;
            }
            // Where a host ignores SIGCHLD its children are reaped for it, unheard.
            if (ended == child->first && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                failed.push_back(*child);
            child = _children.erase(child);
        }
        if (_children.empty())
            stopTimer();
        for (const auto& [child, link] : failed)
            ShowNoBrowser(link);
    }

    static inline RunningOpeners* _instance = nullptr;
    std::vector<std::pair<pid_t, juce::URL>> _children;
};

} // namespace

void OpenInBrowser(const juce::URL& link)
{
    const std::string address = link.toString(true).toStdString();
    for (const char* opener : {"xdg-open", "x-www-browser"})
        if (const pid_t child = StartQuietChild({opener, address}, true); child > 0) {
            RunningOpeners::Watch(child, link);
            return;
        }
    ShowNoBrowser(link);
}

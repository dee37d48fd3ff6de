#include "FileDialog.h"

#include "DesktopDialogWindow.h"
#include "FileDialogFolder.h"
#include "KeyboardFocus.h"
#include "ModalOwner.h"
#include "ondrel/PatchFiles.h"
#include "util/ValidUtf8.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* patchExtension = ".ondrel";
constexpr const char* patchFilter = "*.ondrel";
// The longest path and its line end: a longer answer names nothing, and is refused as soon
// as it is seen to be longer.
constexpr size_t longestAnswer = PATH_MAX + 1;

bool IsExecutableFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's full path in a folder of PATH, or empty. Relative entries would depend on
// the working folder: they are passed over.
std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const size_t end = std::min(folders.find(':'), folders.size());
        const std::string folder(folders.substr(0, end));
        folders.remove_prefix(std::min(end + 1, folders.size()));
        if (!folder.empty() && folder[0] == '/' && IsExecutableFile(folder + "/" + name))
            return folder + "/" + name;
    }
    return {};
}

bool StartsWith(const std::string& text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

std::string FolderPath(const juce::File& folder)
{
    std::string path = folder.getFullPathName().toStdString();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> environment;
    for (char** variable = environ; variable && *variable; ++variable)
        environment.emplace_back(*variable);
    return environment;
}

// The window the dialog is asked from: the one named, or the active one.
juce::Component* ParentComponent(juce::Component* over)
{
    return over ? over->getTopLevelComponent() : juce::TopLevelWindow::getActiveTopLevelWindow();
}

unsigned long ParentWindow(juce::Component* window)
{
    return window ? static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(window->getWindowHandle()))
                  : 0;
}

// Closes the descriptors from `first` to `last` that are open, below `limit` (read before
// the fork). Async-signal-safe, unlike a walk over /proc/self/fd.
void CloseDescriptors(int first, int last, long limit)
{
    if (first > last || syscall(SYS_close_range, first, last, 0) == 0)
        return;
    for (long descriptor = first; descriptor <= last && descriptor < limit; ++descriptor)
        close(static_cast<int>(descriptor));
}

// Starts the command with its output into `output`; the child's id, or -1. Forked by hand
// rather than through posix_spawn: only between fork and exec can the child ask the kernel
// to kill it when the program ends, however it ends (a quit, SIGTERM at logout, a crash),
// so that no dialog stays on screen owned by no one.
pid_t StartChild(const DesktopDialogCommand& command, int output)
{
    std::vector<char*> arguments, environment;
    for (const std::string& argument : command.arguments)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    for (const std::string& variable : command.environment)
        environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    // Closed by the exec; what comes through it is why the exec failed.
    int failure[2];
    if (pipe2(failure, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = getpid();
    const long descriptorLimit = sysconf(_SC_OPEN_MAX);
    const pid_t pid = fork();
    if (pid == 0) {
        // The program has other threads: only async-signal-safe calls until the exec.
        // A group of its own, to end whatever it starts with it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        // The signals as a fresh program has them, whatever the program or the host
        // blocked or ignored.
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        for (int signal : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
            sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int input = open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0)
            _exit(127);
        // Nothing else of the program's (JUCE's socket pair, the JACK client's sockets) may
        // live on in what the dialog starts, which can outlive the program. The failure
        // pipe goes with the exec.
        CloseDescriptors(3, failure[1] - 1, descriptorLimit);
        CloseDescriptors(std::max(3, failure[1] + 1), INT_MAX, descriptorLimit);
        execve(arguments[0], arguments.data(), environment.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(failure[1], &error, sizeof error);
        _exit(127);
    }
    close(failure[1]);
    if (pid < 0) {
        close(failure[0]);
        return -1;
    }
    // Set here too, so that the group exists before any signal is sent to it.
    setpgid(pid, pid);
    int error = 0;
    ssize_t read;
    while ((read = ::read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(failure[0]);
    if (read != 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

// The desktop's dialog as a child process: an invisible component, modal while the child
// runs, so that the program's windows take no input meanwhile; a click or key there brings
// the dialog to the front instead. Its output and its end are heard on the message loop as
// the system reports them. As the child ends, the component leaves its modal state and the
// answer is handled at once, before any more input is read: a key typed then goes where
// the answer sends the keys, never to the window it would have reached a turn earlier.
// Deleted, it kills the child's whole group and reaps it.
class DesktopDialogProcess : public ScopedModal<juce::Component> {
public:
    // What the child printed when it ended with success, or an answer too long for a path;
    // none when it was cancelled or killed. Called once, unless this is deleted first.
    using Ended = std::function<void(const std::optional<std::string>& answer)>;

    // `owner`: the X window of the program's window it is opened from.
    DesktopDialogProcess(const DesktopDialogCommand& command, unsigned long owner, Ended ended)
        : _ended(std::move(ended))
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        const pid_t pid = StartChild(command, ends[1]);
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            return;
        }
        _pid = pid;
        _window = std::make_unique<DesktopDialogWindow>(pid, owner, *this);
        _output = ends[0];
        fcntl(_output, F_SETFL, fcntl(_output, F_GETFL) | O_NONBLOCK);
        // The loop may still call what was ready when it looked, after this has stopped
        // listening or gone.
        const SafePointer<DesktopDialogProcess> self(this);
        juce::LinuxEventLoop::registerFdCallback(_output, [self](int) {
            if (self && self->_output >= 0)
                self->_OutputReadable();
        });
        // Readable once the child has ended, reaped or not. Without it (a kernel before 5.3)
        // the end of the output stands for the child's. Called directly: glibc 2.36's
        // <sys/pidfd.h> declares pidfd_open without C linkage.
        _exit = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (_exit >= 0)
            juce::LinuxEventLoop::registerFdCallback(_exit, [self](int) {
                if (self && self->_exit >= 0)
                    self->_Finish();
            });
    }

    ~DesktopDialogProcess() override { _End(); }

    bool Started() const { return _pid > 0; }

    void inputAttemptWhenModal() override { KeyboardFocus::BringDialogForward(); }
    // The keys of the program's windows come here while they are blocked.
    bool keyPressed(const juce::KeyPress&) override
    {
        KeyboardFocus::BringDialogForward();
        return true;
    }

private:
    void _OutputReadable()
    {
        _Read();
        if (_printed.size() > longestAnswer) {
            // Refused without waiting for the rest.
            _End();
            _Answer(_printed);
        } else if (_output < 0 && _exit < 0) {
            _Finish();
        }
    }

    // The child has ended (or closed its output, where its end cannot be heard).
    void _Finish()
    {
        // What it printed before it ended is all in the pipe.
        _Read();
        _StopListening();
        siginfo_t ended{};
        bool succeeded = false;
        int waited;
        // Not reaped: its group is still its own to end.
        while ((waited = waitid(P_PID, static_cast<id_t>(_pid), &ended, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
        }
        if (waited == 0)
            succeeded = ended.si_code == CLD_EXITED && ended.si_status == 0;
        else
            // A host that ignores SIGCHLD has its children reaped for it, and no status kept.
            succeeded = errno == ECHILD && !_printed.empty();
        // Reaped when the modal manager deletes this, a turn after the answer has been
        // handled (and what it opened brought forward): until then the process stands for
        // the dialog.
        _Answer(succeeded ? std::optional<std::string>(_printed) : std::nullopt);
    }

    void _Answer(const std::optional<std::string>& answer)
    {
        // The modal manager runs no callback of its own until a turn later: the windows take
        // input again from here on, and the answer decides where the keys go before any is read.
        exitModalState(answer ? 1 : 0);
        // Handling the answer may delete this.
        const Ended ended = std::exchange(_ended, nullptr);
        if (ended)
            ended(answer);
        KeyboardFocus::DialogAnswered();
    }

    // All that is there now, without waiting, up to more than the longest answer.
    void _Read()
    {
        char buffer[4096];
        while (_output >= 0 && _printed.size() <= longestAnswer) {
            const ssize_t read = ::read(_output, buffer, sizeof buffer);
            if (read > 0) {
                _printed.append(buffer, static_cast<size_t>(read));
            } else if (read < 0 && errno == EAGAIN) {
                return;
            } else if (read == 0 || errno != EINTR) {
                _Close(_output);
            }
        }
    }

    static void _Close(int& descriptor)
    {
        if (descriptor < 0)
            return;
        juce::LinuxEventLoop::unregisterFdCallback(descriptor);
        close(descriptor);
        descriptor = -1;
    }

    void _StopListening()
    {
        _Close(_output);
        _Close(_exit);
    }

    void _End()
    {
        _StopListening();
        if (_pid > 0) {
            kill(-_pid, SIGKILL);
            while (waitpid(_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            _pid = -1;
        }
    }

    Ended _ended;
    std::unique_ptr<DesktopDialogWindow> _window;
    pid_t _pid = -1;
    int _output = -1, _exit = -1;
    std::string _printed;
};

bool IsUtf8Locale(const std::vector<std::string>& environment)
{
    // The first of these that is set decides how the child prints names.
    for (const char* name : {"LC_ALL=", "LC_CTYPE=", "LANG="})
        for (const std::string& variable : environment)
            if (StartsWith(variable, name) && variable.size() > std::strlen(name)) {
                const juce::String value = juce::String::fromUTF8(variable.c_str() + std::strlen(name));
                return value.containsIgnoreCase("UTF-8") || value.containsIgnoreCase("utf8");
            }
    return false;
}

} // namespace

std::string FindDesktopFileDialog()
{
    const std::string zenity = FindOnPath("zenity"), kdialog = FindOnPath("kdialog");
    const char* kdeSession = std::getenv("KDE_FULL_SESSION");
    if (!kdialog.empty() && (zenity.empty() || (kdeSession && juce::String(kdeSession).equalsIgnoreCase("true"))))
        return kdialog;
    return zenity;
}

DesktopDialogCommand MakeDesktopDialogCommand(const std::string& program, const FileDialogRequest& request,
                                              unsigned long parentWindow, const std::vector<std::string>& environment)
{
    const bool save = request.purpose == FileDialogRequest::Purpose::Save;
    // A full path: a folder ending in "/" opens that folder with the name field empty.
    const std::string start = FolderPath(request.folder) + (save ? request.name.toStdString() : "");
    const std::string title = request.title.toStdString();
    const bool isKdialog = juce::File(juce::String::fromUTF8(program.c_str())).getFileName() == "kdialog";

    DesktopDialogCommand command;
    if (isKdialog) {
        command.arguments = {program, "--title=" + title};
        if (parentWindow != 0)
            command.arguments.insert(command.arguments.end(), {"--attach", std::to_string(parentWindow)});
        command.arguments.insert(command.arguments.end(), {save ? "--getsavefilename" : "--getopenfilename", start,
                                                           std::string("(") + patchFilter + ")"});
    } else {
        command.arguments = {program, "--file-selection", "--title=" + title};
        if (save)
            command.arguments.push_back("--save");
        command.arguments.insert(command.arguments.end(),
                                 {std::string("--file-filter=") + patchFilter, "--filename=" + start});
    }

    // The parent window only for the child; names printed in UTF-8, which a non-UTF-8
    // locale would turn into "?".
    const bool utf8 = IsUtf8Locale(environment);
    for (const std::string& variable : environment)
        if (!StartsWith(variable, "WINDOWID=") && (utf8 || !StartsWith(variable, "LC_ALL=")))
            command.environment.push_back(variable);
    if (!utf8)
        command.environment.push_back("LC_ALL=C.UTF-8");
    if (!isKdialog && parentWindow != 0)
        command.environment.push_back("WINDOWID=" + std::to_string(parentWindow));
    return command;
}

DesktopDialogAnswer ReadDesktopDialogAnswer(const std::string& printed, FileDialogRequest::Purpose purpose)
{
    std::string name = printed;
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    if (name.empty())
        return {};
    const bool open = purpose == FileDialogRequest::Purpose::Open;
    const auto namesNothing = [open](const juce::String& shown) {
        // "(null)" for a name it could not convert, "?" for each character a locale lacks.
        return DesktopDialogAnswer{
            {},
            "The file dialog answered \"" + shown + "\", which names no " + (open ? "file" : "place") +
                " that Ondrel can " + (open ? "open" : "save to") +
                ". A folder on the way whose name is not valid UTF-8 can cause this: rename it and choose again."};
    };
    // No path is that long: its start is enough to show.
    if (name.size() >= PATH_MAX)
        return {{},
                "The file dialog answered \"" +
                    juce::String::fromUTF8(ValidUtf8::Repaired(name.substr(0, 100)).c_str()) +
                    "...\", which is too long to be a file's path. Choose again."};
    const juce::String shown = juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
    if (!ValidUtf8::IsValid(name))
        return {{}, juce::String::fromUTF8(NameNotUtf8Text(ValidUtf8::Repaired(name)).c_str())};
    if (name[0] == '/') {
        const juce::File file(shown);
        if (open ? file.existsAsFile() : file.getParentDirectory().isDirectory() && !file.isDirectory())
            return {file, {}};
    }
    return namesNothing(shown);
}

namespace {

// JUCE's own file dialog, as its file chooser shows it, blocking only the windows of its
// scope (ModalOwner).
struct ChooserBrowser {
    ChooserBrowser(const juce::File& start, int flags) : browser(flags, start, &filter, nullptr) {}
    juce::WildcardFileFilter filter{patchFilter, {}, {}};
    juce::FileBrowserComponent browser;
};

class ChooserDialog : private ChooserBrowser, public ScopedModal<juce::FileChooserDialogBox> {
public:
    ChooserDialog(const juce::String& title, const juce::File& start, int flags)
        : ChooserBrowser(start, flags),
          ScopedModal(title, {}, browser, false, browser.findColour(juce::AlertWindow::backgroundColourId))
    {
    }

    juce::File Chosen() const { return browser.getNumSelectedFiles() > 0 ? browser.getSelectedFile(0) : juce::File(); }
};

} // namespace

FileDialog::FileDialog(ModalOwner* owner) : _owner(owner), _alive(std::make_shared<FileDialog*>(this)) {}

FileDialog::~FileDialog()
{
    Close();
}

void FileDialog::Close()
{
    // Its modal state ends with it; the callback then finds this dialog gone.
    _alive = std::make_shared<FileDialog*>(this);
    delete _native.getComponent();
    delete _chooser.getComponent();
}

void FileDialog::Launch(const FileDialogRequest& request, std::function<void(const juce::File&)> chosen)
{
    // One at a time: the first takes all input until it is answered.
    if (_native != nullptr)
        return;
    const std::weak_ptr<FileDialog*> alive = _alive;
    // The keys go back there once the dialog has gone.
    if (juce::Component* parent = ParentComponent(request.over))
        KeyboardFocus::GiveTo(*parent);
    const std::optional<ModalOwner::Opening> opening = _Opening();
    if (const std::string program = FindDesktopFileDialog(); !program.empty()) {
        const unsigned long parentWindow = ParentWindow(ParentComponent(request.over));
        auto process = std::make_unique<DesktopDialogProcess>(
            MakeDesktopDialogCommand(program, request, parentWindow, CurrentEnvironment()), parentWindow,
            [alive, request, chosen](const std::optional<std::string>& answer) {
                const std::shared_ptr<FileDialog*> self = alive.lock();
                if (!self)
                    return;
                const DesktopDialogAnswer read =
                    answer ? ReadDesktopDialogAnswer(*answer, request.purpose) : DesktopDialogAnswer{};
                if (read.refusal.isNotEmpty())
                    (*self)->_Refuse(request.refusalTitle, read.refusal);
                (*self)->_Accept(request, read.file, chosen);
            });
        if (process->Started()) {
            _native = process.get();
            // The modal manager deletes it a turn after it has ended.
            process.release()->enterModalState(false, nullptr, true);
            return;
        }
    }
    const juce::File start =
        request.name.isNotEmpty() ? request.folder.getChildFile(request.name) : request.folder;
    const int mode = request.purpose == FileDialogRequest::Purpose::Open ? juce::FileBrowserComponent::openMode
                                                                         : juce::FileBrowserComponent::saveMode;
    auto* chooser = new ChooserDialog(request.title, start, mode | juce::FileBrowserComponent::canSelectFiles);
    _chooser = chooser;
    chooser->centreWithDefaultSize(nullptr);
    // The modal manager deletes it once it has ended, after the callback.
    chooser->enterModalState(true,
                             juce::ModalCallbackFunction::create([alive, request, chosen, chooser](int result) {
                                 if (const std::shared_ptr<FileDialog*> self = alive.lock())
                                     (*self)->_Accept(request, result != 0 ? chooser->Chosen() : juce::File(),
                                                      chosen);
                             }),
                             true);
}

void FileDialog::_Accept(const FileDialogRequest& request, const juce::File& file,
                         const std::function<void(const juce::File&)>& chosen)
{
    RememberFileDialogFolder(file);
    // A name listed with U+FFFD for what is not UTF-8 names another file or none.
    if (const std::string path = file.getFullPathName().toStdString(); IsNameNotUtf8(path)) {
        _Refuse(request.refusalTitle, juce::String::fromUTF8(NameNotUtf8Text(path).c_str()));
        chosen({});
        return;
    }
    if (file == juce::File() || request.purpose == FileDialogRequest::Purpose::Open) {
        chosen(file);
        return;
    }
    // A name typed without an extension gets the patch files' one; the question is about
    // the file written, and only about it.
    const juce::File written = file.getFileExtension().isEmpty() ? file.withFileExtension(patchExtension) : file;
    if (!written.exists()) {
        chosen(written);
        return;
    }
    const std::weak_ptr<FileDialog*> alive = _alive;
    const std::optional<ModalOwner::Opening> opening = _Opening();
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::WarningIcon, "File already exists",
        "There's already a file called: " + written.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
        "Overwrite", "Cancel", request.over, juce::ModalCallbackFunction::create([alive, written, chosen](int result) {
            if (alive.lock())
                chosen(result != 0 ? written : juce::File());
        }));
}

void FileDialog::_Refuse(const juce::String& title, const juce::String& text)
{
    const std::optional<ModalOwner::Opening> opening = _Opening();
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}

std::optional<ModalOwner::Opening> FileDialog::_Opening()
{
    if (!_owner)
        return std::nullopt;
    return std::optional<ModalOwner::Opening>(std::in_place, *_owner);
}

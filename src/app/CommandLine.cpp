/*
 * Turns the process's raw arguments into the files to open, and says for each why it cannot be
 * opened. Arguments are read as bytes from JUCE's argv and resolved against the working folder;
 * whether each file exists and has a UTF-8 name is asked only when CommandLineRefusal is called
 * for it.
 */
#include "app/CommandLine.h"

#include "ondrel/PatchFiles.h"
#include "util/ValidUtf8.h"

namespace juce {
// The program's arguments as JUCE's own main function leaves them.
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's own path; a null argv gives no arguments.
    for (int i = 1; i < juce::juce_argc && juce::juce_argv; ++i)
        arguments.emplace_back(juce::juce_argv[i]);
    return arguments;
}

std::vector<CommandLineFile> ResolveCommandLine(const std::vector<std::string>& arguments,
                                                const juce::File& workingFolder)
{
    std::vector<CommandLineFile> files;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            continue;
        const juce::String text = juce::String::fromUTF8(argument.data(), static_cast<int>(argument.size()));
        // Validity is judged on the raw bytes, because the conversion above has already replaced
        // any invalid sequences.
        files.push_back({text, workingFolder.getChildFile(text), ValidUtf8::IsValid(argument)});
    }
    return files;
}

juce::String CommandLineRefusal(const CommandLineFile& named)
{
    const std::string path = named.file.getFullPathName().toStdString();
    // Both the argument's bytes and the full path, which includes the working folder, must be
    // UTF-8 before existence is asked.
    if (!named.nameIsUtf8 || IsNameNotUtf8(path))
        return juce::String::fromUTF8(NameNotUtf8Text(path).c_str());
    if (!named.file.existsAsFile())
        return "There is no file \"" + named.argument + "\".";
    // Empty means the file may be tried.
    return {};
}

# The one JUCE library of the project: the JUCE modules compiled once into a
# position-independent static library that the program, the plug-in and the tests
# share. Only targets that need JUCE link `ondrel_juce`; the engine, the expression
# language and the model never do.
#
# The modules are those of the stand-alone program: the canvas (gui, OpenGL), the
# devices and the audio settings dialog (audio_utils, which brings the processor and
# format modules along).

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# The module targets' system libraries are named here again for whoever links the
# archive: linking the module targets themselves would compile their sources anew.
# Debian removes JUCE's bundled codecs and zlib: use the system's.
pkg_check_modules(ondrel_juce_system REQUIRED IMPORTED_TARGET zlib libpng libjpeg freetype2 alsa gl)

# Some JUCE sources are edited at configure time from the copies Debian installs. Each edit
# replaces text that must be there: a JUCE that differs stops the configuration rather than
# building unedited.
function(ondrel_edit_juce_source variable file old new)
  string(FIND "${${variable}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} differs from the one this build edits: missing\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" edited "${${variable}}")
  set(${variable} "${edited}" PARENT_SCOPE)
endfunction()

# Rewritten only when it changes, so a new configure compiles nothing again.
function(ondrel_write_juce_source path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
endfunction()

# The module's one source compiles with the edited text of some of its files (pairs of a
# file and its text): a copy of the module source includes those files from the build
# folder and every other file by its installed path.
function(ondrel_use_edited_juce_file module)
  set(module_folder ${juce_modules}/${module})
  set(edited_folder ${edited_juce_folder}/${module})
  file(READ ${module_folder}/${module}.cpp module_source)
  string(REGEX REPLACE "#include \"([^\"/][^\"]*)\"" "#include \"${module_folder}/\\1\"" module_source "${module_source}")
  # By ARGV<n>: the texts hold semicolons, which a list would split at.
  math(EXPR last_file "${ARGC} - 2")
  foreach(at RANGE 1 ${last_file} 2)
    math(EXPR text_at "${at} + 1")
    set(file "${ARGV${at}}")
    set(text "${ARGV${text_at}}")
    ondrel_write_juce_source(${edited_folder}/${file} "${text}")
    ondrel_edit_juce_source(module_source ${module_folder}/${module}.cpp
      "#include \"${module_folder}/${file}\"" "#include \"${edited_folder}/${file}\"")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_folder}/${file})
  endforeach()
  ondrel_write_juce_source(${edited_folder}/${module}.cpp "${module_source}")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_folder}/${module}.cpp)
  set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${edited_folder}/${module}.cpp)
endfunction()

get_target_property(juce_modules juce_core INTERFACE_JUCE_MODULE_PATH)
set(edited_juce_folder ${CMAKE_BINARY_DIR}/juce_edited)

# juce_String.cpp, edited: every string made from UTF-8 bytes (with or without a length,
# appended or built) is valid UTF-8 of the size allocated for it, each invalid sequence
# replaced by U+FFFD (src/util/ValidUtf8.h). Unedited, invalid bytes (a Latin-1 file
# name, a stray byte in a document) overflow the heap, and JUCE itself makes such strings
# from the command line, folder entries, the environment and link targets.
set(juce_string_file ${juce_modules}/juce_core/text/juce_String.cpp)
file(READ ${juce_string_file} juce_string)
ondrel_edit_juce_source(juce_string ${juce_string_file} [[
namespace juce
{

JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4514 4996)]] "#include \"${CMAKE_SOURCE_DIR}/src/util/ValidUtf8.h\"

namespace juce
{

JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4514 4996)")
ondrel_edit_juce_source(juce_string ${juce_string_file} [[
    template <class CharPointer>
    static CharPointerType createFromCharPointer (const CharPointer text)
    {]] [[
    static_assert (std::is_same_v<CharPointerType, CharPointer_UTF8>);

    static CharPointerType createFromUTF8 (const char* text, size_t maxBytes, size_t maxChars)
    {
        if (text == nullptr)
            return CharPointerType (emptyString.text);

        const auto span = ValidUtf8::Scan (text, maxBytes, maxChars);

        if (span.characters == 0)
            return CharPointerType (emptyString.text);

        auto dest = createUninitialisedBytes (span.bytesNeeded + sizeof (CharType));
        ValidUtf8::Write (dest.getAddress(), text, span);
        return dest;
    }

    static CharPointerType createFromCharPointer (const CharPointerType text)
    {
        return createFromUTF8 (text.getAddress(), std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max());
    }

    static CharPointerType createFromCharPointer (const CharPointerType text, size_t maxChars)
    {
        return createFromUTF8 (text.getAddress(), std::numeric_limits<size_t>::max(), maxChars);
    }

    template <class CharPointer>
    static CharPointerType createFromCharPointer (const CharPointer text)
    {]])
ondrel_edit_juce_source(juce_string ${juce_string_file} [[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || start.isEmpty())
            return CharPointerType (emptyString.text);

        auto numBytes = (size_t) (reinterpret_cast<const char*> (end.getAddress())
                                   - reinterpret_cast<const char*> (start.getAddress()));
        auto dest = createUninitialisedBytes (numBytes + sizeof (CharType));
        memcpy (dest.getAddress(), start, numBytes);
        dest.getAddress()[numBytes / sizeof (CharType)] = 0;
        return dest;
    }

    static CharPointerType createFromFixedLength (const char* const src, const size_t numChars)
    {
        auto dest = createUninitialisedBytes (numChars * sizeof (CharType) + sizeof (CharType));
        CharPointerType (dest).writeWithCharLimit (CharPointer_UTF8 (src), (int) (numChars + 1));
        return dest;
    }]] [[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || end <= start)
            return CharPointerType (emptyString.text);

        return createFromUTF8 (start.getAddress(), (size_t) (end.getAddress() - start.getAddress()),
                               std::numeric_limits<size_t>::max());
    }

    static CharPointerType createFromFixedLength (const char* const src, const size_t numBytes)
    {
        return createFromUTF8 (src, numBytes, std::numeric_limits<size_t>::max());
    }]])
ondrel_edit_juce_source(juce_string ${juce_string_file} [[
    jassert (extraBytesNeeded >= 0);

    if (extraBytesNeeded > 0)
    {]] [[
    jassert (extraBytesNeeded >= 0);

    if (extraBytesNeeded > 0)
    {
        const auto span = ValidUtf8::Scan (startOfTextToAppend.getAddress(), (size_t) extraBytesNeeded,
                                           std::numeric_limits<size_t>::max());

        if (! span.valid)
        {
            appendCharPointer (String (startOfTextToAppend, endOfTextToAppend).text);
            return;
        }

        extraBytesNeeded = (int) span.bytesRead;
    }

    if (extraBytesNeeded > 0)
    {]])
ondrel_edit_juce_source(juce_string ${juce_string_file} [[
            jassert (CharPointer_UTF8::isValidString (buffer, bufferSizeBytes));
]] "")
ondrel_use_edited_juce_file(juce_core text/juce_String.cpp "${juce_string}")
set(edited_juce_core ${edited_juce_folder}/juce_core/juce_core.cpp)

# juce_FileBrowserComponent.cpp, edited: a listed file whose name is not UTF-8 (it reads
# with U+FFFD and names no file) can be chosen in an open dialog, so that the program can
# say why it cannot open it; unedited, the dialog greys its button out without a word.
set(juce_browser_file ${juce_modules}/juce_gui_basics/filebrowser/juce_FileBrowserComponent.cpp)
file(READ ${juce_browser_file} juce_browser)
ondrel_edit_juce_source(juce_browser ${juce_browser_file} [[
    return isSaveMode() || f.exists();]] [[
    return isSaveMode() || f.exists()
            || ((flags & canSelectFiles) != 0 && f.getFileName().containsChar (0xfffd));]])
ondrel_edit_juce_source(juce_browser ${juce_browser_file} [[
    return (flags & canSelectFiles) != 0 && f.exists()]] [[
    return (flags & canSelectFiles) != 0 && (f.exists() || f.getFileName().containsChar (0xfffd))]])

# juce_ComponentPeer.cpp, edited: a key goes to the component that the program's focus rule
# names as the key arrives (src/editor/KeyboardFocus.cpp). Unedited, it goes to the
# framework's one focused component, which follows the X focus only once the framework has
# read the focus change: a key read before then goes to a window behind the one a user's
# action has just brought forward, or to a dialog's window instead of its text field.
set(juce_peer_file ${juce_modules}/juce_gui_basics/windows/juce_ComponentPeer.cpp)
file(READ ${juce_peer_file} juce_peer)
ondrel_edit_juce_source(juce_peer ${juce_peer_file} [[
static uint32 lastUniquePeerID = 1;]] [[
static uint32 lastUniquePeerID = 1;

// Set by the program: the component that is to take a key that reaches the peer now, or
// null to leave the focus where it is.
Component* (*ondrelKeyFocusRule) (ComponentPeer&) = nullptr;]])
ondrel_edit_juce_source(juce_peer ${juce_peer_file} [[
Component* ComponentPeer::getTargetForKeyPress()
{
    auto* c = Component::getCurrentlyFocusedComponent();]] [[
Component* ComponentPeer::getTargetForKeyPress()
{
    // The focus moves there as the framework moves it when a window gains the X focus,
    // whichever window holds the X focus now.
    if (auto* chosen = ondrelKeyFocusRule != nullptr ? ondrelKeyFocusRule (*this) : nullptr;
        chosen != nullptr && chosen != Component::currentlyFocusedComponent)
    {
        const WeakReference<Component> losing (Component::currentlyFocusedComponent), taking (chosen);
        Component::currentlyFocusedComponent = chosen;
        Desktop::getInstance().triggerFocusCallback();

        if (losing != nullptr)
            losing->internalKeyboardFocusLoss (Component::focusChangedDirectly);

        if (taking != nullptr && Component::currentlyFocusedComponent == taking)
            taking->internalKeyboardFocusGain (Component::focusChangedDirectly);
    }

    auto* c = Component::getCurrentlyFocusedComponent();]])

# juce_linux_XWindowSystem.cpp, edited: a key takes the modifiers the X server says are held
# as it is pressed or released (the event's state), as well as those the framework has seen
# pressed. Unedited, a modifier pressed while the X focus was on no window of the program's
# (moving between windows as a dialog goes) is missed: Ctrl+O arrives as O. And the program's
# focus rule may hold a key as it is read (src/editor/KeyboardFocus.cpp), while the window
# that is to take it is still coming, and hand it back later to go the framework's way then,
# as the X server sent it: its press or release, with the modifiers held as it was typed.
set(juce_x11_file ${juce_modules}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp)
file(READ ${juce_x11_file} juce_x11)
ondrel_edit_juce_source(juce_x11 ${juce_x11_file} [[
    auto oldMods = ModifierKeys::currentModifiers;
    Keys::refreshStaleModifierKeys();
]] [[
    if (ondrelHoldKey != nullptr && ondrelHoldKey (*peer, keyEvent))
        return;

    auto oldMods = ModifierKeys::currentModifiers;
    Keys::refreshStaleModifierKeys();
    updateKeyModifiers ((int) keyEvent.state);
]])
ondrel_edit_juce_source(juce_x11 ${juce_x11_file} [[
    if (! isKeyReleasePartOfAutoRepeat)
    {]] [[
    if (! isKeyReleasePartOfAutoRepeat
        && (ondrelHoldKey == nullptr || ! ondrelHoldKey (*peer, keyEvent)))
    {]])
ondrel_edit_juce_source(juce_x11 ${juce_x11_file} [[
void XWindowSystem::handleKeyPressEvent (LinuxComponentPeer* peer, XKeyEvent& keyEvent) const
{]] [[
// Set by the program: true when it holds the key that reached the peer, to hand it back
// later through ondrelReplayKey.
bool (*ondrelHoldKey) (ComponentPeer&, const XKeyEvent&) = nullptr;

void ondrelReplayKey (ComponentPeer& peer, XEvent& event)
{
    if (auto* linuxPeer = dynamic_cast<LinuxComponentPeer*> (&peer))
        XWindowSystem::getInstance()->handleWindowMessage (linuxPeer, event);
}

void XWindowSystem::handleKeyPressEvent (LinuxComponentPeer* peer, XKeyEvent& keyEvent) const
{]])
ondrel_edit_juce_source(juce_x11 ${juce_x11_file} [[
        auto oldMods = ModifierKeys::currentModifiers;
        auto keyDownChange = (sym != NoSymbol) && ! updateKeyModifiersFromSym (sym, false);]] [[
        auto oldMods = ModifierKeys::currentModifiers;
        updateKeyModifiers ((int) keyEvent.state);
        auto keyDownChange = (sym != NoSymbol) && ! updateKeyModifiersFromSym (sym, false);]])

# And the program may keep the framework from asking a window manager to bring a window
# forward, which it does on each click (src/editor/KeyboardFocus.cpp): a click that a window
# manager hands on only after keys typed later would take the keys back from a window those
# keys opened.
ondrel_edit_juce_source(juce_x11 ${juce_x11_file} [[
void XWindowSystem::toFront (::Window windowH, bool) const
{
    jassert (windowH != 0);
]] [[
// Set by the program: false while no window is to be asked forward.
bool (*ondrelMayBringForward)() = nullptr;

void XWindowSystem::toFront (::Window windowH, bool) const
{
    jassert (windowH != 0);

    if (ondrelMayBringForward != nullptr && ! ondrelMayBringForward())
        return;
]])

ondrel_use_edited_juce_file(juce_gui_basics filebrowser/juce_FileBrowserComponent.cpp "${juce_browser}"
                            windows/juce_ComponentPeer.cpp "${juce_peer}"
                            native/x11/juce_linux_XWindowSystem.cpp "${juce_x11}")

# juce_OpenGLContext.cpp, edited: a context's first frame makes it current on the render
# thread to set it up, and may then return before the guard that releases it at the end of a
# frame exists (nothing to draw yet, the list of contexts changing, the message thread's lock
# aborted by a window closing). Left current there, a window closed at that moment destroys
# the context from the message thread, and the next frame of any other window releases the
# freed context inside the driver. Released as soon as it is set up, it is current on the
# render thread only within a frame that draws.
set(juce_context_file ${juce_modules}/juce_opengl/opengl/juce_OpenGLContext.cpp)
file(READ ${juce_context_file} juce_context)
ondrel_edit_juce_source(juce_context ${juce_context_file} [[
            switch (initialiseOnThread())
            {]] [[
            const auto initialised = initialiseOnThread();
            OpenGLContext::deactivateCurrentContext();

            switch (initialised)
            {]])
ondrel_use_edited_juce_file(juce_opengl opengl/juce_OpenGLContext.cpp "${juce_context}")

# juce_linux_JackAudio.cpp, edited: the JACK devices are looked for with a client of libjack's
# only while a server answers (src/util/JackServer.h). Unedited, every device manager's
# start opens one with no server running, and on a loaded machine libjack can free its
# message thread's object before the thread runs, which then crashes the process.
set(juce_jack_file ${juce_modules}/juce_audio_devices/native/juce_linux_JackAudio.cpp)
file(READ ${juce_jack_file} juce_jack)
ondrel_edit_juce_source(juce_jack ${juce_jack_file} [[
namespace juce
{

static void* juce_libjackHandle = nullptr;]] "#include \"${CMAKE_SOURCE_DIR}/src/util/JackServer.h\"

namespace juce
{

static void* juce_libjackHandle = nullptr;")
ondrel_edit_juce_source(juce_jack ${juce_jack_file} [[
        inputNames.clear();
        outputNames.clear();
]] [[
        inputNames.clear();
        outputNames.clear();

        if (! JackServer::Answers())
            return;
]])
ondrel_use_edited_juce_file(juce_audio_devices native/juce_linux_JackAudio.cpp "${juce_jack}")

set(ONDREL_JUCE_MODULES
  juce::juce_core
  juce::juce_events
  juce::juce_data_structures
  juce::juce_graphics
  juce::juce_gui_basics
  juce::juce_gui_extra
  juce::juce_opengl
  juce::juce_audio_basics
  juce::juce_audio_devices
  juce::juce_audio_formats
  juce::juce_audio_processors
  juce::juce_audio_utils
)

# Built only when a target that links it is built.
add_library(ondrel_juce STATIC EXCLUDE_FROM_ALL)
target_link_libraries(ondrel_juce
  PRIVATE ${ONDREL_JUCE_MODULES}
  PUBLIC PkgConfig::ondrel_juce_system Threads::Threads ${CMAKE_DL_LIBS} rt
)
target_compile_definitions(ondrel_juce PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_JACK=1
  JUCE_ALSA=1
  # Debian removes the bundled codec sources; nothing of ours reads audio files.
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  # Only the plug-in's own build hosts plug-in formats; the program hosts none.
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  # Our code includes the module headers directly, without a generated JuceHeader.h.
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
)
# The program's JACK client carries its name (JUCE would call it "JUCEJack"); only the
# devices module reads it, so only that module compiles with it.
get_target_property(ondrel_juce_devices_sources juce::juce_audio_devices INTERFACE_SOURCES)
foreach(source IN LISTS ondrel_juce_devices_sources)
  if(source MATCHES "juce_audio_devices\\.cpp$")
    set_source_files_properties(${source} TARGET_DIRECTORY ondrel_juce PROPERTIES COMPILE_DEFINITIONS JUCE_JACK_CLIENT_NAME="Ondrel")
  endif()
endforeach()

# A debug build of the framework prints its version on standard error as it loads: what the
# program says there (a display it cannot open, say) is all it says, in every build.
set_property(SOURCE ${edited_juce_core} TARGET_DIRECTORY ondrel_juce APPEND PROPERTY COMPILE_DEFINITIONS
             JUCE_DISABLE_JUCE_VERSION_PRINTING=1)

# Users see the modules' include paths and the definitions (JUCE_MODULE_AVAILABLE_*)
# that the module targets give the library, without compiling the modules again.
target_include_directories(ondrel_juce SYSTEM INTERFACE $<TARGET_PROPERTY:ondrel_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(ondrel_juce INTERFACE $<TARGET_PROPERTY:ondrel_juce,COMPILE_DEFINITIONS>)
# Third-party code: see ONDREL_DEPENDENCY_OPTIONS (cmake/Toolchain.cmake).
target_compile_options(ondrel_juce PRIVATE ${ONDREL_DEPENDENCY_OPTIONS})
set_target_properties(ondrel_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  VISIBILITY_INLINES_HIDDEN ON
  CXX_VISIBILITY_PRESET hidden
)

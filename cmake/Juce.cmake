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

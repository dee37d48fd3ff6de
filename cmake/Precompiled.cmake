# Precompiled headers. JUCE's module headers cost every translation unit that includes
# them several seconds, GoogleTest's and the standard library's one to three; on 2 cores
# that is minutes per build configuration. Each set below is parsed once per
# configuration by a small target of its own, and reused by the targets that name it:
#   ondrel_precompile_headers(<target> <set>)
# Sets:
#   tests       GoogleTest and the standard library: test programs without JUCE
#   tests_juce  the same and JUCE's module headers: test programs that link JUCE
#   libraries   the standard library: our libraries without JUCE
#   juce        the same and JUCE's module headers: our libraries that link JUCE
# A precompiled header is used only where it was built with the same compiler options
# (position-independent code for a library, position-independent executable for a program,
# the directory's optimisation): each set's host target is of the kind of its users, in
# their folder. GCC checks the macros the header depends on and otherwise parses the
# header as usual, so a set never changes what a file compiles to, only how fast. Other
# compilers (the fuzzing build's clang) compile without them.
include_guard(GLOBAL)

set(ondrel_pch_standard
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <limits> <map> <memory> <optional> <sstream> <string> <thread>
  <utility> <vector>
)
set(ondrel_pch_juce
  <juce_gui_basics/juce_gui_basics.h> <juce_audio_devices/juce_audio_devices.h>
)
set(ondrel_pch_libraries ${ondrel_pch_standard})
set(ondrel_pch_juce ${ondrel_pch_juce} ${ondrel_pch_standard})
set(ondrel_pch_tests ${ondrel_pch_standard} <gtest/gtest.h>)
set(ondrel_pch_tests_juce ${ondrel_pch_juce} <gtest/gtest.h>)

# Host targets: nothing of theirs runs; their one source only gives the header a target.
set(ondrel_pch_source ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHost.cpp)

# ondrel_precompiled_header_host(<set>): defines the host of a set in the calling folder.
function(ondrel_precompiled_header_host set)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(host ondrel_pch_${set})
  if(set STREQUAL "libraries")
    add_library(${host} STATIC EXCLUDE_FROM_ALL ${ondrel_pch_source})
  elseif(set STREQUAL "juce")
    add_library(${host} STATIC EXCLUDE_FROM_ALL ${ondrel_pch_source})
    target_link_libraries(${host} PRIVATE ondrel_juce)
  else()
    add_executable(${host} EXCLUDE_FROM_ALL ${ondrel_pch_source})
    target_link_libraries(${host} PRIVATE GTest::gtest)
    if(set STREQUAL "tests_juce")
      target_link_libraries(${host} PRIVATE ondrel_juce)
    endif()
  endif()
  target_precompile_headers(${host} PRIVATE ${ondrel_pch_${set}})
  ondrel_target(${host})
endfunction()

function(ondrel_precompile_headers target set)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  elseif(NOT TARGET ondrel_pch_${set})
    message(FATAL_ERROR "No host for the precompiled header set '${set}'")
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ondrel_pch_${set})
endfunction()

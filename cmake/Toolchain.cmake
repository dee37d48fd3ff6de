# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# The plug-in is a shared library built from the same libraries as the program.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Results are compared to the last bit: no contraction into fused multiply-adds, no fast math.
add_compile_options(-ffp-contract=off)
# Source paths in assertion messages follow the repository layout, wherever it is checked out.
# Ninja names sources relative to the build folder, so map that spelling too.
file(RELATIVE_PATH source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/)
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/= -fmacro-prefix-map=${source_from_build}=)

if(ONDREL_SANITIZE STREQUAL "address;undefined")
  set(sanitize_flags -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(ONDREL_SANITIZE STREQUAL "thread")
  set(sanitize_flags -fsanitize=thread)
elseif(NOT ONDREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ONDREL_SANITIZE must be empty, 'address;undefined' or 'thread'")
endif()
if(sanitize_flags)
  # Line tables are all the debug information a report's stacks need, and compile in a
  # quarter less time than full information. A Debug build under the sanitizers still
  # optimises our libraries a little; other build types keep their own optimisation (the
  # fuzzing build's -O2). The test programs' own code compiles unoptimised (tests/).
  add_compile_options(${sanitize_flags} -g1 $<$<CONFIG:Debug>:-O1>)
  add_link_options(${sanitize_flags})
endif()
# Third-party sources (the JUCE modules, the plug-in client) keep AddressSanitizer, which
# still catches our own code's dangling or overrun objects when JUCE touches them, but compile
# without UndefinedBehaviorSanitizer, in less than half the time. Our own code keeps both
# sanitizers. ThreadSanitizer needs every part instrumented: nothing changes there.
if(ONDREL_SANITIZE STREQUAL "address;undefined")
  set(ONDREL_DEPENDENCY_OPTIONS -fno-sanitize=undefined,float-cast-overflow)
else()
  set(ONDREL_DEPENDENCY_OPTIONS)
endif()

# Warnings for our own code only; third-party code compiles with its own defaults.
function(ondrel_target target)
  # Position-independent code (for the plug-in) still inlines and calls our own functions
  # directly: the plug-in exports one symbol, so nothing can interpose them.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -fno-semantic-interposition)
endfunction()

# The project's addresses, the one place the build sets them: the documentation base
# (the node help links), the contact address of the graphics alert and the welcome
# window's links. All are the project's own; empty ones are not shown or opened.
include_guard(GLOBAL)

set(ONDREL_DOCUMENTATION_URL "" CACHE STRING "Base address of the online documentation; empty uses the node reference beside the program")
set(ONDREL_CONTACT_EMAIL "" CACHE STRING "Contact address named in the graphics alert")
set(ONDREL_COMMUNITY_URL "" CACHE STRING "The welcome window's user community link")
set(ONDREL_MANUAL_URL "" CACHE STRING "The welcome window's manual link")
set(ONDREL_SOCIAL_URL_1 "" CACHE STRING "The welcome window's first social link")
set(ONDREL_SOCIAL_URL_2 "" CACHE STRING "The welcome window's second social link")

# `ondrel_addresses`: the header editor/ProjectAddresses.h for whoever links it.
set(ondrel_addresses_dir ${CMAKE_BINARY_DIR}/generated/addresses)
configure_file(${CMAKE_SOURCE_DIR}/src/editor/ProjectAddresses.h.in ${ondrel_addresses_dir}/editor/ProjectAddresses.h @ONLY)
add_library(ondrel_addresses INTERFACE)
target_include_directories(ondrel_addresses INTERFACE ${ondrel_addresses_dir})

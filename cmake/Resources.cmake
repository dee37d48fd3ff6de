# Compiled-in resources. Each deliverable (and the tests) gets a table of its own:
#   ondrel_resource_table(<target> <file>...)
# makes the static library <target> defining `ResourceTable` (util/Resources.h) over
# the named files of resources/, each known by its file name with "." replaced by "_".
# Tables of the same files are one: the first is built, the later ones stand for it.
include_guard(GLOBAL)

set(ONDREL_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
set(ONDREL_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)

# The stand-alone program's files; the plug-in's are the same without the program icon.
set(ONDREL_PROGRAM_RESOURCES
  mic.svg input.svg output.svg speaker.svg
  AvenirLight.ttf InputSansRegular.ttf
  Icon.png Menu.png
  NewPatch.png Examples.png Community.png Manual.png Updates.png Source.png
)
set(ONDREL_PLUGIN_RESOURCES ${ONDREL_PROGRAM_RESOURCES})
# The program icon and the welcome window's pictures.
list(REMOVE_ITEM ONDREL_PLUGIN_RESOURCES Icon.png NewPatch.png Examples.png Community.png Manual.png Updates.png Source.png)

function(ondrel_resource_table target)
  string(MD5 files_key "${ARGN}")
  get_property(same_files GLOBAL PROPERTY ondrel_resource_table_${files_key})
  if(same_files)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${same_files})
    return()
  endif()
  set_property(GLOBAL PROPERTY ondrel_resource_table_${files_key} ${target})

  set(inputs)
  foreach(file IN LISTS ARGN)
    list(APPEND inputs ${ONDREL_RESOURCE_DIR}/${file})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DFILES=${inputs}" -P ${ONDREL_RESOURCE_SCRIPT}
    DEPENDS ${inputs} ${ONDREL_RESOURCE_SCRIPT}
    COMMENT "Embedding resources into ${target}"
    VERBATIM
  )
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC ondrel_util)
endfunction()

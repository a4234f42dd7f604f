# Lumora.api: the plug-in as the viewer loads it. A shared object that exports PlugInMain and its
# resource directory only; everything else, the static libraries linked into it included, stays
# hidden.
target_link_libraries(lumora_plugin_core PUBLIC lumora_host_abi)

add_library(Lumora.api SHARED ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/plugin_main.cpp)
set_target_properties(Lumora.api PROPERTIES
  PREFIX "" SUFFIX "" OUTPUT_NAME "Lumora.api"
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# The plug-in's own (English) resources travel inside it; the resource stand-ins find them through
# the exported directory.
target_link_libraries(Lumora.api PRIVATE lumora_plugin_core lumora_host_abi lumora_win lumora_resources_enu)
target_link_options(Lumora.api PRIVATE
  "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/deliverable/exports.map" "LINKER:--exclude-libs,ALL")
set_property(TARGET Lumora.api APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/exports.map)
# Every symbol the plug-in uses is defined by what it links, so that a call nothing will provide at
# load time (a routine declared by hand and defined only in a test library) fails the link, not the
# viewer. Clang links its sanitizer run-times into programs alone, leaving their symbols undefined in
# a shared object until load time, so its sanitizer builds go without this.
if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (LUMORA_SANITIZE OR LUMORA_TSAN OR LUMORA_FUZZ)))
  target_link_options(Lumora.api PRIVATE "LINKER:--no-undefined")
endif()
lumora_warnings(Lumora.api)
# The German module ships beside the plug-in, which loads it for German users.
if(TARGET lumora_deu)
  add_dependencies(Lumora.api lumora_deu)
endif()

# Lumora.api: the plug-in as the viewer loads it. A shared object that exports PlugInMain only;
# everything else, the static libraries linked into it included, stays hidden.
target_link_libraries(lumora_plugin_core PUBLIC lumora_host_abi)

add_library(Lumora.api SHARED ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/plugin_main.cpp)
set_target_properties(Lumora.api PROPERTIES
  PREFIX "" SUFFIX "" OUTPUT_NAME "Lumora.api"
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(Lumora.api PRIVATE lumora_plugin_core lumora_host_abi lumora_win)
target_link_options(Lumora.api PRIVATE
  "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/deliverable/exports.map" "LINKER:--exclude-libs,ALL")
set_property(TARGET Lumora.api APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/exports.map)
lumora_warnings(Lumora.api)

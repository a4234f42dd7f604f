# Resource scripts compiled into resource directories (tools/rc).
#
#   lumora_resource_library(<name> <script.rc>)
#       An object library holding the directory compiled from the script; a module gets its
#       resources by linking it. Object files, not a static library: nothing refers to the
#       directory by name, so an archive member would be dropped at link time.
#   lumora_resources(<target> <script.rc>)
#       The same, linked into <target> (which may be defined in another folder).
#   lumora_resource_module(<name> <script.rc> [sources...])
#       A resource-only shared object: the directory, and the given sources (its exports). Built
#       without the sanitizers, which would give it module constructors of their own, and with
#       hidden visibility, so that it exports its directory and what the sources mark, nothing else.
#
# The script is compiled again whenever it or a file it names changes. Executables keep the
# directory in their dynamic symbol table, so that the resource stand-ins find the program's own
# resources for a null module.
function(lumora_resource_library name script)
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${script_path} NAME_WE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_${stem}.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND lumora_rc ${script_path} ${generated} ${generated}.d
    DEPENDS lumora_rc ${script_path}
    DEPFILE ${generated}.d
    COMMENT "Compiling resource script ${stem}.rc"
    VERBATIM)
  add_library(${name} OBJECT ${generated})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win/include)
  target_link_options(${name} INTERFACE "LINKER:--export-dynamic-symbol=LumoraResourceDirectory")
endfunction()

function(lumora_resources target script)
  lumora_resource_library(${target}_resources ${script})
  target_link_libraries(${target} PRIVATE ${target}_resources)
endfunction()

function(lumora_resource_module name script)
  lumora_resource_library(${name}_resources ${script})
  target_compile_options(${name}_resources PRIVATE -fno-sanitize=all)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE ${name}_resources)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${name} PRIVATE -fno-sanitize=all)
  target_link_options(${name} PRIVATE -fno-sanitize=all "LINKER:--as-needed")
  if(ARGN)
    lumora_warnings(${name})
  else()
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  endif()
endfunction()

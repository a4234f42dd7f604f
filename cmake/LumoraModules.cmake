# Every module has its place in module_layers.txt at the repository root, which lists the modules in
# order and the edges between them (checked by the lumora_layering test); a folder listed nowhere
# there is refused here, so that no module escapes the check.
set(LUMORA_MODULE_LAYERS ${PROJECT_SOURCE_DIR}/module_layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMORA_MODULE_LAYERS})
function(lumora_require_layer)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(STRINGS ${LUMORA_MODULE_LAYERS} listed REGEX "^${folder} +(library|platform|product) *:")
  if(NOT listed)
    message(FATAL_ERROR "module_layers.txt lists no module ${folder}: add the line "
                        "\"${folder} library: <the modules it includes>\" in its place in the module order")
  endif()
endfunction()

# A loadable module preloaded into whole programs (LD_PRELOAD) that replaces names of the C library,
# such as its allocator, and that nothing links: the link check counts the names it shares with the C
# library the compiler links as the C library's, not the tree's, and any other name it defines as the
# tree's.
function(lumora_c_library_interposer target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY")
    message(FATAL_ERROR "${target} is no loadable module (add_library(${target} MODULE ...)) to preload")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6 OUTPUT_VARIABLE c_library
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${c_library}" OR NOT EXISTS "${c_library}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no C library (libc.so.6) for ${target} to interpose")
  endif()
  file(REAL_PATH ${c_library} c_library)
  set_target_properties(${target} PROPERTIES LUMORA_INTERPOSES ${c_library})
endfunction()

# The libraries of a folder and the folders below it, static, shared, loadable module and object
# libraries alike, in `out` as "<target>@<folder>=<file>[|<file>...]" and in `targets_out` by their
# target names: the folder whose CMakeLists.txt defines
# the library, relative to the repository root, and the archive, the shared object and its own object
# files, or the object files the build makes of it; a preloaded interposer
# (lumora_c_library_interposer) is preceded by "--interposes=<the library it interposes>". Those left
# out of the default build, which the tests do not build, are skipped.
function(lumora_libraries directory out targets_out)
  set(found "")
  set(found_targets "")
  get_property(excluded DIRECTORY ${directory} PROPERTY EXCLUDE_FROM_ALL)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(target_excluded ${target} EXCLUDE_FROM_ALL)
    if(excluded OR target_excluded)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    if(folder STREQUAL "")
      set(folder .)
    endif()
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      list(APPEND found_targets ${target})
    endif()
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found "${target}@${folder}=$<TARGET_FILE:${target}>")
    elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      get_target_property(interposes ${target} LUMORA_INTERPOSES)
      if(interposes)
        list(APPEND found "--interposes=${interposes}")
      endif()
      # The shared object for what it takes from others when it is loaded, and its own object files for
      # what its own sources call: what it links in from archives is hidden in it, judged there.
      list(APPEND found "${target}@${folder}=$<TARGET_FILE:${target}>|$<JOIN:$<TARGET_OBJECTS:${target}>,|>")
    elseif(type STREQUAL "OBJECT_LIBRARY")
      list(APPEND found "${target}@${folder}=$<JOIN:$<TARGET_OBJECTS:${target}>,|>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    lumora_libraries(${subdirectory} below below_targets)
    list(APPEND found ${below})
    list(APPEND found_targets ${below_targets})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
  set(${targets_out} ${found_targets} PARENT_SCOPE)
endfunction()

# The ctest that reads every library of the build with nm (tools/layering): each module's library
# uses only symbols of its own module and of the modules its line in module_layers.txt lists,
# directly or through theirs; the shared test helpers' library only those of the modules their line
# reaches; and no module any symbol that only the test helpers', the benchmarks' or the tools'
# libraries define. A library of a folder the list names nowhere is a finding. Called once from the
# top folder; the libraries are gathered when the top folder is read to its end, so that those added
# after the call count too. The target lumora_link_layering_libraries builds the check and every
# library it reads, and no test program, so that a build made for the deliverables can run the check
# (.ci/run does so on the release build).
function(lumora_add_link_layering_test)
  if(LUMORA_TESTS)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lumora_add_link_layering_test_now)
  endif()
endfunction()

function(lumora_add_link_layering_test_now)
  lumora_libraries(${PROJECT_SOURCE_DIR} libraries library_targets)
  add_custom_target(lumora_link_layering_libraries)
  add_dependencies(lumora_link_layering_libraries ${library_targets})
  if(TARGET lumora-layering)
    add_dependencies(lumora_link_layering_libraries lumora-layering)
  endif()
  set(nm ${CMAKE_NM})
  if(NOT nm)
    set(nm nm)
  endif()
  add_test(NAME lumora_link_layering COMMAND lumora-layering --libraries ${PROJECT_SOURCE_DIR} ${nm} ${libraries})
endfunction()

# A library module's public header (color/icc/icc.h) and the header of the test helpers it lends
# (color/icc/tests/icc_test_helpers.h), each compiled once on its own in the module's test program: a
# generated source that includes it and nothing else, kept out of the unity batches, so that the
# header and what it lists stay self-contained.
function(lumora_public_header_alone test_name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(STRINGS ${LUMORA_MODULE_LAYERS} library REGEX "^${folder} +library *:")
  if(NOT library)
    return()
  endif()
  get_filename_component(name ${folder} NAME)
  foreach(header ${name}.h tests/${name}_test_helpers.h)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      get_filename_component(stem ${header} NAME_WE)
      set(alone ${CMAKE_CURRENT_BINARY_DIR}/${stem}_header_alone.cpp)
      file(CONFIGURE OUTPUT ${alone} CONTENT "#include \"${folder}/${header}\"\n")
      target_sources(${test_name} PRIVATE ${alone})
      set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# One static library per module folder, its tests in one executable beside it.
#
#   lumora_module(NAME lumora_rtl_text DEPS lumora_win ...)
#
# Sources are the folder's *.cpp (not tests/); public headers sit in the folder itself and are
# included as "rtl/text/string_desc.h" from the repository root.
function(lumora_module)
  cmake_parse_arguments(M "" "NAME" "DEPS" ${ARGN})
  lumora_require_layer()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${M_NAME} STATIC ${sources})
    target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
    lumora_warnings(${M_NAME})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
  endif()
  if(LUMORA_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      set(test_name ${M_NAME}_tests)
      add_executable(${test_name} ${test_sources})
      target_link_libraries(${test_name} PRIVATE ${M_NAME} lumora_test_support GTest::gtest GTest::gmock GTest::gtest_main)
      lumora_warnings(${test_name})
      lumora_public_header_alone(${test_name})
      add_test(NAME ${test_name} COMMAND ${test_name} --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      # Tests start from a pinned zone and the default English locale; a test that wants another sets
      # its own variables.
      set_tests_properties(${test_name} PROPERTIES
        ENVIRONMENT "TZ=Europe/Berlin;LANG=C.UTF-8;LC_ALL=;LUMORA_LCID=;LUMORA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;LUMORA_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-state/${test_name}/registry;LUMORA_DISPLAY_DIR=${CMAKE_BINARY_DIR}/test-state/${test_name}/display")
    endif()
  endif()
endfunction()

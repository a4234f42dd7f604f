# The colour-management back ends outside Little CMS: the Windows colour system (module 2) and the
# outside colour-management library (module 1). Their stand-in libraries are loaded at run time, so
# they are built here as modules; and since the choice of module is process-wide, each back end's
# tests run in an executable of their own.

# The system modules User32.dll and mscms.dll (beside lumora_win), and the outside library.
if(NOT TARGET lumora_mscms)
  add_subdirectory(${PROJECT_SOURCE_DIR}/platform/win/modules ${PROJECT_BINARY_DIR}/platform/win/modules)
endif()
if(NOT TARGET lumora_logosync)
  add_subdirectory(${PROJECT_SOURCE_DIR}/platform/logosync ${PROJECT_BINARY_DIR}/platform/logosync)
endif()
# The library loads them by name; whatever links it needs them built.
add_dependencies(lumora_color_icc lumora_user32 lumora_mscms lumora_logosync)

# The display tests in the module's own executable bind the system modules too, and make system
# folders of their own from them.
if(TARGET lumora_color_icc_tests)
  target_compile_definitions(lumora_color_icc_tests PRIVATE LUMORA_TEST_SYSTEM_DIR="$<TARGET_FILE_DIR:lumora_win>")
endif()

# One executable per back end, with the shared profile fixtures of the module's tests.
if(LUMORA_TESTS)
  foreach(backend icm logosync)
    file(GLOB backend_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${backend}/*.cpp)
    if(NOT backend_tests)
      continue()
    endif()
    set(test_name lumora_color_icc_${backend}_tests)
    add_executable(${test_name} ${backend_tests}
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/icc_fixtures.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/transform_fixtures.cpp)
    target_link_libraries(${test_name} PRIVATE lumora_color_icc lumora_test_support
                          GTest::gtest GTest::gmock GTest::gtest_main)
    add_dependencies(${test_name} lumora_logosync_missing_entry)
    target_compile_definitions(${test_name} PRIVATE LUMORA_TEST_SYSTEM_DIR="$<TARGET_FILE_DIR:lumora_win>")
    lumora_warnings(${test_name})
    add_test(NAME ${test_name} COMMAND ${test_name} --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT
      "TZ=Europe/Berlin;LUMORA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;LUMORA_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-state/${test_name}/registry;LUMORA_DISPLAY_DIR=${CMAKE_BINARY_DIR}/test-state/${test_name}/display")
  endforeach()
  if(TARGET lumora_color_icc_icm_tests)
    lumora_unity_exclude(${CMAKE_CURRENT_SOURCE_DIR}/tests/icm/mscms_module_test.cpp
      REASON "calls the stand-in with win::FALSE and win::INTENT_RELATIVE_COLORIMETRIC, which lcms2.h (included by the other back-end tests) defines as macros")
  endif()
endif()

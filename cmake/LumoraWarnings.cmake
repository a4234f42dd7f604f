# Warnings every target of ours is built with; third-party headers come in as system includes.
set(LUMORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# g++ 12 reports -Wrestrict false positives inside libstdc++ at -O2 and above. Warnings are errors in
# the sanitizer build (-O0) and in the release build (-O3) alike (scripts/setup.sh), and CI builds
# both; code that trips another libstdc++ false positive at -O2 is written so that it does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LUMORA_WARNINGS -Wno-restrict)
endif()
if(LUMORA_WERROR)
  list(APPEND LUMORA_WARNINGS -Werror)
endif()
# The list as this build gives it, one option a line, for the check that every compile of the tree
# keeps it and switches none of it off (scripts/check_warnings.py).
string(REPLACE ";" "\n" lumora_warning_lines "${LUMORA_WARNINGS}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lumora_warnings.txt CONTENT "${lumora_warning_lines}\n")

function(lumora_warnings target)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
endfunction()

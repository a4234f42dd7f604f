# Warnings every target of ours is built with; third-party headers come in as system includes.
set(LUMORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# g++ 12 reports -Wrestrict, -Wnull-dereference and -Warray-bounds false positives inside libstdc++ at
# -O2 and above; warnings are errors in the sanitizer build (-O0), which CI runs.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LUMORA_WARNINGS -Wno-restrict)
endif()
if(LUMORA_WERROR)
  list(APPEND LUMORA_WARNINGS -Werror)
endif()

function(lumora_warnings target)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
endfunction()

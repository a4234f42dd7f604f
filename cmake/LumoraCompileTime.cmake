# Compile time. Most of a small source file's compile time goes into the standard and test-framework
# headers that every file includes; a unity build compiles a target's sources in batches, so a batch
# parses them once. A source that cannot share a batch with its neighbours is marked with
# lumora_unity_exclude() where its target is defined, with the reason.
if(LUMORA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# Linking the sanitizer build's 140 programs and modules takes about 220 CPU-seconds with the default
# linker and 170 with lld (measured on the whole tree). Without lld (the package lld), the default serves.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld LUMORA_HAVE_LLD)
if(LUMORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# lumora_unity_exclude(<source>... REASON <why>): compile these sources on their own.
function(lumora_unity_exclude)
  cmake_parse_arguments(U "" "REASON" "" ${ARGN})
  if(NOT U_REASON)
    message(FATAL_ERROR "lumora_unity_exclude: say why the sources cannot join a batch (REASON)")
  endif()
  set_source_files_properties(${U_UNPARSED_ARGUMENTS} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Helpers that keep the per-folder libraries, tests and benchmarks uniform.

set(VELMORA_MODULES "" CACHE INTERNAL "")

# Warnings are errors-free but loud on our own code only.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# velmora_unity(target): the target compiles its sources in batches, one
# translation unit a batch. Every source includes the same large headers (the
# game's, the engine's, the standard library's, GoogleTest's), which a batch
# parses once: a library builds in about a quarter of the processor time.
# File-local names must therefore differ between the sources of one target; a
# batch size of 0 puts each target in one unit, which checks all of them.
set(VELMORA_UNITY_BATCH_SIZE 16 CACHE STRING "Sources a unity batch holds (0: the whole target)")
function(velmora_unity target)
  if(VELMORA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH_SIZE})
    # A batch includes its sources as headers, so GCC would take a test's
    # fixture in a file's anonymous namespace for a header's type with
    # internal linkage; within one batch that is as sound as in one file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# velmora_module(name folder deps...): a static library velmora_<name> of every
# .cpp in <folder>. Include paths start at the repository root
# ("engine/support/Log.h"), so headers name their subsystem.
function(velmora_module name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$|/platform/heap/")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(velmora_${name} STATIC ${sources})
  target_include_directories(velmora_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velmora_${name} PUBLIC ${ARGN})
  target_compile_definitions(velmora_${name} PUBLIC LUABIND_USE_CXX11 BOOST_BIND_GLOBAL_PLACEHOLDERS)
  velmora_warnings(velmora_${name})
  velmora_unity(velmora_${name})
  set(VELMORA_MODULES ${VELMORA_MODULES} velmora_${name} CACHE INTERNAL "")
endfunction()

# velmora_heap(target): the program takes its heap from jemalloc with huge
# pages (platform/heap). The sanitizers bring their own allocator, so their
# builds keep it.
function(velmora_heap target)
  if(VELMORA_SANITIZE OR VELMORA_FUZZ)
    return()
  endif()
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/heap/HeapOptions.cpp)
  target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
endfunction()

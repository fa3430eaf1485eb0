# Build helpers shared by every package: warnings, sanitizers, one library per package, one test binary
# per package, fuzz entry points; and what keeps builds cheap: precompiled headers and unity builds of tests.

set(QUONDEL_WARNINGS -Wall -Wextra -Wpedantic)

# The linker: lld links a sanitizer test binary in less than half the CPU time of the default ld.bfd (gold
# in two thirds); gold when lld is not installed.
find_program(QUONDEL_LLD NAMES ld.lld)
if(QUONDEL_LLD)
  add_link_options(-fuse-ld=lld)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=gold)
endif()
# The test programs link as fixed-position executables: a position-independent sanitizer test binary carries
# millions of relocations (ostrel_core_tests: 4.1 million, 99 MB) that the loader applies at every start of
# a process, about half of what starting a test process costs; ThreadSanitizer wants its programs
# position-independent.
if(QUONDEL_TEST_BUILD AND NOT QUONDEL_TSAN)
  add_link_options(-no-pie)
endif()
# A program of a release build names only the shared libraries it calls: one linked but never called would
# still be mapped, relocated and initialised at every start.
if(NOT QUONDEL_TEST_BUILD)
  add_link_options(LINKER:--as-needed)
endif()
if(QUONDEL_TEST_BUILD)
  list(APPEND QUONDEL_WARNINGS -Werror)
  if(QUONDEL_TSAN)
    set(QUONDEL_SANITIZE -fsanitize=thread)
  else()
    # Every check of the undefined-behaviour sanitizer but two: `null` and `alignment` put a test before
    # each use of a pointer or a reference, which made a compile a third dearer (a unity group of the
    # shell's tests: 96 CPU-s with them, 70 without, 64 with the address sanitizer alone). A null pointer
    # used is a fault the address sanitizer reports as well; x86-64 reads what is not aligned.
    set(QUONDEL_SANITIZE -fsanitize=address,undefined -fno-sanitize=null,alignment -fno-sanitize-recover=all)
  endif()
  # Line tables are what the sanitizers' reports need; full debug information (-g) makes every compile
  # about a quarter dearer and the test binaries several times larger to link.
  set(QUONDEL_DEBUG_INFO -g1 CACHE STRING "Debug information of the test builds (-g for a debugger's view)")
  add_compile_options(${QUONDEL_SANITIZE} -fno-omit-frame-pointer ${QUONDEL_DEBUG_INFO})
  add_link_options(${QUONDEL_SANITIZE})
endif()
# Crash and fault matrices (tests that use ostrel-core's tests/support/kill_points.hpp, die_at_change.hpp or
# fault_loop.hpp) check what reaches the disk at every point of an operation. The sanitizer build runs every
# point: one build compiles them, and the sanitizers watch every point. The environment variable
# QUONDEL_KILL_POINTS takes a spread sample for one run ("<n>" or "<n>+<offset>", see kill_points.hpp).
set(QUONDEL_MATRIX_RUNNERS "#include \"support/(die_at_change|fault_loop|kill_points)\\.hpp\"")
# Stress drivers (tests that read QUONDEL_STRESS_ROUNDS): their suites run for minutes, mostly waiting on the
# program they drive, so they are started with the matrices; started last, they would end a run alone.
set(QUONDEL_STRESS_DRIVERS "\"QUONDEL_STRESS_ROUNDS\"")

# Headers precompiled once per target instead of parsed by every source: the standard headers most sources
# include, and GoogleTest for test binaries. Off by default: g++ loads a precompiled header of this size
# (80-90 MB with the sanitizers) at about 2-3 CPU-s of system time per source, more than parsing the headers
# saves, and ccache cannot cache what uses one.
option(QUONDEL_PCH "Precompiled headers" OFF)
set(QUONDEL_PCH_HEADERS
    <algorithm> <chrono> <expected> <filesystem> <functional> <map> <memory> <optional> <span> <string>
    <string_view> <unordered_map> <variant> <vector>)
# Test sources and library sources alike: most of a group's cost is the headers its sources share and the
# templates they instantiate, paid once per group (groups of 32 instead of 16: the agent's tests 168 -> 143
# CPU-s, the shell program's 130 -> 102, the tui's views 70 -> 47; a group of 32 test sources compiles in up
# to about 2 GB).
set(QUONDEL_UNITY_BATCH 32 CACHE STRING "Test sources per unity source (0: one object per test source)")
set(QUONDEL_UNITY_POOL 8 CACHE STRING
    "A test binary's folders of fewer sources than this are compiled together (0: each folder on its own)")
set(QUONDEL_LIBRARY_UNITY_BATCH 32 CACHE STRING "Library sources per unity source (0: one object per source)")

# quondel_library(<target> [SOURCES ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]): the package's library from
# every .cpp below its namespace folder (the folder named like the target, e.g. ostrel-core/ostrel_core)
# but those an earlier library of the package took; or, with SOURCES, from those (relative to the package
# folder): a small part of a package that others link alone, so that what links it compiles no more. Headers
# sit beside the sources and are included by package path ("ostrel_core/vault/write.hpp").
function(quondel_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  get_property(taken DIRECTORY PROPERTY QUONDEL_TAKEN_SOURCES)
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
    set_property(DIRECTORY APPEND PROPERTY QUONDEL_TAKEN_SOURCES ${srcs})
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${target}/*.cpp)
    if(taken)
      list(REMOVE_ITEM srcs ${taken})
    endif()
  endif()
  if(NOT srcs)
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QUONDEL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Library folders (their own sources, not those of their subfolders) that no threaded test reaches: the
# ThreadSanitizer build, which builds only those tests, leaves them out of its libraries instead of compiling
# objects its links never take. A threaded test that comes to need one fails to link (an undefined
# reference), and the folder leaves this list.
set(QUONDEL_TSAN_UNREACHED
    ostrel-content/ostrel_content/code ostrel-content/ostrel_content/yaml ostrel-core/ostrel_core/export
    ostrel-core/ostrel_core/mathtext ostrel-core/ostrel_core/md/doc ostrel-core/ostrel_core/mermaid
    ostrel-git/ostrel_git ostrel-git/ostrel_git/service ostrel-script/ostrel_script/proto)

# quondel_libraries_done(<package folder>...): after the packages are added, every static library of theirs
# (made by quondel_library or by a package's own add_library, as the core's layers are) gets the
# precompiled headers and is compiled in unity groups.
function(quondel_libraries_done)
  foreach(folder ${ARGN})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "STATIC_LIBRARY")
        continue()
      endif()
      quondel_precompile(${target} ${QUONDEL_PCH_HEADERS})
      get_target_property(srcs ${target} SOURCES)
      if(QUONDEL_TSAN)
        get_target_property(target_dir ${target} SOURCE_DIR)
        set(kept "")
        foreach(src ${srcs})
          get_filename_component(src_dir ${src} DIRECTORY)
          get_filename_component(src_dir ${src_dir} ABSOLUTE BASE_DIR ${target_dir})
          file(RELATIVE_PATH src_dir ${PROJECT_SOURCE_DIR} ${src_dir})
          if(NOT src_dir IN_LIST QUONDEL_TSAN_UNREACHED)
            list(APPEND kept ${src})
          endif()
        endforeach()
        if(kept AND NOT kept STREQUAL srcs)
          set_property(TARGET ${target} PROPERTY SOURCES ${kept})
          set(srcs ${kept})
        endif()
      endif()
      quondel_unity(${target} ${srcs} BATCH ${QUONDEL_LIBRARY_UNITY_BATCH})
    endforeach()
  endforeach()
endfunction()

# quondel_tests(<target> LIBS ... [APART <folder>...]): one GoogleTest binary from every *_test.cpp below
# tests/ but those of the APART folders under tests/ (test programs or support libraries of their own), each of
# its suites a CTest test (quondel_test_suites). Test data under tests/data is reachable through
# QUONDEL_TEST_DATA. The suites of the sources that run crash or fault matrices are labelled "matrix"
# (`ctest -L matrix`) and started before the others: at every point they are among the longest.
function(quondel_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS;APART" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(folder ${ARG_APART})
    set(kept "")
    foreach(src ${srcs})
      string(FIND "${src}" "${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(srcs ${kept})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${QUONDEL_WARNINGS})
  target_compile_definitions(${target} PRIVATE QUONDEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  quondel_precompile(${target} ${QUONDEL_PCH_HEADERS} <gtest/gtest.h>)
  quondel_unity(${target} ${srcs} POOL ${QUONDEL_UNITY_POOL})
  set(matrix_suites "")
  set(stress_suites "")
  foreach(src ${srcs})
    file(STRINGS ${src} runners REGEX "${QUONDEL_MATRIX_RUNNERS}")
    file(STRINGS ${src} rounds REGEX "${QUONDEL_STRESS_DRIVERS}")
    if(runners OR rounds)
      file(READ ${src} text)
      string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \n]*[A-Za-z0-9_]+" tests "${text}")
      foreach(test ${tests})
        string(REGEX REPLACE ".*\\([ \n]*" "" suite "${test}")
        if(runners)
          list(APPEND matrix_suites ${suite})
        else()
          list(APPEND stress_suites ${suite})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES matrix_suites)
  list(REMOVE_DUPLICATES stress_suites)
  quondel_test_suites(${target} MATRIX_SUITES ${matrix_suites} EARLY_SUITES ${stress_suites})
endfunction()

# quondel_test_suites(<target> [PREFIX <text>] [PROPERTIES ...] [MATRIX_SUITES <suite>...] [EARLY_SUITES
# <suite>...]): one ctest test per GoogleTest suite of the binary, named after the suite (after PREFIX), listed
# from the binary when ctest starts (cmake/gtest_suites.cmake): a process per suite, not per test. The MATRIX_SUITES (a parameterised
# suite by the name after its prefix) are labelled "matrix" and started first; the EARLY_SUITES are started
# with them, unlabelled; the others by the seconds cmake/suite_seconds.txt gives them, the longest first.
# A suite that hangs is ended after QUONDEL_SUITE_TIMEOUT seconds and ctest names it ("***Timeout"); the
# property wins over `ctest --timeout`, so it is the limit every run has. Ten minutes: the slowest suites take
# two on two loaded cores, and a hung one must not hold CI longer than that. Not a cache entry: a build
# configured before keeps no longer limit of its own.
set(QUONDEL_SUITE_TIMEOUT 600)
function(quondel_test_suites target)
  cmake_parse_arguments(ARG "" "PREFIX" "PROPERTIES;MATRIX_SUITES;EARLY_SUITES" ${ARGN})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  string(REPLACE ";" " " properties "TIMEOUT;${QUONDEL_SUITE_TIMEOUT};${ARG_PROPERTIES}")
  string(CONCAT content
         "set(SUITES_EXE [==[$<TARGET_FILE:${target}>]==])\n"
         "set(SUITES_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])\n"
         "set(SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
         "set(SUITES_PREFIX [==[${ARG_PREFIX}]==])\n"
         "set(SUITES_PROPERTIES [==[${properties}]==])\n"
         "set(SUITES_MATRIX [==[${ARG_MATRIX_SUITES}]==])\n"
         "set(SUITES_EARLY [==[${ARG_EARLY_SUITES}]==])\n"
         "set(SUITES_SECONDS [==[${PROJECT_SOURCE_DIR}/cmake/suite_seconds.txt]==])\n"
         "include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]==])\n")
  file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# quondel_unity(<target> <source>... [BATCH <n>] [POOL <n>]): sources compiled together, a few at a time: those
# of one folder, BATCH at most (QUONDEL_UNITY_BATCH when not given), in the order of their names. With POOL, the sources of
# the folders that have fewer than POOL sources are pooled, in the order of their paths, and compiled BATCH at a time: a test binary's small
# folders would otherwise each pay its whole header set. Grouping a large folder on its own keeps its groups
# stable as files come and go elsewhere. Names at file scope (in anonymous namespaces too) must differ within
# a folder, and within the target where it pools.
function(quondel_unity target)
  cmake_parse_arguments(ARG "" "BATCH;POOL" "" ${ARGN})
  set(batch ${QUONDEL_UNITY_BATCH})
  if(DEFINED ARG_BATCH)
    set(batch ${ARG_BATCH})
  endif()
  if(NOT batch GREATER 1)
    return()
  endif()
  set(pool 0)
  if(DEFINED ARG_POOL)
    set(pool ${ARG_POOL})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ takes a source included by the unity source for a header, and then warns of a class of the source
    # that holds a type of its anonymous namespace, as it would in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(srcs "")
  foreach(src ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${target_dir})
    list(APPEND srcs ${src})
  endforeach()
  list(SORT srcs)
  # How many sources each folder has.
  foreach(src ${srcs})
    get_filename_component(folder ${src} DIRECTORY)
    file(RELATIVE_PATH folder ${target_dir} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(NOT DEFINED size_${folder})
      set(size_${folder} 0)
    endif()
    math(EXPR size_${folder} "${size_${folder}} + 1")
  endforeach()
  # How many sources are pooled. A folder or the pool is cut into as few groups as BATCH allows, of even
  # sizes (40 sources at 32: two groups of 20, not 32 and 8), so no group is much dearer than needed.
  set(pool_size 0)
  foreach(src ${srcs})
    get_filename_component(folder ${src} DIRECTORY)
    file(RELATIVE_PATH folder ${target_dir} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(size_${folder} LESS pool)
      math(EXPR pool_size "${pool_size} + 1")
    endif()
  endforeach()
  set(pooled 0)
  foreach(src ${srcs})
    get_filename_component(folder ${src} DIRECTORY)
    file(RELATIVE_PATH folder ${target_dir} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(size_${folder} LESS pool)
      math(EXPR chunk "${pooled} * ((${pool_size} + ${batch} - 1) / ${batch}) / ${pool_size}")
      math(EXPR pooled "${pooled} + 1")
      set(group pooled_sources_${chunk})
    else()
      if(NOT DEFINED count_${folder})
        set(count_${folder} 0)
      endif()
      math(EXPR chunk "${count_${folder}} * ((${size_${folder}} + ${batch} - 1) / ${batch}) / ${size_${folder}}")
      math(EXPR count_${folder} "${count_${folder}} + 1")
      set(group ${folder}_${chunk})
    endif()
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

# quondel_precompile(<target> <header>...): the headers precompiled once for the target instead of parsed by
# each of its sources; only for targets of several sources, where that pays.
function(quondel_precompile target)
  get_target_property(srcs ${target} SOURCES)
  list(LENGTH srcs n)
  if(QUONDEL_PCH AND n GREATER_EQUAL 4)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# quondel_fuzz(<name> SOURCE file LIBS ...): a libFuzzer program of one fuzz entry point
# (LLVMFuzzerTestOneInput), for builds with clang and QUONDEL_LIBFUZZER (tools/fuzz.sh).
function(quondel_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${QUONDEL_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# quondel_fuzz_all(LIBS ...): every fuzz/<name>_fuzz.cpp of the package is the fuzz entry point <name>; when
# fuzz/seeds/<name>/ holds files, the test build runs it over them as the test fuzz_<name>_seeds.
# With clang and QUONDEL_LIBFUZZER each entry point is a libFuzzer program, fuzz_<name>. Otherwise the
# package's entry points make one program, <package>_fuzz (ostrel-core: ostrel_core_fuzz), that runs the
# one named first on its command line over the files named after it (`ostrel_core_fuzz dates seed...`,
# cmake/fuzz_driver.cpp): the entry points are compiled together, QUONDEL_LIBRARY_UNITY_BATCH at a time, each with
# LLVMFuzzerTestOneInput renamed after its file, and linked once. So, as in every unity-built folder, names
# at file scope differ between the entry points of a package (or sit in `namespace <file_stem> {`).
function(quondel_fuzz_all)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  if(NOT srcs)
    return()
  endif()
  list(SORT srcs)
  set(libfuzzer OFF)
  if(QUONDEL_LIBFUZZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(libfuzzer ON)
  else()
    get_filename_component(package ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    string(MAKE_C_IDENTIFIER "${package}_fuzz" program)
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/fuzz_entries)
    set(batch ${QUONDEL_LIBRARY_UNITY_BATCH})
    if(NOT batch GREATER 1)
      set(batch 1)
    endif()
    set(count 0)
    set(chunks "")
    set(declarations "")
    set(table "")
  endif()
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${name})
    if(libfuzzer)
      quondel_fuzz(fuzz_${name} SOURCE ${src} LIBS ${ARG_LIBS})
      set(command fuzz_${name})
    else()
      string(MAKE_C_IDENTIFIER "quondel_fuzz_${name}" entry)
      math(EXPR chunk "${count} / ${batch}")
      math(EXPR count "${count} + 1")
      if(NOT DEFINED chunk_${chunk})
        list(APPEND chunks ${chunk})
        set(chunk_${chunk} "// Fuzz entry points of ${package}, compiled together (quondel_fuzz_all).\n")
      endif()
      string(APPEND chunk_${chunk}
             "#define LLVMFuzzerTestOneInput ${entry}\n#include \"${src}\"\n#undef LLVMFuzzerTestOneInput\n")
      string(APPEND declarations "extern \"C\" int ${entry}(const std::uint8_t*, std::size_t);\n")
      string(APPEND table "    {\"${name}\", ${entry}},\n")
      set(command ${program} ${name})
    endif()
    file(GLOB seeds CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name}/*)
    if(seeds)
      add_test(NAME fuzz_${name}_seeds COMMAND ${command} ${seeds})
      # Started with the longest suites, not after every suite (a test without a cost runs last): a seed run
      # of 20-30 s would otherwise end the run alone on one core.
      set_tests_properties(fuzz_${name}_seeds PROPERTIES COST 100 TIMEOUT ${QUONDEL_SUITE_TIMEOUT})
    endif()
  endforeach()
  if(libfuzzer)
    return()
  endif()
  set(program_srcs ${gen}/entries.cpp)
  string(CONCAT content
         "// The fuzz entry points of ${package} by name (quondel_fuzz_all).\n#include \"fuzz_entry.hpp\"\n\n"
         "${declarations}\nconst QuondelFuzzEntry quondel_fuzz_entries[] = {\n${table}    {nullptr, nullptr},\n};\n")
  file(GENERATE OUTPUT ${gen}/entries.cpp CONTENT "${content}")
  foreach(chunk ${chunks})
    file(GENERATE OUTPUT ${gen}/entries_${chunk}.cpp CONTENT "${chunk_${chunk}}")
    list(APPEND program_srcs ${gen}/entries_${chunk}.cpp)
  endforeach()
  # The driver is compiled once for every package's program.
  if(NOT TARGET quondel_fuzz_driver)
    add_library(quondel_fuzz_driver OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_driver.cpp)
    target_include_directories(quondel_fuzz_driver PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  endif()
  add_executable(${program} ${program_srcs})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_compile_options(${program} PRIVATE ${QUONDEL_WARNINGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # As in quondel_unity: g++ takes an included source for a header.
    target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${program} PRIVATE quondel_fuzz_driver ${ARG_LIBS})
endfunction()

# quondel_soname(<variable> <imported target> <fallback>): the name the dynamic loader opens a library by (its
# SONAME), for a library the program opens when first used instead of linking it (ostrel_content/
# loaded_library.hpp): read from the library file the target names, the fallback when it cannot be read.
function(quondel_soname variable target fallback)
  set(name ${fallback})
  get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib ${libs})
    if(lib MATCHES "\\.so$" AND EXISTS "${lib}" AND CMAKE_OBJDUMP)
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${lib} OUTPUT_VARIABLE dump ERROR_QUIET)
      if(dump MATCHES "SONAME +([^ \t\r\n]+)")
        set(name ${CMAKE_MATCH_1})
        break()
      endif()
    endif()
  endforeach()
  set(${variable} ${name} PARENT_SCOPE)
endfunction()

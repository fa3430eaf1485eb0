# Build helpers shared by every package: warnings, sanitizers, one library per package, one test binary
# per package, fuzz entry points.

set(QUONDEL_WARNINGS -Wall -Wextra -Wpedantic)
if(QUONDEL_TEST_BUILD)
  list(APPEND QUONDEL_WARNINGS -Werror)
  if(QUONDEL_TSAN)
    set(QUONDEL_SANITIZE -fsanitize=thread)
  else()
    set(QUONDEL_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
  add_compile_options(${QUONDEL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(${QUONDEL_SANITIZE})
endif()

# quondel_library(<target> [DEPS ...]): the package's library from every .cpp below its namespace folder
# (the folder named like the target, e.g. ostrel-core/ostrel_core). Headers sit beside the sources and are
# included by package path ("ostrel_core/vault/write.hpp").
function(quondel_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${target}/*.cpp)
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

# quondel_tests(<target> LIBS ...): one GoogleTest binary from every *_test.cpp below tests/, each test
# registered with CTest. Test data under tests/data is reachable through QUONDEL_TEST_DATA.
function(quondel_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${QUONDEL_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    QUONDEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# quondel_fuzz(<name> SOURCE file LIBS ...): a fuzz entry point (LLVMFuzzerTestOneInput). With clang and
# QUONDEL_LIBFUZZER it links libFuzzer; otherwise a small driver runs it over the files named on its
# command line, so the test build always compiles it.
function(quondel_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  if(QUONDEL_LIBFUZZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${ARG_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/fuzz_driver.cpp)
  endif()
  target_compile_options(${name} PRIVATE ${QUONDEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# quondel_fuzz_all(LIBS ...): every fuzz/<name>_fuzz.cpp of the package becomes fuzz_<name>; when
# fuzz/seeds/<name>/ holds files, the test build runs the entry point over them as a test.
function(quondel_fuzz_all)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${name})
    quondel_fuzz(fuzz_${name} SOURCE ${src} LIBS ${ARG_LIBS})
    file(GLOB seeds CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name}/*)
    if(seeds)
      add_test(NAME fuzz_${name}_seeds COMMAND fuzz_${name} ${seeds})
    endif()
  endforeach()
endfunction()

# Cases for cmake/check_layers.cmake: small trees written under WORK, each checked the way the build checks
# the shell, with whether the check must pass and a text its output must hold.
#   cmake -DTUI_DIR=<ostrel-tui> -DWORK=<scratch folder> -P check_layers_test.cmake
cmake_policy(SET CMP0007 NEW)
set(check ${TUI_DIR}/cmake/check_layers.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# name | file (path=text, @ for a semicolon) | folder given to the check | pass? | expected text (- for none)
set(fwd "namespace ostrel_tui::app {\nclass App@\n}\n")
set(cases
  "upward|app/a.hpp=#include \"ostrel_tui/term/term.hpp\"\nnamespace ostrel_tui::app {\n}\n|tree|FAIL|of layer term above shell"
  "downward|term/t.hpp=#include \"ostrel_tui/app/app.hpp\"\nnamespace ostrel_tui::term {\n}\n|tree|PASS|-"
  "other namespace|side/s.cpp=namespace ostrel_tui::app {\nint n = 0@\n}\n|tree|FAIL|opens `namespace ostrel_tui::app {`"
  "declared ahead|side/s.hpp=${fwd}namespace ostrel_tui::side {\n}\n|tree|PASS|-"
  "nested namespace|input/i.hpp=namespace ostrel_tui::input::stand_in {\n}\n|tree|PASS|-"
  "no layer|stray/x.hpp=namespace ostrel_tui::stray {\n}\n|tree|FAIL|a folder of no layer"
  "file outside folders|x.hpp=\n|tree|FAIL|a file outside every folder"
  "relative, empty|zzz/.keep=\n|../nowhere|FAIL|is not a folder"
  "no layer at all|other/x.hpp=\n|tree|FAIL|no folder of a layer found")

set(failed "")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 files)
  list(GET parts 2 given)
  list(GET parts 3 want)
  list(GET parts 4 text)
  math(EXPR n "${n} + 1")
  set(root ${WORK}/case${n})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${files}")
  set(path ${CMAKE_MATCH_1})
  string(REPLACE "@" ";" body "${CMAKE_MATCH_2}")
  file(WRITE ${root}/tree/ostrel_tui/${path} "${body}")
  # The check is run from the case's folder with a relative path, as a user runs it from the repository.
  execute_process(COMMAND ${CMAKE_COMMAND} -DTUI_DIR=${given} -P ${check}
                  WORKING_DIRECTORY ${root} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages: the expected text is looked for with the lines joined.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}${err}")
  set(got PASS)
  if(NOT rc EQUAL 0)
    set(got FAIL)
  endif()
  if(NOT got STREQUAL want)
    list(APPEND failed "${name}: the check gave ${got}, not ${want}:\n${out}${err}")
  elseif(NOT text STREQUAL "-" AND NOT flat MATCHES "${text}")
    list(APPEND failed "${name}: the output lacks \"${text}\":\n${out}${err}")
  endif()
endforeach()

# The shell itself, given relative to the repository as the README shows, passes and checks every layer.
get_filename_component(repo ${TUI_DIR} DIRECTORY)
get_filename_component(pkg ${TUI_DIR} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -DTUI_DIR=${pkg} -P ${check}
                WORKING_DIRECTORY ${repo} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" MATCHES "ground \\(theme")
  list(APPEND failed "the shell from a relative path: ${out}${err}")
endif()

if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message("${n} cases and the shell itself checked")

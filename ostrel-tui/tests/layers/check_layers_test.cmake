# Cases for the layer check (the top-level cmake/check_layers.cmake) with the shell's table: small trees
# written under WORK, each checked the way the build checks the shell, with whether the check must pass and
# a text its output must hold.
#   cmake -DTUI_DIR=<ostrel-tui> -DWORK=<scratch folder> -DCHECK=<check_layers.cmake> -P check_layers_test.cmake
cmake_policy(SET CMP0007 NEW)
set(check ${CHECK})
set(table ${TUI_DIR}/cmake/layers.cmake)
set(args -DPACKAGE=ostrel_tui -DTABLE=${table} -DNAMESPACES=ON)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# name | files (path=text, & between files, @ for a semicolon) | folder given to the check | pass? | expected text
# (- for none)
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
  "no layer at all|other/x.hpp=\n|tree|FAIL|holds no folder of a layer"
  "loop in a layer|side/s.hpp=#include \"ostrel_tui/right/r.hpp\"\n&right/r.hpp=#include \"ostrel_tui/side/s.hpp\"\n|tree|FAIL|a loop between folders: right -> side \\(ostrel_tui/right/r.hpp\\), side -> right"
  "loop through three|picking/p.hpp=#include \"ostrel_tui/questions/q.hpp\"\n&questions/q.hpp=#include \"ostrel_tui/recovery/r.hpp\"\n&recovery/r.hpp=#include \"ostrel_tui/picking/p.hpp\"\n|tree|FAIL|a loop between folders: picking -> questions .*questions -> recovery .*recovery -> picking"
  "one way in a layer|side/s.hpp=#include \"ostrel_tui/app/a.hpp\"\n&right/r.hpp=#include \"ostrel_tui/side/s.hpp\"\n&app/a.hpp=\n|tree|PASS|-")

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
  string(REPLACE "&" ";" files "${files}")
  foreach(file ${files})
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${file}")
    set(path ${CMAKE_MATCH_1})
    string(REPLACE "@" ";" body "${CMAKE_MATCH_2}")
    file(WRITE ${root}/tree/ostrel_tui/${path} "${body}")
  endforeach()
  # The check is run from the case's folder with a relative path, as a user runs it from the repository.
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} -DPACKAGE_DIR=${given} -P ${check}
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
execute_process(COMMAND ${CMAKE_COMMAND} ${args} -DPACKAGE_DIR=${pkg} -P ${check}
                WORKING_DIRECTORY ${repo} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" MATCHES "ground \\(theme")
  list(APPEND failed "the shell from a relative path: ${out}${err}")
endif()

if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message("${n} cases and the shell itself checked")

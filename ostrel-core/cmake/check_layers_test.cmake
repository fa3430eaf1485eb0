# Runs check_layers.cmake on small made-up cores, each given by a path relative to the working folder, and
# fails when a core passes or fails against its expectation.
#   cmake -DCHECK=<cmake/check_layers.cmake> -DTABLE=<ostrel-core/cmake/layers.cmake> -P check_layers_test.cmake
# (in a scratch folder: the cores are written under layers_cases/)
#
# A case: its name, "pass" or a pattern its failure must show, then its files. A file is
# "<folder>/<name>:<included path under ostrel_core/>" (a file that includes nothing: "<folder>/<name>:");
# a file named more than once gets each include. "-" gives an empty ostrel_core/.
set(cases
  "checked_when_relative|of layer models above base|text/a.hpp:note/n.hpp|note/n.hpp:"
  "clean_core_passes|pass|text/a.hpp:|note/n.hpp:text/a.hpp|bases/b.cpp:note/n.hpp|vault/v.cpp:bases/b.cpp"
  "empty_listing_fails|holds no folder of a layer|-"
  "missing_folder_fails|holds no folder of a layer"
  "other_folders_internal|another folder's internal header|note/n.hpp:bases/internal/x.hpp|bases/internal/x.hpp:"
  "loop_of_two_in_a_layer|loop between folders: bases -> note \\(ostrel_core/bases/b.hpp\\), note -> bases|note/n.hpp:bases/b.hpp|bases/b.hpp:note/n.hpp"
  "loop_of_three_in_a_layer|loop between folders: bases -> canvas.*canvas -> note.*note -> bases|note/n.hpp:bases/b.hpp|bases/b.hpp:canvas/c.hpp|canvas/c.hpp:note/n.hpp|canvas/c.hpp:text/t.hpp|text/t.hpp:"
  "loop_between_layers|loop between folders: note -> vault|note/n.hpp:vault/v.hpp|vault/v.hpp:note/n.hpp")

set(root layers_cases)
file(REMOVE_RECURSE ${root})
set(failed "")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields name expect)
  set(dir ${root}/${name})
  foreach(spec ${fields})
    if(spec STREQUAL "-")
      file(MAKE_DIRECTORY ${dir}/ostrel_core)
      continue()
    endif()
    string(REGEX MATCH "^([^:]+):(.*)$" _ "${spec}")
    set(file ${dir}/ostrel_core/${CMAKE_MATCH_1})
    set(line "")
    if(CMAKE_MATCH_2)
      set(line "#include \"ostrel_core/${CMAKE_MATCH_2}\"\n")
    endif()
    file(APPEND ${file} "${line}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DPACKAGE=ostrel_core -DPACKAGE_DIR=${dir} -DTABLE=${TABLE} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(expect STREQUAL "pass")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${name}: failed, expected to pass: ${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failed "${name}: passed, expected a failure showing \"${expect}\"")
  elseif(NOT out MATCHES "${expect}")
    list(APPEND failed "${name}: failed without \"${expect}\": ${out}")
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "layer check cases that went wrong:\n  ${text}")
endif()

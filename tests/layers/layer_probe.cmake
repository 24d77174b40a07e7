# Compiles, with the flags of one library's source (source_flags.cmake), a
# file for each of UNREACHABLE that includes that header, and expects it to
# fail at that line because the header is not there for the library (not
# found, or a package's #error); then one file including all of REACHABLE,
# which must compile. Each entry is quote:path or angle:path.
# Run as: cmake -DCOMMANDS=... -DSOURCE_DIR=... -DWORK=... -DFOLDER=runtime/data
#               -DUNREACHABLE=... -DREACHABLE=... -P layer_probe.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_flags.cmake)

function(include_line entry out header_out)
  string(REGEX MATCH "^(quote|angle):(.*)$" matched "${entry}")
  if(CMAKE_MATCH_1 STREQUAL "angle")
    set(${out} "#include <${CMAKE_MATCH_2}>" PARENT_SCOPE)
  else()
    set(${out} "#include \"${CMAKE_MATCH_2}\"" PARENT_SCOPE)
  endif()
  set(${header_out} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

set(failures)
set(n 0)
foreach(entry ${UNREACHABLE})
  include_line(${entry} line header)
  math(EXPR n "${n} + 1")
  set(probe ${WORK}/unreachable_${n}.cpp)
  file(WRITE ${probe} "${line}\n")
  execute_process(COMMAND ${flags} -fsyntax-only ${probe} WORKING_DIRECTORY ${directory}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    string(APPEND failures "${FOLDER}: ${line} compiled; the library reaches a header it must not\n")
    continue()
  endif()
  string(FIND "${err}" "unreachable_${n}.cpp:1:" at_line)
  string(FIND "${err}" "${header}: No such file or directory" not_found)
  string(FIND "${err}" "#error \"${header} belongs to" fenced)
  if(at_line EQUAL -1 OR (not_found EQUAL -1 AND fenced EQUAL -1))
    string(APPEND failures "${FOLDER}: ${line} failed, but not because the header is out of reach:\n${err}\n")
  else()
    message(STATUS "${FOLDER}: ${line} is out of reach")
  endif()
endforeach()

set(text)
foreach(entry ${REACHABLE})
  include_line(${entry} line header)
  string(APPEND text "${line}\n")
endforeach()
set(probe ${WORK}/reachable.cpp)
file(WRITE ${probe} "${text}")
execute_process(COMMAND ${flags} -fsyntax-only ${probe} WORKING_DIRECTORY ${directory}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(APPEND failures "${FOLDER}: these should compile:\n${text}${err}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()

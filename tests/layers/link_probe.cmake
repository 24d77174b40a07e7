# Builds, with the flags of a source of FOLDER's library, a file that
# declares a function of the library ABOVE it by hand and calls it, and links
# it as a shared library with the library's link options: against OWN alone
# the link must fail on that function; with ABOVE too it must succeed.
# Run as: cmake -DCOMMANDS=... -DSOURCE_DIR=... -DWORK=... -DFOLDER=... -DCXX=...
#               -DLINK_OPTIONS=... -DOWN=lib.so -DABOVE=lib.so -P link_probe.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_flags.cmake)
set(source ${WORK}/call_above.cpp)
file(WRITE ${source} "#include <string>\n"
  "namespace kova::ui { int message_box(const std::string& title, const std::string& text); }\n"
  "int layers_probe() { return kova::ui::message_box(\"title\", \"text\"); }\n")
execute_process(COMMAND ${flags} -c ${source} -o ${WORK}/call_above.o WORKING_DIRECTORY ${directory}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the probe does not compile:\n${err}")
endif()
execute_process(COMMAND ${CXX} -shared ${LINK_OPTIONS} -o ${WORK}/probe.so ${WORK}/call_above.o ${OWN}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${FOLDER}: a call into a library it does not link was linked")
endif()
string(FIND "${err}" "undefined reference to `kova::ui::message_box" undefined)
if(undefined EQUAL -1)
  message(FATAL_ERROR "${FOLDER}: the link failed, but not on the call:\n${err}")
endif()
execute_process(COMMAND ${CXX} -shared ${LINK_OPTIONS} -o ${WORK}/probe.so ${WORK}/call_above.o ${OWN} ${ABOVE}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FOLDER}: the probe does not link even with the library it calls:\n${err}")
endif()

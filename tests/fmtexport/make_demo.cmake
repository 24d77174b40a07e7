# Makes the demo district file DEMO with HOST (kova-host), whole or not at all.
file(REMOVE ${DEMO} ${DEMO}.part)
execute_process(COMMAND ${HOST} --db sqlite:${DEMO}.part create-demo RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "create-demo failed: ${status}")
endif()
file(RENAME ${DEMO}.part ${DEMO})

# A subsystem is every .cpp of its folder; new files need no edit here.
function(kova_library name)
  cmake_parse_arguments(K "" "" "DEPS;DIRS" ${ARGN})
  if(NOT K_DIRS)
    set(K_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs)
  foreach(d ${K_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # A module whose window is not written yet is still a library the host can find.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${name} SHARED ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${K_DEPS})
  install(TARGETS ${name} LIBRARY DESTINATION lib)
endfunction()

# One test program per folder of tests/.
function(kova_test_folder name)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${K_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    KOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  # Listed when the tests first run after a build; the list is kept until the
  # program is built again, so it must not depend on the environment: every
  # engine test is listed for the server too (tests/support: test_engines).
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${name})
endfunction()

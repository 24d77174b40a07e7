# Warnings are errors in the libraries' own code (KOVA_WERROR), in every
# build the project checks itself with (scripts/test.sh, CI: RelWithDebInfo,
# -O2). GCC at -O3 (Release) also reports -Wrestrict and
# -Wmaybe-uninitialized inside the standard library's inlined string code
# where no overlap or uninitialised read can happen (a literal plus a
# temporary string; a table of designs with strings); those two stay
# warnings there, shown but not stopping a user's build. No warning is
# turned off. The test programs and their support library hold to the same.
set(KOVA_OPTIMISER_WARNINGS
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-error=restrict$<SEMICOLON>-Wno-error=maybe-uninitialized>)
function(kova_warnings_are_errors target)
  if(KOVA_WERROR AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Werror ${KOVA_OPTIMISER_WARNINGS})
  endif()
endfunction()

# The layers are kept by the include path. A library's users see only its
# interface: a forwarding header for each public header under
# build/include/<library>, laid out as in the tree. A tool (and the frame
# below the tools) sees nothing else of the tree: no backend, no host, no Qt,
# whose include folder only the Qt front end gets. Every other library sees
# the whole tree for its own sources, privately.

# The engines' headers that the compiler finds on its own search path,
# where no include path can hide them: a tool that names one meets an #error.
set(KOVA_ENGINE_HEADERS
  sqlite3.h sqlite3ext.h
  libpq-fe.h postgresql/libpq-fe.h
  sql.h sqlext.h sqltypes.h sqlucode.h odbcinst.h)

function(kova_engine_fence out)
  set(dir ${PROJECT_BINARY_DIR}/include/engine_fence)
  foreach(h ${KOVA_ENGINE_HEADERS})
    file(CONFIGURE OUTPUT ${dir}/${h} CONTENT
      "#error \"${h} is a database engine's header: only runtime/sql includes it; tools go through runtime/sql/sql.h\"\n")
  endforeach()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# headers: paths from the project root. file(CONFIGURE) writes only what
# changed, so a new configure rebuilds nothing.
function(kova_interface name)
  set(dir ${PROJECT_BINARY_DIR}/include/${name})
  foreach(h ${ARGN})
    file(CONFIGURE OUTPUT ${dir}/${h} CONTENT "#include \"${PROJECT_SOURCE_DIR}/${h}\"\n")
  endforeach()
  target_include_directories(${name} PUBLIC ${dir})
endfunction()

# A subsystem is every .cpp of its folder; new files need no edit here.
#   DEPS: what its public headers need; PRIVATE_DEPS: what only its sources
#   need (engines, Qt, ICU); INTERFACE: its public headers (default: every
#   header of its folders); TOOL: it sees only its own headers and the
#   interfaces of what it links; EXCLUDE: files of its folders that are not
#   in it (a program's main beside the library).
function(kova_library name)
  cmake_parse_arguments(K "TOOL" "" "DEPS;PRIVATE_DEPS;DIRS;INTERFACE;EXCLUDE" ${ARGN})
  if(NOT K_DIRS)
    set(K_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs)
  set(headers)
  foreach(d ${K_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
    file(GLOB h CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${d}/*.h)
    list(APPEND headers ${h})
    foreach(x ${K_EXCLUDE})
      list(REMOVE_ITEM srcs ${d}/${x})
    endforeach()
  endforeach()
  if(NOT srcs)
    # A module whose window is not written yet is still a library the host can find.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${name} SHARED ${srcs})
  if(K_INTERFACE)
    set(headers ${K_INTERFACE})
  endif()
  kova_interface(${name} ${headers})
  if(K_TOOL)
    kova_engine_fence(fence)
    target_include_directories(${name} BEFORE PRIVATE ${fence})
  else()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${K_DEPS} PRIVATE ${K_PRIVATE_DEPS})
  kova_warnings_are_errors(${name})
  install(TARGETS ${name} LIBRARY DESTINATION lib)
endfunction()

# A tool module: a library that knows only the frame and the runtime's
# interfaces. On Windows its library gets the entry point that does nothing.
function(kova_tool name)
  kova_library(${name} TOOL ${ARGN})
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/frame/windows/dll_main.cpp)
  endif()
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
  # Tests may reach any header, the internals they test among them.
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE ${K_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    KOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  kova_warnings_are_errors(test_${name})
  include(GoogleTest)
  # Listed when the tests first run after a build; the list is kept until the
  # program is built again, so it must not depend on the environment: every
  # engine test is listed for the server too (tests/support: test_engines).
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${name})
endfunction()

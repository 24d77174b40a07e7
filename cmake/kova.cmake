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

# The layers are kept by the include path and the linker. A library's users
# see only its interface: a forwarding header for each public header under
# build/include/<library>, laid out as in the tree. A library's own sources
# see its own headers (build/private/<library>) and the interfaces of the
# libraries its row of cmake/layers.cmake names, nothing else of the tree;
# a shared library links with --no-undefined, so a call into a library it
# does not link fails the build even through a declaration written by hand.

# The headers of the libraries we stand on that the compiler finds on its own
# search path, where no include path can hide them: a library that does not
# use the package meets an #error. Named one by one, or every header of a folder.
set(KOVA_PACKAGE_HEADERS_sqlite sqlite3.h sqlite3ext.h)
set(KOVA_PACKAGE_HEADERS_postgresql libpq-fe.h postgresql/libpq-fe.h)
set(KOVA_PACKAGE_HEADERS_odbc sql.h sqlext.h sqltypes.h sqlucode.h odbcinst.h)
set(KOVA_PACKAGE_HEADERS_zip zlib.h zip.h unzip.h isa-l.h)
set(KOVA_PACKAGE_FOLDERS_icu unicode/uchar.h)
set(KOVA_PACKAGE_FOLDERS_openssl openssl/evp.h)
set(KOVA_PACKAGE_FOLDERS_zip minizip/zip.h isa-l/crc.h)
set(KOVA_PACKAGES sqlite postgresql odbc zip icu openssl)
# Which package a private dependency is.
set(KOVA_PACKAGE_OF_SQLite::SQLite3 sqlite)
set(KOVA_PACKAGE_OF_PostgreSQL::PostgreSQL postgresql)
set(KOVA_PACKAGE_OF_ICU::uc icu)
set(KOVA_PACKAGE_OF_PkgConfig::ZIP zip)
set(KOVA_PACKAGE_OF_OpenSSL::Crypto openssl)

# The fence of one package: build/fence/<package>, made once.
function(kova_package_fence package out)
  set(dir ${PROJECT_BINARY_DIR}/fence/${package})
  get_property(made GLOBAL PROPERTY KOVA_FENCE_MADE_${package})
  if(NOT made)
    set(headers ${KOVA_PACKAGE_HEADERS_${package}})
    foreach(probe ${KOVA_PACKAGE_FOLDERS_${package}})
      string(MAKE_C_IDENTIFIER "KOVA_SYSTEM_HEADERS_${probe}" var)
      find_path(${var} ${probe})
      if(${var})
        get_filename_component(folder ${probe} DIRECTORY)
        file(GLOB found RELATIVE ${${var}} ${${var}}/${folder}/*.h)
        list(APPEND headers ${found})
      endif()
    endforeach()
    foreach(h ${headers})
      file(CONFIGURE OUTPUT ${dir}/${h} CONTENT
        "#error \"${h} belongs to ${package}, which this library does not use: see cmake/layers.cmake\"\n")
    endforeach()
    set_property(GLOBAL PROPERTY KOVA_FENCE_MADE_${package} TRUE)
    set_property(GLOBAL PROPERTY KOVA_FENCE_HEADERS_${package} ${headers})
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# One row of the table: the library and the libraries below it whose
# interfaces its code sees.
function(kova_layer name)
  set_property(GLOBAL APPEND PROPERTY KOVA_LAYERS ${name})
  set_property(GLOBAL PROPERTY KOVA_LAYER_DEPS_${name} ${ARGN})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# Forwarding headers for headers (paths from the project root) under dir.
# file(CONFIGURE) writes only what changed, so a new configure rebuilds nothing.
function(kova_forwarding_headers dir)
  foreach(h ${ARGN})
    file(CONFIGURE OUTPUT ${dir}/${h} CONTENT "#include \"${PROJECT_SOURCE_DIR}/${h}\"\n")
  endforeach()
endfunction()

# A subsystem is every .cpp of its folder; new files need no edit here. What
# it sees comes from its row of cmake/layers.cmake.
#   PRIVATE_DEPS: what only its sources need (engines, Qt, ICU); ENGINES:
#   packages it uses that are no target here (odbc); INTERFACE: its public
#   headers (default: every header of its folders); EXCLUDE: files of its
#   folders that are not in it (a program's main beside the library).
function(kova_library name)
  cmake_parse_arguments(K "" "" "PRIVATE_DEPS;DIRS;INTERFACE;EXCLUDE;ENGINES" ${ARGN})
  get_property(layers GLOBAL PROPERTY KOVA_LAYERS)
  if(NOT name IN_LIST layers)
    message(FATAL_ERROR "${name} has no row in cmake/layers.cmake")
  endif()
  get_property(deps GLOBAL PROPERTY KOVA_LAYER_DEPS_${name})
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
  add_library(${name} SHARED ${srcs})
  set(interface ${headers})
  if(K_INTERFACE)
    set(interface ${K_INTERFACE})
  endif()
  kova_forwarding_headers(${PROJECT_BINARY_DIR}/include/${name} ${interface})
  kova_forwarding_headers(${PROJECT_BINARY_DIR}/private/${name} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/include/${name}
                                     PRIVATE ${PROJECT_BINARY_DIR}/private/${name})
  # Every package it does not use is fenced off.
  set(uses ${K_ENGINES})
  foreach(dep ${K_PRIVATE_DEPS})
    if(DEFINED KOVA_PACKAGE_OF_${dep})
      list(APPEND uses ${KOVA_PACKAGE_OF_${dep}})
    endif()
  endforeach()
  set(fenced)
  foreach(package ${KOVA_PACKAGES})
    if(NOT package IN_LIST uses)
      kova_package_fence(${package} fence)
      target_include_directories(${name} BEFORE PRIVATE ${fence})
      list(APPEND fenced ${package})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps} PRIVATE ${K_PRIVATE_DEPS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  kova_warnings_are_errors(${name})
  # What tests/layers reads back.
  list(GET K_DIRS 0 first_dir)
  file(RELATIVE_PATH first_dir ${PROJECT_SOURCE_DIR} ${first_dir})
  set_property(GLOBAL PROPERTY KOVA_LIBRARY_DIR_${name} ${first_dir})
  set_property(GLOBAL PROPERTY KOVA_LIBRARY_INTERFACE_${name} ${interface})
  set_property(GLOBAL PROPERTY KOVA_LIBRARY_HEADERS_${name} ${headers})
  set_property(GLOBAL PROPERTY KOVA_LIBRARY_FENCED_${name} ${fenced})
  install(TARGETS ${name} LIBRARY DESTINATION lib)
endfunction()

# A tool module: a library that knows only the frame and the runtime's
# interfaces. On Windows its library gets the entry point that does nothing.
function(kova_tool name)
  kova_library(${name} ${ARGN})
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/frame/windows/dll_main.cpp)
  endif()
endfunction()

# One test program per folder of tests/: every .cpp of the folder, or only
# the SOURCES named (paths from the project root).
function(kova_test_folder name)
  # FIXTURES: the CTest fixtures (made once for the whole run) every test of the folder needs.
  cmake_parse_arguments(K "" "" "DEPS;SOURCES;FIXTURES" ${ARGN})
  if(K_SOURCES)
    list(TRANSFORM K_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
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
  # A test that hangs (a dialog nobody answers) fails instead of holding the run.
  set(properties LABELS ${name} TIMEOUT 900)
  if(K_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED "${K_FIXTURES}")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# The Windows build of the parts that need no library Debian lacks for
# Windows (Qt, SQLite, libpq, unixODBC, ICU, minizip and ISA-L are not
# there): the data rules, the operating-system layer and the window model,
# each warning an error, with their tests to run under wine. It keeps the
# Windows code, which nothing else here compiles, compiling.

# GoogleTest from the sources Debian's libgtest-dev ships, built with the
# cross compiler.
set(KOVA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KOVA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
enable_testing()

# ICU's character macros are headers only, the same for every system; its
# library is not there for Windows, so letter case is ASCII's alone here
# (tests/windows/text_case_ascii.cpp), and the letter-case tests stay out.
find_path(KOVA_ICU_HEADERS unicode/utf8.h NO_CMAKE_FIND_ROOT_PATH)
if(NOT KOVA_ICU_HEADERS)
  message(FATAL_ERROR "ICU's headers (libicu-dev) are needed for its character macros")
endif()
# Copied alone: the folder they stand in holds this system's C library too.
file(COPY ${KOVA_ICU_HEADERS}/unicode DESTINATION ${CMAKE_BINARY_DIR}/icu-headers)

kova_library(kova_data DIRS ${PROJECT_SOURCE_DIR}/runtime/data EXCLUDE text_case.cpp)
target_sources(kova_data PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows/text_case_ascii.cpp)
target_include_directories(kova_data SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/icu-headers)
kova_library(kova_os DIRS ${PROJECT_SOURCE_DIR}/runtime/os DEPS kova_data)
kova_library(kova_ui DIRS ${PROJECT_SOURCE_DIR}/runtime/ui DEPS kova_os)

# The tests of those parts that run on Windows, and those of the Windows
# forms (tests/windows) in place of the POSIX ones.
kova_test_folder(data DEPS kova_data SOURCES
  tests/data/characters_test.cpp tests/data/names_test.cpp tests/data/result_store_test.cpp tests/data/value_test.cpp)
kova_test_folder(os DEPS kova_os SOURCES tests/os/command_line_test.cpp tests/os/paths_dates_test.cpp
  tests/windows/replace_file_test.cpp tests/windows/run_test.cpp)
add_executable(kova_fake_utility ${PROJECT_SOURCE_DIR}/tests/dumptool/fake_utility/fake_utility.cpp)
set_target_properties(kova_fake_utility PROPERTIES OUTPUT_NAME fake_utility)
# Tests copy it to folders where the compiler's libraries are not.
target_link_options(kova_fake_utility PRIVATE -static)
add_dependencies(test_os kova_fake_utility)
kova_test_folder(ui DEPS kova_ui SOURCES tests/ui/layout_test.cpp)

# The compiler's own libraries beside the programs, where Windows looks first.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(COPY ${path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()

# The Windows build of the core (NOTADESK_WINDOWS_CORE=ON with cmake/mingw-w64-x86_64.cmake):
# everything without Qt that needs no library Debian lacks for mingw-w64. Left out: the SQL
# engine (no SQLite for mingw-w64 in Debian), the nfe/ parts on pugixml (Debian ships pugixml's
# header and a Linux library, not its source), libxml2, xmlsec1, OpenSSL or libcurl, and every
# screen. scripts/test-windows.sh builds this tree and runs its tests under Wine.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# UTF-16 Windows calls; windows.h without its min/max macros.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 NOTADESK_WITHOUT_SQL=1 NOTADESK_WITHOUT_XML=1
                        _POSIX_THREAD_SAFE_FUNCTIONS)  # localtime_r in mingw-w64's time.h

# A folder's core sources; a file that has a Windows twin (X_windows.cpp) is the POSIX X.cpp.
function(notadesk_windows_sources out folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_qt\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main_[^/]*\\.cpp$")
  foreach(f ${sources})
    if(f MATCHES "^(.*)_windows\\.cpp$")
      list(REMOVE_ITEM sources "${CMAKE_MATCH_1}.cpp")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

notadesk_windows_sources(store_sources store)
list(FILTER store_sources EXCLUDE REGEX "/sql_[^/]*\\.cpp$")
add_library(store STATIC ${store_sources})
target_include_directories(store PUBLIC ${PROJECT_SOURCE_DIR})

add_library(startup STATIC ${PROJECT_SOURCE_DIR}/startup/locations.cpp ${PROJECT_SOURCE_DIR}/startup/ini_file.cpp)
target_link_libraries(startup PUBLIC store)

# access_key.cpp checks a key's CNPJ with invoice_validation.cpp, which reads whole documents
# (nfe_document.cpp, on pugixml): both stay out with the document.
add_library(nfe STATIC ${PROJECT_SOURCE_DIR}/nfe/nfe_values.cpp ${PROJECT_SOURCE_DIR}/nfe/tax_rules.cpp)
target_include_directories(nfe PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nfe PUBLIC store)  # the text helpers

# Header-only libraries of the build machine (nlohmann-json) through a folder of their own, so
# the Linux /usr/include never comes before mingw-w64's C library headers.
set(host_headers ${CMAKE_BINARY_DIR}/host_headers)
file(MAKE_DIRECTORY ${host_headers})
if(NOT EXISTS ${host_headers}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${host_headers}/nlohmann SYMBOLIC)
endif()

add_executable(dbftool ${PROJECT_SOURCE_DIR}/tools/dbftool.cpp ${PROJECT_SOURCE_DIR}/tools/windows/dbftool_sql_absent.cpp)
target_include_directories(dbftool SYSTEM PRIVATE ${host_headers})
target_link_libraries(dbftool PRIVATE store)

# GoogleTest from Debian's sources, built for Windows.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
# Paths the tests are given are seen by Wine through its Z: drive.
set(NOTADESK_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "the project's shared folder")
function(notadesk_windows_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows/posix_shim)
  target_include_directories(${name} SYSTEM PRIVATE ${host_headers})
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/posix_shim/posix_compat.h)
  target_compile_definitions(${name} PRIVATE
    NOTADESK_SOURCE_DIR="Z:${PROJECT_SOURCE_DIR}" NOTADESK_BIN_DIR="Z:${CMAKE_BINARY_DIR}/bin"
    NOTADESK_SHARED_DIR="Z:${NOTADESK_SHARED_DIR}")
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# The shared tests that build for Windows, named one by one (a new test of tests/store/ may well
# need fork or POSIX locks). Left out, each for a reason of its own:
#   store/sql_connection_test.cpp  the SQL engine
#   store/dbf_lock_test.cpp        probes locks with F_OFD_GETLK and fork (twin: windows/)
#   store/soak_test.cpp            fork and a Python foreign writer (twin: windows/, two stations)
#   store/dbf_oracle_test.cpp      every case runs python3-dbf or dbfread, Linux programs (the
#                                  script compares tables with dbfread instead)
#   store/file_mapping_test.cpp    cuts files under a POSIX mapping (SIGBUS); Windows refuses to
#                                  cut a mapped file (ERROR_USER_MAPPED_FILE)
#   tools/dbftool_test.cpp         drives dbftool through a POSIX shell (ulimit, timeout, quotes)
set(store_tests)
foreach(test catalogue cdx_table cdx_tag dbf_damage dbf_table dbf_tag dbf_values expression field_bytes tag_damage)
  list(APPEND store_tests ${PROJECT_SOURCE_DIR}/tests/store/${test}_test.cpp)
endforeach()
notadesk_windows_test(test_store SOURCES ${store_tests} LIBS store)
notadesk_windows_test(test_startup SOURCES ${PROJECT_SOURCE_DIR}/tests/startup/locations_test.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/startup/ini_file_test.cpp LIBS startup)
notadesk_windows_test(test_nfe SOURCES ${PROJECT_SOURCE_DIR}/tests/nfe/nfe_values_test.cpp LIBS nfe)

# Tests that only make sense on Windows: share modes, LockFileEx, two processes at once.
file(GLOB windows_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/windows/*_test.cpp)
if(windows_tests)
  notadesk_windows_test(test_windows SOURCES ${windows_tests} LIBS startup)
  # The second process of those tests.
  add_executable(windows_station ${PROJECT_SOURCE_DIR}/tests/windows/station.cpp)
  target_link_libraries(windows_station PRIVATE startup)
  add_dependencies(test_windows windows_station)
endif()

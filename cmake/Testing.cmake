# Tests sit beside the code they test:
#   <folder>/tests/*_test.cpp   portable logic, built natively (and for win64)
#   <folder>/wintests/*.cpp     Windows-only tests, run under Wine through scripts/wine-run
set(ZW_TESTS OFF)
if(NOT ZW_DELIVERABLES_ONLY)
  set(ZW_TESTS ON)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()

# zw_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK ...])
# One CTest entry per test program; Windows programs run through the Wine runner.
# Every test program links the test kit (testbed/testkit).
# RESOURCE_LOCK zw_game_client: the test starts "Orvane.exe", Pulldock or a companion
# window, or moves windows to the front. Pulldock ends every companion and (in its
# update flow) every "Orvane.exe" of the shared Wine desktop, and bringing a window to
# the front waits on whichever test owns the foreground; such tests never overlap.
function(zw_test name)
  if(NOT ZW_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  zw_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testbed_testkit GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels ${T_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  else()
    list(APPEND labels native)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}"
    ENVIRONMENT "ZW_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZW_BINARY_DIR=${CMAKE_BINARY_DIR};ZW_DIST_DIR=${ZW_DIST_DIR}")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# Installation folder of this architecture: dist/win64 or dist/win32.
if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(ZW_DIST_DIR "${CMAKE_SOURCE_DIR}/dist/win64")
  else()
    set(ZW_DIST_DIR "${CMAKE_SOURCE_DIR}/dist/win32")
  endif()
endif()

# Copies a deliverable (or a sample file) into the installation folder after each build.
function(zw_deliver target)
  if(WIN32)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${ZW_DIST_DIR}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${ZW_DIST_DIR}/"
      VERBATIM)
  endif()
endfunction()

# zw_fuzz(name SOURCES ... LIBS ...): a libFuzzer target, built only in the fuzz preset
# (clang, ZW_FUZZ=ON). The sources define LLVMFuzzerTestOneInput. Corpus seeds live in
# <folder>/fuzz/<name>/ when present; scripts/test runs each target briefly.
function(zw_fuzz name)
  if(NOT ZW_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY ZW_FUZZ_TARGETS ${name})
endfunction()

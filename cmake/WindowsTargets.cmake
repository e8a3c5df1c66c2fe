# Conventions of every Windows target: Unicode Win32, our warnings, and the dist folder for deliverables.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env "REFLOOM_WINE_STATE=${CMAKE_BINARY_DIR}/wine/session"
    "${CMAKE_SOURCE_DIR}/tests/wine/run.sh")

add_library(refloom_windows_options INTERFACE)
target_compile_definitions(refloom_windows_options INTERFACE UNICODE _UNICODE)
target_compile_options(refloom_windows_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:${REFLOOM_WARNINGS}> $<$<COMPILE_LANGUAGE:C>:${REFLOOM_WARNINGS}>)

# Copies a deliverable into dist/windows-<arch>/ after each build.
function(refloom_deliverable target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${REFLOOM_DIST_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> "${REFLOOM_DIST_DIR}/"
    VERBATIM)
endfunction()

# Registers a Windows test program; every such test runs inside the run's one Wine session.
function(refloom_wine_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;LOCKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
endfunction()

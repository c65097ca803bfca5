# tarnwick_add_scenario_test(<name>
#     SOURCES <files...>
#     [LINK <targets...>]
#     [SDK_FILES <library target> <file name> [<library target> <file name> ...]]
#     [DEFINITIONS <compile definitions...>])
#
# Builds <name> into scenarios/<name>/ and copies each listed library there under
# the file name given (for instance a test double as libPGP_SDK.so, or as
# tarnwick/libPGP_SDK.so in the private library folder below it). The program
# knows its folder as TARNWICK_SCENARIO_DIR (ending with "/"). Every test case
# runs in a process of its own, so binding state never leaks between cases.
function(tarnwick_add_scenario_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;SDK_FILES;DEFINITIONS" ${ARGN})
  set(dir ${PROJECT_BINARY_DIR}/scenarios/${name})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TARNWICK_SCENARIO_DIR="${dir}/" ${ARG_DEFINITIONS})

  list(LENGTH ARG_SDK_FILES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "SDK_FILES of ${name} must come in pairs: target, file name")
  endif()
  # The copies follow their libraries: each is remade whenever its library is,
  # whether or not the test program itself is relinked.
  set(copies "")
  while(count GREATER 0)
    list(POP_FRONT ARG_SDK_FILES library file)
    get_filename_component(folder ${dir}/${file} DIRECTORY)
    add_custom_command(OUTPUT ${dir}/${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${library}> ${dir}/${file}
      DEPENDS ${library} $<TARGET_FILE:${library}>
      VERBATIM)
    list(APPEND copies ${dir}/${file})
    math(EXPR count "${count} - 2")
  endwhile()
  if(copies)
    add_custom_target(${name}_sdk_files ALL DEPENDS ${copies})
    add_dependencies(${name} ${name}_sdk_files)
  endif()

  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${dir}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}.")
endfunction()

# Script mode: configure a headless tree with every find_package(Qt6) refused
# (a REQUIRED one fails the configure), check that nothing on Qt is in it, and
# build the component library, unoptimised to keep it cheap.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGV}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}
  -DCMAKE_C_COMPILER=${C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=Debug
  -DTARNWICK_WERROR=${WERROR}
  -DTARNWICK_BUILD_DEMO=OFF
  -DTARNWICK_BUILD_DIALOG=OFF
  -DTARNWICK_BUILD_TESTS=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON)

file(STRINGS ${WORK_DIR}/CMakeCache.txt qt_entries REGEX "^Qt6[A-Za-z]*_DIR:PATH=/")
if(qt_entries)
  message(FATAL_ERROR "the headless tree found Qt: ${qt_entries}")
endif()
file(GLOB_RECURSE makefiles ${WORK_DIR}/build.make)
foreach(target Tarnwick TarnwickDemo PGPsdkUI PGPsdkNL demo_tests dialog_window_tests)
  set(found ${makefiles})
  list(FILTER found INCLUDE REGEX "/${target}\\.dir/build\\.make$")
  if(found AND NOT target STREQUAL "Tarnwick")
    message(FATAL_ERROR "the headless tree has the target ${target}")
  elseif(NOT found AND target STREQUAL "Tarnwick")
    message(FATAL_ERROR "the headless tree lacks the component")
  endif()
endforeach()

run(${CMAKE_COMMAND} --build ${WORK_DIR} --target Tarnwick)

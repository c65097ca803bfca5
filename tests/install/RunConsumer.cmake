cmake_minimum_required(VERSION 3.25)
# Script mode: install into a fresh prefix; check where everything went; build
# programs of another project against the installed package with CMake and with
# pkg-config, each inside the prefix with a relative RPATH, as a packaged program
# would be; run them with a clean environment; move the prefix and run them again.
# Every program must find and load the SDK library on its own, in the private folder.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(moved ${WORK_DIR}/moved/elsewhere)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGV}")
  endif()
endfunction()

function(expect_exists path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The component in the library folder; the engine and the SDK libraries only in
# the private folder below it.
set(libdir ${prefix}/${LIBDIR})
file(GLOB component_files RELATIVE ${libdir} ${libdir}/libTarnwick.so*)
list(SORT component_files)
set(expected_component libTarnwick.so libTarnwick.so.${VERSION_MAJOR} libTarnwick.so.${VERSION})
list(SORT expected_component)
if(NOT component_files STREQUAL expected_component)
  message(FATAL_ERROR "component library files: ${component_files}, not ${expected_component}")
endif()
file(GLOB stray ${libdir}/libPGP* ${libdir}/libTarnwickEngine*)
if(stray)
  message(FATAL_ERROR "SDK libraries in the public library folder: ${stray}")
endif()
string(REPLACE "," ";" private_libraries "${PRIVATE_LIBRARIES}")
foreach(library ${private_libraries})
  expect_exists(${libdir}/tarnwick/${library})
endforeach()
foreach(file
    include/tarnwick/component/Tarnwick.h include/tarnwick/component/Version.h include/tarnwick/sdk/Export.h
    ${LIBDIR}/cmake/Tarnwick/TarnwickConfig.cmake ${LIBDIR}/cmake/Tarnwick/TarnwickConfigVersion.cmake
    ${LIBDIR}/pkgconfig/tarnwick.pc)
  expect_exists(${prefix}/${file})
endforeach()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
set(rpath "\$ORIGIN/../${LIBDIR}")

# With CMake: the test's consumer and the README's example.
foreach(project consumer example)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/${project} -B ${WORK_DIR}/${project}-build
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${flags}"
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin
    -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
    "-DCMAKE_INSTALL_RPATH=${rpath}")
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/${project}-build)
endforeach()

# With pkg-config: one include folder, the installed one, and the library.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig
    ${PKG_CONFIG} --cflags --libs tarnwick
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs tarnwick failed (${result})")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(includes ${pc_flags})
list(FILTER includes INCLUDE REGEX "^-I")
if(NOT includes STREQUAL "-I${prefix}/include/tarnwick")
  message(FATAL_ERROR "pkg-config include folders: ${includes}")
endif()
if(NOT "-lTarnwick" IN_LIST pc_flags)
  message(FATAL_ERROR "pkg-config libraries: ${pc_flags}")
endif()
run(${CXX_COMPILER} -std=c++20 ${flags} ${SOURCE_DIR}/consumer/main.cpp ${pc_flags}
  "-Wl,-rpath,${rpath}" -o ${prefix}/bin/consumer-pkgconfig)

# The CMake package names the same one include folder.
file(STRINGS ${libdir}/cmake/Tarnwick/TarnwickTargets.cmake include_lines REGEX "INTERFACE_INCLUDE_DIRECTORIES")
string(REGEX MATCHALL "include/tarnwick" include_folders "${include_lines}")
list(LENGTH include_folders include_count)
if(NOT include_count EQUAL 1)
  message(FATAL_ERROR "CMake package include folders: ${include_lines}")
endif()

# No variable may help them: they look in the private folder beside the component.
function(run_programs root)
  foreach(program consumer consumer-pkgconfig)
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${root}/bin/${program} ${root}/${LIBDIR}/tarnwick/)
  endforeach()
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${root}/bin/example)
endfunction()

run_programs(${prefix})
get_filename_component(moved_parent ${moved} DIRECTORY)
file(MAKE_DIRECTORY ${moved_parent})
file(RENAME ${prefix} ${moved})
run_programs(${moved})

# Installation, as a packaged library has it:
#   <libdir>/libTarnwick.so.<version>     the component (runtime; the .so link: development)
#   <libdir>/tarnwick/                    the engine and the SDK libraries it loads (runtime)
#   <includedir>/tarnwick/                the public headers (development)
#   <libdir>/cmake/Tarnwick/              find_package(Tarnwick CONFIG) (development)
#   <libdir>/pkgconfig/tarnwick.pc        pkg-config --cflags --libs tarnwick (development)
# Every RPATH is relative ($ORIGIN), so the installed tree can be moved.
include(CMakePackageConfigHelpers)

install(TARGETS Tarnwick EXPORT TarnwickTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)

# The public headers keep their folders, as the component's own sources include them.
foreach(header
    component/Tarnwick.h
    component/TarnwickCore.h
    component/Decoding.h
    component/Encoding.h
    component/KeyGeneration.h
    component/KeyImport.h
    component/KeyInfo.h
    component/LastError.h
    component/Progress.h
    component/RandomPool.h
    component/SdkHandles.h
    component/SdkSearch.h
    component/UserIDChange.h
    platform/InputState.h
    sdk/Export.h
    sdk/PGP_SDK.h
    sdk/SdkEntry.h
    sdk/SdkEntryTable.h
    engine/abi/SdkAbi.h
    engine/abi/ErrorCodes.h
    engine/abi/KeyProperties.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwick/${folder}
    COMPONENT development)
endforeach()
install(FILES ${TARNWICK_GENERATED_INCLUDE_DIR}/component/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwick/component COMPONENT development)

install(EXPORT TarnwickTargets
  NAMESPACE Tarnwick::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick
  COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarnwickConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnwickConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/TarnwickConfig.cmake
  ${PROJECT_BINARY_DIR}/TarnwickConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick
  COMPONENT development)

# The pkg-config file names the prefix installed into, which is known only when
# installing (cmake --install --prefix, or the package's /usr), so it is written then.
set(TARNWICK_PC_PREFIX "@TARNWICK_PC_PREFIX@")  # kept for the install's own pass
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnwick.pc.in ${PROJECT_BINARY_DIR}/tarnwick.pc.in @ONLY)
install(CODE "
  set(TARNWICK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/tarnwick.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${PROJECT_BINARY_DIR}/tarnwick.pc.in\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")"
  COMPONENT development)

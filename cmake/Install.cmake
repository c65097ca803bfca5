# Installation: the component library and its headers, the SDK libraries beside
# it, and a package configuration so that another project writes
#   find_package(Tarnwick CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE Tarnwick::Tarnwick)
include(CMakePackageConfigHelpers)

install(TARGETS Tarnwick EXPORT TarnwickTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwick)

# The public headers keep their folders, as the component's own sources include them.
foreach(header
    component/Tarnwick.h
    component/TarnwickCore.h
    component/Decoding.h
    component/Encoding.h
    component/KeyGeneration.h
    component/KeyImport.h
    component/KeyInfo.h
    component/RandomPool.h
    component/SdkHandles.h
    component/UserIDChange.h
    platform/InputState.h
    sdk/PGP_SDK.h
    sdk/SdkEntry.h
    sdk/SdkEntryTable.h
    engine/abi/SdkAbi.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwick/${folder})
endforeach()

install(EXPORT TarnwickTargets
  NAMESPACE Tarnwick::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarnwickConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnwickConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/TarnwickConfig.cmake
  ${PROJECT_BINARY_DIR}/TarnwickConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)

# cpack -G DEB in the build folder makes one package, tarnwick_<version>_<arch>.deb,
# with every install component (runtime, development, demo), installed under /usr:
#   apt-get install ./tarnwick_*.deb
# Its Depends come from dpkg-shlibdeps (package dpkg-dev).
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OpenPGP component for C++ programs, with its SDK and a desktop demo")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnwick generates key pairs, shows and renames them, encrypts, decrypts, makes and checks detached signatures, on texts and on files, interoperating with GnuPG. It loads its OpenPGP SDK (built on RNP and Botan) at run time. The package holds the component library, its SDK libraries, headers, CMake and pkg-config files, and the desktop demo TarnwickDemo.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SDK libraries link the engine's core beside them in the private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Qt's window-system plugins, without which the demo starts on no desktop.
if(TARNWICK_BUILD_DEMO)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()

set(CPACK_COMPONENTS_ALL runtime development demo)
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Component and SDK libraries")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Headers, CMake package and pkg-config file")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEMO_DISPLAY_NAME "Desktop demo TarnwickDemo")
set(CPACK_COMPONENT_DEMO_DEPENDS runtime)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

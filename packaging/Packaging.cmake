# cmake --install into a prefix, and the Debian package (cpack -G DEB): qvhost and qvserver in bin/,
# the module, its plug-ins and our libraries in lib/qvZTFZRWH, the desktop entry and the icon.
install(TARGETS qvhost qvserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qvZTFZRWH qvCommon qvSkin
                qvdata qvos qvserverlib qvpgstore qvservices qvdataaccess qvservicesui qvreports qvui qvgrid
        LIBRARY DESTINATION ${QV_INSTALL_PKGLIBDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qvztfzrwh.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qvztfzrwh.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qvhost.ini.example DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qvztfzrwh)

set(QV_PACKAGE_MAINTAINER "qvZTFZRWH team <qvztfzrwh@localhost>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvztfzrwh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Account-set responsible-person maintenance (账套负责人维护)")
set(CPACK_PACKAGE_CONTACT "${QV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Packaging does not build: the build comes first (./test, ./run or cmake --build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The libraries' packages from what the binaries link; our own libraries are in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
# Not linked, but needed: the window system's platform plug-in, and a face with the Chinese text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
include(CPack)

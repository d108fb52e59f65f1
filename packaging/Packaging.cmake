# cmake --install into a prefix, and the Debian package (cpack -G DEB): qvhost and qvserver in bin/,
# the module, its plug-ins and our libraries in lib/qvZTFZRWH, the desktop entry and the icon.
install(TARGETS qvhost qvserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qvZTFZRWH qvCommon qvSkin
                qvdata qvos qvserverlib qvpgstore qvservices qvdataaccess qvservicesui qvreports qvui qvgrid
        LIBRARY DESTINATION ${QV_INSTALL_PKGLIBDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qvztfzrwh.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qvztfzrwh.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The team's settings, a conffile of the package: /etc/qvZTFZRWH/ in the package (and a prefix
# of /usr), <prefix>/etc/qvZTFZRWH/ for any other prefix, so an install into a prefix leaves /etc alone.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(_qv_etc /etc/qvZTFZRWH)
  else()
    set(_qv_etc \${CMAKE_INSTALL_PREFIX}/etc/qvZTFZRWH)
  endif()
  file(INSTALL ${CMAKE_CURRENT_LIST_DIR}/qvhost.ini DESTINATION \${_qv_etc}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

# The maintainer: DEBFULLNAME and DEBEMAIL as Debian's tools take them, else the identity git
# commits under in this tree. A build folder that still holds the former placeholder drops it.
if(QV_PACKAGE_MAINTAINER MATCHES "@localhost>$")
  unset(QV_PACKAGE_MAINTAINER CACHE)
endif()
set(_qv_maintainer "")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(_qv_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.name WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE _qv_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.email WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE _qv_mail OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_qv_name AND _qv_mail)
      set(_qv_maintainer "${_qv_name} <${_qv_mail}>")
    endif()
  endif()
endif()
set(QV_PACKAGE_MAINTAINER "${_qv_maintainer}" CACHE STRING
    "Maintainer field of the Debian package and its changelog: Name <mail address>")
if(NOT QV_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^@<> ]+@[^@<> ]+\\.[^@<> ]+>$")
  message(WARNING "QV_PACKAGE_MAINTAINER is '${QV_PACKAGE_MAINTAINER}': the Debian package needs "
                  "'Name <mail address>' (set DEBFULLNAME and DEBEMAIL, or -DQV_PACKAGE_MAINTAINER=...)")
endif()

# What Debian wants beside the programs: the licence, the changelog and the manual pages, the
# last two compressed as dh_installchangelogs and dh_installman would.
set(QV_VERSION ${PROJECT_VERSION})
set(_qv_doc ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${_qv_doc}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/man/qvhost.1 ${_qv_doc}/qvhost.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/man/qvserver.1 ${_qv_doc}/qvserver.1 @ONLY)
set(_qv_gz "")
foreach(_f changelog qvhost.1 qvserver.1)
  add_custom_command(OUTPUT ${_qv_doc}/${_f}.gz
                     COMMAND gzip -9nkf ${_qv_doc}/${_f}
                     DEPENDS ${_qv_doc}/${_f} VERBATIM)
  list(APPEND _qv_gz ${_qv_doc}/${_f}.gz)
endforeach()
add_custom_target(qvpackagedocs ALL DEPENDS ${_qv_gz})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${_qv_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qvztfzrwh)
# Lintian's notes that do not apply, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME qvztfzrwh)
install(FILES ${_qv_doc}/qvhost.1.gz ${_qv_doc}/qvserver.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvztfzrwh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "account-set responsible-person maintenance (账套负责人维护)")
set(CPACK_PACKAGE_DESCRIPTION "Records which user is responsible for each account set of a
fund-accounting store: a window (qvhost) to list, add, change, hand over and
remove the assignments, with their history, export to a spreadsheet and
printing, and a command-line tool (qvserver) to create a store, add account
sets, users and rights, and import or hand over assignments in one batch.
The store is an SQLite file or a PostgreSQL database shared by an office.")
set(CPACK_PACKAGE_CONTACT "${QV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped programs and libraries; their debug symbols go into a -dbgsym package of their own
# (CPack's own stripping would strip them before they could be kept).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/objcopy-strip.sh)
# Packaging does not build: the build comes first (./test, ./run or cmake --build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The libraries' packages from what the binaries link; our own libraries are in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
# Not linked, but needed: the window system's platform plug-in, Qt's Chinese translations (the
# file and print dialogs), and the face that keeps a printed PDF's Chinese text searchable.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
file(WRITE ${_qv_doc}/conffiles "/etc/qvZTFZRWH/qvhost.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_qv_doc}/conffiles)
include(CPack)

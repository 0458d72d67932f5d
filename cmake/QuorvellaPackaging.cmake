# Installing like a Linux program and the Debian package.
#
#   bin/quorvella, bin/qvr                 the programs
#   lib/quorvella/libwnaspi32.so           the virtual recorder, found through the programs' run path
#   share/applications, share/mime, share/icons/hicolor, share/man/man1
#   share/quorvella/guide/index.html       the user guide
#
# An installed program keeps its configuration and work folders in the XDG data
# folder (it recognises the installed layout by its private library folder).
include(GNUInstallDirs)

set(QVR_PRIVATE_LIBDIR lib/quorvella)

foreach(program quorvella qvr)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${QVR_PRIVATE_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS wnaspi32 LIBRARY DESTINATION ${QVR_PRIVATE_LIBDIR} NAMELINK_SKIP)

set(QVR_DESKTOP ${PROJECT_SOURCE_DIR}/resources/desktop)
set(QVR_ICONS ${PROJECT_SOURCE_DIR}/resources/icons)
install(FILES ${QVR_DESKTOP}/quorvella.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QVR_DESKTOP}/quorvella-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME quorvella.xml)
foreach(size 16 32 48 64 128 256)
  install(FILES ${QVR_ICONS}/quorvella-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quorvella.png)
endforeach()
install(FILES ${QVR_ICONS}/quorvella.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QVR_ICONS}/application-x-quorvella-project.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)

# The user guide F1 opens, made from docs/user-guide.md.
if(TARGET quorvella_guide)
  install(FILES ${QVR_GUIDE_HTML} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvella/guide)
endif()

# Manual pages, compressed as Debian expects.
foreach(page qvr.1 quorvella.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  file(ARCHIVE_CREATE OUTPUT ${packed} PATHS ${source} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvella)
set(CPACK_PACKAGE_CONTACT "Quorvella developers <quorvella@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Disc burner for data discs, ISO images and audio CDs")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvella gathers files and folders into a compilation and writes it as an ISO 9660/Joliet data disc or image, burns ISO images and audio CDs, erases rewritable discs and verifies what it wrote. The qvr tool does the same from scripts. A virtual recorder lets you practise without an optical drive.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; these are used
# without being linked: Qt's platform plugins, the MIME and icon databases.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, shared-mime-info, hicolor-icon-theme")
# The Chinese, Japanese and Korean translations need a CJK font; Debian's
# default fonts cover Latin, Greek, Cyrillic, Arabic and Hebrew. Qt's own
# translations give its buttons and standard windows the chosen language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd, fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)

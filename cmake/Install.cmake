# What `cmake --install` puts where, and the Debian package CPack makes from the same rules.
#
#   bin/                                 orvel, orvelctl, vizivuv-sim
#   lib/orvel/                           libRyHook.so (found by orvel through its RUNPATH)
#   share/applications/                  orvel.desktop
#   share/icons/hicolor/<n>x<n>/apps/    orvel.png in the theme's sizes, made at build time
#   share/man/man1/                      orvel.1.gz, orvelctl.1.gz, vizivuv-sim.1.gz
#   share/bash-completion/completions/   orvelctl
#   share/doc/orvel/                     README.md and the user guide
#
# The help panels are compiled into the program and need no files of their own.

include(GNUInstallDirs)
# The documents go under the package's name, not under the project's spelling of it.
set(ORVEL_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/orvel")

set(ORVEL_HOOK_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/orvel")
# Relative to the program, so that the installed tree can be moved (a package unpacked anywhere
# finds its hook library as well).
file(RELATIVE_PATH orvel_hook_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_LIBDIR}/orvel")

install(TARGETS orvelctl vizivuv-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS RyHook LIBRARY DESTINATION ${ORVEL_HOOK_INSTALL_DIR})

# Manual pages: written in roff once, compressed at build time as the distribution wants them.
set(orvel_man_pages orvelctl vizivuv-sim)
if(ORVEL_BUILD_UI)
  list(APPEND orvel_man_pages orvel)
endif()
find_program(ORVEL_GZIP gzip REQUIRED)
set(orvel_man_outputs "")
foreach(page IN LISTS orvel_man_pages)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  set(output ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${ORVEL_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND orvel_man_outputs ${output})
endforeach()
add_custom_target(orvel_man_pages ALL DEPENDS ${orvel_man_outputs})
install(FILES ${orvel_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/completion/orvelctl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ORVEL_DOC_DIR})
# The pictures' own note is for whoever renews them, not for the reader.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${ORVEL_DOC_DIR}/handbuch
        PATTERN images/README.md EXCLUDE)

if(ORVEL_BUILD_UI)
  set_target_properties(orvel PROPERTIES INSTALL_RPATH "$ORIGIN/${orvel_hook_from_bin}")
  install(TARGETS orvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The theme's icons are scaled from the icon built into the program, so there is one picture.
  add_executable(orvel-icon-sizes packaging/IconSizes.cpp)
  target_link_libraries(orvel-icon-sizes PRIVATE orvel_options Qt6::Gui)
  set(ORVEL_ICON_SIZES 16 22 24 32 48 64 128)
  set(orvel_icon_source ${PROJECT_SOURCE_DIR}/src/resources/icons/orvel.png)
  set(orvel_icon_outputs "")
  foreach(size IN LISTS ORVEL_ICON_SIZES)
    list(APPEND orvel_icon_outputs ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/orvel.png)
  endforeach()
  add_custom_command(OUTPUT ${orvel_icon_outputs}
    COMMAND orvel-icon-sizes ${orvel_icon_source} ${PROJECT_BINARY_DIR}/icons/hicolor
            ${ORVEL_ICON_SIZES}
    DEPENDS orvel-icon-sizes ${orvel_icon_source}
    COMMENT "Scaling the program's icon for the icon theme"
    VERBATIM)
  add_custom_target(orvel_icons ALL DEPENDS ${orvel_icon_outputs})
  install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# The Debian package: scripts/package.sh makes build/normal/orvel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvel maintainers <maintainers@orvel.invalid>"
    CACHE STRING "The package's maintainer, as Debian writes it")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ISDN-Telefonanlagen VIZIVUV 180/181/182 einrichten und auswerten")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvel liest und schreibt die Konfiguration, die Kurzwahl und die Teilnehmerdaten der\n\
ISDN-Telefonanlagen VIZIVUV 180/181/182 (DEVUZI IS-1, IS-2, IS-3) über eine serielle\n\
Schnittstelle, liest die Gebühren- und Anrufspeicher, zeichnet den Gebührenausdruck auf\n\
und wertet die Gespräche aus. Dazu gehören das Programm orvel für den Desktop, das\n\
Befehlszeilenwerkzeug orvelctl und die simulierte Anlage vizivuv-sim zum Ausprobieren.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The libraries the programs link are found by dpkg-shlibdeps; the Qt platform plugins come
# with the Qt GUI library it finds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# German texts of Qt's own dialogs, and the typefaces the program's fonts map to.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)

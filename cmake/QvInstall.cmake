# `cmake --install` lays out a normal Linux installation under the prefix:
#   bin/quorvia
#   lib/quorvia/QVFiacct.so, lib/quorvia/libqvdb.so
#   share/quorvia/scripts/            the numbered SQL scripts
#   share/applications/quorvia.desktop, share/icons/hicolor/scalable/apps/quorvia.svg
#   share/doc/quorvia/README.md
# quorvia looks for its plug-in and scripts there when none lie beside it
# (host/app/InstallLayout.h).  Every binary finds its libraries relative to
# itself ($ORIGIN); no run path names the build folder.  `cpack` in the build
# folder makes the Debian package of that layout under /usr.
set(QV_INSTALL_LIBDIR lib/quorvia)
set(QV_INSTALL_DATADIR share/quorvia)

# Built with the run paths they are installed with: beside quorvia in the
# build folder, lib/quorvia in an installation.  (A run path rewritten at
# install time would be padded in the build folder with empty entries, which
# the loader reads as the current folder.)
set_target_properties(quorvia PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/../${QV_INSTALL_LIBDIR}"
                                         BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(QVFiacct qvdb PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS quorvia RUNTIME DESTINATION bin)
install(TARGETS QVFiacct qvdb LIBRARY DESTINATION ${QV_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/scripts/ DESTINATION ${QV_INSTALL_DATADIR}/scripts
        PATTERN README.md EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/host/resources/quorvia.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/host/resources/quorvia.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/quorvia)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvia)
set(CPACK_PACKAGE_VENDOR "Qv.Fiacct")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quorvia with the finance module of a hospital information system")
set(CPACK_PACKAGE_DESCRIPTION
    "Bill stock, cashier remittance and receivables (the QVFiacct plug-in) in the quorvia host, on an embedded SQLite database or a shared PostgreSQL server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Qv.Fiacct developers")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
# The linked libraries come from dpkg-shlibdeps; Qt's database drivers and
# platform plug-ins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
include(CPack)

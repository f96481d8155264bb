# Install rules, manual pages and the Debian package.
#
#   cmake --install build [--prefix DIR]    (make install PREFIX=DIR)
#   cpack -G DEB in build                   (make package)
#
# <prefix>/bin               varnix, varnix-segment
# <prefix>/lib/varnix        the plug-in folders Libraries and Plugins, where
#                            an installed varnix looks (src/app/PluginFolders)
# <prefix>/share             desktop entry, AppStream metainfo, hicolor icons,
#                            manual pages

set(VARNIX_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

install(TARGETS varnix varnix-segment RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY DESTINATION ${VARNIX_INSTALL_PLUGINDIR}/Libraries)
install(DIRECTORY DESTINATION ${VARNIX_INSTALL_PLUGINDIR}/Plugins)

install(FILES ${VARNIX_DATA_DIR}/varnix.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VARNIX_DATA_DIR}/com.tarnwellsoftware.varnix.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Drawn by scripts/draw-icons.py.
foreach(size 32x32 256x256)
    install(FILES ${VARNIX_DATA_DIR}/icons/hicolor/${size}/apps/varnix.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# The manual pages are made by help2man from each executable's own --help
# and --version, the same option table the executables print, so the two
# cannot drift apart. The window's executable answers both without a
# display. A sanitizer build runs them with its runtime options.
option(VARNIX_MAN_PAGES "Generate and install the manual pages (needs help2man)" ON)
if(VARNIX_MAN_PAGES)
    find_program(VARNIX_HELP2MAN help2man)
    find_program(VARNIX_GZIP gzip)
    if(NOT VARNIX_HELP2MAN OR NOT VARNIX_GZIP)
        message(FATAL_ERROR "The manual pages need help2man and gzip: "
            "scripts/install-deps.sh installs them; -DVARNIX_MAN_PAGES=OFF builds without.")
    endif()
    set(VARNIX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
    set(man_pages)
    foreach(program varnix varnix-segment)
        if(program STREQUAL "varnix")
            set(summary "segment gray-scale images into classes with EM/MPM, in a window")
        else()
            set(summary "segment gray-scale images into classes with EM/MPM, in batch")
        endif()
        set(page ${VARNIX_MAN_DIR}/${program}.1)
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNIX_MAN_DIR}
            COMMAND ${CMAKE_COMMAND} -E env ${VARNIX_TEST_ENVIRONMENT}
                    ${VARNIX_HELP2MAN} --no-info --section=1 --name=${summary}
                    --include=${VARNIX_DATA_DIR}/man/${program}.h2m
                    --output=${page} $<TARGET_FILE:${program}>
            COMMAND ${VARNIX_GZIP} -n -9 -f ${page}
            DEPENDS ${program} ${VARNIX_DATA_DIR}/man/${program}.h2m
            COMMENT "Generating the manual page ${program}(1)"
            VERBATIM)
        list(APPEND man_pages ${page}.gz)
    endforeach()
    add_custom_target(varnix_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package: varnix_<version>_<arch>.deb. dpkg-shlibdeps (dpkg-dev)
# finds the libraries' packages; the Qt plug-ins that the window loads at run
# time (the display platforms, the TIFF reader) are not linked, so they are
# named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnix)
set(CPACK_PACKAGE_VENDOR "Tarnwell Software")
set(CPACK_PACKAGE_CONTACT "Tarnwell Software <varnix@tarnwellsoftware.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "segment gray-scale images into a few classes with the EM/MPM method")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Varnix segments gray-scale images, micrographs above all, into a few classes\n"
    "with the EM/MPM method. The window tunes the parameters on one image;\n"
    "varnix-segment runs the same segmentation in batch, with the same results\n"
    "bit for bit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
if(VARNIX_PYTHON_BUILT)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${VARNIX_PYTHON_DEBIAN_DEPENDS}")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

# The tests install into this DESTDIR with the prefix /usr/local
# (tests/install, and tst_startup runs a copy of that tree).
set(VARNIX_TEST_INSTALL_ROOT ${CMAKE_BINARY_DIR}/tests/install-root)
set(VARNIX_TEST_INSTALL_PREFIX /usr/local)
set(VARNIX_TEST_INSTALLED_PREFIX ${VARNIX_TEST_INSTALL_ROOT}${VARNIX_TEST_INSTALL_PREFIX})

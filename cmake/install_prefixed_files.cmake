# Run at install time (install(CODE) includes it): the files that name
# installed paths, the manual pages and the desktop entry, are configured for
# the prefix they are installed under, so that `cmake --install --prefix DIR`
# and the Debian package (/usr) each name their own. The manual pages are
# compressed as Debian ships them (gzip -9n: no name or time in the header, so
# the same page gives the same bytes).
#
# Set by the caller: ORBSHADE_SOURCE_DIR, ORBSHADE_WORK_DIR (a folder of the
# build), ORBSHADE_BINDIR, ORBSHADE_DATADIR and ORBSHADE_MANDIR (as
# GNUInstallDirs gives them, relative to the prefix or absolute), and
# ORBSHADE_UNIX_DESKTOP (compressed pages, a desktop entry and the changelog,
# with ORBSHADE_DOCDIR, ORBSHADE_VERSION and ORBSHADE_PACKAGE_MAINTAINER).

foreach(dir BINDIR DATADIR MANDIR DOCDIR)
    if(IS_ABSOLUTE "${ORBSHADE_${dir}}")
        set(CMAKE_INSTALL_FULL_${dir} "${ORBSHADE_${dir}}")
    else()
        set(CMAKE_INSTALL_FULL_${dir} "${CMAKE_INSTALL_PREFIX}/${ORBSHADE_${dir}}")
    endif()
endforeach()

file(MAKE_DIRECTORY "${ORBSHADE_WORK_DIR}")
set(pages "")
foreach(page orbshade.1 orbshade-render.1)
    configure_file("${ORBSHADE_SOURCE_DIR}/docs/man/${page}" "${ORBSHADE_WORK_DIR}/${page}" @ONLY)
    if(ORBSHADE_UNIX_DESKTOP)
        execute_process(COMMAND gzip -9nc "${ORBSHADE_WORK_DIR}/${page}"
                        OUTPUT_FILE "${ORBSHADE_WORK_DIR}/${page}.gz" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "gzip could not compress ${page}: ${status}")
        endif()
        list(APPEND pages "${ORBSHADE_WORK_DIR}/${page}.gz")
    else()
        list(APPEND pages "${ORBSHADE_WORK_DIR}/${page}")
    endif()
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_MANDIR}/man1" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES ${pages})

if(ORBSHADE_UNIX_DESKTOP)
    configure_file("${ORBSHADE_SOURCE_DIR}/docs/orbshade.desktop"
                   "${ORBSHADE_WORK_DIR}/orbshade.desktop" @ONLY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_DATADIR}/applications" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES "${ORBSHADE_WORK_DIR}/orbshade.desktop")
endif()

# The changelog, in Debian's form and compressed as Debian ships it.
if(ORBSHADE_UNIX_DESKTOP)
    configure_file("${ORBSHADE_SOURCE_DIR}/docs/changelog" "${ORBSHADE_WORK_DIR}/changelog" @ONLY)
    execute_process(COMMAND gzip -9nc "${ORBSHADE_WORK_DIR}/changelog"
                    OUTPUT_FILE "${ORBSHADE_WORK_DIR}/changelog.gz" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress the changelog: ${status}")
    endif()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES "${ORBSHADE_WORK_DIR}/changelog.gz")
endif()

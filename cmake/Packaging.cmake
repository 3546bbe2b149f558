# The Debian package: `cpack -G DEB` in the build folder (after a build) makes
# quillory_VERSION_ARCH.deb, installing to /usr what the install rules name:
# the programs, the desktop entry, the MIME type and the icon, the manual, the
# templates, card designs and label sheets, and the Debian files below.
#
# Its dependencies are Debian's own packages: dpkg-shlibdeps finds those of the
# libraries the programs link, and the list below adds what Qt loads at run
# time without linking it. The desktop and MIME databases are brought up to date
# by the triggers of desktop-file-utils and shared-mime-info when the files
# arrive or go, so the package has no maintainer scripts and dpkg -r leaves
# nothing behind.

# Man pages, the changelog and the copyright file, as Debian's policy keeps
# them: pages and changelog compressed with gzip -9n (no name, no time stamp,
# so that two builds give the same bytes).
find_program(QUILLORY_GZIP gzip REQUIRED)
set(QUILLORY_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(QUILLORY_PACKAGING_FILES)
function(quillory_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${QUILLORY_GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  set(QUILLORY_PACKAGING_FILES ${QUILLORY_PACKAGING_FILES} ${output} PARENT_SCOPE)
endfunction()

file(GLOB QUILLORY_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/*.1)
set(QUILLORY_MAN_GZ)
foreach(page ${QUILLORY_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  quillory_gzip(${page} ${QUILLORY_PACKAGING_OUT}/${name}.gz)
  list(APPEND QUILLORY_MAN_GZ ${QUILLORY_PACKAGING_OUT}/${name}.gz)
endforeach()

# The changelog's newest entry names the package's version: a version raised in
# project() without an entry would ship a changelog that tells of another.
set(QUILLORY_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${QUILLORY_CHANGELOG} QUILLORY_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUILLORY_CHANGELOG_TOP MATCHES "^quillory \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${QUILLORY_CHANGELOG_TOP}\": "
                      "add an entry for version ${PROJECT_VERSION}")
endif()
quillory_gzip(${QUILLORY_CHANGELOG} ${QUILLORY_PACKAGING_OUT}/changelog.gz)
add_custom_target(quillory_packaging_files ALL DEPENDS ${QUILLORY_PACKAGING_FILES})

install(FILES ${QUILLORY_MAN_GZ} DESTINATION share/man/man1)
install(FILES ${QUILLORY_PACKAGING_OUT}/changelog.gz packaging/copyright DESTINATION share/doc/quillory)

set(QUILLORY_PACKAGE_MAINTAINER "Quillory developers <quillory@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VENDOR Quillory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "card-style personal database with a Japanese interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillory keeps addresses, collections, picture albums and notes in one
table and shows the current record as a card of live fields beside a list
of every record. Query sheets pick records by conditions, card designs
print as labels and postcards, and tally graphs and statistics summarise a
table. Data comes in from Access, Excel, Lotus 1-2-3, dBASE, Paradox, HTML,
CSV and Word tables.
.
The package holds the desktop program, the command-line tool quillory-cli,
the manual in Japanese, and the templates, card designs and label sheets
that come with the program.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLORY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt, not linked: the picture formats beyond PNG, JPEG and GIF that
# albums and pictures on cards show (TIFF, WebP, ...), and Qt's own Japanese
# texts (qtbase_ja.qm, read from Qt's translations folder: ui/shell/Translations).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, qt6-translations-l10n")
# Without a Japanese font every Japanese text is a row of boxes; links and the
# manual open through xdg-open. Word's .doc files are read through LibreOffice.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont | fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer-nogui")
include(CPack)

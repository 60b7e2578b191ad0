# What `cmake --install` puts where a Linux desktop looks for it (the program comes from
# src/), and the Debian package CPack makes of the same files.

set(KORVO_METAINFO_ID io.github.korvo.korvo)
set(korvo_resources ${PROJECT_SOURCE_DIR}/resources)

configure_file(${korvo_resources}/${KORVO_METAINFO_ID}.metainfo.xml
    ${CMAKE_BINARY_DIR}/${KORVO_METAINFO_ID}.metainfo.xml @ONLY)
configure_file(${korvo_resources}/korvo.1 ${CMAKE_BINARY_DIR}/korvo.1 @ONLY)
# Manual pages are installed compressed, as Debian keeps them.
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/korvo.1.gz
    COMMAND gzip -9 -n -f -k korvo.1
    DEPENDS ${CMAKE_BINARY_DIR}/korvo.1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
add_custom_target(korvo_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/korvo.1.gz)

install(FILES ${korvo_resources}/korvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${korvo_resources}/korvo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/${KORVO_METAINFO_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/korvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The .deb: the libraries the program links come from dpkg-shlibdeps; what it loads or starts
# while it runs is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "read text aloud and turn it into audio files with subtitles")
set(CPACK_PACKAGE_DESCRIPTION
    "KORVO is a text-to-speech program with a Simplified Chinese and English
interface. It reads text (TXT, Word, PDF, EPUB) aloud with the spoken
sentence highlighted, turns it into WAV or MP3 files with timed LRC, SMI,
SRT or WebVTT subtitles, read by one voice or by two voices for bilingual
text, records from the sound card and drills vocabulary from a spreadsheet
word list.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KORVO developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# espeak-ng and flite are opened while the program runs, not linked; the windows need Qt's
# platform plugins, the Chinese interface a CJK font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libespeak-ng1, espeak-ng-data, libflite1, qt6-qpa-plugins, fonts-noto-cjk")
# PDF files, MP3 files, Word documents and the vocabulary trainer, and Qt's own dialogs in
# Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "poppler-utils, lame, libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, qt6-translations-l10n")
include(CPack)

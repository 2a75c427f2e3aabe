# Installation and the Debian package. The programs look for their data files beside their
# executable, so executables and data files go together into lib/zelkarion; bin holds links to
# the programs, and each window program has a desktop entry and an icon.
include(GNUInstallDirs)
set(ZELK_INSTALL_PRIVATE lib/zelkarion)
set(ZELK_PROGRAMS zelk_gui tarskel_gui zelk_batch tarskel_batch zelk_record)

install(TARGETS ${ZELK_PROGRAMS} RUNTIME DESTINATION ${ZELK_INSTALL_PRIVATE})
# zelk_batch loads its picture renderer from beside itself.
install(TARGETS zelk_batch_pictures LIBRARY DESTINATION ${ZELK_INSTALL_PRIVATE})
install(FILES ${ZELK_SHIPPED_PATHS} DESTINATION ${ZELK_INSTALL_PRIVATE})
foreach(program IN LISTS ZELK_PROGRAMS)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${program}\")
    file(CREATE_LINK ../${ZELK_INSTALL_PRIVATE}/${program} \"\${bin}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${program} -> ../${ZELK_INSTALL_PRIVATE}/${program}\")")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/zelkarion.desktop ${PROJECT_SOURCE_DIR}/packaging/tarskel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/zelkarion.svg ${PROJECT_SOURCE_DIR}/packaging/tarskel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Python package goes where the system's Python finds Debian's packages; it finds the
# shipped files in the programs' folder.
if(TARGET zelkarion_python)
  set(ZELK_PYTHON_INSTALL lib/python3/dist-packages/zelkarion)
  install(TARGETS _core LIBRARY DESTINATION ${ZELK_PYTHON_INSTALL})
  install(FILES ${ZELK_PYTHON_SOURCES} DESTINATION ${ZELK_PYTHON_INSTALL})
  install(CODE "
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZELK_PYTHON_INSTALL}/_location.py\"
         \"# Written at installation: the folder of the files shipped beside the programs.\\nDATA_DIR = \\\"\${CMAKE_INSTALL_PREFIX}/${ZELK_INSTALL_PRIVATE}\\\"\\n\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZELK_PYTHON_INSTALL}/_location.py\")")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= 3.11), python3-numpy")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkarion)
set(CPACK_PACKAGE_VENDOR "ZELKARION and TARSKEL developers")
set(CPACK_PACKAGE_CONTACT "ZELKARION and TARSKEL developers <maintainers@zelkarion.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shear-building earthquake simulator and response spectra, for teaching")
set(CPACK_PACKAGE_DESCRIPTION
    "zelk_gui simulates a shear building under earthquake, harmonic or free-vibration loading, with tuned mass dampers and active control; tarskel_gui computes earthquake response spectra. zelk_batch, tarskel_batch and zelk_record work without a display; the Python package zelkarion gives their computations as functions on numpy arrays.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zelkarion)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

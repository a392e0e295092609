# What an installation holds beyond the two libraries (whose rules sit beside them): relocatable
# pkg-config files, CMake package version files, the virtual printer, the printer profiles and the Python
# package; and the packages cpack makes of it (a .deb on Linux, a .zip of the Windows build).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# pkg-config files that find their prefix from where they lie (${pcfiledir}), so that one installed with
# --prefix, staged with DESTDIR or unpacked from the .deb into any root points at its own headers.
function(ravo_install_pkgconfig template name)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(PC_PREFIX "\${pcfiledir}/${up}")
    set(PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
  else()
    set(PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  configure_file(${template} ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# A version file beside each CMake package: find_package(RavoPrinterDll 0.1) and find_package(ravo 0.2).
# A later minor version only adds (the DLL's export table never changes), so any earlier one is met.
function(ravo_install_package_version package)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/cmake/${package}ConfigVersion.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
endfunction()

install(FILES ${PROJECT_SOURCE_DIR}/src/api/profiles.tbl DESTINATION ${CMAKE_INSTALL_DATADIR}/ravo)

if(NOT WIN32)
  ravo_install_pkgconfig(${PROJECT_SOURCE_DIR}/src/RavoPrinterDll.pc.in RavoPrinterDll)
  ravo_install_pkgconfig(${PROJECT_SOURCE_DIR}/src/api/ravo.pc.in ravo)
  ravo_install_package_version(RavoPrinterDll)
  ravo_install_package_version(ravo)
  install(TARGETS ravo-virtual-printer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The Python package where Debian's python3 looks for the packages of /usr, with the way from it to
  # the installation's libravo.
  set(RAVO_INSTALL_PYTHONDIR "lib/python3/dist-packages" CACHE STRING
      "Where the ravo Python package is installed, under the prefix")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(library_dir "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH library_dir "/prefix/${RAVO_INSTALL_PYTHONDIR}/ravo" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/python/_installed.py
       "# Written by the install step: libravo's directory, from this package's.\nLIBRARY_DIR = \"${library_dir}\"\n")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/ravo DESTINATION ${RAVO_INSTALL_PYTHONDIR}
          PATTERN __pycache__ EXCLUDE)
  install(FILES ${CMAKE_BINARY_DIR}/python/_installed.py DESTINATION ${RAVO_INSTALL_PYTHONDIR}/ravo)
endif()

set(CPACK_PACKAGE_NAME ravoprinterdll)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}: libraries, headers, virtual printer, tools")
set(CPACK_PACKAGE_CONTACT "RavoPrinterDll maintainers <maintainers@users.noreply.example>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # Depends: from the shared libraries the programs and libraries link (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # The virtual printer's fonts, the interpreter of the Python package, and CUPS for the driver.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-wqy-zenhei, fonts-unifont, python3, cups")
endif()
include(CPack)

# What users install without building: `cmake --build build --target package`
# (or cpack in build/) makes, from what `cmake --install` installs
# (install_rules.cmake), with the version of project():
#   build/labelmex-VERSION-Linux-ARCH.tar.gz   unpack anywhere: every path
#                                              the programs use is relative
#                                              to their own file
#   build/labelmex_VERSION-1_DEBARCH.deb       the same under /usr, with the
#                                              libraries it loads declared
# The Python package is the wheel's (setup.py), not these: its extension
# belongs to one Python version and numpy, which a package for the command
# should not tie its users to.
set(CPACK_PACKAGE_NAME labelmex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair and grow label images: MATLAB/Octave plug-ins and a command")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Two plug-ins (MEX modules) for label images, 2-D integer rasters in which 0 is background: fragment_merge_mex "
    "repairs labels split into several 4-connected pieces, marker_flood_mex grows marker labels through a mask. "
    "The labelmex command runs them on TIFF, PNG and .mat files without MATLAB or Octave, and a Snakemake workflow "
    "runs the command over folders of images.")
if(LABELMEX_OCTAVE)
  string(APPEND CPACK_PACKAGE_DESCRIPTION " For GNU Octave: the plug-ins built for it with their help files, and "
                                          "the Octave package for pkg install.")
endif()
set(LABELMEX_PACKAGE_CONTACT "labelmex maintainers <maintainers@users.noreply.c-seed-5df2dc4c.example>"
    CACHE STRING "Maintainer named in the .deb")
set(CPACK_PACKAGE_CONTACT ${LABELMEX_PACKAGE_CONTACT})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/COPYING)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The build keeps its debug information; what users install does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR TGZ)
find_program(LABELMEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LABELMEX_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
endif()
add_feature_info(".deb package" LABELMEX_DPKG_SHLIBDEPS
                 "cpack makes a .deb beside the .tar.gz (needs dpkg-shlibdeps, Debian: dpkg-dev)")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# What the command and the plug-ins link (libtiff, libpng, matio, zlib,
# libxml2, the C++ runtime), found by dpkg-shlibdeps; our own host libraries lie in the
# package. The Octave plug-ins link nothing of Octave's (the host resolves
# their calls when it loads them), so what Octave users need is only
# suggested: Octave and its image package (bwlabel) for the plug-ins,
# octave-dev as well to pkg install the Octave package, which compiles them;
# Snakemake for the workflow.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "octave (>= 7), octave-image, octave-dev, snakemake")

include(CPack)

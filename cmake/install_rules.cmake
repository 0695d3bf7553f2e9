# What `cmake --install build --prefix P` puts where (each with the option
# that builds it):
#   P/bin/labelmex                      the command
#   P/lib/labelmex/                     the embedded host's libraries
#   P/lib/labelmex/plugins/             the plug-ins the command loads
#   P/lib/labelmex/octave/              the Octave plug-ins with their help
#                                       files, the wrappers and labelmex.m
#                                       (addpath this folder)
#   P/share/labelmex/                   the Octave package for pkg install,
#                                       and the Snakemake workflow (which
#                                       runs the command)
#   P/share/doc/labelmex/               the README with its pictures, the
#                                       licence
# Every path the programs use is relative to their own file ($ORIGIN), so
# the prefix can be moved or copied whole.
include(GNUInstallDirs)
# lib/labelmex whatever GNUInstallDirs picks for the system's own libraries
# (lib/x86_64-linux-gnu for a prefix of /usr on Debian, lib64 elsewhere):
# the command looks for its plug-ins in ../lib/labelmex/plugins.
set(LABELMEX_INSTALL_LIBDIR lib/labelmex)
set(LABELMEX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/labelmex)

set_target_properties(mx mex embedded_host PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(marker_flood_mex fragment_merge_mex PROPERTIES INSTALL_RPATH "$ORIGIN/..")

install(TARGETS mx mex embedded_host LIBRARY DESTINATION ${LABELMEX_INSTALL_LIBDIR})
install(TARGETS marker_flood_mex fragment_merge_mex LIBRARY DESTINATION ${LABELMEX_INSTALL_LIBDIR}/plugins)

if(LABELMEX_OCTAVE)
  install(FILES ${LABELMEX_OCTAVE_DIR}/marker_flood_mex.mex ${LABELMEX_OCTAVE_DIR}/fragment_merge_mex.mex
          DESTINATION ${LABELMEX_INSTALL_LIBDIR}/octave)
  # The .m files as build/octave holds them, private/ included.
  foreach(f ${LABELMEX_MATLAB_FILES})
    get_filename_component(folder ${f} DIRECTORY)
    install(FILES ${LABELMEX_OCTAVE_DIR}/${f} DESTINATION ${LABELMEX_INSTALL_LIBDIR}/octave/${folder})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/labelmex-${PROJECT_VERSION}.tar.gz DESTINATION ${LABELMEX_INSTALL_DATADIR})
endif()
if(LABELMEX_COMMAND)
  # PREFIX/bin here; in the Python package (python/CMakeLists.txt) labelmex/bin,
  # with the host libraries one folder up.
  set_target_properties(labelmex PROPERTIES INSTALL_RPATH "$ORIGIN/../${LABELMEX_INSTALL_LIBDIR};$ORIGIN/..")
  install(TARGETS labelmex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # With their modes: the Slurm profile's status command must stay executable.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/workflow/ DESTINATION ${LABELMEX_INSTALL_DATADIR}/workflow
          USE_SOURCE_PERMISSIONS PATTERN ".snakemake" EXCLUDE)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/COPYING DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links look for them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

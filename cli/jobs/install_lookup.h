// Where the command finds its plug-ins: beside itself, whether it runs from
// the build tree or from an installed prefix, so that a copied or moved
// prefix keeps working.
#ifndef LABELMEX_CLI_INSTALL_LOOKUP_H
#define LABELMEX_CLI_INSTALL_LOOKUP_H

#include <string>

namespace labelmex::jobs::install_lookup {

// The folder of the running executable (from /proc/self/exe).
std::string executable_dir();

// PREFIX/lib/labelmex/plugins for an installed command (PREFIX/bin/labelmex),
// or build/plugins for the build tree's build/bin/labelmex: the first of
// the two that holds fragment_merge_mex.so; the installed one when neither
// does, so that the error names where an install would have put them.
std::string plugin_dir();

// The reason a plug-in could not be loaded, with what to do about it:
// `given` says the folder came from --plugin-dir.
std::string loading_failure(const std::string& reason, const std::string& dir, bool given);

}  // namespace labelmex::jobs::install_lookup

#endif

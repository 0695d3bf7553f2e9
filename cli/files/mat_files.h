// Variables of MATLAB .mat files (-v6 and -v7) through libmatio, each file
// checked by the container scan first.
#ifndef LABELMEX_CLI_MAT_FILES_H
#define LABELMEX_CLI_MAT_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "file_location.h"
#include "staged_file.h"

namespace labelmex::files {

// The variable `where.variable` of `where.file` (or the file's only one),
// of its own class. A 2-D variable is one page; an M x N x P one is P pages
// when `all_pages` is set and refused otherwise. Char, cell, struct and
// object variables are refused; a sparse one is returned empty, for the
// plug-ins to refuse as they would.
std::vector<embedded_host::array_ptr> read_mat_pages(const file_location& where, uint64_t max_pixels, bool all_pages);

// An M x N x P variable holds P pages of one size: throws file_error
// naming `where`, the first page that differs and both sizes, when they
// are not.
void check_pages_of_one_size(const std::string& where, const std::vector<const mxArray*>& pages);

// Writes the pages (one: M x N; several: M x N x P, all of one size and
// class, else file_error) as the variable `variable`. When `keep_others`,
// the variables of an existing target other than `variable` are carried
// over unchanged, as MATLAB's save -append does; a target that cannot be
// read as a .mat file is then refused rather than replaced. `out` is then
// staged as an append of `variable`, so that its target (a link's) is
// locked while it is read and until the rename.
void write_mat_pages(staged_file& out, const std::string& variable, const std::vector<const mxArray*>& pages,
                     bool keep_others);

}  // namespace labelmex::files

#endif

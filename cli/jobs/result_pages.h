// Results of one input, page by page, on their way to one output file.
#ifndef LABELMEX_CLI_RESULT_PAGES_H
#define LABELMEX_CLI_RESULT_PAGES_H

#include <string>
#include <vector>

#include "embedded_host.h"
#include "file_location.h"
#include "image_metadata.h"
#include "output_types.h"
#include "staged_file.h"

namespace labelmex::jobs {

// Stages `pages` for `where` in the class output_class chooses (for a .mat
// file without a forced class, the plug-in's own class is kept, as a MATLAB
// or Octave caller would get it), with `metadata`, the input's: labels keep
// all of it, distances what does not describe the input's values
// (files::for_new_values).
void stage_result(files::staged_outputs& outputs, const files::file_location& where, result_kind kind,
                  const std::vector<embedded_host::array_ptr>& pages, const std::string& forced,
                  const std::string& variable, const files::image_metadata& metadata);

// Before any plug-in call: when `where` is a .mat file, whose one M x N x P
// variable holds pages of one size, throws file_error naming the first page
// of `input` whose size differs from page 1's.
void check_pages_fit(const files::file_location& where, const files::file_location& input,
                     const std::vector<embedded_host::array_ptr>& pages);

}  // namespace labelmex::jobs

#endif

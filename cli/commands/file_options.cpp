/*
 * Binds the shared options straight to the fields of one job_settings, so the parse fills it and
 * no copying step follows. Each command's constructor passes its own settings_ member, which must
 * stay in place until the parse is over.
 */
#include "file_options.h"

#include <cstdint>

#include "command_line_slips.h"
#include "output_types.h"
#include "pixel_limit.h"

namespace labelmex::commands {

void add_file_options(CLI::App* command, jobs::job_settings& s, bool distances)
{
    // The upper bound is files::default_max_pixels itself, so the option can tighten that limit
    // but not raise it.
    command->add_option("--max-pixels", s.read.max_pixels, "refuse images of more pixels than this")
        ->check(CLI::Range(uint64_t(1), files::default_max_pixels))
        ->capture_default_str();
    command->add_flag("--each-page", s.read.each_page,
                      "treat each page of a multi-page TIFF (or M x N x P .mat variable) as an image of its own; "
                      "the result has as many pages");
    command->add_flag("--as-host", s.as_host,
                      "pass values the int32 conversion changes (NaN, Inf, fractions, beyond int32) to the plug-in "
                      "unchanged, as a MATLAB or Octave call would, instead of refusing them");
    // The check compares whole names exactly, and a near miss is answered with a suggestion.
    command
        ->add_option("--type", s.type, "class of the label output (default: uint16 when every value fits, else int32)")
        ->check(command_line_slips::one_of(jobs::output_class_names()));
    // Both ends are allowed: 1 and 4096 pass, 0 and 4097 are refused.
    command
        ->add_option("--preview-scale", s.preview_scale,
                     "draw previews at 1:N, N a whole number from 1 (every pixel) to 4096 (default: images over 1024 "
                     "pixels a side are reduced by the smallest factor that fits 1024)")
        ->check(CLI::Range(1, 4096))
        ->type_name("N");
    // Fragment-merge passes false, so there --distance-type stays an unknown option.
    if (distances) {
        command
            ->add_option(
                "--distance-type", s.distance_type,
                "class of the distance output (default: single when every finite value is below 2^24, else double)")
            ->check(command_line_slips::one_of(jobs::output_class_names()));
    }
}

}  // namespace labelmex::commands

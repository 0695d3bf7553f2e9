// The element class results are written in. The plug-ins return int32
// labels and double distances; many readers do not take those from an
// image file (Octave's imread turns an int32 TIFF into uint16 zeros,
// ImageJ has no int32 type), so image files get the narrowest common class
// that holds every value exactly, and --type or --distance-type forces one.
#ifndef LABELMEX_CLI_OUTPUT_TYPES_H
#define LABELMEX_CLI_OUTPUT_TYPES_H

#include <string>
#include <vector>

#include "embedded_host.h"

namespace labelmex::jobs {

enum class result_kind { labels, distances };

// The classes --type and --distance-type accept: uint8, int8, uint16,
// int16, uint32, int32, single, double.
const std::vector<std::string>& output_class_names();

// The class for pages written to an image file: the forced class when one
// is named; else labels as uint16 when every value is 0..65535 and int32
// otherwise, distances as single when every finite value is below 2^24
// (so exact) and double otherwise, Inf and NaN kept.
mxClassID output_class(result_kind kind, const std::vector<const mxArray*>& pages, const std::string& forced);

// `a` converted to `class_id`; throws files::file_error naming
// `where` when a value would change (a fraction, Inf or NaN in an integer
// class, a value out of range, a double that single rounds).
embedded_host::array_ptr converted(const std::string& where, const mxArray* a, mxClassID class_id);

}  // namespace labelmex::jobs

#endif

// The files the differential test exchanges with Octave. Little-endian:
//   case:    "LMXC", function (0 marker_flood_mex, 1 fragment_merge_mex),
//            nlhs, nargs, then nargs arrays
//   results: "LMXR", status (0 ok, 1 error), then on success nlhs arrays,
//            on error the message's length and bytes
//   array:   class id, rows, columns (uint32 each), then the elements,
//            column-major, in the class's own type (logical as bytes)
#ifndef LABELMEX_TESTS_DIFFERENTIAL_CASE_FILES_H
#define LABELMEX_TESTS_DIFFERENTIAL_CASE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"

namespace differential {

struct test_case {
    uint32_t function = 0;
    uint32_t nlhs = 1;
    std::vector<embedded_host::array_ptr> args;
};

struct results {
    bool failed = false;
    std::string message;
    std::vector<embedded_host::array_ptr> arrays;
};

void write_case(const std::string& path, const test_case& c);
test_case read_case(const std::string& path);
void write_results(const std::string& path, const results& r);
results read_results(const std::string& path);

}  // namespace differential

#endif

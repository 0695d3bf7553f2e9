// A plug-in call decoded from the fuzzer's bytes: result and argument
// counts, each argument's class, form, shape and values, and optionally an
// allocation to fail. The layout (see plugin_call.cpp) is what the seeds in
// corpus/ are written in.
#ifndef LABELMEX_FUZZ_PLUGIN_CALL_H
#define LABELMEX_FUZZ_PLUGIN_CALL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "embedded_host.h"

// What an argument position usually holds, so that most inputs reach past
// the class checks; any class can still be chosen.
enum class slot_kind { label_image, mask, any };

struct fuzz_argument {
    embedded_host::array_ptr array;
    mxClassID class_id = mxDOUBLE_CLASS;
    std::vector<std::size_t> dims;  // as created (2 or more)
    bool complex = false;
    bool sparse = false;
    bool shape_only = false;  // dimensions of 2^31 elements or more, no storage
    std::vector<uint8_t> bytes;  // the real part's bytes at creation

    std::size_t rows() const { return dims[0]; }
    std::size_t columns() const;  // the product of every dimension but the first
    bool empty() const { return rows() == 0 || columns() == 0; }
    // More than two dimensions once trailing 1s are dropped.
    bool more_than_two_dimensions() const;
};

struct plugin_call {
    int nlhs = 0;
    long fail_allocation = 0;
    std::vector<fuzz_argument> args;

    std::vector<const mxArray*> arrays() const;
};

// Reads one call: up to 3 results and 3 arguments; `slots` says what each
// argument position usually holds.
plugin_call decode_call(byte_reader& in, const std::vector<slot_kind>& slots);

// The largest dense argument the decoder makes, in elements.
constexpr std::size_t max_dense_elements = 65536;

// The eight real numeric classes a label image may have.
inline bool label_image_class(mxClassID c) { return c >= mxDOUBLE_CLASS && c <= mxUINT32_CLASS; }

// An argument's element k as the label-image intake converts it: whole
// classes widened (uint32 by bit pattern), floats truncated toward zero,
// with NaN, infinities and values outside int32 as -2^31.
int32_t intake_label(const fuzz_argument& a, std::size_t k);

// Whether the call left the argument's storage as it was created.
bool unchanged(const fuzz_argument& a);

#endif

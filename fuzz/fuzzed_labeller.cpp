/*
 * Runs the host's bwlabel, changes its answer as the script's bytes direct, then judges what is
 * left in the output slots. The judgement looks at the final answer and not at the operation
 * chosen, so a change that happens to leave a valid answer counts as altered, not broken. Script
 * and record are reached through file-level pointers, which must be set before the function is
 * called. The record's flags are only raised here, never cleared, so one broken answer marks the
 * whole run.
 */
#include "fuzzed_labeller.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "embedded_host.h"

namespace {

bool real_double(const mxArray* a)
{
    return a != nullptr && mxGetClassID(a) == mxDOUBLE_CLASS && !mxIsComplex(a) && !mxIsSparse(a) &&
           mxGetData(a) != nullptr;
}

// NaN fails the first comparison and +inf the second, since the callers' top is finite.
bool whole_in(double v, double top) { return v >= 0 && v <= top && std::floor(v) == v; }

// The labeller's contract for an h x w mask: a double h x w array whose
// numbers are whole, 0 exactly off the mask, at most the count, and a double
// scalar count, whole, at most h*w.
bool keeps_contract(const mxArray* mask, const mxArray* components, const mxArray* count)
{
    const std::size_t h = mxGetM(mask), w = mxGetN(mask);
    // real_double refuses a null slot, so it has to come before the size queries.
    if (!real_double(components) || mxGetM(components) != h || mxGetN(components) != w) return false;
    if (!real_double(count) || mxGetM(count) != 1 || mxGetN(count) != 1) return false;
    const double pieces = mxGetScalar(count);
    if (!whole_in(pieces, static_cast<double>(h * w))) return false;
    const auto* numbers = static_cast<const double*>(mxGetData(components));
    const mxLogical* inside = mxGetLogicals(mask);
    for (std::size_t j = 0; j < h * w; ++j) {
        if (!whole_in(numbers[j], pieces) || (numbers[j] != 0) != inside[j]) return false;
    }
    return true;
}

double spoiled_value(uint8_t b, double count)
{
    const double values[] = {0, 1, 2, -1, 0.5, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), count, count + 1, 1e10};
    return values[b % (sizeof values / sizeof values[0])];
}

embedded_host::array_ptr copy_as(const mxArray* a, mxClassID class_id, std::size_t m, std::size_t n)
{
    embedded_host::array_ptr b = embedded_host::create_array(class_id, m, n);
    const auto* from = static_cast<const double*>(mxGetData(a));
    const std::size_t count = std::min(m * n, mxGetM(a) * mxGetN(a));
    for (std::size_t k = 0; k < count; ++k) {
        if (class_id == mxDOUBLE_CLASS) static_cast<double*>(mxGetData(b.get()))[k] = from[k];
        else if (class_id == mxSINGLE_CLASS) static_cast<float*>(mxGetData(b.get()))[k] = static_cast<float>(from[k]);
        else if (class_id == mxINT32_CLASS) static_cast<int32_t*>(mxGetData(b.get()))[k] = static_cast<int32_t>(from[k]);
    }
    return b;
}

void replace(mxArray** slot, embedded_host::array_ptr with)
{
    // The replacement is built before this runs, so copy_as can still read the array destroyed
    // here. The slot then owns the new array, or holds null.
    mxDestroyArray(*slot);
    *slot = with.release();
}

byte_reader* script_ = nullptr;
labeller_record* record_ = nullptr;

int fuzzed_bwlabel(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[])
{
    const int status = embedded_host::bwlabel(nlhs, plhs, nrhs, prhs);
    // All choices are read before any early return, so each answer makes the same reads from the
    // script.
    const uint8_t op = script_->byte() % 10;
    const uint8_t value = script_->byte();
    const uint16_t position = script_->u16();
    if (status != 0 || op == 1 || nlhs < 2 || nrhs < 1) {
        record_->broken = true;
        return 1;
    }
    mxArray* components = plhs[0];
    const std::size_t h = mxGetM(components), w = mxGetN(components), size = h * w;
    auto* numbers = static_cast<double*>(mxGetData(components));
    const double count = mxGetScalar(plhs[1]);
    switch (op) {
    case 2: if (size > 0) numbers[position % size] = spoiled_value(value, count); break;
    case 3: replace(&plhs[0], copy_as(components, (value & 1) ? mxSINGLE_CLASS : mxINT32_CLASS, h, w)); break;
    // One extra row when value is odd, one extra column when it is even, so the size never matches
    // the mask's.
    case 4: replace(&plhs[0], copy_as(components, mxDOUBLE_CLASS, h + (value & 1), w + !(value & 1))); break;
    // With count 3, value 137 picks entry 7, the count, and bit 0x80 lowers it to 2; a pixel
    // numbered 3 then exceeds the count.
    case 5: *mxGetPr(plhs[1]) = spoiled_value(value, count) + ((value & 0x80) ? -1 : 0); break;
    case 6:  // pieces 1 and 2 swap numbers: the contract holds, the numbering is not the host's
        // With a single piece, its number becomes 2 against a count of 1, and the check below
        // records a broken answer.
        for (std::size_t j = 0; j < size; ++j) numbers[j] = numbers[j] == 1 ? 2 : numbers[j] == 2 ? 1 : numbers[j];
        break;
    case 7:  // every piece one: the contract holds, the grouping is wrong
        for (std::size_t j = 0; j < size; ++j) numbers[j] = numbers[j] != 0 ? 1 : 0;
        *mxGetPr(plhs[1]) = count > 0 ? 1 : 0;
        break;
    case 8: replace(&plhs[value & 1], nullptr); break;
    case 9: replace(&plhs[1], copy_as(plhs[1], mxINT32_CLASS, 1, 1)); break;
    default: break;  // 0: the host's own answer
    }
    // Reads through plhs because components and numbers may point to an array that replace has
    // destroyed.
    if (!keeps_contract(prhs[0], plhs[0], plhs[1])) record_->broken = true;
    else if (op != 0) record_->altered = true;
    return 0;
}

}  // namespace

void install_fuzzed_labeller(byte_reader* script, labeller_record* record)
{
    script_ = script;
    record_ = record;
    embedded_host::register_function("bwlabel", fuzzed_bwlabel);
}

#include "plugin_call.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "visit_class.h"

// Layout, one byte each unless said:
//   result count % 4, argument count % 4,
//   allocation to fail: a byte >= 0x80 and the next make a 15-bit number k,
//   and allocation k + 1 fails; below 0x80 none does;
//   then per argument: class, form, shape, values (see read_argument).

namespace {

using embedded_host::array_ptr;

const mxClassID label_classes[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,  mxUINT8_CLASS,
                                   mxINT16_CLASS,  mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS};

// Values a label image may be made of beyond small whole numbers: the
// intake's edge cases (NaN, infinities, -0, fractions, the int32 limits and
// just past them, uint32 above 2^31) and each class's own limits.
const double special_values[] = {
    NAN, INFINITY, -INFINITY, -0.0, 0.5, -0.5, 1.7, -2.9, 2.9, 2147483647.0, 2147483647.5, 2147483648.0,
    -2147483648.0, -2147483648.5, -2147483649.0, 4294967295.0, 3e9, 1e300, -1e300, 4.9e-324, 1e-310, 127, -128,
    255, 256, 32767, -32768, 65535, 65536, 16777217.0, 1e6, 1073741824.0};
constexpr std::size_t special_count = sizeof special_values / sizeof special_values[0];

// Element k of an array of `class_id` set to `v`: floats rounded to the
// class, whole classes take the low bytes of v truncated to 64 bits (so
// 2^32 - 1 in a uint32 stays itself and wraps in an int32), logicals
// true for non-zero.
void store(void* data, mxClassID class_id, std::size_t k, double v)
{
    const std::size_t size = embedded_host::element_size(class_id);
    auto* p = static_cast<uint8_t*>(data) + k * size;
    switch (class_id) {
    case mxDOUBLE_CLASS: std::memcpy(p, &v, sizeof v); return;
    case mxSINGLE_CLASS: {
        const double rounded = std::isfinite(v) && std::fabs(v) > FLT_MAX ? std::copysign(INFINITY, v) : v;
        const auto f = static_cast<float>(rounded);
        std::memcpy(p, &f, sizeof f);
        return;
    }
    case mxLOGICAL_CLASS: *p = v != 0 ? 1 : 0; return;
    default: break;
    }
    if (size == 0) return;
    int64_t w = 0;
    if (std::isnan(v)) w = 0;
    else if (v >= 9.2e18) w = INT64_MAX;
    else if (v <= -9.2e18) w = INT64_MIN;
    else w = static_cast<int64_t>(v);
    const auto u = static_cast<uint64_t>(w);
    std::memcpy(p, &u, size);  // little-endian: the low bytes
}

// A palette entry: small whole numbers, small negatives, the special
// values, or 8 raw bytes read as a double.
double palette_value(byte_reader& in)
{
    const uint8_t b = in.byte();
    if (b < 0x40) return b;
    if (b < 0x60) return -static_cast<double>(b - 0x3f);
    if (b == 0xff) {
        double v = 0;
        in.bytes(&v, sizeof v);
        return v;
    }
    return special_values[(b - 0x60) % special_count];
}

std::vector<std::size_t> dense_shape(byte_reader& in)
{
    const uint8_t kind = in.byte() % 5;
    switch (kind) {
    case 0: {  // small, 0 x N and M x 0 included
        const std::size_t m = in.byte() % 33;
        return {m, static_cast<std::size_t>(in.byte() % 33)};
    }
    case 1: return {1, static_cast<std::size_t>(in.u16() % 4097)};  // one row
    case 2: return {static_cast<std::size_t>(in.u16() % 4097), 1};  // one column
    case 3: {
        const std::size_t m = in.byte() % 65;
        return {m, static_cast<std::size_t>(in.byte() % 65)};
    }
    default: {  // up to 256 x 256
        const std::size_t m = 1 + std::size_t{in.byte()};
        return {m, 1 + std::size_t{in.byte()}};
    }
    }
}

// 3 to 5 dimensions of 0 to 6, trailing 1s possible.
std::vector<std::size_t> nd_shape(byte_reader& in)
{
    const std::size_t ndim = 3 + in.byte() % 3;
    std::vector<std::size_t> dims;
    std::size_t count = 1;
    for (std::size_t k = 0; k < ndim; ++k) {
        std::size_t d = in.byte() % 7;
        if (count * d > 4096) d = 1;
        dims.push_back(d);
        count *= d;
    }
    return dims;
}

// 2^31 elements or more: M near a power of two, N enough to reach 2^31
// (so M or N may pass 2^31 on its own), optionally a third dimension.
std::vector<std::size_t> huge_shape(byte_reader& in)
{
    const uint8_t e = in.byte() % 34;
    const std::size_t m = (std::size_t{1} << e) + in.byte();
    const std::size_t target = std::size_t{1} << 31;
    const std::size_t n = (target + m - 1) / m + in.byte();
    const uint8_t layout = in.byte();
    std::vector<std::size_t> dims = (layout & 1) ? std::vector<std::size_t>{n, m} : std::vector<std::size_t>{m, n};
    if (layout & 2) dims.push_back(1 + (layout >> 2) % 2);
    return dims;
}

void fill_values(byte_reader& in, fuzz_argument& a)
{
    void* data = mxGetData(a.array.get());
    const std::size_t count = a.rows() * a.columns();
    if (data == nullptr || count == 0) return;
    const std::size_t size = embedded_host::element_size(a.class_id);
    const uint8_t mode = in.byte() % 4;
    if (mode == 0) return;  // all zero
    if (mode == 1) {        // raw element bytes
        in.bytes(data, count * size);
        if (a.class_id == mxLOGICAL_CLASS) {
            auto* b = static_cast<uint8_t*>(data);
            for (std::size_t k = 0; k < count; ++k) b[k] = b[k] & 1;
        }
        return;
    }
    double palette[8];
    const std::size_t entries = 1 + in.byte() % 8;
    for (std::size_t k = 0; k < entries; ++k) palette[k] = palette_value(in);
    if (entries == 1) {
        for (std::size_t k = 0; k < count; ++k) store(data, a.class_id, k, palette[0]);
        return;
    }
    if (mode == 2) {  // each pixel picks an entry
        for (std::size_t k = 0; k < count; ++k) store(data, a.class_id, k, palette[in.byte() % entries]);
        return;
    }
    // Runs in column-major order: regions that hold together.
    for (std::size_t k = 0; k < count;) {
        const double v = palette[in.byte() % entries];
        std::size_t run = 1 + in.byte();
        if (in.exhausted()) run = count - k;
        for (; run > 0 && k < count; --run, ++k) store(data, a.class_id, k, v);
    }
}

mxClassID read_class(byte_reader& in, slot_kind slot)
{
    const uint8_t b = in.byte();
    if (b >= 0x80) return static_cast<mxClassID>((b - 0x80) % 17);  // every class the host has
    switch (slot) {
    case slot_kind::label_image: return label_classes[b % 8];
    case slot_kind::mask: return mxLOGICAL_CLASS;
    default: return static_cast<mxClassID>(b % 17);
    }
}

// class byte, form byte (kind % 8: 0-3 real, 4 complex, 5 sparse, 6 shape
// only, 7 N-D; bit 0x80 on a later argument: the first argument's shape),
// the shape, and for real and complex arrays the values.
fuzz_argument read_argument(byte_reader& in, slot_kind slot, const fuzz_argument* first)
{
    fuzz_argument a;
    a.class_id = read_class(in, slot);
    const uint8_t form = in.byte();
    const uint8_t kind = form % 8;
    const bool same_shape = first != nullptr && (form & 0x80) && !first->shape_only;
    const bool same_huge = first != nullptr && (form & 0x80) && first->shape_only;
    if (kind == 6 || same_huge) {
        a.dims = same_huge ? first->dims : huge_shape(in);
        a.shape_only = true;
        a.array = embedded_host::create_shape_only_nd(a.class_id, a.dims);
        return a;
    }
    if (same_shape) a.dims = first->dims;
    else a.dims = kind == 7 ? nd_shape(in) : dense_shape(in);
    if (kind == 5) {
        a.sparse = true;
        a.array = embedded_host::create_sparse(a.class_id, a.rows(), a.columns());
        return a;
    }
    a.complex = kind == 4;
    a.array = embedded_host::create_array_nd(a.class_id, a.dims, a.complex ? mxCOMPLEX : mxREAL);
    fill_values(in, a);
    if (const void* data = mxGetData(a.array.get())) {
        const auto* b = static_cast<const uint8_t*>(data);
        a.bytes.assign(b, b + a.rows() * a.columns() * embedded_host::element_size(a.class_id));
    }
    return a;
}

}  // namespace

std::size_t fuzz_argument::columns() const
{
    std::size_t n = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) n *= dims[k];
    return n;
}

bool fuzz_argument::more_than_two_dimensions() const
{
    std::size_t ndim = dims.size();
    while (ndim > 2 && dims[ndim - 1] == 1) --ndim;
    return ndim > 2;
}

std::vector<const mxArray*> plugin_call::arrays() const
{
    std::vector<const mxArray*> out;
    for (const fuzz_argument& a : args) out.push_back(a.array.get());
    return out;
}

plugin_call decode_call(byte_reader& in, const std::vector<slot_kind>& slots)
{
    plugin_call call;
    call.nlhs = in.byte() % 4;
    const int nrhs = in.byte() % 4;
    const uint8_t fail = in.byte();
    if (fail >= 0x80) call.fail_allocation = ((long{fail} & 0x7f) << 8 | in.byte()) + 1;
    for (int k = 0; k < nrhs; ++k) {
        const slot_kind slot = k < static_cast<int>(slots.size()) ? slots[k] : slot_kind::any;
        call.args.push_back(read_argument(in, slot, k == 0 ? nullptr : &call.args[0]));
    }
    return call;
}

int32_t intake_label(const fuzz_argument& a, std::size_t k)
{
    return embedded_host::visit_label_class(
        a.class_id,
        [&](auto type) -> int32_t {
            using T = typename decltype(type)::type;
            T v;
            std::memcpy(&v, a.bytes.data() + k * sizeof v, sizeof v);
            if constexpr (std::is_floating_point_v<T>) {
                // The rule in words of its own, apart from the plug-ins':
                // truncate, then test the range.
                const double t = std::trunc(static_cast<double>(v));
                return t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<int32_t>(t) : INT32_MIN;
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                int32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                return bits;
            } else {
                return v;
            }
        },
        [] { return 0; });
}

bool unchanged(const fuzz_argument& a)
{
    const void* data = mxGetData(a.array.get());
    if (data == nullptr) return a.bytes.empty();
    return std::memcmp(data, a.bytes.data(), a.bytes.size()) == 0;
}

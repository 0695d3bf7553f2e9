// The array library: creation, queries and storage of host arrays.
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_storage.h"
#include "call_aborted.h"
#include "call_ledger.h"
#include "embedded_host.h"
#include "zeroed_block.h"

namespace embedded_host {

std::size_t element_size(mxClassID class_id)
{
    switch (class_id) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return 1;
    default: return 0;
    }
}

const char* class_name(mxClassID class_id)
{
    switch (class_id) {
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    default: return "other";
    }
}

namespace {

// full: zero-filled; none: no elements; may_fail: zero-filled, or none when
// the ledger makes the allocation fail; unset: elements the maker writes.
enum class storage { full, none, may_fail, unset };

// Arrays of a few elements (scalars, and the piece masks and labeller's
// answers of small labels, which the repair makes and destroys millions of
// times in one call) are each one block, the array followed by its
// elements, and a destroyed one waits on its thread's list for the next.
// Under a heap checker every array is a heap block of its own.
constexpr std::size_t small_bytes = 128;
struct small_array {
    mxArray array;
    alignas(16) unsigned char elements[small_bytes];
    small_array* next;  // on the list
};
constexpr int kept_small_arrays = 64;

// The list is a plain pointer in the thread's static TLS, so that taking an
// array costs no lookup; what it holds is freed when the thread ends.
thread_local small_array* kept __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local int kept_count __attribute__((tls_model("initial-exec"))) = 0;

struct kept_owner {
    ~kept_owner()
    {
        while (kept != nullptr) {
            small_array* s = kept;
            kept = s->next;
            std::free(s);
        }
        kept_count = 0;
    }
};

small_array* take_small_array()
{
    small_array* s = kept;
    if (s != nullptr) {
        kept = s->next;
        --kept_count;
        return s;
    }
    thread_local kept_owner owner;  // frees the thread's list when it ends
    static_cast<void>(owner);
    return static_cast<small_array*>(std::malloc(sizeof(small_array)));
}

void give_back_small_array(small_array* s)
{
    if (kept_count >= kept_small_arrays) {
        std::free(s);
        return;
    }
    s->next = kept;
    kept = s;
    ++kept_count;
}

// Whether count * size elements of a real array fit a small array's block.
bool fits_small(std::size_t count, std::size_t size, bool complex)
{
    return !complex && count > 0 && size > 0 && count <= small_bytes / size && !heap_checked();
}

// Every array goes through here. With storage::may_fail the allocation is
// counted by the ledger and may be made to fail, leaving the array without
// storage, which is how a plug-in sees an exhausted heap.
mxArray* make_nd(mxClassID class_id, const std::size_t* dims, std::size_t ndim, bool complex, bool sparse,
                 storage kind, const char* creator)
{
    if (ndim < 2 || ndim > max_dimensions) throw std::invalid_argument("an array has 2 to 32 dimensions");
    std::size_t m = dims[0];
    std::size_t n = 1;
    for (std::size_t k = 1; k < ndim; ++k) n *= dims[k];
    auto& ledger = embedded_host::ledger::this_thread();
    const bool fail = kind == storage::may_fail && ledger.next_allocation_fails({creator, m, n, true});
    const bool stored = kind != storage::none && !fail;
    const std::size_t size = element_size(class_id);
    std::size_t count = 0;
    const bool small = stored && !__builtin_mul_overflow(m, n, &count) && fits_small(count, size, complex);

    // Every field a query reads is set here; dimensions past ndim stay
    // unset, so that a tool like valgrind flags a plug-in reading them.
    mxArray* a = nullptr;
    if (small) {
        small_array* s = take_small_array();
        if (s == nullptr) throw std::bad_alloc();
        a = &s->array;
        if (kind != storage::unset) std::memset(s->elements, 0, count * size);
        a->real = s->elements;
    } else {
        a = static_cast<mxArray*>(std::malloc(sizeof(mxArray)));
        if (a == nullptr) throw std::bad_alloc();
        a->real = nullptr;
    }
    a->class_id = class_id;
    a->ndim = ndim;
    a->m = m;
    a->n = n;
    for (std::size_t k = 0; k < ndim; ++k) a->dims[k] = dims[k];
    a->complex = complex;
    a->sparse = sparse;
    a->imag = nullptr;
    a->small = small;
    if (stored && !small && m * n > 0 && size > 0) {
        a->real = kind == storage::unset ? unset_block(m * n, size) : zeroed_block(m * n, size);
        if (complex) a->imag = zeroed_block(m * n, size);
        if (a->real == nullptr || (complex && a->imag == nullptr)) {
            release_block(a->real);
            release_block(a->imag);
            std::free(a);
            throw std::bad_alloc();
        }
    }
    ledger.track_array(a);
    return a;
}

mxArray* make(mxClassID class_id, std::size_t m, std::size_t n, bool complex, bool sparse, storage kind,
              const char* creator)
{
    const std::size_t dims[2] = {m, n};
    return make_nd(class_id, dims, 2, complex, sparse, kind, creator);
}

// The _700 functions take int dimensions; past this test they widen to
// size_t unchanged.
bool fits_creation(int m, int n) { return m >= 0 && n >= 0; }

}  // namespace

array_ptr create_array_nd(mxClassID class_id, const std::vector<std::size_t>& dims, mxComplexity complexity)
{
    return array_ptr(make_nd(class_id, dims.data(), dims.size(), complexity == mxCOMPLEX, false, storage::full,
                             "create_array_nd"));
}

array_ptr create_shape_only_nd(mxClassID class_id, const std::vector<std::size_t>& dims)
{
    return array_ptr(make_nd(class_id, dims.data(), dims.size(), false, false, storage::none, "create_shape_only_nd"));
}

array_ptr create_array(mxClassID class_id, std::size_t m, std::size_t n, mxComplexity complexity)
{
    return array_ptr(make(class_id, m, n, complexity == mxCOMPLEX, false, storage::full, "create_array"));
}

array_ptr create_sparse(mxClassID class_id, std::size_t m, std::size_t n)
{
    // Sparse storage is never read by the plug-ins, which refuse sparse
    // arguments; the flag is what matters.
    return array_ptr(make(class_id, m, n, false, true, storage::none, "create_sparse"));
}

mxArray* create_unset_matrix(mxClassID class_id, std::size_t m, std::size_t n)
{
    return make(class_id, m, n, false, false, storage::unset, "create_unset_matrix");
}

array_ptr create_shape_only(mxClassID class_id, std::size_t m, std::size_t n)
{
    return array_ptr(make(class_id, m, n, false, false, storage::none, "create_shape_only"));
}

}  // namespace embedded_host

using embedded_host::make;
using embedded_host::storage;

extern "C" {

size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
mwSize mxGetNumberOfDimensions(const mxArray* a) { return a->ndim; }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims; }
mxClassID mxGetClassID(const mxArray* a) { return a->class_id; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsEmpty(const mxArray* a) { return a->m == 0 || a->n == 0; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsLogical(const mxArray* a) { return a->class_id == mxLOGICAL_CLASS; }

void* mxGetData(const mxArray* a) { return a->real; }
double* mxGetPr(const mxArray* a)
{
    return a->class_id == mxDOUBLE_CLASS ? static_cast<double*>(a->real) : nullptr;
}
mxLogical* mxGetLogicals(const mxArray* a)
{
    return a->class_id == mxLOGICAL_CLASS ? static_cast<mxLogical*>(a->real) : nullptr;
}

double mxGetScalar(const mxArray* a)
{
    if (a->real == nullptr) return 0.0;
    const void* p = a->real;
    switch (a->class_id) {
    case mxDOUBLE_CLASS: return *static_cast<const double*>(p);
    case mxSINGLE_CLASS: return *static_cast<const float*>(p);
    case mxINT8_CLASS: return *static_cast<const signed char*>(p);
    case mxUINT8_CLASS: return *static_cast<const unsigned char*>(p);
    case mxINT16_CLASS: return *static_cast<const short*>(p);
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return *static_cast<const unsigned short*>(p);
    case mxINT32_CLASS: return *static_cast<const int*>(p);
    case mxUINT32_CLASS: return *static_cast<const unsigned int*>(p);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const long long*>(p));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const unsigned long long*>(p));
    case mxLOGICAL_CLASS: return *static_cast<const mxLogical*>(p) ? 1.0 : 0.0;
    default: return 0.0;
    }
}

mxArray* mxCreateNumericMatrix_700(int m, int n, mxClassID class_id, mxComplexity complexity)
{
    if (!embedded_host::fits_creation(m, n) || embedded_host::element_size(class_id) == 0) {
        throw embedded_host::call_aborted("mxCreateNumericMatrix_700: invalid dimensions or class");
    }
    return make(class_id, static_cast<std::size_t>(m), static_cast<std::size_t>(n), complexity == mxCOMPLEX, false,
                storage::may_fail, "mxCreateNumericMatrix_700");
}

mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity)
{
    if (!embedded_host::fits_creation(m, n)) throw embedded_host::call_aborted("mxCreateDoubleMatrix_700: invalid dimensions");
    return make(mxDOUBLE_CLASS, static_cast<std::size_t>(m), static_cast<std::size_t>(n), complexity == mxCOMPLEX,
                false, storage::may_fail, "mxCreateDoubleMatrix_700");
}

mxArray* mxCreateLogicalMatrix_700(int m, int n)
{
    if (!embedded_host::fits_creation(m, n)) throw embedded_host::call_aborted("mxCreateLogicalMatrix_700: invalid dimensions");
    return make(mxLOGICAL_CLASS, static_cast<std::size_t>(m), static_cast<std::size_t>(n), false, false,
                storage::may_fail, "mxCreateLogicalMatrix_700");
}

mxArray* mxCreateDoubleScalar(double value)
{
    mxArray* a = make(mxDOUBLE_CLASS, 1, 1, false, false, storage::may_fail, "mxCreateDoubleScalar");
    if (a->real != nullptr) *static_cast<double*>(a->real) = value;
    return a;
}

void mxDestroyArray(mxArray* a)
{
    if (a == nullptr) return;
    auto& ledger = embedded_host::ledger::this_thread();
    if (ledger.release_array(a) == embedded_host::ledger::holding::not_held) {
        // An argument, a result already handed over, or a double destroy: a
        // real host would corrupt its heap; we record it and keep going.
        ledger.note_fault("mxDestroyArray of an array the call does not own");
        return;
    }
    if (a->small) {
        embedded_host::give_back_small_array(reinterpret_cast<embedded_host::small_array*>(a));
        return;
    }
    embedded_host::release_block(a->real);
    embedded_host::release_block(a->imag);
    std::free(a);
}

double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }
double mxGetNaN(void) { return std::numeric_limits<double>::quiet_NaN(); }

}  // extern "C"

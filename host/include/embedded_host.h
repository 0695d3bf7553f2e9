// The embedded host seen from the host side: what the loader, the labelmex
// command and the tests use to make arguments, run a plug-in call and read
// what the call left behind. Plug-ins never include this; they see mex.h.
//
// Threads: a plug-in call runs on the calling thread, and calls on
// different threads may run at the same time, each with its own ledger
// (blocks, arrays, fault injection, allocation log). Arrays may be created
// and destroyed on any thread outside a call. Registering and unregistering
// host functions is set-up work: do it while no call is running on any
// thread.
#ifndef LABELMEX_EMBEDDED_HOST_H
#define LABELMEX_EMBEDDED_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace embedded_host {

struct array_deleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
// A host array owned by host-side code (an argument, or a result taken over
// from a call).
using array_ptr = std::unique_ptr<mxArray, array_deleter>;

// Arrays of any class, zero-filled. Dimensions are full size_t, so shapes
// beyond the 32-bit creation functions can be made.
array_ptr create_array(mxClassID class_id, std::size_t m, std::size_t n,
                       mxComplexity complexity = mxREAL);
array_ptr create_sparse(mxClassID class_id, std::size_t m, std::size_t n);
// Dimensions without element storage: for testing that a plug-in refuses an
// array before touching its elements.
array_ptr create_shape_only(mxClassID class_id, std::size_t m, std::size_t n);
// Arrays of 2 to 32 dimensions, kept as given (trailing 1s included), for
// plug-ins that must tell a page stack from a matrix.
array_ptr create_array_nd(mxClassID class_id, const std::vector<std::size_t>& dims,
                          mxComplexity complexity = mxREAL);
array_ptr create_shape_only_nd(mxClassID class_id, const std::vector<std::size_t>& dims);

// For host functions that write every element of the array they return: a
// real m x n array whose elements are unset, held by the call in progress
// like the arrays the mx creation functions make (std::bad_alloc when the
// memory is refused).
mxArray* create_unset_matrix(mxClassID class_id, std::size_t m, std::size_t n);

std::size_t element_size(mxClassID class_id);
// "double", "uint8", ... as the hosts name the classes.
const char* class_name(mxClassID class_id);

// Host functions reachable through mexCallMATLABWithObject. A function
// returns 0 on success; non-zero, or an exception, is a failure, after which
// the host destroys whatever results it had set.
using host_function = std::function<int(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[])>;
// Not safe against calls running on other threads (see above); a host
// function itself must be safe to run on several threads at once.
void register_function(const std::string& name, host_function function);
void unregister_function(const std::string& name);
// Puts the host's own functions (bwlabel) back in place.
void register_builtin_functions();

// The connected-component labeller the host provides as "bwlabel". It
// fails (returns non-zero, setting no result) while an interrupt is
// requested, so that a plug-in asking about label after label stops at its
// next question with its own labeller error.
int bwlabel(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]);

// An interrupt (Ctrl-C) for every call in progress in the process. Setting
// it is safe in a signal handler; whoever sets it clears it once the calls
// it meant to stop have ended. Nothing in the host sets it by itself.
void request_interrupt() noexcept;
void clear_interrupt() noexcept;
bool interrupt_requested() noexcept;

struct call_options {
    // 1-based: the k-th allocation of the call (mxCalloc, mxRealloc, or the
    // storage of a created array) fails; 0 means none fails. Allocations made
    // inside host functions are not counted.
    int64_t fail_allocation = 0;
    // Fill call_outcome::allocations. Off, the host only counts, which is
    // what a long run of small allocations wants.
    bool record_allocations = false;
};

struct call_outcome {
    bool failed = false;
    std::string message;                // the exact bytes given to mexErrMsgTxt
    std::vector<array_ptr> results;     // one per requested result on success
    std::vector<std::string> leaks;     // blocks or arrays held at a normal return
    std::vector<std::string> faults;    // frees of blocks or arrays the call did not hold
    // Each counted allocation, in order, as "mxCalloc(35, 4)"; only when
    // the call was asked to record them.
    std::vector<std::string> allocations;
    bool injected_failure = false;      // the allocation to fail was reached
};

// A plug-in opened with dlopen, or LoadLibrary on Windows (std::runtime_error
// when it cannot be loaded or exports no mexFunction); call() runs its
// mexFunction as a host would.
class plugin {
public:
    explicit plugin(const std::string& path);
    ~plugin();
    plugin(const plugin&) = delete;
    plugin& operator=(const plugin&) = delete;

    // One call at a time per thread: a call started while another runs on
    // the same thread (from inside a host function) throws
    // std::logic_error, which fails that host function.
    call_outcome call(int nlhs, const std::vector<const mxArray*>& args,
                      const call_options& options = {}) const;
    const std::string& path() const { return path_; }

private:
    using entry = void (*)(int, mxArray*[], int, const mxArray*[]);
    std::string path_;
    void* handle_ = nullptr;
    entry entry_ = nullptr;
};

}  // namespace embedded_host

#endif

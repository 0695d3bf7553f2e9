// The plug-in services: raising an error, and calling host functions by name.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "call_aborted.h"
#include "call_ledger.h"
#include "embedded_host.h"

namespace embedded_host {
namespace {

// Looked up by the plug-in's C string as it is, with no string made per
// call.
using function_table = std::map<std::string, host_function, std::less<>>;

// The functions the host itself provides.
void add_builtins(function_table& functions) { functions["bwlabel"] = bwlabel; }

function_table& registry()
{
    static function_table functions = [] {
        function_table f;
        add_builtins(f);
        return f;
    }();
    return functions;
}

}  // namespace

void register_function(const std::string& name, host_function function)
{
    registry()[name] = std::move(function);
}

void unregister_function(const std::string& name) { registry().erase(name); }

void register_builtin_functions() { add_builtins(registry()); }

}  // namespace embedded_host

extern "C" {

void mexErrMsgTxt(const char* message)
{
    throw embedded_host::call_aborted(message == nullptr ? "" : message);
}

int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                            const char* function_name)
{
    auto& functions = embedded_host::registry();
    auto found = functions.find(std::string_view(function_name == nullptr ? "" : function_name));
    if (found == functions.end()) return 1;
    for (int k = 0; k < nlhs; ++k) plhs[k] = nullptr;

    // The function's own allocations belong to the host, not to the plug-in
    // under test: they are neither counted nor made to fail.
    auto& ledger = embedded_host::ledger::this_thread();
    ledger.pause_counting();
    int status = 1;
    try {
        status = found->second(nlhs, plhs, nrhs, prhs);
    } catch (...) {
        status = 1;
    }
    ledger.resume_counting();
    if (status != 0) {
        for (int k = 0; k < nlhs; ++k) {
            mxDestroyArray(plhs[k]);
            plhs[k] = nullptr;
        }
    }
    return status;
}

}  // extern "C"

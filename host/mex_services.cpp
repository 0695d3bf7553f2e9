// The plug-in services: raising an error, and calling host functions by name.
#include <map>
#include <string>

#include "call_aborted.h"
#include "call_ledger.h"
#include "embedded_host.h"

namespace embedded_host {
namespace {

// The functions the host itself provides.
void add_builtins(std::map<std::string, host_function>& functions) { functions["bwlabel"] = bwlabel; }

std::map<std::string, host_function>& registry()
{
    static std::map<std::string, host_function> functions = [] {
        std::map<std::string, host_function> f;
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
    auto found = functions.find(function_name == nullptr ? "" : function_name);
    if (found == functions.end()) return 1;
    for (int k = 0; k < nlhs; ++k) plhs[k] = nullptr;

    // The function's own allocations belong to the host, not to the plug-in
    // under test: they are neither counted nor made to fail.
    embedded_host::ledger::pause_counting();
    int status = 1;
    try {
        status = found->second(nlhs, plhs, nrhs, prhs);
    } catch (...) {
        status = 1;
    }
    embedded_host::ledger::resume_counting();
    if (status != 0) {
        for (int k = 0; k < nlhs; ++k) {
            mxDestroyArray(plhs[k]);
            plhs[k] = nullptr;
        }
    }
    return status;
}

}  // extern "C"

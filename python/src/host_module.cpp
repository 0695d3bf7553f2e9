// labelmex._host: the embedded host for Python. The package's Python code
// turns numpy arrays into host arguments, runs plug-in calls and raises the
// plug-ins' errors; this module does the host side of each step.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "embedded_host.h"
#include "numpy_arrays.h"

namespace py = pybind11;

namespace {

// A host array made from a numpy array, kept until the calls that take it
// are done.
struct host_argument {
    embedded_host::array_ptr array;
};

// Runs one call of the plug-in's mexFunction without the GIL, so that calls
// from several threads run at the same time: the host keeps its call ledger
// per thread and the plug-ins keep no state. Gives (None, results) on
// success and (message, []) when the call ended with an error, the message
// being the exact text the plug-in raised.
py::tuple call_plugin(const embedded_host::plugin& plugin, int nlhs, const std::vector<host_argument*>& args,
                      long fail_allocation)
{
    std::vector<const mxArray*> argv;
    argv.reserve(args.size());
    for (const host_argument* a : args) argv.push_back(a->array.get());
    embedded_host::call_options options;
    options.fail_allocation = fail_allocation;

    embedded_host::call_outcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = plugin.call(nlhs, argv, options);
    }
    if (outcome.failed) {
        return py::make_tuple(py::str(outcome.message), py::list());
    }
    py::list results;
    for (embedded_host::array_ptr& r : outcome.results) {
        results.append(labelmex_python::from_host_array(std::move(r)));
    }
    return py::make_tuple(py::none(), results);
}

}  // namespace

PYBIND11_MODULE(_host, m)
{
    m.doc() = "The embedded host: host arrays from numpy arrays, and plug-in calls.";
    m.attr("__version__") = LABELMEX_VERSION;

    py::class_<host_argument>(m, "HostArray", "A host array made from a numpy array.");

    m.def(
        "to_host",
        [](const py::array& a, const std::string& name) {
            return host_argument{labelmex_python::to_host_array(a, name)};
        },
        py::arg("array"), py::arg("name"),
        "Copies a 2-D numpy array into a new host array of the class its dtype maps to.");

    py::class_<embedded_host::plugin>(m, "Plugin", "A plug-in file, opened once.")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("path", &embedded_host::plugin::path)
        .def("call", &call_plugin, py::arg("nlhs"), py::arg("args"), py::arg("fail_allocation") = 0,
             "Runs mexFunction with nlhs results requested. Returns (None, results) or (message, []).\n"
             "fail_allocation = k makes the call's k-th allocation fail, for tests.");
}

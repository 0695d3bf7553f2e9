// labelmex._host: the embedded host for Python. The package's Python code
// turns numpy arrays into host arguments, runs plug-in calls and raises the
// plug-ins' errors; this module does the host side of each step.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "call_interrupts.h"
#include "embedded_host.h"
#include "numpy_arrays.h"
#include "repair_work.h"

namespace py = pybind11;

namespace {

// A host array made from a numpy array, kept until the calls that take it
// are done.
struct host_argument {
    embedded_host::array_ptr array;
};

// How a call ends when the host's labeller fails, Ctrl-C included.
const char* const labeller_failed = "Error occurred in Matlab bwlabel.\n";

// More results than any plug-in gives, and few enough that the result
// slots cost nothing: a larger count is a mistake, not a request.
constexpr int most_results = 1024;

// The arguments of a call as the host takes them. Each array is kept alive
// by a reference of our own while the call runs without the GIL, since
// another thread may meanwhile change the caller's list. Anything but a
// HostArray is refused: None in particular, which pybind11 would pass on as
// a null pointer.
struct call_arguments {
    std::vector<py::object> owners;
    std::vector<const mxArray*> arrays;
};

call_arguments host_arguments(const py::sequence& args)
{
    call_arguments a;
    const std::size_t count = py::len(args);
    a.owners.reserve(count);
    a.arrays.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        py::object item = args[k];
        if (!py::isinstance<host_argument>(item)) {
            throw py::type_error("args[" + std::to_string(k) + "] is " +
                                 py::str(py::type::of(item).attr("__name__")).cast<std::string>() +
                                 ", not a HostArray (make one with to_host)");
        }
        a.arrays.push_back(item.cast<host_argument&>().array.get());
        a.owners.push_back(std::move(item));
    }
    return a;
}

// Runs one call of the plug-in's mexFunction without the GIL, so that calls
// from several threads run at the same time: the host keeps its call ledger
// per thread and the plug-ins keep no state. Gives (None, results) on
// success and (message, []) when the call ended with an error, the message
// being the exact text the plug-in raised; KeyboardInterrupt when Ctrl-C
// stopped it.
py::tuple call_plugin(const embedded_host::plugin& plugin, long long nlhs, const py::sequence& args,
                      long fail_allocation)
{
    if (nlhs < 0 || nlhs > most_results) {
        throw py::value_error("nlhs must lie in 0.." + std::to_string(most_results) + ", not " +
                              std::to_string(nlhs));
    }
    if (fail_allocation < 0) {
        throw py::value_error("fail_allocation must be 0 (none) or more, not " + std::to_string(fail_allocation));
    }
    const call_arguments argv = host_arguments(args);
    embedded_host::call_options options;
    options.fail_allocation = fail_allocation;

    embedded_host::call_outcome outcome;
    bool interrupted = false;
    {
        labelmex_python::interruptible_call ctrl_c;
        {
            py::gil_scoped_release unlocked;
            outcome = plugin.call(static_cast<int>(nlhs), argv.arrays, options);
        }
        // Ctrl-C makes the host's labeller fail; any other failure keeps its
        // own message.
        interrupted = outcome.failed && outcome.message == labeller_failed && ctrl_c.interrupted();
    }
    if (interrupted) labelmex_python::raise_keyboard_interrupt();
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
             "Runs mexFunction with nlhs (0 to 1024) results requested on args, a sequence of HostArray.\n"
             "Returns (None, results) or (message, []). fail_allocation = k makes the call's k-th\n"
             "allocation fail, for tests. TypeError for arguments of the wrong type, ValueError for\n"
             "counts out of range. KeyboardInterrupt when Ctrl-C stopped the call.");

    m.def(
        "repair_warning",
        [](const host_argument& image) -> py::object {
            std::string text;
            {
                py::gil_scoped_release unlocked;
                text = labelmex::jobs::repair_work::warning(labelmex::jobs::repair_work::of(image.array.get()));
            }
            return text.empty() ? py::object(py::none()) : py::object(py::str(text));
        },
        py::arg("image"),
        "What fragment_merge_mex has ahead of it on image (a HostArray): a text saying that the\n"
        "labels' windows cover the image many times over, or None for ordinary work.");
}

// labelmex._host: the embedded host for Python. The package's Python code
// turns numpy arrays into host arguments, runs plug-in calls and raises the
// plug-ins' errors; this module does the host side of each step.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "call_interrupts.h"
#include "embedded_host.h"
#include "label_checks.h"
#include "label_renumbering.h"
#include "numpy_arrays.h"
#include "repair_account.h"
#include "repair_work.h"
#include "visit_class.h"

namespace py = pybind11;

namespace {

// A host array made from a numpy array, kept until the calls that take it
// are done.
struct host_argument {
    embedded_host::array_ptr array;
};

// Sparse labels as the command hands them to fragment_merge_mex: their ranks
// for the call, and the labels to map the result back to.
struct label_ranks {
    host_argument ranks;
    std::vector<int32_t> labels;
};

// Rewrites the ranks in `result` (the int32 array the call on the ranks
// returned, contiguous and writeable) as their labels.
void restore(const label_ranks& r, py::array result)
{
    const bool contiguous = (result.flags() & (py::array::c_style | py::array::f_style)) != 0;
    if (!result.dtype().is(py::dtype::of<int32_t>()) || !contiguous || !result.writeable()) {
        throw py::type_error("restore takes the writeable, contiguous int32 result of the call on the ranks");
    }
    auto* values = static_cast<int32_t*>(result.mutable_data());
    const auto count = static_cast<std::size_t>(result.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] < 0 || static_cast<std::size_t>(values[i]) > r.labels.size()) {
            throw py::value_error("restore: the result holds " + std::to_string(values[i]) + ", not a rank");
        }
    }
    py::gil_scoped_release unlocked;
    labelmex::jobs::restore_labels(values, count, r.labels);
}

// Gives each piece of `image` (a HostArray, the repair's argument) that the
// repair cleared in `result` (the call's int32 result, contiguous and
// writeable, its ranks restored) a label of its own when it has at least
// `min_pixels` pixels, above the image's largest, as the command's
// --keep-cleared does: the same library, the same order.
void keep_cleared(const host_argument& image, py::array result, long long min_pixels)
{
    const mxArray* a = image.array.get();
    const bool fortran = (result.flags() & py::array::f_style) != 0;
    const std::size_t rows = mxGetM(a), cols = mxGetN(a);
    if (!result.dtype().is(py::dtype::of<int32_t>()) || !fortran || !result.writeable() ||
        static_cast<std::size_t>(result.size()) != rows * cols) {
        throw py::type_error("keep_cleared takes the writeable, Fortran-ordered int32 result of the repair of image");
    }
    if (min_pixels < 1 || min_pixels > INT32_MAX) {
        throw py::value_error("min_pixels must lie in 1..2147483647, not " + std::to_string(min_pixels));
    }
    if (!embedded_host::visit_label_class(mxGetClassID(a), [](auto) { return true; }, [] { return false; })) {
        throw py::type_error("keep_cleared takes an image of a class the repair takes");
    }
    auto* after = static_cast<int32_t*>(result.mutable_data());
    std::string refused;
    {
        py::gil_scoped_release unlocked;
        namespace account = labelmex::jobs::repair_account;
        embedded_host::visit_label_class(
            mxGetClassID(a),
            [&](auto type) {
                using T = typename decltype(type)::type;
                const auto* before = static_cast<const T*>(mxGetData(a));
                const account::keep_rule keep{static_cast<int32_t>(min_pixels),
                                              int64_t{account::largest_label(before, rows * cols)} + 1};
                try {
                    account::of(before, after, static_cast<int32_t>(rows), static_cast<int32_t>(cols), keep);
                } catch (const std::range_error& e) {
                    refused = e.what();
                }
            },
            [] {});
    }
    if (!refused.empty()) throw py::value_error("keep_cleared: " + refused);
}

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

    // Registers the type; the object that does it is not needed after.
    py::class_<host_argument>(m, "HostArray", "A host array made from a numpy array.");  // NOLINT(bugprone-unused-raii)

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
        "first_misfit",
        [](const py::array& a, bool negatives_allowed) -> py::object {
            const labelmex_python::misfit_report r = labelmex_python::first_misfit(a, negatives_allowed);
            if (r.kind.empty()) return py::none();
            return py::make_tuple(r.kind, r.count, r.row, r.column);
        },
        py::arg("array"), py::arg("negatives_allowed"),
        "The values of a 2-D numpy array (native byte order; float32, float64, int8 to uint64) the\n"
        "plug-ins would not take as they are: (kind, count, row, column) for the first kind found, or\n"
        "None. kind is 'values' (NaN, infinities, fractions, values outside int32, uint32 of 2**31 and\n"
        "more), 'wide' (int64 or uint64 outside int32), then 'negative' (only without\n"
        "negatives_allowed); row and column are those of the first such pixel in row-major order.");

    py::class_<label_ranks>(m, "LabelRanks", "Sparse labels as their ranks, and the way back.")
        .def_property_readonly(
            "ranks", [](const label_ranks& r) -> const host_argument& { return r.ranks; },
            py::return_value_policy::reference_internal, "The ranks (1, 2, 3, ... in the order of the labels), int32.")
        .def("restore", &restore, py::arg("result"),
             "Rewrites, in place, each rank of the call's int32 result as its label; 0 stays 0.");

    m.def(
        "label_ranks",
        [](const host_argument& image) -> py::object {
            labelmex::jobs::renumbering r;
            {
                py::gil_scoped_release unlocked;
                r = labelmex::jobs::renumber_if_sparse(image.array.get());
            }
            if (!r.ranks) return py::none();
            return py::cast(label_ranks{host_argument{std::move(r.ranks)}, std::move(r.labels)});
        },
        py::arg("image"),
        "The ranks of image (a HostArray) for fragment_merge_mex, as the labelmex command hands them\n"
        "over, when its largest label exceeds its pixel count and every value converts to a\n"
        "non-negative int32 exactly; else None. The repair of the ranks, restored, is the repair of\n"
        "the image, with tables that follow the number of labels instead of the largest.");

    m.def("keep_cleared", &keep_cleared, py::arg("image"), py::arg("result"), py::arg("min_pixels"),
          "Gives each piece of image (the HostArray repaired) that the repair cleared in result (its\n"
          "int32 result, in place) a label of its own when it has min_pixels pixels or more: above the\n"
          "image's largest label, numbered in column order of the pieces' first pixels, as the labelmex\n"
          "command's --keep-cleared does. ValueError when the labels would pass the largest int32.");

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

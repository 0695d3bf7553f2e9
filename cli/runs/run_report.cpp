#include "run_report.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "label_values.h"

namespace run_report {
namespace {

// Union-find over pixel indices with path halving.
int64_t root(std::vector<int64_t>& parent, int64_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

using record = nlohmann::ordered_json;

// JSON text is UTF-8; a file name may hold any bytes. Text that is not
// UTF-8 is kept as it reads, with U+FFFD for each bad sequence (the dump
// in json() does that), and in full as its bytes in hex under KEY_hex
// beside it, so that a pipeline can still find the file.
void put_text(record& object, const std::string& key, const std::string& text)
{
    object[key] = text;
    try {
        record(text).dump();
    } catch (const record::type_error&) {
        std::string hex;
        for (unsigned char c : text) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        object[key + "_hex"] = hex;
    }
}

std::string seconds_text(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", s);
    return buffer;
}

}  // namespace

std::vector<figure> fragment_merge_figures(const mxArray* before, const mxArray* after)
{
    const int64_t rows = static_cast<int64_t>(mxGetM(before)), cols = static_cast<int64_t>(mxGetN(before));
    const int64_t count = rows * cols;
    const int32_t* out = static_cast<const int32_t*>(mxGetData(after));
    std::vector<int32_t> in(static_cast<std::size_t>(count));
    long long changed = 0;
    for (int64_t i = 0; i < count; ++i) {
        in[i] = label_values::at(before, static_cast<std::size_t>(i));
        changed += in[i] != out[i];
    }

    // Pieces: 4-connected runs of one non-zero value (column-major, so the
    // row neighbour is i - 1 and the column neighbour i - rows).
    std::vector<int64_t> parent(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) parent[i] = i;
    for (int64_t c = 0; c < cols; ++c) {
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t i = c * rows + r;
            if (in[i] == 0) continue;
            if (r > 0 && in[i - 1] == in[i]) parent[root(parent, i)] = root(parent, i - 1);
            if (c > 0 && in[i - rows] == in[i]) parent[root(parent, i)] = root(parent, i - rows);
        }
    }
    std::unordered_map<int32_t, long long> pieces_of;
    std::vector<int64_t> piece_roots;
    for (int64_t i = 0; i < count; ++i) {
        if (in[i] != 0 && root(parent, i) == i) {
            ++pieces_of[in[i]];
            piece_roots.push_back(i);
        }
    }
    long long split = 0, merged = 0, cleared = 0;
    for (const auto& [label, n] : pieces_of) split += n > 1;
    // The repair rewrites each smaller piece as a whole, so one pixel tells
    // its fate: still the label (kept), 0 (cleared) or another label.
    for (int64_t i : piece_roots) {
        if (pieces_of[in[i]] < 2 || out[i] == in[i]) continue;
        if (out[i] == 0) ++cleared; else ++merged;
    }
    return {{"labels", "labels", static_cast<long long>(pieces_of.size())},
            {"split_labels", "split", split},
            {"pieces_merged", "pieces merged", merged},
            {"pieces_cleared", "pieces cleared", cleared},
            {"pixels_changed", "pixels changed", changed}};
}

std::vector<figure> marker_flood_figures(const mxArray* markers, const mxArray* mask, const mxArray* labels,
                                         const mxArray* distance)
{
    const std::size_t count = mxGetM(markers) * mxGetN(markers);
    const mxLogical* inside = mxGetLogicals(mask);
    const int32_t* grown = static_cast<const int32_t*>(mxGetData(labels));
    const double* steps = distance != nullptr ? mxGetPr(distance) : nullptr;
    long long reached = 0, unreached = 0;
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (label_values::at(markers, i) != 0) continue;
        if (grown[i] != 0) ++reached; else unreached += inside[i] != 0;
        if (steps != nullptr && std::isfinite(steps[i]) && steps[i] > largest) largest = steps[i];
    }
    std::vector<figure> f = {{"pixels_grown", "pixels grown", reached},
                             {"mask_pixels_unreached", "mask pixels unreached", unreached}};
    if (steps != nullptr) f.push_back({"largest_distance", "largest distance", static_cast<long long>(largest)});
    return f;
}

void add_page(std::vector<figure>& file, const std::vector<figure>& page)
{
    if (file.empty()) {
        file = page;
        return;
    }
    for (std::size_t k = 0; k < file.size() && k < page.size(); ++k) {
        if (std::string(file[k].key) == "largest_distance") {
            file[k].value = std::max(file[k].value, page[k].value);
        } else {
            file[k].value += page[k].value;
        }
    }
}

std::string line(const file_report& r)
{
    const std::string& input = r.inputs.empty() ? std::string() : r.inputs.front().second;
    if (!r.error.empty()) return r.error;
    std::string text = input;
    if (r.skipped) return text + ": skipped, its outputs exist";
    if (!r.outputs.empty()) text += " -> " + r.outputs.front().second;
    text += ":";
    for (std::size_t k = 0; k < r.figures.size(); ++k) {
        const figure& f = r.figures[k];
        text += (k == 0 ? " " : ", ");
        // "largest distance 12" reads better than "12 largest distance".
        if (std::string(f.key) == "largest_distance") {
            text += std::string(f.words) + " " + std::to_string(f.value);
        } else {
            std::string words = f.words;
            if (f.value == 1 && words.rfind("pieces", 0) == 0) words.replace(0, 6, "piece");
            if (f.value == 1 && words.rfind("labels", 0) == 0) words.replace(0, 6, "label");
            if (f.value == 1 && words.find("pixels") != std::string::npos) words.replace(words.find("pixels"), 6, "pixel");
            text += std::to_string(f.value) + " " + words;
        }
    }
    return text + " (" + seconds_text(r.seconds) + ")";
}

std::string json(const file_report& r)
{
    record j;
    put_text(j, "command", r.command);
    for (const auto& [role, path] : r.inputs) put_text(j, role, path);
    record outputs = record::object();
    for (const auto& [role, path] : r.outputs) put_text(outputs, role, path);
    j["outputs"] = outputs;
    for (const figure& f : r.figures) j[f.key] = f.value;
    j["seconds"] = std::round(r.seconds * 1000) / 1000;  // milliseconds are as much as a run's time means
    if (r.skipped) j["skipped"] = true;
    if (r.error.empty()) {
        j["error"] = nullptr;
    } else {
        put_text(j, "error", r.error);
    }
    return j.dump(-1, ' ', false, record::error_handler_t::replace);
}

}  // namespace run_report

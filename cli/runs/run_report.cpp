#include "run_report.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "change_table.h"

namespace labelmex::runs::run_report {
namespace {

using jobs::figure;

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
    if (r.with_changes && r.error.empty() && !r.skipped) {
        record rows = record::array();
        for (const jobs::piece_row& change : r.changes) {
            record row;
            change_table::each_field(change, [&](const char* name, auto value) { row[name] = value; });
            rows.push_back(std::move(row));
        }
        j["changes"] = std::move(rows);
    }
    j["seconds"] = std::round(r.seconds * 1000) / 1000;  // milliseconds are as much as a run's time means
    if (r.skipped) j["skipped"] = true;
    if (r.error.empty()) {
        j["error"] = nullptr;
    } else {
        put_text(j, "error", r.error);
    }
    return j.dump(-1, ' ', false, record::error_handler_t::replace);
}

}  // namespace labelmex::runs::run_report

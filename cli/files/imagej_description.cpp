/*
 * Edits an ImageJ description as a list of lines: split cuts the text up, keys are compared by
 * what stands before the first equals sign, and joined puts it together again. The public
 * functions that edit or look up keys first check for the ImageJ= opening, and return an empty
 * string or 0 without it. That check also guarantees the first line that the editing helpers rely
 * on.
 */
#include "imagej_description.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace labelmex::files::imagej_description {
namespace {

// The description's lines, and whether it ended in a line feed (ImageJ's
// does, tifffile's does not), so that a description left whole is given
// back byte for byte.
struct lines {
    std::vector<std::string> text;
    bool final_line_feed = false;
};

lines split(const std::string& description)
{
    lines l;
    std::size_t start = 0;
    while (start < description.size()) {
        const std::size_t end = description.find('\n', start);
        if (end == std::string::npos) {
            l.text.push_back(description.substr(start));
            return l;
        }
        l.text.push_back(description.substr(start, end - start));
        start = end + 1;
    }
    // Reached only when the text is empty or ends in a line feed: "a\nb\n" gives two lines and
    // true, while "a\nb" returns inside the loop with false.
    l.final_line_feed = !description.empty();
    return l;
}

std::string joined(const lines& l)
{
    std::string out;
    for (std::size_t k = 0; k < l.text.size(); ++k) {
        if (k > 0) out += '\n';
        out += l.text[k];
    }
    if (l.final_line_feed) out += '\n';
    return out;
}

// The view points into `line`, so it must not outlive it. A line without an equals sign has an
// empty key.
std::string_view key_of(const std::string& line)
{
    const std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string_view() : std::string_view(line).substr(0, equals);
}

std::string value_of(const lines& l, std::string_view key)
{
    for (const std::string& line : l.text) {
        if (key_of(line) == key) return line.substr(key.size() + 1);
    }
    return "";
}

// c0, c1, ...: the coefficients of the calibration function cf.
bool is_coefficient(std::string_view key)
{
    return key.size() > 1 && key[0] == 'c' && key.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

template <typename Drop>
std::string without(const std::string& description, Drop drop)
{
    // Needs at least one line, since the erase starts at begin() + 1; callers ensure this by
    // testing is_imagej first.
    lines l = split(description);
    // The first line, ImageJ=VERSION, always stays.
    l.text.erase(std::remove_if(l.text.begin() + 1, l.text.end(),
                                [&](const std::string& line) { return drop(key_of(line)); }),
                 l.text.end());
    return joined(l);
}

}  // namespace

bool is_imagej(const std::string& description) { return description.compare(0, 7, "ImageJ=") == 0; }

std::string fitted(const std::string& description, std::size_t pages)
{
    if (!is_imagej(description)) return "";
    const std::string images = value_of(split(description), "images");
    char* end = nullptr;
    const unsigned long long counted = images.empty() ? 1 : std::strtoull(images.c_str(), &end, 10);
    // `end` is set only when a value was parsed, hence the empty test before it is read. Trailing
    // characters, as in "10x", make the count unusable and force the reshaping below.
    if (counted == pages && (images.empty() || *end == '\0')) return description;
    const auto shape = [](std::string_view key) {
        return key == "images" || key == "channels" || key == "slices" || key == "frames" || key == "hyperstack";
    };
    lines l = split(without(description, shape));
    // Goes in second place, so that ImageJ= still opens the text. With images=10 and slices=10,
    // three pages leave images=3 alone, and one page leaves neither key.
    if (pages > 1) l.text.insert(l.text.begin() + 1, "images=" + std::to_string(pages));
    return joined(l);
}

std::string without_value_keys(const std::string& description)
{
    if (!is_imagej(description)) return "";
    return without(description, [](std::string_view key) {
        return key == "min" || key == "max" || key == "cf" || is_coefficient(key) || key == "vunit" ||
               key == "zeroclip";
    });
}

double metres_per_unit(const std::string& description)
{
    if (!is_imagej(description)) return 0;
    const std::string unit = value_of(split(description), "unit");
    struct length {
        const char* name;
        double metres;
    };
    // ImageJ writes um as "micron", or as "\u00B5m" in Java's escape; the
    // micro sign may also come in UTF-8 or in Latin-1.
    static const length lengths[] = {
        {"nm", 1e-9},    {"um", 1e-6},       {"micron", 1e-6}, {"microns", 1e-6}, {"\xc2\xb5m", 1e-6},
        {"\xb5m", 1e-6}, {"\\u00B5m", 1e-6}, {"mm", 1e-3},     {"cm", 1e-2},      {"m", 1},
        {"meter", 1},    {"metre", 1},       {"inch", 0.0254}, {"in", 0.0254},
    };
    // The match is exact, case included; an absent or unlisted unit falls through to 0, which
    // pixels_per_metre takes as no conversion.
    for (const length& l : lengths) {
        if (unit == l.name) return l.metres;
    }
    return 0;
}

}  // namespace labelmex::files::imagej_description

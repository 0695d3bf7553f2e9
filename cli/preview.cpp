/*
 * Paints label and distance matrices onto an RGB canvas with captions in a small built-in font,
 * and hands back the finished picture. Both picture functions take the same path: the matrix size
 * gives a whole enlargement factor, the factor gives the panel size and the canvas, and panels,
 * marks and captions are painted in turn, later paint covering earlier. The matrices are
 * column-major and the canvas row-major, so the loops turn a row and a column into x and y.
 * Painting ends in one clipped pixel write.
 */
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>


namespace preview {
namespace {

using colour = std::array<uint8_t, 3>;

const colour background_grey = {40, 40, 40};
const colour white = {255, 255, 255};
const colour nan_grey = {128, 128, 128};
// Both in canvas pixels. A caption strip holds one line of text 7 pixels high and leaves 7 more
// clear above the panel.
const int32_t gap = 12;
const int32_t caption = 14;

// Element i as a label the way the plug-ins read it (truncation; NaN and
// values out of range as the smallest int32).
int64_t label_at(const mxArray* a, std::size_t i)
{
    const void* d = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS: {
        const double v = mxGetClassID(a) == mxDOUBLE_CLASS ? static_cast<const double*>(d)[i]
                                                            : static_cast<const float*>(d)[i];
        // The bounds are exclusive and one beyond int32, so -2147483648.5 still passes and
        // truncates to -2147483648. NaN fails both comparisons and takes the fallback, which keeps
        // the cast defined.
        return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int64_t>(v) : INT32_MIN;
    }
    case mxINT8_CLASS: return static_cast<const int8_t*>(d)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t*>(d)[i];
    case mxINT16_CLASS: return static_cast<const int16_t*>(d)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t*>(d)[i];
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return static_cast<const int32_t*>(d)[i];
    default: return 0;
    }
}

// Enlarges small images so that single pixels can be seen.
int32_t scale_for(std::size_t rows, std::size_t cols)
{
    // Integer division does the choosing: a longest side of 100 gives 6, one of 40 gives 15 cut to
    // 12, and one above 600 gives 0 raised to 1. The inner max keeps an empty matrix from dividing
    // by zero.
    const std::size_t longest = std::max(rows, cols);
    return static_cast<int32_t>(std::clamp<std::size_t>(600 / std::max<std::size_t>(longest, 1), 1, 12));
}

class canvas {
public:
    canvas(int32_t width, int32_t height) : p_{width, height, std::vector<uint8_t>(3 * std::size_t(width) * height)}
    {
        fill(0, 0, width, height, background_grey);
    }
    void set(int32_t x, int32_t y, const colour& c)
    {
        // Text and rectangles rely on this clipping: what falls outside the canvas is dropped, so
        // callers need not check that a shape fits.
        if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) return;
        std::memcpy(&p_.rgb[3 * (std::size_t(y) * p_.width + x)], c.data(), 3);
    }
    void fill(int32_t x0, int32_t y0, int32_t w, int32_t h, const colour& c)
    {
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) set(x, y, c);
        }
    }
    void text(int32_t x, int32_t y, const std::string& s, const colour& c);
    // Moves the pixels out while width and height stay as they were, so the check in set() would
    // no longer protect a write. Call it last.
    picture take() { return std::move(p_); }

private:
    picture p_;
};

// A 5 x 7 pixel font for captions and the scale: the characters used.
struct glyph {
    char ch;
    uint8_t rows[7];  // bit 4 is the leftmost column
};
// A new caption needs its characters here, since text() draws one that is missing as a blank; the
// space between words works that way.
const glyph font[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {30, 1, 1, 14, 1, 1, 30}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'.', {0, 0, 0, 0, 0, 12, 12}},    {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'+', {0, 4, 4, 31, 4, 4, 0}},       {':', {0, 12, 12, 0, 12, 12, 0}},  {'a', {0, 0, 14, 1, 15, 17, 15}},
    {'b', {16, 16, 22, 25, 17, 17, 30}}, {'c', {0, 0, 14, 16, 16, 17, 14}}, {'d', {1, 1, 13, 19, 17, 17, 15}},
    {'e', {0, 0, 14, 17, 31, 16, 14}},   {'f', {6, 9, 8, 28, 8, 8, 8}},     {'g', {0, 15, 17, 17, 15, 1, 14}},
    {'h', {16, 16, 22, 25, 17, 17, 17}}, {'i', {4, 0, 12, 4, 4, 4, 14}},    {'l', {12, 4, 4, 4, 4, 4, 14}},
    {'m', {0, 0, 26, 21, 21, 17, 17}},   {'n', {0, 0, 22, 25, 17, 17, 17}}, {'o', {0, 0, 14, 17, 17, 17, 14}},
    {'p', {0, 0, 30, 17, 30, 16, 16}},   {'r', {0, 0, 22, 25, 16, 16, 16}}, {'s', {0, 0, 15, 16, 14, 1, 30}},
    {'t', {8, 8, 28, 8, 8, 9, 6}},       {'u', {0, 0, 17, 17, 17, 19, 13}}, {'w', {0, 0, 17, 17, 21, 21, 10}},
    {'x', {0, 0, 17, 10, 4, 10, 17}},    {'y', {0, 0, 17, 17, 15, 1, 14}},  {'k', {16, 16, 18, 20, 24, 20, 18}},
    {'v', {0, 0, 17, 17, 17, 10, 4}},    {'N', {17, 25, 21, 19, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
};

void canvas::text(int32_t x, int32_t y, const std::string& s, const colour& c)
{
    for (char ch : s) {
        for (const glyph& g : font) {
            if (g.ch != ch) continue;
            for (int32_t row = 0; row < 7; ++row) {
                for (int32_t col = 0; col < 5; ++col) {
                    // Column 0 tests bit 16 and column 4 tests bit 1. Unset bits paint nothing, so
                    // the ground shows through.
                    if (g.rows[row] & (16 >> col)) set(x + col, y + row, c);
                }
            }
        }
        // Five columns and one blank, advanced whether or not a glyph was found, so a string takes
        // 6 pixels a character.
        x += 6;
    }
}

// Draws `a` as labels with its top-left corner at (x0, y0).
void draw_labels(canvas& out, const mxArray* a, int32_t x0, int32_t y0, int32_t scale)
{
    const std::size_t rows = mxGetM(a), cols = mxGetN(a);
    for (std::size_t c = 0; c < cols; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            // Column-major index: with 3 rows, row 1 of column 2 is element 7. At scale 4 it fills
            // the 4 x 4 square at (x0 + 8, y0 + 4).
            out.fill(x0 + int32_t(c) * scale, y0 + int32_t(r) * scale, scale, scale, label_colour(label_at(a, c * rows + r)));
        }
    }
}

// A perceptually even map from dark blue through green to yellow, as
// stops to interpolate between.
colour map_colour(double t)
{
    // Nine stops make eight intervals, hence the factor 8. For t = 0.0625, x is 0.5, halfway
    // between the first two stops, which rounds to (70, 23, 103). Values outside 0 to 1 take the
    // end colours; NaN must be kept out by the caller, as the clamp lets it through to the integer
    // cast.
    static const colour stops[] = {{68, 1, 84},    {71, 44, 122},  {59, 81, 139},  {44, 113, 142}, {33, 144, 141},
                                   {39, 173, 129}, {92, 200, 99},  {170, 220, 50}, {253, 231, 37}};
    const double x = std::clamp(t, 0.0, 1.0) * 8.0;
    // At t = 1, x is 8; holding k at 7 with f = 1 yields the last stop without reading past the
    // array.
    const int k = std::min(static_cast<int>(x), 7);
    const double f = x - k;
    colour c{};
    for (int j = 0; j < 3; ++j) c[j] = static_cast<uint8_t>(std::lround(stops[k][j] + f * (stops[k + 1][j] - stops[k][j])));
    return c;
}

std::string number(double v)
{
    // Six significant digits at most, so 12.3456789 becomes "12.3457" and a million "1e+06". The
    // font holds the digits, point, signs and "e" this needs for finite values.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace

colour label_colour(int64_t label)
{
    if (label == 0) return {0, 0, 0};
    // splitmix64 of the label: a fixed shuffle of hue, saturation and value.
    uint64_t z = static_cast<uint64_t>(label) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The low 16 bits give a hue in [0, 6), never 6 itself, so the sector is 0 to 5. Saturation
    // runs from 0.55 to 0.95 and value from 0.7 to 1, which puts the strongest channel at 178 or
    // more: no other label looks like the black background.
    const double hue = static_cast<double>(z & 0xffff) / 65536.0 * 6.0;
    const double saturation = 0.55 + 0.4 * static_cast<double>((z >> 16) & 0xff) / 255.0;
    const double value = 0.7 + 0.3 * static_cast<double>((z >> 24) & 0xff) / 255.0;
    const int sector = static_cast<int>(hue);
    const double f = hue - sector;
    // Across a sector p is the weakest channel, q falls from value to p and t rises from p to
    // value, so the colours meet at the sector borders. Sector 0 uses the initial r, g and b.
    const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    double r = value, g = t, b = p;
    switch (sector) {
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = t; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = t; g = p; b = value; break;
    case 5: r = value; g = p; b = q; break;
    default: break;
    }
    return {static_cast<uint8_t>(r * 255), static_cast<uint8_t>(g * 255), static_cast<uint8_t>(b * 255)};
}

picture fragment_merge_picture(const mxArray* before, const mxArray* after)
{
    // `after` must have the size of `before`, whose rows and columns index both. For 50 rows by
    // 100 columns s is 6, the panels are 600 x 300, the canvas is 1236 x 338 and the right panel
    // starts at x = 624.
    const std::size_t rows = mxGetM(before), cols = mxGetN(before);
    const int32_t s = scale_for(rows, cols);
    const int32_t w = int32_t(cols) * s, h = int32_t(rows) * s;
    canvas out(2 * w + 3 * gap, h + caption + 2 * gap);
    const int32_t top = gap + caption, left = gap, right = 2 * gap + w;
    out.text(left, gap, "before", white);
    draw_labels(out, before, left, top, s);
    draw_labels(out, after, right, top, s);

    // Outline the changed region: the sides of changed pixels that face an
    // unchanged pixel or the border.
    auto changed = [&](std::ptrdiff_t r, std::ptrdiff_t c) {
        // Signed indices let the loop ask about row or column -1; outside counts as unchanged,
        // which closes the outline at the image border.
        if (r < 0 || c < 0 || r >= std::ptrdiff_t(rows) || c >= std::ptrdiff_t(cols)) return false;
        const std::size_t i = std::size_t(c) * rows + std::size_t(r);
        // Compares labels after truncation, so a change from 2.2 to 2.7 is none.
        return label_at(before, i) != label_at(after, i);
    };
    std::size_t count = 0;
    for (std::ptrdiff_t c = 0; c < std::ptrdiff_t(cols); ++c) {
        for (std::ptrdiff_t r = 0; r < std::ptrdiff_t(rows); ++r) {
            if (!changed(r, c)) continue;
            ++count;
            // The lines lie inside the changed pixel's own square and leave unchanged neighbours
            // untouched. At s = 1 the square is a single pixel, so an edge pixel turns wholly
            // white.
            const int32_t x = right + int32_t(c) * s, y = top + int32_t(r) * s;
            if (!changed(r - 1, c)) out.fill(x, y, s, 1, white);
            if (!changed(r + 1, c)) out.fill(x, y + s - 1, s, 1, white);
            if (!changed(r, c - 1)) out.fill(x, y, 1, s, white);
            if (!changed(r, c + 1)) out.fill(x + s - 1, y, 1, s, white);
        }
    }
    out.text(right, gap, "after: " + std::to_string(count) + " pixels changed", white);
    return out.take();
}

picture marker_flood_picture(const mxArray* labels, const mxArray* distance)
{
    const std::size_t rows = mxGetM(labels), cols = mxGetN(labels), count = rows * cols;
    const int32_t s = scale_for(rows, cols);
    // At least 90 high even for a flat image, so that the colour bar and the two keys below it
    // have room.
    const int32_t w = int32_t(cols) * s, h = std::max<int32_t>(int32_t(rows) * s, 90);
    const int32_t bar = 16;
    canvas out(2 * w + 4 * gap + bar + 40, h + caption + 2 * gap);
    const int32_t top = gap + caption, left = gap, middle = 2 * gap + w, scale_x = 3 * gap + 2 * w;
    out.text(left, gap, "labels", white);
    draw_labels(out, labels, left, top, s);

    // Read as real doubles, at least as many as there are labels; the labels themselves may be of
    // another numeric class.
    const double* d = mxGetPr(distance);
    // Stays 0 when no finite distance is positive; the shading below then uses 0 instead of
    // dividing by it.
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(d[i])) largest = std::max(largest, d[i]);
    }
    out.text(middle, gap, "distance", white);
    for (std::size_t c = 0; c < cols; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            const double v = d[c * rows + r];
            // NaN and infinities are picked out before the division, so map_colour gets finite
            // ratios. With a largest distance of 8, a distance of 2 gives 0.25, exactly the third
            // stop.
            const colour shade = std::isnan(v) ? nan_grey : std::isinf(v) ? white : map_colour(largest > 0 ? v / largest : 0);
            out.fill(middle + int32_t(c) * s, top + int32_t(r) * s, s, s, shade);
        }
    }

    // The scale: the colour bar from 0 at the bottom to the largest finite
    // distance at the top, then the keys for +Inf and NaN.
    const int32_t bar_height = std::max(h - 40, 20);
    // Row 0 gets 1 and the last row exactly 0, hence the division by bar_height - 1; h of 90 or
    // more keeps bar_height at 50 or above, so the divisor is not 0.
    for (int32_t y = 0; y < bar_height; ++y) out.fill(scale_x, top + y, bar, 1, map_colour(1.0 - double(y) / (bar_height - 1)));
    out.text(scale_x + bar + 3, top, number(largest), white);
    // Raised by the 7 pixels of a glyph, so the foot of the "0" is level with the foot of the bar.
    out.text(scale_x + bar + 3, top + bar_height - 7, "0", white);
    out.fill(scale_x, top + bar_height + 6, bar, 8, white);
    out.text(scale_x + bar + 3, top + bar_height + 7, "+Inf", white);
    out.fill(scale_x, top + bar_height + 20, bar, 8, nan_grey);
    out.text(scale_x + bar + 3, top + bar_height + 21, "NaN", white);
    return out.take();
}

}  // namespace preview

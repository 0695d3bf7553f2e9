#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "label_values.h"

namespace labelmex::pictures::preview {
namespace {

using colour = std::array<uint8_t, 3>;

const colour background_grey = {40, 40, 40};
const colour white = {255, 255, 255};
// Cleared pieces: no label colour is fully saturated, so pure red stands
// out from every label, and from the white of merged pieces by brightness
// too.
const colour cleared_red = {255, 0, 0};
// Pieces the repair cleared that --keep-cleared kept under new labels:
// pure cyan, as saturated as the red and as far from it as a hue can be.
const colour kept_cyan = {0, 255, 255};
const colour nan_grey = {128, 128, 128};
const int32_t gap = 12;

// How image pixels become panel pixels. A small image is enlarged, `up`
// panel pixels a side for each image pixel, so that single pixels can be
// seen; a large one is reduced, one panel pixel for each `down` x `down`
// block, so that the picture stays a readable size (at most `largest_panel`
// pixels a side per panel).
struct panel_scale {
    int32_t up = 1;
    int32_t down = 1;
};
const std::size_t largest_panel = 1024;

panel_scale scale_for(std::size_t rows, std::size_t cols, int32_t reduction)
{
    const std::size_t longest = std::max<std::size_t>(std::max(rows, cols), 1);
    if (reduction == automatic && longest > largest_panel) {
        return {1, static_cast<int32_t>((longest + largest_panel - 1) / largest_panel)};
    }
    if (reduction > 1) return {1, reduction};
    return {static_cast<int32_t>(std::clamp<std::size_t>(600 / longest, 1, 12)), 1};
}

// Panel cells a side for `n` image pixels.
int32_t cells(std::size_t n, const panel_scale& s) { return static_cast<int32_t>((n + s.down - 1) / s.down); }

// The image pixel a panel cell shows: the centre of its block.
std::size_t source(int32_t cell, std::size_t n, const panel_scale& s)
{
    return std::min<std::size_t>(std::size_t(cell) * s.down + s.down / 2, n - 1);
}

// Captions in a font twice the size once the panels are wide enough for it.
int32_t text_size(int32_t panel_width) { return panel_width >= 320 ? 2 : 1; }
int32_t caption_height(int32_t size) { return 7 * size + 4; }
// "1 pixel", "3 pixels".
std::string pixels(std::size_t n) { return std::to_string(n) + (n == 1 ? " pixel" : " pixels"); }

// The width of `s` in the font at `size`.
int32_t text_width(const std::string& s, int32_t size) { return static_cast<int32_t>(s.size()) * 6 * size; }

// "  scaled down 1:4" when the panels are reduced.
std::string scale_note(const panel_scale& s) { return s.down > 1 ? "  scaled down 1:" + std::to_string(s.down) : ""; }

class canvas {
public:
    canvas(int32_t width, int32_t height) : p_{width, height, std::vector<uint8_t>(3 * std::size_t(width) * height)}
    {
        fill(0, 0, width, height, background_grey);
    }
    void set(int32_t x, int32_t y, const colour& c)
    {
        if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) return;
        std::memcpy(&p_.rgb[3 * (std::size_t(y) * p_.width + x)], c.data(), 3);
    }
    void fill(int32_t x0, int32_t y0, int32_t w, int32_t h, const colour& c)
    {
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) set(x, y, c);
        }
    }
    // Draws `s` in the 5 x 7 font, each font pixel `size` pixels a side.
    void text(int32_t x, int32_t y, const std::string& s, const colour& c, int32_t size = 1);
    picture take() { return std::move(p_); }

private:
    picture p_;
};

// A 5 x 7 pixel font for captions and the scale: the characters used.
struct glyph {
    char ch;
    uint8_t rows[7];  // bit 4 is the leftmost column
};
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
    {',', {0, 0, 0, 0, 12, 4, 8}},       {'(', {2, 4, 8, 8, 8, 4, 2}},      {')', {8, 4, 2, 2, 2, 4, 8}},
};

void canvas::text(int32_t x, int32_t y, const std::string& s, const colour& c, int32_t size)
{
    for (char ch : s) {
        for (const glyph& g : font) {
            if (g.ch != ch) continue;
            for (int32_t row = 0; row < 7; ++row) {
                for (int32_t col = 0; col < 5; ++col) {
                    if (g.rows[row] & (16 >> col)) fill(x + col * size, y + row * size, size, size, c);
                }
            }
        }
        x += 6 * size;
    }
}

// Draws `a` as labels with its top-left corner at (x0, y0).
void draw_labels(canvas& out, const mxArray* a, int32_t x0, int32_t y0, const panel_scale& s)
{
    const std::size_t rows = mxGetM(a), cols = mxGetN(a);
    for (int32_t pc = 0; pc < cells(cols, s); ++pc) {
        for (int32_t pr = 0; pr < cells(rows, s); ++pr) {
            const std::size_t i = source(pc, cols, s) * rows + source(pr, rows, s);
            out.fill(x0 + pc * s.up, y0 + pr * s.up, s.up, s.up, label_colour(files::label_values::at(a, i)));
        }
    }
}

// A perceptually even map from dark blue through green to yellow, as
// stops to interpolate between.
colour map_colour(double t)
{
    static const colour stops[] = {{68, 1, 84},    {71, 44, 122},  {59, 81, 139},  {44, 113, 142}, {33, 144, 141},
                                   {39, 173, 129}, {92, 200, 99},  {170, 220, 50}, {253, 231, 37}};
    const double x = std::clamp(t, 0.0, 1.0) * 8.0;
    const int k = std::min(static_cast<int>(x), 7);
    const double f = x - k;
    colour c{};
    for (int j = 0; j < 3; ++j) c[j] = static_cast<uint8_t>(std::lround(stops[k][j] + f * (stops[k + 1][j] - stops[k][j])));
    return c;
}

// The cells within `radius` (in rows and columns) of a set cell of the
// column-major `rows` x `cols` grid.
std::vector<uint8_t> grown_by(const std::vector<uint8_t>& set, int32_t rows, int32_t cols, int32_t radius)
{
    std::vector<uint8_t> across(set.size(), 0), grown(set.size(), 0);
    for (int32_t c = 0; c < cols; ++c) {
        for (int32_t r = 0; r < rows; ++r) {
            if (!set[std::size_t(c) * rows + r]) continue;
            for (int32_t cc = std::max(c - radius, 0); cc <= std::min(c + radius, cols - 1); ++cc) across[std::size_t(cc) * rows + r] = 1;
        }
    }
    for (int32_t c = 0; c < cols; ++c) {
        for (int32_t r = 0; r < rows; ++r) {
            if (!across[std::size_t(c) * rows + r]) continue;
            for (int32_t rr = std::max(r - radius, 0); rr <= std::min(r + radius, rows - 1); ++rr) grown[std::size_t(c) * rows + rr] = 1;
        }
    }
    return grown;
}

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Outlines, in `c`, the panel cells of the `down` x `across` grid that
// `marked` holds, drawn on the panel whose top-left corner is (x0, y0): the
// sides of marked cells that face an unmarked cell or the border.
void outline(canvas& out, const std::vector<uint8_t>& marked, int32_t down, int32_t across, int32_t x0, int32_t y0,
             const panel_scale& s, const colour& c)
{
    auto on = [&](int32_t pr, int32_t pc) {
        return pr >= 0 && pc >= 0 && pr < down && pc < across && marked[std::size_t(pc) * down + pr] != 0;
    };
    for (int32_t pc = 0; pc < across; ++pc) {
        for (int32_t pr = 0; pr < down; ++pr) {
            if (!on(pr, pc)) continue;
            const int32_t x = x0 + pc * s.up, y = y0 + pr * s.up;
            if (!on(pr - 1, pc)) out.fill(x, y, s.up, 1, c);
            if (!on(pr + 1, pc)) out.fill(x, y + s.up - 1, s.up, 1, c);
            if (!on(pr, pc - 1)) out.fill(x, y, 1, s.up, c);
            if (!on(pr, pc + 1)) out.fill(x + s.up - 1, y, 1, s.up, c);
        }
    }
}

// The pixels a repair changed, counted as merged (into another label),
// cleared (to 0) or kept under a new label (from `first_kept` on, when not
// 0), and the panel cells that hold any of each, so that a single changed
// pixel still shows in a reduced picture.
struct changes {
    std::vector<uint8_t> merged_cells, cleared_cells, kept_cells;
    std::size_t merged = 0, cleared = 0, kept = 0;
};

changes changed_cells(const mxArray* before, const mxArray* after, const panel_scale& s, int32_t down, int32_t across,
                      int64_t first_kept)
{
    const std::size_t rows = mxGetM(before), cols = mxGetN(before);
    const std::vector<uint8_t> none(std::size_t(across) * down, 0);
    changes c{none, none, none};
    for (std::size_t col = 0; col < cols; ++col) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t i = col * rows + r;
            const int64_t result = files::label_values::at(after, i);
            if (files::label_values::at(before, i) == result) continue;
            const std::size_t cell = (col / s.down) * down + r / s.down;
            if (result == 0) {
                ++c.cleared;
                c.cleared_cells[cell] = 1;
            } else if (first_kept > 0 && result >= first_kept) {
                ++c.kept;
                c.kept_cells[cell] = 1;
            } else {
                ++c.merged;
                c.merged_cells[cell] = 1;
            }
        }
    }
    // In a reduced picture a changed block is one panel pixel: mark it with
    // a ring two cells out instead, so that it can be found at a glance.
    if (s.down > 1) {
        c.merged_cells = grown_by(c.merged_cells, down, across, 2);
        c.cleared_cells = grown_by(c.cleared_cells, down, across, 2);
        c.kept_cells = grown_by(c.kept_cells, down, across, 2);
    }
    return c;
}

// The key to the outlines: each colour with its pixel count (kept pieces
// only when there are new labels to show), on one line when that fits
// `room` pixels, else one entry a line.
class legend {
public:
    legend(const changes& c, bool with_kept, int32_t size, int32_t room) : size_(size)
    {
        entries_.push_back({white, "merged into a neighbour: " + pixels(c.merged)});
        entries_.push_back({cleared_red, "cleared to 0: " + pixels(c.cleared)});
        if (with_kept) entries_.push_back({kept_cyan, "kept under a new label: " + pixels(c.kept)});
        one_line_ = line_width() <= room;
    }
    int32_t lines() const { return one_line_ ? 1 : static_cast<int32_t>(entries_.size()); }
    int32_t width() const
    {
        int32_t widest = 0;
        for (const entry& e : entries_) widest = std::max(widest, entry_width(e.text));
        return one_line_ ? line_width() : widest;
    }
    // At (x, y), one line of `line_height` pixels for each entry apart.
    void draw(canvas& out, int32_t x, int32_t y, int32_t line_height) const
    {
        for (const entry& e : entries_) {
            draw_entry(out, x, y, e.c, e.text);
            if (one_line_) {
                x += entry_width(e.text) + spacing();
            } else {
                y += line_height;
            }
        }
    }

private:
    struct entry {
        colour c;
        std::string text;
    };
    int32_t line_width() const
    {
        int32_t w = 0;
        for (const entry& e : entries_) w += (w == 0 ? 0 : spacing()) + entry_width(e.text);
        return w;
    }
    // A square outlined in `c`, as the panels outline pieces, then `label`.
    void draw_entry(canvas& out, int32_t x, int32_t y, const colour& c, const std::string& label) const
    {
        const int32_t side = 7 * size_;
        out.fill(x, y, side, side, c);
        out.fill(x + size_, y + size_, side - 2 * size_, side - 2 * size_, background_grey);
        out.text(x + side + 3 * size_, y, label, white, size_);
    }
    int32_t entry_width(const std::string& label) const { return 10 * size_ + text_width(label, size_); }
    int32_t spacing() const { return 18 * size_; }

    std::vector<entry> entries_;
    int32_t size_;
    bool one_line_ = true;
};

}  // namespace

colour label_colour(int64_t label)
{
    if (label == 0) return {0, 0, 0};
    // splitmix64 of the label: a fixed shuffle of hue, saturation and value.
    uint64_t z = static_cast<uint64_t>(label) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    const double hue = static_cast<double>(z & 0xffff) / 65536.0 * 6.0;
    const double saturation = 0.55 + 0.4 * static_cast<double>((z >> 16) & 0xff) / 255.0;
    const double value = 0.7 + 0.3 * static_cast<double>((z >> 24) & 0xff) / 255.0;
    const int sector = static_cast<int>(hue);
    const double f = hue - sector;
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

picture fragment_merge_picture(const mxArray* before, const mxArray* after, int32_t reduction, int64_t first_kept)
{
    const std::size_t rows = mxGetM(before), cols = mxGetN(before);
    const panel_scale s = scale_for(rows, cols, reduction);
    const int32_t across = cells(cols, s), down = cells(rows, s);
    const int32_t w = across * s.up, h = down * s.up;
    const int32_t size = text_size(w), caption = caption_height(size);
    const changes c = changed_cells(before, after, s, down, across, first_kept);

    // The layout: captions, the panels, and the legend under them; the
    // picture widens for a caption or legend longer than small panels.
    const std::string before_caption = "before" + scale_note(s);
    const std::string after_caption = "after: " + pixels(c.merged + c.cleared + c.kept) + " changed";
    const legend key(c, first_kept > 0, size, 2 * w + gap);
    const int32_t left = gap, right = 2 * gap + w, top = gap + caption, legend_top = top + h + gap;
    const int32_t width =
        std::max({2 * w + 3 * gap, right + text_width(after_caption, size) + gap, left + key.width() + gap});
    canvas out(width, legend_top + key.lines() * caption + gap);

    // The panels, the outlines (cleared ones over merged ones where rings
    // meet), the captions and the legend.
    draw_labels(out, before, left, top, s);
    draw_labels(out, after, right, top, s);
    outline(out, c.merged_cells, down, across, right, top, s, white);
    outline(out, c.cleared_cells, down, across, right, top, s, cleared_red);
    outline(out, c.kept_cells, down, across, right, top, s, kept_cyan);
    out.text(left, gap, before_caption, white, size);
    out.text(right, gap, after_caption, white, size);
    key.draw(out, left, legend_top, caption);
    return out.take();
}

picture marker_flood_picture(const mxArray* labels, const mxArray* distance, int32_t reduction)
{
    const std::size_t rows = mxGetM(labels), cols = mxGetN(labels), count = rows * cols;
    const panel_scale s = scale_for(rows, cols, reduction);
    const int32_t across = cells(cols, s), down = cells(rows, s);
    const int32_t w = across * s.up;
    const int32_t size = text_size(w), caption = caption_height(size);
    const int32_t h = std::max<int32_t>(down * s.up, 50 + 40 * size);
    const int32_t bar = 8 + 8 * size, key = 6 * size * 6;  // the bar, and room for its widest key
    canvas out(2 * w + 4 * gap + bar + key, h + caption + 2 * gap);
    const int32_t top = gap + caption, left = gap, middle = 2 * gap + w, scale_x = 3 * gap + 2 * w;
    draw_labels(out, labels, left, top, s);

    // The largest finite distance over every pixel, not only those shown.
    const double* d = mxGetPr(distance);
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(d[i])) largest = std::max(largest, d[i]);
    }
    for (int32_t pc = 0; pc < across; ++pc) {
        for (int32_t pr = 0; pr < down; ++pr) {
            const double v = d[source(pc, cols, s) * rows + source(pr, rows, s)];
            const colour shade = std::isnan(v) ? nan_grey : std::isinf(v) ? white : map_colour(largest > 0 ? v / largest : 0);
            out.fill(middle + pc * s.up, top + pr * s.up, s.up, s.up, shade);
        }
    }
    out.text(left, gap, "labels" + scale_note(s), white, size);
    out.text(middle, gap, "distance", white, size);

    // The scale: the colour bar from 0 at the bottom to the largest finite
    // distance at the top, then the keys for +Inf and NaN.
    const int32_t line = 7 * size, keys = 3 * (line + 6);
    const int32_t bar_height = std::max(h - keys, 20);
    for (int32_t y = 0; y < bar_height; ++y) out.fill(scale_x, top + y, bar, 1, map_colour(1.0 - double(y) / (bar_height - 1)));
    const int32_t text_x = scale_x + bar + 3 * size;
    out.text(text_x, top, number(largest), white, size);
    out.text(text_x, top + bar_height - line, "0", white, size);
    const int32_t inf_y = top + bar_height + 6, nan_y = inf_y + line + 6;
    out.fill(scale_x, inf_y, bar, line, white);
    out.text(text_x, inf_y, "+Inf", white, size);
    out.fill(scale_x, nan_y, bar, line, nan_grey);
    out.text(text_x, nan_y, "NaN", white, size);
    return out.take();
}

}  // namespace labelmex::pictures::preview

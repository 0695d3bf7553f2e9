#include "image_files.h"

#include "mat_files.h"
#include "png_files.h"
#include "tiff_files.h"

namespace labelmex::files {

std::vector<embedded_host::array_ptr> read_pages(const std::string& location, const read_options& options)
{
    switch (format_of(location)) {
    case format::tiff: return read_tiff_pages(location, options.max_pixels, options.each_page);
    case format::png: {
        std::vector<embedded_host::array_ptr> one;
        one.push_back(read_png(location, options.max_pixels));
        return one;
    }
    case format::mat: break;
    }
    return read_mat_pages(parse_location(location), options.max_pixels, options.each_page);
}

embedded_host::array_ptr read_array(const std::string& location, const read_options& options)
{
    read_options single = options;
    single.each_page = false;
    return std::move(read_pages(location, single).at(0));
}

std::string added_variable(const std::string& location) { return parse_location(location).variable; }

void write_pages(staged_file& out, const std::string& location, const std::vector<const mxArray*>& pages,
                 const std::string& variable)
{
    switch (format_of(location)) {
    case format::tiff: write_tiff_pages(out, pages); return;
    case format::png:
        if (pages.size() != 1) fail(out.target(), "a PNG holds one page; write a TIFF (.tif) or a .mat file");
        write_grey_png(out, pages[0]);
        return;
    case format::mat: break;
    }
    const std::string added = added_variable(location);
    write_mat_pages(out, added.empty() ? variable : added, pages, !added.empty());
}

void write_array(const std::string& location, const mxArray* a, const std::string& variable)
{
    staged_file out(parse_location(location).file, added_variable(location));
    write_pages(out, location, {a}, variable);
    out.commit();
}

}  // namespace labelmex::files

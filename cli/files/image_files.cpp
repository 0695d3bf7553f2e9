/*
 * Sends each read or write to the TIFF, PNG or .mat code according to the location's format. Reads
 * all pass through read_image, and write_array through write_pages. The overloads that take a
 * string only parse it and forward to those that take a file_location.
 */
#include "image_files.h"

#include "mat_files.h"
#include "png_files.h"
#include "tiff_files.h"

namespace labelmex::files {

image read_image(const file_location& where, const read_options& options)
{
    if (where.folder) check_regular_file(where.file);  // before the extension, which a folder seldom has
    switch (format_of(where)) {
    case format::tiff: return read_tiff(where.file, options.max_pixels, options.each_page, options.bilevel_as_logical);
    case format::png: return read_png(where.file, options.max_pixels, options.bilevel_as_logical);
    case format::mat: break;
    }
    image mat;
    // Only the pages are filled in for a .mat file; the other members of the image keep their
    // defaults.
    mat.pages = read_mat_pages(where, options.max_pixels, options.each_page);
    return mat;
}

std::vector<embedded_host::array_ptr> read_pages(const file_location& where, const read_options& options)
{
    return read_image(where, options).pages;
}

embedded_host::array_ptr read_array(const file_location& where, const read_options& options)
{
    read_options single = options;
    // Works on a copy of the options, so the caller's each_page stays as it was.
    single.each_page = false;
    // at(0) throws if the reader gave no page, where [0] would be undefined.
    return std::move(read_pages(where, single).at(0));
}

// Does not commit: the caller does, once everything has been written.
void write_pages(staged_file& out, const file_location& where, const std::vector<const mxArray*>& pages,
                 const std::string& variable, const image_metadata& metadata)
{
    switch (format_of(where)) {
    case format::tiff: write_tiff_pages(out, pages, metadata); return;
    case format::png:
        // An empty list is refused here too, before pages[0] is used.
        if (pages.size() != 1) fail(out.target(), "a PNG holds one page; write a TIFF (.tif) or a .mat file");
        write_grey_png(out, pages[0], metadata);
        return;
    case format::mat: break;
    }
    // A name in the location wins over the caller's default, and the last argument says whether
    // the location gave one.
    write_mat_pages(out, where.variable.empty() ? variable : where.variable, pages, !where.variable.empty());
}

void write_array(const file_location& where, const mxArray* a, const std::string& variable)
{
    // If writing throws, commit() is not reached and the old file stays in place.
    staged_file out(where.file, where.variable);
    write_pages(out, where, {a}, variable);
    out.commit();
}

std::vector<embedded_host::array_ptr> read_pages(const std::string& location, const read_options& options)
{
    return read_pages(parse_location(location), options);
}

embedded_host::array_ptr read_array(const std::string& location, const read_options& options)
{
    return read_array(parse_location(location), options);
}

void write_pages(staged_file& out, const std::string& location, const std::vector<const mxArray*>& pages,
                 const std::string& variable)
{
    write_pages(out, parse_location(location), pages, variable);
}

void write_array(const std::string& location, const mxArray* a, const std::string& variable)
{
    write_array(parse_location(location), a, variable);
}

}  // namespace labelmex::files

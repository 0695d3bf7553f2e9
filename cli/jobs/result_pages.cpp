/*
 * One result's pages travel through here as borrowed pointers while the caller keeps the arrays. A
 * size check, which acts only for a .mat destination, is separate from staging. Staging settles
 * the class, converts the pages if it differs, then adds the output and writes them.
 */
#include "result_pages.h"

#include "image_files.h"
#include "mat_files.h"

namespace labelmex::jobs {

void check_pages_fit(const files::file_location& where, const files::file_location& input,
                     const std::vector<embedded_host::array_ptr>& pages)
{
    if (files::format_of(where) != files::format::mat) return;
    std::vector<const mxArray*> plain;
    plain.reserve(pages.size());
    for (const auto& p : pages) plain.push_back(p.get());
    files::check_pages_of_one_size(input.written, plain);
}

void stage_result(files::staged_outputs& outputs, const files::file_location& where, result_kind kind,
                  const std::vector<embedded_host::array_ptr>& pages, const std::string& forced,
                  const std::string& variable, const files::image_metadata& metadata)
{
    std::vector<const mxArray*> plain;
    plain.reserve(pages.size());
    for (const auto& p : pages) plain.push_back(p.get());
    const bool mat = files::format_of(where) == files::format::mat;
    std::vector<embedded_host::array_ptr> typed;
    if (!(mat && forced.empty())) {
        const mxClassID class_id = output_class(kind, plain, forced);
        // Page 1's class stands for the class of every page, so the pages must share one for none
        // to be left unconverted.
        if (class_id != mxGetClassID(plain.at(0))) {
            for (const mxArray* p : plain) typed.push_back(converted(where.written, p, class_id));
            // typed owns the converted arrays and plain only points at them, so typed has to live
            // until write_pages returns.
            plain.clear();
            for (const auto& p : typed) plain.push_back(p.get());
        }
    }
    files::staged_file& out = outputs.add(where.file, where.variable);
    files::write_pages(out, where, plain, variable,
                       kind == result_kind::distances ? files::for_new_values(metadata) : metadata);
}

}  // namespace labelmex::jobs

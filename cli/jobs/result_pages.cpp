#include "result_pages.h"

#include "image_files.h"
#include "mat_files.h"

namespace labelmex {

void check_pages_fit(const std::string& location, const std::string& input,
                     const std::vector<embedded_host::array_ptr>& pages)
{
    if (image_files::format_of(location) != image_files::format::mat) return;
    std::vector<const mxArray*> plain;
    for (const auto& p : pages) plain.push_back(p.get());
    image_files::check_pages_of_one_size(input, plain);
}

void stage_result(image_files::staged_outputs& outputs, const std::string& location, result_kind kind,
                  const std::vector<embedded_host::array_ptr>& pages, const std::string& forced, const std::string& variable)
{
    std::vector<const mxArray*> plain;
    for (const auto& p : pages) plain.push_back(p.get());
    const bool mat = image_files::format_of(location) == image_files::format::mat;
    std::vector<embedded_host::array_ptr> typed;
    if (!(mat && forced.empty())) {
        const mxClassID class_id = output_class(kind, plain, forced);
        if (class_id != mxGetClassID(plain.at(0))) {
            for (const mxArray* p : plain) typed.push_back(converted(location, p, class_id));
            plain.clear();
            for (const auto& p : typed) plain.push_back(p.get());
        }
    }
    image_files::staged_file& out =
        outputs.add(image_files::parse_location(location).file, image_files::added_variable(location));
    image_files::write_pages(out, location, plain, variable);
}

}  // namespace labelmex

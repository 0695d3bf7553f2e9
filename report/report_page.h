// The batch report's page (index.html, input.html, their style and
// scripts), built into the program from report/page/, so that an installed
// or moved command writes a report without looking for files on disk. The
// report's folder and data files are described in docs/report_format.md.
#ifndef LABELMEX_REPORT_REPORT_PAGE_H
#define LABELMEX_REPORT_REPORT_PAGE_H

#include <string_view>
#include <vector>

namespace report_page {

// A file of the page: its name in the report's folder, and its bytes
// (static storage, valid for the whole run).
struct embedded_file {
    std::string_view name;
    std::string_view content;
};

// Every file of the page, to be written into the report's folder as it is.
std::vector<embedded_file> files();

}  // namespace report_page

#endif

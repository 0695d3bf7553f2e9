// Writes the report's page, as built into the program, into a folder: the
// browser tests open this copy, the one the command carries, rather than
// the sources.
//
//   write_report_page DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "report_page.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_report_page DIR\n");
        return 2;
    }
    for (const report_page::embedded_file& f : report_page::files()) {
        const std::string path = std::string(argv[1]) + "/" + std::string(f.name);
        std::ofstream out(path, std::ios::binary);
        out.write(f.content.data(), static_cast<std::streamsize>(f.content.size()));
        if (!out.flush()) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

// The change table of a repair (--changes): one CSV row per piece the
// repair rewrote, for a whole batch in input order, each input's rows in
// page order and a page's in column order of the pieces' first pixels.
//
//   image,page,label,piece_pixels,row,column,fate,new_label,contacts
//   plate/a.tif,1,17,23,40,112,merged,9,5
//
// `row` and `column` are the piece's first pixel in column order, 1-based
// as in MATLAB; `fate` is merged, cleared or kept-as-new; `new_label` the
// value its pixels hold afterwards (0 when cleared); `contacts` the pixel
// sides it shared with new_label when the repair handled it (0 unless
// merged). Fields are quoted as RFC 4180 says (a file name may hold a
// comma); lines end in a line feed. The --json records carry the same rows
// as an array, without `image`, which the record names.
#ifndef LABELMEX_CLI_CHANGE_TABLE_H
#define LABELMEX_CLI_CHANGE_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "job_figures.h"

namespace labelmex::runs::change_table {

// Calls field(name, value) for each column of `row` after `image`, in
// order; value is an int64_t, or a const char* for the fate.
template <typename Field>
void each_field(const jobs::piece_row& row, Field&& field)
{
    const jobs::repair_account::piece_change& p = row.change;
    field("page", int64_t{row.page});
    field("label", int64_t{p.label});
    field("piece_pixels", int64_t{p.pixels});
    field("row", int64_t{p.row} + 1);
    field("column", int64_t{p.column} + 1);
    field("fate", jobs::repair_account::fate_name(p.what));
    field("new_label", int64_t{p.new_label});
    field("contacts", int64_t{p.contacts});
}

// The header row, with its line feed.
std::string header();

// The rows of `changes`, those of the input `image` (as written), each
// with its line feed.
std::string rows(const std::string& image, const std::vector<jobs::piece_row>& changes);

// `text` as one CSV field: quoted, with its quotes doubled, when it holds
// a comma, a quote, a carriage return or a line feed.
std::string field(const std::string& text);

}  // namespace labelmex::runs::change_table

#endif

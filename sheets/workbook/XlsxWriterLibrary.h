#pragma once

#include <xlsxwriter.h>

namespace korvane {

#define KORVANE_XLSXWRITER_FUNCTIONS(X)                                                            \
    X(workbook_new)                                                                                \
    X(workbook_new_opt)                                                                            \
    X(workbook_close)                                                                              \
    X(workbook_add_worksheet)                                                                      \
    X(workbook_add_format)                                                                         \
    X(format_set_font_name)                                                                        \
    X(format_set_font_size)                                                                        \
    X(format_set_bold)                                                                             \
    X(format_set_border)                                                                           \
    X(format_set_align)                                                                            \
    X(worksheet_activate)                                                                          \
    X(worksheet_set_column)                                                                        \
    X(worksheet_set_row)                                                                           \
    X(worksheet_set_default_row)                                                                   \
    X(worksheet_merge_range)                                                                       \
    X(worksheet_write_blank)                                                                       \
    X(worksheet_write_number)                                                                      \
    X(worksheet_write_string)                                                                      \
    X(worksheet_insert_image_opt)                                                                  \
    X(worksheet_set_paper)                                                                         \
    X(worksheet_set_landscape)                                                                     \
    X(worksheet_fit_to_pages)                                                                      \
    X(worksheet_set_margins)                                                                       \
    X(worksheet_set_header_opt)                                                                    \
    X(worksheet_set_footer_opt)                                                                    \
    X(worksheet_set_h_pagebreaks)                                                                  \
    X(lxw_strerror)

// The functions of libxlsxwriter that the workbook writer calls.
//
// libxlsxwriter and QuaZip each carry a zip library under the same symbol names, and QuaZip's
// copy takes Qt devices where libxlsxwriter passes file names. In a program that has both, the
// first one loaded would serve both and saving a workbook would crash. So the writer loads
// libxlsxwriter on its own with deep binding: it then uses the zip library it was built with,
// whatever else the program has loaded.
struct XlsxWriterLibrary {
#define KORVANE_XLSXWRITER_DECLARE(name) decltype(&::name) name = nullptr;
    KORVANE_XLSXWRITER_FUNCTIONS(KORVANE_XLSXWRITER_DECLARE)
#undef KORVANE_XLSXWRITER_DECLARE
};

// Loaded once, on first use; throws korvane::Exception when the library cannot be loaded.
const XlsxWriterLibrary& xlsxwriter();

} // namespace korvane

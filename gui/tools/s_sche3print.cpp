// The scenario window's printout: the table's command rows, 68 a page.
#include "s_sche3.h"

#include "printing.h"
#include "s_lib.h"
#include "strgrid.h"
#include "tvxplat.h"

#include <cstdio>

namespace {

const int kPrintRowsPerPage = 68;

// Text at least width long comes back unchanged; e.g. "12" with width 5 gives "   12".
std::string leftPad(const std::string &text, int width) {
    if ((int)text.size() >= width)
        return text;
    return std::string((size_t)width - text.size(), ' ') + text;
}

}  // namespace

std::vector<std::vector<std::string>> TformSendSche3::PrintPages(const std::string &when) {
    std::vector<std::vector<std::string>> pages;
    Prepare();
    for (int r = 1; r <= Runner().LastCommandRow(); r++) {
        // A new page starts at rows 1, 69, 137, ...; its header's page number is the page count
        // after the push, so numbering starts at 1.
        if ((r - 1) % kPrintRowsPerPage == 0) {
            pages.emplace_back();
            pages.back().push_back(std::string(20, ' ') + when + "( " + FileName() + " ) page- " +
                                   std::to_string(pages.size()));
        }
        // Step number right-aligned in 5, then label, command, para-1, para-2 and comment in fixed
        // widths; the parameters are taken raw from the grid.
        std::string line = "    " + leftPad(CellText(0, r), 5) + " " + PadRight(CellText(1, r), 12) +
                           PadRight(CellText(2, r), 9) + " " + PadRight(SG->Cell(3, r), 23) + " " +
                           PadRight(SG->Cell(4, r), 11) + " " + CellText(5, r);
        pages.back().push_back(line);
    }
    return pages;
}

void TformSendSche3::menuPrintClick() {
    plat_time t;
    plat_local_time(&t);
    char when[64];
    snprintf(when, sizeof when, "%04d.%02d.%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
             t.second);
    std::vector<std::vector<std::string>> pages = PrintPages(when);
    // A table without command rows gives no pages, and no print dialog opens.
    if (pages.empty())
        return;
    std::string text;
    for (size_t i = 0; i < pages.size(); i++) {
        // A form feed separates pages; none comes before the first.
        if (i > 0)
            text += "\f";
        for (const std::string &line : pages[i])
            text += line + "\n";
    }
    PrintTextDialog(this, text);
}

// The report viewer: a report file of the engine, or the one-record
// extract of the run panel, as a four-column grid; printed as text or as a
// screen copy, saved as a copy and exported as a comma-separated file that
// the desktop's opener starts with.
#ifndef S_REPORT_H
#define S_REPORT_H

#include "formbase.h"
#include "s_vlib.h"

#include <string>

class QAction;
class QPainter;
class TStringGrid;

extern const TGridColumn kReportColumns[4];

class TformReport : public TformBase {
    Q_OBJECT
public:
    static const int kCols = 4;
    static const int kFirstRows = 20000;
    static const int kDefaultRowHeight = 18;
    static const int kPageRows = 70;

    TformReport();

    // Set by the opener before the form is shown.
    std::string FileName;
    int RowsLoaded = 0;

    TStringGrid *SG;
    QWidget *Panel1;
    QAction *menuSave, *menuExit, *menuPrint, *menuText, *menuHCopy, *menuExcel;

    void menuSaveClick();
    void menuExitClick();
    void menuPrintClick() {}
    void menuTextClick();
    void menuHCopyClick();
    void menuExcelClick();

    // The text that the text print sends to the printer: pages of the
    // grid's rows, each ended by a form feed; now is the header's time.
    std::string PrintText(const std::string &now) const;

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
};

// Creates a report viewer on a file, shows it and registers it as a window
// of owner, which closes it when it closes.
TformReport *OpenReportViewer(const std::string &file, tvx_hwnd owner);

// One argument of a command line as the process starter splits it: quoted,
// so that blanks and quotes stay in it.
std::string QuoteCommandArg(const std::string &arg);

#endif

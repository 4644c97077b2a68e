// The scenario library registration window: the program-unit library list of
// the core, shown in a grid, with adding and deleting; the list file
// "pulib.prl" in the home folder is written after each change (a write that
// fails says so in a box, and the list is read back from the file, so the
// grid shows what the file holds). Also the grid routines that the
// auto-start registration window shares. Registered paths are stored
// relative to the home folder.
#ifndef S_REGLIB_H
#define S_REGLIB_H

#include "formbase.h"

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class QTableWidget;

// ---- Registration grids ----------------------------------------------------
// Row r of a registration grid counts the heading as row 0, so entry i
// stands in row i + 1 (table row i); the row count includes the heading.
void SetupListGrid(QTableWidget *grid, const char *const heads[3], const int widths[3]);
int GridRowCount(const QTableWidget *grid);
int GridRow(const QTableWidget *grid);
void SelectGridRow(QTableWidget *grid, int row);
std::string GridCell(const QTableWidget *grid, int col, int row);
// Clears columns 1 and 2, then shows the entries that entry() gives for
// 0, 1, ... up to max - 1, stopping at the first it has not (false); each
// text at most 128 bytes. The row count becomes entries + 2 (the heading
// and one empty row). Returns the number of entries.
int FillListGrid(QTableWidget *grid, int max,
                 const std::function<bool(int index, std::string &col1, std::string &col2)> &entry);
// Fits the window's height to the grid's rows: below 18 rows the window
// takes them all; from 18 on it grows to 18 rows but never shrinks.
// margin: the window's height besides the grid's rows.
void FitListWindow(TformBase *form, const QTableWidget *grid, int margin);
// The window's height besides the grid, from the layout.
int ListWindowMargin(const TformBase *form, const QTableWidget *grid);
// Writes a registration list's file with the core's writer. One that
// fails says so in a box over owner, and the core's list is read back from
// the file (load), so that the window shows what the file holds. True when
// written.
bool SaveListFile(QWidget *owner, const std::string &path, int (*save)(const char *), int (*load)(const char *));

class TformRegLib : public TformBase {
    Q_OBJECT
public:
    static const int kGridRows = 2048;

    TformRegLib();

    // Components.
    QTableWidget *SG1;
    QLineEdit *EDT_name, *EDT_fname;
    QPushButton *BTN_refer, *BTN_reg, *BTN_del, *BTN_cancel, *BTN_help;

    // The folder that was current when the window opened.
    std::string SavedDir;

    void Fill(int row);
    void BTN_referClick();
    void BTN_regClick();
    void BTN_delClick();
    void BTN_cancelClick();
    void BTN_helpClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Writes "pulib.prl" (SaveListFile); false when it failed.
    bool save();
    int margin_ = 0;
};

extern TformRegLib *formRegLib;

#endif

/*
 * Edits one program unit's command list in a grid: row r shows command index r - 1, fetched from
 * the core into WorkCmd, with its label, indented command name and property list. Edits go to the
 * core at CurIndex, redraw from the changed index and set the modified flag that colours the save
 * button; inserts, appends, replaces, deletes and pastes also record an undo entry. Composed
 * commands come from the property window once its values check out, and the configuration window
 * supplies the search text and is told when the unit list may have changed. Closing with unsaved
 * changes asks to save; dropping them reloads the unit from its file.
 */
#include "s_predit.h"

#include "builders.h"
#include "colorref.h"
#include "dialogs.h"
#include "guimsg.h"
#include "printing.h"
#include "s_cview.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_prop.h"
#include "sjis.h"
#include "waitcursor.h"
#include "strgrid.h"
#include "tvxexec.h"
#include "tvxplat.h"


#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char *const kHeaders[4] = {"ｽﾃｯﾌﾟ", " ﾗﾍﾞﾙ/ｻﾌﾞﾙｰﾁﾝ", " ｺﾏﾝﾄﾞ", " ﾌﾟﾛﾊﾟﾃｨ"};
// Least column widths in pixels; FormCreate widens each to fit its header text.
const int kColWidths[4] = {36, 91, 114, 257};
const int kRowHeight = 18;
const int kMinWidth = 400;
// Window frame width assumed in FormOpen until the window manager reports one.
const int kFrameGuess = 16;
// Least width of the property column when fitLastColumn finds little room.
const int kMinLastColumn = 40;
const uint32_t kGridColour = 15395302;
// Text colour of the save button while the program has unsaved changes.
const uint32_t kModifiedColour = 255;
// The character width in pixels that the core splits comment lines by.
const int kSplitCharWidth = 6;
const char *const kNoMore = "これ以上のｺﾏﾝﾄﾞを挿入することはできません。";
const char *const kNoSearchText = "検索文字列を指定してください。";

// A leading slash or backslash counts as absolute; a path starting with a drive letter counts as
// relative.
bool isAbsolute(const std::string &path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

// The box of a program save that failed: the file named, why below.
void showSaveFailed(QWidget *owner, const std::string &name, const std::string &reason) {
    MessageBoxSjis(owner, WithReason("ﾌﾟﾛｸﾞﾗﾑを" + name + "に保存できませんでした。", reason).c_str(), nullptr, mbOK,
                   miNone);
}

}  // namespace

// The caption and value buffers take DEF_LINE_MAX + 1 bytes for API_get_cmd_prp_info in
// DispCmdLine; WorkCmd starts zeroed before any fetch frees and refills it.
TformProgEdit::TformProgEdit() : caption_buf_(DEF_LINE_MAX + 1), value_buf_(DEF_LINE_MAX + 1) {
    memset(&WorkCmd, 0, sizeof WorkCmd);
    QWidget *body = new QWidget(this);
    QHBoxLayout *h = new QHBoxLayout(body);
    SG = new TStringGrid(body);
    h->addWidget(SG, 1);
    QVBoxLayout *buttons = new QVBoxLayout;
    // Makes each side button into its member and stacks it, in call order, in the right-hand
    // column.
    auto button = [body, buttons](QPushButton *&b, const char *caption) {
        b = MakeButton(body, caption);
        buttons->addWidget(b);
    };
    button(BTN_intsert, "挿入");
    button(BTN_append, "追加");
    button(BTN_strikeover, "置換");
    button(BTN_delete, "削除");
    button(BTN_comment, "空行追加");
    button(BTN_dis, "ｺﾒﾝﾄｱｳﾄ");
    button(BTN_edit, "編集");
    button(BTN_undo, "元に戻す");
    buttons->addSpacing(12);
    button(BTN_view, "表示指定");
    button(BTN_save, "保存");
    buttons->addStretch(1);
    button(BTN_close, "閉じる");
    h->addLayout(buttons);
    setCentralWidget(body);

    QMenu *file = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuSave = file->addAction(FromSjis("上書き保存(&S)"));
    menuSaveAs = file->addAction(FromSjis("名前を付けて保存(&N)"));
    file->addSeparator();
    QMenu *print = file->addMenu(FromSjis("印刷(&P)"));
    menuText = print->addAction(FromSjis("ﾃｷｽﾄ形式印刷(&T)"));
    menuHCopy = print->addAction(FromSjis("画面ﾊｰﾄﾞｺﾋﾟｰ(&H)"));
    file->addSeparator();
    menuClose = file->addAction(FromSjis("閉じる(&X)"));
    QMenu *find = menuBar()->addMenu(FromSjis("検索(&S)"));
    menuDoSrc = find->addAction(FromSjis("検索(S)"));
    menuNext = find->addAction(FromSjis("次を検索(&N)"));
    QMenu *view = menuBar()->addMenu(FromSjis("表示(&V)"));
    menuView = view->addAction(FromSjis("ｺﾏﾝﾄﾞ/ﾌﾟﾛﾊﾟﾃｨ表示指定(&C)"));
    R1 = view->addAction(FromSjis("表示更新(&R)"));
    menuHelp = menuBar()->addAction(FromSjis("ﾍﾙﾌﾟ(&H)"));

    PopupMenu1 = new QMenu(this);
    menuCut = PopupMenu1->addAction(FromSjis("切取り(&T)"));
    menuCopy = PopupMenu1->addAction(FromSjis("ｺﾋﾟｰ(&C)"));
    menuPaste = PopupMenu1->addAction(FromSjis("挿入貼付け(&P)"));
    menuAppend = PopupMenu1->addAction(FromSjis("追加貼付け(&A)"));
    menuDel = PopupMenu1->addAction(FromSjis("削除(&D)"));
    PopupMenu1->addSeparator();
    menuCommOut = PopupMenu1->addAction(FromSjis("ｺﾒﾝﾝﾄｱｳﾄ(&O)"));

    connect(BTN_intsert, &QPushButton::clicked, this, &TformProgEdit::BTN_intsertClick);
    connect(BTN_append, &QPushButton::clicked, this, &TformProgEdit::BTN_appendClick);
    connect(BTN_strikeover, &QPushButton::clicked, this, &TformProgEdit::BTN_strikeoverClick);
    connect(BTN_delete, &QPushButton::clicked, this, &TformProgEdit::BTN_deleteClick);
    connect(BTN_comment, &QPushButton::clicked, this, &TformProgEdit::BTN_commentClick);
    connect(BTN_dis, &QPushButton::clicked, this, &TformProgEdit::BTN_disClick);
    // The edit button acts as a double-click on the current cell.
    connect(BTN_edit, &QPushButton::clicked, this, &TformProgEdit::SGDblClick);
    connect(BTN_undo, &QPushButton::clicked, this, &TformProgEdit::BTN_undoClick);
    connect(BTN_view, &QPushButton::clicked, this, &TformProgEdit::BTN_viewClick);
    // The save's result is not used here; a failed write shows its box inside SaveProgram.
    connect(BTN_save, &QPushButton::clicked, this, [this] { SaveProgram(); });
    connect(BTN_close, &QPushButton::clicked, this, &TformProgEdit::BTN_closeClick);
    connect(menuSave, &QAction::triggered, this, [this] { SaveProgram(); });
    connect(menuSaveAs, &QAction::triggered, this, &TformProgEdit::menuSaveAsClick);
    connect(menuText, &QAction::triggered, this, &TformProgEdit::menuTextClick);
    connect(menuHCopy, &QAction::triggered, this, &TformProgEdit::menuHCopyClick);
    connect(menuClose, &QAction::triggered, this, &TformProgEdit::BTN_closeClick);
    connect(menuDoSrc, &QAction::triggered, this, &TformProgEdit::menuDoSrcClick);
    connect(menuNext, &QAction::triggered, this, &TformProgEdit::menuNextClick);
    connect(menuView, &QAction::triggered, this, &TformProgEdit::BTN_viewClick);
    connect(R1, &QAction::triggered, this, &TformProgEdit::R1Click);
    connect(menuHelp, &QAction::triggered, this, [] { XAPI_help_window(kHelpMenu); });
    connect(menuCut, &QAction::triggered, this, &TformProgEdit::menuCutClick);
    connect(menuCopy, &QAction::triggered, this, &TformProgEdit::menuCopyClick);
    connect(menuPaste, &QAction::triggered, this, &TformProgEdit::menuPasteClick);
    connect(menuAppend, &QAction::triggered, this, &TformProgEdit::menuAppendClick);
    connect(menuDel, &QAction::triggered, this, &TformProgEdit::menuDelClick);
    connect(menuCommOut, &QAction::triggered, this, &TformProgEdit::menuCommOutClick);

    SG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(SG->viewport()->mapToGlobal(p)); });
    connect(SG, &TStringGrid::CellDblClick, this, [this] { SGDblClick(); });
    // A click (mouse press) or a move of the keyboard selects a line.
    connect(SG, &QAbstractItemView::pressed, this, [this] { SGClick(); });
    // The filter on the grid handles F1, Enter and moving keys; the one on the viewport refits the
    // last column on resize.
    SG->installEventFilter(this);
    SG->viewport()->installEventFilter(this);
}

TformProgEdit::~TformProgEdit() {
    // Frees what the last fetch left in WorkCmd and removes the undo files still listed.
    API_free_edit_cmd(&WorkCmd);
    ClearUndo();
}

TformEditorBase *MakeProgramEditor(TformPrjConf *owner) {
    (void)owner;
    TformProgEdit *e;
    return CreateForm(e);
}

// ---- Creation, opening, closing ---------------------------------------------------

void TformProgEdit::FormCreate() {
    SetFormStyle(GetFormStyleSetting());
    // Undo files: "mmddhhnnss" of now plus a counter, in the folder that is
    // current now (opening a project to run moves the current folder).
    plat_time t;
    plat_local_time(&t);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", t.month, t.day, t.hour, t.minute, t.second);
    undo_stamp_ = stamp;
    undo_counter_ = 0;
    // Undo starts empty here; ClearUndo empties it again at save, close and destruction.
    undo_depth_ = 0;
    undo_folder_ = CurrentFolder();

    // Four columns (step number, label or subroutine, command, properties) under one fixed header
    // row.
    SG->SetColCount(4);
    SG->SetFixedCols(0);
    SG->SetFixedRows(1);
    SG->SetRangeSelect(true);
    QFontMetrics fm(SG->font());
    for (int c = 0; c < 4; c++) {
        // Each column gets at least its header's width plus 10 pixels, and column 0 at least four
        // digits' width, as step numbers are printed with %4d.
        int fit = fm.horizontalAdvance(FromSjis(kHeaders[c])) + 10;
        if (c == 0)
            fit = std::max(fit, fm.horizontalAdvance(QStringLiteral("8888")) + 10);
        SG->SetColWidth(c, std::max(kColWidths[c], fit));
    }
    // Rows are at least 18 pixels, or the font height plus 4 when that is more.
    SG->SetDefaultRowHeight(std::max(kRowHeight, fm.height() + 4));
    QPalette pal = SG->palette();
    pal.setColor(QPalette::Base, ColorFromRef(kGridColour));
    SG->setPalette(pal);
    // One row per possible command plus the header; step numbers are written once here, and
    // FitRowCount later cuts the rows to CmdQty + 10.
    SG->SetRowCount(kMaxCmds + 1);
    for (int c = 0; c < 4; c++)
        SG->SetCell(c, 0, kHeaders[c]);
    for (int r = 1; r <= kMaxCmds; r++)
        SG->SetCell(0, r, plat_format("%4d", r));
    // The selection starts at row 1, command column; cvName and pvValuesOnly stay the display
    // modes until formCmdView gives others.
    SavedRow = 1;
    SavedCol = 2;
    CmdViewMode = cvName;
    PropViewMode = pvValuesOnly;
    // The grid with every column at its set width and the vertical scroll
    // bar beside them, plus what the window holds beside the grid.
    int grid = 2 * SG->frameWidth() + SG->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SG);
    for (int c = 0; c < 4; c++)
        grid += SG->ColWidth(c);
    // design_width_ is the grid's full width plus what the layout wants beyond the grid's own size
    // hint.
    design_width_ = grid + centralWidget()->layout()->sizeHint().width() - SG->sizeHint().width();
    // About 110 x-widths plus 160 pixels, capped at 1000: with a 7-pixel x that is 930; the window
    // is still at least 760 and its design width wide.
    int w = fm.horizontalAdvance(QLatin1Char('x')) * 110 + 160;
    resize(std::max({760, design_width_, std::min(w, 1000)}), 560);
}

void TformProgEdit::setCaptionText() {
    SetCaption(("プログラム編集 : " + PrjName + " ( " + ProgFileName + " )").c_str());
}

void TformProgEdit::FormOpen() {
    // When OpenOnce returns false, place and contents stay as they were.
    if (!OpenOnce())
        return;
    // The program file keeps the folder that was current when it opened.
    prog_path_ = ProgFileName;
    if (!prog_path_.empty() && !isAbsolute(prog_path_))
        prog_path_ = AbsoluteFileName(CurrentFolder(), prog_path_);
    // To the right of the configuration window, as wide as the screen lets it.
    int left = formPrjConf ? formPrjConf->frameGeometry().width() : 0;
    SetTop(GetWindowTop());
    SetLeft(left);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect avail = screen->availableGeometry();
        // The frame is not known before the window manager framed it.
        int frame = frameGeometry().width() - width();
        if (frame <= 0)
            frame = kFrameGuess;
        // The pixels from left to the screen's right edge, less the frame: a 1920-pixel screen,
        // left 400 and frame 16 give 1504.
        int room = avail.right() + 1 - left - frame;
        // Never narrower than its design where the screen holds that: the
        // property column is not cut behind a scroll bar.
        int least = std::min(DesignWidth(), avail.width() - frame);
        // Shrinks only when the screen offers at least kMinWidth and the window overhangs; then to
        // the room, but never below the least width: room 700 and least 900 give 900.
        if (room >= kMinWidth && width() > room)
            resize(std::max(room, least), height());
    }
    setCaptionText();
    refreshCount();
    disp_all_cmd_line();
    SelectCell(1, 2);
}

void TformProgEdit::BTN_closeClick() { close(); }

SaveAnswer TformProgEdit::askOnClose() {
    // The save callback returns SaveProgram's result, so a failed save can keep the window open.
    return AskToSave(this, "ﾌﾟﾛｸﾞﾗﾑが変更されています。保存しますか？", [this] { return SaveProgram(); }, miNone);
}

// With no changes, closing goes on without a question.
bool TformProgEdit::CloseQuery() { return !modified_ || ClosingGoesOn(askOnClose()); }

void TformProgEdit::FormClose(TCloseAction &Action) {
    if (modified_) {
        const SaveAnswer answer = askOnClose();
        // A save that fails keeps the window, as Cancel does.
        if (!ClosingGoesOn(answer)) {
            Action = caNone;
            return;
        }
        if (answer == SaveAnswer::Dropped) {
            // What the discarded lines defined leaves the project with them.
            API_delete_prog_info(PrjId, PuNo);
            API_delete_edit_pu_info(PrjId, PuNo);
            // The core's copy is reloaded only from a file that exists; a unit whose file does not
            // exist is left with no lines.
            if (!prog_path_.empty() && plat_file_exists(prog_path_.c_str()))
                API_load_prog_file(PrjId, PuNo, prog_path_.c_str());
            modified_ = 0;
        }
    }
    // The configuration window forgets this editor and lists the units again, which a dropped edit
    // may have changed.
    if (formPrjConf) {
        formPrjConf->ForgetEditor(PuNo);
        formPrjConf->UpdatePuList();
    }
    ClosedNow();
    ClearUndo();
    Action = caFree;
}

tvx_lresult TformProgEdit::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) {
    if (message == WM_FORM_SETUP) {
        // wParam 0 asks for a reload of count and rows with the selection back on row 1; other
        // values change nothing.
        if (wParam == 0) {
            refreshCount();
            disp_all_cmd_line();
            SelectCell(1, 2);
        }
        return 0;
    }
    if (message == WM_FORM_CLOSE)
        close();
    return 0;
}

std::vector<uint32_t> TformProgEdit::HandledMessages() const { return {WM_FORM_SETUP, WM_FORM_CLOSE}; }

// ---- Display --------------------------------------------------------------------------

void TformProgEdit::refreshCount() { CmdQty = API_get_cmd_qty(PrjId, PuNo); }

// Frees the previous command before the core fills WorkCmd with the given index; callers treat 0
// as success.
int TformProgEdit::fetch(int index) {
    API_free_edit_cmd(&WorkCmd);
    return API_get_cmd_pu_tab(PrjId, PuNo, index, &WorkCmd);
}

// Leaves ten empty rows below the last command; a click on one of them sets CurIndex to CmdQty
// (see SGClick).
void TformProgEdit::FitRowCount() { SG->SetRowCount(CmdQty + 10); }

// Draws one grid row from WorkCmd, which the caller must have fetched for index row - 1.
void TformProgEdit::DispCmdLine(int row) {
    SG->ClearCells(0, 3, row, row);
    int index = row - 1;
    // Commented-out lines show **** instead of the step number.
    SG->SetCell(0, row, API_chk_commentout(PrjId, PuNo, index) ? std::string("****") : plat_format("%4d", row));
    int id = WorkCmd.cmd_id;
    char text[TVX_CMD_CAPTION_SIZE] = {};
    if (CmdViewMode != cvName)
        API_get_cmd_caption(id, text);
    else
        API_get_cmd_name(id, text);
    char *first = WorkCmd.prp_qty > 0 ? WorkCmd.prp[0].text : nullptr;
    // When API_check_cmd_id returns 0 for any of 2, 18 or 3, the first property, without its
    // quotes, goes in the label column.
    if (first && (API_check_cmd_id(2, id) == 0 || API_check_cmd_id(18, id) == 0 || API_check_cmd_id(3, id) == 0))
        SG->SetCell(1, row, StripQuotesInPlace(first));
    // A command passing check 19 spreads its first property over columns 1 to 3 and shows no
    // indentation or property list.
    if (API_check_cmd_id(19, id) == 0) {
        // The core splits by a fixed character width: the columns' widths
        // are given in that measure for the font used.
        int cw = std::max(1, SG->fontMetrics().horizontalAdvance(QLatin1Char('0')));
        // Pixels become split units: a 7-pixel digit and a 114-pixel column give 114 * 6 / 7 = 97
        // units.
        auto units = [cw](int px) { return px * kSplitCharWidth / cw; };
        char p1[TVX_DIVIDE_PART_SIZE] = {}, p2[TVX_DIVIDE_PART_SIZE] = {}, p3[TVX_DIVIDE_PART_SIZE] = {};
        API_divide_string_3(first ? first : "", kSplitCharWidth, units(SG->ColWidth(1)), units(SG->ColWidth(2)),
                            units(SG->ColWidth(3)), p1, p2, p3);
        SG->SetCell(1, row, p1);
        SG->SetCell(2, row, p2);
        SG->SetCell(3, row, p3);
        return;
    }
    // Each indentation level adds two spaces before the command text.
    int level = API_get_indent(PrjId, PuNo, index);
    std::string cmd;
    for (int i = 0; i < level; i++)
        cmd += "  ";
    SG->SetCell(2, row, cmd + text);
    std::string list;
    for (int i = 0; i < WorkCmd.prp_qty; i++) {
        if (i > 0)
            list += ", ";
        const char *value = WorkCmd.prp[i].text ? WorkCmd.prp[i].text : "";
        // pvValuesOnly lists every value, empty ones too; the other modes skip empty values and
        // prefix each with its name, the property name in pvName and the command's caption for it
        // otherwise, as "[name]: value".
        if (PropViewMode == pvValuesOnly) {
            list += value;
            continue;
        }
        if (!value[0])
            continue;
        std::string name;
        if (PropViewMode == pvName) {
            char pn[TVX_PROP_NAME_SIZE] = {};
            API_get_prop_name(WorkCmd.prp[i].prop_id, pn);
            name = pn;
        } else {
            API_get_cmd_prp_info(id, i, caption_buf_.data(), value_buf_.data());
            name = caption_buf_.data();
        }
        list += "[" + name + "]" + ":" + " " + value;
    }
    SG->SetCell(3, row, list);
}

// Redraws every row: clears the grid, takes the view modes from formCmdView when it exists, and
// refetches each command, stopping at the first failed fetch.
void TformProgEdit::disp_all_cmd_line() {
    SG->ClearCells(0, 3, 1, SG->RowCount() - 1);
    if (formCmdView) {
        CmdViewMode = formCmdView->GetCmdViewMode();
        PropViewMode = formCmdView->GetPropViewMode();
    }
    refreshCount();
    FitRowCount();
    API_timer_start();
    for (int i = 0; i < CmdQty; i++) {
        if (fetch(i) != 0)
            break;
        DispCmdLine(i + 1);
    }
    char timing[256];
    API_timer_stop("disp_all_cmd_line", timing);
    UpdateEditMenus();
}

// Redraws from the given command index to the end; rows above keep their text, and a negative
// index starts at 0.
void TformProgEdit::RedrawFrom(int index) {
    if (index < 0)
        index = 0;
    // Rows below the new end are cleared too, so a shorter list leaves no old lines behind.
    SG->ClearCells(0, 3, index + 1, SG->RowCount() - 1);
    refreshCount();
    for (int i = index; i < CmdQty; i++) {
        if (fetch(i) != 0)
            break;
        DispCmdLine(i + 1);
    }
}

void TformProgEdit::BTN_viewClick() {
    if (!formCmdView)
        return;
    BusyGuard busy(this);
    formCmdView->SetViewModes(CmdViewMode, PropViewMode);
    formCmdView->ShowModal();
    // The grid is redrawn only when the dialog changed a mode.
    if (formCmdView->GetCmdViewMode() != CmdViewMode || formCmdView->GetPropViewMode() != PropViewMode)
        disp_all_cmd_line();
}

// ---- Selection, keys ------------------------------------------------------------------------

void TformProgEdit::SelectCell(int row, int col) {
    // Clamps the row into 1..RowCount - 1 and selects that whole row; the current index moves
    // without changing the selection, then the grid scrolls to it.
    if (row < 1)
        row = 1;
    if (row >= SG->RowCount())
        row = SG->RowCount() - 1;
    SG->SelectRows(row, row);
    QModelIndex i = SG->model()->index(row, col);
    SG->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    SG->scrollTo(i);
}

int TformProgEdit::SelectionTop() const {
    int first = 0, last = 0;
    // The first selected row, or the current row when nothing is selected; SelectionBottom gives
    // the last one the same way.
    return SG->SelectedRows(first, last) ? first : SG->Row();
}

int TformProgEdit::SelectionBottom() const {
    int first = 0, last = 0;
    return SG->SelectedRows(first, last) ? last : SG->Row();
}

bool TformProgEdit::rowHasCommand(int row) const {
    // A row counts as a command when its label or command column holds text; the step number and
    // properties do not count.
    return !SG->Cell(1, row).empty() || !SG->Cell(2, row).empty();
}

void TformProgEdit::SGClick() {
    // Clicks are ignored unless Tag is 1.
    if (Tag != 1)
        return;
    refreshCount();
    int row = SG->Row();
    int col = SG->Col();
    if (row < 1)
        return;
    SavedRow = row;
    SavedCol = col;
    CurIndex = row - 1;
    // A row past the last command selects index CmdQty, the append position: with 5 commands, a
    // click on row 9 gives CurIndex 5.
    if (CurIndex < CmdQty)
        fetch(CurIndex);
    else
        CurIndex = CmdQty;
    // The row again, column 2 current; a range being chosen stays.
    SG->selectionModel()->setCurrentIndex(SG->model()->index(row, 2), QItemSelectionModel::NoUpdate);
    UpdateEditMenus();
}

void TformProgEdit::SGDblClick() {
    if (Tag != 1)
        return;
    int row = SG->Row(), col = SG->Col();
    if (row < 1)
        return;
    // A double-click on the step column puts the selection back on the saved cell instead of
    // opening a line.
    if (col == 0) {
        SelectCell(SavedRow, SavedCol);
        return;
    }
    SavedRow = row;
    SavedCol = col;
    // Empty rows open nothing; otherwise the clicked line goes to the property window.
    if (!rowHasCommand(row))
        return;
    CurIndex = row - 1;
    SendCmdToProp();
}

void TformProgEdit::GoToLine(int line) {
    refreshCount();
    if (line < 1)
        line = 1;
    SelectCell(line, 2);
    SGClick();
}

void TformProgEdit::keyPressEvent(QKeyEvent *event) {
    if (OpenHelpOnF1(event, kHelpWindow))
        return;
    TformEditorBase::keyPressEvent(event);
}

// The last column takes the rest of the grid's width (a header's stretched
// last section keeps the width it was given as its least).
void TformProgEdit::fitLastColumn() {
    // A 500-pixel viewport with the first three columns at 36, 91 and 114 leaves 259 for
    // properties; less than 40 still gives 40.
    int rest = SG->viewport()->width();
    for (int c = 0; c < 3; c++)
        rest -= SG->ColWidth(c);
    SG->SetColWidth(3, std::max(rest, kMinLastColumn));
}

bool TformProgEdit::eventFilter(QObject *watched, QEvent *event) {
    if (watched == SG->viewport() && event->type() == QEvent::Resize)
        fitLastColumn();
    if (watched == SG && event->type() == QEvent::KeyPress) {
        QKeyEvent *k = static_cast<QKeyEvent *>(event);
        int row = SG->Row();
        // F1 opens the help of the current row's command, or the window's help on a row with no
        // command.
        if (k->key() == Qt::Key_F1) {
            refreshCount();
            if (row >= 1 && row - 1 < CmdQty && fetch(row - 1) == 0)
                XAPI_help_context(WorkCmd.cmd_id);
            else
                XAPI_help_window(kHelpWindow);
            return true;
        }
        switch (k->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home:
        case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Right:
            // Queued so SGClick reads the row after the grid has moved it for this key.
            QMetaObject::invokeMethod(this, [this] { SGClick(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        // Enter moves down one row only from a command row, and is consumed either way.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            refreshCount();
            if (row >= 1 && row <= CmdQty) {
                SelectCell(row + 1, 2);
                SGClick();
            }
            return true;
        }
    }
    return TformEditorBase::eventFilter(watched, event);
}

// ---- Search and print ------------------------------------------------------------------------

bool TformProgEdit::SearchText(int start_row) {
    // Scans from start_row to the last command for the configuration window's search text,
    // stopping early at the first row with all three text columns empty.
    if (!formPrjConf)
        return false;
    const std::string &text = formPrjConf->SearchText;
    refreshCount();
    for (int row = start_row < 1 ? 1 : start_row; row <= CmdQty; row++) {
        const std::string &c1 = SG->Cell(1, row), &c2 = SG->Cell(2, row), &c3 = SG->Cell(3, row);
        if (c1.empty() && c2.empty() && c3.empty())
            break;
        bool hit;
        // Rows whose label starts with // are matched on the three columns joined, so a text split
        // over them is found; other rows column by column.
        if (c1.compare(0, 2, "//") == 0)
            hit = (c1 + c2 + c3).find(text) != std::string::npos;
        else
            hit = c1.find(text) != std::string::npos || c2.find(text) != std::string::npos ||
                  c3.find(text) != std::string::npos;
        if (hit) {
            // The row is selected and the current index is the row number
            // itself: Find next goes on below it, an insert lands after it.
            SelectCell(row, 2);
            SavedRow = row;
            SavedCol = 2;
            CurIndex = row;
            UpdateEditMenus();
            return true;
        }
    }
    // Reaching the end without a hit tells the user and returns false.
    MessageBoxSjis(this, "終端に達しました。", nullptr, mbOK, miNone);
    return false;
}

void TformProgEdit::menuNextClick() {
    if (!formPrjConf || formPrjConf->SearchText.empty()) {
        MessageBoxSjis(this, kNoSearchText, nullptr, mbOK, miNone);
        return;
    }
    // A hit leaves CurIndex at its row number, so CurIndex + 1 starts one row below it: a hit on
    // row 7 goes on from row 8.
    SearchText(CurIndex + 1);
}

// Builds a plain-text listing in pages of kPrintLines lines, each with a header carrying now and
// the file name, and a footer with the page number and a form feed.
std::string TformProgEdit::PrintText(const std::string &now) const {
    std::string out;
    auto head = [&](int) {
        out += "\n\n";
        out += std::string(100, ' ') + now + "( " + ProgFileName + " )\n\n";
        out += std::string(9, ' ') + PadRight(SG->Cell(0, 0), 6) + PadRight(SG->Cell(1, 0), 32) +
               PadRight(SG->Cell(2, 0), 32) + SG->Cell(3, 0) + "\n";
    };
    int page = 1;
    int row = 1;
    bool end = false;
    while (!end) {
        head(page);
        int lines = 0;
        while (lines < kPrintLines) {
            // The listing ends at the grid's end or at the first row with no label and no command.
            if (row >= SG->RowCount() || (SG->Cell(1, row).empty() && SG->Cell(2, row).empty())) {
                end = true;
                break;
            }
            out += std::string(10, ' ') + PadRight(SG->Cell(0, row), 6) + PadRight(SG->Cell(1, row), 24) +
                   PadRight(SG->Cell(2, row), 22) + "\t" + SG->Cell(3, row) + "\n";
            lines++;
            row++;
        }
        // A short last page is padded with blank lines to kPrintLines - 1 before its footer.
        if (lines < kPrintLines)
            for (; lines < kPrintLines - 1; lines++)
                out += "\n";
        out += "\n\n";
        out += std::string(88, ' ') + "- " + std::to_string(page) + " -\n";
        out += "\f\n";
        page++;
        // Checks the next row now, so a listing ending exactly at a page's end gets no empty extra
        // page.
        if (!end && (row >= SG->RowCount() || (SG->Cell(1, row).empty() && SG->Cell(2, row).empty())))
            end = true;
    }
    return out;
}

// ---- Edits ------------------------------------------------------------------------------------

void TformProgEdit::SetModified(int flag) {
    // Flag 1 colours the save button's text; 0 restores the application's button text colour.
    modified_ = flag;
    QPalette pal = BTN_save->palette();
    pal.setColor(QPalette::ButtonText,
                 flag ? ColorFromRef(kModifiedColour) : QApplication::palette().color(QPalette::ButtonText));
    BTN_save->setPalette(pal);
}

void TformProgEdit::UpdateEditMenus() {
    // Paste items follow the core clipboard's count; cut, copy and delete follow whether the top
    // selected row holds a command; comment-out stays on.
    bool clip = API_get_clipboard_qty() > 0;
    menuPaste->setEnabled(clip);
    menuAppend->setEnabled(clip);
    bool text = rowHasCommand(SelectionTop());
    menuCopy->setEnabled(text);
    menuCut->setEnabled(text);
    menuDel->setEnabled(text);
    menuCommOut->setEnabled(true);
}

edit_cmd *TformProgEdit::CheckPropReady() {
    // The composed command comes back only when formProp exists with Tag 1 and its values check
    // out; bad values give a box and a beep, and null.
    if (!formProp || formProp->Tag != 1)
        return nullptr;
    if (formProp->CheckValues() != 0) {
        MessageBoxSjis(this, "ｺﾏﾝﾄﾞﾌﾟﾛﾊﾟﾃｨの設定を行って下さい。", nullptr, mbOK, miNone);
        SoundBeep(0, 0);
        return nullptr;
    }
    return &formProp->Record;
}

void TformProgEdit::afterPropEdit() {
    if (formPrjConf)
        formPrjConf->UpdatePuList();
    // Asks the core to check labels and subroutines defined twice across the project after a
    // composed line changed.
    API_ck_if_double_pu_lab_subr(PrjId);
}

void TformProgEdit::BTN_intsertClick() {
    if (edit_cmd *cmd = CheckPropReady())
        InsertCommand(cmd);
}

void TformProgEdit::BTN_appendClick() {
    if (edit_cmd *cmd = CheckPropReady())
        AppendCommand(cmd);
}

void TformProgEdit::BTN_strikeoverClick() {
    if (edit_cmd *cmd = CheckPropReady())
        ReplaceCommand(cmd);
}

void TformProgEdit::InsertCommand(edit_cmd *cmd) { fromProp(&TformProgEdit::insertLine, cmd); }

void TformProgEdit::AppendCommand(edit_cmd *cmd) { fromProp(&TformProgEdit::appendLine, cmd); }

void TformProgEdit::ReplaceCommand(edit_cmd *cmd) { fromProp(&TformProgEdit::replaceLine, cmd); }

// Insert, append and replace of a composed command end alike: the units
// listed again and the names defined twice reported.
void TformProgEdit::fromProp(bool (TformProgEdit::*line)(edit_cmd *), edit_cmd *cmd) {
    if ((this->*line)(cmd))
        afterPropEdit();
}

// Inserts before CurIndex, so the new line takes that index, then moves below it: CurIndex 3
// inserts at index 3, shown on row 4, and selects row 5 with CurIndex 4.
bool TformProgEdit::insertLine(edit_cmd *cmd) {
    refreshCount();
    // The limit is checked before any change, so a full program is left as it was.
    if (CmdQty >= kMaxCmds) {
        MessageBoxSjis(this, kNoMore, nullptr, mbOK, miNone);
        return false;
    }
    WaitCursor wait;
    if (CurIndex > CmdQty)
        CurIndex = CmdQty;
    SetModified(1);
    API_insert_cmd(PrjId, PuNo, CurIndex, cmd);
    // The undo entry covers the one inserted line at its index.
    SaveUndo(opInsert, CurIndex, 1, CurIndex);
    refreshCount();
    FitRowCount();
    RedrawFrom(CurIndex);
    CurIndex++;
    SelectCell(CurIndex + 1, 2);
    UpdateEditMenus();
    return true;
}

bool TformProgEdit::appendLine(edit_cmd *cmd) {
    refreshCount();
    if (CmdQty >= kMaxCmds) {
        MessageBoxSjis(this, kNoMore, nullptr, mbOK, miNone);
        return false;
    }
    WaitCursor wait;
    SetModified(1);
    // Inside the list the line goes after CurIndex and CurIndex moves to it; at the end it goes
    // last and CurIndex moves to the empty row below: with 4 commands, CurIndex 1 inserts at 2,
    // CurIndex 4 inserts at 4 and leaves CurIndex 5.
    if (CurIndex < CmdQty) {
        int at = CurIndex + 1;
        API_insert_cmd(PrjId, PuNo, at, cmd);
        SaveUndo(opAppend, at, 1, at);
        CurIndex = at;
    } else {
        int at = CmdQty;
        API_insert_cmd(PrjId, PuNo, at, cmd);
        SaveUndo(opAppend, at, 1, at);
        // Drawn at once, as RedrawFrom below starts at the row past it.
        if (fetch(at) == 0)
            DispCmdLine(at + 1);
        // The empty row below the new line: appends from there go on at
        // the end.
        CurIndex = at + 1;
    }
    refreshCount();
    FitRowCount();
    RedrawFrom(CurIndex);
    SelectCell(CurIndex + 1, 2);
    UpdateEditMenus();
    return true;
}

bool TformProgEdit::replaceLine(edit_cmd *cmd) {
    refreshCount();
    // A cursor past the commands or on an empty row turns replace into append.
    if (CurIndex >= CmdQty || !rowHasCommand(CurIndex + 1))
        return appendLine(cmd);
    SetModified(1);
    // The undo entry is recorded before the replace, while the core still holds the old line.
    SaveUndo(opReplace, CurIndex, 1, CurIndex);
    API_replace_cmd(PrjId, PuNo, CurIndex, cmd);
    // Lines below take another indentation when a block command changes.
    RedrawFrom(CurIndex);
    // WorkCmd again holds the replaced line; RedrawFrom left it at the last line fetched.
    fetch(CurIndex);
    SelectCell(CurIndex + 1, 2);
    UpdateEditMenus();
    return true;
}

void TformProgEdit::BTN_deleteClick() {
    refreshCount();
    // Nothing is deleted when the cursor is on the empty row past the end.
    if (CurIndex > CmdQty - 1)
        return;
    WaitCursor wait;
    SetModified(1);
    SaveUndo(opDelete, CurIndex, 1, CurIndex);
    API_delete_cmd(PrjId, PuNo, CurIndex);
    refreshCount();
    FitRowCount();
    RedrawFrom(CurIndex);
    if (CurIndex < CmdQty)
        fetch(CurIndex);
    UpdateEditMenus();
    if (formPrjConf)
        formPrjConf->UpdatePuList();
}

// Appends a COMMENT command with the core's default properties through appendLine, so the limit
// check, position and undo are those of an append.
void TformProgEdit::BTN_commentClick() {
    refreshCount();
    if (CmdQty >= kMaxCmds) {
        MessageBoxSjis(this, kNoMore, nullptr, mbOK, miNone);
        return;
    }
    API_free_edit_cmd(&WorkCmd);
    if (API_get_edit_cmd_info(API_get_cmd_id_by_name("COMMENT"), &WorkCmd) != 0)
        return;
    // The line is inserted from a copy: the working command is fetched
    // again on the way.
    edit_cmd line = WorkCmd;
    // Zeroed so only the copy holds what the core filled in; it is freed once, through line, while
    // the next fetch frees an empty WorkCmd.
    memset(&WorkCmd, 0, sizeof WorkCmd);
    appendLine(&line);
    API_free_edit_cmd(&line);
}

// Flips the line's comment-out mark in the core and rewrites only its step number; rows without a
// command are skipped.
void TformProgEdit::toggleCommentOut(int row) {
    if (!rowHasCommand(row))
        return;
    int index = row - 1;
    if (API_chk_commentout(PrjId, PuNo, index))
        API_reset_commentout(PrjId, PuNo, index);
    else
        API_set_commentout(PrjId, PuNo, index);
    SG->SetCell(0, row, API_chk_commentout(PrjId, PuNo, index) ? std::string("****") : plat_format("%4d", row));
}

void TformProgEdit::BTN_disClick() {
    // Works on the saved row, not the selection; menuCommOutClick works on the selected range.
    if (Tag != 1 || SavedRow < 1 || !rowHasCommand(SavedRow))
        return;
    toggleCommentOut(SavedRow);
    // A commented-out line stands outside the blocks around it.
    RedrawFrom(SavedRow - 1);
    SetModified(1);
    UpdateEditMenus();
}

void TformProgEdit::menuCommOutClick() {
    int top = SelectionTop(), bottom = SelectionBottom();
    if (top < 1)
        return;
    // Each row flips on its own, so a range with mixed marks swaps them row by row.
    for (int row = top; row <= bottom; row++)
        toggleCommentOut(row);
    // Index top - 1 is row top, so the redraw starts at the first toggled row.
    RedrawFrom(top - 1);
    SelectCell(top, 2);
    SetModified(1);
    UpdateEditMenus();
}

void TformProgEdit::SendCmdToProp() {
    // Loads the command at CurIndex into the property window, shows it, and sends it WM_FORM_SETUP
    // synchronously.
    if (fetch(CurIndex) != 0) {
        MessageBoxSjis(this, "ｺﾏﾝﾄﾞを開くことができません。", nullptr, mbOK, miNone);
        return;
    }
    if (!formProp)
        return;
    formProp->LoadLine(PrjId, PuNo, CurIndex);
    if (!formProp->isVisible())
        formProp->show();
    plat_send(formProp->Handle(), WM_FORM_SETUP, 3, 0);
}

// ---- Clipboard and ranges ---------------------------------------------------------------

void TformProgEdit::menuCopyClick() {
    // Copy replaces the clipboard with the selected rows' commands; a selection starting on the
    // header counts from row 1.
    API_reset_clipboard();
    int top = SelectionTop(), bottom = SelectionBottom();
    for (int row = top < 1 ? 1 : top; row <= bottom; row++)
        API_add_clipboard(PrjId, PuNo, row - 1);
    UpdateEditMenus();
}

void TformProgEdit::menuCutClick() {
    // Cut is copy then delete of the same selection.
    menuCopyClick();
    menuDelClick();
    UpdateEditMenus();
}

// Pastes the clipboard's n lines before an index clamped to 0..CmdQty and leaves the cursor after
// them: 3 lines at index 2 select row 6 and set CurIndex 5.
void TformProgEdit::pasteAt(int position) {
    int n = API_get_clipboard_qty();
    if (n <= 0)
        return;
    refreshCount();
    if (position > CmdQty)
        position = CmdQty;
    if (position < 0)
        position = 0;
    // The whole paste is refused when it would pass kMaxCmds; no part of it goes in.
    if (CmdQty + n > kMaxCmds) {
        MessageBoxSjis(this, kNoMore, nullptr, mbOK, miNone);
        return;
    }
    SaveUndo(opAppend, position, n, position);
    API_paste_clipboard(PrjId, PuNo, position);
    SetModified(1);
    refreshCount();
    disp_all_cmd_line();
    SelectCell(position + n + 1, 2);
    CurIndex = position + n > CmdQty ? CmdQty : position + n;
    UpdateEditMenus();
}

// Inserts above the top selected row, as row r is index r - 1.
void TformProgEdit::menuPasteClick() { pasteAt(SelectionTop() - 1); }

void TformProgEdit::menuAppendClick() {
    refreshCount();
    int row = SelectionTop();
    // Index row is just below the selected line, so append-paste goes after it, or at the end when
    // the row is empty: row 3 selected pastes at index 3.
    pasteAt(rowHasCommand(row) ? row : CmdQty);
}

void TformProgEdit::deleteRange(int top, int bottom) {
    refreshCount();
    // A range starting on the header or past the last command deletes nothing; its end is cut at
    // CmdQty.
    if (top < 1 || top - 1 >= CmdQty)
        return;
    if (bottom > CmdQty)
        bottom = CmdQty;
    int n = bottom - top + 1;
    SaveUndo(opDelete, top - 1, n, top - 1);
    // Deletes at the same index n times, as each delete moves the next line up; the count check
    // stops early if the list runs out.
    for (int i = 0; i < n && top - 1 < API_get_cmd_qty(PrjId, PuNo); i++)
        API_delete_cmd(PrjId, PuNo, top - 1);
    SetModified(1);
    refreshCount();
    FitRowCount();
    disp_all_cmd_line();
    SelectCell(top, 2);
    CurIndex = top - 1 > CmdQty ? CmdQty : top - 1;
    UpdateEditMenus();
}

void TformProgEdit::menuDelClick() { deleteRange(SelectionTop(), SelectionBottom()); }

// ---- Save -----------------------------------------------------------------------------------

bool TformProgEdit::SaveProgram() {
    // The editor's path falls back to ProgFileName; with no name at all nothing is saved and false
    // comes back.
    if (prog_path_.empty())
        prog_path_ = ProgFileName;
    if (prog_path_.empty())
        return false;
    if (API_save_prog_file(PrjId, PuNo, prog_path_.c_str()) != 0) {
        showSaveFailed(this, ProgFileName, plat_save_error());
        return false;
    }
    // A good save empties undo, so undo never reaches past the saved state.
    SetModified(0);
    ClearUndo();
    return true;
}

void TformProgEdit::menuSaveAsClick() {
    BusyGuard busy(this);
    std::string chosen;
    // Cancelling the dialog leaves everything as it was.
    if (!SaveFileDialog(this, nullptr, "Program name(*.pro)|*.pro", prog_path_.empty() ? ProgFileName : prog_path_,
                        chosen))
        return;
    std::string old_path = prog_path_;
    if (API_save_prog_file(PrjId, PuNo, chosen.c_str()) != 0) {
        const std::string reason = plat_save_error();
        // The core keeps the name it had. The message names the file that
        // could not be written: the current one was not touched, and naming
        // it would send the user looking at the wrong file.
        API_set_pu_prog_file(PrjId, PuNo, old_path.c_str());
        showSaveFailed(this, chosen, reason);
        return;
    }
    SetModified(0);
    // Saving under the same path only clears the modified flag.
    if (chosen != old_path) {
        // The configuration window finds the row by the name it holds.
        API_set_pu_prog_file(PrjId, PuNo, old_path.c_str());
        // RenameProgramFile then moves the row to the new name; without that window the core takes
        // the new name directly.
        if (formPrjConf)
            formPrjConf->RenameProgramFile(old_path, chosen);
        else
            API_set_pu_prog_file(PrjId, PuNo, chosen.c_str());
        ProgFileName = chosen;
        prog_path_ = chosen;
        setCaptionText();
    }
}

// ---- Undo -----------------------------------------------------------------------------------

std::string TformProgEdit::newUndoFile() {
    // Each file is made new: a name another editor took moves the counter on.
    for (;;) {
        undo_counter_++;
        std::string path = JoinPath(undo_folder_, undo_stamp_ + std::to_string(undo_counter_) + ".und");
        // The x in the mode asks for exclusive creation, so a name already taken fails and the
        // loop tries the next counter: stamp S with counter 2 names S2.und.
        if (FILE *f = plat_fopen(path.c_str(), "wbx")) {
            fclose(f);
            return path;
        }
        if (!plat_file_exists(path.c_str()))
            return path;  // the folder cannot be written: the save reports it
    }
}

// Pushes a record at undo_[0] and shifts older ones down; ops with bit 0x80 also save count lines
// from position into a new undo file for DoUndo to restore.
void TformProgEdit::SaveUndo(int op, int index, int count, int position) {
    if (undo_depth_ >= kUndoDepth) {
        // At kUndoDepth the oldest record's file is removed; the shift below then overwrites that
        // record.
        UndoRecord &oldest = undo_[kUndoDepth - 1];
        if ((oldest.op & 0x80) && !oldest.file.empty())
            plat_remove(oldest.file.c_str());
        undo_depth_ = kUndoDepth - 1;
    }
    for (int i = undo_depth_; i > 0; i--)
        undo_[i] = undo_[i - 1];
    UndoRecord r;
    r.op = op;
    r.index = index;
    r.position = position;
    r.count = count;
    if (op & 0x80) {
        r.file = newUndoFile();
        API_save_undo_cmd(PrjId, PuNo, position, count, r.file.c_str());
    }
    undo_[0] = r;
    undo_depth_++;
}

// Reverses undo_[0] and pops it: records with bit 0x80 put their saved lines back at position,
// others delete count lines there.
void TformProgEdit::DoUndo() {
    UndoRecord &r = undo_[0];
    int pos = r.position < 0 ? 0 : r.position;
    if (r.op & 0x80) {
        int back = API_restore_undo_cmd(PrjId, PuNo, pos, r.count, r.file.c_str());
        // A short restore is logged with how many lines came back.
        if (back < r.count) {
            char line[1024];
            snprintf(line, sizeof line, "    !! undo : %d of %d lines came back from %s", back < 0 ? 0 : back,
                     r.count, r.file.c_str());
            WriteLogLine(line);
        }
        // The replacing line goes only when the old one is back before it.
        if (r.op == opReplace && back >= 1)
            API_delete_cmd(PrjId, PuNo, pos + back);
        plat_remove(r.file.c_str());
    } else {
        for (int i = 0; i < r.count && pos < API_get_cmd_qty(PrjId, PuNo); i++)
            API_delete_cmd(PrjId, PuNo, pos);
    }
    // Pops the front record by shifting the rest up and clearing the freed last slot.
    for (int i = 0; i + 1 < undo_depth_; i++)
        undo_[i] = undo_[i + 1];
    undo_[undo_depth_ - 1] = UndoRecord();
    undo_depth_--;
}

void TformProgEdit::BTN_undoClick() {
    if (undo_depth_ <= 0)
        return;
    // The record's index is read before DoUndo pops it, then clamped to 0..CmdQty for the cursor.
    int index = undo_[0].index;
    DoUndo();
    refreshCount();
    FitRowCount();
    CurIndex = index < 0 ? 0 : (index > CmdQty ? CmdQty : index);
    disp_all_cmd_line();
    SelectCell(CurIndex + 1, 2);
    UpdateEditMenus();
    if (formPrjConf)
        formPrjConf->UpdatePuList();
    // The program stays marked changed even when every edit since the last save is undone.
    SetModified(1);
}

// Removes every listed undo file and empties the stack.
void TformProgEdit::ClearUndo() {
    for (int i = 0; i < undo_depth_; i++) {
        if ((undo_[i].op & 0x80) && !undo_[i].file.empty())
            plat_remove(undo_[i].file.c_str());
        undo_[i] = UndoRecord();
    }
    undo_depth_ = 0;
}

// ---- Find and print ---------------------------------------------------------------------------

void TformProgEdit::menuDoSrcClick() {
    if (!formPrjConf)
        return;
    BusyGuard busy(this);
    std::string value = formPrjConf->SearchText;
    std::string prompt = value;
    // The current search text is both the default answer and the prompt; cancel or an empty answer
    // searches nothing.
    if (!InputBox(this, kNoSearchText, prompt.c_str(), value) || value.empty())
        return;
    formPrjConf->SearchText = value;
    // From the row numbered as the current index (row 1 at least).
    SearchText(CurIndex);
}

void TformProgEdit::menuTextClick() {
    BusyGuard busy(this);
    plat_time t;
    plat_local_time(&t);
    char now[64];
    // The print time formatted here goes in every page header.
    snprintf(now, sizeof now, "%04d.%02d.%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
             t.second);
    PrintTextDialog(this, PrintText(now));
}

void TformProgEdit::menuHCopyClick() {
    BusyGuard busy(this);
    PrintHardCopyDialog(this);
}

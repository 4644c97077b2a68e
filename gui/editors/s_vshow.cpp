/*
 * Shows, in a six-row, two-column read-only table, the properties of one variable of a project's
 * PU, placed beside one of three other forms. FormOpen writes the six headings into column 0 and
 * clears column 1. Each WM_FORM_SETUP places the window again, reads the variable's information
 * record from the core and splits its six texts into column 1. ShowVarInfoBeside sets the
 * placement mode only while Tag is 0, so a window already open keeps the form it sits beside.
 */
#include "s_vshow.h"

#include "guimsg.h"
#include "s_expres.h"
#include "s_varlst.h"
#include "s_varset.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

TformVShow *formVShow = nullptr;

namespace {
// Offsets of the six texts of a variable information record.
const int kInfoFields[6] = {VAR_VIEW_NAME, VAR_VIEW_CAPTION, VAR_VIEW_PROP, VAR_VIEW_DTYPE, VAR_VIEW_COUNT,
                            VAR_VIEW_VALUE};
}  // namespace

TformVShow::TformVShow() {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("変数ﾌﾟﾛﾊﾟﾃｨ");
    SG1 = new QTableWidget(6, 2, this);
    SG1->horizontalHeader()->hide();
    SG1->verticalHeader()->hide();
    SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 2; c++)
            SG1->setItem(r, c, new QTableWidgetItem);
    setCentralWidget(SG1);
    // Six rows of 30 pixels plus 8, so 188 pixels high.
    resize(250, 6 * 30 + 8);
}

void TformVShow::PlaceWindow() {
    TformBase *beside = PlaceMode == 1 ? (TformBase *)formExpres : PlaceMode == 2 ? (TformBase *)formVarList
                                                                                    : (TformBase *)formVarSet;
    if (!beside)
        return;
    const QRect frame = beside->frameGeometry();
    SetLeft(frame.x() + frame.width());
    SetTop(frame.y());
    // A window manager frames and places the window beside a moment after
    // it shows: until its opening is over, its frame is a guess, so the
    // place is taken again.
    const bool framing = QGuiApplication::platformName() == "xcb" && beside->Opening();
    // Retries every 50 ms, at most kPlaceTries (40) times, which is about two seconds, and only
    // while Tag stays 1. FormOpen and each setup reset the count.
    if (framing && isVisible() && place_tries_ < kPlaceTries) {
        place_tries_++;
        QTimer::singleShot(50, this, [this] {
            if (Tag == 1)
                PlaceWindow();
        });
    }
}

std::string TformVShow::Cell(int col, int row) const { return ToSjis(SG1->item(row, col)->text()); }

void TformVShow::FormOpen() {
    if (Tag == 1)
        return;
    OpenOnce();
    place_tries_ = 0;
    PlaceWindow();
    SG1->setColumnWidth(0, 80);
    SG1->setColumnWidth(1, 160);
    static const char *const heads[6] = {"変数名", "名  称", "ﾌﾟﾛﾊﾟﾃｨﾀｲﾌﾟ", "ﾃﾞｰﾀﾀｲﾌﾟ", "配列ｻｲｽﾞ", "初期値"};
    for (int r = 0; r < 6; r++) {
        SG1->item(r, 0)->setText(FromSjis(heads[r]));
        SG1->item(r, 1)->setText(QString());
    }
}

void TformVShow::FormClose(TCloseAction &) { ClosedNow(); }

std::vector<uint32_t> TformVShow::HandledMessages() const { return {WM_FORM_SETUP}; }

tvx_lresult TformVShow::WndProc(uint32_t message, tvx_wparam, tvx_lparam lParam) {
    if (message != WM_FORM_SETUP)
        return 0;
    place_tries_ = 0;
    PlaceWindow();
    const char *name = (const char *)lParam;
    // Zeroed, so any text the call leaves unwritten reads as empty.
    std::vector<char> info(VAR_VIEW_SIZE, 0);
    API_get_var_info(ProjectId, PuNo, name ? name : "", info.data());
    for (int r = 0; r < 6; r++) {
        const char *field = info.data() + kInfoFields[r];
        // A field's room is the gap to the next offset, and the last field's room is
        // VAR_VIEW_VALUE_SIZE. strnlen stops there, so a text that fills its whole room without a
        // NUL is still cut at its own end.
        const size_t room = r < 5 ? (size_t)(kInfoFields[r + 1] - kInfoFields[r]) : (size_t)VAR_VIEW_VALUE_SIZE;
        SG1->item(r, 1)->setText(FromSjis(std::string(field, strnlen(field, room))));
    }
    return 0;
}

void ShowVarInfoBeside(int mode, int prj, int pu, const std::string &name) {
    if (!formVShow)
        return;
    // The placement mode is taken only when the window opens here; later calls only refresh the
    // contents.
    if (formVShow->Tag == 0) {
        formVShow->PlaceMode = mode;
        formVShow->show();
    }
    formVShow->SetParam(prj, pu);
    plat_send(formVShow->Handle(), WM_FORM_SETUP, (tvx_wparam)prj, (tvx_lparam)name.c_str());
}

void CloseVarInfo() {
    if (formVShow && formVShow->Tag == 1)
        formVShow->close();
}

/*
 * Shows one command's properties in a two-column grid of titles and values and lets the user edit
 * one value at a time, in a line edit laid over the cell or, for enumerated integer properties, in
 * a drop-down. Each edit is stored in Record, an edit_cmd record, as text plus a reference kind,
 * and literal integers also as binary data. WM_FORM_SETUP runs PrepareOpen and ShowCommand, then
 * SelectRow opens the first row's editor. Leaving a row runs StoreAndCheck, which checks the text
 * by the property's check type and calls storeValue. serial_ goes up whenever the shown command
 * changes, so Target handles and text typed before a message box can tell they belong to an
 * earlier command.
 */
#include "s_prop.h"

#include "colorref.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_lib.h"
#include "s_prconf.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QWindow>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

// Global instance pointer, null until a form is assigned to it.
TformProp *formProp = nullptr;

namespace {

// Header cells and message texts; the grid shows these bytes as they are, and the message boxes
// receive them through MessageBoxSjis.
const char *kHeadName = " ﾌﾟﾛﾊﾟﾃｨ名";
const char *kHeadValue = " 値または変数";
const char *kNoProp = " ﾌﾟﾛﾊﾟﾃｨ ";
const char *kNoPropValue = " なし         ";
const char *kNotRegistered = "変数 %s は登録されておりません。";
const char *kNeedNumber = "数値を設定してください。";
const char *kNeedIntVar = "整数変数を設定してください。";
const char *kNoArray = "本ﾌﾟﾛﾊﾟﾃｨに配列指定はできません。";
const char *kBadItem = "このｱｲﾃﾑを指定することはできません。";
const char *kIsVariable = "入力された文字列は変数ですか？";
// Added after a value that cellText cuts at TextLimit, so a shortened cell can be told apart from
// a whole one.
const char *kCut = ",,,";

// kLeftAtCreation is used once in FormCreate; kFirstTop and kFirstLeft are used only on the first
// PrepareOpen, while placed_ is still false.
const int kLeftAtCreation = 671;
const int kFirstTop = 450, kFirstLeft = 600;
// Upper width limit for the drop-down, which would otherwise get the full width of the value cell.
const int kComboMaxWidth = 200;
// Lowest width of the value column, counted in advances of the character '0' in the grid font.
const int kMinValueChars = 24;
const int kTextBlock = 64;    // a text buffer that an item pick writes is made this big
// Size of the title and default-value buffers that the command info calls fill.
const int kDefaultBuf = 65536;

// A whole number that fits 32 bits: decimal with an optional sign, or
// hexadecimal after "0x"; blanks around it allowed.
bool parseInt32(const std::string &raw, long long &out) {
    // Blanks are trimmed first, so "  12 " parses as 12 and a text of only blanks fails.
    std::string t = TrimBlanks(raw);
    if (t.empty())
        return false;
    size_t p = 0;
    bool neg = false;
    if (t[p] == '+' || t[p] == '-') {
        neg = t[p] == '-';
        p++;
    }
    int base = 10;
    // The prefix needs a character after the sign and one more, and a bare "0x" leaves nothing to
    // parse, so it fails at the next test.
    if (t.size() > p + 1 && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p >= t.size())
        return false;
    unsigned long long v = 0;
    for (; p < t.size(); p++) {
        int c = (unsigned char)t[p], d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // The range is checked after each digit, so the running value never gets beyond 32 bits
        // plus one digit and cannot wrap the 64-bit accumulator.
        v = v * (unsigned)base + (unsigned)d;
        if (v > 0xFFFFFFFFull)
            return false;
    }
    // Positive values may reach the unsigned limit while negative ones stop at INT_MIN.
    // "0xFFFFFFFF" gives 4294967295, and "-0x80000000" gives -2147483648. "-2147483649" passes the
    // digit loop but fails here.
    long long s = neg ? -(long long)v : (long long)v;
    if (s < INT_MIN)
        return false;
    out = s;
    return true;
}

// Only the first byte is examined, so a text such as "12abc" counts as numeric here.
bool numeric(const std::string &text) { return !text.empty() && BadNumberChar((unsigned char)text[0]) == 0; }

// A lone '"' is not quoted, because both ends must be present and they must be separate
// characters.
bool quoted(const std::string &text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// '[' or ']' as characters of their own (the second byte of a two-byte
// character may read as '[').
bool holdsBracket(const std::string &text) {
    for (size_t i = 0; i < text.size(); i += SjisCharSize(text, i))
        if (text[i] == '[' || text[i] == ']')
            return true;
    return false;
}

// Every data type id from DT_INT8 through DT_BOOLEAN inclusive is treated as an integer type.
bool intType(int dt) { return dt >= DT_INT8 && dt <= DT_BOOLEAN; }

}  // namespace

// Also shown by CheckValues after an "Item-n" prefix, together with the property's allowed range.
const char TformProp::kBadValue[] = "プロパティの値が間違っています。";

TformProp::TformProp() {
    // Record is zeroed before anything else, so the destructor and LoadLine can free it even when
    // no command was ever loaded.
    memset(&Record, 0, sizeof Record);
    SetCaption("コマンド詳細設定画面");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    ED_cmd = new QLineEdit(body);
    ED_cmd->setReadOnly(true);
    v->addWidget(ED_cmd);
    SG = new TStringGrid(body);
    // fitSizes measures column widths with this font, so changing it changes the size of the whole
    // window.
    QFont f(QStringLiteral("IPAGothic"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(12);
    SG->setFont(f);
    SG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(SG);
    setCentralWidget(body);
    // One single-shot 10 ms timer serves two purposes: it clears ignore_combo_ once a new
    // drop-down has been filled, and it deletes the editor that closeEditor set aside.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] {
        ignore_combo_ = false;
        if (stale_) {
            stale_->deleteLater();
            stale_ = nullptr;
        }
    });
    // A click on any cell goes through SelectRow, so it is checked like a keyboard move.
    connect(SG, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { SelectRow(i.row()); });
    // Over the windows it serves while it is open: the window manager
    // raises an editor or the configuration window that the user clicks
    // (an insert, a line picked) over it, so it is raised again after them.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        if (w && isVisible() && ServedWindow(w))
            raise();
    });
}

// Looks for the top-level widget that owns w. The answer is true only for an editor window or the
// project configuration window, and false for a window that no top-level widget owns.
bool TformProp::ServedWindow(const QWindow *w) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == w)
            return qobject_cast<TformEditorBase *>(top) || qobject_cast<TformPrjConf *>(top);
    return false;
}

// Frees the buffers that the property entries of Record point to.
TformProp::~TformProp() { API_free_edit_cmd(&Record); }

void TformProp::FormCreate() {
    // Two columns, with the header row and the number column fixed. kGridRows rows stand until
    // PrepareOpen or ShowCommand sets the real count.
    SG->SetColCount(2);
    SG->SetRowCount(kGridRows);
    SG->SetFixedCols(1);
    SG->SetFixedRows(1);
    SG->SetDefaultRowHeight(kRowHeight);
    SG->SetCell(0, 0, kHeadName);
    SG->SetCell(1, 0, kHeadValue);
    PrjId = kPrjId;
    placed_ = false;
    // Only the left edge is set here; the first PrepareOpen sets the position that is shown.
    SetLeft(kLeftAtCreation);
}

void TformProp::PrepareOpen() {
    // The rest runs only when OpenOnce() returns true.
    if (!OpenOnce())
        return;
    // Bound for cellText: a value longer than this is shown cut in its cell.
    TextLimit = API_get_max_msg_size() * 8;
    SetFormStyle(fsStayOnTop);
    // Command ids looked up by name, so that isCmd can pick out commands whose properties are
    // handled in their own way.
    IdDefVar = API_get_cmd_id_by_name("DEF_VAR");
    IdPutItemS = API_get_cmd_id_by_name("PUT_ITEM_S");
    IdGetItemS = API_get_cmd_id_by_name("GET_ITEM_S");
    IdPutItemP = API_get_cmd_id_by_name("PUT_ITEM_P");
    IdGetItemP = API_get_cmd_id_by_name("GET_ITEM_P");
    IdDesigRecv = API_get_cmd_id_by_name("DESIG_RECV");
    IdAddMsgItem = API_get_cmd_id_by_name("ADD_MSG_ITEM");
    if (!placed_) {
        SetLeft(kFirstLeft);
        SetTop(kFirstTop);
        placed_ = true;
    }
    // Gives the grid one row per property of CurrentCmdId ahead of ShowCommand. A negative count
    // leaves the grid as it was.
    int n = API_get_cmd_prp_qty(CurrentCmdId);
    if (n >= 0) {
        SG->SetRowCount(n + 1);
        for (int r = 1; r <= n; r++) {
            SG->SetCell(0, r, plat_format("%d", r));
            SG->SetCell(1, r, "");
        }
    }
    // Property and data type ids. Callers compare with PropVarList and PropColor only when these
    // are not negative.
    PropVarList = API_get_prop_id("P_VAR_LIST");
    PropPuName = API_get_prop_id("P_PU_NAME");
    PropLabel = API_get_prop_id("P_LABEL");
    PropSubName = API_get_prop_id("P_SUB_NAME");
    PropColor = API_get_prop_id("P_COLOR");
    DtExpression = API_get_data_type_id("EXPRESSION");
    in_row_ = -1;
}

void TformProp::FormOpen() { PrepareOpen(); }

void TformProp::FormClose(TCloseAction &Action) {
    (void)Action;
    // The typed text is kept in its cell only; Record changes only through StoreAndCheck or
    // storeValue.
    closeEditor(true);
    in_row_ = -1;
    CurrentCmdId = -1;
    // cmd_id is set to 0xFF, and serial_ goes up, so no Target taken earlier can write into the
    // next command.
    Record.cmd_id = 0xFF;
    loaded_ = false;
    serial_++;
    if (formPrjConf)
        formPrjConf->NotifyEditors(0);
    ClosedNow();
}

std::vector<uint32_t> TformProp::HandledMessages() const { return {WM_FORM_SETUP, WM_PROP_ITEM}; }

// wParam carries the mode for ShowCommand, where 3 means the Record that LoadLine filled. The
// return value is 1 for a message handled here and 0 otherwise.
tvx_lresult TformProp::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) {
    if (message == WM_FORM_SETUP) {
        PrepareOpen();
        closeEditor(true);
        // PuNo is the current program unit from the configuration window, 0 when that window is
        // absent, and a negative answer is taken as 0.
        PuNo = formPrjConf ? formPrjConf->GetCurrentPu() : 0;
        if (PuNo < 0)
            PuNo = 0;
        ShowCommand((int)wParam);
        // Selecting row 1 opens its editor, so the user can type at once.
        if (loaded_ && Record.prp_qty > 0)
            SelectRow(1);
        // Shown anew: in front of the palette or editor that sent the command.
        if (!isVisible()) {
            show();
        } else {
            raise();
            activateWindow();
        }
        if (EditBox)
            EditBox->setFocus();
        return 1;
    }
    if (message == WM_PROP_ITEM) {
        propItem();
        return 1;
    }
    return 0;
}

// CurrentCmdId is used by ShowCommand in every mode except 3, which takes the id from Record.
void TformProp::SetCmdInfo(int chapter, int section, int cmd_id) {
    Chapter = chapter;
    Section = section;
    CurrentCmdId = cmd_id;
}

// Gives -1 while no command is loaded, whatever SetCmdInfo stored.
int TformProp::GetCurrentCmdId() const { return loaded_ ? CurrentCmdId : -1; }

int TformProp::LoadLine(int prj, int pu, int line) {
    // The text typed in the old cell is dropped, because it belongs to the command being replaced.
    closeEditor(false);
    loaded_ = false;
    serial_++;
    API_free_edit_cmd(&Record);
    memset(&Record, 0, sizeof Record);
    // Gives back the API result. loaded_ stays false until ShowCommand(3) accepts the record.
    return API_get_cmd_pu_tab(prj, pu, line, &Record);
}

std::string TformProp::propText(int i) const {
    const edit_prp &ep = Record.prp[i];
    // A null text pointer reads as an empty string.
    return ep.text ? ep.text : "";
}

// Reads the value by dtype and gives 0 when there is no data. A 16-bit type needs 2 bytes, and
// every other type copies at most 4 bytes into a zeroed int32, so a DT_UINT32 above INT_MAX comes
// back negative. openEditor casts it to unsigned for display.
int TformProp::propInt(int i) const {
    const edit_prp &ep = Record.prp[i];
    if (!ep.data || ep.data_size <= 0)
        return 0;
    switch (ep.dtype) {
    case DT_INT8:
        return *(const int8_t *)ep.data;
    case DT_UINT8:
        return *(const uint8_t *)ep.data;
    case DT_INT16:
        return ep.data_size >= 2 ? *(const int16_t *)ep.data : 0;
    case DT_UINT16:
        return ep.data_size >= 2 ? *(const uint16_t *)ep.data : 0;
    default: {
        int32_t v = 0;
        memcpy(&v, ep.data, ep.data_size >= 4 ? 4 : (size_t)ep.data_size);
        return v;
    }
    }
}

void TformProp::setPropText(int i, const std::string &text) {
    edit_prp &ep = Record.prp[i];
    int cap = ep.text_size;
    // API_ck_realloc reads the current capacity through cap and writes the new one back, and
    // text_size takes it, so the buffer only grows as needed.
    API_ck_realloc((void **)&ep.text, &cap, (int)text.size() + 1);
    ep.text_size = cap;
    memcpy(ep.text, text.c_str(), text.size() + 1);
}

void TformProp::setPropInt(int i, int32_t v) {
    edit_prp &ep = Record.prp[i];
    int cap = ep.data_size;
    // The data buffer is kept at 8 bytes or more and zeroed, so a type read as wider than 4 bytes
    // sees zero in its upper bytes.
    API_ck_realloc(&ep.data, &cap, 8);
    ep.data_size = cap;
    memset(ep.data, 0, 8);
    memcpy(ep.data, &v, 4);
}

std::string TformProp::cellText(const std::string &value) const {
    // The value is cut with CutSjis, so a two-byte character is never split, and ",,," is added. A
    // TextLimit of 0 or less means no cut.
    if (TextLimit > 0 && (int)value.size() > TextLimit)
        return CutSjis(value, (size_t)TextLimit) + kCut;
    return value;
}

// Property i is shown in grid row i + 1, because row 0 is the header.
void TformProp::setCellValue(int i, const std::string &text) { SG->SetCell(1, i + 1, cellText(text)); }

void TformProp::storeValue(int i, const std::string &text, int kind) {
    // An index outside the record is ignored silently.
    if (i < 0 || i >= Record.prp_qty)
        return;
    edit_prp &ep = Record.prp[i];
    setPropText(i, text);
    ep.ref_kind = (uint8_t)kind;
    // Binary data is rebuilt from the text only for literal, non-enumerated integer properties.
    // Other kinds keep their data and change only their text.
    if (kind == REF_LITERAL && intType(ep.dtype) && !API_ck_enum_prp(ep.prop_id)) {
        int cap = ep.data_size;
        API_ck_realloc(&ep.data, &cap, 8);
        ep.data_size = cap;
        memset(ep.data, 0, 8);
        API_string_to_data(ep.dtype, ep.data, text.c_str());
    }
    setCellValue(i, text);
    // When the row being stored is the one open for editing, the box and start_text_ are
    // refreshed, so the next StoreAndCheck sees no change and does not store it again.
    if (i + 1 == in_row_ && EditBox) {
        EditBox->setText(FromSjis(text));
        start_text_ = text;
    }
}

void TformProp::ShowCommand(int mode) {
    closeEditor(true);
    serial_++;
    // Mode 3 takes the record that LoadLine read. It is accepted only when its property count fits
    // EDIT_CMD_PRP_MAX and the command id is known.
    if (mode == 3) {
        CurrentCmdId = Record.cmd_id;
        loaded_ = Record.prp_qty <= EDIT_CMD_PRP_MAX && API_get_cmd_prp_qty(Record.cmd_id) >= 0;
    } else {
        API_free_edit_cmd(&Record);
        memset(&Record, 0, sizeof Record);
        loaded_ = API_get_edit_cmd_info(CurrentCmdId, &Record) == 0;
    }
    // After a failure Record is zeroed, so prp_qty reads 0 and the grid falls back to the single
    // "no property" row.
    if (!loaded_)
        memset(&Record, 0, sizeof Record);
    std::string cmd;
    if (loaded_) {
        char caption[256] = {}, name[256] = {};
        API_get_cmd_caption(CurrentCmdId, caption);
        API_get_cmd_name(CurrentCmdId, name);
        cmd = std::string(caption) + "  \"" + name + "\"";
    }
    ED_cmd->setText(FromSjis(cmd));
    // With no loaded command the grid is disabled and shows only the header, so clicks cannot open
    // an editor.
    int n = loaded_ ? Record.prp_qty : 0;
    SG->SetColCount(2);
    if (n == 0) {
        SG->SetRowCount(1);
        SG->SetFixedRows(1);
        SG->SetCell(0, 0, kNoProp);
        SG->SetCell(1, 0, kNoPropValue);
        SG->setEnabled(false);
    } else {
        SG->SetRowCount(n + 1);
        SG->SetFixedRows(1);
        SG->SetCell(0, 0, kHeadName);
        SG->SetCell(1, 0, kHeadValue);
        SG->setEnabled(true);
        std::vector<char> title(kDefaultBuf), dflt(kDefaultBuf);
        for (int i = 0; i < n; i++) {
            API_get_cmd_prp_info(CurrentCmdId, i, title.data(), dflt.data());
            // The title cell reads as the number, then ". ", then the title, for example "2. "
            // followed by the title of the second property.
            SG->SetCell(0, i + 1, plat_format("%d. ", i + 1) + title.data());
            setCellValue(i, propText(i));
        }
    }
    for (int r = 0; r <= n; r++)
        SG->setRowHeight(r, kRowHeight);
    fitSizes();
    // The cursor goes to the first property, or to the header when there is none. No editor is
    // opened here.
    SG->SetRow(n > 0 ? 1 : 0);
    in_row_ = -1;
}

// Each column is as wide as its widest cell plus padding, and the value column is at least 24 '0'
// advances wide. The command line may widen the value column. The grid gets a fixed size with no
// scroll bars, and the window then shrinks or grows to fit it.
void TformProp::fitSizes() {
    QFontMetrics fm(SG->font());
    int ch = fm.horizontalAdvance(QLatin1Char('0'));
    int w0 = 0, w1 = ch * kMinValueChars;
    for (int r = 0; r < SG->RowCount(); r++) {
        w0 = std::max(w0, fm.horizontalAdvance(FromSjis(SG->Cell(0, r))));
        w1 = std::max(w1, fm.horizontalAdvance(FromSjis(SG->Cell(1, r))));
    }
    // the cell's own margins on both sides, and a character to spare
    int pad = 2 * (SG->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, SG) + 1) + ch;
    w0 += pad;
    w1 += pad;
    QFontMetrics fe(ED_cmd->font());
    int wcmd = fe.horizontalAdvance(ED_cmd->text()) + 2 * ch;
    // A command caption wider than both columns widens only the value column, by the difference.
    if (wcmd > w0 + w1)
        w1 = wcmd - w0;
    // the cells of a long value are cut by the limit, never wider than a screen
    const int kMaxValueWidth = 1200;
    if (w1 > kMaxValueWidth)
        w1 = kMaxValueWidth;
    SG->SetColWidth(0, w0);
    SG->SetColWidth(1, w1);
    int rows = SG->RowCount();
    int frame = 2 * SG->frameWidth();
    // Every row has kRowHeight, so the height follows the row count; the 2 * frameWidth covers the
    // border on both sides.
    SG->setFixedSize(w0 + w1 + frame, rows * kRowHeight + frame);
    ED_cmd->setFixedWidth(w0 + w1 + frame);
    centralWidget()->adjustSize();
    adjustSize();
    resize(centralWidget()->sizeHint());
}

// The widgets are hidden rather than deleted, because this may run from inside their own event
// filter or signal. Each one is parked in stale_, and the previously parked one is deleted later.
// Timer1 deletes the last one 10 ms on.
void TformProp::closeEditor(bool keep_text) {
    if (EditBox) {
        if (keep_text && in_row_ >= 1)
            SG->SetCell(1, in_row_, cellText(ToSjis(EditBox->text())));
        EditBox->removeEventFilter(this);
        EditBox->hide();
        if (stale_)
            stale_->deleteLater();
        stale_ = EditBox;
        EditBox = nullptr;
        Timer1->start();
    }
    if (ComboBox) {
        ComboBox->removeEventFilter(this);
        ComboBox->hide();
        // Signals are blocked, so hiding or deleting the drop-down later cannot reach comboChosen.
        ComboBox->blockSignals(true);
        if (stale_)
            stale_->deleteLater();
        stale_ = ComboBox;
        ComboBox = nullptr;
        Timer1->start();
    }
    in_row_ = -1;
}

void TformProp::openEditor(int row) {
    // row is the grid row, and the property index is one less than it.
    int i = row - 1;
    if (!loaded_ || i < 0 || i >= Record.prp_qty)
        return;
    in_row_ = row;
    SG->SetRow(row);
    edit_prp &ep = Record.prp[i];
    // The buffer is static, so it is reused by every call.
    static std::vector<char> dflt(kDefaultBuf);
    prop_info *prop = nullptr;
    int flag = 0;
    // The type comes from the command's property info; a negative answer falls back to the type
    // stored in the record.
    int dt = API_get_cmd_prp_val(CurrentCmdId, i, dflt.data(), &prop, &flag);
    if (dt < 0)
        dt = ep.dtype;
    bool is_enum = API_ck_enum_prp(ep.prop_id) != 0;
    std::string text;
    bool box = true;
    // A reference to a variable or name is edited as its text, whatever the property's data type.
    if (ep.ref_kind != REF_LITERAL) {
        text = propText(i);
    } else {
        switch (dt) {
        case DT_INT8:
        case DT_UINT8:
        case DT_INT16:
        case DT_UINT16:
        case DT_INT32:
        case DT_UINT32:
        case DT_BOOLEAN:
            if (is_enum) {
                box = false;
            } else if (PropColor >= 0 && ep.prop_id == PropColor) {
                // A colour is shown as six hexadecimal digits, so 65280 appears as 0x00ff00.
                text = plat_format("0x%6.6x", (unsigned)propInt(i));
            } else if (dt == DT_UINT32 || dt == DT_BOOLEAN) {
                text = plat_format("%u", (unsigned)propInt(i));
            } else {
                text = plat_format("%d", propInt(i));
            }
            break;
        case DT_DOUBLE: {
            double d = 0;
            if (ep.data && ep.data_size >= 8)
                memcpy(&d, ep.data, 8);
            char buf[128] = {};
            API_fmt_double(buf, 64, &d);
            text = buf;
            break;
        }
        case DT_EXPRESSION:
            text = propText(i);
            // The box shows the cut text, and start_text_ is set to that same text, so leaving the
            // box unchanged keeps the whole stored expression.
            if (TextLimit > 0 && (int)text.size() > TextLimit)
                text = cellText(text);
            break;
        case DT_INT64:
        case DT_UINT64:
        case DT_FLOAT:
            // in_row_ is already set, so the row stays current with no editor open.
            return;  // no editor
        default:
            text = propText(i);
            break;
        }
    }
    QRect rect = SG->CellRect(1, row);
    if (box) {
        EditBox = new QLineEdit(SG);
        EditBox->setFont(SG->font());
        EditBox->setFrame(false);
        EditBox->setFocusPolicy(Qt::ClickFocus);
        EditBox->setGeometry(rect);
        EditBox->setText(FromSjis(text));
        EditBox->installEventFilter(this);
        EditBox->show();
        EditBox->setFocus();
        start_text_ = text;
        // The cell takes the freshly formatted number, for example with hex colour digits instead
        // of the stored text.
        if (!is_enum && dt != DT_EXPRESSION && ep.ref_kind == REF_LITERAL && intType(dt))
            SG->SetCell(1, row, text);
        return;
    }
    ComboBox = new QComboBox(SG);
    ComboBox->setFont(SG->font());
    // Filling the list and setting its index both emit currentIndexChanged. ignore_combo_ stays
    // true until Timer1 fires, so those emissions are not taken as a choice.
    ignore_combo_ = true;
    Timer1->start();
    std::vector<char> value(16);
    // Entries are added while the value lookup succeeds, up to 256 of them.
    for (int k = 0; k < 256 && API_get_real_val_for_prp_index(ep.prop_id, k, value.data()) == 0; k++)
        ComboBox->addItem(FromSjis(API_get_prop_enum_name(ep.prop_id, k)));
    // An index of -1 leaves no item selected when there is no data or no matching entry.
    int cur = ep.data ? API_get_prp_index(ep.prop_id, ep.data) : -1;
    ComboBox->setCurrentIndex(cur);
    QRect r = rect;
    if (r.width() > kComboMaxWidth)
        r.setWidth(kComboMaxWidth);
    ComboBox->setGeometry(r);
    ComboBox->installEventFilter(this);
    connect(ComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TformProp::comboChosen);
    ComboBox->show();
    ComboBox->setFocus();
    start_text_.clear();
}

void TformProp::comboChosen(int index) {
    // Choices made during filling, a negative index, and a drop-down already closed are all
    // ignored.
    if (ignore_combo_ || !ComboBox || in_row_ < 1 || index < 0)
        return;
    int i = in_row_ - 1;
    edit_prp &ep = Record.prp[i];
    std::string name = ToSjis(ComboBox->itemText(index));
    setPropText(i, name);
    ep.ref_kind = REF_LITERAL;
    int size = ep.data_size;
    // The data buffer and its size come back from the API for the chosen index, and the entry's
    // name is stored as its text.
    API_get_prp_value_from_index(ep.prop_id, index, &ep.data, &size);
    ep.data_size = size;
    SG->SetCell(1, in_row_, name);
}

bool TformProp::SelectRow(int row) {
    // Clicking the row already being edited keeps its editor as it is.
    if (row == in_row_ && (EditBox || ComboBox))
        return true;
    // When the typed text is refused, the cursor and focus go back to the box, and false tells the
    // caller that the move did not happen.
    if (EditBox && StoreAndCheck() != 0) {
        SG->SetRow(in_row_);
        EditBox->setFocus();
        return false;
    }
    closeEditor(true);
    if (row >= 1)
        openEditor(row);
    else
        SG->SetRow(row);
    return true;
}

bool TformProp::askVariable(const std::string &text, int icon) {
    const std::string q = std::string(kIsVariable) + " : " + text;
    // Gives true only when the user answers Yes.
    return MessageBoxSjis(this, q.c_str(), nullptr, mbYesNo, icon) == mrYes;
}

void TformProp::notice(const std::string &text) { MessageBoxSjis(this, text.c_str(), nullptr, mbOK, miInformation); }

int TformProp::refuse(const char *text, bool beep) {
    MessageBoxSjis(this, text, nullptr, mbOK, miError);
    if (beep)
        SoundBeep(1, 1);
    if (EditBox)
        EditBox->setFocus();
    // Always gives -1, so a check can refuse with a single return statement.
    return -1;
}

// Gives 0 when there is nothing to check, when the text is unchanged, or after the text is stored,
// and -1 when it is refused. The message boxes it opens run nested event loops.
int TformProp::StoreAndCheck() {
    if (!EditBox || in_row_ < 1 || !loaded_)
        return 0;
    int row = in_row_;
    int i = row - 1;
    if (i >= Record.prp_qty)
        return 0;
    std::string text = ToSjis(EditBox->text());
    if (text == start_text_)
        return 0;  // unchanged: the value (perhaps shown cut) stays whole
    edit_prp &ep = Record.prp[i];
    BusyGuard busy(this);
    // A box runs a nested loop: another command may be shown meanwhile,
    // and then this text belongs to nothing.
    const unsigned serial = serial_;
    auto gone = [this, serial, row] { return serial != serial_ || row != in_row_ || !EditBox; };
    int kind = REF_LITERAL;
    // Registration is looked up once, on the untrimmed text, and an empty text never counts as
    // registered.
    bool registered = !text.empty() && API_get_var_id(PrjId, PuNo, text.c_str()) >= 0;

    // Marks the text as a variable name. With tell set, an unregistered name is reported but still
    // stored as a variable.
    auto varName = [&](bool tell) {
        kind = REF_VARIABLE;
        if (tell && !registered) {
            char msg[1024];
            // The name is cut to 900 bytes, so the formatted message fits its 1024-byte buffer.
            snprintf(msg, sizeof msg, kNotRegistered, text.substr(0, 900).c_str());
            notice(msg);
        }
    };
    bool int32_value = false;
    long long ivalue = 0;
    switch (ep.cmd_type) {
    case M_WIN_INT:
    case M_WIN_FLO:
        // A text that does not start like a number is taken as a variable, and an empty text stays
        // literal.
        if (!text.empty() && !numeric(text))
            varName(true);
        break;
    case M_WIN_INT_LIT:
    case M_WIN_AREA:
    case M_WIN_COLOR:
        // The number must parse fully. For example, "0x10" gives 16, which is written as binary
        // data after storeValue.
        if (!parseInt32(text, ivalue))
            return refuse(kNeedNumber, false);
        int32_value = true;
        break;
    case M_WIN_INT_VAR:
        // These properties need a variable, so a text that starts like a number is refused.
        if (numeric(text))
            return refuse(kNeedIntVar, false);
        varName(true);
        break;
    case M_WIN_STR: {
        // a text in quotes is literal, whatever name it holds
        std::string t = TrimBlanks(text);
        if (!t.empty() && !quoted(t) && API_get_var_id(PrjId, PuNo, t.c_str()) >= 0 && CheckNameSyntax(t) == 0) {
            if (askVariable(text, miQuestion))
                kind = REF_VARIABLE;
        }
        break;
    }
    case M_WIN_STR_VAR:
    case M_WIN_FLO_VAR:
    case M_WIN_NUM_VAR:
        varName(true);
        break;
    case M_WIN_VAR:
        // The first property of DEF_VAR names a variable being defined, so no "not registered"
        // notice is shown for it.
        varName(!(i == 0 && isCmd(IdDefVar)));
        break;
    case M_WIN_STRLIST:
        kind = REF_VARIABLE;
        break;
    case M_WIN_ISET_LIST:
        // For the PUT_ITEM_P and GET_ITEM_P commands, a non-numeric text refers to a variable.
        // Every other case stays literal.
        if ((isCmd(IdPutItemP) || isCmd(IdGetItemP)) && !text.empty() && !numeric(text))
            kind = REF_VARIABLE;
        break;
    case M_WIN_P_VDATA: {
        int code = -1;
        // The item code comes from properties 1 and 2, with quotes stripped, for the PUT_ITEM_S
        // and GET_ITEM_S commands, or from the index in property 2 for ADD_MSG_ITEM. Any other
        // command leaves -1.
        if ((isCmd(IdPutItemS) || isCmd(IdGetItemS)) && Record.prp_qty > 2) {
            int dt = 0, len = 0, mn = 0, mx = 0, no = 0;
            code = API_get_item_code_by_name(PrjId, StripQuotes(propText(1)).c_str(),
                                             StripQuotes(propText(2)).c_str(), &code, &dt, &len, &mn, &mx, &no);
        } else if (isCmd(IdAddMsgItem) && Record.prp_qty > 2) {
            code = API_get_icode_by_index(Record.prp[2].ref_kind == REF_LITERAL && Record.prp[2].data
                                              ? propInt(2)
                                              : API_atoi(propText(2).c_str()));
        }
        bool unquoted_name = !quoted(text) && !text.empty() && !numeric(text) && registered;
        // Codes 64 and 68 become a variable only when the text is unquoted and registered. Any
        // other non-zero code, including -1, needs an unquoted, non-numeric, registered name.
        if (code == 64 || code == 68)
            kind = !quoted(text) && registered ? REF_VARIABLE : REF_LITERAL;
        else if (code != 0 && unquoted_name)
            kind = REF_VARIABLE;  // also an item not found: a typed name is kept, never lost
        break;
    }
    case M_WIN_P_DATA: {
        // the data type of a variable definition decides
        int type = isCmd(IdDefVar) && Record.prp_qty > 1 ? propInt(1) : -1;
        if (type == DT_STRLIST)
            break;
        if (i == 3 && (type == DT_CHAR || type == DT_STRING) && Record.prp_qty > 2) {
            // The size counts the text without its quotes; an unquoted text
            // has none to take off (two less would cut it, and make an empty
            // or one-character text's size negative).
            int n = (int)(quoted(text) ? text.size() - 2 : text.size());
            // For example, "\"abc\"" and abc both store a size of 3 into property 2, as text and
            // as data.
            storeValue(2, plat_format("%d", n), REF_LITERAL);
            setPropInt(2, n);
            break;
        }
        // An empty text is refused only when the property's attribute is non-zero.
        if (text.empty() && API_get_prp_attr(CurrentCmdId, i) != 0)
            return refuse(kBadValue, true);
        break;
    }
    case M_WIN_FILE_ANY:
    case M_WIN_FILE_REP:
    case M_WIN_FILE_PRJ:
    case M_WIN_FILE_EXE:
        // File references keep the kind they already had.
        kind = ep.ref_kind;
        break;
    default:
        break;
    }
    // A nested message box may have shown another command or closed the editor, and then nothing
    // is stored.
    if (gone())
        return 0;
    storeValue(i, text, kind);
    // Written after storeValue, so the parsed value wins, hex forms included: 0xFFFFFFFF is stored
    // as -1.
    if (int32_value)
        setPropInt(i, (int32_t)ivalue);
    fitSizes();
    // The new text may have changed the column width, so the open box is moved to its cell again.
    if (EditBox && in_row_ >= 1)
        EditBox->setGeometry(SG->CellRect(1, in_row_));
    return 0;
}

// Stores the open box first and then checks every property. It gives 0 when all pass and -1 at the
// first failure, after a message that shows the allowed range.
int TformProp::CheckValues() {
    BusyGuard busy(this);
    if (StoreAndCheck() != 0)
        return -1;
    if (!loaded_)
        return -1;
    // For DEF_VAR, a string list type is prepared by API_setup_strlist and accepted, and a char or
    // string type is accepted without the per-property checks.
    if (isCmd(IdDefVar) && Record.prp_qty > 1) {
        int type = propInt(1);
        if (type == DT_STRLIST) {
            API_setup_strlist(&Record);
            return 0;
        }
        if (type == DT_CHAR || type == DT_STRING)
            return 0;
    }
    for (int i = 0; i < Record.prp_qty; i++) {
        edit_prp &ep = Record.prp[i];
        int bad = 0;
        // Character-type properties are checked by their text, and an empty optional one is
        // skipped. Other types are checked by their data, and only as literals.
        if (API_char_type_check(ep.dtype) == 0) {
            std::string t = propText(i);
            if (t.empty() && API_get_prp_attr(CurrentCmdId, i) == 0)
                continue;
            bad = API_chk_prp_value(ep.prop_id, t.c_str());
        } else if (ep.ref_kind == REF_LITERAL && ep.data) {
            bad = API_chk_prp_value(ep.prop_id, ep.data);
        }
        if (bad == 0)
            continue;
        std::vector<char> range(64 + 24 * 256 + 1024);
        API_get_prp_range_str(ep.prop_id, range.data());
        std::string msg = plat_format("Item-%d", i + 1) + kBadValue + "\n" + range.data();
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miError);
        return -1;
    }
    return 0;
}

// Writes into the row being edited; a null text is stored as empty. Nothing happens when no row is
// open.
void TformProp::SetPropValue(const char *text, int kind) {
    if (!loaded_ || in_row_ < 1 || in_row_ > Record.prp_qty)
        return;
    storeValue(in_row_ - 1, text ? text : "", kind);
    fitSizes();
    if (EditBox)
        EditBox->setGeometry(SG->CellRect(1, in_row_));
}

void TformProp::SetPropText(const char *text) {
    if (!loaded_ || in_row_ < 1 || in_row_ > Record.prp_qty)
        return;
    // The row keeps the reference kind it already had.
    SetPropValue(text, Record.prp[in_row_ - 1].ref_kind);
}

// Marks the current row with serial_. With nothing loaded, the Target keeps its defaults, which
// the setters below refuse.
TformProp::Target TformProp::CurrentTarget() const {
    Target t;
    if (loaded_ && in_row_ >= 1) {
        t.row = in_row_;
        t.serial = serial_;
    }
    return t;
}

bool TformProp::SetPropValueAt(const Target &t, const char *text, int kind) {
    // After LoadLine, ShowCommand or FormClose, serial_ no longer matches, so a late write is
    // refused with false and goes nowhere.
    if (!loaded_ || t.serial != serial_ || t.row < 1 || t.row > Record.prp_qty)
        return false;
    storeValue(t.row - 1, text ? text : "", kind);
    fitSizes();
    if (EditBox && in_row_ >= 1)
        EditBox->setGeometry(SG->CellRect(1, in_row_));
    return true;
}

bool TformProp::SetPropTextAt(const Target &t, const char *text) {
    if (!loaded_ || t.serial != serial_ || t.row < 1 || t.row > Record.prp_qty)
        return false;
    return SetPropValueAt(t, text, Record.prp[t.row - 1].ref_kind);
}

void TformProp::propItem() {
    // Acts only on an ISET_LIST row, and only when an ItemPick callback is set. A negative result
    // from the pick means it was cancelled.
    if (!loaded_ || in_row_ < 1 || in_row_ > Record.prp_qty || !ItemPick)
        return;
    int i = in_row_ - 1;
    if (Record.prp[i].cmd_type != M_WIN_ISET_LIST)
        return;
    char name[256] = {};
    int code = 0, size = 0, len = 0, upper = 0, lower = 0;
    if (ItemPick(name, &code, &size, &len, &upper, &lower) < 0)
        return;
    std::string picked = TrimBlanks(name);
    // A picked name that starts with '&' is refused, and nothing is stored.
    if (!picked.empty() && picked[0] == '&') {
        BusyGuard busy(this);
        MessageBoxSjis(this, kBadItem, nullptr, mbOK, miError);
        return;
    }
    storeValue(i, picked, REF_NAME);
    if (ItemPickMode != ipReceive) {
        int icode = 0, dt = 0, ilen = 0, mn = 0, mx = 0, no = 0;
        // The item is looked up by the names in properties 1 and 2. Its length divided by its
        // element size gives the count for property 4; a length of 40 with 4-byte elements gives
        // 10.
        bool found = Record.prp_qty > 2 &&
                     API_get_item_code_by_name(PrjId, StripQuotes(propText(1)).c_str(), propText(2).c_str(), &icode,
                                               &dt, &ilen, &mn, &mx, &no) >= 0;
        int elem = found ? API_get_dt_length(dt) : 0;
        if (found && ilen != 0 && elem > 0 && Record.prp_qty > 4) {
            int n = ilen / elem;
            storeValue(4, plat_format("%d", n), REF_LITERAL);
            setPropInt(4, n);
        }
        // The text buffers of properties 2 and 5 are grown to at least kTextBlock bytes, keeping
        // their text. A property with no text ends up empty.
        for (int k : {2, 5}) {
            if (k < Record.prp_qty) {
                edit_prp &ep = Record.prp[k];
                int cap = ep.text_size;
                int keep = ep.text ? (int)strlen(ep.text) + 1 : 1;
                API_ck_realloc((void **)&ep.text, &cap, std::max(kTextBlock, keep));
                ep.text_size = cap;
                if (keep == 1)
                    ep.text[0] = 0;
            }
        }
        if (!picked.empty() && Record.prp_qty > 5)
            storeValue(5, "m_" + picked, REF_VARIABLE);
        // Only a pick by position writes the item's position number into property 2, as text and
        // as data.
        if (ItemPickMode == ipByPosition && found && Record.prp_qty > 2) {
            storeValue(2, plat_format("%d", no), REF_LITERAL);
            setPropInt(2, no);
        }
    }
    fitSizes();
    if (EditBox && in_row_ >= 1)
        EditBox->setGeometry(SG->CellRect(1, in_row_));
}

// Return, Enter and Down go to the next row, and Up to the previous one, wrapping around. With 4
// properties, Down from row 4 goes to row 1 and Up from row 1 goes to row 4. Fewer than 2
// properties leaves the keys to the editor.
bool TformProp::keyMove(int key) {
    int n = Record.prp_qty;
    if (!loaded_ || n <= 1 || in_row_ < 1)
        return false;
    int next;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
        next = in_row_ >= n ? 1 : in_row_ + 1;
    else if (key == Qt::Key_Up)
        next = in_row_ <= 1 ? n : in_row_ - 1;
    else
        return false;
    if (EditBox) {
        int i = in_row_ - 1;
        std::string text = ToSjis(EditBox->text());
        // An empty required value, or a bracket in a variable list, is refused before the move.
        // The key still counts as handled, so the box keeps it.
        if (text.empty() && API_get_prp_attr(CurrentCmdId, i) != 0) {
            refuse(kBadValue, true);
            return true;
        }
        if (PropVarList >= 0 && Record.prp[i].prop_id == PropVarList && holdsBracket(text)) {
            refuse(kNoArray, true);
            return true;
        }
    }
    int from = in_row_;
    // A refused move puts the cursor back on the row it came from. Focus then goes to whichever
    // editor is open.
    if (!SelectRow(next))
        SG->SetRow(from);
    if (EditBox)
        EditBox->setFocus();
    else if (ComboBox)
        ComboBox->setFocus();
    return true;
}

bool TformProp::eventFilter(QObject *watched, QEvent *event) {
    // Only keys sent to this form's own box or drop-down are handled here; everything else goes to
    // the base class.
    bool ours = (EditBox && watched == EditBox) || (ComboBox && watched == ComboBox);
    if (ours && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        // F1 opens help for the current command instead of reaching the editor.
        if (key == Qt::Key_F1) {
            XAPI_help_context(CurrentCmdId);
            return true;
        }
        // An open drop-down's own list takes its keys.
        if (watched == ComboBox && ComboBox->view()->isVisible())
            return false;
        if (keyMove(key))
            return true;
    }
    // A double click in the box opens whatever its check type names.
    if (EditBox && watched == EditBox && event->type() == QEvent::MouseButtonDblClick) {
        ED_cmdDblClick();
        return true;
    }
    return TformBase::eventFilter(watched, event);
}

// ---- opening what a check type names ---------------------------------------

void TformProp::ED_cmdDblClick() {
    // Acts only while a box is open on a loaded row; the drop-down does not reach here.
    if (!loaded_ || !EditBox || in_row_ < 1 || in_row_ > Record.prp_qty)
        return;
    int i = in_row_ - 1;
    int ct = Record.prp[i].cmd_type;
    // 64 bytes hold either log line with any int value.
    char line[64];
    snprintf(line, sizeof line, "pu_id=%d", PuNo);
    WriteLogLine(line);
    snprintf(line, sizeof line, "-- -- cmd_type=%d", ct);
    WriteLogLine(line);
    std::string edit = ToSjis(EditBox->text());
    switch (ct) {
    case M_WIN_ISET_LIST: {
        // The command decides how the item is picked and which property holds the message name:
        // property 2 for the item commands, property 4 for DESIG_RECV. Other commands open
        // nothing.
        int row = 0;
        if (isCmd(IdPutItemS) || isCmd(IdGetItemS)) {
            ItemPickMode = ipByName;
            row = 2;
        } else if (isCmd(IdPutItemP) || isCmd(IdGetItemP)) {
            ItemPickMode = ipByPosition;
            row = 2;
        } else if (isCmd(IdDesigRecv)) {
            ItemPickMode = ipReceive;
            row = 4;
        } else {
            return;
        }
        if (row > Record.prp_qty)
            return;
        // The message name has its quotes stripped, and the tree is not opened when the name is
        // empty or no ShowItemTree callback is set.
        std::string msg = StripQuotes(propText(row - 1));
        if (msg.empty() || !ShowItemTree)
            return;
        ShowItemTree(Handle(), PrjId, msg);
        return;
    }
    case M_WIN_COLOR: {
        // A value of -1 starts the dialog from the button colour; any other value is taken as a
        // colour reference.
        long long v = API_atoi(edit.c_str());
        QColor colour = v == -1 ? QApplication::palette().button().color() : ColorFromRef((uint32_t)v);
        // Cancelling the dialog leaves the value unchanged.
        if (!ColourDialog(this, colour))
            return;
        uint32_t ref = ColorToRef(colour);
        std::string text = plat_format("0x%6.6x", ref);
        // Stored as six hex digits of text and then as binary data, just as StoreAndCheck stores a
        // colour typed by hand.
        SetPropValue(text.c_str(), REF_LITERAL);
        setPropInt(i, (int32_t)ref);
        return;
    }
    default:
        // check types 1, 7 and 10 are typed and open nothing
        OpenPicker(ct, edit);
        return;
    }
}

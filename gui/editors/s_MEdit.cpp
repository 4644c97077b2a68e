/*
 * Implements the message file editor window. A list on the left shows the messages of a project
 * table held in slot PrjId, loaded from a message file. A two-column grid on the right edits one
 * message as text lines: row 1 is the header (name, ID, W and E flags), later rows are data items,
 * and column 0 holds row numbers. Loading compiles the text when its object file is not current
 * and then loads it into the slot. Check and store write the grid to a scratch message file and
 * compile it, store also appends the compiled message to the table, and saving writes the whole
 * table back to disk. Modified marks unsaved table changes and gates opening and closing; PrjHeld
 * marks that the slot holds a table to free.
 */
#include "s_MEdit.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>

// Set by the constructor; cleared by the destructor only while it still points at that window.
TformMEdit *formMEdit = nullptr;

namespace {

const int kHelpContext = 34;
const int kGridColour = 15395302;   // light grey, 0x00BBGGRR
// kScratchMsg is the message text that check and store write and compile; kScratchFmt is the file
// into which the API writes one message's edit form, removed after it is read.
const char *const kScratchMsg = "zz.msg";
const char *const kScratchFmt = "&zz.tmp";
const char *const kFilter = "Message file name(*.msg)|*.msg";
const char *const kSaveFilter = "Message file name(*.msg)|*.MSG";
const char *const kErrorSeeLog = "ｴﾗｰがありました。処理履歴を参照ください。";
const char *const kAskSave = "ﾒｯｾｰｼﾞが変更されています。ﾌｧｲﾙに保存しますか？";

struct TypeButton {
    const char *caption;
    const char *hint;
};
// Each caption, with blanks trimmed, is the item symbol passed to API_make_item_code; entry 0 is
// the list button and gets its own text.
const TypeButton kTypeRows[TformMEdit::kTypeButtons] = {
    {" L", "List"},
    {"B", "Binary"},
    {"T", "Boolean"},
    {"A", "ASCII"},
    {"J", "JIS8"},
    {"S1", "1 byte signed integer"},
    {"S2", "2 byte signed intger"},
    {"S4", "4 byte signed integer"},
    {"S8", "8 byte signed integer"},
    {"U1", "1 byte unsigned integer"},
    {"U2", "2 byte unsigned integer"},
    {"U4", "4 byte unsigned integer"},
    {"U8", "8 byte unsigned integer"},
    {"F", "32 bit floating"},
    {"D", "64 bit floating"},
};

// A row holding only blanks counts as unused, both for finding the last row and for writing the
// scratch file.
bool Blank(const std::string &s) { return TrimBlanks(s).empty(); }

// A file exists here when its modification time can be read; the time itself is discarded.
bool FileExists(const std::string &name) {
    int64_t t = 0;
    return plat_file_mtime(name.c_str(), &t);
}

}  // namespace

// formMEdit is set first, before any widget is built. Event filters on the list and the two flag
// edits route the Delete key and double-clicks to the handlers in eventFilter.
TformMEdit::TformMEdit() {
    formMEdit = this;
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QHBoxLayout *top = new QHBoxLayout(body);

    // Left: the messages of the file.
    QVBoxLayout *left = new QVBoxLayout;
    LB = new QListWidget(body);
    LB->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LB->setToolTip(FromSjis("ﾀﾞﾌﾞﾙｸﾘｯｸすると編集対象になります。 DELｷ-で削除できます。"));
    LB->setMinimumWidth(170);
    BTN_edit = MakeButton(body, "=> 編集");
    btnDelMsg = MakeButton(body, "MSG削除");
    left->addWidget(LB, 1);
    QHBoxLayout *lb = new QHBoxLayout;
    lb->addWidget(BTN_edit);
    lb->addWidget(btnDelMsg);
    left->addLayout(lb);
    top->addLayout(left);

    // Right: head fields, item line, type buttons, the grid and the buttons.
    QVBoxLayout *right = new QVBoxLayout;
    QHBoxLayout *file = new QHBoxLayout;
    EDT_file = new QLineEdit(body);
    EDT_file->setReadOnly(true);
    file->addWidget(new QLabel(FromSjis("ﾌｧｲﾙ"), body));
    file->addWidget(EDT_file, 1);
    right->addLayout(file);

    QHBoxLayout *head = new QHBoxLayout;
    EDT_name = new QLineEdit(body);
    EDT_mid = new QLineEdit(FromSjis("S1F3"), body);
    EDT_w = new QLineEdit(FromSjis("W"), body);
    EDT_eq = new QLineEdit(FromSjis("E"), body);
    EDT_mid->setMaximumWidth(70);
    EDT_w->setMaximumWidth(28);
    EDT_eq->setMaximumWidth(28);
    BTN_head = MakeButton(body, "ﾍﾀﾞｰ部設定");
    head->addWidget(new QLabel(FromSjis("ﾒｯｾｰｼﾞ名"), body));
    head->addWidget(EDT_name, 1);
    head->addWidget(new QLabel(FromSjis("ID"), body));
    head->addWidget(EDT_mid);
    head->addWidget(EDT_w);
    head->addWidget(EDT_eq);
    head->addWidget(BTN_head);
    right->addLayout(head);

    QHBoxLayout *types = new QHBoxLayout;
    types->setSpacing(1);
    for (int i = 0; i < kTypeButtons; i++) {
        PA[i] = MakeButton(body, kTypeRows[i].caption);
        PA[i]->setToolTip(FromSjis(kTypeRows[i].hint));
        PA[i]->setMinimumWidth(26);
        PA[i]->setMaximumWidth(34);
        types->addWidget(PA[i]);
        connect(PA[i], &QPushButton::clicked, this, [this, i] { PA_LDblClick(i); });
    }
    types->addStretch(1);
    right->addLayout(types);

    QHBoxLayout *item = new QHBoxLayout;
    EDT_item = new QLineEdit(body);
    BTN_add = MakeButton(body, "追加");
    BTN_rep = MakeButton(body, "置換");
    BTN_del = MakeButton(body, "削除");
    BTN_blank = MakeButton(body, "空行");
    item->addWidget(EDT_item, 1);
    for (QPushButton *b : {BTN_add, BTN_rep, BTN_del, BTN_blank})
        item->addWidget(b);
    right->addLayout(item);

    SG2 = new TStringGrid(body);
    SG2->SetColCount(2);
    SG2->SetFixedRows(1);
    SG2->SetFixedCols(1);
    SG2->SetColWidth(0, 40);
    SG2->SetColWidth(1, 420);
    SG2->SetDefaultRowHeight(18);
    SG2->horizontalHeader()->hide();
    SG2->verticalHeader()->hide();
    SG2->SetEditorMode(true);
    // A double-click parses the row; typing edits it in place.
    SG2->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                         QAbstractItemView::SelectedClicked);
    SG2->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette pal = SG2->palette();
    // The constant keeps red in its lowest byte and blue in its third, so each byte is shifted out
    // into QColor's red, green and blue arguments in that order.
    pal.setColor(QPalette::Base, QColor(kGridColour & 0xFF, (kGridColour >> 8) & 0xFF, (kGridColour >> 16) & 0xFF));
    SG2->setPalette(pal);
    right->addWidget(SG2, 1);

    AddButtonRow(right, body,
                 {{&BTN_check, "構文ﾁｪｯｸ"}, {&BTN_set, "格納"}, {&BTN_reset, "ﾘｾｯﾄ"}, {&BTN_open, "開く"},
                  {&BTN_save, "上書保存"}, {&BTN_saveas, "新規保存"}, {&BTN_sort, "並べ替え"}, {&BTN_help, "ﾍﾙﾌﾟ"},
                  {&BTN_close, "閉じる"}},
                 raLeft);
    top->addLayout(right, 1);

    connect(LB, &QListWidget::itemDoubleClicked, this, [this] { LBDblClick(); });
    LB->installEventFilter(this);
    EDT_w->installEventFilter(this);
    EDT_eq->installEventFilter(this);
    connect(SG2, &QAbstractItemView::clicked, this, [this] { SG2Click(); });
    connect(SG2, &TStringGrid::CellDblClick, this, [this] { SG2DblClick(); });
    connect(BTN_edit, &QPushButton::clicked, this, &TformMEdit::BTN_editClick);
    connect(BTN_head, &QPushButton::clicked, this, &TformMEdit::BTN_headClick);
    connect(BTN_add, &QPushButton::clicked, this, &TformMEdit::BTN_addClick);
    connect(BTN_rep, &QPushButton::clicked, this, &TformMEdit::BTN_repClick);
    connect(BTN_del, &QPushButton::clicked, this, &TformMEdit::BTN_delClick);
    connect(BTN_blank, &QPushButton::clicked, this, &TformMEdit::BTN_blankClick);
    connect(BTN_check, &QPushButton::clicked, this, &TformMEdit::BTN_checkClick);
    connect(BTN_set, &QPushButton::clicked, this, &TformMEdit::BTN_setClick);
    connect(BTN_open, &QPushButton::clicked, this, &TformMEdit::BTN_openClick);
    connect(BTN_save, &QPushButton::clicked, this, [this] { BTN_saveClick(); });
    connect(BTN_saveas, &QPushButton::clicked, this, [this] { BTN_saveasClick(); });
    connect(BTN_sort, &QPushButton::clicked, this, &TformMEdit::BTN_sortClick);
    connect(btnDelMsg, &QPushButton::clicked, this, &TformMEdit::btnDelMsgClick);
    connect(BTN_reset, &QPushButton::clicked, this, &TformMEdit::BTN_resetClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformMEdit::BTN_helpClick);
    connect(BTN_close, &QPushButton::clicked, this, [this] { close(); });
}

// Checks the pointer so destroying an older window cannot clear a newer window's entry.
TformMEdit::~TformMEdit() {
    if (formMEdit == this)
        formMEdit = nullptr;
}

void TformMEdit::FormCreate() {
    resize(684, 626);
    SetCaption("メッセージファイルの編集");
    for (QPushButton *b : {BTN_help, BTN_saveas, BTN_sort, BTN_close})
        b->setToolTip(b->text());
    EDT_item->clear();
    // The heading row exists once the grid has its rows.
    ClearGrid();
    // Row 0 keeps these headings across later ClearGrid calls, because ClearGrid clears column 1
    // from row 1 and shrinking the grid removes rows only from the end.
    SG2->SetCell(0, 0, "  no.");
    SG2->SetCell(1, 0, " Data Item - <L,   >  or  <ItemSym[ byte size ] iname = value>");
}

void TformMEdit::FormActivate() {
    // The reset below runs only when OpenOnce returns true.
    if (!OpenOnce())
        return;
    // The byte limit for one grid line, used wherever an item or header line is checked before
    // parsing.
    LineSize = API_get_max_msg_size() * 8;
    SetLeft(0);
    SetTop(100);
    Modified = 0;
    CurRow = 1;
    PrjId = kPrjId;
    ClearGrid();
    for (QLineEdit *e : {EDT_name, EDT_mid, EDT_w, EDT_eq, EDT_file})
        e->clear();
    LB->clear();
    // The slot is freed and allocated again, so the window starts with an empty table; PrjHeld
    // makes release() free it on close.
    API_free_project(PrjId);
    API_allocate_prj_blk(PrjId);
    PrjHeld = 1;
}

std::vector<uint32_t> TformMEdit::HandledMessages() const { return {WM_FORM_SETUP}; }

// Only WM_FORM_SETUP is handled, and 0 is returned for every message. wParam carries the file name
// as a C string; null is read as an empty name before the extension is applied.
tvx_lresult TformMEdit::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) {
    if (message != WM_FORM_SETUP)
        return 0;
    const char *name = reinterpret_cast<const char *>(wParam);
    std::string file = WithExtension(name ? name : "", ".msg");
    // The name is taken only with a load that went through (a missing file
    // is a new one): a file that did not load is never saved over.
    if (LoadFile(file)) {
        FileName = file;
        SetEditText(EDT_file, file);
    }
    return 0;
}

// Delete in the list and double-clicks in the W and E edits are consumed, so the widgets' own
// handling of those events does not run; everything else goes to the base class.
bool TformMEdit::eventFilter(QObject *watched, QEvent *event) {
    if (watched == LB && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            LBKeyDown(key);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == EDT_w) {
            EDT_wDblClick();
            return true;
        }
        if (watched == EDT_eq) {
            EDT_eqDblClick();
            return true;
        }
    }
    return TformBase::eventFilter(watched, event);
}

// ---- Loading and the list --------------------------------------------------------

bool TformMEdit::LoadFile(const std::string &name, bool newIfMissing) {
    // When newIfMissing is set, a missing file counts as a new, empty file: the count goes to 0
    // and true is returned without touching the table, so the caller takes the name.
    if (!FileExists(name)) {
        std::string msg = name + (newIfMissing ? " が見つかりません。新規作成になります。" : " が見つかりません。");
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miNone);
        if (!newIfMissing)
            return false;
        if (MsgList.empty())
            MsgList.resize(MSG_LIST_MAX);
        MsgCount = 0;
        return true;
    }
    std::vector<char> obj(name.size() + 16, 0);
    get_obj_file_name(obj.data(), (int)obj.size(), name.c_str(), 0);
    // An object file as new as the text is loaded as it is, unless it is no
    // compiled file at all (a folder, a file cut short): then the text is
    // compiled.
    int dates = CompareFileDates(obj.data(), name.c_str());
    bool current = (dates == 0 || dates == 1) && obj_file_loadable(obj.data());
    // compiled is 0 when the object file is used as it stands; otherwise it is the compiler's
    // result, where 0 also means the compile went through.
    const int compiled = current ? 0 : API_dll_mmain(name.c_str(), 0);
    if (compiled != 0) {
        // A compiled file that could not be written is no fault of the text.
        std::string msg = compiled == MCOMP_NOT_WRITTEN
                              ? CompiledNotWrittenText(name)
                              : name + " にｴﾗｰが見つかりました。\nｴﾗｰ箇所を訂正してからﾘﾄﾗｲ願います。";
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miNone);
        return false;
    }
    // The table held so far stays aside until the new one has loaded.
    prj_blk *held = PrjHeld ? prj_tab[PrjId] : nullptr;
    // The slot is emptied so API_allocate_prj_blk builds a fresh block without freeing the held
    // one. On a failed load the fresh block is freed and the held one put back, so the window
    // keeps its previous table.
    prj_tab[PrjId] = nullptr;
    API_allocate_prj_blk(PrjId);
    if (API_load_secs_msg(PrjId, name.c_str(), 0) != 0) {
        API_free_project(PrjId);
        prj_tab[PrjId] = held;
        std::string msg = std::string(obj.data()) + " をﾛｰﾄﾞできません。";
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miNone);
        return false;
    }
    // API_free_project works on a slot rather than a block, so the held block is put back just
    // long enough to be freed, and then the loaded block returns to the slot.
    if (held) {
        prj_blk *loaded = prj_tab[PrjId];
        prj_tab[PrjId] = held;
        API_free_project(PrjId);
        prj_tab[PrjId] = loaded;
    }
    PrjHeld = 1;
    // Kept so every scratch file starts with the same settings line the compiler read from this
    // file.
    Settings = fileSettings(name);
    RefreshList();
    ClearGrid();
    return true;
}

// MsgList is sized once to MSG_LIST_MAX for the API to fill, and a negative count is treated as an
// empty list.
void TformMEdit::RefreshList() {
    if (MsgList.empty())
        MsgList.resize(MSG_LIST_MAX);
    MsgCount = API_get_msg_list(PrjId, 1, MsgList.data());
    if (MsgCount < 0)
        MsgCount = 0;
    LB->clear();
    // Table order: a line's index is its entry's index.
    for (int i = 0; i < MsgCount; i++) {
        // Each line is the number in three places, a dot and a blank, then the name, for example "
        // 7. " followed by the name.
        LB->addItem(FromSjis(plat_format("%3d. ", i + 1) + entryName(i)));
    }
}

// The name field may fill its whole array without a NUL, so strnlen bounds the copy to the field
// size. An index outside the list gives an empty name, which LBKeyDown treats as nothing to
// delete.
std::string TformMEdit::entryName(int i) const {
    if (i < 0 || i >= MsgCount)
        return std::string();
    const char *n = MsgList[(size_t)i].name;
    return std::string(n, strnlen(n, sizeof MsgList[(size_t)i].name));
}

std::string TformMEdit::ListLine(int i) const {
    // Gives the whole list line, number prefix included, back in Shift-JIS; an index outside the
    // list gives an empty text.
    return i >= 0 && i < LB->count() ? ToSjis(LB->item(i)->text()) : std::string();
}

// ---- The grid ---------------------------------------------------------------------

std::string TformMEdit::Row(int row) const { return SG2->Cell(1, row); }

// Numbers the rows that have none yet.
void TformMEdit::writeRowNumbers() {
    // Row 0 is the heading and is skipped. Row numbers stay with grid positions, because inserting
    // and deleting lines shift only column 1; row 7, for example, gets "   7".
    for (int r = 1; r < SG2->RowCount(); r++) {
        if (!SG2->Cell(0, r).empty())
            continue;
        SG2->SetCell(0, r, plat_format("%4d", r));
    }
}

// Rows beyond kClearRows are dropped with their texts, column 1 is emptied below the heading, and
// the current row goes to 1.
void TformMEdit::ClearGrid() {
    SG2->SetRowCount(kClearRows);
    SG2->ClearCells(1, 1, 1, kClearRows - 1);
    writeRowNumbers();
    SG2->SetRow(1);
}

// Scans from the bottom up; returns 0 when every row from 1 down is blank.
int TformMEdit::lastUsedRow() const {
    for (int r = SG2->RowCount() - 1; r >= 1; r--)
        if (!Blank(Row(r)))
            return r;
    return 0;
}

// Column 1 shifts down one row from row + 1 and the last row's text is lost, because the row count
// stays fixed. With rows 0 to 4, inserting after row 2 copies row 3 into row 4 and puts the text
// in row 3; after the last row nothing happens.
void TformMEdit::InsertRowAfter(int row, const std::string &text) {
    int last = SG2->RowCount() - 1;
    if (row + 1 > last)
        return;
    for (int r = last; r > row + 1; r--)
        SG2->SetCell(1, r, Row(r - 1));
    SG2->SetCell(1, row + 1, text);
}

// Column 1 shifts up one row and the last row is emptied; row 0 and rows outside the grid are
// ignored.
void TformMEdit::DeleteRow(int row) {
    int last = SG2->RowCount() - 1;
    if (row < 1 || row > last)
        return;
    for (int r = row; r < last; r++)
        SG2->SetCell(1, r, Row(r + 1));
    SG2->SetCell(1, last, std::string());
}

// ---- Editing one message ---------------------------------------------------------

void TformMEdit::LBDblClick() { BTN_editClick(); }

void TformMEdit::BTN_editClick() {
    int i = LB->currentRow();
    // A current row alone is not enough; its item must also be selected.
    if (i < 0 || i >= MsgCount || !LB->currentItem()->isSelected()) {
        MessageBoxSjis(this, "ﾒｯｾｰｼﾞを選択してください。", nullptr, mbOK, miNone);
        return;
    }
    std::string name = entryName(i);
    SetEditText(EDT_name, name);
    // The scratch file is removed on both paths, whether the API reports a failure or the lines
    // are read.
    if (API_make_edit_fmt(PrjId, name.c_str(), kScratchFmt) != 0) {
        plat_remove(kScratchFmt);
        MessageBoxSjis(this, "ﾒｯｾｰｼﾞが見つかりませんでした。", nullptr, mbOK, miNone);
        return;
    }
    ClearGrid();
    std::vector<std::string> lines;
    ReadTextLines(kScratchFmt, lines, INT_MAX);
    plat_remove(kScratchFmt);
    // The first three lines are the ID, W and E; a file that gives fewer than three lines leaves
    // the missing edits with their previous text, and row 1 is built from them as well.
    if (lines.size() > 0) SetEditText(EDT_mid, lines[0]);
    if (lines.size() > 1) SetEditText(EDT_w, lines[1]);
    if (lines.size() > 2) SetEditText(EDT_eq, lines[2]);
    SG2->SetCell(1, 1, EditText(EDT_name) + " " + EditText(EDT_mid) + " " + EditText(EDT_w) + " " + EditText(EDT_eq));
    int items = lines.size() > 3 ? (int)lines.size() - 3 : 0;
    int next = 2 + items;
    // Worked case: 8 lines give 5 items, so next is 7 and the grid gets 7 + kSpareRows rows, with
    // at least 2 rows so row 1 always exists.
    SG2->SetRowCount(std::max(next + kSpareRows, 2));
    for (int k = 0; k < items; k++)
        SG2->SetCell(1, 2 + k, lines[(size_t)k + 3]);
    SG2->ClearCells(1, 1, next, SG2->RowCount() - 1);
    writeRowNumbers();
    SG2->SetRow(1);
    SG2->scrollToTop();
    CurRow = 1;
}

void TformMEdit::BTN_headClick() {
    if (EditText(EDT_name).empty()) {
        MessageBoxSjis(this, "ﾒｯｾｰｼﾞ名を入力してください。", nullptr, mbOK, miNone);
        return;
    }
    // Row 1 is rebuilt from the four edits joined by single blanks, in the same form BTN_editClick
    // writes it.
    SG2->SetCell(1, 1, EditText(EDT_name) + " " + EditText(EDT_mid) + " " + EditText(EDT_w) + " " + EditText(EDT_eq));
    SG2->SetRow(1);
}

// Connected to a single click. The trimmed caption gives the item code and its byte size from the
// API; button 0 gives only the opening "<L" of a list.
void TformMEdit::PA_LDblClick(int button) {
    if (button < 0 || button >= kTypeButtons)
        return;
    std::string caption = TrimBlanks(kTypeRows[button].caption);
    int code = API_make_item_code(caption.c_str());
    int size = API_get_item_len(code);
    std::string text;
    // Codes 64 and 68 get a quoted blank as the value and every other code gets 0; a caption C
    // with size n gives "<C[ n ]            = 0 >".
    if (button == 0)
        text = "<L";
    else if (code == 64 || code == 68)
        text = "<" + caption + "[ " + std::to_string(size) + " ]            = \" \" >";
    else
        text = "<" + caption + "[ " + std::to_string(size) + " ]            = 0 >";
    SetEditText(EDT_item, text);
}

// Returns the item's type code, a single blank when the parser reports an empty code, and an empty
// string after showing a message, so an empty result always means the item was refused.
std::string TformMEdit::checkItem() {
    std::string line = EditText(EDT_item);
    int size = LineSize > 0 ? LineSize : API_get_max_msg_size() * 8;
    // A line as long as the limit or longer is refused before parsing, which keeps it shorter than
    // the value buffer of size + 1 bytes.
    if ((int)line.size() >= size) {
        MessageBoxSjis(this, "ﾃﾞｰﾀｱｲﾃﾑを確認してください。", nullptr, mbOK, miNone);
        return std::string();
    }
    char code[TVX_EDIT_CODE_SIZE], count[TVX_EDIT_COUNT_SIZE], name[TVX_EDIT_NAME_SIZE], indent[TVX_EDIT_INDENT_SIZE];
    std::vector<char> value((size_t)size + 1, 0);
    if (API_get_edit_item(line.c_str(), code, count, name, value.data(), indent) != 0) {
        MessageBoxSjis(this, "ﾃﾞｰﾀｱｲﾃﾑを確認してください。", nullptr, mbOK, miNone);
        return std::string();
    }
    return code[0] ? std::string(code) : std::string(" ");
}

// Inserts after the current grid row, or after row 1 when no row or the heading is current. A list
// item ("L" or "l") also gets a closing ">" line right after it; the current row then moves to the
// inserted line.
void TformMEdit::BTN_addClick() {
    std::string type = checkItem();
    if (type.empty())
        return;
    CurRow = SG2->Row() >= 1 ? SG2->Row() : 1;
    if (type == "L" || type == "l") {
        InsertRowAfter(CurRow, EditText(EDT_item));
        InsertRowAfter(CurRow + 1, ">");
    } else {
        InsertRowAfter(CurRow, EditText(EDT_item));
    }
    SG2->SetRow(CurRow + 1);
}

void TformMEdit::BTN_repClick() {
    // Row 0 and the header row 1 are never replaced, and CurRow changes only after the item passes
    // checkItem.
    if (SG2->Row() < 2)
        return;
    if (checkItem().empty())
        return;
    CurRow = SG2->Row();
    SG2->SetCell(1, CurRow, EditText(EDT_item));
}

void TformMEdit::BTN_delClick() {
    // Uses CurRow, which follows grid clicks and the editor's actions rather than the grid's
    // current row. Row 1 is emptied in place, so the header line is never shifted away.
    if (CurRow == 1) {
        SG2->SetCell(1, 1, std::string());
        return;
    }
    DeleteRow(CurRow < 1 ? 2 : CurRow);
}

void TformMEdit::BTN_blankClick() {
    // CurRow below 3 inserts after row 2, so the new blank line never lands above the first item
    // row; the grid's current row moves to it while CurRow stays.
    int row = CurRow < 3 ? 2 : CurRow;
    InsertRowAfter(row, std::string());
    SG2->SetRow(row + 1);
}

// A click always has a valid index, so CurRow can become 0 when the heading row is clicked.
void TformMEdit::SG2Click() { CurRow = SG2->Row(); }

void TformMEdit::SG2DblClick() {
    int row = SG2->Row();
    if (row < 1)
        return;
    CurRow = row;
    std::string text = Row(row);
    int size = LineSize > 0 ? LineSize : API_get_max_msg_size() * 8;
    // A line at or over the limit is treated as a failed parse (rc 255 below) without calling the
    // parser.
    bool fits = (int)text.size() < size;
    if (row == 1) {
        char name[TVX_EDIT_NAME_SIZE + 1] = {}, mid[TVX_EDIT_SXFY_SIZE + 1] = {}, w[TVX_EDIT_FLAG_SIZE + 1] = {},
             e[TVX_EDIT_FLAG_SIZE + 1] = {};
        // The head buffers are one byte longer than their sizes and zero-filled, so each field the
        // API fills ends in a NUL.
        if (!fits || API_get_edit_head(text.c_str(), name, mid, w, e) != 0) {
            MessageBoxSjis(this, "1行目のﾒｯｾｰｼﾞ名, ID, W, E 指定を確認願います。", nullptr, mbOK, miNone);
            return;
        }
        SetEditText(EDT_name, name);
        SetEditText(EDT_mid, mid);
        SetEditText(EDT_w, w);
        SetEditText(EDT_eq, e);
        return;
    }
    char code[TVX_EDIT_CODE_SIZE] = {}, count[TVX_EDIT_COUNT_SIZE] = {}, name[TVX_EDIT_NAME_SIZE] = {},
         indent[TVX_EDIT_INDENT_SIZE] = {};
    std::vector<char> value((size_t)size + 1, 0);
    int rc = fits ? API_get_edit_item(text.c_str(), code, count, name, value.data(), indent) : 255;
    // rc 1 gets the message about double quotes and every other failure gets the generic one; in
    // both cases the row's text goes to the item edit so it can be corrected there.
    if (rc != 0) {
        MessageBoxSjis(this, rc == 1 ? "文字列を２重引用符で囲んでください" : "構文をﾁｪｯｸ願います。", nullptr, mbOK,
                       miNone);
        SetEditText(EDT_item, text);
        return;
    }
    std::string item = text;
    // A data item is rebuilt through the API into its standard form; ">" closing lines and list
    // lines are taken as written.
    if (code[0] != '>' && code[0] != 'L' && code[0] != 'l') {
        // The output buffer holds the value plus every other part, with 8 bytes spare.
        std::vector<char> row(value.size() + sizeof indent + sizeof code + sizeof count + sizeof name + 8, 0);
        API_make_edit_item(indent, code, count, name, value.data(), row.data(), (int)row.size());
        item = row.data();
    }
    if (ConfirmLongItemText(item) == 0)
        SetEditText(EDT_item, item);
}

// ---- Check and store -------------------------------------------------------------

// The settings of a message file that its compiler reads: an "$ARRAY" line,
// taken only as the file's first line.
std::vector<std::string> TformMEdit::fileSettings(const std::string &name) {
    // Only the first line is read; a missing or empty file gives no settings. The prefix is
    // compared without regard to case after trimming, and the untrimmed line is what is kept.
    std::vector<std::string> first;
    ReadTextLines(name, first, 1);
    if (first.empty())
        return {};
    std::string t = TrimBlanks(first[0]);
    if (t.size() < 6 || !SameNoCase(t.substr(0, 6).c_str(), "$ARRAY"))
        return {};
    return first;
}

bool TformMEdit::writeScratch() {
    int last = lastUsedRow();
    // The scratch text is the settings line, then the non-blank rows 1 to the last used one (blank
    // lines dropped), and then a closing "\" line.
    std::vector<std::string> lines = Settings;
    for (int r = 1; r <= last; r++)
        if (!Blank(Row(r)))
            lines.push_back(Row(r));
    lines.push_back("\\");
    bool ok = WriteTextLines(kScratchMsg, lines);
    if (!ok) {
        MessageBoxSjis(this, SaveFailedText(kScratchMsg, plat_save_error()).c_str(), nullptr, mbOK, miError);
    }
    return ok;
}

void TformMEdit::BTN_checkClick() {
    // An empty header row makes the check do nothing, with no message.
    if (Blank(Row(1)))
        return;
    if (!writeScratch())
        return;
    if (API_dll_mmain(kScratchMsg, 0) == 0)
        MessageBoxSjis(this, "ﾁｪｯｸ OK でした。", nullptr, mbOK, miNone);
    else
        MessageBoxSjis(this, kErrorSeeLog, nullptr, mbOK, miNone);
}

void TformMEdit::BTN_setClick() {
    if (Blank(Row(1))) {
        MessageBoxSjis(this, "ﾍﾀﾞｰを設定してください。", nullptr, mbOK, miNone);
        return;
    }
    // The scratch file holds the message under row 1's name: that name is
    // the one to take from it.
    std::string head = Row(1);
    char name[TVX_EDIT_NAME_SIZE + 1] = {}, mid[TVX_EDIT_SXFY_SIZE + 1] = {}, w[TVX_EDIT_FLAG_SIZE + 1] = {},
         e[TVX_EDIT_FLAG_SIZE + 1] = {};
    int size = LineSize > 0 ? LineSize : API_get_max_msg_size() * 8;
    // The header is parsed before anything is written, so a bad header stops the store before the
    // scratch file is touched.
    if ((int)head.size() >= size || API_get_edit_head(head.c_str(), name, mid, w, e) != 0) {
        MessageBoxSjis(this, "1行目のﾒｯｾｰｼﾞ名, ID, W, E 指定を確認願います。", nullptr, mbOK, miNone);
        return;
    }
    if (!writeScratch())
        return;
    // The compile has to go through before the append; either failure points the user to the log.
    if (API_dll_mmain(kScratchMsg, 0) != 0 || API_append_secs_msg(PrjId, kScratchMsg, name) != 0) {
        MessageBoxSjis(this, kErrorSeeLog, nullptr, mbOK, miNone);
        return;
    }
    RefreshList();
    // Storing changes the table, not the file on disk, so the table now needs saving.
    Modified = 1;
    MessageBoxSjis(this, "格納しました。", nullptr, mbOK, miNone);
}

// ---- Files -------------------------------------------------------------------------

void TformMEdit::BTN_openClick() {
    // CloseQuery runs first so unsaved table changes can be saved; cancelling there leaves the
    // window as it was.
    if (!CloseQuery())
        return;
    std::string path;
    if (!OpenFileDialog(this, "メッセージファイルを開く", kFilter, FileName, path))
        return;
    // The name changes only with a load that went through.
    if (!LoadFile(path, false))
        return;
    FileName = path;
    SetEditText(EDT_file, path);
    Modified = 0;
}

// Modified is cleared only when the table was written; a failure shows the platform's save error.
bool TformMEdit::saveTo(const std::string &name) {
    if (API_save_msg_file(PrjId, name.c_str()) != 0) {
        MessageBoxSjis(this, SaveFailedText(name, plat_save_error()).c_str(), nullptr, mbOK, miNone);
        return false;
    }
    Modified = 0;
    return true;
}

// An empty file name falls through to save-as, and a name with no extension gets ".msg". The
// result says whether the table was saved, which the close prompt relies on.
bool TformMEdit::BTN_saveClick() {
    std::string name = TrimBlanks(EditText(EDT_file));
    if (name.empty())
        return BTN_saveasClick();
    if (!HasExtension(name))
        name += ".msg";
    if (!saveTo(name))
        return false;
    SoundBeep(1, 0);
    return true;
}

bool TformMEdit::BTN_saveasClick() {
    std::string initial = EditText(EDT_file);
    std::string path;
    // A cancelled dialog returns false; the file edit and FileName change only after the save went
    // through.
    if (!SaveFileDialog(this, nullptr, kSaveFilter, initial, path))
        return false;
    if (!HasExtension(path))
        path += ".msg";
    if (!saveTo(path))
        return false;
    SetEditText(EDT_file, path);
    FileName = path;
    std::string line = "   " + path + " を保存しました。";
    WriteLogLine(line.c_str());
    MessageBoxSjis(this, line.c_str(), nullptr, mbOK, miNone);
    return true;
}

void TformMEdit::BTN_sortClick() {
    // The name comes from the file edit, trimmed, and replaces FileName even when the user
    // declines the sort.
    FileName = TrimBlanks(EditText(EDT_file));
    if (FileName.empty()) {
        MessageBoxSjis(this, "ﾌｧｲﾙ名が確定していません。", nullptr, mbOK, miNone);
        return;
    }
    if (MessageBoxSjis(this, "ほんとに並べ替え（昇順）しますか ?", nullptr, mbYesNo, miQuestion) != mrYes)
        return;
    if (API_sort_msg_file(PrjId, FileName.c_str()) != 0) {
        MessageBoxSjis(this, "並べ替できませんでした。", nullptr, mbOK, miNone);
        return;
    }
    // The object file may carry the same time as the rewritten text (file
    // times count in 2 s steps): make it from the sorted text now.
    API_dll_mmain(FileName.c_str(), 0);
    Modified = 0;
    ClearGrid();
    for (QLineEdit *e : {EDT_name, EDT_mid, EDT_w, EDT_eq, EDT_file})
        e->clear();
    LB->clear();
    // The table is freed and a fresh slot allocated, then the window reloads the sorted file
    // through WM_FORM_SETUP, the same path that opens it at setup.
    API_free_project(PrjId);
    API_allocate_prj_blk(PrjId);
    PrjHeld = 1;
    std::string file = FileName;
    plat_send(Handle(), WM_FORM_SETUP, (tvx_wparam)file.c_str(), 0);
}

// ---- Deleting messages, reset, toggles -------------------------------------------

void TformMEdit::LBKeyDown(int key) {
    if (key != Qt::Key_Delete)
        return;
    // The name is taken before the prompt; an empty name (no current row) ends the handler without
    // asking.
    int i = LB->currentRow();
    std::string name = entryName(i);
    if (name.empty())
        return;
    std::string ask = name + "を消去しますか ?";
    if (MessageBoxSjis(this, ask.c_str(), nullptr, mbYesNo, miQuestion) != mrYes)
        return;
    API_make_msg_invalid(PrjId, name.c_str());
    Modified = 1;
    RefreshList();
    // After the refresh the current row stays at the same index, or moves to the last line when
    // the list got shorter.
    if (LB->count() > 0)
        LB->setCurrentRow(i < LB->count() ? i : LB->count() - 1);
}

void TformMEdit::btnDelMsgClick() {
    // Only an explicit No stops the delete.
    if (MessageBoxSjis(this, " 選択されているﾒｯｾｰｼﾞを削除しますか ?", nullptr, mbYesNo, miQuestion) == mrNo)
        return;
    // Names are collected before any change because RefreshList rebuilds the list; each name also
    // passes through the name edit, so the last one stays there.
    std::vector<std::string> names;
    for (int i = 0; i < LB->count(); i++)
        if (LB->item(i)->isSelected())
            names.push_back(entryName(i));
    for (const std::string &n : names) {
        SetEditText(EDT_name, n);
        API_make_msg_invalid(PrjId, n.c_str());
    }
    if (!names.empty())
        Modified = 1;
    RefreshList();
}

void TformMEdit::BTN_resetClick() {
    // Clears the grid and the editing fields only; the file edit, the table and Modified are left
    // as they are.
    if (MessageBoxSjis(this, "ほんとにﾘｾｯﾄしますか?", nullptr, mbYesNo, miQuestion) == mrNo)
        return;
    ClearGrid();
    for (QLineEdit *e : {EDT_name, EDT_mid, EDT_w, EDT_eq, EDT_item})
        e->clear();
    SG2->SetRow(1);
    CurRow = 1;
}

void TformMEdit::EDT_wDblClick() {
    std::string t = TrimBlanks(EditText(EDT_w));
    // "W" or "w" turns into a blank, and anything else, blank included, turns into "W".
    SetEditText(EDT_w, t == "W" || t == "w" ? " " : "W");
}

void TformMEdit::EDT_eqDblClick() {
    std::string t = TrimBlanks(EditText(EDT_eq));
    // Same toggle as the W field, between "E" and a blank.
    SetEditText(EDT_eq, t == "E" || t == "e" ? " " : "E");
}

void TformMEdit::BTN_helpClick() { XAPI_help_window(kHelpContext); }

// ---- Closing -----------------------------------------------------------------------

void TformMEdit::release() {
    // PrjHeld keeps the slot from being freed twice; the main window is then told that the message
    // editor is no longer open.
    if (PrjHeld)
        API_free_project(PrjId);
    PrjHeld = 0;
    ClosedNow();
    if (formMain)
        formMain->SetMessageEditorOpen(false);
}

// The save action is BTN_saveClick, whose result tells AskToSave whether the table was written.
SaveAnswer TformMEdit::askOnClose() { return AskToSave(this, kAskSave, [this] { return BTN_saveClick(); }); }

// Without unsaved changes this answers true without asking.
bool TformMEdit::CloseQuery() { return !Modified || ClosingGoesOn(askOnClose()); }

void TformMEdit::FormClose(TCloseAction &Action) {
    if (Modified) {
        const SaveAnswer answer = askOnClose();
        if (answer == SaveAnswer::Cancelled) {
            // Hidden with everything kept; the window list shows it again.
            Action = caHide;
            return;
        }
        // A save that fails keeps the window and the stored messages.
        if (answer == SaveAnswer::NotSaved) {
            Action = caNone;
            return;
        }
    }
    // Only this path frees the project slot; a window that was only hidden keeps its table for
    // when it is shown again.
    release();
    Action = caFree;
}

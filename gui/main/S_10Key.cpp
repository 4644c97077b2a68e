/*
 * A keypad dialog that answers a program unit's input request. A grid of key characters, laid out
 * from a KeypadKind row, types into a line edit, and closing the form writes the text into the
 * request's answer buffer. SetupRequest takes the starting text from w[7] and the caption from
 * w[4]; key clicks, BS, Del and CLR edit Edit1 and refresh its byte count. A close with Tag 1
 * checks every byte against the kind's accepted characters and stays open when one fails. Cancel
 * clears Tag first, so the initial text is answered unchecked.
 */
#include "S_10Key.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QGridLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Twelve keys in 3 columns by 4 rows, with cells "  %s" at 40 by 28. At closing "-" and "," pass,
// besides the bytes for which n_ck gives 0. There is no Del key, and the top is left where it is.
const KeypadKind k10Key = {
    "10進数値ﾃﾞｰﾀ入力", "0123456789-,", 3, 4, "  %s", 40, 28, "-,",
    "10進数文字以外の文字が含まれています。", false, false,
};

// The i-th grid character as Shift-JIS text (the grid texts are ASCII).
std::string keyText(const KeypadKind &k, int i) { return std::string(1, k.keys[i]); }

}  // namespace

TformKeypad::TformKeypad(const KeypadKind &kind) : kind_(kind) {
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    // The keys' cells at their design size, or larger when a key's text
    // needs it in the font used.
    int cellW = kind.cell_width, cellH = kind.cell_height;
    {
        QFontMetrics fm(body->font());
        char cell[16];
        // Widens every cell to the widest formatted key plus 10 pixels, and the height to the
        // font's height plus 6, never below the design size.
        for (int i = 0; kind.keys[i]; i++) {
            snprintf(cell, sizeof cell, kind.cell, keyText(kind, i).c_str());
            cellW = std::max(cellW, fm.horizontalAdvance(FromSjis(cell)) + 10);
        }
        cellH = std::max(cellH, fm.height() + 6);
    }
    // The grid is exactly the cells plus 4: for k10Key at design size that is 3 × 40 + 4 = 124 by
    // 4 × 28 + 4 = 116.
    int gridW = kind.cols * cellW + 4, gridH = kind.rows * cellH + 4;
    QGridLayout *g = new QGridLayout(body);
    g->setContentsMargins(4, 2, 6, 6);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    // The edit and its byte count in a box over the keys and the buttons.
    GroupBox1 = new QGroupBox(body);
    QHBoxLayout *top = new QHBoxLayout(GroupBox1);
    top->setContentsMargins(8, 8, 8, 8);
    Edit1 = new QLineEdit(GroupBox1);
    // Bounds the characters that can be typed; the answer is cut again, in bytes, at closing.
    Edit1->setMaxLength(kMaxChars);
    top->addWidget(Edit1, 1);
    Label1 = new QLabel(GroupBox1);
    // Leaves room for a byte count of up to four digits.
    Label1->setMinimumWidth(FittedWidth(Label1, "(9999)"));
    top->addWidget(Label1);
    g->addWidget(GroupBox1, 0, 0, 1, 2);
    // The keys keep their cell sizes.
    StringGrid1 = new QTableWidget(kind.rows, kind.cols, body);
    StringGrid1->setFixedSize(gridW, gridH);
    g->addWidget(StringGrid1, 1, 0, Qt::AlignTop | Qt::AlignLeft);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    // A larger font must not widen the cells past the grid (the keys are
    // single characters).
    StringGrid1->horizontalHeader()->setMinimumSectionSize(0);
    StringGrid1->verticalHeader()->setMinimumSectionSize(0);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < kind.cols; c++)
        StringGrid1->setColumnWidth(c, cellW);
    for (int r = 0; r < kind.rows; r++)
        StringGrid1->setRowHeight(r, cellH);
    QVBoxLayout *keys = new QVBoxLayout;
    keys->setSpacing(4);
    auto button = [&](const char *caption) {
        QPushButton *b = MakeButton(body, caption);
        b->setMinimumHeight(26);
        keys->addWidget(b);
        return b;
    };
    BTN_OK = button("OK");
    BTN_Cancel = button("ｷｬﾝｾﾙ");
    BTN_BS = button("BS");
    BTN_CLR = button("CLR");
    if (kind.del_key)
        BTN_Del = button("Del");
    keys->addStretch();
    g->addLayout(keys, 1, 1);
    // At least the design width: the grid and 100 pixels, 300 at the least.
    body->setMinimumWidth(std::max(gridW + 100, 300));
    resize(minimumSizeHint());
    // The keys leave the focus in the edit, so its caret and selection stay.
    StringGrid1->setFocusPolicy(Qt::NoFocus);
    // BTN_Del stays null when the kind has no Del key, hence this check and the one at its
    // connect.
    for (QPushButton *b : {BTN_OK, BTN_Cancel, BTN_BS, BTN_CLR, BTN_Del})
        if (b)
            b->setFocusPolicy(Qt::NoFocus);
    connect(StringGrid1, &QTableWidget::cellClicked, this, &TformKeypad::StringGrid1Click);
    connect(BTN_OK, &QPushButton::clicked, this, &TformKeypad::BTN_OKClick);
    connect(BTN_Cancel, &QPushButton::clicked, this, &TformKeypad::BTN_CancelClick);
    connect(BTN_BS, &QPushButton::clicked, this, &TformKeypad::BTN_BSClick);
    connect(BTN_CLR, &QPushButton::clicked, this, &TformKeypad::BTN_CLRClick);
    if (BTN_Del)
        connect(BTN_Del, &QPushButton::clicked, this, &TformKeypad::BTN_DelClick);
    connect(Edit1, &QLineEdit::textChanged, this, &TformKeypad::Edit1Change);
    // CaretPos follows every caret move, including those made by the keys.
    connect(Edit1, &QLineEdit::cursorPositionChanged, this, [this](int, int now) { CaretPos = now; });
    // Enter closes as OK does and goes through the same check.
    connect(Edit1, &QLineEdit::returnPressed, this, &TformKeypad::BTN_OKClick);
}

void TformKeypad::FormCreate() {
    SetFormStyle(GetFormStyleSetting());
    SetCaption(kind_.caption);
    ErrorPrefix = kind_.error_prefix;
}

void TformKeypad::FormActivate() {
    // The grid and the edit are set up only on the activation that OpenOnce lets through.
    if (!OpenOnce())
        return;
    SetLeft(500);
    if (kind_.top_below_main)
        SetTop(GetWindowTop());
    char cell[16];
    for (int r = 0; r < kind_.rows; r++)
        for (int c = 0; c < kind_.cols; c++) {
            // Keys go row by row: cell (r, c) shows character r × cols + c through the kind's cell
            // format, cut to 15 bytes by the buffer.
            snprintf(cell, sizeof cell, kind_.cell, keyText(kind_, r * kind_.cols + c).c_str());
            StringGrid1->setItem(r, c, new QTableWidgetItem(FromSjis(cell)));
        }
    GroupBox1->setTitle(QString());
    Edit1->setText(FromSjis(InitialText));
    Edit1Change();
    Edit1->setFocus();
    Edit1->selectAll();
}

void TformKeypad::SetupRequest() {
    // The engine's buffer holds at most UI_ANSWER_SIZE - 1 bytes.
    const char *text = (const char *)Request->w[7];
    // Result starts as the initial text, so that is the answer unless an accepted close replaces
    // it.
    InitialText = text ? std::string(text, strnlen(text, UI_ANSWER_SIZE - 1)) : std::string();
    Result = InitialText;
    Edit1->setText(FromSjis(InitialText));
    Edit1->setFocus();
    Edit1->selectAll();
    SetCaption((const char *)Request->w[4]);
}

void TformKeypad::Edit1Change() {
    // Counts Shift-JIS bytes, not characters: "12,3" shows "(4)".
    Label1->setText(FromSjis(plat_format("(%d)", (int)ToSjis(Edit1->text()).size())));
}

void TformKeypad::afterButton() {
    Edit1Change();
    if (!Edit1->hasFocus())
        Edit1->setFocus();
    // Focus is taken back here when it was lost, and CaretPos is read again after the edit.
    CaretPos = Edit1->cursorPosition();
}

void TformKeypad::StringGrid1Click(int row, int col) {
    int i = row * kind_.cols + col;
    // Clicks outside the key string are ignored. With 3 columns, cell (3, 2) is index 11 and types
    // ","; an index at or past the string's length types nothing.
    if (row < 0 || col < 0 || col >= kind_.cols || i >= (int)strlen(kind_.keys))
        return;
    // Replaces the selection, or goes in at the caret.
    Edit1->insert(FromSjis(keyText(kind_, i)));
    afterButton();
}

void TformKeypad::BTN_BSClick() {
    Edit1->backspace();
    afterButton();
}

void TformKeypad::BTN_DelClick() {
    Edit1->del();
    afterButton();
}

void TformKeypad::BTN_CLRClick() {
    Edit1->clear();
    afterButton();
}

void TformKeypad::BTN_OKClick() { close(); }

// Answers the initial text, whole and unchecked.
void TformKeypad::BTN_CancelClick() {
    Result = InitialText;
    // Tag 0 makes FormClose skip the check and keep Result as set here.
    Tag = 0;
    Edit1->setText(FromSjis(InitialText));
    close();
}

void TformKeypad::FormClose(TCloseAction &Action) {
    if (Tag == 1) {
        std::string text = ToSjis(Edit1->text());
        if (kind_.accepted) {
            for (size_t i = 0; i < text.size(); i++) {
                unsigned char c = (unsigned char)text[i];
                // Bytes are checked one by one, so each byte of a double-byte character must pass
                // on its own. The c test keeps a NUL byte from matching the terminator of
                // accepted.
                if (n_ck(c) == 0 || (c && strchr(kind_.accepted, c)))
                    continue;
                std::string msg = ErrorPrefix + "\"" + text + "\"";
                MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miNone);
                // caNone keeps the form open and sends no reply, so the text can be corrected.
                Action = caNone;
                return;
            }
        }
        Result = text;
    }
    if (Request && !Answered()) {
        char *buffer = (char *)Request->w[7];
        if (buffer) {
            // Result is cut to the length plat_sjis_fit returns for UI_ANSWER_SIZE - 1 bytes of
            // room and then NUL-terminated, so the buffer must hold UI_ANSWER_SIZE bytes.
            size_t n = plat_sjis_fit(Result.c_str(), Result.size(), UI_ANSWER_SIZE - 1);
            memcpy(buffer, Result.c_str(), n);
            buffer[n] = 0;
        }
        Reply(0);
    }
    ClosedNow();
    Action = caFree;
}

Tform10Key::Tform10Key() : TformKeypad(k10Key) {}

/*
 * Shows every item of one message of a project in a five-column grid (number, name, type caption,
 * byte length, value) and lets a double-clicked non-list item be given a new value. Open records
 * the project, owner panel and message, then shows the window. On the first activation after a
 * close, FormActivate sizes the window to the item count and fills the rows through Fill. A double
 * click loads the item into the label and value edit. The set button encodes the text and sends
 * WM_ITEM_CHANGED to this window, whose WndProc writes the bytes into the message, reloads the
 * owner panel's send list and redraws that row's value.
 */
#include "s_dedit.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_panel.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TformDEdit *formDEdit = nullptr;

namespace {

// Packed with red in the low byte, green in the next and blue in the third, as the palette line
// below unpacks it.
const int kGridColour = 15395302;
// Messages with fewer items than this shrink the window to fit their rows; larger ones keep the
// created height.
const int kRowsFitted = 20;

}  // namespace

TformDEdit::TformDEdit() {
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(new QLabel(FromSjis("変更したい項目をﾀﾞﾌﾞﾙｸﾘｯｸすると上の編集部分にﾃﾞｰﾀｱｲﾃﾑが表示されます。"), body));
    LAB_item = new QLabel(body);
    v->addWidget(LAB_item);
    QHBoxLayout *h = new QHBoxLayout;
    EDT_val = new QLineEdit(body);
    BTN_ok = MakeButton(body, "項目値設定");
    BTN_close = MakeButton(body, "閉じる");
    h->addWidget(EDT_val, 1);
    h->addWidget(BTN_ok);
    h->addWidget(BTN_close);
    v->addLayout(h);
    v->addWidget(new QLabel(FromSjis("値を変更し、Enterまたは項目値設定ﾎﾞﾀﾝをｸﾘｯｸしてください。"), body));
    SG = new TStringGrid(body);
    SG->SetColCount(5);
    SG->SetFixedRows(1);
    SG->SetFixedCols(0);
    SG->horizontalHeader()->hide();
    SG->verticalHeader()->hide();
    SG->SetDefaultRowHeight(18);
    SG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[5] = {32, 160, 32, 48, 280};
    for (int c = 0; c < 5; c++)
        SG->SetColWidth(c, widths[c]);
    SG->horizontalHeader()->setStretchLastSection(true);
    QPalette pal = SG->palette();
    pal.setColor(QPalette::Base, QColor(kGridColour & 0xFF, (kGridColour >> 8) & 0xFF, (kGridColour >> 16) & 0xFF));
    SG->setPalette(pal);
    v->addWidget(SG, 1);
    resize(600, 500);
    // Enter in the value edit works like the set button.
    OnEnterKey(EDT_val, [this] { BTN_okClick(); });
    connect(SG, &TStringGrid::CellDblClick, this, [this] { SGDblClick(); });
    connect(BTN_ok, &QPushButton::clicked, this, &TformDEdit::BTN_okClick);
    connect(BTN_close, &QPushButton::clicked, this, &TformDEdit::BTN_closeClick);
}

void TformDEdit::FormCreate() {
    // Taken before FormActivate ever resizes, so a later message with many items goes back to this
    // height.
    createdHeight_ = height();
    // FormActivate later cuts the rows to ItemCount + 1; row 0 is the fixed header filled just
    // below.
    SG->SetRowCount(kCreatedRows);
    const char *heads[5] = {" no.", "ｱｲﾃﾑ名", "ﾀｲﾌﾟ", "ﾊﾞｲﾄ長", "値"};
    for (int c = 0; c < 5; c++)
        SG->SetCell(c, 0, heads[c]);
}

// Returns false without touching any state when the message has no id or no items.
bool TformDEdit::Open(int prj, TformBase *panel, const std::string &name) {
    int id = API_src_smsg_id(prj, 0, name.c_str());
    int n = API_get_item_qty(prj, name.c_str());
    if (id < 0 || n <= 0)
        return false;
    // Closing an open window first resets Tag through FormClose, so the FormActivate that follows
    // show() rebuilds the grid for the new message instead of skipping.
    if (Tag == 1)
        close();
    PrjId = prj;
    OwnerPanel = panel;
    MsgName = name;
    MsgNo = id;
    ItemCount = n;
    // Any earlier registration of this window is removed before it is registered under the new
    // panel's handle.
    if (formInfo && panel) {
        formInfo->RemoveOwnedWindow(this);
        formInfo->AddOwnedWindow(panel->Handle(), this);
    }
    show();
    raise();
    activateWindow();
    return true;
}

std::vector<uint32_t> TformDEdit::HandledMessages() const { return {WM_ITEM_CHANGED}; }

// wParam carries a pointer to the encoded bytes and lParam their length, as BTN_okClick sends
// them. The write passes CurItem + 1, where the read in SGDblClick passes CurItem; the grid row is
// also CurItem + 1 because row 0 is the header.
tvx_lresult TformDEdit::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    if (message != WM_ITEM_CHANGED)
        return 0;
    const unsigned char *data = reinterpret_cast<const unsigned char *>(wParam);
    int len = (int)lParam;
    API_put_a_item_data_by_pos(PrjId, 0, MsgName.c_str(), CurItem + 1, data, len);
    if (TformPanel *panel = dynamic_cast<TformPanel *>(OwnerPanel))
        panel->LoadSendMsgList();
    // A text item's length is the new text's; a numeric item keeps its own.
    showRowValue(CurItem + 1, Item.code, data, len);
    return 0;
}

// A list item (code 0) shows its byte length, not a value; other items are formatted with ","
// between parts and LineSize as the width.
void TformDEdit::showRowValue(int row, int code, const unsigned char *data, int len) {
    SG->SetCell(4, row, code == 0 ? std::to_string(len) : ItemValueText(code, data, len, ",", LineSize));
}

void TformDEdit::Fill() {
    // One zeroed buffer of the largest message size plus one is reused for every item. An item
    // whose info cannot be read is skipped, and its row keeps whatever cells it already had.
    std::vector<unsigned char> data((size_t)API_get_max_msg_size() + 1, 0);
    for (int i = 0; i < ItemCount; i++) {
        char name[32] = {};
        int code = 0, len = 0, lower = 0, upper = -1;
        if (API_get_item_info_by_pos(PrjId, MsgNo, i, &code, &len, &lower, &upper, data.data(), name) < 0)
            continue;
        char caption[32] = {};
        API_make_item_caption(caption, code);
        SG->SetCell(0, i + 1, std::to_string(i + 1));
        SG->SetCell(1, i + 1, code == 0 ? std::string() : std::string(name));
        SG->SetCell(2, i + 1, caption);
        SG->SetCell(3, i + 1, std::to_string(len));
        showRowValue(i + 1, code, data.data(), len);
    }
}

// Runs on every activation; Tag limits the setup to once per opening.
void TformDEdit::FormActivate() {
    if (Tag == 1)
        return;
    Tag = 1;
    LineSize = API_get_max_msg_size() * 8;
    EDT_val->clear();
    LAB_item->clear();
    SG->SetRowCount(ItemCount + 1);
    SetCaption((MsgName + " - " + "メッセージデータアイテム値の設定変更").c_str());
    // Example: with a row height of 18 and 3 items, h = 19 * 4 + top + 3, where top is the window
    // height not taken by the grid.
    int h = createdHeight_;
    if (ItemCount < kRowsFitted) {
        int top = height() - SG->height();
        h = (SG->DefaultRowHeight() + 1) * (ItemCount + 1) + top + 3;
    }
    resize(width(), h);
    Fill();
}

// Row 0 is the header. Item is replaced only after the read and the list-item checks pass.
void TformDEdit::SGDblClick() {
    int row = SG->Row();
    if (row < 1)
        return;
    CurItem = row - 1;
    std::vector<unsigned char> data((size_t)API_get_max_msg_size() + 1, 0);
    char name[32] = {};
    ItemEditInfo it;
    if (API_get_item_info_by_pos(PrjId, MsgNo, CurItem, &it.code, &it.len, &it.lower, &it.upper, data.data(), name) <
        0) {
        MessageBoxSjis(this, "指定ｱｲﾃﾑの変更ができません。", nullptr, mbOK, miNone);
        return;
    }
    if (it.code == 0) {
        MessageBoxSjis(this, "LISTｱｲﾃﾑは変更できません。", nullptr, mbOK, miNone);
        return;
    }
    Item = it;
    char caption[32] = {};
    API_make_item_caption(caption, it.code);
    LAB_item->setText(FromSjis(std::string(caption) + ItemSizeLabel(it.code, it.lower, it.upper) + name));
    // The edit uses ", " between parts, where the grid uses ",".
    EDT_val->setText(FromSjis(ItemValueText(it.code, data.data(), it.len, ", ", LineSize)));
    EDT_val->setFocus();
}

void TformDEdit::BTN_okClick() {
    // Does nothing before a valid double click (CurItem -1) or for a list item.
    if (CurItem < 0 || Item.code == 0)
        return;
    std::vector<unsigned char> data = EncodeItemValue(Item, ToSjis(EDT_val->text()));
    plat_send(Handle(), WM_ITEM_CHANGED, (tvx_wparam)data.data(), (tvx_lparam)data.size());
}

void TformDEdit::BTN_closeClick() { close(); }

// The window is hidden, not freed, so the same window serves the next Open. Clearing Tag makes the
// next activation fill the grid again.
void TformDEdit::FormClose(TCloseAction &Action) {
    Tag = 0;
    CurItem = -1;
    if (formInfo)
        formInfo->RemoveOwnedWindow(this);
    Action = caHide;
}

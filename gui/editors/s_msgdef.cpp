/*
 * Implements the shared message-picker form and its defined-message variant. The constructor
 * builds up to three lists and an optional side combo from the MsgPickerKind row. Opening saves
 * and shows the initial name and fills each list from its source: ID lists as byte pairs printed
 * "S%dF%d", the others as msg_list_entry arrays. A click copies a line's name into the edit box,
 * OK runs the Confirmed hook and then confirms, and the close restores the name, frees buffers and
 * unregisters as the kind demands. Choose and ChooseDefinedMessage wrap one modal showing and
 * return the edit text.
 */
#include "s_msgdef.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxcore.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

TformMsgDef *formMsgDef = nullptr;

namespace {
// Size of each ID-pair buffer: two bytes per ID, so room for 8192 IDs.
const size_t kPairBytes = 16384;
}

TformMsgPicker::TformMsgPicker(const MsgPickerKind &kind) : kind_(kind) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(kind.caption);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    Edit = new QLineEdit(body);
    SetHint(Edit, kind.edit_hint);
    v->addWidget(Edit);
    // cbSide is created only for kinds that ask for it, so code reading it must be in a kind with
    // side_combo set.
    if (kind.side_combo) {
        cbSide = new QComboBox(body);
        for (const char *item : {"Host", "Equipment", "Both"})
            cbSide->addItem(FromSjis(item));
        v->addWidget(cbSide);
    }
    QHBoxLayout *lists = new QHBoxLayout;
    int shown = 0;
    // A list slot with a null group caption gets no widgets, and its List and Group entries stay
    // null; later loops test List[i] for this.
    for (int i = 0; i < 3; i++) {
        if (!kind.lists[i].group)
            continue;
        shown++;
        Group[i] = new QGroupBox(FromSjis(kind.lists[i].group), body);
        QVBoxLayout *g = new QVBoxLayout(Group[i]);
        List[i] = new QListWidget(Group[i]);
        SetHint(List[i], kHintList);
        g->addWidget(List[i]);
        lists->addWidget(Group[i]);
        connect(List[i], &QListWidget::itemClicked, this, [this, i] { ListClick(i); });
        connect(List[i], &QListWidget::itemDoubleClicked, this, [this, i] { ListDblClick(i); });
    }
    v->addLayout(lists, 1);
    AddButtonRow(v, body, {{&BTN_ok, kind.ok_caption}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_ok, kHintOk);
    SetHint(BTN_cancel, kHintCancel);
    setCentralWidget(body);
    // The width stays; the lists follow the height.
    setFixedWidth(40 + 200 * shown);
    resize(width(), 420);
    connect(Edit, &QLineEdit::returnPressed, this, [this] { BTN_okClick(); });
    connect(BTN_ok, &QPushButton::clicked, this, &TformMsgPicker::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformMsgPicker::BTN_cancelClick);
}

// The buffers are held across openings for kinds that do not free them at close, so the destructor
// releases them.
TformMsgPicker::~TformMsgPicker() { freeBuffers(); }

// Count is zeroed along with the buffers, so no click can index a freed array.
void TformMsgPicker::freeBuffers() {
    for (int i = 0; i < 3; i++) {
        API_free(entries_[i]);
        API_free(pairs_[i]);
        entries_[i] = nullptr;
        pairs_[i] = nullptr;
        Count[i] = 0;
    }
}

// Tag 1 marks an open picker, and a second opening leaves it as it is. Registering kinds go
// through OpenOnce; the others set the mark themselves and clear it in FormClose.
void TformMsgPicker::FormOpen() {
    if (Tag == 1)
        return;
    if (kind_.registers)
        OpenOnce();
    else
        Tag = 1;
    // -1 stands until OK, so every other close reads as cancelled.
    Result = -1;
    // SavedName lets a restoring kind put the opening name back at close, even if InitialName has
    // changed in between.
    SavedName = InitialName;
    SetEditText(Edit, InitialName);
    for (int i = 0; i < 3; i++) {
        // The kind's log line is written after the first two lists are filled and before the
        // third.
        if (i == 2 && kind_.open_log)
            WriteLogLine(kind_.open_log);
        if (List[i])
            FillList(i);
    }
    Edit->setFocus();
}

void TformMsgPicker::FillList(int i) {
    const MsgListSource source = kind_.lists[i].source;
    List[i]->clear();
    Count[i] = 0;
    if (source == mlIdsHost || source == mlIdsEquipment) {
        // The pair buffer is allocated on first use and then reused by every later fill.
        if (!pairs_[i])
            pairs_[i] = (unsigned char *)API_malloc((int)kPairBytes);
        // Selector 0 asks for host-sent IDs and 128 for equipment-sent ones; n pairs fill the
        // first 2 * n bytes.
        int n = API_get_msgid_list(ProjectId, source == mlIdsHost ? 0 : 128, pairs_[i]);
        Count[i] = n;
        char line[32];
        for (int k = 0; k < n; k++) {
            snprintf(line, sizeof line, "S%dF%d", pairs_[i][2 * k], pairs_[i][2 * k + 1]);
            List[i]->addItem(FromSjis(line));
        }
        return;
    }
    // The entry buffer holds MSG_LIST_MAX entries and is likewise kept between fills.
    if (!entries_[i])
        entries_[i] = (msg_list_entry *)API_malloc((int)(sizeof(msg_list_entry) * MSG_LIST_MAX));
    msg_list_entry *e = entries_[i];
    int n = 0;
    // Side 2 (both) uses the plain defined-message selector 1; side 0 or 1 asks by side with 0 or
    // 128.
    if (source != mlBySide)
        n = API_get_msg_list(ProjectId, source, e);
    else if (side_ == 2)
        n = API_get_msg_list(ProjectId, 1, e);
    else
        n = API_get_msg_list_by_ch_side(ProjectId, 0, side_ == 0 ? 0 : 128, e);
    // Filters in place, keeping entries whose function's low bit matches. Functions 1, 2, 3 under
    // mode 1 keep 1 and 3; under mode 2 they keep 2.
    if (source == mlBySide && (mode_ == 1 || mode_ == 2)) {
        const int want = mode_ == 1 ? 1 : 0;
        int kept = 0;
        for (int k = 0; k < n; k++)
            if ((e[k].function & 1) == want)
                e[kept++] = e[k];
        n = kept;
    }
    Count[i] = n;
    for (int k = 0; k < n; k++) {
        // The name field may fill its array without a NUL, so its length is bounded by the array
        // size.
        std::string name(e[k].name, strnlen(e[k].name, sizeof e[k].name));
        List[i]->addItem(FromSjis(NumberedLine(k + 1, name)));
    }
}

// The other lists lose their selection, so only one line in the whole form appears chosen.
void TformMsgPicker::ListClick(int i) {
    const int row = List[i]->currentRow();
    for (int k = 0; k < 3; k++)
        if (k != i && List[k])
            List[k]->clearSelection();
    // Rows outside the filled entries, including -1 for no current row, are ignored.
    if (row < 0 || row >= Count[i])
        return;
    // An ID list's answer is the line text itself; other lists take the entry's name, not the
    // numbered line shown.
    if (pairs_[i]) {
        SetEditText(Edit, ToSjis(List[i]->item(row)->text()));
        return;
    }
    const msg_list_entry &e = entries_[i][row];
    SetEditText(Edit, std::string(e.name, strnlen(e.name, sizeof e.name)));
}

void TformMsgPicker::ListDblClick(int i) {
    ListClick(i);
    BTN_okClick();
}

// Confirmed runs before Confirm, so a subclass can record the answer while the edit box still
// holds it.
void TformMsgPicker::BTN_okClick() {
    Confirmed();
    Confirm();
}

void TformMsgPicker::BTN_cancelClick() { Cancel(); }

// The buffers of freeing kinds are reallocated by FillList at the next opening.
void TformMsgPicker::FormClose(TCloseAction &) {
    if (kind_.frees_buffers)
        freeBuffers();
    // The property row gets back the name it held when the picker opened, whatever was picked.
    if (kind_.restores_name) {
        InitialName = SavedName;
        WritePropText(InitialName);
    }
    DropPropTarget();
    if (kind_.registers)
        ClosedNow();
    else
        Tag = 0;
}

// buf is written only when Result is 0.
int TformMsgPicker::GetResult(char *buf, size_t size) const {
    if (Result == 0)
        CopyToBuffer(buf, size, EditText(Edit));
    return Result;
}

// The picker must not be showing, since SetPropTarget and ShowModal start a fresh opening that
// FormOpen fills from ProjectId and InitialName.
std::optional<std::string> TformMsgPicker::Choose(const MsgPick &pick) {
    ProjectId = pick.prj;
    InitialName = pick.name;
    SetPropTarget(pick.target);
    ShowModal();
    if (Result != 0)
        return std::nullopt;
    // The answer is cut to max_bytes at a whole character; the default is 255.
    return CutForBuffer(EditText(Edit), pick.max_bytes);
}

namespace {
// Defined-message row: one by-side list, side combo, registering, name restored and buffers freed
// at every close.
const MsgPickerKind kDefKind = {
    "定義メッセージ名選択設定", "選択されたﾒｯｾｰｼﾞ名です。", "確 定",
    {{"定義メッセージ", mlBySide}, {nullptr, mlNone}, {nullptr, mlNone}},
    true, true, true, true, nullptr,
};
}  // namespace

TformMsgDef::TformMsgDef() : TformMsgPicker(kDefKind) {
    // cbSide exists here because kDefKind has side_combo set.
    connect(cbSide, QOverload<int>::of(&QComboBox::activated), this, &TformMsgDef::cbSideClick);
}

void TformMsgDef::SetParam(int prj, const char *name) {
    ProjectId = prj;
    InitialName = name ? name : "";
}

// The combo is moved without refilling; FormOpen fills the list with side_ later.
void TformMsgDef::SetSide(int side) {
    side_ = side;
    cbSide->setCurrentIndex(side);
}

void TformMsgDef::SetMode(int mode) { mode_ = mode; }

// Choosing the side already shown, or no side, does nothing; otherwise only list 0 is refilled.
void TformMsgDef::cbSideClick() {
    const int index = cbSide->currentIndex();
    if (index < 0 || index == side_)
        return;
    side_ = index;
    FillList(0);
}

// Emptying buf first means a cancel leaves an empty string rather than what buf held before.
int TformMsgDef::GetResult(char *buf, size_t size) const {
    CopyToBuffer(buf, size, "");
    return TformMsgPicker::GetResult(buf, size);
}

// The side is set before Choose, so the opening fills with it; an empty mode keeps mode_ from the
// last opening.
std::optional<std::string> ChooseDefinedMessage(const MsgDefPick &pick) {
    formMsgDef->SetSide(pick.side);
    if (pick.mode)
        formMsgDef->SetMode(*pick.mode);
    return formMsgDef->Choose(pick);
}

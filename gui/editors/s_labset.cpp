/*
 * Implements the shared name-picker form and its label variant. The constructor lays out an edit
 * box over a list, shaped by the NamePickerKind row it is given, and wires clicks, Enter and the
 * buttons. Opening resets Result to -1, shows Name in the edit box and fills the list through the
 * kind's fill function. A click copies a line into the edit box, and OK cuts, checks and stores
 * the text into Name before confirming. TformLabSet feeds Name through SetParam, and ChooseLabel
 * or GetResult read it back after a modal showing, only when Result is 0.
 */
#include "s_labset.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxcore.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TformLabSet *formLabSet = nullptr;

// kind is held by reference in kind_, so the row passed in must outlive the form; the rows used
// here are namespace-scope constants.
TformNamePicker::TformNamePicker(const NamePickerKind &kind, QWidget *parent) : TformPicker(parent), kind_(kind) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(kind.caption);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    Edit = new QLineEdit(body);
    SetHint(Edit, kHintEdit);
    // One byte of the buffer is left for the terminating NUL: with TformLabSet::kNameBuffer 65, at
    // most 64 bytes can be typed.
    if (kind.buffer > 0)
        LimitSjisBytes(Edit, kind.buffer - 1);
    v->addWidget(Edit);
    List = new QListWidget(body);
    SetHint(List, kHintList);
    // Without a group caption the list goes straight into the layout and GroupBox stays null.
    if (kind.group) {
        GroupBox = new QGroupBox(FromSjis(kind.group), body);
        QVBoxLayout *g = new QVBoxLayout(GroupBox);
        g->addWidget(List);
        v->addWidget(GroupBox, 1);
    } else {
        v->addWidget(List, 1);
    }
    AddButtonRow(v, body, {{&BTN_ok, kind.ok_caption}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_ok, kHintOk);
    SetHint(BTN_cancel, kHintCancel);
    setCentralWidget(body);
    resize(260, 360);
    connect(List, &QListWidget::itemClicked, this, [this] { ListClick(); });
    connect(List, &QListWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
    // Enter in the edit box confirms just as the OK button does.
    connect(Edit, &QLineEdit::returnPressed, this, [this] { BTN_okClick(); });
    connect(BTN_ok, &QPushButton::clicked, this, &TformNamePicker::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformNamePicker::BTN_cancelClick);
}

void TformNamePicker::FormOpen() {
    // The reset and refill below run only when OpenOnce returns true, so a picker that is already
    // open keeps its text and list.
    if (!OpenOnce())
        return;
    // Any close other than through OK leaves -1, which GetResult and ChooseLabel read as
    // cancelled.
    Result = -1;
    SetEditText(Edit, kind_.trim_on_open ? TrimControls(Name) : Name);
    // The fill function decides which names appear; the label kind lists every label of project
    // ProjectId.
    kind_.fill(ProjectId, TListTarget(List));
    // Subclass hook, run after the list is filled and before the focus moves to the edit box.
    Opened();
    Edit->setFocus();
}

void TformNamePicker::FormClose(TCloseAction &) {
    DropPropTarget();
    ClosedNow();
}

void TformNamePicker::ListClick() {
    // An empty line, as when nothing is selected, leaves the typed text alone.
    std::string line = SelectedLine(List);
    if (!line.empty())
        SetEditText(Edit, line);
}

void TformNamePicker::ListDblClick() {
    ListClick();
    BTN_okClick();
}

void TformNamePicker::BTN_okClick() {
    std::string text = EditText(Edit);
    // The text is cut to buffer - 1 bytes whatever way it reached the edit box, so Name always
    // fits the kind's buffer.
    if (kind_.buffer > 0)
        text = CutSjis(text, (size_t)kind_.buffer - 1);
    Name = text;
    // An empty text is checked as first byte 0. A refused name keeps the form open, with Name
    // already holding the text.
    if (kind_.bad_initial && BadNameInitial((unsigned char)(text.empty() ? 0 : text[0]))) {
        MessageBoxSjis(this, kind_.bad_initial, nullptr, mbOK, miNone);
        return;
    }
    // Only kinds with answer 1 write the name into the property row; the label kind, with answer
    // 0, leaves it to GetResult and ChooseLabel.
    if (kind_.answer == 1)
        WritePropValue(text, 0);
    Confirm();
}

void TformNamePicker::BTN_cancelClick() { Cancel(); }

namespace {
// Label row: the text is trimmed on open, the first character is checked, every project label is
// listed, and the answer goes by result flag only.
const NamePickerKind kLabelKind = {
    "ラベル名の選択・設定", "ﾌﾟﾛｼﾞｪｸﾄ内ﾗﾍﾞﾙ", "確　定", TformLabSet::kNameBuffer, true,
    "ﾗﾍﾞﾙ名の頭文字が間違っています。",
    [](int prj, const TListTarget &list) { FillLabelNameList(prj, list); }, 0,
};
}  // namespace

TformLabSet::TformLabSet() : TformNamePicker(kLabelKind) {}

void TformLabSet::SetParam(int prj, int pu, const char *text) {
    ProjectId = prj;
    PuNo = pu;
    char buf[kNameBuffer];
    // The text is cut to kNameBuffer first and its double quotes are stripped after, so Name never
    // exceeds 64 bytes.
    CopyToBuffer(buf, sizeof buf, text ? text : "");
    API_strip_double_quote(buf);
    Name = buf;
}

// buf is written only when Result is 0.
int TformLabSet::GetResult(char *buf, size_t size) const {
    if (Result == 0)
        CopyToBuffer(buf, size, Name);
    return Result;
}

// Result is read only after the modal showing ends; the name returned is Name, already cut by
// BTN_okClick.
std::optional<std::string> ChooseLabel(const LabelPick &pick) {
    formLabSet->SetParam(pick.prj, pick.pu, pick.name.c_str());
    formLabSet->ShowModal();
    if (formLabSet->Result != 0)
        return std::nullopt;
    return formLabSet->Name;
}

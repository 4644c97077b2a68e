/*
 * Builds the shared variable-picker machinery and the one-name picker on top of it. TVarLists lays
 * out four lists, two side by side and two sharing a column under a combo box. It fills each list
 * with its scope bit from kVarListScopes and maps clicks in the shared column to whichever list
 * the combo shows. TformVarPicker adds the name edit, the type button and the wiring that
 * subclasses call after building their lists and buttons. TformVarSet loads Name at opening,
 * copies a clicked line into the edit, and confirms a name whose first character passes
 * BadNameInitial; ChooseVariable returns that name.
 */
#include "s_varset.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_seltyp.h"
#include "s_vshow.h"
#include "sjis.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TformVarSet *formVarSet = nullptr;

const int kVarListScopes[4] = {0, (int)0x80000000u, 0x40000000, 0x20000000};

void TVarLists::Build(QWidget *parent, QBoxLayout *layout, const char *const captions[4], const char *list_hint) {
    QHBoxLayout *row = new QHBoxLayout;
    QVBoxLayout *shared = nullptr;
    for (int i = 0; i < 4; i++) {
        GRB[i] = new QGroupBox(FromSjis(captions[i]), parent);
        QVBoxLayout *g = new QVBoxLayout(GRB[i]);
        LB[i] = new QListWidget(GRB[i]);
        SetHint(LB[i], list_hint);
        g->addWidget(LB[i]);
        // The first two lists sit side by side; the third creates the shared column with CB1 at
        // its top, and the fourth joins that same column.
        if (i < 2) {
            row->addWidget(GRB[i], 1);
            continue;
        }
        if (!shared) {
            shared = new QVBoxLayout;
            CB1 = new QComboBox(parent);
            CB1->addItem(FromSjis("ｼｽﾃﾑ定数・変数"));
            CB1->addItem(FromSjis("ﾒｯｾｰｼﾞｱｲﾃﾑ変数"));
            SetHint(CB1, "ｼｽﾃﾑ変数とﾒｯｾｰｼﾞｱｲﾃﾑ変数の表示切替を行います。");
            shared->addWidget(CB1);
            row->addLayout(shared, 1);
        }
        shared->addWidget(GRB[i], 1);
    }
    layout->addLayout(row, 1);
    // CB1 exists only after Build, so ShowByCombo, SharedShown and WireLists need Build to have
    // run; the message-item group starts hidden to match index 0.
    CB1->setCurrentIndex(0);
    GRB[3]->hide();
}

void TVarLists::Fill(int prj, int pu, int filter) {
    for (int i = 0; i < 4; i++)
        FillVarNameList(prj, pu, filter, TListTarget(LB[i]), kVarListScopes[i]);
}

void TVarLists::ShowByCombo() {
    const bool items = CB1->currentIndex() == 1;
    GRB[2]->setVisible(!items);
    GRB[3]->setVisible(items);
}

void TVarLists::DeselectOthers(int keep) {
    for (int i = 0; i < 4; i++)
        if (i != keep)
            LB[i]->clearSelection();
}

std::string TVarLists::Selected(int i) const { return TrimBlanks(SelectedLine(LB[i])); }

int TVarLists::SharedShown() const { return CB1->currentIndex() == 1 ? 3 : 2; }

TformVarPicker::TformVarPicker(const char *caption, int place_mode) : place_mode_(place_mode) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(caption);
    body_ = new QWidget(this);
    body_layout_ = new QVBoxLayout(body_);
    ED_var = new QLineEdit(body_);
    body_layout_->addWidget(ED_var);
    setCentralWidget(body_);
}

void TformVarPicker::WireLists() {
    // Subclasses call this after Build and AddButtonRow, because it connects CB1 and BTN_type,
    // which exist only from then on.
    setFixedWidth(620);
    resize(620, 400);
    for (int i = 0; i < 4; i++) {
        connect(Lists.LB[i], &QListWidget::itemClicked, this, [this, i] { ListClick(i); });
        connect(Lists.LB[i], &QListWidget::itemDoubleClicked, this, [this, i] { ListDblClick(i); });
    }
    connect(CB1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TformVarPicker::CB1Change);
    connect(BTN_type, &QPushButton::clicked, this, &TformVarPicker::BTN_typeClick);
}

void TformVarPicker::BTN_typeClick() {
    BusyGuard busy(this);
    // The type chosen beside the form refills all four lists, but Filter is left unchanged, so the
    // next opening goes back to it.
    FillLists(ChooseTypeBeside(this));
    ED_var->setFocus();
}

void TformVarPicker::CB1Change() { Lists.ShowByCombo(); }

void TformVarPicker::ShowVarInfo(const std::string &name) { ShowVarInfoBeside(place_mode_, ProjectId, PuNo, name); }

std::string TformVarPicker::TakeClick(int i) {
    // Either shared list resolves to the one CB1 shows: with index 1 a click reads LB[3], with
    // index 0 it reads LB[2]; both side-by-side lists are cleared.
    if (i >= 2) {
        Lists.LB[0]->clearSelection();
        Lists.LB[1]->clearSelection();
        i = Lists.SharedShown();
    } else {
        Lists.DeselectOthers(i);
    }
    return Lists.Selected(i);
}

TformVarSet::TformVarSet() : TformVarPicker("変数名の選択・設定", 0) {
    SetHint(ED_var, kHintEdit);
    LimitSjisBytes(ED_var, kNameBuffer - 1);
    static const char *const captions[4] = {"ﾌﾟﾛｼﾞｪｸﾄ内変数", "PU内変数", "ｼｽﾃﾑ変数", "ﾒｯｾｰｼﾞｱｲﾃﾑ変数"};
    Lists.Build(body_, body_layout_, captions, kHintList);
    AddButtonRow(body_layout_, body_, {{&BTN_type, "ﾀｲﾌﾟ選択"}, {&BTN_ok, "確　定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_ok, "変数名を確定します。");
    SetHint(BTN_cancel, kHintCancel);
    SetHint(BTN_type, "ﾘｽﾄに表示する変数のﾃﾞｰﾀﾀｲﾌﾟを指定します。");
    WireLists();
    connect(ED_var, &QLineEdit::returnPressed, this, &TformVarSet::BTN_okClick);
    connect(BTN_ok, &QPushButton::clicked, this, &TformVarSet::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformVarSet::BTN_cancelClick);
}

void TformVarSet::SetParam(int prj, int pu, const char *name, int filter) {
    ProjectId = prj;
    PuNo = pu;
    // A null name opens empty; a longer one is cut to kNameBuffer - 1, matching the edit's own
    // byte limit.
    Name = CutSjis(name ? name : "", kNameBuffer - 1);
    Filter = filter;
}

int TformVarSet::GetResult(char *buf, size_t size) const {
    if (Result == 0)
        CopyToBuffer(buf, size, Name);
    return Result;
}

void TformVarSet::FormOpen() {
    if (!OpenOnce())
        return;
    Result = -1;
    // The opening text is cut again to kOpenChars and stripped of control characters before it
    // reaches the edit.
    const std::string text = TrimControls(CutSjis(Name, kOpenChars));
    SetEditText(ED_var, text);
    if (!text.empty())
        ShowVarInfo(text);
    FillLists(Filter);
    Lists.ShowByCombo();
    ED_var->setFocus();
}

void TformVarSet::FormClose(TCloseAction &) {
    CloseVarInfo();
    DropPropTarget();
    ClosedNow();
}

void TformVarSet::ListClick(int i) {
    const std::string line = TakeClick(i);
    if (line.empty())
        return;
    SetEditText(ED_var, line);
    ShowVarInfo(line);
}

void TformVarSet::ListDblClick(int i) {
    ListClick(i);
    // A double click confirms at once, subject to the same initial check as the confirm button.
    BTN_okClick();
}

void TformVarSet::BTN_okClick() {
    Name = EditText(ED_var);
    // An empty name passes 0 to BadNameInitial, so that function's verdict decides whether an
    // empty confirm is accepted.
    if (BadNameInitial((unsigned char)(Name.empty() ? 0 : Name[0]))) {
        MessageBoxSjis(this, "変数名の頭文字が間違っています。", nullptr, mbOK, miNone);
        return;
    }
    Confirm();
}

void TformVarSet::BTN_cancelClick() { Cancel(); }

std::optional<std::string> ChooseVariable(const VarPick &pick) {
    formVarSet->SetParam(pick.prj, pick.pu, pick.name.c_str(), pick.filter);
    formVarSet->ShowModal();
    // Any result other than 0 gives nullopt; FormOpen resets it to -1 at each opening.
    if (formVarSet->Result != 0)
        return std::nullopt;
    return formVarSet->Name;
}

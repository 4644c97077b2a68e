/*
 * Runs the variable-list picker as one shared form on the four TVarLists lists. A click remembers
 * a name and shows its details, a double click or the add button appends it to the comma-separated
 * list in the edit, and confirm stores the edit in ListText. setUp loads each opening's settings,
 * and WriteMode decides whether confirm also writes the list into the property target.
 */
#include "s_varlst.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_vshow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TformVarList *formVarList = nullptr;

TformVarList::TformVarList() : TformVarPicker("変数名リスト設定", 2) {
    SetHint(ED_var, "ｷｰからも入力できます。変数と変数の間はｶﾝﾏで区切ってください。");
    // The edit holds at most kNameBuffer - 1 bytes, the same limit BTN_addClick checks before
    // appending.
    LimitSjisBytes(ED_var, kNameBuffer - 1);
    static const char *const captions[4] = {"ﾌﾟﾛｼﾞｪｸﾄ内変数", "PU内変数", "ｼｽﾃﾑ定数・変数", "ﾒｯｾｰｼﾞｱｲﾃﾑ変数"};
    Lists.Build(body_, body_layout_, captions, "ｸﾘｯｸで選択、ﾀﾞﾌﾞﾙｸﾘｯｸで追加します。");
    AddButtonRow(body_layout_, body_,
                 {{&BTN_type, "ﾀｲﾌﾟ選択"}, {&BTN_add, "追 加"}, {&BTN_ok, "確　定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_ok, "変数名ﾘｽﾄ設定を確定します。");
    SetHint(BTN_cancel, kHintCancel);
    SetHint(BTN_add, "選択されている変数を追加します。");
    SetHint(BTN_type, "ﾘｽﾄに表示する変数のﾃﾞｰﾀﾀｲﾌﾟを指定します。");
    WireLists();
    connect(BTN_add, &QPushButton::clicked, this, &TformVarList::BTN_addClick);
    connect(BTN_ok, &QPushButton::clicked, this, &TformVarList::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformVarList::BTN_cancelClick);
}

void TformVarList::FormOpen() {
    if (!OpenOnce())
        return;
    Result = -1;
    const std::string text = TrimBlanks(ListText);
    SetEditText(ED_var, text);
    if (!text.empty())
        ShowVarInfo(text);
    FillLists(Filter);
    Lists.ShowByCombo();
}

void TformVarList::FormClose(TCloseAction &) {
    CloseVarInfo();
    DropPropTarget();
    ClosedNow();
    // Reset to 0 after each close; both entry points set it again through setUp.
    WriteMode = 0;
}

void TformVarList::ListClick(int i) {
    const std::string line = TakeClick(i);
    if (line.empty())
        return;
    // A click only remembers the name; the edit changes only when the name is added.
    SelectedName = line;
    ShowVarInfo(line);
}

void TformVarList::ListDblClick(int i) {
    ListClick(i);
    BTN_addClick();
}

void TformVarList::BTN_addClick() {
    const std::string name = TrimBlanks(SelectedName);
    if (name.empty())
        return;
    Name = CutSjis(name, kNameBuffer - 1);
    if (BadNameInitial((unsigned char)Name[0])) {
        MessageBoxSjis(this, "変数名の頭文字が間違っています。", nullptr, mbOK, miNone);
        return;
    }
    const std::string list = TrimBlanks(EditText(ED_var));
    // Worked example: a 130-byte list plus the comma and a 2-byte name makes 133 bytes, over the
    // 132 allowed, so the beep refuses it and the list stays as it was.
    const std::string longer = list.empty() ? Name : list + "," + Name;
    if (longer.size() > (size_t)kNameBuffer - 1) {
        SoundBeep(1, 1);  // the list holds no more: a name is never cut
        return;
    }
    SetEditText(ED_var, longer);
}

void TformVarList::BTN_okClick() {
    // Set before Confirm so the caller of ChooseVariableList sees 0 once ShowModal returns.
    Result = 0;
    ListText = EditText(ED_var);
    if (WriteMode == 0)
        WritePropText(ListText);
    Confirm();
}

void TformVarList::BTN_cancelClick() { Cancel(); }

namespace {
void setUp(const VarPick &pick, int write_mode) {
    formVarList->ProjectId = pick.prj;
    formVarList->PuNo = pick.pu;
    formVarList->ListText = pick.name;
    formVarList->Filter = pick.filter;
    formVarList->WriteMode = write_mode;
}
}  // namespace

std::optional<std::string> ChooseVariableList(const VarPick &pick) {
    setUp(pick, 1);
    formVarList->ShowModal();
    if (formVarList->Result != 0)
        return std::nullopt;
    return formVarList->ListText;
}

void ShowVariableList(const VarPick &pick, const PropTarget &target) {
    setUp(pick, 0);
    formVarList->SetPropTarget(target);
    // Modeless: this returns at once, and the confirmed list reaches target later through
    // WritePropText.
    formVarList->show();
    formVarList->raise();
}

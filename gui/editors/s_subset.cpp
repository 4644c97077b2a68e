/*
 * Sets up the subroutine-name picker as a TformNamePicker driven by kSubrKind, whose list is
 * filled from the project's subroutine names. SetParam cuts the initial text to kNameBuffer - 1
 * with CutSjis, and FormClose runs the base close before asking for caFree.
 */
#include "s_subset.h"

#include "s_lib.h"

namespace {
const NamePickerKind kSubrKind = {
    "ｻﾌﾞﾙｰﾁﾝ名の選択・設定", "ｻﾌﾞﾙｰﾁﾝ名ﾘｽﾄ", "確　定", TformSubrSet::kNameBuffer, true,
    "変数名の頭文字が間違っています。",
    [](int prj, const TListTarget &list) { FillSubrNameList(prj, list); }, 1,
};
}  // namespace

TformSubrSet::TformSubrSet(QWidget *owner) : TformNamePicker(kSubrKind, owner) {
    // An owned window stays a window of its own.
    setWindowFlag(Qt::Dialog, true);
}

void TformSubrSet::SetParam(int prj, const char *text) {
    ProjectId = prj;
    Name = CutSjis(text ? text : "", kNameBuffer - 1);
}

void TformSubrSet::FormClose(TCloseAction &Action) {
    TformNamePicker::FormClose(Action);
    Action = caFree;
}

void ShowSubrSet(QWidget *owner, int prj, const char *text, const PropTarget &target) {
    TformSubrSet *form = MakeForm<TformSubrSet>(owner);
    form->SetParam(prj, text);
    form->SetPropTarget(target);
    form->ShowModal();
}

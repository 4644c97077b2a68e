/*
 * Lists the project's program-unit names in the shared name picker and returns the confirmed one.
 * ChoosePuName sets the project and the starting name, shows the form modally and reads Result.
 * FormOpen seeds ChosenName from InitialName unless Tag is 1; Opened selects the entry with that
 * name; FormClose puts InitialName back whenever Result is nonzero.
 */
#include "s_puname.h"

#include "s_lib.h"
#include "sjis.h"
#include "tvxcore.h"

#include <QListWidget>

TformPuName *formPuName = nullptr;

namespace {
// Names of slots 0, 1, ... up to the first slot without a name.
void FillPuNameList(int prj, const TListTarget &list) {
    list.Clear();
    char name[256];
    // At most PRJ_PU_MAX slots are read; the first failing look-up ends the list.
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        name[0] = 0;
        if (API_get_pu_name(prj, i, name) != 0)
            break;
        list.Add(name);
    }
}

const NamePickerKind kPuKind = {"PU名選択", nullptr, "確　定", 0, false, nullptr, FillPuNameList, 2};
}  // namespace

TformPuName::TformPuName() : TformNamePicker(kPuKind) {}

void TformPuName::FormOpen() {
    if (Tag != 1)
        ChosenName = InitialName;
    TformNamePicker::FormOpen();
}

void TformPuName::Opened() {
    if (ChosenName.empty())
        return;
    // The match is exact and case-sensitive; when no entry matches, the list's selection is left
    // as it is.
    QList<QListWidgetItem *> same = List->findItems(FromSjis(ChosenName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!same.isEmpty())
        List->setCurrentItem(same.first());
}

void TformPuName::FormClose(TCloseAction &Action) {
    if (Result != 0)
        ChosenName = InitialName;
    TformNamePicker::FormClose(Action);
}

std::optional<std::string> ChoosePuName(const PuNamePick &pick) {
    formPuName->SetParam(pick.prj);
    formPuName->InitialName = pick.name;
    formPuName->ShowModal();
    if (formPuName->Result != 0)
        return std::nullopt;
    return formPuName->ChosenName;
}

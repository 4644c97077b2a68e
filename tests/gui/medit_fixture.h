// Message-file editor steps shared by the tests that edit a message file:
// file times set by hand, and one item value changed as a user changes it.
#ifndef GUI_MEDIT_FIXTURE_H
#define GUI_MEDIT_FIXTURE_H

#include "gui_test_util.h"
#include "s_MEdit.h"
#include "sjis.h"
#include "strgrid.h"

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <string>

namespace guitest {

// Sets a file's time to base plus seconds (file times count in 2 s steps).
inline void SetFileTime(const std::string &path, const QDateTime &base, int seconds) {
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(base.addSecs(seconds), QFileDevice::FileModificationTime));
}

// In the message taken into the grid: the item row of name double-clicked,
// its value from -> to in the item edit, "置換", "構文ﾁｪｯｸ" and "格納", both
// boxes answered and checked. Returns the grid row, -1 on a failure.
inline int ChangeItemValue(TformMEdit *ed, DialogScript &script, const std::string &name, const std::string &from,
                           const std::string &to) {
    int row = -1;
    for (int r = 2; r < ed->SG2->RowCount() && row < 0; r++)
        if (ed->Row(r).find(name) != std::string::npos)
            row = r;
    if (row < 0)
        return -1;
    ed->SG2->SetRow(row);
    ed->SG2Click();
    ed->SG2DblClick();
    std::string item = ToSjis(ed->EDT_item->text());
    size_t at = item.find(name + "=" + from);
    if (at == std::string::npos)
        return -1;
    item.replace(at + name.size() + 1, from.size(), to);
    ed->EDT_item->setText(FromSjis(item));
    ed->BTN_repClick();
    if (ed->Row(row).find(name + "=" + to) == std::string::npos)
        return -1;
    script.Button(mrOk);
    ed->BTN_checkClick();
    if (script.Messages().back() != "ﾁｪｯｸ OK でした。")
        return -1;
    script.Button(mrOk);
    ed->BTN_setClick();
    if (script.Messages().back() != "格納しました。")
        return -1;
    return row;
}

}  // namespace guitest

#endif

/*
 * Holds what every picker shares: the common hint texts, set as both tooltip and status tip;
 * writes into the property row a picker was opened for; closing as confirmed or cancelled whether
 * the form is modal or not; and list-line formatting, trimming and reading.
 */
#include "s_pick.h"

#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QLineEdit>
#include <QListWidget>

#include <cstdio>

const char kHintEdit[] = "ｷｰ入力もできます。";
const char kHintOk[] = "入力を確定します。";
const char kHintCancel[] = "操作を中止します。";
const char kHintList[] = "ｸﾘｯｸで選択、ﾀﾞﾌﾞﾙｸﾘｯｸで確定します。";

void SetHint(QWidget *widget, const char *hint) {
    widget->setToolTip(FromSjis(hint));
    widget->setStatusTip(FromSjis(hint));
}

void TformPicker::WritePropValue(const std::string &text, int kind) {
    // With no target set, nothing is written.
    if (target_.SetPropValue)
        target_.SetPropValue(text.c_str(), kind);
}

void TformPicker::WritePropText(const std::string &text) {
    if (target_.SetPropText)
        target_.SetPropText(text.c_str());
}

void TformPicker::Confirm() {
    Result = 0;
    if (IsModal())
        SetModalResult(mrOk);
    else
        close();
}

void TformPicker::Cancel() {
    if (IsModal())
        SetModalResult(mrCancel);
    else
        close();
}

std::string NumberedLine(int position, const std::string &name) {
    return plat_format("%2d. ", position) + name;
}

std::string TrimControls(const std::string &text) {
    size_t b = 0, e = text.size();
    // Only bytes at or below space are cut; every byte of a double-byte Shift-JIS character lies
    // above it, so none is split.
    while (b < e && (unsigned char)text[b] <= ' ')
        b++;
    while (e > b && (unsigned char)text[e - 1] <= ' ')
        e--;
    return text.substr(b, e - b);
}

std::string SelectedLine(const QListWidget *list) {
    QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? ToSjis(item->text()) : std::string();
}

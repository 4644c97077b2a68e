#include "s_pick.h"

#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <cstdio>
#include <cstring>

const char kHintEdit[] = "ｷｰ入力もできます。";
const char kHintOk[] = "入力を確定します。";
const char kHintCancel[] = "操作を中止します。";
const char kHintList[] = "ｸﾘｯｸで選択、ﾀﾞﾌﾞﾙｸﾘｯｸで確定します。";

void SetHint(QWidget *widget, const char *hint) {
    widget->setToolTip(FromSjis(hint));
    widget->setStatusTip(FromSjis(hint));
}

void TformPicker::WritePropValue(const std::string &text, int kind) {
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

std::string CutSjis(const std::string &text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t at = 0;
    while (at < text.size()) {
        size_t step = IsSjisLeadByte((unsigned char)text[at]) && at + 1 < text.size() ? 2 : 1;
        if (at + step > max)
            break;
        at += step;
    }
    return text.substr(0, at);
}

void CopyToBuffer(char *buf, size_t size, const std::string &text) {
    if (!buf || size == 0)
        return;
    std::string cut = CutSjis(text.substr(0, strnlen(text.c_str(), text.size())), size - 1);
    memcpy(buf, cut.data(), cut.size());
    buf[cut.size()] = 0;
}

void LimitSjisBytes(QLineEdit *edit, int max) {
    auto cut = [edit, max] {
        std::string text = ToSjis(edit->text());
        if ((int)text.size() <= max)
            return;
        int caret = edit->cursorPosition();
        QSignalBlocker block(edit);
        edit->setText(FromSjis(CutSjis(text, (size_t)max)));
        edit->setCursorPosition(std::min(caret, (int)edit->text().size()));
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, cut);
}

int SjisLength(QLineEdit *edit) { return (int)ToSjis(edit->text()).size(); }

std::string NumberedLine(int position, const std::string &name) {
    char head[16];
    snprintf(head, sizeof head, "%2d. ", position);
    return head + name;
}

std::string TrimControls(const std::string &text) {
    size_t b = 0, e = text.size();
    while (b < e && (unsigned char)text[b] <= ' ')
        b++;
    while (e > b && (unsigned char)text[e - 1] <= ' ')
        e--;
    return text.substr(b, e - b);
}

std::string EditText(const QLineEdit *edit) { return ToSjis(edit->text()); }

void SetEditText(QLineEdit *edit, const std::string &text) { edit->setText(FromSjis(text)); }

std::string SelectedLine(const QListWidget *list) {
    QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? ToSjis(item->text()) : std::string();
}

/*
 * Lets the user pick one of up to 16 recent entries from a modal list, and keeps history arrays
 * for callers. PickFromHistory copies entries into formHist, sets Count and shows it. FormActivate
 * fills the list, the current row is tracked into Index, and OK copies Index into Result, which
 * PickFromHistory range-checks. ReadHistoryFile loads an array from a file, and PutFirstInHistory
 * moves a name to the front.
 */
#include "s_hist.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

TformHist *formHist = nullptr;

namespace {
const int kRowHeight = 14;
}

TformHist::TformHist() {
    // A title bar without the usual window buttons, so the picker is left through its buttons, a
    // double click or Enter.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    ListBox1 = new QListWidget(body);
    ListBox1->setUniformItemSizes(true);
    // Rows 14 pixels high, or as high as the style makes a row of text in
    // a larger font.
    QStyleOptionViewItem opt;
    opt.font = ListBox1->font();
    opt.fontMetrics = ListBox1->fontMetrics();
    opt.text = "Ag";
    opt.features = QStyleOptionViewItem::HasDisplay;
    int text_row = ListBox1->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), ListBox1).height();
    // The taller of 14 pixels and the style's own text row: a style row of 18 gives 18-pixel
    // items.
    int row = std::max(kRowHeight, text_row);
    ListBox1->setStyleSheet(QString("QListWidget::item { height: %1px; }").arg(row));
    v->addWidget(ListBox1);
    AddButtonRow(v, body, {{&BTN__ok, "確定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    // Enter presses the button that has the focus ("確定" at the opening).
    for (QPushButton *b : {BTN__ok, BTN_cancel})
        b->setAutoDefault(true);
    setCentralWidget(body);
    resize(520, 300);

    connect(BTN__ok, &QPushButton::clicked, this, &TformHist::BTN__okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformHist::BTN_cancelClick);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int) { ListBox1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { ListBox1DblClick(); });
    // Enter in the list acts like a double click: it takes the current row and confirms.
    OnEnterKey(ListBox1, [this] { ListBox1DblClick(); });
}

void TformHist::FormActivate() {
    // The picker keeps its open flag only; it is no entry of the window list.
    if (Tag == 1)
        return;
    Tag = 1;
    Result = -1;
    ListBox1->clear();
    // Count is clamped to 0..16. Selecting row 0 and putting focus on the confirm button means
    // Enter at once picks the first entry.
    int n = Count < 0 ? 0 : (Count > kEntries ? kEntries : Count);
    for (int i = 0; i < n; i++)
        ListBox1->addItem(FromSjis(Entries[i]));
    if (n > 0)
        ListBox1->setCurrentRow(0);
    Index = 0;
    BTN__ok->setFocus();
}

// Clearing Tag lets the next showing refill the list.
void TformHist::FormClose(TCloseAction &) { Tag = 0; }

void TformHist::ListBox1Click() {
    // Row -1, from an empty or cleared list, leaves Index unchanged.
    if (ListBox1->currentRow() >= 0)
        Index = ListBox1->currentRow();
}

void TformHist::ListBox1DblClick() {
    ListBox1Click();
    BTN__okClick();
}

void TformHist::BTN__okClick() {
    // Result takes Index even with an empty list; PickFromHistory rejects anything outside
    // 0..count-1. Cancel leaves the -1 set at activation.
    Result = Index;
    SetModalResult(mrOk);
}

void TformHist::BTN_cancelClick() { SetModalResult(mrCancel); }

int PickFromHistory(const std::string *entries, int count, const char *caption) {
    if (!formHist || count <= 0)
        return -1;
    // At most 16 entries are copied, and the rest are emptied so that older entries do not
    // reappear.
    count = std::min(count, (int)TformHist::kEntries);
    for (int i = 0; i < TformHist::kEntries; i++)
        formHist->Entries[i] = i < count ? entries[i] : std::string();
    formHist->Count = count;
    formHist->SetCaption(caption);
    formHist->ShowModal();
    int pick = formHist->Result;
    return pick >= 0 && pick < count ? pick : -1;
}

int ReadHistoryFile(QWidget *owner, const std::string &file, std::string *entries, int max) {
    // The entries are cleared first, so a missing or unreadable file leaves them all empty and
    // returns 0; max is passed to ReadOwnFile as the line limit.
    for (int i = 0; i < max; i++)
        entries[i].clear();
    std::vector<std::string> lines;
    if (ReadOwnFile(owner, file, lines, max) != orRead)
        return 0;
    for (size_t i = 0; i < lines.size(); i++)
        entries[i] = lines[i];
    return (int)lines.size();
}

std::vector<std::string> PutFirstInHistory(std::string *entries, int max, int scan, int keep,
                                           std::string name, bool nocase) {
    // keep counts name itself. With entries {a, b, c, ""}, name b, scan 4 and keep 3, the result
    // is {b, a, c}; with keep 2 it is {b, a}; everything after is cleared.
    std::vector<std::string> kept{name};
    for (int i = 0; i < scan && (int)kept.size() < keep && !entries[i].empty(); i++)
        if (nocase ? !SameNoCase(entries[i].c_str(), name.c_str()) : entries[i] != name)
            kept.push_back(entries[i]);
    for (int i = 0; i < max; i++)
        entries[i] = i < (int)kept.size() ? kept[(size_t)i] : std::string();
    return kept;
}

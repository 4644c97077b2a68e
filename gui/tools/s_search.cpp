/*
 * A small always-on-top box that searches one project's scenario table cell by cell. Each search
 * passes the typed word to that project's scenario window through FindText, together with the last
 * hit, so a repeated search moves on. Words are kept most recent first in up to kWords entries,
 * shown in the combo box and stored one per line in src.his under the main form's home directory,
 * while the form's top and left go to src.cnf. Opening loads both files and forgets the last hit;
 * closing detaches the form from its panel, re-enables the scenario window's search menu, saves
 * both files and frees the form.
 */
#include "s_search.h"

#include "builders.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_sche3.h"
#include "sjis.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A stored position is accepted only when top lies in [0, 800) and left in [0, 900); otherwise top
// 0 and left 500 are used.
const int kTopMax = 800;
const int kLeftMax = 900;
const int kLeftDefault = 500;

// A whole number from a line, or false.
bool lineNumber(const std::string &line, int &value) {
    char *end = nullptr;
    long v = strtol(line.c_str(), &end, 10);
    if (end == line.c_str())
        return false;
    // Blanks and tabs may follow the number, but nothing else: "12 " gives 12, while "12x" and ""
    // give false.
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end)
        return false;
    value = (int)v;
    return true;
}

}  // namespace

TformSearch::TformSearch() {
    SetCaption("シナリオテスト文字列検索（セル単位）");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
    QWidget *body = new QWidget(this);
    QHBoxLayout *h = new QHBoxLayout(body);
    h->setContentsMargins(6, 4, 6, 4);
    Label1 = new QLabel(FromSjis("検索語"), body);
    cbTxt = new QComboBox(body);
    cbTxt->setEditable(true);
    cbTxt->setInsertPolicy(QComboBox::NoInsert);
    btnGo = MakeButton(body, "検索");
    h->addWidget(Label1);
    h->addWidget(cbTxt, 1);
    h->addWidget(btnGo);
    setCentralWidget(body);
    // Height is the layout's size hint, but at least 36.
    int height = sizeHint().height() > 36 ? sizeHint().height() : 36;
    setFixedSize(453, height);
    SetLeft(kLeftDefault);
    SetTop(0);
    connect(btnGo, &QPushButton::clicked, this, &TformSearch::btnGoClick);
    connect(cbTxt->lineEdit(), &QLineEdit::returnPressed, this, &TformSearch::btnGoClick);
}

// On top whatever style the program's forms take.
void TformSearch::FormCreate() { SetFormStyle(fsStayOnTop); }

void TformSearch::FormOpen() {
    Tag = 1;
    std::string home = formMain ? formMain->HomeDir : std::string(".");
    HistPath = JoinPath(home, "src.his", '\\');
    PosPath = JoinPath(home, "src.cnf", '\\');
    LoadPosition();
    LoadWords();
    // Forgetting the last hit makes the first search start at the current cell instead of one past
    // it.
    LastCol = LastRow = -1;
    cbTxt->setFocus();
}

void TformSearch::FormClose(TCloseAction &Action) {
    if (formInfo) {
        if (TformSendSche3 *w = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(PrjId, ToolKind::Scenario)))
            w->SearchClosed();
        // The project's Search slot is cleared only when this form is the one held there.
        if (formInfo->TestWindow(PrjId, ToolKind::Search) == this)
            formInfo->SetTestWindow(PrjId, ToolKind::Search, nullptr);
    }
    Action = caFree;
    SaveWords();
    SavePosition();
    Tag = 0;
}

// The word goes to the front; an equal entry further down is dropped and the oldest falls off when
// the list is full, e.g. [a, b, c] plus b gives [b, a, c]. An empty list or an equal first entry
// changes only the first slot, or nothing.
void TformSearch::AddWord(const std::string &word) {
    if (Words[0].empty()) {
        Words[0] = word;
        return;
    }
    if (Words[0] == word)
        return;
    std::string next[kWords];
    next[0] = word;
    int n = 1;
    for (int i = 0; i < kWords && n < kWords && !Words[i].empty(); i++)
        if (Words[i] != word)
            next[n++] = Words[i];
    for (int i = 0; i < kWords; i++)
        Words[i] = next[i];
}

void TformSearch::btnGoClick() {
    std::string word = ToSjis(cbTxt->currentText());
    if (word.empty())
        return;
    TformSendSche3 *w =
        formInfo ? dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(PrjId, ToolKind::Scenario)) : nullptr;
    // Without a scenario window nothing is searched, yet the word still enters the history.
    if (w)
        w->FindText(word, LastCol, LastRow);
    AddWord(word);
    // Index 0 is selected before refilling, so FillWordBox keeps the newest word shown.
    cbTxt->setCurrentIndex(0);
    FillWordBox();
    cbTxt->setCurrentIndex(0);
}

void TformSearch::FillWordBox() {
    // The selected index is kept when it is still in range after refilling, else the first entry;
    // an empty list selects nothing.
    int noted = cbTxt->currentIndex() < 0 ? 0 : cbTxt->currentIndex();
    cbTxt->clear();
    for (int i = 0; i < kWords && !Words[i].empty(); i++)
        cbTxt->addItem(FromSjis(Words[i]));
    if (cbTxt->count() == 0) {
        cbTxt->setCurrentIndex(-1);
        return;
    }
    cbTxt->setCurrentIndex(noted < cbTxt->count() ? noted : 0);
}

void TformSearch::LoadPosition() {
    std::vector<std::string> lines;
    // The file holds top on its first line and left on its second, the order SavePosition writes.
    if (ReadOwnFile(this, PosPath, lines, 2) != orRead)
        return;
    int top = 0, left = kLeftDefault, v = 0;
    if (!lines.empty() && lineNumber(lines[0], v) && v >= 0 && v < kTopMax)
        top = v;
    if (lines.size() > 1 && lineNumber(lines[1], v) && v >= 0 && v < kLeftMax)
        left = v;
    SetLeft(left);
    SetTop(top);
}

void TformSearch::SavePosition() { WriteOwnFile(this, PosPath, {std::to_string(y()), std::to_string(x())}); }

void TformSearch::LoadWords() {
    std::vector<std::string> lines;
    if (ReadOwnFile(this, HistPath, lines, kWords) != orRead)
        return;
    for (int i = 0; i < kWords; i++)
        Words[i] = i < (int)lines.size() ? lines[(size_t)i] : std::string();
    FillWordBox();
}

void TformSearch::SaveWords() {
    std::vector<std::string> lines;
    // The combo box's entries are saved, which after FillWordBox are the history in order.
    for (int i = 0; i < cbTxt->count(); i++)
        lines.push_back(ToSjis(cbTxt->itemText(i)));
    WriteOwnFile(this, HistPath, lines);
}

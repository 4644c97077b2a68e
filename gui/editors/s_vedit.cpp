/*
 * Edits the variable definitions file through a work copy of the definitions held in project slot
 * PrjId. Each activation rebuilds that copy and fills three lists of project, PU and system
 * variables, filtered by TypeFilter. Picking a name and pressing edit loads its type, array size,
 * initial value and remark into the fields. Store replaces or creates the definition, delete marks
 * it invalid, and save writes the copy to the file with a backup. Modified records changes made by
 * store or delete until a successful save, and the close path asks about them.
 */
#include "s_vedit.h"

#include "builders.h"
#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_seltyp.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxexec.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

TformVEdit *formVEdit = nullptr;

namespace {

const int kHelpContext = 36;
// The type combo holds type names 0 to 13, so a combo index is both passed and read back as a data
// type id.
const int kTypeNames = 14;
const int kDefaultType = 5;
// Scope bits of the second and third lists; the first list uses 0.
const uint32_t kScopeLocal = 0x80000000u;
const uint32_t kScopeSystem = 0x40000000u;

struct FilterRow {
    int filter;
    const char *caption;
};
// FilterCaption looks these up to label the current type filter.
const FilterRow kFilterCaptions[] = {
    {vfInt8, "(8 bit整数)"}, {vfInt16, "(16 bit整数)"}, {vfInt32, "(32 bit整数)"}, {vfInt64, "(64 bit整数)"},
    {vfFloat, "(32 bit実数)"}, {vfDouble, "(64 bit実数)"}, {vfInteger, "(整数)"}, {vfReal, "(実数)"},
    {vfString, "(文字列)"}, {vfNumeric, "(数値)"}, {vfStrList, "(文字列ﾘｽﾄ)"}, {vfAll, "(全ﾀｲﾌﾟ)"},
};

// Selects the line that reads name exactly; false when none does.
bool SelectName(QListWidget *list, const std::string &name) {
    // Item text is converted back with ToSjis so it compares byte for byte with name.
    for (int i = 0; i < list->count(); i++)
        if (ToSjis(list->item(i)->text()) == name) {
            list->setCurrentRow(i);
            return true;
        }
    return false;
}

}  // namespace

const char *TformVEdit::FilterCaption(int filter) {
    for (const FilterRow &r : kFilterCaptions)
        if (r.filter == filter)
            return r.caption;
    // A filter with no row gets an empty caption, which leaves the label blank.
    return "";
}

TformVEdit::TformVEdit() {
    SetCaption("変数定義ファイルの編集");
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);

    QHBoxLayout *lists = new QHBoxLayout;
    auto group = [&](QGroupBox *&g, QListWidget *&lb, const char *caption) {
        g = new QGroupBox(FromSjis(caption), body);
        QVBoxLayout *gl = new QVBoxLayout(g);
        lb = new QListWidget(g);
        gl->addWidget(lb);
        lists->addWidget(g);
    };
    group(GRB1, LB1, "ﾌﾟﾛｼﾞｪｸﾄ内変数");
    group(GRB2, LB2, "PU内変数");
    group(GRB3, LB3, "ｼｽﾃﾑ変数");
    v->addLayout(lists, 1);

    QHBoxLayout *typeRow = new QHBoxLayout;
    BTN_type = MakeButton(body, "表示ﾀｲﾌﾟ選択");
    LAB_type = new QLabel(FromSjis("(全ﾀｲﾌﾟ)"), body);
    typeRow->addWidget(BTN_type);
    typeRow->addWidget(LAB_type, 1);
    v->addLayout(typeRow);

    QGridLayout *g = new QGridLayout;
    auto label = [body](const char *t) { return new QLabel(FromSjis(t), body); };
    EDT_name = new QLineEdit(body);
    CB_type = new QComboBox(body);
    EDT_size = new QLineEdit(body);
    EDT_value = new QLineEdit(body);
    EDT_remark = new QLineEdit(body);
    g->addWidget(label("変数名"), 0, 0);
    g->addWidget(EDT_name, 0, 1);
    g->addWidget(label("ﾀｲﾌﾟ"), 0, 2);
    g->addWidget(CB_type, 0, 3);
    g->addWidget(label("配列ｻｲｽﾞ"), 0, 4);
    g->addWidget(EDT_size, 0, 5);
    g->addWidget(label("初期値"), 1, 0);
    g->addWidget(EDT_value, 1, 1, 1, 5);
    g->addWidget(label("注釈"), 2, 0);
    g->addWidget(EDT_remark, 2, 1, 1, 5);
    v->addLayout(g);

    QHBoxLayout *buttons = new QHBoxLayout;
    auto button = [&](QPushButton *&b, const char *t) {
        b = MakeButton(body, t);
        buttons->addWidget(b);
    };
    button(BTN_edit, "編集");
    button(BTN_set, "格納");
    button(BTN_del, "削除");
    button(BTN_reset, "ﾘｾｯﾄ");
    buttons->addStretch(1);
    button(BTN_save, "ﾌｧｲﾙ保存");
    button(BTN_help, "ﾍﾙﾌﾟ");
    button(BTN_cancel, "閉じる");
    v->addLayout(buttons);
    resize(640, 480);

    for (int i = 0; i < kTypeNames; i++)
        CB_type->addItem(FromSjis(API_get_dt_name(i)));
    // Starts on kDefaultType, the same index that reset and each activation restore.
    CB_type->setCurrentIndex(kDefaultType);

    for (QListWidget *lb : {LB1, LB2, LB3}) {
        // A click clears the other two lists, so selected() finds at most one selection; a double
        // click also loads the line as edit does.
        connect(lb, &QListWidget::itemClicked, this, [this, lb] { only(lb); });
        connect(lb, &QListWidget::itemDoubleClicked, this, [this, lb] {
            only(lb);
            BTN_editClick();
        });
    }
    connect(BTN_edit, &QPushButton::clicked, this, &TformVEdit::BTN_editClick);
    connect(BTN_set, &QPushButton::clicked, this, &TformVEdit::BTN_setClick);
    connect(BTN_del, &QPushButton::clicked, this, &TformVEdit::BTN_delClick);
    connect(BTN_reset, &QPushButton::clicked, this, &TformVEdit::BTN_resetClick);
    connect(BTN_type, &QPushButton::clicked, this, &TformVEdit::BTN_typeClick);
    connect(BTN_save, &QPushButton::clicked, this, &TformVEdit::BTN_saveClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformVEdit::BTN_helpClick);
    connect(BTN_cancel, &QPushButton::clicked, this, [this] { close(); });
}

void TformVEdit::only(QListWidget *keep) {
    for (QListWidget *lb : {LB1, LB2, LB3})
        if (lb != keep) {
            lb->clearSelection();
            // The current row is dropped along with the selection; only(nullptr) clears all three
            // lists.
            lb->setCurrentRow(-1);
        }
}

// Scans LB1, LB2 and LB3 in order and returns the first current item that is also selected; list
// receives that widget, or nullptr with an empty result.
std::string TformVEdit::selected(QListWidget **list) const {
    for (QListWidget *lb : {LB1, LB2, LB3}) {
        QListWidgetItem *it = lb->currentItem();
        if (it && it->isSelected()) {
            if (list)
                *list = lb;
            return ToSjis(it->text());
        }
    }
    if (list)
        *list = nullptr;
    return std::string();
}

void TformVEdit::FillLists() {
    struct {
        QListWidget *lb;
        uint32_t bits;
    } rows[] = {{LB1, 0}, {LB2, kScopeLocal}, {LB3, kScopeSystem}};
    for (auto &r : rows) {
        std::vector<std::string> names;
        // Names longer than two bytes that start with K_ are left out: K_A is dropped, while K_
        // alone and KA stay.
        for (std::string &n : VarNames(PrjId, PuNo, TypeFilter, (int)r.bits))
            if (!(n.size() > 2 && n.compare(0, 2, "K_") == 0))
                names.push_back(n);
        FillControlFromList(TListTarget(r.lb), names, 1);
    }
}

void TformVEdit::BTN_editClick() {
    std::string name = selected();
    if (name.empty()) {
        MessageBoxSjis(this, "変数を選択してください。", nullptr, mbOK, miNone);
        return;
    }
    EDT_name->setText(FromSjis(name));
    // API_get_var_info fills the view at the VAR_VIEW_ offsets; on a non-zero return every field
    // but the name keeps its old content.
    std::vector<char> view(VAR_VIEW_SIZE, 0);
    if (API_get_var_info(PrjId, PuNo, name.c_str(), view.data()) != 0)
        return;
    EDT_remark->setText(FromSjis(view.data() + VAR_VIEW_CAPTION));
    // The data type name stored in the view is turned back into an id, which is also the combo
    // index.
    CB_type->setCurrentIndex(API_get_data_type_id(view.data() + VAR_VIEW_DTYPE));
    EDT_size->setText(FromSjis(view.data() + VAR_VIEW_COUNT));
    EDT_value->setText(FromSjis(view.data() + VAR_VIEW_VALUE));
}

void TformVEdit::BTN_setClick() {
    std::string name = TrimBlanks(EditText(EDT_name));
    if (name.empty()) {
        MessageBoxSjis(this, "変数名を設定してください。", nullptr, mbOK, miNone);
        return;
    }
    std::string size = TrimBlanks(EditText(EDT_size));
    if (size.empty()) {
        MessageBoxSjis(this, "配列ｻｲｽﾞを設定してください。", nullptr, mbOK, miNone);
        return;
    }
    // A definition being replaced is kept aside; when the new one cannot be
    // made the old one is made again, so a failed store loses nothing.
    bool had = API_get_var_id(PrjId, PuNo, name.c_str()) != -1;
    std::vector<char> old(VAR_VIEW_SIZE, 0);
    // A definition that exists but cannot be read is treated as absent, so it is neither deleted
    // nor restored.
    if (had && API_get_var_info(PrjId, PuNo, name.c_str(), old.data()) != 0)
        had = false;
    if (had)
        API_delete_a_var(PrjId, name.c_str());
    // atoi takes the size's leading digits; the value and remark are passed as typed, untrimmed.
    int rc = API_make_new_var(PrjId, name.c_str(), CB_type->currentIndex(), atoi(size.c_str()),
                              EditText(EDT_value).c_str(), EditText(EDT_remark).c_str());
    if (rc != 0) {
        if (had)
            API_make_new_var(PrjId, name.c_str(), API_get_data_type_id(old.data() + VAR_VIEW_DTYPE),
                             atoi(old.data() + VAR_VIEW_COUNT), old.data() + VAR_VIEW_VALUE,
                             old.data() + VAR_VIEW_CAPTION);
        std::string msg = name + " を格納できませんでした。";
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miNone);
        // The lists are refilled even on failure, because the delete and any restore may have
        // changed them.
        FillLists();
        return;
    }
    Modified = true;
    FillLists();
    // After a store the name is selected in the first list that shows it under the current filter;
    // if the filter hides it, nothing is selected here.
    for (QListWidget *lb : {LB1, LB2, LB3})
        if (SelectName(lb, name)) {
            only(lb);
            break;
        }
}

void TformVEdit::BTN_delClick() {
    QListWidget *from = nullptr;
    std::string name = selected(&from);
    if (name.empty()) {
        MessageBoxSjis(this, "変数を選択してください。", nullptr, mbOK, miNone);
        return;
    }
    // from is set whenever the name is non-empty, and its row is read before the refill so the
    // same position can be selected again.
    int row = from->currentRow();
    std::string ask = "ほんとに " + name + " を削除しますか?";
    if (MessageBoxSjis(this, ask.c_str(), nullptr, mbYesNo, miQuestion) == mrNo)
        return;
    // Deletion goes through API_make_var_invalid, while store uses API_delete_a_var for a
    // definition it replaces.
    API_make_var_invalid(PrjId, name.c_str());
    Modified = true;
    FillLists();
    if (from->count() > 0) {
        // Worked example: deleting row 4 of five lines leaves four, so row 4 is out of range and
        // row 3, the new last line, is selected.
        from->setCurrentRow(row < from->count() ? row : from->count() - 1);
        only(from);
    }
}

void TformVEdit::BTN_resetClick() {
    EDT_name->clear();
    EDT_remark->clear();
    EDT_size->setText("1");
    EDT_value->setText("0");
    CB_type->setCurrentIndex(kDefaultType);
}

void TformVEdit::BTN_typeClick() {
    // The chosen filter lasts until the next activation resets it to kAllTypes.
    TypeFilter = ChooseTypeBeside(this, TypeFilter);
    FillLists();
    LAB_type->setText(FromSjis(FilterCaption(TypeFilter)));
}

std::string TformVEdit::DefinitionFile() const {
    std::string name = formInfo && !formInfo->VariableFile.empty() ? formInfo->VariableFile : "variable.txt";
    // Without formMain the bare or configured name is returned unresolved.
    return formMain ? AbsoluteFileName(formMain->HomeDir, name) : name;
}

void TformVEdit::BTN_saveClick() {
    // The file of the home folder by its full name: the current folder
    // stays where the opened projects put it.
    std::string file = DefinitionFile();
    // The previous file is kept under the name WithExtension gives it with the .prv extension.
    std::string backup = WithExtension(file, ".prv");
    if (MessageBoxSjis(this, "ほんとに変数定義ﾌｧｲﾙを書き換えますか?", nullptr, mbYesNo, miQuestion) == mrNo)
        return;
    if (API_save_var_def_file(PrjId, file.c_str(), backup.c_str()) != 0) {
        MessageBoxSjis(this, "!! 更新できませんでした。", nullptr, mbOK, miNone);
        return;
    }
    // Cleared only after the save call returns 0, which is exactly what the close path's saver
    // checks.
    Modified = false;
    std::string msg = "変数定義ﾌｧｲﾙ" + file + " を更新しました。\n" +
                      "更新した変数を使用するためには TALVEX.EXEを再起動してください。\n" +
                      "古いﾌｧｲﾙは " + backup + " にﾊﾞｯｸｱｯﾌﾟされています。";
    MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miNone);
}

void TformVEdit::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformVEdit::FormActivate() {
    if (!OpenOnce())
        return;
    // Each activation that OpenOnce lets through resets the filter, the fields and Modified,
    // discarding unsaved state from an earlier opening.
    TypeFilter = kAllTypes;
    Modified = false;
    EDT_name->clear();
    EDT_remark->clear();
    EDT_value->setText("0");
    EDT_size->setText("1");
    CB_type->setCurrentIndex(kDefaultType);
    LAB_type->setText(FromSjis(FilterCaption(kAllTypes)));
    // A copy of the definitions read at start-up; a second opening in the
    // same run starts from that copy again.
    API_free_project(PrjId);
    API_allocate_prj_blk(PrjId);
    API_copy_prj_var(PrjId);
    API_copy_local_var(PrjId, PuNo);
    FillLists();
    // Starts with no list selected, so edit and delete ask for a selection first.
    only(nullptr);
}

bool TformVEdit::CloseQuery() {
    // With changes pending, AskToSave gets a saver that reports success as Modified being false
    // after BTN_saveClick; ClosingGoesOn turns the answer into whether closing proceeds.
    return !Modified || ClosingGoesOn(AskToSave(this, "変数定義が変更されています。ﾌｧｲﾙに保存しますか？", [this] {
                            BTN_saveClick();
                            return !Modified;
                        }));
}

void TformVEdit::FormClose(TCloseAction &Action) {
    if (!CloseQuery()) {
        // caNone keeps the window open when closing was refused.
        Action = caNone;
        return;
    }
    ClosedNow();
    // caHide only hides the form, so formVEdit stays usable for the next opening.
    Action = caHide;
}

// The variable definition editor: edits a copy of the variables read at
// start-up (project 10) and writes them back as the definition file, the old
// file kept as a backup.
//
// "表示ﾀｲﾌﾟ選択" filters its three lists by the data type chosen beside it. A
// store that the core refuses puts the old definition back. "ﾌｧｲﾙ保存" writes
// the definition file of the home folder (the old one kept as ".prv")
// without changing the current folder.
#ifndef S_VEDIT_H
#define S_VEDIT_H

#include "formbase.h"
#include "s_seltyp.h"

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TformVEdit : public TformBase {
    Q_OBJECT
public:
    static const int kPrjId = 10;
    static const int kAllTypes = vfAll;

    TformVEdit();

    int PrjId = kPrjId;
    int PuNo = 0;
    int TypeFilter = kAllTypes;
    // A store or a delete not yet written to the file: closing asks
    // whether to save.
    bool Modified = false;

    QGroupBox *GRB1, *GRB2, *GRB3;
    QListWidget *LB1, *LB2, *LB3;
    QLineEdit *EDT_name, *EDT_size, *EDT_value, *EDT_remark;
    QComboBox *CB_type;
    QLabel *LAB_type;
    QPushButton *BTN_edit, *BTN_set, *BTN_del, *BTN_reset, *BTN_type, *BTN_save, *BTN_cancel, *BTN_help;

    void BTN_editClick();
    void BTN_setClick();
    void BTN_delClick();
    void BTN_resetClick();
    void BTN_typeClick();
    // Asks, then writes the file; Modified cleared when written.
    void BTN_saveClick();
    // Changes not yet written ask whether to save them: Yes saves as
    // ﾌｧｲﾙ保存 does, with its own question.
    bool CloseQuery() override;
    void BTN_helpClick();
    // Fills the three lists from project 10.
    void FillLists();
    // The caption of a type filter ("(全ﾀｲﾌﾟ)" for 100; empty when unknown).
    static const char *FilterCaption(int filter);
    // The definition file in the home folder, and its backup name.
    std::string DefinitionFile() const;

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;

private:
    // The selected name and the list it is in; empty and null without one.
    std::string selected(QListWidget **list = nullptr) const;
    void only(QListWidget *keep);
};

extern TformVEdit *formVEdit;

#endif

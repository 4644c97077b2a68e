// The variable pickers: one name (TformVarSet, here) or a comma-separated
// list (TformVarList, s_varlst), both over the four variable lists that the
// expression builder shows too (TVarLists).
#ifndef S_VARSET_H
#define S_VARSET_H

#include "s_pick.h"
#include "s_seltyp.h"

#include <optional>
#include <string>

class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// Scope bits of the four lists: project, PU, system, message-item.
extern const int kVarListScopes[4];

// The four variable lists of a form; the system and message-item lists
// share one place, CB1 choosing which is shown.
class TVarLists {
public:
    // Builds the groups (captions in list order), the combo box and the
    // lists with their hint into layout.
    void Build(QWidget *parent, QBoxLayout *layout, const char *const captions[4], const char *list_hint);
    // Fills all four with the filter code.
    void Fill(int prj, int pu, int filter);
    // Shows the system group for CB1 index 0, the message-item group for 1.
    void ShowByCombo();
    // Deselects every list but keep.
    void DeselectOthers(int keep);
    // The selected line of list i, without blanks around it; empty when
    // none.
    std::string Selected(int i) const;
    // 2 or 3: the one of the shared place that CB1 shows.
    int SharedShown() const;

    QGroupBox *GRB[4];
    QListWidget *LB[4];
    QComboBox *CB1;
};

class TformVarPicker : public TformPicker {
    Q_OBJECT
public:
    TformVarPicker(const char *caption, int place_mode);

    TVarLists Lists;
    QLineEdit *ED_var;
    QPushButton *BTN_ok, *BTN_cancel, *BTN_type;
    QListWidget *&LB1 = Lists.LB[0];
    QListWidget *&LB2 = Lists.LB[1];
    QListWidget *&LB3 = Lists.LB[2];
    QListWidget *&LB4 = Lists.LB[3];
    QComboBox *&CB1 = Lists.CB1;

    // Filter code of the lists at every opening.
    int Filter = vfAll;

    void BTN_typeClick();
    void CB1Change();
    void ShowVarInfo(const std::string &name);

protected:
    virtual void ListClick(int i) = 0;
    virtual void ListDblClick(int i) = 0;
    // The window's size and the lists', scope and type buttons' handlers.
    void WireLists();
    // The line clicked in list i (for LB3/LB4: the one CB1 shows), others
    // deselected.
    std::string TakeClick(int i);
    void FillLists(int filter) { Lists.Fill(ProjectId, PuNo, filter); }
    QBoxLayout *body_layout_;
    QWidget *body_;
    int place_mode_;
};

class TformVarSet : public TformVarPicker {
    Q_OBJECT
public:
    TformVarSet();
    static const int kNameBuffer = 93;
    static const int kOpenChars = 65;

    void SetParam(int prj, int pu, const char *name, int filter);
    // -1 cancelled (buf untouched); 0 with the name copied into buf.
    int GetResult(char *buf, size_t size) const;

    void ListClick(int i) override;
    void ListDblClick(int i) override;
    void BTN_okClick();
    void BTN_cancelClick();

    std::string Name;

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformVarSet *formVarSet;

// One opening of the variable picker.
struct VarPick {
    int prj = 0;
    int pu = 0;
    std::string name;  // the name it opens with
    TVarFilter filter = vfAll;
};
// Shows the picker modally: the confirmed name, nothing when cancelled.
std::optional<std::string> ChooseVariable(const VarPick &pick);

#endif

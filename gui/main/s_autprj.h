// The wizard's names and options dialog for an automatic project: project
// and program names, default channel and side, what the generated
// programs ask at run time; the last choices are kept in "a_opt.opt".
#ifndef S_AUTPRJ_H
#define S_AUTPRJ_H

#include "formbase.h"

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class TRadioGroup;

class TformAutoPrj : public TformBase {
    Q_OBJECT
public:
    TformAutoPrj();

    QLineEdit *EDT_prj, *EDT_main, *EDT_recv;
    QComboBox *ComboBox1, *ComboBox2;
    TRadioGroup *RadioGroup1, *RadioGroup2, *RadioGroup3, *RadioGroup4;
    QPushButton *BTN_ck, *BTN_ref, *BTN_ok, *BTN_run, *BTN_cancel;

    std::string PrjName, Filter, Folder, MainName, RecvName;
    int TargetSide = 2, RunSide = 0;
    // -1 cancelled, 0 edit, 1 run at once.
    int Result = -1;

    void SetParam(const std::string &project, const std::string &filter, const std::string &recv,
                  const std::string &main, int report_name, int channel_query, int report_write, int target_side,
                  const std::string &folder);
    // The result; the outs are written only for 0 and 1 (channel 1-8).
    int GetResult(std::string &project, std::string &folder, int &report_name, int &channel_query,
                  int &report_write, int &target_side, int &run_side, int &channel, std::string &recv,
                  std::string &main) const;
    void LoadOptions();
    void SaveOptions();
    // 0 when the names and sides may be used; else shows why, -1.
    int CheckInput();
    void BTN_okClick();
    void BTN_runClick();
    void BTN_cancelClick();
    void BTN_refClick();
    void BTN_ckClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;

private:
    void finish(int result);
};

extern TformAutoPrj *formAutoPrj;

#endif

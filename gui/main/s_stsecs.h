// The SECS-I parameter dialog: shows the driver's record of a SECS-I
// channel and stores the edited values. TformChgSECS is its change twin.
#ifndef S_STSECS_H
#define S_STSECS_H

#include "s_chparam.h"

class QGroupBox;
class TUpDown;

class TformSetSECS : public TformChParam {
    Q_OBJECT
public:
    TformSetSECS();

    // A change dialog's mode (0 master, 1 slave), set by its opener.
    int Mode = 0;

    QGroupBox *GroupBox1;
    QComboBox *ComboBox_MS, *ComboBox_port, *ComboBox_BAUD;
    QLineEdit *Edit_DVID, *Edit_T1, *Edit_T2, *Edit_T3, *Edit_T4, *Edit_Retry;
    QComboBox *CB_dvidck, *CB_s9f1, *CB_S9F9, *CB_dblck, *CB_s9f0;
    TUpDown *UpDown1, *UpDown2, *UpDown3, *UpDown4, *UpDown5, *UpDown6;

    void BTN_SetClick() override;

protected:
    explicit TformSetSECS(bool change);
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;

private:
    void build();
    void fillFromRecord();
    void fillDefaults();
};

extern TformSetSECS *formSetSECS;

#endif

// The HSMS parameter dialog: shows the driver's record of an HSMS channel
// and stores the edited values. TformChgHSMS is its change twin.
#ifndef S_STHSMS_H
#define S_STHSMS_H

#include "s_chparam.h"

#include <QSize>

class QGroupBox;
class QLabel;
class TUpDown;

class TformSetHSMS : public TformChParam {
    Q_OBJECT
public:
    TformSetHSMS();

    // Working copies: mode (byte 2) and flags (byte 91); a change dialog's
    // opener sets them.
    int Mode = CH_HSMS_PASSIVE;
    int Flags = 0;

    QGroupBox *GroupBox1;
    QLineEdit *Edit_Mode, *Edit_Port, *Edit_Host, *Edit_IP, *Edit_T3, *Edit_DVID, *Edit_T5, *Edit_T6, *Edit_T7,
        *Edit_T8, *Edit_LinkTest;
    QLabel *Label_Host, *Label_IP, *Label_msg;
    QComboBox *CB_dvidck, *CB_s9f1, *CB_s9f9, *CB_dblck, *CB_s9f0, *CB_msg;
    TUpDown *UpDown1, *UpDown2, *UpDown3, *UpDown4, *UpDown5, *UpDown6, *UpDown8;

    void BTN_SetClick() override;

protected:
    explicit TformSetHSMS(bool change);
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;

private:
    void build();
    void showRows();
    QSize size_;
};

extern TformSetHSMS *formSetHSMS;

#endif

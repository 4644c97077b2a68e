// The string input: one line of text with its running length in bytes,
// optionally handing over to the variable picker or filling the text from
// a file dialog.
#ifndef S_STRIN_H
#define S_STRIN_H

#include "s_pick.h"

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TformStrIn : public TformPicker {
    Q_OBJECT
public:
    TformStrIn();
    QGroupBox *GroupBox1;
    QLineEdit *EDT_str;
    QLabel *labLen;
    QPushButton *BTN_ok, *BTN_cancel, *BTN_varset, *BTN_file;
    QTimer *Timer1;

    std::string Text;
    std::string Title;
    std::string FileFilter;
    bool ShowVarButton = false;
    bool ShowFileButton = false;

    void SetParam(int prj, int pu, const char *text);
    void SetTitle(const char *title) { Title = title ? title : ""; }
    // -1 cancelled; 0 with the text copied whole.
    int GetResult(std::string &text) const;
    // The same into a fixed buffer, cut to its size.
    int GetResult(char *buf, size_t size) const;

    void ShowLength();
    void BTN_okClick();
    void BTN_cancelClick();
    void BTN_varsetClick();
    void BTN_fileClick();

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    std::string saved_caption_;
};

extern TformStrIn *formStrIn;

#endif

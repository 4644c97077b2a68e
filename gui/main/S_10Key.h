// The keypads of a program unit's input request (kind 1): the decimal
// keypad Tform10Key and, in S_ANKey, the alphanumeric TformANKey. One
// family: TformKeypad holds the protocol, a KeypadKind row the differences.
#ifndef S_10KEY_H
#define S_10KEY_H

#include "s_manif.h"

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

struct KeypadKind {
    const char *caption;       // window caption before the request
    const char *keys;          // grid characters, row by row
    int cols, rows;
    const char *cell;          // cell format of a character
    int cell_width, cell_height;
    const char *accepted;      // characters accepted at closing; null: any
    const char *error_prefix;  // box text before the refused text
    bool del_key;              // BTN_Del
    bool top_below_main;       // Top := GetWindowTop
};

class TformKeypad : public TformRequestDialog {
    Q_OBJECT
public:
    // The entered text holds at most this many characters.
    static constexpr int kMaxChars = 20000;

    explicit TformKeypad(const KeypadKind &kind);

    std::string InitialText;
    std::string Result;
    std::string ErrorPrefix;
    // Characters in front of the caret.
    int CaretPos = 0;

    QGroupBox *GroupBox1;
    QLineEdit *Edit1;
    QLabel *Label1;
    QTableWidget *StringGrid1;
    QPushButton *BTN_OK, *BTN_Cancel, *BTN_BS, *BTN_CLR, *BTN_Del = nullptr;

    // A click on the grid cell (row, col).
    void StringGrid1Click(int row, int col);
    void BTN_OKClick();
    void BTN_CancelClick();
    void BTN_BSClick();
    void BTN_CLRClick();
    void BTN_DelClick();
    void Edit1Change();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void SetupRequest() override;
    // A withdrawn request closes the keypad as Cancel does.
    void CancelRequest() override { BTN_CancelClick(); }

private:
    void afterButton();
    const KeypadKind &kind_;
};

class Tform10Key : public TformKeypad {
    Q_OBJECT
public:
    Tform10Key();
};

#endif

// The string input: one line of text with its running length in bytes,
// optionally handing over to the variable picker or filling the text from a
// file dialog. The text is counted in Shift-JIS bytes; the file button keeps
// the text when the stored path would pass 255 bytes (a log line says so).
#ifndef S_STRIN_H
#define S_STRIN_H

#include "dialogs.h"
#include "s_pick.h"

#include <optional>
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
    OpenKind FileKind = OpenKind::Existing;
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

// One opening of the string input.
struct StringInput {
    int prj = 0;
    int pu = 0;
    std::string text;  // the text it opens with
    // Caption of the text's group; nothing: the one the last opening had.
    std::optional<std::string> title = std::string();
    // "変数選択へ": the chosen variable goes into target, and the input
    // answers nothing.
    bool var_button = false;
    // "ﾌｧｲﾙ参照": a file dialog with file_filter fills the text; a name
    // that does not exist yet is taken when file_kind says so.
    bool file_button = false;
    std::string file_filter;
    OpenKind file_kind = OpenKind::Existing;
    PropTarget target;
};
// Shows the string input modally: the confirmed text, nothing when
// cancelled.
std::optional<std::string> EnterString(const StringInput &input);

#endif

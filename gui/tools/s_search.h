// The cell search of a scenario test window, with the last ten words. The
// words are kept in "src.his" and the window's place in "src.cnf" in the
// home folder; a match begins on a whole Shift-JIS character (SjisFind).
// The window is owned by its scenario window (SetOwner: above it whatever
// is clicked there), closes with it, and stays on top in either form
// style; single fixed border, client 453 x 36, at top 0 and left 500
// unless "src.cnf" holds a place.
#ifndef S_SEARCH_H
#define S_SEARCH_H

#include "formbase.h"

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class TformSearch : public TformBase {
    Q_OBJECT
public:
    static const int kWords = 10;

    TformSearch();

    int PrjId = 0;
    std::string Words[kWords];
    std::string HistPath, PosPath;
    int LastCol = -1, LastRow = -1;

    QLabel *Label1;
    QComboBox *cbTxt;
    QPushButton *btnGo;

    void btnGoClick();
    // The word list with word searched last.
    void AddWord(const std::string &word);
    void FillWordBox();
    void LoadPosition();
    void SavePosition();
    void LoadWords();
    void SaveWords();

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
};

#endif

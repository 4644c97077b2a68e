// The command palette of one chapter: a tree of the chapter's sections and
// commands; clicking a command sets it in the property editor with its
// default values, ready to be inserted into a program.
//
// Opened from the main window's chapter tabs through
// TformInfo::CmdTreeFactory, one per chapter and one visible at a time (the
// others hidden), at the left below the main window's bar, or below the
// configuration window while that is open.
#ifndef S_CMDTRE_H
#define S_CMDTRE_H

#include "s_info.h"

#include <QIcon>

class QTreeWidget;

class TformCmdTree : public TformChapter {
    Q_OBJECT
public:
    TformCmdTree();

    void SetChapter(int chapter) override { chapter_ = chapter; }
    int Chapter() const { return chapter_; }
    void AfterShow() override {}

    QTreeWidget *treeview;
    // Node images: 1 a command, 2 a picked command (its selected image).
    QIcon ImageList1[3];

    void treeviewClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void build();
    int chapter_ = 0;
};

#endif

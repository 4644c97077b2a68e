/*
 * Runs the auto-start registration window over a list that the core holds. The first activation
 * loads the core's list from the list file, and Fill copies it into the grid. Each add, delete or
 * switch changes the core entry and then writes the file through save(). When that write fails,
 * the core's list is read back from the file and the grid is refilled from it. Starting a project
 * goes through RunRegisteredProject, which gets a free project id, opens a run panel through the
 * main window, sends it the setup message and then runs it. Grid row r shows core entry r - 1.
 */
#include "s_regaut.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_reglib.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TformRegAuto *formRegAuto = nullptr;

namespace {

const int kHelpContext = 52;
const char *kOn = "ON";
const char *kOff = "OFF";

// The info window's list file name when that window exists, otherwise "autoprj.prl", passed
// through HomeFile.
std::string listFile() { return HomeFile(formInfo ? formInfo->AutoPrjFile : "autoprj.prl"); }

}  // namespace

TformRegAuto::TformRegAuto() {
    SetCaption("開始プロジェクトの登録と実行");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    SG1 = new QTableWidget(body);
    static const char *const heads[3] = {"番号", " ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ名", "開始(ON/OFF)"};
    static const int widths[3] = {30, 270, 96};
    SetupListGrid(SG1, heads, widths);
    SG1->setToolTip(FromSjis("ON/OFFはﾀﾞﾌﾞﾙｸﾘｯｸで切替できます。"));
    SG1->setStatusTip(SG1->toolTip());
    v->addWidget(SG1, 1);
    AddButtonRow(v, body,
                 {{&BTN_reg, "追加"}, {&BTN_del, "削除"}, {&BTN_auto, "ON/OFF"}, {&BTN_exec, "実行"},
                  {&BTN_allrun, "全実行"}, {&BTN_edit, "編集"}, {&BTN_cancel, "閉じる"}, {&BTN_help, "ﾍﾙﾌﾟ"}},
                 raLeft);
    setCentralWidget(body);
    resize(560, 300);

    connect(BTN_reg, &QPushButton::clicked, this, &TformRegAuto::BTN_regClick);
    connect(BTN_del, &QPushButton::clicked, this, &TformRegAuto::BTN_delClick);
    connect(BTN_auto, &QPushButton::clicked, this, &TformRegAuto::BTN_autoClick);
    connect(BTN_exec, &QPushButton::clicked, this, &TformRegAuto::BTN_execClick);
    connect(BTN_allrun, &QPushButton::clicked, this, &TformRegAuto::BTN_allrunClick);
    connect(BTN_edit, &QPushButton::clicked, this, &TformRegAuto::BTN_editClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformRegAuto::BTN_cancelClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformRegAuto::BTN_helpClick);
    connect(SG1, &QTableWidget::cellDoubleClicked, this, [this] { SG1DblClick(); });
}

void TformRegAuto::FormCreate() {
    // The width is fixed at the designed width, or wider when the layout's minimum needs more. The
    // margin is measured once the layout exists, and Fill uses it.
    setFixedWidth(std::max(width(), minimumSizeHint().width()));
    margin_ = ListWindowMargin(this, SG1);
    SetTop(GetWindowTop());
}

// Edit stays disabled while the main window shows the project configuration window.
void TformRegAuto::applyEditRule() { BTN_edit->setEnabled(!(formMain && formMain->PrjConfShown)); }

void TformRegAuto::FormActivate() {
    // Only the first activation after opening loads the list. A later activation only reapplies
    // the edit rule, because the configuration window may have opened or closed in between.
    if (!OpenOnce()) {
        applyEditRule();
        return;
    }
    if (formMain) {
        formMain->SetProjectListMenuEnabled(false);
        formMain->SetAutoListMenuEnabled(false);
    }
    for (QPushButton *b : {BTN_del, BTN_reg, BTN_edit})
        b->show();
    applyEditRule();
    // A list file that cannot be read is said as it is read, and left alone.
    MayWriteOwnFile(this, listFile());
    // The core's list must be loaded before Fill, because Fill reads the entries from the core and
    // not from the file.
    API_load_prj_auto(listFile().c_str());
    Fill(1);
}

void TformRegAuto::FormClose(TCloseAction &) {
    ClosedNow();
    if (formMain)
        formMain->SetProjectListMenuEnabled(true);
}

void TformRegAuto::Fill(int row) {
    // max is kGridRows - 1 = 20, so at most 20 entries are shown. The callback returns false at
    // the first index the core has no entry for.
    FillListGrid(SG1, kGridRows - 1, [](int i, std::string &file, std::string &setting) {
        char f[LIST_TEXT_OUT] = {}, s[LIST_TEXT_OUT] = {};
        if (API_get_prj_auto_info(i, f, s) != 0)
            return false;
        file = f;
        setting = s;
        return true;
    });
    FitListWindow(this, SG1, margin_);
    SelectGridRow(SG1, row);
}

bool TformRegAuto::save() { return SaveListFile(this, listFile(), API_save_prj_auto, API_load_prj_auto); }

void TformRegAuto::BTN_regClick() {
    std::string path;
    if (!OpenFileDialog(this, nullptr, "Project file name(*.prj)|*.PRJ", CurrentFolder(), path))
        return;
    // The picked path is first made absolute against the current folder and then stored relative
    // to the home folder.
    std::string rel = RelativeFileName(HomeFolder(), AbsoluteFileName(CurrentFolder(), path));
    // This is taken before registering. With 3 entries the table has 4 rows (3 plus the empty
    // row), GridRowCount is 5 and new_row is 4, which is where the new entry will appear.
    int new_row = GridRowCount(SG1) - 1;
    // A registration the core refuses returns before any file write, and the grid stays as it was.
    if (API_reg_prj_auto_info(rel.c_str(), kOff) != 0)
        return;
    // A failed write reloads the list from the file, so the new entry is gone and the current row
    // stays selected instead.
    if (!save())
        new_row = GridRow(SG1);
    Fill(new_row);
}

void TformRegAuto::BTN_delClick() {
    int row = GridRow(SG1);
    std::string file = GridCell(SG1, 1, row);
    // A row below 1 means no row is selected. An empty file cell is the trailing empty row.
    if (row < 1 || file.empty())
        return;
    if (!AskYesNo(this, (file + "削除してもよろしいですか？").c_str()))
        return;
    API_del_prj_auto_info(row - 1);
    save();
    // The same row number is selected again, which now shows the next entry or the empty row.
    Fill(row);
}

void TformRegAuto::BTN_autoClick() {
    int row = GridRow(SG1);
    if (row < 1 || GridCell(SG1, 1, row).empty())
        return;
    std::string now = GridCell(SG1, 2, row);
    // An empty setting or OFF becomes ON; any other text becomes OFF.
    const char *setting = now == kOff || now.empty() ? kOn : kOff;
    API_set_prj_auto_info(row - 1, setting);
    // When the write succeeds, only that one cell changes (table row row - 1). When it fails, Fill
    // shows the list as it was read back.
    if (save())
        SG1->item(row - 1, 2)->setText(FromSjis(setting));
    else
        Fill(row);
}

void TformRegAuto::SG1DblClick() { BTN_autoClick(); }

void TformRegAuto::BTN_execClick() {
    int row = GridRow(SG1);
    std::string file = GridCell(SG1, 1, row);
    if (row < 1 || file.empty())
        return;
    if (formInfo && formInfo->PanelCount() < TformInfo::kPanels)
        RunRegisteredProject(file);
    else
        ShowMessage("これ以上プロジェクトの実行はできません。");
}

void TformRegAuto::BTN_allrunClick() {
    std::vector<std::string> on;
    // Only grid rows 1 to 20 that are set ON and have a file name are collected.
    for (int row = 1; row < kGridRows; row++)
        if (GridCell(SG1, 2, row) == kOn && !GridCell(SG1, 1, row).empty())
            on.push_back(GridCell(SG1, 1, row));
    if (on.empty())
        return;
    int open = formInfo ? formInfo->PanelCount() : 0;
    // Either every ON project fits in the free panels or none is started. For example, 3 open
    // panels and 2 ON projects need kPanels to be at least 5.
    if (open + (int)on.size() > TformInfo::kPanels) {
        ShowMessage("全ﾌﾟﾛｼﾞｪｸﾄを実行させる空きがありません。");
        return;
    }
    for (size_t i = 0; i < on.size(); i++) {
        // The first project starts without asking. For each later one, Cancel stops the rest and
        // leaves the window open, and any answer other than Yes skips only that project.
        if (i > 0) {
            std::string q = "*** ﾌﾟﾛｼﾞｪｸﾄ " + on[i] + " を開始しますか？" + "\n" +
                            "  前の開始操作が終了してから \"はい(Y)\" をｸﾘｯｸしてください。";
            int answer = MessageBoxSjis(this, q.c_str(), nullptr, mbYesNoCancel, miQuestion);
            if (answer == mrCancel)
                return;
            if (answer != mrYes)
                continue;
        }
        RunRegisteredProject(on[i]);
    }
    close();
}

void TformRegAuto::BTN_editClick() {
    int row = GridRow(SG1);
    std::string file = GridCell(SG1, 1, row);
    if (row < 1 || file.empty() || !formMain)
        return;
    // Edit is disabled at once so a second click cannot open another edit. The next activation
    // sets it again through applyEditRule.
    BTN_edit->setEnabled(false);
    formMain->OpenEditProject(AbsoluteFileName(HomeFolder(), file));
}

void TformRegAuto::BTN_cancelClick() { close(); }

void TformRegAuto::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformRegAuto::keyPressEvent(QKeyEvent *event) {
    if (!OpenHelpOnF1(event, kHelpContext))
        TformBase::keyPressEvent(event);
}

int TformRegAuto::RunRegisteredProject(const std::string &file) {
    // The home folder is current only while the free id is asked for and the path is resolved. The
    // caller's folder is restored before the panel opens.
    std::string saved = CurrentFolder();
    std::string home = HomeFolder();
    plat_set_current_folder(home.c_str());
    // A program unit may have taken the last free id meanwhile.
    int prj = API_get_free_prj_id();
    std::string full = AbsoluteFileName(home, file);
    plat_set_current_folder(saved.c_str());
    // The QPointer becomes null if the panel is deleted. It starts null when no id was free, when
    // no main window exists, or when OpenRunPanel gave none.
    QPointer<TformSlotted> panel = prj >= 0 && formMain ? formMain->OpenRunPanel(prj, full) : nullptr;
    if (!panel) {
        ShowMessage("! No more project can open");
        return -1;
    }
    // The panel receives its project id as the setup message's wparam before it is asked to run.
    plat_send(panel->Handle(), WM_FORM_SETUP, (tvx_wparam)prj, 0);
    formMain->AddRunHistory(full);
    // A panel that could not load its project may be gone already.
    if (panel)
        panel->menuRunClick();
    return 0;
}

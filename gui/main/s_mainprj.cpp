// The main window's menus: opening projects to run and to edit, creating
// projects, the recent-file histories and the easy menu.
#include "s_main.h"

#include "dialogs.h"
#include "guimsg.h"
#include "s_about.h"
#include "s_hist.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_selmet.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_prconf.h"
#include "s_report.h"
#include "s_start.h"
#include "sjis.h"
#include "waitcursor.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <cstring>

namespace {

const char *kNoMoreProject = "! No more project can open";
const char *kProjectFilter = "Project file name(*.prj)|*.PRJ";

// Reads a history file: line 1 the folder, then up to 16 paths. One that
// cannot be read is said and left alone (addHistory writes nothing to it).
int loadHistory(QWidget *owner, const std::string &file, std::string *entries, std::string &folder) {
    for (int i = 0; i < TformMain::kHist; i++)
        entries[i].clear();
    std::vector<std::string> lines;
    if (ReadOwnFile(owner, file, lines, TformMain::kHist + 1) != orRead || lines.empty())
        return 0;
    folder = lines[0];
    int n = 0;
    for (size_t i = 1; i < lines.size() && n < TformMain::kHist; i++)
        entries[n++] = lines[i];
    return n;
}

// Puts path first; the old entries 0-13 follow up to the first empty one,
// without the path. The file gets the folder and every entry (CR LF),
// unless it is one the program leaves alone (WriteOwnFile).
int addHistory(QWidget *owner, const std::string &path, std::string *entries, const std::string &file,
               const std::string &folder) {
    const int n = TformMain::kHist;
    std::vector<std::string> kept = PutFirstInHistory(entries, n, n - 2, n, path, true);
    std::vector<std::string> out{folder};
    out.insert(out.end(), kept.begin(), kept.end());
    WriteOwnFile(owner, file, out);
    return (int)kept.size();
}

// The caption of history entry n: the path (an '&' shows as itself) and
// the key 1-9, then A, B, ...
QString historyCaption(const std::string &path, int n) {
    QString key = n < 9 ? QString::number(n + 1) : QString(QChar(char16_t('A' + n - 9)));
    QString text = FromSjis(path);
    text.replace("&", "&&");
    return text + "(&" + key + ")";
}

void buildHistoryMenu(QMenu *menu, const std::string *entries, int count, std::function<void(int)> open) {
    menu->clear();
    for (int i = 0; i < count; i++) {
        QAction *a = menu->addAction(historyCaption(entries[i], i));
        QObject::connect(a, &QAction::triggered, menu, [open, i] { open(i); });
    }
}

}  // namespace

// ---- Histories -----------------------------------------------------------------

int TformMain::LoadRunHistory() { return RunHistCount = loadHistory(this, RunHistFile, RunHist, LastFolder); }

int TformMain::LoadEditHistory() { return EditHistCount = loadHistory(this, EditHistFile, EditHist, LastFolder); }

void TformMain::AddRunHistory(const std::string &path) {
    RunHistCount = addHistory(this, path, RunHist, RunHistFile, LastFolder);
    BuildRunHistoryMenu();
}

void TformMain::AddEditHistory(const std::string &path) {
    EditHistCount = addHistory(this, path, EditHist, EditHistFile, LastFolder);
    BuildEditHistoryMenu();
}

void TformMain::BuildRunHistoryMenu() {
    buildHistoryMenu(menuPReopen, RunHist, RunHistCount, [this](int n) { ReopenRunProject(n); });
}

void TformMain::BuildEditHistoryMenu() {
    buildHistoryMenu(menuPReEdit, EditHist, EditHistCount, [this](int n) {
        if (n < EditHistCount)
            OpenEditProject(EditHist[n]);
    });
}

// ---- Opening a project to run ------------------------------------------------------

void TformMain::menuPOpenClick() {
    if (API_get_free_prj_id() < 0) {
        ShowMessage(kNoMoreProject);
        return;
    }
    std::string path;
    if (!OpenFileDialog(this, "実行プロジェクトファイルを開く", kProjectFilter, DialogDir, path))
        return;
    // The id is taken now: during the dialog a program unit may have
    // started a project in the one looked up before.
    int prj = API_get_free_prj_id();
    if (prj < 0) {
        ShowMessage(kNoMoreProject);
        return;
    }
    WaitCursor wait;
    if (TformSlotted *panel = OpenRunPanel(prj, path))
        plat_send(panel->Handle(), WM_FORM_SETUP, (tvx_wparam)prj, 0);
    AddRunHistory(path);
}

int TformMain::ReopenRunProject(int index) {
    if (index < 0 || index >= RunHistCount)
        return -1;
    std::string path = RunHist[index];
    if (!plat_file_exists(path.c_str())) {
        ShowMessage(("ファイル-" + path + "は見つかりません").c_str());
        return -1;
    }
    int prj = API_get_free_prj_id();
    if (prj < 0) {
        ShowMessage(kNoMoreProject);
        return -1;
    }
    WaitCursor wait;
    if (TformSlotted *panel = OpenRunPanel(prj, path))
        plat_send(panel->Handle(), WM_FORM_SETUP, (tvx_wparam)prj, 0);
    AddRunHistory(path);
    return 0;
}

// ---- Opening a project to edit -------------------------------------------------------

void TformMain::resetEditProject() {
    // A free of project 8 still pending from the last configuration window
    // must not hit the project loaded now.
    if (PrjToFree == kEditPrj) {
        TimerFree->stop();
        PrjToFree = -1;
    }
    EditPrjName.clear();
    EditPrjFile.clear();
    EditMsgFile.clear();
    for (std::string &f : EditProgFiles)
        f.clear();
    EditMode = 0;
    API_free_project(kEditPrj);
}

int TformMain::ExpandProjectFileNames(int prj, const std::string &folder) {
    char buf[1024] = {};
    if (API_get_smsg_file_name(prj, buf) >= 0 && buf[0])
        API_set_smsg_file_name(prj, AbsoluteFileName(folder, buf).c_str());
    for (int i = 0; i < kPus; i++) {
        buf[0] = 0;
        if (API_get_prog_file(prj, i, buf) < 0 || !buf[0])
            continue;
        API_set_prog_file(prj, i, AbsoluteFileName(folder, buf).c_str());
    }
    return 0;
}

// Steps 3-5 of opening for editing; -1 when the project cannot be loaded.
int TformMain::loadEditedProject(const std::string &path) {
    EditPrjFile = path;
    std::string folder = FolderOf(path);
    if (!folder.empty())
        plat_set_current_folder(folder.c_str());
    bool ok = API_load_project_file_head(kEditPrj, 1, path.c_str()) == 0;
    if (ok) {
        ExpandProjectFileNames(kEditPrj, folder);
        ok = API_load_project_file_content(kEditPrj) == 0;
    }
    if (!ok) {
        ShowMessage(("ﾌﾟﾛｼﾞｪｸﾄ " + path + " を開くことはできません。").c_str());
        return -1;
    }
    // The project opens with the programs that loaded; the others keep
    // their rows (and their lines in the project file).
    ReportUnloadedPrograms(this, kEditPrj);
    AddEditHistory(path);
    char buf[1024] = {};
    API_get_smsg_file_name(kEditPrj, buf);
    EditMsgFile = buf;
    API_setup_msg_item_var(kEditPrj);
    for (int i = 0; i < kPus; i++) {
        buf[0] = 0;
        API_get_prog_file(kEditPrj, i, buf);
        EditProgFiles[i] = buf;
    }
    EditMode = API_get_prj_mode(kEditPrj);
    return 0;
}

void TformMain::menuPEditClick() {
    resetEditProject();
    std::string path;
    if (!OpenFileDialog(this, "編集プロジェクトファイルを開く", "Project name(*.prj)|*.prj", DialogDir, path))
        return;
    if (loadEditedProject(path) == 0)
        OpenProjectConfig(EditMode);
}

int TformMain::OpenEditProject(const std::string &path) {
    if (!plat_file_exists(path.c_str())) {
        ShowMessage(("ファイル-" + path + "は見つかりません").c_str());
        return -1;
    }
    API_timer_start();
    resetEditProject();
    if (loadEditedProject(path) != 0)
        return -1;
    char buf[1024] = {};
    API_get_project_name(kEditPrj, buf);
    EditPrjName = buf;
    OpenProjectConfig(0);
    return 0;
}

void TformMain::OpenProjectConfig(int mode) {
    // The window saves the project's own mode, whatever the opener passed.
    (void)mode;
    EditMode = API_get_prj_mode(kEditPrj);
    char buf[1024] = {};
    if (API_get_project_name(kEditPrj, buf) == 0)
        EditPrjName = buf;
    if (!ProjectConfigWindow)
        return;
    SetEditingMode(true);
    ProjectConfigWindow(EditMode);
}

void TformMain::TabConMouseDown(int tab) {
    if (!formInfo || tab < 0 || tab >= TformInfo::kCmdTrees)
        return;
    if (formInfo->IsCmdTreeOpen(tab)) {
        if (TformBase *w = formInfo->CmdTreeWindow(tab)) {
            w->hide();
            w->show();
            w->raise();
        }
    } else {
        char name[256] = {};
        if (API_get_chap_name(tab, name) != 0 || !formInfo->CmdTreeFactory)
            return;
        TformChapter *w = formInfo->CmdTreeFactory();
        if (!w)
            return;
        formInfo->SetCmdTreeWindow(tab, w);
        w->SetChapter(tab);
        w->show();
        w->AfterShow();
        formInfo->SetCmdTreeOpen(tab, 1);
    }
    for (int c = 0; c < TformInfo::kCmdTrees; c++)
        if (c != tab && formInfo->IsCmdTreeOpen(c))
            if (TformBase *w = formInfo->CmdTreeWindow(c))
                w->hide();
}

void TformMain::ShowCommandTabs(int show) {
    TabCon->setVisible(show != 0);
    if (show == 0 && formInfo)
        formInfo->CloseCmdTrees();
}

// ---- Creating a project ----------------------------------------------------------------

void TformMain::menuPCreateClick() {
    int method = CreationMethodDialog ? CreationMethodDialog() : -1;
    if (method == 0)
        AutoCreateProject();
    else if (method == 1)
        ManualCreateProject();
}

bool TformMain::AskProjectNames(int kind, TNewProjectNames &names) {
    return ProjectNamesDialog && ProjectNamesDialog(kind, names);
}

bool TformMain::ConfirmOverwrite(const std::string &question) {
    return MessageBoxSjis(this, question.c_str(), nullptr, mbYesCancel, miQuestion) == mrYes;
}

void TformMain::AutoCreateProject() { createProject(0); }

void TformMain::ManualCreateProject() { createProject(1); }

namespace {

// A name as the dialogs may give it, without the extension ext.
std::string withoutExtension(const std::string &name, const char *ext) {
    size_t n = strlen(ext);
    if (name.size() > n && SameNoCase(name.substr(name.size() - n).c_str(), ext))
        return name.substr(0, name.size() - n);
    return name;
}

// The files one creation writes. An old file at one of their names waits
// aside until the new project stands, then goes; a creation that stops
// part-way removes what it wrote and puts the old files back, so it
// leaves nothing half-made and takes nothing that was there.
class CreatedFiles {
public:
    CreatedFiles() = default;
    CreatedFiles(const CreatedFiles &) = delete;
    CreatedFiles &operator=(const CreatedFiles &) = delete;
    ~CreatedFiles() {
        if (kept_)
            return;
        for (const std::string &path : written_)
            plat_remove(path.c_str());
        for (const Aside &a : aside_)
            plat_rename(a.spare.c_str(), a.name.c_str());
    }

    // This creation writes path: an old file there moves aside. false when
    // it cannot move.
    bool Take(const std::string &path) {
        if (plat_file_exists(path.c_str())) {
            Aside a{ResolvedName(path), path + ".old"};
            for (int n = 2; plat_file_exists(a.spare.c_str()); n++)
                a.spare = path + ".old" + std::to_string(n);
            if (plat_rename(a.name.c_str(), a.spare.c_str()) != 0)
                return false;
            aside_.push_back(a);
        }
        written_.push_back(path);
        return true;
    }

    // The new project stands: the old files go.
    void Keep() {
        kept_ = true;
        for (const Aside &a : aside_)
            plat_remove(a.spare.c_str());
    }

private:
    struct Aside {
        std::string name;   // as it stood on the disk
        std::string spare;  // where it waits
    };
    std::vector<std::string> written_;
    std::vector<Aside> aside_;
    bool kept_ = false;
};

}  // namespace

int TformMain::createProject(int kind) {
    // The new-project dialogs come with their own unit.
    if (!ProjectNamesDialog)
        return -1;
    // 1-2. The message file.
    resetEditProject();
    std::string msg;
    if (!OpenFileDialog(this, "通信メッセージファイル名を選択してください。", "Message file name(*.msg)|*.MSG",
                        DialogDir, msg))
        return -1;
    // 3-4. Names.
    std::string base = BaseNameOf(msg);
    std::string folder = FolderOf(msg);
    TNewProjectNames names;
    names.Folder = folder;
    names.MainProg = base + "_main";
    if (kind == 0) {
        names.Project = base;
        names.RecvProg = base + "_recv";
    }
    if (!AskProjectNames(kind, names))
        return -1;
    names.Project = withoutExtension(names.Project, ".prj");
    names.MainProg = withoutExtension(names.MainProg, ".pro");
    names.RecvProg = withoutExtension(names.RecvProg, ".pro");
    // 5-6. Compile and load the messages into project 8.
    if (API_dll_mmain(msg.c_str(), 0) != 0)
        return -1;
    DialogDir = folder;
    API_free_project(kEditPrj);
    API_allocate_prj_blk(kEditPrj);
    if (API_load_secs_msg(kEditPrj, msg.c_str(), 0) != 0) {
        API_err_beep();
        ShowMessage(("ﾌｧｲﾙ" + msg + " を開くことはできません。").c_str());
        API_free_project(kEditPrj);
        return -1;
    }
    // 7.
    API_copy_prj_var(kEditPrj);
    API_copy_local_var(kEditPrj, 0);
    API_setup_msg_item_var(kEditPrj);
    API_set_smsg_file_name(kEditPrj, msg.c_str());
    API_set_project_name(kEditPrj, names.Project.c_str());
    // 8. Every existing program file is asked about before any is deleted.
    std::vector<std::string> progs{JoinPath(folder, names.MainProg + ".pro")};
    if (kind == 0)
        progs.push_back(JoinPath(folder, names.RecvProg + ".pro"));
    for (const std::string &p : progs) {
        if (!plat_file_exists(p.c_str()))
            continue;
        std::string q = (kind == 0 ? "PUﾌｧｲﾙ " : "PU File") + p + " が存在します。" + "\n" +
                        "既存のﾌｧｲﾙを消去してもよろしいですか？";
        if (!ConfirmOverwrite(q)) {
            API_free_project(kEditPrj);
            return -1;
        }
    }
    // 9. The project file; the old files go only once the project stands.
    if (kind == 0) {
        API_set_pu_prog_file(kEditPrj, 0, progs[0].c_str());
        API_set_pu_prog_file(kEditPrj, 1, progs[1].c_str());
        API_set_exec_side(kEditPrj, names.Side);
    } else {
        API_set_prog_file(kEditPrj, 0, progs[0].c_str());
    }
    std::string prj_path = JoinPath(folder, names.Project + ".prj");
    CreatedFiles made;
    for (const std::string &p : progs) {
        if (!made.Take(p)) {
            ShowMessage(("Failed in saving " + p).c_str());
            return -1;
        }
    }
    if (!made.Take(prj_path) || API_save_project_file(kEditPrj, API_get_exec_side(kEditPrj),
                                                      API_get_prj_mode(kEditPrj), prj_path.c_str()) != 0) {
        ShowMessage(("Failed in saving " + prj_path).c_str());
        return -1;
    }
    // 10. The programs.
    if (kind == 0 && MakeProgramsFromTemplates(names, progs[0], progs[1]) != 0)
        return -1;
    made.Keep();
    EditPrjFile = prj_path;
    EditPrjName = names.Project;
    EditMsgFile = msg;
    for (size_t i = 0; i < progs.size(); i++)
        EditProgFiles[i] = progs[i];
    EditMode = API_get_prj_mode(kEditPrj);
    // 11. Edit (the user writes a hand-made project's program in the
    // configuration window), or run at once.
    if (kind == 1 || names.RunNow == 0) {
        OpenProjectConfig(EditMode);
        return 0;
    }
    int prj = API_get_free_prj_id();
    if (prj < 0) {
        ShowMessage(kNoMoreProject);
        return -1;
    }
    WaitCursor wait;
    TformSlotted *panel = OpenRunPanel(prj, prj_path);
    if (panel)
        plat_send(panel->Handle(), WM_FORM_SETUP, (tvx_wparam)prj, 0);
    AddRunHistory(prj_path);
    if (panel)
        panel->menuRunClick();
    return 0;
}

int TformMain::MakeProgramsFromTemplates(const TNewProjectNames &names, const std::string &main_pro,
                                         const std::string &recv_pro) {
    std::string main_org = JoinPath(HomeDir, "pro_main.org", '\\'), recv_org = JoinPath(HomeDir, "pro_recv.org", '\\');
    bool ok = API_make_main_program(kEditPrj, names.Channel, names.Target, names.ReportName, names.ChannelQuery,
                                    names.ReportWrite, main_pro.c_str(), main_org.c_str(),
                                    names.Project.c_str()) == 0 &&
              API_make_recv_program(kEditPrj, names.Target, recv_pro.c_str(), recv_org.c_str()) == 0;
    // Loaded and saved once, in the project's own form; a program that
    // does not load is not written over.
    ok = ok && API_load_prog_file(kEditPrj, 0, main_pro.c_str()) == 0 &&
         API_load_prog_file(kEditPrj, 1, recv_pro.c_str()) == 0;
    if (!ok) {
        API_err_beep();
        ShowMessage("   !!! 通信ﾌﾟﾛｸﾞﾗﾑを作成できませんでした。");
        return -1;
    }
    API_save_prog_file(kEditPrj, 0, main_pro.c_str());
    API_save_prog_file(kEditPrj, 1, recv_pro.c_str());
    return 0;
}

// ---- Other windows -----------------------------------------------------------------------

void TformMain::menuHHelpClick() { XAPI_help_toc(); }

void TformMain::menuReportClick() {
    std::string path;
    if (!OpenFileDialog(this, "レポートファイルを開きます。", "Report file name(*.rep)|*.REP", LastFolder, path))
        return;
    OpenReportViewer(path, Handle());
}

void TformMain::menuRegPrjClick() {
    formRegAuto->Mode = 1;
    formRegAuto->show();
    formRegAuto->raise();
}

void TformMain::menuRegAutoClick() {
    formRegAuto->Mode = 0;
    formRegAuto->show();
    formRegAuto->raise();
}

void TformMain::menuScClick() { formRegLib->ShowModal(); }

void TformMain::menuVersionClick() {
    std::string saved = CurrentFolder();
    plat_set_current_folder(HomeDir.c_str());
    ShowAboutBox();
    plat_set_current_folder(saved.c_str());
}

// ---- Easy menu ------------------------------------------------------------------------------

void TformMain::BTN_menuClick() {
    formStart->ShowModal();
    RunEasyMenuChoice(formStart->Choice);
    show();
}

int TformMain::PickFromHistory(int kind, const char *caption) {
    (void)caption;  // the picker shows its own Japanese caption
    int count = kind == 0 ? LoadRunHistory() : LoadEditHistory();
    if (count == 0) {
        ShowMessage("以前開いたﾌﾟﾛｼﾞｪｸﾄはありません。");
        return -1;
    }
    const std::string *entries = kind == 0 ? RunHist : EditHist;
    return ::PickFromHistory(entries, count, kind == 0 ? "実行プロジェクトファイルを開く" : "編集プロジェクトファイルを開く");
}

void TformMain::menuLogMsgClick() {
    if (!LogToMessageDialog)
        return;
    LogToMessageDialog();
    if (formStart->Choice != -1)
        RunEasyMenuChoice(formStart->Choice);
}

void TformMain::RunEasyMenuChoice(int choice) {
    switch (choice) {
    case 0: menuPOpenClick(); break;
    case 1: {
        int n = PickFromHistory(0, "Open Project To Run");
        if (n >= 0)
            ReopenRunProject(n);
        break;
    }
    case 2: menuRegPrjClick(); break;
    case 3: B1Click(); break;
    case 6: menuSettingClick(); break;
    case 7: AutoCreateProject(); break;
    case 8: ManualCreateProject(); break;
    case 9:
        if (menuPEdit->isEnabled())
            menuPEditClick();
        break;
    case 10: {
        if (!menuPEdit->isEnabled())
            break;
        int n = PickFromHistory(1, "Open Project To Edit");
        if (n >= 0)
            OpenEditProject(EditHist[n]);
        break;
    }
    case 4: menu_MsgEditClick(); break;
    case 5: menuVarEditClick(); break;
    case 11: menuScClick(); break;
    case 12: menuReportClick(); break;
    case 13: menuEditorClick(); break;
    case 14: menuLogMsgClick(); break;
    case 15: XAPI_help_window(24); break;
    default: break;  // outside 0-15 (also -1): nothing
    }
}

// ---- Editors ----------------------------------------------------------------------

void TformMain::menu_MsgEditClick() {
    // One message-file editor at a time: its item is off while one is open.
    if (!MessageEditorFree()) {
        MessageBoxSjis(this, "ﾒｯｾｰｼﾞｴﾃﾞｨﾀは使用中です。", nullptr, mbOK, miNone);
        return;
    }
    if (!MsgEditorFactory)
        return;
    std::string path;
    // A name that does not exist is a new message file.
    if (!OpenFileDialog(this, "メッセージファイルを開く", "Message file name(*.msg)|*.msg", std::string(), path,
                        OpenKind::MayBeNew))
        return;
    TformBase *editor = MsgEditorFactory();
    if (!editor)
        return;
    SetMessageEditorOpen(true);
    editor->show();
    plat_send(editor->Handle(), WM_FORM_SETUP, (tvx_wparam)path.c_str(), 0);
}

void TformMain::menuVarEditClick() {
    // Once per run: the item stays off after the editor closes.
    if (!menuVarEdit->isEnabled() || !VarEditorWindow)
        return;
    // After a set-up that failed the variables held may be a part of the
    // file: the editor's save would write that part over it.
    if (formInfo && !formInfo->DefinitionsRead) {
        MessageBoxSjis(this, "システムセットアップ-1 に失敗したため、変数定義ﾌｧｲﾙは編集できません。", nullptr, mbOK,
                       miError);
        return;
    }
    menuVarEdit->setEnabled(false);
    VarEditorWindow();
}

void TformMain::menuEditorClick() {
    if (TextEditorAction)
        TextEditorAction();
}

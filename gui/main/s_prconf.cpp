/*
 * Builds and runs the project configuration window: the project name, the message file name, a
 * list of program files and a list of PU names, with buttons to add, delete, edit, compile, save
 * and run. RowTable maps each row of the program list to a program slot in the core, and Editors
 * holds one editor per row, so adding, deleting and refreshing must keep these two tables in step.
 * Tag marks a close that was refused, so FormActivate does not reload the window and FormResize
 * holds its size. Saving writes through SaveProjectRelative. Running opens a run panel from the
 * main form with a free project id.
 */
#include "s_prconf.h"

#include "bridge.h"
#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_sellib.h"
#include "sjis.h"
#include "waitcursor.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

TformPrjConf *formPrjConf = nullptr;

namespace {

// Size of the buffers that receive names from the core.
const int kNameBuf = 1024;
// Pause in milliseconds granted to each open editor before CloseEditors asks them to close.
const int kCloseEditorPauseMs = 50;

}  // namespace

// Every row starts unmapped (-1) until RefreshProgramList fills the table.
TformPrjConf::TformPrjConf() {
    SetCaption("ﾌﾟﾛｼﾞｪｸﾄ構成画面");
    for (int &r : RowTable)
        r = -1;
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);

    auto box = [body](const char *caption) {
        QGroupBox *g = new QGroupBox(FromSjis(caption), body);
        new QVBoxLayout(g);
        return g;
    };
    GB_prj = box("ﾌﾟﾛｼﾞｪｸﾄ名");
    EDT_prj = new QLineEdit(GB_prj);
    EDT_prj->setReadOnly(true);
    GB_prj->layout()->addWidget(EDT_prj);
    GB_msg = box("ﾒｯｾｰｼﾞﾌｧｲﾙ名");
    EDT_msg = new QLineEdit(GB_msg);
    EDT_msg->setReadOnly(true);
    // The message field is read-only, so double clicks are caught through eventFilter to open the
    // message editor.
    EDT_msg->installEventFilter(this);
    GB_msg->layout()->addWidget(EDT_msg);
    v->addWidget(GB_prj);
    v->addWidget(GB_msg);

    QHBoxLayout *lists = new QHBoxLayout;
    GB_prog = box("ﾌﾟﾛｸﾞﾗﾑ・ﾌｧｲﾙ・ﾘｽﾄ");
    LB1 = new QListWidget(GB_prog);
    GB_prog->layout()->addWidget(LB1);
    GB_pu = box("PUﾘｽﾄ");
    LB3 = new QListWidget(GB_pu);
    GB_pu->layout()->addWidget(LB3);
    // The program list takes three parts of the width to the PU list's two.
    lists->addWidget(GB_prog, 3);
    lists->addWidget(GB_pu, 2);
    v->addLayout(lists, 1);

    AddButtonRow(v, body,
                 {{&BTN_new_PU, "追加"}, {&BTN_lib, "ﾗｲﾌﾞﾗﾘ"}, {&BTN_DelPU, "削除"}, {&BTN_EditPU, "編集"},
                  {&BTN_compile, "ｺﾝﾊﾟｲﾙ"}, {&BTN_save, "保存"}, {&BTN_run, "実行"}, {&BTN_help, "ﾍﾙﾌﾟ"},
                  {&BTN_close, "閉じる"}},
                 raLeft);
    setCentralWidget(body);
    resize(640, 440);

    connect(BTN_run, &QPushButton::clicked, this, &TformPrjConf::BTN_runClick);
    connect(BTN_close, &QPushButton::clicked, this, &TformPrjConf::BTN_closeClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformPrjConf::BTN_helpClick);
    // BTN_saveClick returns a bool, so it is called from a lambda that drops the result.
    connect(BTN_save, &QPushButton::clicked, this, [this] { BTN_saveClick(); });
    connect(BTN_compile, &QPushButton::clicked, this, &TformPrjConf::BTN_compileClick);
    connect(BTN_new_PU, &QPushButton::clicked, this, &TformPrjConf::BTN_new_PUClick);
    connect(BTN_DelPU, &QPushButton::clicked, this, &TformPrjConf::BTN_DelPUClick);
    connect(BTN_EditPU, &QPushButton::clicked, this, &TformPrjConf::BTN_EditPUClick);
    connect(BTN_lib, &QPushButton::clicked, this, &TformPrjConf::BTN_libClick);
    connect(LB1, &QListWidget::itemDoubleClicked, this, [this] { LB1DblClick(); });
    connect(LB3, &QListWidget::itemDoubleClicked, this, [this] { LB3DblClick(); });
}

// The first size is kept as the reference that FormResize holds to.
void TformPrjConf::FormCreate() {
    form_width_ = width();
    form_height_ = height();
}

// ---- Activation, closing, layout -------------------------------------------------

void TformPrjConf::FormActivate() {
    SetFormStyle(GetFormStyleSetting());
    char obj[kNameBuf] = {};
    // Offers a recompile when an object file name can be formed for the message file and
    // CompareFileDates ranks that object file below the message file. A No answer carries on
    // without compiling.
    if (get_obj_file_name(obj, sizeof obj, MsgFileName.c_str(), 0) == 0 &&
        CompareFileDates(obj, MsgFileName.c_str()) < 0 &&
        MessageBoxSjis(this, "ﾒｯｾｰｼﾞﾌｧｲﾙが更新されています。再ｺﾝﾊﾟｲﾙしますか?", nullptr, mbYesNo, miNone) == mrYes)
        BTN_compileClick();
    // Tag is 1 only after FormClose refused a close. Activation then skips reloading the lists, so
    // open editors and unsaved changes stay as they were.
    if (Tag != 1) {
        if (formMain)
            formMain->SetEditingMode(true);
        OpenOnce();
        SetTop(GetWindowTop());
        SetLeft(0);
        EDT_msg->setText(FromSjis(MsgFileName));
        EDT_prj->setText(FromSjis(PrjName));
        // The list is rebuilt before row 0 is selected and its editor opened, because RowTable[0]
        // is only valid after the refresh.
        RefreshProgramList();
        {
            WaitCursor wait;
            selectRow(0);
            // A first program that did not load was named as the project
            // opened; it gets no editor until it loads.
            if (!API_get_prog_unloaded(PrjId, RowTable[0]))
                BTN_EditPUClick();
        }
        LB3->setCurrentRow(-1);
        // The log window's place is remembered here so FormClose can put it back.
        if (formLog) {
            saved_log_left_ = formLog->x();
            saved_log_top_ = formLog->y();
            saved_log_height_ = formLog->height();
        }
    }
}

bool TformPrjConf::CloseQuery() {
    // A Yes whose save does not happen keeps the window as Cancel does.
    return !Modified || ClosingGoesOn(AskToSave(this, "ﾌﾟﾛｼﾞｪｸﾄが変更されています。保存しますか？",
                                                [this] { return BTN_saveClick(); }, miNone));
}

// Tag is cleared first. It goes back to 1 with caNone when either the save question or an editor
// stops the close, and the next activation keeps the window's state.
void TformPrjConf::FormClose(TCloseAction &Action) {
    Tag = 0;
    if (!CloseQuery() || !CloseEditors()) {
        Tag = 1;
        Action = caNone;
        return;
    }
    // Once closing goes ahead, the property window closer runs, the main form leaves editing mode
    // and is told the project closed, and the log window gets back its remembered bounds when a
    // height was saved.
    if (PropWindowCloser)
        PropWindowCloser();
    if (formMain) {
        formMain->SetEditingMode(false);
        plat_send(formMain->Handle(), WM_PRJ_CLOSED, (tvx_wparam)PrjId, 0);
    }
    if (formLog && saved_log_height_ > 0)
        formLog->SetBounds(saved_log_left_, saved_log_top_, formLog->width(), saved_log_height_);
    ClosedNow();
    // The file is added to the edit history only when the project has a file name.
    if (formMain && !PrjFileName.empty())
        formMain->AddEditHistory(PrjFileName);
}

// Acts only in the refused-close state and after FormCreate has recorded a size. The width may not
// drop below the first width, and the height is always reset to the first height.
void TformPrjConf::FormResize() {
    if (Tag != 1 || form_height_ == 0)
        return;
    int w = width() < form_width_ ? form_width_ : width();
    if (w != width() || height() != form_height_)
        resize(w, form_height_);
}

void TformPrjConf::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F1) {
        BTN_helpClick();
        return;
    }
    TformBase::keyPressEvent(event);
}

// Only double clicks on the message field are taken. All other events pass to the base filter.
bool TformPrjConf::eventFilter(QObject *watched, QEvent *e) {
    if (watched == EDT_msg && e->type() == QEvent::MouseButtonDblClick) {
        EDT_msgDblClick();
        return true;
    }
    return TformBase::eventFilter(watched, e);
}

void TformPrjConf::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformPrjConf::BTN_closeClick() { close(); }

// ---- The program list ------------------------------------------------------------------

void TformPrjConf::ClearProgramList() {
    // Both lists and all per-slot names are emptied and every row unmapped. Modified is also
    // cleared, so this counts as starting clean.
    LB1->clear();
    LB3->clear();
    for (int i = 0; i < kPus; i++) {
        RowTable[i] = -1;
        PuNames[i].clear();
        ProgFileNames[i].clear();
    }
    Modified = 0;
}

// Takes the project being edited from the main form. The lists are not filled here; the
// FormActivate that follows show() does that.
void TformPrjConf::ShowEditedProject() {
    if (!formMain)
        return;
    ClearProgramList();
    PrjId = TformMain::kEditPrj;
    PrjMode = formMain->EditMode;
    PrjSide = API_get_exec_side(PrjId);
    PrjName = formMain->EditPrjName;
    PrjFileName = formMain->EditPrjFile;
    MsgFileName = formMain->EditMsgFile;
    for (int i = 0; i < kPus; i++)
        ProgFileNames[i] = formMain->EditProgFiles[i];
    show();
    raise();
    activateWindow();
}

int TformPrjConf::RowCount() const { return LB1->count(); }

// Gives an empty name for a row that is out of range or unmapped. Otherwise it asks the core for
// the mapped slot's file.
std::string TformPrjConf::rowFile(int row) const {
    if (row < 0 || row >= kPus || RowTable[row] < 0)
        return std::string();
    char buf[kNameBuf] = {};
    API_get_prog_file(PrjId, RowTable[row], buf);
    return buf;
}

void TformPrjConf::selectRow(int row) {
    if (row >= 0 && row < LB1->count())
        LB1->setCurrentRow(row);
}

// Slots with no file, or that the core rejects, are skipped, so the rows stay packed while the
// slots may have gaps. With files in slots 0 and 2 only, rows 0 and 1 map to slots 0 and 2, and
// rows 2 onward are set back to -1.
void TformPrjConf::RefreshProgramList() {
    EDT_prj->setText(FromSjis(PrjName));
    LB1->clear();
    std::string folder = FolderOf(PrjFileName);
    int row = 0;
    for (int fid = 0; fid < kPus; fid++) {
        char buf[kNameBuf] = {};
        if (API_get_prog_file(PrjId, fid, buf) < 0 || !buf[0])
            continue;
        // The list shows names relative to the project folder, while ProgFileNames keeps the
        // core's full name for each slot.
        LB1->addItem(FromSjis(RelativeFileName(folder, buf)));
        RowTable[row] = fid;
        ProgFileNames[fid] = buf;
        row++;
    }
    for (int r = row; r < kPus; r++)
        RowTable[r] = -1;
    selectRow(0);
    UpdatePuList();
    LB3->setCurrentRow(0);
}

void TformPrjConf::UpdatePuList() {
    LB3->clear();
    for (int pu = 0; pu < kPus; pu++) {
        char buf[kNameBuf] = {};
        // PuNames is indexed by PU number. A PU with no name is cleared there and is not listed,
        // so the list rows need not match PU numbers.
        if (API_get_pu_name(PrjId, pu, buf) == 0 && buf[0]) {
            PuNames[pu] = buf;
            LB3->addItem(FromSjis(buf));
        } else {
            PuNames[pu].clear();
        }
    }
}

// ---- Editors -------------------------------------------------------------------------------

void TformPrjConf::ForgetEditor(int pu) {
    // Clears the editor of every row whose slot is pu; the editor itself is not closed.
    for (int row = 0; row < kPus; row++)
        if (RowTable[row] == pu)
            Editors[row] = nullptr;
}

void TformPrjConf::RenameProgramFile(const std::string &old_name, const std::string &new_name) {
    for (int row = 0; row < LB1->count(); row++) {
        std::string text = ToSjis(LB1->item(row)->text());
        // A row matches when either its shown relative name or its full file name equals old_name,
        // ignoring case. Only the first match is renamed, and the list is rebuilt and marked
        // modified.
        if (!SameNoCase(text.c_str(), old_name.c_str()) && !SameNoCase(rowFile(row).c_str(), old_name.c_str()))
            continue;
        API_set_pu_prog_file(PrjId, RowTable[row], new_name.c_str());
        RefreshProgramList();
        Modified = 1;
        return;
    }
}

// Each open editor gets a setup message with 1 as its first argument and value as its second.
void TformPrjConf::NotifyEditors(intptr_t value) {
    for (TformEditorBase *e : Editors)
        if (e)
            plat_send(e->Handle(), WM_FORM_SETUP, 1, (tvx_lparam)value);
}

bool TformPrjConf::CloseEditors() {
    // The pause that each close is given comes before the questions: an
    // editor changed during it is asked with the others, and nothing runs
    // between the answers and the closes, so no editor can refuse once
    // another has closed.
    int count = 0;
    // One pause is given per open editor before any question is asked.
    for (TformEditorBase *e : Editors)
        if (e)
            count++;
    for (int i = 0; i < count; i++)
        WaitServing(kCloseEditorPauseMs);
    // Those that agree close without a second question while the round lives.
    std::vector<TformBase *> open;
    for (TformEditorBase *e : Editors)
        if (e)
            open.push_back(e);
    CloseRound round;
    if (!round.Ask(open))
        return false;
    // Every slot is cleared as it is passed. When an editor refuses, false returns at once, and
    // that editor and those after it stay in the table.
    for (int i = 0; i < kEditors; i++) {
        if (TformEditorBase *e = Editors[i]) {
            if (!e->close())
                return false;
        }
        Editors[i] = nullptr;
    }
    return true;
}

// Returns 1 at the first modified editor, or 0 when none is modified.
int TformPrjConf::AnyEditorModified() {
    for (TformEditorBase *e : Editors)
        if (e && e->IsModified())
            return 1;
    return 0;
}

// Each modified editor runs its own save. Whether it succeeded is checked afterwards through
// AnyEditorModified.
void TformPrjConf::SaveModifiedEditors() {
    for (TformEditorBase *e : Editors)
        if (e && e->IsModified())
            e->BTN_saveClick();
}

void TformPrjConf::BTN_EditPUClick() {
    int row = LB1->currentRow();
    // Rows out of range or with empty text open nothing.
    if (row < 0 || row >= kPus || LB1->item(row)->text().isEmpty())
        return;
    // An existing editor for the row is restored from minimized and brought to the front rather
    // than opened a second time.
    if (TformEditorBase *e = Editors[row]) {
        if (e->isMinimized())
            e->showNormal();
        e->raise();
        e->activateWindow();
        return;
    }
    if (!EditorFactory)
        return;
    // A program that did not load with the project opens once its file
    // loads: an editor of its empty table could be saved over the file.
    if (API_get_prog_unloaded(PrjId, RowTable[row])) {
        std::string file = rowFile(row);
        if (API_load_prog_file(PrjId, RowTable[row], file.c_str()) != 0) {
            MessageBoxSjis(this, (file + "を開くことができません。").c_str(), nullptr, mbOK, miNone);
            return;
        }
        // After a late load the PU names may have changed, so the PU list is read again.
        UpdatePuList();
    }
    WaitCursor wait;
    TformEditorBase *e = EditorFactory(this);
    if (!e)
        return;
    std::string file = rowFile(row);
    // A file name without an extension gets .pro before it is handed to the editor.
    if (!HasExtension(file))
        file += ".pro";
    e->PrjId = PrjId;
    e->PrjName = PrjName;
    e->ProgFileName = file;
    e->PuNo = RowTable[row];
    Editors[row] = e;
    // However it goes, a freed editor leaves the table (rows move on delete).
    connect(e, &QObject::destroyed, this, [this, e] {
        for (TformEditorBase *&slot : Editors)
            if (slot == e)
                slot = nullptr;
    });
    e->show();
}

void TformPrjConf::LB3DblClick() {
    int i = LB3->currentRow();
    if (i < 0)
        return;
    std::string name = ToSjis(LB3->item(i)->text());
    if (name.empty())
        return;
    // The name is copied into a writable, zero-terminated buffer for the core call.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    int line = 0;
    // The core returns the slot holding the PU, or a negative value when it is not found, and
    // writes the line into line.
    int fid = API_get_pu_location(PrjId, buf.data(), &line);
    if (fid < 0) {
        MessageBoxSjis(this, (name + " not found").c_str(), nullptr, mbOK, miNone);
        return;
    }
    for (int row = 0; row < kPus; row++) {
        if (RowTable[row] != fid)
            continue;
        // With no editor for that row, one is opened through the normal edit path. That can still
        // fail, so the editor is checked again before jumping. The core's line is passed to
        // GoToLine plus one.
        if (!Editors[row]) {
            selectRow(row);
            BTN_EditPUClick();
        } else {
            Editors[row]->raise();
            Editors[row]->activateWindow();
        }
        if (Editors[row])
            Editors[row]->GoToLine(line + 1);
        return;
    }
}

void TformPrjConf::EDT_msgDblClick() {
    if (!MsgEditorFactory || !formMain)
        return;
    // Only one message editor may be open at a time; the main form tracks it.
    if (!formMain->MessageEditorFree()) {
        MessageBoxSjis(this, "現在, ﾒｯｾｰｼﾞ編集中です。", nullptr, mbOK, miNone);
        return;
    }
    TformBase *editor = MsgEditorFactory();
    if (!editor)
        return;
    // The editor is marked open before it is shown, and it then receives the message file name in
    // its setup message.
    formMain->SetMessageEditorOpen(true);
    editor->show();
    plat_send(editor->Handle(), WM_FORM_SETUP, (tvx_wparam)MsgFileName.c_str(), 0);
}

// ---- Compiling, adding and deleting programs ---------------------------------------------------

void TformPrjConf::BTN_compileClick() {
    // A nonzero result is an error. MCOMP_NOT_WRITTEN gets its own text, and any other error gets
    // a generic compile-error line naming the file.
    const int compiled = API_dll_mmain(MsgFileName.c_str(), 0);
    if (compiled != 0) {
        const std::string why =
            compiled == MCOMP_NOT_WRITTEN ? CompiledNotWrittenText(MsgFileName) : MsgFileName + " : msg compile err";
        MessageBoxSjis(this, why.c_str(), nullptr, mbOK, miNone);
    }
}

bool TformPrjConf::checkAndLoad(const std::string &file) {
    std::string name = FileNameOf(file);
    for (int row = 0; row < LB1->count(); row++) {
        // Duplicates are judged by bare file name, ignoring case and folder, so the same name from
        // another folder is also refused.
        if (SameNoCase(FileNameOf(ToSjis(LB1->item(row)->text())).c_str(), name.c_str())) {
            MessageBoxSjis(this, ("ﾌﾟﾛｸﾞﾗﾑ " + file + " は既に構成に入っています。").c_str(), nullptr, mbOK,
                           miNone);
            return false;
        }
    }
    // A program goes after the last one: its own slot in the core.
    int fid = RowCount() > 0 ? RowTable[RowCount() - 1] + 1 : 0;
    if (fid >= kPus) {
        MessageBoxSjis(this, "! No more program can be added", nullptr, mbOK, miNone);
        return false;
    }
    // Only a file that exists is loaded into the slot. A name with no file passes, so it can be
    // added as a new program.
    if (plat_file_exists(file.c_str()) && API_load_prog_file(PrjId, fid, file.c_str()) != 0) {
        MessageBoxSjis(this, (file + "を開くことができません。").c_str(), nullptr, mbOK, miNone);
        return false;
    }
    return true;
}

void TformPrjConf::addProgram(const std::string &file) {
    int row = RowCount();
    // Repeats the slot rule of checkAndLoad, so a new file that skipped that check still lands
    // after the last row. After the list is rebuilt, the new row is selected and opened in an
    // editor.
    int fid = row > 0 ? RowTable[row - 1] + 1 : 0;
    if (row >= kPus || fid >= kPus)
        return;
    RowTable[row] = fid;
    API_set_pu_prog_file(PrjId, fid, file.c_str());
    RefreshProgramList();
    Modified = 1;
    selectRow(row);
    BTN_EditPUClick();
}

void TformPrjConf::BTN_new_PUClick() {
    std::string path;
    // A name that does not exist is added as a new program.
    if (!OpenFileDialog(this, nullptr, "Program file name(*.pro)|*.PRO", CurrentFolder() + "/", path,
                        OpenKind::MayBeNew))
        return;
    if (!HasExtension(path))
        path += ".pro";
    // An existing file must pass the duplicate and load checks. A new name is checked only against
    // the row count.
    if (plat_file_exists(path.c_str()) && !checkAndLoad(path))
        return;
    if (!plat_file_exists(path.c_str()) && RowCount() >= kPus) {
        MessageBoxSjis(this, "! No more program can be added", nullptr, mbOK, miNone);
        return;
    }
    addProgram(path);
}

void TformPrjConf::BTN_libClick() {
    if (!formSelLib)
        return;
    // Result is cleared before the modal dialog, so an empty result afterwards means nothing was
    // chosen.
    formSelLib->Result.clear();
    formSelLib->ShowModal();
    std::string file = formSelLib->Result;
    if (!file.empty() && checkAndLoad(file))
        addProgram(file);
}

void TformPrjConf::BTN_DelPUClick() {
    Modified = 1;
    int row = LB1->currentRow();
    if (row < 0 || row >= RowCount())
        return;
    std::string text = ToSjis(LB1->item(row)->text());
    if (text.empty())
        return;
    std::string q = "ほんとに、ﾌｧｲﾙ名 " + text + " をﾌﾟﾛｼﾞｪｸﾄから削除しますか ?";
    if (MessageBoxSjis(this, q.c_str(), nullptr, mbYesNo, miNone) == mrNo)
        return;
    // An editor that refuses to close keeps its row.
    if (TformEditorBase *e = Editors[row]) {
        if (!e->close())
            return;
        Editors[row] = nullptr;
    }
    int fid = RowTable[row];
    API_delete_prog_info(PrjId, fid);
    // The core moves every later program down by one, whole.
    API_del_pu_prog_file(PrjId, fid);
    // Rows after the deleted one move up by one, taking their editors with them, and every later
    // slot number drops by one to match the core. With rows mapped to 0, 1 and 2, deleting row 1
    // leaves 0 and 1 with -1 after them, and each moved editor's PuNo follows.
    for (int r = row; r < kPus - 1; r++) {
        Editors[r] = Editors[r + 1];
        RowTable[r] = RowTable[r + 1] > fid ? RowTable[r + 1] - 1 : RowTable[r + 1];
        if (Editors[r])
            Editors[r]->PuNo = RowTable[r];
    }
    Editors[kPus - 1] = nullptr;
    RowTable[kPus - 1] = -1;
    RefreshProgramList();
    Modified = 1;
}

// ---- Saving and running ----------------------------------------------------------------------------

bool TformPrjConf::BTN_saveClick() {
    // The dialog opens on the project name plus .prj, in the message file's folder when it has
    // one.
    std::string folder = FolderOf(MsgFileName);
    std::string initial = folder.empty() ? PrjName + ".prj" : JoinPath(folder, PrjName + ".prj");
    std::string path;
    if (!SaveFileDialog(this, nullptr, "Project name(*.prj)|*.prj", initial, path))
        return false;
    // The chosen path is forced to end in .prj.
    path = WithExtension(path, ".prj");
    // The file is written under its new name; the window takes the name
    // only once it stands.
    API_set_project_name(PrjId, BaseNameOf(path).c_str());
    PrjSide = API_get_exec_side(PrjId);
    // The save uses the core's current execution side, which is also stored in PrjSide.
    int r = SaveProjectRelative(PrjId, PrjSide, PrjMode, path);
    if (r != 0) {
        // The save error is read before the core's project name is set back to the old one. The
        // window's own names change only after a successful save.
        const std::string reason = plat_save_error();
        API_set_project_name(PrjId, PrjName.c_str());
        MessageBoxSjis(this, WithReason("ﾌﾟﾛｼﾞｪｸﾄを" + path + "に保存できませんでした。", reason).c_str(), nullptr, mbOK,
                       miNone);
        return false;
    }
    PrjName = BaseNameOf(path);
    PrjFileName = path;
    EDT_prj->setText(FromSjis(PrjName));
    Modified = 0;
    if (formMain)
        formMain->AddEditHistory(path);
    return true;
}

void TformPrjConf::BTN_runClick() {
    // With nothing changed in the editors or the project, the run starts without a question.
    if (AnyEditorModified() == 0 && Modified == 0) {
        RunProject();
        return;
    }
    if (MessageBoxSjis(this, "ﾌﾟﾛｼﾞｪｸﾄの内容が変更されています。保存して実行しますか ?", nullptr, mbYesNo,
                       miNone) != mrYes)
        return;
    // A save that does not go through (cancelled, or failed with its box)
    // stops the run: the files on disk are not what the user means to run.
    SaveModifiedEditors();
    if (AnyEditorModified() || (Modified && !BTN_saveClick()))
        return;
    RunProject();
}

void TformPrjConf::RunProject() {
    // A free project id is taken first; with none left the run is refused.
    int p = API_get_free_prj_id();
    if (p < 0) {
        MessageBoxSjis(this, "! No more project can open", nullptr, mbOK, miNone);
        return;
    }
    if (!formMain)
        return;
    TformSlotted *panel = formMain->OpenRunPanel(p, PrjFileName);
    if (!panel)
        return;
    // The new panel is sent its project id in a setup message before the run is started through
    // its menuRunClick.
    plat_send(panel->Handle(), WM_FORM_SETUP, (tvx_wparam)p, 0);
    formMain->AddRunHistory(PrjFileName);
    panel->menuRunClick();
}

#include "s_log.h"

#include "bridge.h"
#include "builders.h"
#include "colorref.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_clist.h"
#include "s_commen.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_malloc.h"
#include "s_svdir.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cerrno>
#include <cstring>

TformLog *formLog = nullptr;

namespace {

const char *kSettingsFile = "simlog.cnf";
const int kSettingsLines = 10;
const int kWaitStepMs = 10;
const int kThreadEndMs = 5000;
const int kDefTop = 72, kDefLeft = 614, kDefWidth = 410, kDefHeight = 668;
// A place or size the window system can hold; a window smaller than the
// minimum has no room for its view.
const int kPlaceMax = 32767;
const int kMinWidth = 160, kMinHeight = 120;
const char *kDefFont = "ＭＳ 明朝";
const int kDefFontSize = 9;
const int kKeptNoteWaitMs = 2000;

// Text without its trailing line break(s).
size_t lineLength(const char *text) {
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        n--;
    return n;
}

// A log line: the time stamp, then text.
std::string stampedLine(const char *text) {
    char stamp[32];
    FormatDateTime(stamp, "MM.DD HH:NN:SS ");
    return std::string(stamp) + (text ? text : "");
}

// One line into the log file (the info queue's mutex held).
void writeLineLocked(FILE *file, const char *text, size_t n) {
    if (!file)
        return;
    fwrite(text, 1, n, file);
    fputs("\r\n", file);
    fflush(file);
}

}  // namespace

struct TformLog::Shared {
    std::string file_name;  // under the info queue's mutex: as given
    std::string file_path;  // under the info queue's mutex: the file itself
    FILE *file = nullptr;   // under the info queue's mutex
    // Under the info queue's mutex: the log files that could not be opened
    // and are not said yet (path and errno), and the paths said or noted.
    std::vector<std::pair<std::string, int>> unsaid;
    std::set<std::string> noted;
    std::atomic<tvx_thid> view_thid{0}, lib_thid{0};
    std::atomic<bool> view_ready{false}, lib_running{false};
    std::mutex window_lock;
    TformLog *window = nullptr;  // under window_lock; null once the window is gone

    // fn runs on the window's thread, while the window lives.
    void toWindow(std::function<void(TformLog *)> fn) {
        std::lock_guard<std::mutex> g(window_lock);
        if (TformLog *w = window)
            QMetaObject::invokeMethod(w, [w, fn] { fn(w); }, Qt::QueuedConnection);
    }
};

namespace {

// Thread state left to threads that outlived their window: kept for good
// (the list itself too, so it is never freed before the threads end).
std::vector<void *> &keptForThreads() {
    static std::vector<void *> *kept = new std::vector<void *>;
    return *kept;
}

}  // namespace

TformLog::TformLog() : s_(new Shared) {
    s_->window = this;
    SetCaption("処理状況");
    REView = new QPlainTextEdit(this);
    REView->setReadOnly(true);
    REView->setLineWrapMode(QPlainTextEdit::NoWrap);
    REView->setUndoRedoEnabled(false);
    setCentralWidget(REView);
    StatusPanel0 = new QLabel(FromSjis("0"), this);
    StatusPanel1 = new QLabel(this);
    statusBar()->addWidget(StatusPanel0, 1);
    statusBar()->addWidget(StatusPanel1, 4);

    auto item = [this](QMenu *menu, const char *caption, void (TformLog::*handler)()) {
        QAction *a = menu->addAction(FromSjis(caption));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu *file = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuSave = item(file, "現処理履歴ﾌｧｲﾙを別名で保存する(&S)", &TformLog::menuSaveClick);
    menuInit = item(file, "処理履歴ﾛｸﾞﾌｧｲﾙを初期化する(&I)", &TformLog::menuInitClick);
    file->addSeparator();
    menuChLogOn = item(file, "CH別の通信ﾛｸﾞﾌｧｲﾙ記録を有効にする(&L)", &TformLog::menuChLogOnClick);
    menuChLogOff = item(file, "CH別の通信ﾛｸﾞﾌｧｲﾙ記録を中止する(&Q)", &TformLog::menuChLogOffClick);
    file->addSeparator();
    menuClose = file->addAction(FromSjis("閉じる(&X)"));
    connect(menuClose, &QAction::triggered, this, [this] { close(); });
    QMenu *edit = menuBar()->addMenu(FromSjis("編集(&E)"));
    menuErase = item(edit, "消去(&E)", &TformLog::menuEraseClick);
    menuPartition = item(edit, "仕切り線追加(&P)", &TformLog::menuPartitionClick);
    menu_AddNotes = item(edit, "注釈追加(&N)", &TformLog::menu_AddNotesClick);
    QMenu *view = menuBar()->addMenu(FromSjis("表示(&V)"));
    menuFont = item(view, "ﾌｫﾝﾄ(&F)", &TformLog::menuFontClick);
    menuColor = item(view, "背景色(&B)", &TformLog::menuColorClick);
    menuDefault = item(view, "ﾃﾞﾌｫﾙﾄに戻す(&R)", &TformLog::menuDefaultClick);

    shown_ = DefaultLook();
    showLook(shown_);
    SetLogFileName("talvex.log");
}

TformLog::~TformLog() {
    // The threads end with their window, the library log thread first: the
    // lines it still writes are queued before the view thread ends. What is
    // left in the queue then (lines written while no view thread ran) is
    // freed, and the file is closed last. A thread whose end is not seen in
    // time may still write: the queue, the file and the shared state are
    // then left to it, never freed.
    tvx_thid v = s_->view_thid.load(), l = s_->lib_thid.load();
    if (l)
        clear_log_THID(l);
    bool ended = true;
    if (l && plat_post(l, TM_LOG_END, 0, 0))
        ended = plat_thread_join(l, kThreadEndMs);
    if (v && plat_post(v, TM_LOG_END, 0, 0))
        ended = plat_thread_join(v, kThreadEndMs) && ended;
    {
        std::lock_guard<std::mutex> g(s_->window_lock);
        s_->window = nullptr;
    }
    if (formLog == this)
        formLog = nullptr;
    if (!ended) {
        keptForThreads().push_back(s_);
        // A thread held inside a write keeps the queue's mutex: the note
        // goes to the file only when the mutex comes soon.
        char note[160];
        snprintf(note, sizeof note, "    !! log thread did not end within %d ms: its file and queue are kept",
                 kThreadEndMs);
        if (InfoQueueLockFor(kKeptNoteWaitMs) == PLAT_WAIT_OK) {
            const std::string line = stampedLine(note);
            writeLineLocked(s_->file, line.c_str(), line.size());
            InfoQueueUnlock();
        }
        fprintf(stderr, "talvex:%s\n", note);
        return;
    }
    TInfoEntry e;
    while (InfoQueueGet(e) == 0) {
        if (e.kind == 1)
            SafeFreeMem(e.data);
    }
    InfoQueueLock();
    closeLocked(s_);
    InfoQueueUnlock();
    delete s_;
}

std::vector<uint32_t> TformLog::HandledMessages() const { return {WM_LOG_NEWFILE, WM_LOG_STOP, WM_LOG_TAKEN}; }

// ---- Threads -------------------------------------------------------------------

void TformLog::StartLogThread() {
    InfoQueueInit();
    if (s_->view_thid.load() == 0) {
        Shared *s = s_;
        tvx_thid id = plat_thread_start([s] { viewThread(s); });
        if (id == 0) {
            ShowMessage("Failed in creation of LogThread.");
        } else {
            while (!s_->view_ready.load())
                WaitServing(kWaitStepMs);
        }
    }
    if (s_->lib_thid.load() == 0)
        set_log_THID(StartLibraryLogThread());
}

tvx_thid TformLog::StartLibraryLogThread() {
    Shared *s = s_;
    tvx_thid id = plat_thread_start([s] { libraryThread(s); });
    if (id == 0) {
        ShowMessage("Thread creation error (for DLL)");
        return 0;
    }
    while (!s_->lib_running.load())
        WaitServing(kWaitStepMs);
    return s_->lib_thid.load();
}

tvx_thid TformLog::ViewThreadId() const { return s_->view_thid.load(); }

tvx_thid TformLog::LibThreadId() const { return s_->lib_thid.load(); }

void TformLog::viewThread(Shared *s) {
    s->view_thid.store(plat_thread_id());
    s->view_ready.store(true);
    plat_msg m;
    while (plat_get(&m)) {
        if (m.message != TM_LOG_TEXT)
            break;
        QStringList lines;
        TInfoEntry e;
        while (InfoQueueGet(e) == 0) {
            if (e.kind != 1)
                continue;
            lines << FromSjis(static_cast<const char *>(e.data));
            SafeFreeMem(e.data);
        }
        if (!lines.isEmpty())
            s->toWindow([lines](TformLog *w) { w->appendViewLines(lines); });
    }
    s->view_ready.store(false);
    s->view_thid.store(0);
}

void TformLog::libraryThread(Shared *s) {
    tvx_thid self = plat_thread_id();
    s->lib_thid.store(self);
    s->lib_running.store(true);
    plat_msg m;
    while (plat_get(&m) && takeLibraryMessage(s, m)) {
    }
    // TM_LOG_END, or any other number. Once tvxcore no longer names this
    // thread no line can reach it: the lines already posted are written and
    // acknowledged, so none is lost and no sender waits for a thread that
    // has ended.
    clear_log_THID(self);
    while (plat_peek(&m, true)) {
        if (m.message == TM_LOG_TEXT || m.message == TM_LOG_TEXT_KEEP)
            takeLibraryMessage(s, m);
    }
    s->lib_thid.store(0);
    s->lib_running.store(false);
}

bool TformLog::takeLibraryMessage(Shared *s, const plat_msg &m) {
    if (m.message == TM_LOG_TEXT) {
        char *text = reinterpret_cast<char *>(m.wparam);
        writeAndQueue(s, text ? text : "");
        plat_post((tvx_thid)m.lparam, TM_LOG_TEXT, 0, 0);
        x_free_mem(text);
    } else if (m.message == TM_LOG_TEXT_KEEP) {
        const char *text = reinterpret_cast<const char *>(m.wparam);
        writeAndQueue(s, text ? text : "");
        plat_post((tvx_thid)m.lparam, TM_LOG_TEXT_KEEP, 0, 0);
    } else if (m.message == TM_LOG_CLEAR) {
        s->toWindow([](TformLog *w) { w->eraseView(); });
    } else {
        return false;
    }
    return true;
}

// ---- Lines -----------------------------------------------------------------------

void TformLog::AddLine(const char *text) { writeAndQueue(s_, stampedLine(text).c_str()); }

void TformLog::AddRawLine(const char *text) { writeAndQueue(s_, text ? text : ""); }

void TformLog::writeAndQueue(Shared *s, const char *text) {
    size_t n = lineLength(text);
    InfoQueueLock();
    openLocked(s);
    writeLineLocked(s->file, text, n);
    const bool unsaid = !s->unsaid.empty();
    InfoQueueUnlock();
    if (unsaid)
        s->toWindow([](TformLog *w) { w->SayLogFileFailure(); });
    char *block = static_cast<char *>(SafeAllocMem(n + 2));
    memcpy(block, text, n);
    block[n] = 0;
    // A full queue keeps the line in the file only.
    if (InfoQueuePut(TInfoEntry{1, block}) != 0) {
        SafeFreeMem(block);
        return;
    }
    tvx_thid v = s->view_thid.load();
    if (v)
        plat_post(v, TM_LOG_TEXT, 0, 0);
}

void TformLog::appendViewLines(const QStringList &lines) {
    QStringList pending;
    auto flush = [&] {
        if (!pending.isEmpty())
            REView->appendPlainText(pending.join('\n'));
        pending.clear();
    };
    for (const QString &l : lines) {
        if (ViewLineCount >= LineLimit) {
            flush();
            // The oldest TrimCount lines go in one range.
            QTextDocument *doc = REView->document();
            QTextCursor c(doc);
            c.movePosition(QTextCursor::Start);
            QTextBlock last = doc->findBlockByNumber(TrimCount);
            if (last.isValid())
                c.setPosition(last.position(), QTextCursor::KeepAnchor);
            else
                c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            ViewLineCount -= TrimCount;
        }
        pending << l;
        ViewLineCount++;
        TotalLineCount++;
    }
    flush();
    StatusPanel0->setText(QString::number(TotalLineCount));
}

void TformLog::eraseView() {
    REView->clear();
    ViewLineCount = 0;
}

// ---- Log file --------------------------------------------------------------------

std::string TformLog::LogFileName() const {
    InfoQueueLock();
    std::string n = s_->file_name;
    InfoQueueUnlock();
    return n;
}

std::string TformLog::LogFilePath() const {
    InfoQueueLock();
    std::string n = s_->file_path;
    InfoQueueUnlock();
    return n;
}

void TformLog::SetLogFileName(const char *name) {
    InfoQueueLock();
    nameLocked(s_, name);
    InfoQueueUnlock();
}

void TformLog::nameLocked(Shared *s, const char *name) {
    // A relative name stands in the home folder (where start-up opens the
    // file): taken whole now, so the file stays the same whatever folder
    // a project makes current.
    s->file_name = name ? name : "";
    s->file_path = AbsoluteFileName(HomeFolder(), s->file_name);
}

FILE *TformLog::openFileLocked(Shared *s, const std::string &path) {
    errno = 0;
    FILE *f = plat_fopen(path.c_str(), "ab");
    // The lock tells a second instance that this file is taken.
    if (f)
        plat_file_lock(f);
    else
        noteFailureLocked(s, path, errno ? errno : EIO);
    return f;
}

void TformLog::noteFailureLocked(Shared *s, const std::string &path, int error) {
    if (s->noted.insert(path).second)
        s->unsaid.push_back({path, error});
}

void TformLog::NoteLogFileFailure(const std::string &path, int error) {
    InfoQueueLock();
    noteFailureLocked(s_, path, error);
    InfoQueueUnlock();
}

void TformLog::openLocked(Shared *s) {
    if (s->file || s->file_path.empty())
        return;
    s->file = openFileLocked(s, s->file_path);
}

void TformLog::SayLogFileFailure() {
    InfoQueueLock();
    std::vector<std::pair<std::string, int>> unsaid;
    unsaid.swap(s_->unsaid);
    const std::string writing = s_->file ? s_->file_path : std::string();
    InfoQueueUnlock();
    for (const auto &failed : unsaid) {
        // The lines go on in the file open, or into the view alone.
        std::string text =
            WithReason(" ログファイル " + failed.first + " を開くことができません。", plat_errno_text(failed.second));
        text += writing.empty() ? "\n処理履歴はファイルに記録されません。"
                                : "\n処理履歴は " + writing + " に記録を続けます。";
        MessageBoxSjis(this, text.c_str(), nullptr, mbOK, miError);
    }
}

void TformLog::closeLocked(Shared *s) {
    if (s->file)
        fclose(s->file);
    s->file = nullptr;
}

void TformLog::OpenLogFile() {
    InfoQueueLock();
    openLocked(s_);
    InfoQueueUnlock();
}

void TformLog::CloseLogFile() {
    InfoQueueLock();
    closeLocked(s_);
    InfoQueueUnlock();
}

void TformLog::ChangeLogFile(const char *name) {
    if (!name || !*name)
        return;
    InfoQueueLock();
    const std::string was = s_->file_path;
    nameLocked(s_, name);
    if (s_->file_path != was) {
        // The new file is opened before the old one is let go: one that
        // cannot be opened leaves the log in the file it was written to.
        FILE *f = openFileLocked(s_, s_->file_path);
        if (f) {
            closeLocked(s_);
            s_->file = f;
        } else if (s_->file) {
            s_->file_path = was;
        }
    }
    InfoQueueUnlock();
    SayLogFileFailure();
}

void TformLog::UpdateChLogMenus() {
    menuChLogOn->setEnabled(false);
    menuChLogOff->setEnabled(false);
    if (TVX_get_ch_log_flag())
        menuChLogOff->setEnabled(true);
    else
        menuChLogOn->setEnabled(true);
}

// ---- Window ----------------------------------------------------------------------

void TformLog::FormActivate() {
    if (Tag != 1) {
        Tag = 1;
        if (!setup_done_) {
            if (formInfo)
                formInfo->AddWindow(this);
            setup_done_ = true;
            // Below the bar's frame where a window manager makes it taller.
            shown_.place.top = std::max(kDefTop, GetWindowTop());
            SetTop(shown_.place.top);
            ViewLineCount = TotalLineCount = 0;
            REView->clear();
            StatusPanel0->setText(FromSjis("0"));
            PlatformFlag = 0;  // never the Windows 9x family here
            API_set_platform(PlatformFlag);
            LineLimit = PlatformFlag ? 800 : 3000;
            TrimCount = PlatformFlag ? 80 : 300;
        }
    }
    LoadSettings();
    OpenLogFile();
}

void TformLog::FormResize() { keepPlace(); }

void TformLog::moveEvent(QMoveEvent *event) {
    TformBase::moveEvent(event);
    keepPlace();
}

void TformLog::keepPlace() {
    if (Tag != 1)
        return;
    const Place now = placeNow();
    // The resizes and moves of a look being shown, and the window system's
    // answers to them, are not the user's.
    if (showing_ > 0 || Settling()) {
        seen_ = now;
        return;
    }
    if (now == seen_)
        return;
    seen_ = now;
    Look look = shown_;
    look.place = now;
    writeLook(look);
}

void TformLog::FormSettled() { seen_ = placeNow(); }

void TformLog::FormClose(TCloseAction &) {
    // The place the user gave is kept; the look shown is written only where
    // no file holds one yet.
    if (Tag == 1) {
        keepPlace();
        const std::string file = HomeFile(kSettingsFile);
        if (!file.empty() && !plat_file_exists(file.c_str()))
            SaveSettings();
    }
    if (formMain)
        formMain->SetLogChecked(false);
    if (formInfo)
        formInfo->RemoveWindow(this);
    Tag = 0;
}

tvx_lresult TformLog::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    switch (message) {
    case WM_LOG_NEWFILE:
        if (wParam == 0 && lParam) {
            const char *to = reinterpret_cast<const char *>(lParam);
            InfoQueueLock();
            // Only a plain file moves: a device or a pipe the log is
            // written to (LOGFILE = /dev/null) stays where it is.
            const bool plain = plat_is_regular_file(s_->file_path.c_str());
            bool moved = false;
            if (plain) {
                closeLocked(s_);
                moved = plat_rename(s_->file_path.c_str(), to) == 0;
                openLocked(s_);  // a new empty file under the old name, or the old one again
            }
            InfoQueueUnlock();
            if (!moved)
                ShowMessage(SaveFailedText(to, plain ? std::string() : plat_errno_text(PLAT_ENOTPLAIN)).c_str());
        }
        return 0;
    case WM_LOG_STOP: {
        tvx_thid v = s_->view_thid.load(), l = s_->lib_thid.load();
        if (v)
            plat_post(v, TM_LOG_END, 0, 0);
        if (l)
            plat_post(l, TM_LOG_END, 0, 0);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- Settings --------------------------------------------------------------------

void TformLog::applyViewColours() {
    QPalette p = REView->palette();
    p.setColor(QPalette::Base, ColorFromRef(back_colour_));
    p.setColor(QPalette::Text, ColorFromRef(font_colour_));
    REView->setPalette(p);
}

bool TformLog::Place::operator==(const Place &o) const {
    return top == o.top && left == o.left && width == o.width && height == o.height;
}

TformLog::Look TformLog::DefaultLook() {
    Look look;
    look.place = Place{kDefTop, kDefLeft, kDefWidth, kDefHeight};
    look.text.back = 0xFFFFFF;
    look.text.fore = 0;
    look.text.charset = 128;
    look.text.family = kDefFont;
    look.text.size = kDefFontSize;
    look.text.style = 0;
    return look;
}

TformLog::Place TformLog::placeNow() const { return Place{y(), x(), width(), height()}; }

TformLog::Look TformLog::lookNow() const {
    Look l;
    l.place = placeNow();
    l.text.back = back_colour_;
    l.text.fore = font_colour_;
    l.text.charset = font_charset_;
    TakeTextLookFont(REView->font(), l.text);
    return l;
}

void TformLog::showLook(const Look &look) {
    showing_++;
    back_colour_ = look.text.back;
    font_colour_ = look.text.fore;
    font_charset_ = look.text.charset;
    REView->setFont(TextLookFont(look.text));
    applyViewColours();
    // The look first: a resize that the place brings finds it whole.
    SetBounds(look.place.left, look.place.top, look.place.width, look.place.height);
    shown_ = look;
    // Where the window is now; what the window system reports of the
    // place while it settles is seen too (keepPlace, FormSettled).
    seen_ = placeNow();
    showing_--;
}

void TformLog::writeLook(const Look &look) {
    shown_ = look;
    std::vector<std::string> lines{std::to_string(look.place.top), std::to_string(look.place.left),
                                   std::to_string(look.place.width), std::to_string(look.place.height)};
    for (const std::string &l : TextLookLines(look.text))
        lines.push_back(l);
    // Not saved: the look stays as the user gave it for the rest of the run.
    if (!WriteOwnFile(this, HomeFile(kSettingsFile), lines))
        keep_own_ = true;
}

void TformLog::LoadSettings() {
    if (keep_own_)
        return;
    const std::string file = HomeFile(kSettingsFile);
    std::vector<std::string> lines;
    if (file.empty() || ReadOwnFile(this, file, lines, kSettingsLines) != orRead ||
        (int)lines.size() < kSettingsLines)
        return;
    // A value out of its range gives way to the default; a place or size
    // beyond the screen is fitted onto it when shown.
    Look def = DefaultLook();
    def.place.top = std::max(kDefTop, GetWindowTop());
    Look look;
    std::vector<int> bad;
    look.place.top = LineValue(lines, 0, -kPlaceMax, kPlaceMax, def.place.top, bad);
    look.place.left = LineValue(lines, 1, -kPlaceMax, kPlaceMax, def.place.left, bad);
    look.place.width = LineValue(lines, 2, kMinWidth, kPlaceMax, def.place.width, bad);
    look.place.height = LineValue(lines, 3, kMinHeight, kPlaceMax, def.place.height, bad);
    for (int n : ReadTextLook(lines, 4, def.text, look.text))
        bad.push_back(n);
    NoteOwnFileDefaults(file, bad);
    showLook(look);
}

void TformLog::SaveSettings() { writeLook(lookNow()); }

// ---- Menus -----------------------------------------------------------------------

void TformLog::menuSaveClick() {
    const std::string name = LogFileName();
    if (!plat_file_exists(LogFilePath().c_str())) {
        ShowMessage("Log file not created yet.");
        return;
    }
    if (!plat_is_regular_file(LogFilePath().c_str())) {
        ShowMessage(SaveFailedText(LogFilePath(), plat_errno_text(PLAT_ENOTPLAIN)).c_str());
        return;
    }
    char stamp[16];
    FormatDateTime(stamp, "MMDDHHNN");
    formSaveDir->SetCaption("処理履歴ﾛｸﾞﾌｧｲﾙの保存");
    formSaveDir->Filter = "log files(*.log)|*.LOG";
    formSaveDir->AnswerWindow = Handle();
    formSaveDir->FileName = std::string(stamp) + ".log";
    formSaveDir->Info1 = "現在の処理履歴ﾛｸﾞﾌｧｲﾙを別ﾌｧｲﾙに保存します。";
    formSaveDir->Info2 = "現ﾌｧｲﾙ " + name + " は空になります。";
    formSaveDir->ShowModal();
}

void TformLog::menuInitClick() {
    if (!plat_file_exists(LogFilePath().c_str()))
        return;
    // A device or a pipe is never removed.
    if (!plat_is_regular_file(LogFilePath().c_str())) {
        ShowMessage(WithReason(LogFilePath() + " を空にできません。", plat_errno_text(PLAT_ENOTPLAIN)).c_str());
        return;
    }
    if (!AskYesNo(this, "ﾛｸﾞﾌｧｲﾙを空にしますか？"))
        return;
    InfoQueueLock();
    closeLocked(s_);
    plat_remove(s_->file_path.c_str());
    openLocked(s_);
    InfoQueueUnlock();
}

void TformLog::menuChLogOnClick() {
    TVX_set_ch_log_flag(1);
    menuChLogOn->setEnabled(false);
    menuChLogOff->setEnabled(true);
}

void TformLog::menuChLogOffClick() {
    TVX_set_ch_log_flag(0);
    menuChLogOff->setEnabled(false);
    menuChLogOn->setEnabled(true);
}

void TformLog::menuEraseClick() {
    eraseView();
    TotalLineCount = 0;
    StatusPanel0->setText(FromSjis("0"));
}

void TformLog::menuPartitionClick() { AddLine(std::string(60, '_').c_str()); }

void TformLog::menu_AddNotesClick() { formComnt->ShowModal(); }

void TformLog::menuFontClick() {
    QFont font = REView->font();
    QColor colour = ColorFromRef(font_colour_);
    if (!FontDialog(this, font, colour))
        return;
    REView->setFont(ViewFont(font));
    font_colour_ = ColorToRef(colour);
    applyViewColours();
    SaveSettings();
}

void TformLog::menuColorClick() {
    QColor colour = ColorFromRef(back_colour_);
    if (!ColourDialog(this, colour))
        return;
    back_colour_ = ColorToRef(colour);
    applyViewColours();
    SaveSettings();
}

void TformLog::menuDefaultClick() {
    if (!AskYesNo(this, "ほんとにデフォルト表示に戻しますか？"))
        return;
    Look look = DefaultLook();
    look.place.top = std::max(kDefTop, GetWindowTop());
    showLook(look);
    writeLook(look);
}

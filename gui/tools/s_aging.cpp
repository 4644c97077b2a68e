/*
 * Runs the continuous-send test: each of kSlots grid rows holds a send-list message with its
 * channel, ON/OFF state, period in seconds, target count and sent count. Run resets the counters,
 * sends each ON entry once, and starts a 200 ms timer. While the channel's link is ready, every
 * kTicksPerSecond ticks advance each entry's elapsed seconds and mark it Due at its period. A tick
 * then sends at most one due entry, searching round-robin from Rotation. Double-clicks and
 * deletion edit the entries and set Modified. Open, save and close go through CloseQuery's offer
 * to save, and .tst files hold one entry per line.
 */
#include "s_aging.h"
#include "builders.h"
#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxcomm.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Row 0 is the heading row, so slot s sits in grid row s + 1.
const int kRows = TformAging::kSlots + 1;
const int kDesignWidth = 397;
const int kDesignHeight = 208;
const int kRowHeight = 18;
// Link state of a channel ready to carry messages.
const int kLinkReady = 3;
const char *const kAskSave = "連続送信の設定が変更されています。\n保存しますか？";

struct Column {
    const char *heading;
    int width;
};
const Column kColumns[5] = {
    {"CHNO : ﾒｯｾｰｼﾞ名", 128}, {"  状 態", 48}, {" 周期(秒)", 56}, {" 設定回数", 64}, {" 実施回数", 64},
};

}  // namespace

TformAging::TformAging() {
    SetCaption("連続メッセージ送信");
    BaseCaption = "連続メッセージ送信";
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    StringGrid1 = new TStringGrid(body);
    StringGrid1->SetColCount(5);
    StringGrid1->SetRowCount(kRows);
    StringGrid1->SetFixedRows(1);
    StringGrid1->SetFixedCols(0);
    // The row height is the larger of 18 pixels and the font's height plus 2.
    StringGrid1->SetDefaultRowHeight(std::max(kRowHeight, fontMetrics().height() + 2));
    int cols = 0;
    for (int c = 0; c < 5; c++) {
        StringGrid1->SetCell(c, 0, kColumns[c].heading);
        // Each column fits its heading plus 10 pixels, and columns 2 to 4 also fit " 99999".
        int w = std::max(kColumns[c].width, TextWidth(StringGrid1, kColumns[c].heading) + 10);
        if (c >= 2)
            w = std::max(w, TextWidth(StringGrid1, " 99999") + 10);
        StringGrid1->SetColWidth(c, w);
        cols += w;
    }
    StringGrid1->setToolTip(FromSjis("ｾﾙをﾀﾞﾌﾞﾙｸﾘｯｸすると追加または変更できます。"));
    v->addWidget(StringGrid1, 1);

    QHBoxLayout *h = new QHBoxLayout;
    h->setSpacing(2);
    struct Button {
        QPushButton **button;
        const char *caption;
        const char *hint;
    } buttons[] = {
        {&BTN_run, "実行", "送信ﾃｽﾄを開始します。"},
        {&BTN_stop, "停止", "送信ﾃｽﾄを停止します。"},
        {&BTN_open, "開く", "ﾃｽﾄﾌｧｲﾙを開きます。(.tst)"},
        {&BTN_save, "保存", "現ﾃｽﾄ情報をﾌｧｲﾙに保存します。"},
        {&BTN_delete, "削除", "選択されているﾒｯｾｰｼﾞ名を削除します。"},
        {&BTN_help, "ﾍﾙﾌﾟ", nullptr},
        {&BTN_close, "閉じる", "ﾃｽﾄ画面を閉じます。"},
    };
    int buttonsWidth = 0;
    for (const Button &b : buttons) {
        *b.button = MakeButton(body, b.caption);
        if (b.hint)
            (*b.button)->setToolTip(FromSjis(b.hint));
        // As narrow as the caption allows: seven share the window's width.
        (*b.button)->setFixedWidth(std::max(TextWidth(*b.button, b.caption) + 14, 50));
        h->addWidget(*b.button);
        buttonsWidth += (*b.button)->width() + h->spacing();
    }
    v->addLayout(h);
    setCentralWidget(body);

    // Wide enough for the five columns and the scroll bar, and the
    // buttons; room left over widens the name column.
    int margins = v->contentsMargins().left() + v->contentsMargins().right();
    int frame = 2 * StringGrid1->frameWidth() + StringGrid1->verticalScrollBar()->sizeHint().width() + 2;
    // The window takes the widest of the design width, the columns with frame and margins, and the
    // button row; any surplus goes to column 0. For example, columns needing 360 and buttons 388
    // give a width of 397 and widen column 0 by 37.
    design_width_ = std::max({kDesignWidth, cols + frame + margins, buttonsWidth + margins});
    StringGrid1->SetColWidth(0, StringGrid1->ColWidth(0) + design_width_ - (cols + frame + margins));
    setFixedWidth(design_width_);
    // These two widths are the base that fitNameColumn widens from.
    name_col_width_ = StringGrid1->ColWidth(0);
    base_width_ = design_width_;
    resize(design_width_, kDesignHeight);

    Timer1 = new QTimer(this);
    Timer1->setInterval(200);

    connect(BTN_run, &QPushButton::clicked, this, &TformAging::BTN_runClick);
    connect(BTN_stop, &QPushButton::clicked, this, &TformAging::BTN_stopClick);
    connect(BTN_open, &QPushButton::clicked, this, &TformAging::BTN_openClick);
    connect(BTN_save, &QPushButton::clicked, this, &TformAging::BTN_saveClick);
    connect(BTN_delete, &QPushButton::clicked, this, &TformAging::BTN_deleteClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformAging::BTN_helpClick);
    connect(BTN_close, &QPushButton::clicked, this, [this] { close(); });
    connect(Timer1, &QTimer::timeout, this, &TformAging::Timer1Timer);
    connect(StringGrid1, &TStringGrid::CellDblClick, this, &TformAging::StringGrid1DblClick);
}

void TformAging::FormCreate() { SetFormStyle(GetFormStyleSetting()); }

void TformAging::FormOpen() {
    if (!OpenOnce())
        return;
    TestHost *p = Host();
    // Without a test file name, the host panel's message file base name is used.
    if (TestFileName.empty() && p)
        TestFileName = BaseNameOf(p->MessageFileName());
    ShowGrid();
    resize(design_width_, kDesignHeight);
    SetCaption((plat_format("CH-%d ", Channel) + "連続送信テスト").c_str());
    PlaceBesidePanel();
    BTN_stop->setEnabled(false);
    BTN_run->setEnabled(true);
}

bool TformAging::CloseQuery() {
    // Unmodified entries close at once; otherwise the save callback reports success only if the
    // save cleared Modified, so a cancelled or failed save is not taken as saved.
    return !Modified || ClosingGoesOn(AskToSave(this, kAskSave, [this] {
                            BTN_saveClick();
                            return !Modified;
                        }));
}

void TformAging::FormClose(TCloseAction &Action) {
    // A refused close keeps the window, with the timer still running.
    if (!CloseQuery()) {
        Action = caNone;
        return;
    }
    Timer1->stop();
    BTN_stop->setEnabled(false);
    BTN_run->setEnabled(true);
    ClosedNow();
    if (formMain)
        formMain->RebuildWindowsMenu();
    Action = caFree;
}

void TformAging::FormResize() {
    // While Tag is 1, any width change snaps back to design_width_; the height stays free.
    if (Tag == 1 && width() != design_width_)
        resize(design_width_, height());
}

// ---- Grid ---------------------------------------------------------------------------------

void TformAging::ShowRow(int slot) {
    int row = slot + 1;
    const Entry &e = Entries[slot];
    // A free slot clears all five cells of its row.
    if (e.name.empty()) {
        StringGrid1->ClearCells(0, 4, row, row);
        return;
    }
    // For example, channel 2 with name S1F1 shows "CH-2 : S1F1".
    StringGrid1->SetCell(0, row, plat_format("CH-%d : ", e.channel) + e.name);
    StringGrid1->SetCell(1, row, e.on ? " ON " : " OFF");
    StringGrid1->SetCell(2, row, plat_format(" %5d", e.period));
    StringGrid1->SetCell(3, row, plat_format(" %5d", e.count));
    StringGrid1->SetCell(4, row, plat_format(" %5d", e.sent));
}

void TformAging::ShowSent(int slot) { StringGrid1->SetCell(4, slot + 1, plat_format(" %5d", Entries[slot].sent)); }

void TformAging::ShowGrid() {
    for (int i = 0; i < kSlots; i++)
        ShowRow(i);
    fitNameColumn();
}

void TformAging::fitNameColumn() {
    // The name column fits its longest text, and the window the column.
    int col = std::max(name_col_width_, StringGrid1->TextFitWidth(0));
    // The column never goes below name_col_width_, so once the long names go, the window returns
    // to base_width_; a 40 pixel wider column widens the window by 40.
    if (col == StringGrid1->ColWidth(0))
        return;
    StringGrid1->SetColWidth(0, col);
    design_width_ = base_width_ + col - name_col_width_;
    setFixedWidth(design_width_);
}

void TformAging::FreeSlot(int slot) {
    Entries[slot] = Entry();
    Active[slot] = false;
    Due[slot] = false;
}

int TformAging::FindName(const std::string &name) const {
    // Empty names never match; the first slot holding the name wins, or -1 if none does.
    for (int i = 0; i < kSlots; i++)
        if (!Entries[i].name.empty() && Entries[i].name == name)
            return i;
    return -1;
}

// ---- Running ------------------------------------------------------------------------------

bool TformAging::sendSlot(int slot) {
    TestHost *p = Host();
    // The sent count and its cell change only when the host reports a send.
    if (!p || !p->SendMsgByName(Entries[slot].name.c_str()))
        return false;
    Entries[slot].sent++;
    ShowSent(slot);
    return true;
}

void TformAging::BTN_runClick() {
    Rotation = 0;
    Ticks = 0;
    bool any = false;
    for (int i = 0; i < kSlots; i++) {
        Due[i] = false;
        Active[i] = false;
        // Only named slots become active, with their sent and elapsed counts restarted.
        if (!Entries[i].name.empty()) {
            Active[i] = true;
            Entries[i].sent = 0;
            Entries[i].elapsed = 0;
            ShowSent(i);
            any = true;
        }
    }
    // With no named slot, the timer is not started.
    if (!any) {
        MessageBoxSjis(this, "送信対象ﾒｯｾｰｼﾞがありません。", nullptr, mbOK, miNone);
        return;
    }
    // The first send of each ON entry happens at once, before any period has elapsed.
    for (int i = 0; i < kSlots; i++)
        if (Active[i] && Entries[i].on)
            sendSlot(i);
    Timer1->start();
    BTN_stop->setEnabled(true);
    BTN_run->setEnabled(false);
}

void TformAging::BTN_stopClick() {
    Timer1->stop();
    BTN_stop->setEnabled(false);
    BTN_run->setEnabled(true);
}

void TformAging::Timer1Timer() {
    // No ticks are counted while the link is not ready, so the periods pause with it.
    if (TVX_GetStatus(Channel) != kLinkReady)
        return;
    if (++Ticks >= kTicksPerSecond) {
        Ticks = 0;
        for (int i = 0; i < kSlots; i++) {
            Entry &e = Entries[i];
            if (!Active[i] || !e.on || e.name.empty())
                continue;
            e.elapsed++;
            // With period 5, an entry becomes due after 5 counted seconds and restarts its count;
            // once sent reaches count, it is never marked due again.
            if (e.elapsed >= e.period && e.sent < e.count) {
                Due[i] = true;
                e.elapsed = 0;
            }
        }
    }
    // The search starts after the slot last sent: sending slot 2 sets Rotation to 3, so an
    // always-due slot 0 cannot starve the later slots. A failed send leaves the slot due and tries
    // the next one.
    for (int k = 0; k < kSlots; k++) {
        int i = (Rotation + k) % kSlots;
        if (!Due[i] || !Entries[i].on || Entries[i].name.empty())
            continue;
        if (sendSlot(i)) {
            Due[i] = false;
            Rotation = (i + 1) % kSlots;
            return;
        }
    }
}

// ---- Editing ------------------------------------------------------------------------------

bool TformAging::askNumber(const char *caption, const char *prompt, int &value) {
    std::string text = std::to_string(value);
    if (!InputBox(this, caption, prompt, text))
        return false;
    int v = 0;
    // Only 0 to kTenfoldMax is accepted; a refusal shows the text and leaves value unchanged.
    if (!TextToInt(TrimBlanks(text), 0, kTenfoldMax, v)) {
        std::string msg = "'" + TrimBlanks(text) + "' : 0 から " + std::to_string(kTenfoldMax) +
                          " までの整数を入力して下さい。";
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miError);
        return false;
    }
    value = v;
    return true;
}

void TformAging::StringGrid1DblClick(int col, int row) {
    if (row < 1 || row > kSlots || col < 0 || col > 4)
        return;
    BusyGuard busy(this);
    int slot = row - 1;
    Entry &e = Entries[slot];
    // Column 0 of an empty row adds the panel's selected send-list entry as ON, period 5, count
    // 1000, on this window's channel; a name already listed is refused.
    if (col == 0) {
        if (!e.name.empty())
            return;
        TestHost *p = Host();
        std::string name = p ? p->GetSelectedSendMsgName() : std::string();
        if (name.empty())
            return;
        if (FindName(name) >= 0) {
            MessageBoxSjis(this, "既に登録済みです。", nullptr, mbOK, miNone);
            return;
        }
        e = Entry();
        e.channel = Channel;
        e.name = name;
        e.on = 1;
        e.period = 5;
        e.count = 1000;
        Due[slot] = false;
        Active[slot] = true;
        Modified = true;
    } else {
        if (e.name.empty())
            return;
        if (col == 1) {
            e.on = e.on ? 0 : 1;
            Modified = true;
        } else if (col == 2) {
            int v = e.period;
            // The slot is checked again after the input box closes, and Modified is set only when
            // the value really changes.
            if (askNumber("送信周期の入力", "周期(秒) : ", v) && !Entries[slot].name.empty() &&
                Entries[slot].period != v) {
                Entries[slot].period = v;
                Modified = true;
            }
        } else if (col == 3) {
            int v = e.count;
            if (askNumber("実行したい回数", "回数 : ", v) && !Entries[slot].name.empty() &&
                Entries[slot].count != v) {
                Entries[slot].count = v;
                Modified = true;
            }
        }
    }
    // Every path that reaches here redraws all rows and refits the name column.
    ShowGrid();
}

void TformAging::BTN_deleteClick() {
    int col = StringGrid1->Col(), row = StringGrid1->Row();
    // Deletion needs the cursor on the name column of a used row.
    if (col != 0 || row < 1 || row > kSlots || Entries[row - 1].name.empty()) {
        MessageBoxSjis(this, "削除したいﾒｯｾｰｼﾞ名を選択して下さい。", nullptr, mbOK, miNone);
        return;
    }
    BusyGuard busy(this);
    if (MessageBoxSjis(this, "ほんとに削除しますか？", nullptr, mbYesNo, miQuestion) != mrYes)
        return;
    FreeSlot(row - 1);
    Modified = true;
    ShowGrid();
}

void TformAging::BTN_helpClick() { XAPI_help_window(kHelpContext); }

// ---- Files --------------------------------------------------------------------------------

std::string TformAging::EntryLine(const Entry &e) {
    // For example, S1F1, ON, period 5, count 1000, channel 2 gives "S1F1,ON, 5,1000,2".
    return e.name + "," + (e.on ? "ON, " : "OFF, ") + std::to_string(e.period) + "," + std::to_string(e.count) +
           "," + std::to_string(e.channel);
}

int TformAging::ParseLine(const std::string &line, Entry &e) {
    // Returns -1 for an over-long line or a bad number, 0 for a line with no name, and 1 with e
    // set.
    if ((int)line.size() > kLineMax)
        return -1;
    std::vector<std::string> f;
    SplitFields(line.c_str(), f, 6, 1, ';');
    std::string name = TrimBlanks(f[0]);
    if (name.empty())
        return 0;
    Entry r;
    if (!TextToInt(f[2], 0, kTenfoldMax, r.period) || !TextToInt(f[3], 0, kTenfoldMax, r.count) ||
        !TextToInt(f[4], 0, kTenfoldMax, r.channel))
        return -1;
    r.name = name;
    // Only the trimmed text "ON" turns an entry on; any other text leaves it OFF.
    r.on = TrimBlanks(f[1]) == "ON" ? 1 : 0;
    e = r;
    return 1;
}

int TformAging::LoadTestFile(const std::string &path) {
    std::vector<std::string> lines;
    // An unreadable file returns -1 before any slot is freed, so the current entries survive.
    if (!ReadTextLines(path, lines, INT32_MAX))
        return -1;
    for (int i = 0; i < kSlots; i++)
        FreeSlot(i);
    int n = 0;
    std::vector<int> skipped;
    bool full = false;
    for (size_t k = 0; k < lines.size() && !full; k++) {
        Entry e;
        int r = ParseLine(lines[k], e);
        if (r < 0)
            skipped.push_back((int)k + 1);
        if (r <= 0)
            continue;
        // Entries are packed into slots 0 onward, and reading stops once all kSlots are used.
        Entries[n++] = e;
        full = n == kSlots;
    }
    if (full)
        MessageBoxSjis(this, "ﾒｯｾｰｼﾞ数が最大登録数に達しました。終了します。", nullptr, mbOK, miNone);
    if (!skipped.empty()) {
        std::string list;
        // Refused lines are listed by their 1-based line numbers, the first 20 of them, then
        // "...".
        for (size_t i = 0; i < skipped.size() && i < 20; i++)
            list += (i ? ", " : "") + std::to_string(skipped[i]);
        if (skipped.size() > 20)
            list += ", ...";
        std::string msg = path + " の次の行は読み込めませんでした。\n行 : " + list;
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miWarning);
    }
    return n;
}

int TformAging::SaveTestFile(const std::string &path) {
    std::vector<std::string> lines;
    for (const Entry &e : Entries)
        if (!e.name.empty())
            lines.push_back(EntryLine(e));
    // Free slots are skipped, and the lines follow slot order.
    if (!WriteTextLines(path, lines)) {
        SoundBeep(2, 2);
        ShowSaveFailed(this, path, plat_save_error());
        return -1;
    }
    return 0;
}

bool TformAging::ChooseTestFile(std::string &path) {
    for (;;) {
        std::string chosen;
        // A name that does not exist gets this window's own message.
        if (!OpenFileDialog(this, nullptr, "run test file(*.tst)|*.tst", "", chosen, OpenKind::MayBeNew))
            return false;
        // An empty choice reopens the dialog; only cancelling it returns false.
        if (chosen.empty())
            continue;
        if (!plat_file_exists(chosen.c_str())) {
            MessageBoxSjis(this, "指定されたﾃｽﾄﾌｧｲﾙは見つかりません。", nullptr, mbOK, miNone);
            continue;
        }
        path = chosen;
        return true;
    }
}

void TformAging::BTN_openClick() {
    BusyGuard busy(this);
    std::string path;
    // CloseQuery runs first, so unsaved edits can be saved before they are replaced.
    if (!CloseQuery() || !ChooseTestFile(path))
        return;
    if (LoadTestFile(path) < 0) {
        MessageBoxSjis(this, "指定されたﾃｽﾄﾌｧｲﾙは見つかりません。", nullptr, mbOK, miNone);
        return;
    }
    TestFileName = path;
    Modified = false;
    ShowGrid();
}

void TformAging::BTN_saveClick() {
    BusyGuard busy(this);
    std::string initial = TestFileName;
    // With no test file yet, the dialog starts in the main window's last folder.
    if (initial.empty() && formMain && !formMain->LastFolder.empty())
        initial = formMain->LastFolder + "/";
    std::string path;
    if (!SaveFileDialog(this, nullptr, "test msg files(*.tst)|*.TST", initial, path) || path.empty())
        return;
    // The name always ends in .tst, and Modified is cleared only when the write succeeds.
    if (SaveTestFile(WithFileExtension(path, ".tst")) == 0)
        Modified = false;
}

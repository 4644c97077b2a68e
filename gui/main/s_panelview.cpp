// The run panel: display and log switches, the memo, the manual send
// part and the send list's look.
#include "s_panel.h"

#include "builders.h"
#include "colorref.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Name of the send-list style file, resolved through HomeFile each time it is loaded or saved.
const char *kStyleFile = "pnlsnd.cnf";
// Help context passed to XAPI_help_window by BTN_helpClick, which both the help button and F1
// reach.
const int kHelpContext = 56;

}  // namespace

// ---- Switches ----------------------------------------------------------------------

void TformPanel::SetChannelFlag(QAction *item, int code) {
    // The check is flipped first and the new state is then written to the channel, so the menu and
    // the stored flag always agree: checked writes 1, unchecked writes 0.
    item->setChecked(!item->isChecked());
    TVX_set_setting_flag(Channel, code, item->isChecked() ? 1 : 0);
}

// List, item and head act as one radio group. Each handler checks its own item, unchecks the other
// two, and writes all three flags (codes 3, 2 and 1), so exactly one of them is 1 afterwards.
void TformPanel::menuListClick() {
    menuList->setChecked(true);
    menuItem->setChecked(false);
    menuHead->setChecked(false);
    TVX_set_setting_flag(Channel, 3, 1);
    TVX_set_setting_flag(Channel, 2, 0);
    TVX_set_setting_flag(Channel, 1, 0);
}

void TformPanel::menuItemClick() {
    menuList->setChecked(false);
    menuItem->setChecked(true);
    menuHead->setChecked(false);
    TVX_set_setting_flag(Channel, 3, 0);
    TVX_set_setting_flag(Channel, 2, 1);
    TVX_set_setting_flag(Channel, 1, 0);
}

void TformPanel::menuHeadClick() {
    menuList->setChecked(false);
    menuItem->setChecked(false);
    menuHead->setChecked(true);
    TVX_set_setting_flag(Channel, 3, 0);
    TVX_set_setting_flag(Channel, 2, 0);
    TVX_set_setting_flag(Channel, 1, 1);
}

// Toggles the trace check and passes the new state to the project as 1 or 0.
void TformPanel::menuTraceClick() {
    menuTrace->setChecked(!menuTrace->isChecked());
    API_set_panel_trace(PrjId, menuTrace->isChecked() ? 1 : 0);
}

void TformPanel::menuFlashClick() {
    menuFlash->setChecked(!menuFlash->isChecked());
    // Blinking starts only while the run is live, which is judged by the stop button being
    // enabled. Turning the option off always stops it. Turning it on while stopped changes nothing
    // until later code calls ShowWaitBlink.
    if (menuFlash->isChecked() && BTN_stop->isEnabled())
        ShowWaitBlink(1);
    else if (!menuFlash->isChecked())
        ShowWaitBlink(0);
}

// The reverse of the radio handlers: the stored log format picks which of the three items is
// checked. The hex check is read separately and does not depend on the format.
void TformPanel::ShowLogFormat() {
    const int flag = LogFormatFlag(Channel);
    menuList->setChecked(flag == SF_LOG_LIST);
    menuItem->setChecked(flag == SF_LOG_ITEM);
    menuHead->setChecked(flag == SF_LOG_HEAD);
    menuHex->setChecked(TVX_get_setting_flag(Channel, SF_LOG_HEX) != 0);
}

// Copies the channel's stored flags into the menu checks, for example after the channel changes,
// so the menus show what the core holds rather than what was last clicked.
void TformPanel::ShowChannelFlags() {
    menuLinkLog->setChecked(TVX_get_setting_flag(Channel, 8) != 0);
    ShowLogFormat();
    menuLog->setChecked(TVX_get_setting_flag(Channel, 10) != 0);
    menuLinktest->setChecked(TVX_get_setting_flag(Channel, 7) != 0);
    menuS9Fx->setChecked(TVX_get_setting_flag(Channel, 11) != 0);
}

// Writes the current checks back to the channel. It covers only the three format items, hex and
// log, and leaves the link-log, link-test and S9Fx flags as they are.
void TformPanel::ApplyChannelFlags() {
    TVX_set_setting_flag(Channel, 3, menuList->isChecked());
    TVX_set_setting_flag(Channel, 2, menuItem->isChecked());
    TVX_set_setting_flag(Channel, 1, menuHead->isChecked());
    TVX_set_setting_flag(Channel, 4, menuHex->isChecked());
    TVX_set_setting_flag(Channel, 10, menuLog->isChecked());
}

// Host and equipment are kept mutually exclusive by always setting one check and clearing the
// other.
void TformPanel::setSideChecks(bool host) {
    menuHost->setChecked(host);
    menuEquip->setChecked(!host);
}

void TformPanel::menuHostClick() {
    setSideChecks(true);
    // Side is set before LoadSendMsgList runs and before the core is told. ShowSideAndMode reads
    // Side, so it has to come last. Equipment side uses the value 128 instead.
    Side = 0;
    LoadSendMsgList();
    API_set_side(PrjId, 0);
    ShowSideAndMode();
}

void TformPanel::menuEquipClick() {
    setSideChecks(false);
    Side = 128;
    LoadSendMsgList();
    API_set_side(PrjId, 128);
    ShowSideAndMode();
}

// Auto and manual answer mode mirror the side handlers: RespMode, the two checks and the core
// setting all change together, and then the status bar is refreshed.
void TformPanel::menuAutoClick() {
    RespMode = 0;
    menuAuto->setChecked(true);
    menuMan->setChecked(false);
    API_set_resp(PrjId, 0);
    ShowSideAndMode();
}

void TformPanel::menuManClick() {
    RespMode = 1;
    menuAuto->setChecked(false);
    menuMan->setChecked(true);
    API_set_resp(PrjId, 1);
    ShowSideAndMode();
}

// Status field 0 shows the side, taking the first caption only when Side is 0, so any other value
// shows the equipment caption. Field 1 shows the answer mode in the same way from RespMode.
void TformPanel::ShowSideAndMode() {
    setStatus(0, Side == 0 ? "ﾎｽﾄｻｲﾄﾞ" : "装置ｻｲﾄﾞ");
    setStatus(1, RespMode == 0 ? "自動応答" : "選択応答");
}

// ---- Memo -----------------------------------------------------------------------

void TformPanel::AddMemoLine(const char *text) {
    // The memo is trimmed in blocks rather than one line at a time. Once kMemoMax lines are held,
    // the first kMemoCut lines are removed from the document before the new line is appended.
    if (MemoCount >= kMemoMax) {
        // The cursor starts at the top and anchors across kMemoCut blocks, so exactly the oldest
        // lines are selected and deleted.
        QTextCursor c(MEMO->document());
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, kMemoCut);
        c.removeSelectedText();
        // MemoLen runs parallel to the memo's lines. It is shifted down by the same kMemoCut
        // entries and the freed tail is zeroed, so entry i still describes line i.
        memmove(MemoLen, MemoLen + kMemoCut, sizeof(MemoLen[0]) * (kMemoMax - kMemoCut));
        memset(MemoLen + kMemoMax - kMemoCut, 0, sizeof(MemoLen[0]) * kMemoCut);
        MemoCount -= kMemoCut;
    }
    QString line = FromSjis(text);
    MEMO->appendPlainText(line);
    // Each entry stores the converted line's length plus 2. A 10-character line records 12.
    // MemoCount then points at the next free entry.
    MemoLen[MemoCount++] = (uint16_t)(line.size() + 2);
}

// Clearing resets the text, the count and the whole length table together, so AddMemoLine starts
// again from entry 0.
void TformPanel::ClearMemo() {
    MEMO->clear();
    MemoCount = 0;
    memset(MemoLen, 0, sizeof MemoLen);
}

// ---- Send part --------------------------------------------------------------------

void TformPanel::menuManPanClick() {
    // Showing the send part also reloads the send list, so it reflects the current side. Both
    // branches end in layoutSendPart, which re-places the state label and the help button for the
    // new width.
    menuManPan->setChecked(!menuManPan->isChecked());
    if (menuManPan->isChecked()) {
        ShowSendPanel();
        LoadSendMsgList();
    } else {
        HideSendPanel();
    }
    layoutSendPart();
}

void TformPanel::ShowSendPanel() {
    const Saved &s = saved_;
    // Restores the wide layout from saved_, the geometry held for the full panel. Only x and width
    // are restored; every widget keeps its current y and height.
    resize(s.width, height());
    BTN_send->setGeometry(s.sendX, BTN_send->y(), s.sendW, BTN_send->height());
    BTN_reset->setGeometry(s.resetX, BTN_reset->y(), s.resetW, BTN_reset->height());
    GB2->setGeometry(s.gb2X, GB2->y(), s.gb2W, GB2->height());
    GB1->setGeometry(s.gb1X, GB1->y(), s.gb1W, GB1->height());
    BTN_run->move(s.runX, BTN_run->y());
    BTN_stop->move(s.stopX, BTN_stop->y());
    labState->move(s.labX, labState->y());
    // The send-part widgets are shown only after their geometry is back, so they reappear at their
    // saved places.
    for (QWidget *w : {(QWidget *)GB2, (QWidget *)BTN_send, (QWidget *)BTN_reset, (QWidget *)LB2})
        w->show();
    menuComm->menuAction()->setVisible(true);
    menuTest->menuAction()->setVisible(true);
}

void TformPanel::HideSendPanel() {
    GB2->hide();
    LB2->hide();
    BTN_reset->hide();
    // Hidden widgets are also shrunk to width 0. BTN_send is shrunk but not hidden here, so the
    // running branch below can keep it shown while it takes no space.
    GB2->resize(0, GB2->height());
    BTN_reset->resize(0, BTN_reset->height());
    BTN_send->resize(0, BTN_send->height());
    menuComm->menuAction()->setVisible(false);
    menuTest->menuAction()->setVisible(false);
    // The narrow layout packs the run group to the left edge. Run sits 2 pixels in, and stop
    // follows it with a 2-pixel gap: a run button at x 2 that is 60 wide puts stop at 64.
    GB1->move(0, GB1->y());
    BTN_run->move(2, BTN_run->y());
    BTN_stop->move(BTN_run->x() + BTN_run->width() + 2, BTN_stop->y());
    placeStateLabel(1);
    // The panel shrinks to the run group's width plus 6 pixels.
    resize(GB1->width() + 6, height());
    BTN_reset->setEnabled(false);
    // The run and stop buttons are set from RunningDisplay alone. A value of 1 counts as running;
    // any other value counts as stopped. The reset button is disabled in both cases.
    if (RunningDisplay == 1) {
        BTN_run->setEnabled(false);
        BTN_stop->setEnabled(true);
        BTN_send->show();  // width 0: SendMsgByName still answers
    } else {
        BTN_run->setEnabled(true);
        BTN_stop->setEnabled(false);
        BTN_send->hide();
    }
    // Focus moves to run only when it is usable, that is, while stopped.
    if (BTN_run->isEnabled())
        BTN_run->setFocus();
}

void TformPanel::layoutSendPart() {
    // Called after either branch of menuManPanClick, once the width has changed. The label is
    // placed with mode 2 here, while HideSendPanel places it with mode 1.
    placeStateLabel(2);
    placeHelpButton();
}

// The help button keeps to the right edge, in the narrow panel too.
void TformPanel::placeHelpButton() { BTN_help->move(width() - BTN_help->width() - 11, BTN_help->y()); }

// The help button is re-placed on every resize, even before activation. The rest of the layout
// changes only once activated_ is set, because saved_ is the reference until then.
void TformPanel::FormResize() {
    placeHelpButton();
    if (!activated_)
        return;
    // Sizes grow from the saved full-panel geometry, not from the previous resize. If the saved
    // width is 600 and the panel is now 650, dw is 50: GB2 gets its saved width plus 50, GB1 its
    // saved left plus 50, and the memo its saved width plus 50.
    int dw = width() - saved_.width, dh = height() - saved_.height;
    // Horizontal growth applies only with the send part shown and only when wider than saved.
    // Shrinking below the saved size leaves the widgets where they are.
    if (dw > 0 && menuManPan->isChecked()) {
        GB2->resize(saved_.gb2W + dw, GB2->height());
        GB1->move(saved_.gb1Left + dw, GB1->y());
        MEMO->resize(saved_.memoWidth + dw, MEMO->height());
    }
    // Extra height goes to both groups, which both take the saved GB1 height plus dh, and pushes
    // the memo down by the same amount.
    if (dh > 0) {
        GB1->resize(GB1->width(), saved_.gb1Height + dh);
        GB2->resize(GB2->width(), saved_.gb1Height + dh);
        MEMO->move(MEMO->x(), saved_.memoTop + dh);
    }
}

// ---- Send-list appearance ------------------------------------------------------------

TTextLook TformPanel::sendListLook() const {
    TTextLook look;
    // The look is read from the list's palette and font, so it always describes what is on screen.
    look.back = ColorToRef(LB2->palette().color(QPalette::Base));
    look.fore = ColorToRef(LB2->palette().color(QPalette::Text));
    // The charset is a dynamic property set by showSendListLook. Before one is set, 128 is used.
    look.charset = LB2->property("charset").isValid() ? LB2->property("charset").toInt() : 128;
    TakeTextLookFont(LB2->font(), look);
    return look;
}

void TformPanel::showSendListLook(const TTextLook &look) {
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, ColorFromRef(look.back));
    pal.setColor(QPalette::Text, ColorFromRef(look.fore));
    LB2->setPalette(pal);
    LB2->setProperty("charset", look.charset);
    LB2->setFont(TextLookFont(look));
}

void TformPanel::LoadSendListStyle() {
    const std::string file = HomeFile(kStyleFile);
    std::vector<std::string> lines;
    // Nothing changes if the file cannot be named or read, or if it has fewer than the six lines a
    // look takes. The list then keeps its current look.
    if (file.empty() || ReadOwnFile(this, file, lines, 6) != orRead || lines.size() < 6)
        return;
    // A value out of its range leaves the list's own.
    TTextLook look;
    // The current look is passed to ReadTextLook as the fallback for each value. The outcome of
    // the read is reported through NoteOwnFileDefaults for that file.
    NoteOwnFileDefaults(file, ReadTextLook(lines, 0, sendListLook(), look));
    showSendListLook(look);
}

// Always saves what the list shows now, so callers change the list first and then save.
void TformPanel::SaveSendListStyle() { WriteOwnFile(this, HomeFile(kStyleFile), TextLookLines(sendListLook())); }

// The font dialog edits the font and the text colour together. A cancelled dialog leaves the list
// and the file unchanged.
void TformPanel::menuFontClick() {
    QFont font = LB2->font();
    QColor colour = LB2->palette().color(QPalette::Text);
    if (!FontDialog(this, font, colour))
        return;
    LB2->setFont(ViewFont(font));
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Text, colour);
    LB2->setPalette(pal);
    // The change is saved straight away; there is no separate save step for the look.
    SaveSendListStyle();
}

void TformPanel::menuColorClick() {
    QColor colour = LB2->palette().color(QPalette::Base);
    if (!ColourDialog(this, colour))
        return;
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, colour);
    LB2->setPalette(pal);
    SaveSendListStyle();
}

void TformPanel::menuDefaultClick() {
    // A confirmation box comes first; only a Yes answer resets the look.
    if (MessageBoxSjis(this, "ほんとにデフォルト表示に戻しますか？", nullptr, mbYesCancel, miNone) != mrYes)
        return;
    // Only the background and the font family are set. All other fields keep TTextLook's own
    // defaults before they are shown and saved.
    TTextLook look;
    look.back = kDefaultListColour;
    look.family = "ＭＳ 明朝";
    showSendListLook(look);
    SaveSendListStyle();
}

void TformPanel::menuRepFileClick() {
    std::string path;
    // The dialog starts in the main form's dialog folder when the main form exists, and otherwise
    // at the bare report name. The name changes only when the dialog returns a path.
    std::string initial = formMain ? JoinPath(formMain->DialogDir, ReportFileName) : ReportFileName;
    if (OpenFileDialog(this, nullptr, "Report file name(*.rep)|*.REP", initial, path))
        ReportFileName = path;
}

// ---- Test windows ------------------------------------------------------------------

QAction *TformPanel::testMenuItem(ToolKind kind, const char *caption) {
    // Each menu item opens its own tool kind and is recorded by kind, so MenuItemOf can later
    // enable or disable it.
    QAction *item = MakeMenuItem(menuTest, caption, [this, kind] { OpenTestWindow(kind); });
    test_items_[(int)kind] = item;
    return item;
}

QAction *TformPanel::MenuItemOf(ToolKind kind) const {
    int k = (int)kind;
    // Kinds outside 0..kToolKinds-1 give nullptr, so TakeTestItem and ReleaseTestItem ignore them.
    return k >= 0 && k < kToolKinds ? test_items_[k] : nullptr;
}

TformBase *TformPanel::testWindow(ToolKind kind) const {
    // The window is looked up through formInfo for this project; without formInfo there is none.
    return formInfo ? formInfo->TestWindow(PrjId, kind) : nullptr;
}

void TformPanel::OpenTestWindow(ToolKind kind) {
    if (formInfo)
        formInfo->OpenTestWindow(kind, *this);
}

// Take disables a kind's menu item and Release enables it again. An unknown kind does nothing.
void TformPanel::TakeTestItem(ToolKind kind) {
    if (QAction *item = MenuItemOf(kind))
        item->setEnabled(false);
}

void TformPanel::ReleaseTestItem(ToolKind kind) {
    if (QAction *item = MenuItemOf(kind))
        item->setEnabled(true);
}

void TformPanel::UpdateTestWindowCaptions() {
    // Only windows that are PanelTool instances receive the new channel; any other window returned
    // for a kind is skipped.
    for (int k = 0; k < kToolKinds; k++)
        if (PanelTool *t = dynamic_cast<PanelTool *>(testWindow(ToolKind(k))))
            t->PanelChannelChanged(Channel);
    // The main form's window menu is rebuilt after the tools are told.
    if (formMain)
        formMain->RebuildWindowsMenu();
}

void TformPanel::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformPanel::keyPressEvent(QKeyEvent *event) {
    // F1 opens help and is consumed; every other key goes to TformSlotted.
    if (event->key() == Qt::Key_F1) {
        BTN_helpClick();
        return;
    }
    TformSlotted::keyPressEvent(event);
}

// The project file saved again under path with the message file msg: its
// name is the file's base name, and it names its message and program files
// relative to its own folder; the project itself keeps its names.
int TformPanel::SaveProjectAs(const std::string &path, const std::string &msg) {
    // The current project and message names are read first so they can be put back after the save.
    char buf[1024] = "";
    API_get_project_name(PrjId, buf);
    const std::string name = buf;
    // The same buffer is reused, so it is emptied before the second read.
    buf[0] = 0;
    API_get_smsg_file_name(PrjId, buf);
    const std::string old_msg = buf;
    // The project and message names are swapped in only for the save. Both are restored in reverse
    // order whatever the save returns, and that result is passed back unchanged.
    API_set_project_name(PrjId, BaseNameOf(path).c_str());
    API_set_smsg_file_name(PrjId, msg.c_str());
    // Side 0 is saved as 0; any other Side is saved as 1.
    const int r = SaveProjectRelative(PrjId, Side == 0 ? 0 : 1, API_get_prj_mode(PrjId), path);
    API_set_smsg_file_name(PrjId, old_msg.c_str());
    API_set_project_name(PrjId, name.c_str());
    return r;
}

// A name typed in the save dialogs, as a path: a bare or relative name
// lies in the project's folder.
std::string TformPanel::SavePath(const std::string &typed) const {
    // Absolute names pass through AbsoluteFileName; others are resolved against the project file's
    // folder.
    return AbsoluteFileName(FolderOf(PrjFileName), typed);
}

// The dialog may change both names. The message file is written first, and any failure stops the
// rest with its box, so the project is saved only after its message file is on disk.
void TformPanel::menu_save_msgClick() {
    BusyGuard busy(this);
    std::string prj = PrjFileName, msg = MsgFileName;
    if (!formInfo || !formInfo->SaveNamesDialog || !formInfo->SaveNamesDialog(&prj, msg))
        return;
    if (API_save_msg_file(PrjId, SavePath(msg).c_str()) != 0) {
        MessageBoxSjis(this, SaveFailedText(msg, plat_save_error()).c_str(), nullptr, mbOK, miNone);
        return;
    }
    if (SaveProjectAs(SavePath(prj), SavePath(msg)) != 0) {
        MessageBoxSjis(this, SaveFailedText(prj, plat_save_error()).c_str(), nullptr, mbOK, miNone);
        return;
    }
    WriteLogLine(("   " + prj + ", " + msg + " を保存しました。").c_str());
}

// Same flow as menu_save_msgClick, but the dialog gets no project name and only the message file
// is written.
void TformPanel::menu_msgsaveClick() {
    BusyGuard busy(this);
    std::string msg = MsgFileName;
    if (!formInfo || !formInfo->SaveNamesDialog || !formInfo->SaveNamesDialog(nullptr, msg))
        return;
    if (API_save_msg_file(PrjId, SavePath(msg).c_str()) != 0) {
        MessageBoxSjis(this, SaveFailedText(msg, plat_save_error()).c_str(), nullptr, mbOK, miNone);
        return;
    }
    WriteLogLine(("   " + msg + " を保存しました。").c_str());
}

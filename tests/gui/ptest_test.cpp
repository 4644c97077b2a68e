// The protocol fault window: its timing entries and fault lists per kind
// and flavour, and in a started program, opened from a run panel, a fault
// handed to the driver, reset, and the window's close.
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "../support/pty_pair.h"
#include "drv_internal.h"
#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_ptest.h"
#include "tvxcomm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace guitest;

namespace {

std::vector<std::string> captions(const std::vector<TformTest::Timing> &t) {
    std::vector<std::string> out;
    for (const TformTest::Timing &x : t)
        out.push_back(x.caption);
    return out;
}

std::vector<int> moments(const std::vector<TformTest::Timing> &t) {
    std::vector<int> out;
    for (const TformTest::Timing &x : t)
        out.push_back(x.moment);
    return out;
}

std::vector<std::string> items(QListWidget *lb) { return ListLines(lb); }

typedef std::vector<unsigned char> bytes;

int count(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Runs work on a thread of its own while the test serves the program (the
// driver's threads send to our windows synchronously); false when it did
// not end in time.
bool RunAside(const std::function<void()> &work, int timeout_ms = 20000) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    bool ok = WaitUntil([&] { return done.load(); }, timeout_ms);
    t.join();
    return ok;
}

// An HSMS host on loopback facing our active channel, at the byte level:
// it answers Select.req and Linktest.req, answers each data primary with W
// by the next function (header only), sends the primaries the test asks
// for, and keeps every data frame it reads with the times its bytes came.
class WirePeer {
public:
    struct Frame {
        bytes head;  // the 10 header bytes
        // Each read that carried bytes of the frame: its time (ms) and the
        // frame's bytes so far, 4-byte length included.
        std::vector<std::pair<uint32_t, size_t>> pieces;
        int stream() const { return head[2] & 0x7F; }
        int function() const { return head[3]; }
        // The pause after the first `at` bytes, -1 when no read ended there.
        int PauseAfter(size_t at) const {
            for (size_t i = 0; i + 1 < pieces.size(); i++)
                if (pieces[i].second == at)
                    return (int)(pieces[i + 1].first - pieces[i].first);
            return -1;
        }
    };

    explicit WirePeer(uint16_t port) : listen_(plat_tcp_listen(port, 1)) {
        thread_ = std::thread([this] { run(); });
    }
    ~WirePeer() {
        stop_ = true;
        thread_.join();
        plat_socket_close(conn_);
        plat_socket_close(listen_);
    }
    bool Listening() const { return listen_ != PLAT_NO_SOCKET; }
    std::atomic<bool> selected{false};

    void SendPrimary(int stream, int function, uint32_t sys) {
        const unsigned char head[10] = {0x00, 0x01, (unsigned char)(0x80 | stream), (unsigned char)function, 0, 0,
                                        (unsigned char)(sys >> 24), (unsigned char)(sys >> 16),
                                        (unsigned char)(sys >> 8), (unsigned char)sys};
        send(head);
    }
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    // The data frames of a stream and function read so far.
    std::vector<Frame> FramesOf(int stream, int function) {
        std::vector<Frame> out;
        for (const Frame &f : Frames())
            if (f.stream() == stream && f.function() == function)
                out.push_back(f);
        return out;
    }

private:
    void send(const unsigned char head[10]) {
        const unsigned char out[14] = {0, 0, 0, 10, head[0], head[1], head[2], head[3], head[4],
                                       head[5], head[6], head[7], head[8], head[9]};
        std::lock_guard<std::mutex> hold(send_lock_);
        plat_socket_send(conn_, out, 14);
    }
    static uint32_t be32(const unsigned char *p) {
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    }
    void answer(const bytes &head) {
        unsigned char rsp[10];
        std::copy(head.begin(), head.end(), rsp);
        if (head[5] == 1 || head[5] == 5) {  // Select.req, Linktest.req
            rsp[5] = (unsigned char)(head[5] + 1);
            rsp[3] = 0;
            send(rsp);
            if (head[5] == 1)
                selected = true;
        } else if (head[5] == 0 && (head[2] & 0x80) && (head[3] & 1)) {
            rsp[2] = head[2] & 0x7F;
            rsp[3] = (unsigned char)(head[3] + 1);
            send(rsp);
        }
    }
    // Whole frames from the stream read so far, each with its pieces.
    void cut() {
        while (all_.size() - parsed_ >= 14) {
            const size_t end = parsed_ + 4 + be32(&all_[parsed_]);
            if (all_.size() < end)
                return;
            Frame f;
            f.head.assign(all_.begin() + (long)parsed_ + 4, all_.begin() + (long)parsed_ + 14);
            for (const Chunk &c : chunks_)
                if (c.end > parsed_ && c.end - c.len < end)
                    f.pieces.emplace_back(c.ms, std::min(c.end, end) - parsed_);
            parsed_ = end;
            answer(f.head);
            std::lock_guard<std::mutex> hold(lock_);
            frames_.push_back(f);
        }
    }
    void run() {
        while (!stop_ && conn_ == PLAT_NO_SOCKET)
            conn_ = plat_tcp_accept(listen_, 100);
        unsigned char buf[4096];
        while (!stop_) {
            int n = plat_socket_recv(conn_, buf, sizeof buf, 50);
            if (n == -2)
                continue;
            if (n <= 0)
                break;
            all_.insert(all_.end(), buf, buf + n);
            chunks_.push_back(Chunk{plat_tick_ms(), all_.size(), (size_t)n});
            cut();
        }
    }

    struct Chunk {  // one read
        uint32_t ms;
        size_t end;  // its end offset in the stream
        size_t len;
    };
    plat_socket listen_, conn_ = PLAT_NO_SOCKET;
    std::atomic<bool> stop_{false};
    std::mutex lock_, send_lock_;
    bytes all_;
    size_t parsed_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<Frame> frames_;
    std::thread thread_;
};

// Our equipment program: answers S1F1 with S1F2 and S1F3 with S1F4;
// with ownPrimary it then sends a primary S1F1 W of its own.
std::string answering(bool ownPrimary) {
    return std::string("DEF_PU  main, \"equipment\", @error\n"
                       "DEF_VAR fn, INT32, 1, \"0\"\n"
                       "OPEN 1\n"
                       "LABEL loop\n"
                       "RECEIVE 1, @rmsg\n"
                       "GET_FUNCTION @rmsg, fn\n"
                       "IF fn, =, 1\n"
                       "  SEND 1, ON_LINE_DATA\n"
                       "ENDIF\n"
                       "IF fn, =, 3\n"
                       "  SEND 1, STATUS_DATA\n") +
           (ownPrimary ? "  SEND 1, ARE_YOU_THERE\n" : "") +
           "ENDIF\n"
           "GOTO loop\n";
}

// SECS-I line characters and a framed block from the far end: length,
// header and body, checksum.
const unsigned char ENQ = 0x05, EOT = 0x04, ACK = 0x06, NAK = 0x15;

bytes framedBlock(int stream, int function, bool wbit, uint32_t sys) {
    bytes b = {0x00, 0x01, (unsigned char)((wbit ? 0x80 : 0) | stream), (unsigned char)function, 0x80, 0x01,
               (unsigned char)(sys >> 24), (unsigned char)(sys >> 16), (unsigned char)(sys >> 8),
               (unsigned char)sys};
    unsigned sum = 0;
    for (unsigned char c : b)
        sum += c;
    b.insert(b.begin(), (unsigned char)b.size());
    b.push_back((unsigned char)(sum >> 8));
    b.push_back((unsigned char)sum);
    return b;
}

}  // namespace

class PtestTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    // The panel's program has opened channel 1 and takes what comes in
    // from then on (a message before it would find no taker).
    static bool channelOpened(TformPanel *p) {
        return ToSjis(p->MEMO->toPlainText()).find("CH-1 opened successfully") != std::string::npos;
    }

    TformTest *openFrom(TformPanel *p) {
        p->menuPTest->trigger();
        WaitServing(10);
        return p->findChild<TformTest *>();
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void timingEntries() {
        const std::vector<std::string> active = {"Select.Req   送信時", "LinkTest.Req 送信時",
                                                 "LinkTest.Rsp 応答時", "Text Data    送信時",
                                                 "Text Data    応答時"};
        std::vector<std::string> passive = active;
        passive[0] = "Select.Rsp   応答時";
        std::vector<std::string> activeGs = active, passiveGs = passive;
        for (auto *v : {&activeGs, &passiveGs}) {
            v->push_back("Deselect.Req 送信時");
            v->push_back("Dselectt.Rsp 応答時");
        }
        struct Case {
            int kind;
            bool gs;
            std::vector<std::string> captions;
            std::vector<int> moments;
        } cases[] = {
            {2, false, active, {1, 3, 4, 5, 6}},
            {3, false, passive, {2, 3, 4, 5, 6}},
            {4, false, {}, {}},
            {2, true, activeGs, {1, 3, 4, 5, 6, 7, 8}},
            {3, true, {}, {}},
            {4, true, passiveGs, {2, 3, 4, 5, 6, 7, 8}},
            {0, false, {}, {}},
            {1, true, {}, {}},
            {-1, false, {}, {}},
            {5, true, {}, {}},
        };
        for (const Case &c : cases) {
            std::vector<TformTest::Timing> t = TformTest::TimingEntries(c.kind, c.gs);
            QCOMPARE(captions(t), c.captions);
            QCOMPARE(moments(t), c.moments);
        }
    }

    void faultLists() {
        struct Case {
            int moment;
            bool gs;
            std::vector<int> codes;
        } cases[] = {
            {1, false, {2, 3, 4, 18, 6, 7, 8, 9, 11, 16}},
            {3, false, {2, 3, 4, 18, 6, 7, 8, 9, 11, 16}},
            {2, false, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
            {4, false, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
            {5, false, {4, 18, 6, 17, 8, 9, 10, 16}},
            {6, false, {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 16}},
            {7, false, {}},
            {8, false, {}},
            {0, false, {}},
            {7, true, {2, 3, 4, 18, 6, 7, 8, 9, 11, 21, 16}},
            {1, true, {2, 3, 4, 18, 6, 7, 8, 9, 11, 21, 16}},
            {8, true, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 21, 12, 13, 14, 15, 19, 20, 16}},
            {4, true, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 21, 12, 13, 14, 15, 19, 20, 16}},
            {5, true, {4, 18, 6, 17, 8, 9, 10, 16}},
            {6, true, {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 19, 20, 16}},
            {9, true, {}},
        };
        for (const Case &c : cases)
            QCOMPARE(TformTest::HsmsCodes(c.moment, c.gs), c.codes);

        struct Size {
            int size;
            const char *caption;
        } sizes[] = {
            {65536, "64K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {131072, "128K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {262144, "256K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {524288, "512K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {1048576, "1024K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {100000, "100000ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
        };
        for (const Size &s : sizes)
            QCOMPARE(TformTest::HsmsCaption(17, s.size), std::string(s.caption));
        QCOMPARE(TformTest::HsmsCaption(9, 65536), std::string("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"));
        QCOMPARE(TformTest::HsmsCaption(21, 65536), std::string("ｾｯｼｮﾝID = 0xffff 応答･送信"));
        QCOMPARE(TformTest::HsmsCaption(22, 65536), std::string());
        QCOMPARE(TformTest::SecsCaption(13), std::string("ｸﾛｽﾄｰｸ(ENQ衝突)"));
        QCOMPARE(TformTest::SecsCaption(14), std::string());
        QCOMPARE(TformTest::SecsCaption(0), std::string());
    }

    // A passive HSMS-SS channel: the fault reaches the driver, moment and
    // code, and the reset takes the code away; the close gives the menu
    // item back.
    void settingReachesDriver() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef((int)FreePort())));
        TformPanel *p = env_.OpenPanel(1, env_.WriteProject("equip", 1, "DEF_PU  main, \"e\", @error\n"));
        QVERIFY(p);
        QVERIFY(p->menuPTest->isEnabled());
        // On a real display the panel's own frame is placed within 1.5 s.
        if (QGuiApplication::platformName() == "xcb")
            QTest::qWait(1600);
        int owned = formInfo->OwnedCount();
        QPointer<TformTest> w = openFrom(p);
        QVERIFY(w);
        QCOMPARE(formInfo->OwnedCount(), owned + 1);
        QVERIFY(!p->menuPTest->isEnabled());
        QCOMPARE(ToSjis(w->windowTitle()), std::string("CH-1 プロトコルテスト設定"));
        // Frame beside the panel's frame, tops level (on a real display
        // once the window manager has framed it).
        QVERIFY(WaitUntil([&] {
            QRect f = w->frameGeometry(), pf = p->frameGeometry();
            return f.left() == pf.left() + pf.width() && f.top() == pf.top();
        }, 3000));
        PanelHome::Shot({p, w}, "ptest.png");
        QCOMPARE(ToSjis(w->EDIT_ch->text()), std::string(" 1"));
        QCOMPARE(ToSjis(w->EDIT_type->text()), std::string(" HSMS(Passive)"));
        QCOMPARE(ToSjis(w->Label5->text()), std::string("ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"));
        QCOMPARE(w->ComboBox1->count(), 5);
        QCOMPARE(ToSjis(w->ComboBox1->itemText(0)), std::string("Select.Rsp   応答時"));
        QCOMPARE((int)items(w->ListBox1).size(), 16);

        // No fault chosen: nothing is set.
        test_item[1] = 0;
        test_hsms[1] = 0;
        w->ListBox1->setCurrentRow(-1);
        w->BTN_Setting->click();
        QCOMPARE(test_item[1].load(), 0);
        QVERIFY(w->BTN_Setting->isEnabled());
        QVERIFY(!w->BTN_Reset->isEnabled());

        w->ComboBox1->setCurrentIndex(3);
        std::vector<std::string> list = items(w->ListBox1);
        QCOMPARE((int)list.size(), 8);
        QCOMPARE(list[5], std::string("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"));
        w->ListBox1->setCurrentRow(5);
        w->BTN_Setting->click();
        QCOMPARE(test_item[1].load(), 9);
        QCOMPARE(test_hsms[1].load(), 5);
        QCOMPARE(formInfo->TestItem[1], 9);
        QCOMPARE(formInfo->TestMoment[1], 5);
        QVERIFY(!w->BTN_Setting->isEnabled());
        QVERIFY(w->BTN_Reset->isEnabled());
        const std::string line = "CH-1 ---- HSMSﾌﾟﾛﾄｺﾙﾃｽﾄ Text Data    送信時:1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信 設定";
        QVERIFY(WaitUntil([&] { return env_.LogText().find(line) != std::string::npos; }, 3000));

        // Another timing picked while set: the buttons bring the set one back.
        w->ComboBox1->setCurrentIndex(0);
        w->UpdateButtons();
        QCOMPARE(w->ComboBox1->currentIndex(), 3);
        QCOMPARE(w->ListBox1->currentRow(), 5);

        w->BTN_Reset->click();
        QCOMPARE(test_item[1].load(), 0);
        QCOMPARE(test_hsms[1].load(), 5);
        QVERIFY(w->BTN_Setting->isEnabled());
        QVERIFY(!w->BTN_Reset->isEnabled());
        QVERIFY(WaitUntil([&] { return env_.LogText().find("CH-1 ---- test reset----") != std::string::npos; }, 3000));

        w->BTN_Close->click();
        QVERIFY(WaitUntil([&] { return w.isNull(); }, 3000));
        QVERIFY(p->menuPTest->isEnabled());
        QCOMPARE(formInfo->OwnedCount(), owned);
    }

    // The driver's selection is what a new window shows: a fault in force
    // offers "解　除" with its timing and row chosen; a moment alone, or a
    // code for a moment the channel has no timing for, is shown as it can
    // be. A one-shot fault the driver cleared reads as cleared once the
    // panel passes the driver's notice on.
    void driverRecordAtOpenAndNotice() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef((int)FreePort())));
        TformPanel *p = env_.OpenPanel(1, env_.WriteProject("equip", 1, "DEF_PU  main, \"e\", @error\n"));
        QVERIFY(p);
        struct Case {
            int item, moment;
            bool set;
            int timing, row;  // shown (a new window's own choice: the first of each)
            const char *rowText;
        } cases[] = {
            {0, 0, false, 0, 0, nullptr},
            {9, 5, true, 3, 5, "1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"},
            {0, 5, false, 0, 0, nullptr},
            {13, 2, true, 0, 12, "Select.Rsp 応答･送信"},
            {17, 6, true, 4, 5, "128K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {9, 7, true, 0, 0, nullptr},
        };
        for (const Case &c : cases) {
            const std::string at = std::to_string(c.item) + "/" + std::to_string(c.moment);
            TVX_set_test_hsms(1, c.moment);
            TVX_set_test_item(1, c.item);
            QPointer<TformTest> w = openFrom(p);
            QVERIFY2(w, at.c_str());
            QVERIFY2(w->BTN_Reset->isEnabled() == c.set, at.c_str());
            QVERIFY2(w->BTN_Setting->isEnabled() == !c.set, at.c_str());
            QVERIFY2(w->ComboBox1->currentIndex() == c.timing, at.c_str());
            QVERIFY2(w->ListBox1->currentRow() == c.row, at.c_str());
            if (c.rowText)
                QCOMPARE(ToSjis(w->ListBox1->currentItem()->text()), std::string(c.rowText));
            w->BTN_Close->click();
            QVERIFY(WaitUntil([&] { return w.isNull(); }, 3000));
            int item = -1, moment = -1;
            TVX_get_test_item(1, &item, &moment);
            QVERIFY2(item == c.item && moment == c.moment, at.c_str());  // the close keeps it
        }

        TVX_set_test_hsms(1, 5);
        TVX_set_test_item(1, 9);
        QPointer<TformTest> w = openFrom(p);
        QVERIFY(w && w->BTN_Reset->isEnabled());
        TVX_set_test_item(1, 0);  // as the driver does after a one-shot fault
        QVERIFY(w->BTN_Reset->isEnabled());
        plat_send(p->Handle(), WM_COMM_TEST_DONE, 1, 0);
        QVERIFY(!w->BTN_Reset->isEnabled());
        QVERIFY(w->BTN_Setting->isEnabled());
        w->BTN_Close->click();
        QVERIFY(WaitUntil([&] { return w.isNull(); }, 3000));
        TVX_set_test_hsms(1, 0);
    }

    // Our HSMS-SS active channel facing a byte-level peer: the split fault
    // sends the next primary in two writes T8 x 100 / 4 ms apart while the
    // reply before it goes whole; after the reset a primary goes in one
    // write; the undefined SType fault on replies puts SType 8 and PType 1
    // in the reply's header.
    void hsmsActiveOnTheWire() {
        DialogScript script;
        const uint16_t port = FreePort();
        WirePeer peer(port);
        QVERIFY(peer.Listening());
        // Every timer set, as the shipped definition sets them: one left
        // out is 0 and expires at once on a busy machine.
        const std::string def = "MAX_LENGTH = x20000\r\nSTART = 1\r\n  HSMS = ACTIVE\r\n  PORT = " +
                                std::to_string(port) +
                                "\r\n  SVRNAME = 127.0.0.1\r\n  DVID = 0001\r\n  T3 = 100\r\n  T5 = 2\r\n"
                                "  T6 = 50\r\n  T7 = 100\r\n  T8 = 20\r\nEND\r\n";
        QVERIFY(env_.Start(script, def));
        TformPanel *p = env_.OpenPanel(1, env_.WriteProject("equip", 1, answering(true)));
        QVERIFY(p);
        p->menuRunClick();
        QVERIFY(WaitUntil([&] { return peer.selected.load(); }, 10000));
        QVERIFY(WaitUntil([&] { return channelOpened(p); }, 10000));

        // What the peer read, and the log's end, for a failure's message.
        auto seen = [&] {
            std::string out = "peer read:";
            for (const WirePeer::Frame &f : peer.Frames())
                out += " S" + std::to_string(f.stream()) + "F" + std::to_string(f.function()) + "/" +
                       std::to_string(f.head[5]);
            std::string log = env_.LogText();
            return out + "\nlog end:\n" + log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
        };
        QPointer<TformTest> w = openFrom(p);
        QVERIFY(w);
        QCOMPARE(ToSjis(w->EDIT_type->text()), std::string(" HSMS(Active)"));
        QCOMPARE(ToSjis(w->ComboBox1->itemText(3)), std::string("Text Data    送信時"));
        w->ComboBox1->setCurrentIndex(3);
        w->ListBox1->setCurrentRow(5);
        w->BTN_Setting->click();
        QVERIFY(!w->BTN_Setting->isEnabled());
        const std::string setLine =
            "CH-1 ---- HSMSﾌﾟﾛﾄｺﾙﾃｽﾄ Text Data    送信時:1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信 設定";
        const std::string firedLine = "CH-1 ---- 1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信 ﾃｽﾄ実施";
        QVERIFY(WaitUntil([&] { return env_.LogText().find(setLine) != std::string::npos; }, 3000));

        // S1F3 from the peer: the reply S1F4 whole, then our S1F1 split in
        // the middle of its 10 bytes.
        peer.SendPrimary(1, 3, 0x101);
        QVERIFY2(WaitUntil([&] { return peer.FramesOf(1, 1).size() == 1; }, 20000), seen().c_str());
        std::vector<WirePeer::Frame> replies = peer.FramesOf(1, 4);
        QCOMPARE((int)replies.size(), 1);
        QCOMPARE((int)replies[0].pieces.size(), 1);
        WirePeer::Frame split = peer.FramesOf(1, 1)[0];
        QCOMPARE(split.head[2], (unsigned char)0x81);
        QVERIFY2(split.PauseAfter(4 + 5) >= 400, std::to_string(split.PauseAfter(9)).c_str());
        QVERIFY(WaitUntil([&] { return env_.LogText().find(firedLine) != std::string::npos; }, 3000));

        w->BTN_Reset->click();
        QVERIFY(WaitUntil([&] { return env_.LogText().find("CH-1 ---- test reset----") != std::string::npos; }, 3000));
        peer.SendPrimary(1, 3, 0x102);
        QVERIFY2(WaitUntil([&] { return peer.FramesOf(1, 1).size() == 2; }, 20000), seen().c_str());
        QCOMPARE((int)peer.FramesOf(1, 1)[1].pieces.size(), 1);
        QCOMPARE(count(env_.LogText(), firedLine), 1);

        // The reply moment with the undefined SType: the peer's S1F1 is
        // answered with SType 8 and PType 1.
        w->ComboBox1->setCurrentIndex(4);
        QCOMPARE(ToSjis(w->ListBox1->item(2)->text()), std::string("未定義Sﾀｲﾌﾟ(=8)   応答･送信"));
        w->ListBox1->setCurrentRow(2);
        w->BTN_Setting->click();
        int item = 0, moment = 0;
        TVX_get_test_item(1, &item, &moment);
        QCOMPARE(item, 18);
        QCOMPARE(moment, 6);
        peer.SendPrimary(1, 1, 0x103);
        QVERIFY2(WaitUntil([&] { return peer.FramesOf(1, 2).size() == 1; }, 20000), seen().c_str());
        WirePeer::Frame reply = peer.FramesOf(1, 2)[0];
        QCOMPARE(reply.head[4], (unsigned char)1);
        QCOMPARE(reply.head[5], (unsigned char)8);
        w->BTN_Reset->click();

        p->menuStopClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0 && p->BTN_run->isEnabled(); }, 10000));
        TVX_set_test_hsms(1, 0);
    }

    // Our SECS-I master on a pty pair, the test as the far end: the
    // checksum fault sends our block with the checksum's high byte one
    // more; the fault stays set through a close and reopen of the window;
    // the NAK fault answers a good block with NAK; a one-shot fault that
    // fired reads as cleared in the open window.
    void secsOnAPtyPair() {
        tvx_test::pty_pair line;
        QVERIFY(line.ok());
        setenv("TVX_COM9", line.slave().c_str(), 1);
        DialogScript script;
        const std::string def = "MAX_LENGTH = x20000\r\nSTART = 1\r\n  SECS = MASTER\r\n  PORT = COM9\r\n"
                                "  DVID = 0001\r\n  BAUD = 9600\r\n  T1 = 5\r\n  T2 = 30\r\n  T3 = 100\r\n"
                                "  T4 = 100\r\n  RETRY = 3\r\nEND\r\n";
        QVERIFY(env_.Start(script, def));
        TformPanel *p = env_.OpenPanel(1, env_.WriteProject("equip", 1, answering(false)));
        QVERIFY(p);
        p->menuRunClick();
        QVERIFY(WaitUntil([] { return TVX_GetStatus(1) == 3; }, 10000));
        QVERIFY(WaitUntil([&] { return channelOpened(p); }, 10000));

        QPointer<TformTest> w = openFrom(p);
        QVERIFY(w);
        QCOMPARE(ToSjis(w->EDIT_type->text()), std::string(" SECS"));
        QVERIFY(w->ComboBox1->isHidden());
        QCOMPARE(w->ListBox1->count(), 13);
        w->ListBox1->setCurrentRow(8);
        w->BTN_Setting->click();
        QVERIFY(WaitUntil([&] { return env_.LogText().find("CH-1 ---- SECSﾌﾟﾛﾄｺﾙﾃｽﾄ ﾁｪｯｸｻﾑｴﾗｰ 設定") !=
                                       std::string::npos; }, 3000));

        // The far end sends S1F3 W; our S1F4 comes back with the checksum
        // spoilt in its high byte.
        int answer = -1;
        bytes reply;
        QVERIFY(RunAside([&] {
            line.write(ENQ);
            if (line.read_byte(3000) != EOT)
                return;
            line.write(framedBlock(1, 3, true, 0x201));
            answer = line.read_byte(3000);
            if (line.read_byte(5000) != ENQ)
                return;
            line.write(EOT);
            int n = line.read_byte(3000);
            if (n < 10)
                return;
            reply = line.read_n((size_t)n + 2, 3000);
            reply.insert(reply.begin(), (unsigned char)n);
            line.write(ACK);
        }));
        QCOMPARE(answer, (int)ACK);
        QVERIFY(reply.size() >= 13);
        QCOMPARE(reply[4], (unsigned char)4);  // S1F4
        unsigned sum = 0;
        for (size_t i = 1; i + 2 < reply.size(); i++)
            sum += reply[i];
        QCOMPARE((int)reply[reply.size() - 2], (int)(((sum >> 8) + 1) & 0xFF));
        QCOMPARE((int)reply[reply.size() - 1], (int)(sum & 0xFF));
        QVERIFY(WaitUntil([&] { return env_.LogText().find("CH-1 SECS 通信ﾃｽﾄ CKSMｴﾗｰ発生,NAK応答期待ﾃｽﾄ実施") !=
                                       std::string::npos; }, 3000));

        // Closed and opened again: the fault is still set.
        w->BTN_Close->click();
        QVERIFY(WaitUntil([&] { return w.isNull(); }, 3000));
        w = openFrom(p);
        QVERIFY(w);
        QVERIFY(w->BTN_Reset->isEnabled());
        QVERIFY(!w->BTN_Setting->isEnabled());
        QCOMPARE(w->ListBox1->currentRow(), 8);

        // NAK in place of ACK, for as long as it is set.
        w->BTN_Reset->click();
        w->ListBox1->setCurrentRow(6);
        w->BTN_Setting->click();
        QVERIFY(WaitUntil([&] { return env_.LogText().find("CH-1 ---- SECSﾌﾟﾛﾄｺﾙﾃｽﾄ NAK応答 設定") !=
                                       std::string::npos; }, 3000));
        // A block is still taken after the NAK (the far end would send it
        // again): S1F5 without W, which the program leaves unanswered.
        const bytes block = framedBlock(1, 5, false, 0x202);
        std::vector<int> answers;
        QVERIFY(RunAside([&] {
            for (int i = 0; i < 2; i++) {
                line.write(ENQ);
                if (line.read_byte(3000) != EOT)
                    return;
                line.write(block);
                answers.push_back(line.read_byte(3000));
            }
        }));
        QCOMPARE(answers, (std::vector<int>{NAK, NAK}));
        QVERIFY(w->BTN_Reset->isEnabled());

        // The one-shot NAK: fired once, then the window offers the setting again.
        w->BTN_Reset->click();
        w->ListBox1->setCurrentRow(7);
        w->BTN_Setting->click();
        QVERIFY(w->BTN_Reset->isEnabled());
        answers.clear();
        QVERIFY(RunAside([&] {
            line.write(ENQ);
            if (line.read_byte(3000) != EOT)
                return;
            line.write(block);
            answers.push_back(line.read_byte(3000));
        }));
        QCOMPARE(answers, (std::vector<int>{NAK}));
        QVERIFY(WaitUntil([&] { return w->BTN_Setting->isEnabled(); }, 3000));
        QVERIFY(!w->BTN_Reset->isEnabled());
        int item = -1;
        TVX_get_test_item(1, &item, nullptr);
        QCOMPARE(item, 0);
        const std::string log = env_.LogText();
        QCOMPARE(count(log, "CH-1 SECS 通信ﾃｽﾄ NAK応答ﾃｽﾄ実施"), 2);
        QCOMPARE(count(log, "CH-1 SECS 通信ﾃｽﾄ NAK応答・ﾘﾄﾗｲﾃｽﾄ実施"), 1);

        p->menuStopClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0 && p->BTN_run->isEnabled(); }, 10000));
        unsetenv("TVX_COM9");
    }

    // Each kind of channel as the window shows it; the kinds without
    // timing entries (HSMS-SS Remote-Active, HSMS-GS Passive) get empty
    // lists, and their setting hands nothing to the driver.
    void kindsOfChannels() {
        DialogScript script;
        const std::string port = std::to_string(FreePort());
        const std::string def =
            "MAX_LENGTH = x10000\r\n"
            "START = 1\r\n  SECS = MASTER\r\n  PORT = COM7\r\n  DVID = 0001\r\nEND\r\n"
            "START = 2\r\n  SECS = SLAVE\r\n  PORT = COM8\r\n  DVID = 0001\r\nEND\r\n"
            "START = 3\r\n  HSMS = PASSIVE\r\n  PORT = " + port + "\r\n  DVID = 0001\r\nEND\r\n"
            "START = 4\r\n  HSMS = ACTIVE\r\n  PORT = " + port + "\r\n  SVRNAME = 127.0.0.1\r\n  DVID = 0001\r\nEND\r\n"
            "START = 5\r\n  HSMS = REMOTE\r\n  PORT = " + port + "\r\n  DVID = 0001\r\nEND\r\n"
            "START = 6\r\n  HSMS = ACTIVE\r\n  SESSION = GS\r\n  PORT = " + port +
            "\r\n  SVRNAME = 127.0.0.1\r\n  DVID = 0001\r\nEND\r\n"
            "START = 7\r\n  HSMS = PASSIVE\r\n  SESSION = GS\r\n  PORT = " + port + "\r\n  DVID = 0001\r\nEND\r\n"
            "START = 8\r\n  HSMS = REMOTE\r\n  SESSION = GS\r\n  PORT = " + port + "\r\n  DVID = 0001\r\nEND\r\n";
        QVERIFY(env_.Start(script, def));
        struct Case {
            int ch;
            const char *type;
            int timings, faults;  // entries shown at first
            const char *label5;
        } cases[] = {
            {1, " SECS", 0, 13, "ﾃｽﾄ項目を選択し"},
            {2, " SECS", 0, 13, "ﾃｽﾄ項目を選択し"},
            {3, " HSMS(Passive)", 5, 16, "ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"},
            {4, " HSMS(Active)", 5, 10, "ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"},
            {5, " HSMS(Remote-Active)", 0, 0, "ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"},
            {6, " HSMS(Active)", 7, 11, "ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"},
            {7, " HSMS(Passive)", 0, 0, "ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"},
            {8, " HSMS(Remote-Active)", 7, 19, "ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"},
        };
        for (const Case &c : cases) {
            const std::string at = "CH-" + std::to_string(c.ch);
            TVX_set_test_item(c.ch, 0);
            TVX_set_test_hsms(c.ch, 0);
            TformTest *made;
            CreateForm(made);
            QPointer<TformTest> w = made;
            w->PrjId = -1;
            w->Channel = c.ch;
            w->show();
            WaitServing(5);
            QVERIFY2(ToSjis(w->EDIT_type->text()) == c.type, at.c_str());
            QVERIFY2(ToSjis(w->Label5->text()) == c.label5, at.c_str());
            QVERIFY2(w->ComboBox1->count() == c.timings, at.c_str());
            QVERIFY2(w->ListBox1->count() == c.faults, at.c_str());
            w->ListBox1->setCurrentRow(c.faults - 1);
            w->BTN_Setting->click();
            int item = -1, moment = -1;
            TVX_get_test_item(c.ch, &item, &moment);
            if (c.faults == 0) {
                QVERIFY2(item == 0 && moment == 0, at.c_str());
                QVERIFY2(w->BTN_Setting->isEnabled(), at.c_str());
            } else {
                QVERIFY2(item != 0, at.c_str());
                QVERIFY2(w->BTN_Reset->isEnabled(), at.c_str());
                QVERIFY2((c.timings == 0) == (moment == 0), at.c_str());
            }
            TVX_set_test_item(c.ch, 0);
            TVX_set_test_hsms(c.ch, 0);
            w->close();
            QVERIFY(WaitUntil([&] { return w.isNull(); }, 3000));
        }
    }

    // A channel the driver does not have: no kind is read, the lists stay
    // empty, and the setting sends nothing.
    void channelOutOfRange() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef((int)FreePort())));
        for (int ch : {0, 11, -3}) {
            test_item[1] = 77;
            TformTest *w;
            CreateForm(w);
            w->PrjId = -1;
            w->Channel = ch;
            w->show();
            WaitServing(5);
            QCOMPARE(ToSjis(w->EDIT_type->text()), std::string(" ????"));
            QCOMPARE(w->ListBox1->count(), 0);
            QCOMPARE(w->ComboBox1->count(), 0);
            QVERIFY(w->ComboBox1->isHidden());
            w->BTN_Setting->click();
            w->BTN_Reset->click();
            QCOMPARE(test_item[1].load(), 77);
            QCOMPARE(formInfo->TestItem[1], 0);
            QPointer<TformTest> gone = w;
            w->close();
            QVERIFY(WaitUntil([&] { return gone.isNull(); }, 3000));
        }
    }
};

QTEST_MAIN(PtestTest)
#include "ptest_test.moc"

// The command property editor on the shipped definition files (with a
// small chapter of test commands added): building a command from the
// palette, typed values by check type, the keys, long values, the item
// tree's pick, picks for a row that is gone, the double-click dispatch,
// every shipped command built, inserted, saved and read back, and the
// configuration window closing the editor. Each function runs in a
// process of its own (prop_test.functions).
#include "file_dialog_hand.h"
#include "gui_test_util.h"
#include "line_text.h"
#include "s_editors.h"
#include "guimsg.h"
#include "s_prconf.h"
#include "s_lib.h"
#include "s_prop.h"
#include "s_strin.h"
#include "s_varset.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <map>

using namespace guitest;

namespace {

const char *kDefs[] = {"constant.txt", "property.txt", "variable.txt", "msgvar.txt", "command.txt", "pulib.prl"};

const char *kTestProps =
    "P_PCT = UINT16 {\r\n"
    "    CAPTION: \"割合\"\r\n"
    "    RANGE: 0..100\r\n"
    "    DEFAULT: 0\r\n"
    "}\r\n";

const char *kTestCommands =
    "$chapter 試験\r\n"
    "$section 試験\r\n"
    "RANGED = command {\r\n"
    "    property (\r\n"
    "        caption: \"範囲付き\"\r\n"
    "        var: P_VAR \"変数\" \"\" M_WIN_VAR 1\r\n"
    "        pct: P_PCT \"割合\" 0 M_WIN_INT_LIT 1\r\n"
    "        color: P_COLOR \"色\" 65280 M_WIN_COLOR 1\r\n"
    "        data: P_DATA \"必須データ\" \"\" M_WIN_P_DATA 1\r\n"
    "    )\r\n"
    "    method (\r\n"
    "        function: SIM_set\r\n"
    "        arg: all\r\n"
    "    )\r\n"
    "}\r\n"
    "COUNTER = command {\r\n"
    "    property (\r\n"
    "        caption: \"数える\"\r\n"
    "        cnt: P_VAR \"カウンタ\" \"\" M_WIN_INT_VAR 1\r\n"
    "        step: P_INT32 \"増分\" 1 M_WIN_INT 1\r\n"
    "    )\r\n"
    "    method (\r\n"
    "        function: SIM_inc\r\n"
    "        arg: all\r\n"
    "    )\r\n"
    "}\r\n";

const char *kMessages =
    "S6F11_EV S6F11 W\n"
    "<L\n"
    "  <U4[4] DATAID = 1>\n"
    "  <U4[4] CEID = 100>\n"
    "  <U2[6] TRIPLE = 1,2,3>\n"
    "  <L\n"
    "    <A[8] TEXT = \"abc\">\n"
    "  >\n"
    ">\n"
    "\\\n";

std::string crlf(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

int cmdId(const char *name) { return API_get_cmd_id_by_name(name); }

std::string text(int i) {
    const edit_prp &ep = formProp->Record.prp[i];
    return ep.text ? ep.text : "";
}
int kind(int i) { return formProp->Record.prp[i].ref_kind; }
int32_t data32(int i) {
    const edit_prp &ep = formProp->Record.prp[i];
    int32_t v = 0;
    if (ep.data && ep.data_size >= 4)
        memcpy(&v, ep.data, 4);
    return v;
}
std::string cell(int col, int row) { return formProp->SG->Cell(col, row); }

void open(const char *name) {
    formProp->SetCmdInfo(0, 0, cmdId(name));
    plat_send(formProp->Handle(), WM_FORM_SETUP, 0, 0);
}

void type(const char *sjis) {
    QVERIFY(formProp->EditBox);
    formProp->EditBox->setText(FromSjis(sjis));
}

void key(int k) {
    QWidget *w = formProp->EditBox ? (QWidget *)formProp->EditBox : (QWidget *)formProp->ComboBox;
    QVERIFY(w);
    QTest::keyClick(w, (Qt::Key)k);
}

// The row of the first property of the open command with this check type.
int rowOf(int check_type) {
    for (int i = 0; i < formProp->Record.prp_qty; i++)
        if (formProp->Record.prp[i].cmd_type == check_type)
            return i + 1;
    return -1;
}

}  // namespace

class PropTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;
    int beeps_ = 0;

    void writeHome() {
        for (const char *f : kDefs) {
            std::string bytes = ReadFile(std::string(TVX_SHIPPED) + "/" + f);
            const char *extra = std::string(f) == "property.txt"  ? kTestProps
                                : std::string(f) == "command.txt" ? kTestCommands
                                                                  : nullptr;
            if (extra) {
                size_t end = bytes.rfind("$end");
                QVERIFY(end != std::string::npos);
                bytes.insert(end, extra);
            }
            WriteFile(home_->File(f), bytes);
        }
    }

    void loadMessages() {
        WriteFile(home_->File("m.msg"), crlf(kMessages));
        QCOMPARE(API_dll_mmain(home_->File("m.msg").c_str(), 0), 0);
        QCOMPARE(API_load_secs_msg(TformProp::kPrjId, home_->File("m.msg").c_str(), 0), 0);
    }

private slots:
    void initTestCase() {
        BridgeInstall();
        home_ = new ScratchDir;
        writeHome();
        int r = API_SetupPropCmd(home_->File("constant.txt").c_str(), home_->File("property.txt").c_str(),
                                 home_->File("variable.txt").c_str(), home_->File("msgvar.txt").c_str(),
                                 home_->File("command.txt").c_str(), home_->File("pulib.prl").c_str());
        QCOMPARE(r, 0);
        QVERIFY(cmdId("RANGED") >= 0);
        API_set_max_msg_size(0x20000);
        QVERIFY(API_allocate_prj_blk(TformProp::kPrjId));
        plat_set_beep_hook([this](int, int) { beeps_++; });
        CreateEditorForms();
    }

    void cleanupTestCase() {
        DestroyEditorForms();
        plat_set_beep_hook(nullptr);
        API_FreeAllInfo();
        delete home_;
        BridgeUninstall();
    }

    // The palette's command: caption and name, numbered rows with their
    // defaults, the colour in hexadecimal, the empty command disabled; the
    // open-time work is done before the first command is shown.
    void paletteShowsTheCommand() {
        QCOMPARE(formProp->GetCurrentCmdId(), -1);
        QCOMPARE(formProp->x(), 671);
        open("SET");
        QCOMPARE(formProp->TextLimit, 0x20000 * 8);
        QCOMPARE(formProp->pos(), QPoint(600, 450));
        QVERIFY(formProp->isVisible());
        QCOMPARE(formProp->GetCurrentCmdId(), cmdId("SET"));
        QCOMPARE(ToSjis(formProp->ED_cmd->text()), std::string("代入  \"SET\""));
        QCOMPARE(formProp->SG->RowCount(), 4);
        QCOMPARE(cell(0, 0), std::string(" ﾌﾟﾛﾊﾟﾃｨ名"));
        QCOMPARE(cell(1, 0), std::string(" 値または変数"));
        QCOMPARE(cell(0, 1), std::string("1. 変数"));
        QCOMPARE(cell(0, 2), std::string("2. 演算式"));
        QCOMPARE(cell(0, 3), std::string("3. コメント"));
        QVERIFY(formProp->SG->isEnabled());
        QCOMPARE(formProp->SelectedRow(), 1);
        QVERIFY(formProp->EditBox);
        // every title fits its column in the grid's font, inside the cell's margins
        QFontMetrics fm(formProp->SG->font());
        int margins = 2 * (formProp->SG->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, formProp->SG) + 1);
        for (int r = 0; r < 4; r++)
            QVERIFY(fm.horizontalAdvance(FromSjis(cell(0, r))) + margins <= formProp->SG->ColWidth(0));
        QVERIFY(fm.horizontalAdvance(formProp->ED_cmd->text()) <= formProp->ED_cmd->width());

        open("RANGED");
        QCOMPARE(cell(1, 3), std::string("0x00ff00"));
        QCOMPARE(data32(2), 65280);
        formProp->SelectRow(3);
        QCOMPARE(ToSjis(formProp->EditBox->text()), std::string("0x00ff00"));

        open("ELSE");
        QCOMPARE(formProp->SG->RowCount(), 1);
        QCOMPARE(cell(0, 0), std::string(" ﾌﾟﾛﾊﾟﾃｨ "));
        QCOMPARE(cell(1, 0), std::string(" なし         "));
        QVERIFY(!formProp->SG->isEnabled());
        QVERIFY(!formProp->EditBox && !formProp->ComboBox);
        QCOMPARE(formProp->CheckValues(), 0);

        // an enumeration is a drop-down list; a choice stores name and value
        open("IF");
        formProp->SelectRow(2);
        QVERIFY(formProp->ComboBox);
        QCOMPARE(ToSjis(formProp->ComboBox->currentText()), std::string("="));
        QTRY_VERIFY_WITH_TIMEOUT(!formProp->Timer1->isActive(), 5000);  // the new list's own events are over
        formProp->ComboBox->setCurrentIndex(4);
        QCOMPARE(text(1), std::string(">"));
        QCOMPARE((int)*(uint8_t *)formProp->Record.prp[1].data, 4);
        QCOMPARE(cell(1, 2), std::string(">"));

        formProp->close();
        QCOMPARE(formProp->GetCurrentCmdId(), -1);
        QCOMPARE(formProp->Tag, 0);
    }

    // Typed values, each by its property's check type: what is stored and
    // with which kind, the notices, questions and refusals.
    void typedValuesByCheckType() {
        QVERIFY(API_make_new_var(TformProp::kPrjId, "known", 5, 1, "0", "") == 0);
        QVERIFY(API_make_new_var(TformProp::kPrjId, "sknown", 12, 1, "\"\"", "") == 0);
        struct Case {
            const char *cmd;
            int check_type;
            const char *typed;
            std::vector<std::string> messages;  // boxes in order
            int answer;                          // a question's button
            bool refused;
            int kind;
            std::string stored;
        };
        const std::vector<Case> cases = {
            {"CASE_VAR", M_WIN_INT, "cnt", {"変数 cnt は登録されておりません。"}, 0, false, REF_VARIABLE, "cnt"},
            {"CASE_VAR", M_WIN_INT, "known", {}, 0, false, REF_VARIABLE, "known"},
            {"CASE_VAR", M_WIN_INT, "-12", {}, 0, false, REF_LITERAL, "-12"},
            {"RANGED", M_WIN_INT_LIT, "12x", {"数値を設定してください。"}, 0, true, 0, ""},
            {"RANGED", M_WIN_INT_LIT, "4294967296", {"数値を設定してください。"}, 0, true, 0, ""},
            {"RANGED", M_WIN_INT_LIT, "", {"数値を設定してください。"}, 0, true, 0, ""},
            {"RANGED", M_WIN_INT_LIT, "0x10", {}, 0, false, REF_LITERAL, "0x10"},
            {"RANGED", M_WIN_COLOR, "0x0000ff", {}, 0, false, REF_LITERAL, "0x0000ff"},
            {"STR_TO_INT", M_WIN_STR, "known", {"入力された文字列は変数ですか？ : known"}, mrYes, false, REF_VARIABLE,
             "known"},
            {"STR_TO_INT", M_WIN_STR, "known", {"入力された文字列は変数ですか？ : known"}, mrNo, false, REF_LITERAL,
             "known"},
            {"STR_TO_INT", M_WIN_STR, "nosuch", {}, 0, false, REF_LITERAL, "nosuch"},
            {"STR_TO_INT", M_WIN_STR, "\"known\"", {}, 0, false, REF_LITERAL, "\"known\""},
            {"FORMAT", M_WIN_STR_VAR, "sknown", {}, 0, false, REF_VARIABLE, "sknown"},
            {"FORMAT", M_WIN_STR_VAR, "out", {"変数 out は登録されておりません。"}, 0, false, REF_VARIABLE, "out"},
            {"SET", M_WIN_VAR, "zz", {"変数 zz は登録されておりません。"}, 0, false, REF_VARIABLE, "zz"},
            {"DEF_VAR", M_WIN_VAR, "fresh", {}, 0, false, REF_VARIABLE, "fresh"},
        };
        for (const Case &c : cases) {
            std::string what = std::string(c.cmd) + " / " + c.typed;
            DialogScript script;
            for (size_t k = 0; k < c.messages.size(); k++)
                script.Button(c.answer ? c.answer : mrOk);
            open(c.cmd);
            int row = rowOf(c.check_type);
            QVERIFY2(row >= 1, what.c_str());
            QVERIFY(formProp->SelectRow(row));
            std::string before = text(row - 1);
            int before_kind = kind(row - 1);
            type(c.typed);
            int other = row == 1 ? 2 : 1;
            if (formProp->Record.prp_qty == 1)
                other = 0;
            bool moved = formProp->SelectRow(other);
            QVERIFY2(script.AllAnswered(), what.c_str());
            QCOMPARE(script.Messages(), c.messages);
            QVERIFY2(moved == !c.refused, what.c_str());
            if (c.refused) {
                QCOMPARE(formProp->SelectedRow(), row);
                QVERIFY(formProp->EditBox);
                QCOMPARE(ToSjis(formProp->EditBox->text()), std::string(c.typed));
                QCOMPARE(text(row - 1), before);
                QCOMPARE(kind(row - 1), before_kind);
                formProp->EditBox->setText(FromSjis(before));  // leaves the row for the next case
            } else {
                QCOMPARE(text(row - 1), c.stored);
                QVERIFY2(kind(row - 1) == c.kind, what.c_str());
                QCOMPARE(cell(1, row), c.stored);
            }
        }
        // hexadecimal and the colour keep their 4-byte value
        DialogScript script;
        open("RANGED");
        formProp->SelectRow(2);
        type("0x10");
        formProp->SelectRow(3);
        QCOMPARE(data32(1), 16);
        type("0x0000ff");
        formProp->SelectRow(1);
        QCOMPARE(data32(2), 255);
    }

    // The integer-variable property refuses a number and keeps the focus;
    // a string definition's size follows its initial value; a range check
    // names the property and its range.
    void refusalsSizesAndRanges() {
        {
            DialogScript script;
            open("NO_SUCH_COMMAND");  // nothing loaded
            QCOMPARE(formProp->GetCurrentCmdId(), -1);
            QVERIFY(formProp->CheckValues() != 0);
        }
        // check type 2 takes a variable, never a number
        {
            DialogScript script;
            script.Button(mrOk);
            open("COUNTER");
            QCOMPARE(formProp->SelectedRow(), 1);
            type("5");
            QVERIFY(!formProp->SelectRow(2));
            QCOMPARE(script.Messages(), std::vector<std::string>{"整数変数を設定してください。"});
            QCOMPARE(formProp->SelectedRow(), 1);
            QCOMPARE(ToSjis(formProp->EditBox->text()), std::string("5"));
            QCOMPARE(text(0), std::string(""));
            script.Button(mrOk);
            type("cnt");
            QVERIFY(formProp->SelectRow(2));
            QCOMPARE(script.Messages().back(), std::string("変数 cnt は登録されておりません。"));
            QCOMPARE(kind(0), (int)REF_VARIABLE);
        }

        // DEF_VAR STRING and CHAR: the size is the text's length without
        // its quotes; an unquoted text has none to take off
        struct SizeCase {
            int type;
            const char *type_name;
            const char *value;
            const char *size;
        } sizes[] = {{12, "STRING", "\"hello\"", "5"}, {12, "STRING", "a", "1"},
                     {12, "STRING", "\"\"", "0"},      {12, "STRING", "\"ｱｲｳ\"", "3"},
                     {0, "CHAR", "\"xy\"", "2"},        {0, "CHAR", "abc", "3"},
                     {0, "CHAR", "\"", "1"}};
        for (const SizeCase &s : sizes) {
            DialogScript script;
            open("DEF_VAR");
            formProp->SelectRow(2);
            QVERIFY(formProp->ComboBox);
            QTRY_VERIFY_WITH_TIMEOUT(!formProp->Timer1->isActive(), 5000);
            formProp->ComboBox->setCurrentIndex(s.type);
            QCOMPARE(text(1), std::string(s.type_name));
            formProp->SelectRow(4);
            type(s.value);
            formProp->SelectRow(1);
            QCOMPARE(text(2), std::string(s.size));
            QCOMPARE(cell(1, 3), std::string(s.size));
            QCOMPARE(text(3), std::string(s.value));
            QCOMPARE(data32(2), atoi(s.size));
            QCOMPARE(formProp->CheckValues(), 0);
        }

        // a required initial value may not be left empty
        {
            DialogScript script;
            script.Button(mrOk);
            open("RANGED");
            formProp->SelectRow(4);
            type("x");
            formProp->SelectRow(1);
            formProp->SelectRow(4);
            int before = beeps_;
            type("");
            QVERIFY(!formProp->SelectRow(1));
            QCOMPARE(formProp->SelectedRow(), 4);
            QCOMPARE(script.Messages(), std::vector<std::string>{"プロパティの値が間違っています。"});
            QVERIFY(beeps_ > before);
            QCOMPARE(text(3), std::string("x"));
        }

        // the range of a number, at the check before an insert
        {
            DialogScript script;
            script.Button(mrOk);
            open("RANGED");
            formProp->SelectRow(1);
            type("v");
            formProp->SelectRow(2);
            type("500");
            formProp->SelectRow(4);
            type("d");
            script.Button(mrOk);
            QVERIFY(formProp->CheckValues() != 0);
            QCOMPARE(script.Messages(),
                     (std::vector<std::string>{"変数 v は登録されておりません。",
                                               "Item-2プロパティの値が間違っています。\n範囲は 0 ～ 100 です"}));
            QVERIFY(script.AllAnswered());
            formProp->SelectRow(2);
            type("100");
            QCOMPARE(formProp->CheckValues(), 0);
        }
    }

    // The keys: Enter and Down go to the next row, after the last to row
    // 1; Up before the first to the last; an empty required value and an
    // array in a variable list stop the move with a beep.
    void keysMoveWithWrap() {
        DialogScript script;
        open("RANGED");
        QCOMPARE(formProp->SelectedRow(), 1);
        formProp->SelectRow(4);
        type("x");
        key(Qt::Key_Down);
        QCOMPARE(formProp->SelectedRow(), 1);
        script.Button(mrOk);  // "v" is no registered variable
        type("v");
        key(Qt::Key_Up);
        QCOMPARE(formProp->SelectedRow(), 4);
        key(Qt::Key_Return);
        QCOMPARE(formProp->SelectedRow(), 1);
        key(Qt::Key_Down);
        QCOMPARE(formProp->SelectedRow(), 2);
        QCOMPARE(script.Messages().size(), (size_t)1);

        // empty required value
        formProp->SelectRow(1);
        type("");
        int before = beeps_;
        script.Button(mrOk);
        key(Qt::Key_Down);
        QCOMPARE(formProp->SelectedRow(), 1);
        QVERIFY(beeps_ > before);
        QCOMPARE(script.Messages().back(), std::string("プロパティの値が間違っています。"));
        QVERIFY(script.AllAnswered());

        // the variable list of FORMAT takes no array element
        open("FORMAT");
        int row = -1;
        for (int i = 0; i < formProp->Record.prp_qty; i++)
            if (formProp->Record.prp[i].prop_id == API_get_prop_id("P_VAR_LIST"))
                row = i + 1;
        QVERIFY(row >= 1);
        formProp->SelectRow(row);
        type("a[1],b");
        before = beeps_;
        script.Button(mrOk);
        key(Qt::Key_Down);
        QCOMPARE(formProp->SelectedRow(), row);
        QVERIFY(beeps_ > before);
        QCOMPARE(script.Messages().back(), std::string("本ﾌﾟﾛﾊﾟﾃｨに配列指定はできません。"));
        // "ー" holds '[' as its second byte: no array
        type("ー,b");
        key(Qt::Key_Down);
        QVERIFY(formProp->SelectedRow() != row);
        QVERIFY(script.AllAnswered());
    }

    // A long value: 3000 bytes from the string input stay whole when the
    // row is left, through insert, save and reload; a value over the text
    // limit is shown cut and kept whole.
    void longValuesStayWhole() {
        DialogScript script;
        API_set_max_msg_size(100);  // text limit 800
        formProp->close();
        open("STR_TO_INT");
        QCOMPARE(formProp->TextLimit, 800);
        formProp->SelectRow(2);
        std::string big = "\"" + std::string(2998, 'x') + "\"";
        formProp->SetPropValue(big.c_str(), REF_LITERAL);
        formProp->SelectRow(1);
        QCOMPARE(text(1).size(), (size_t)3000);
        QCOMPARE(cell(1, 2), big.substr(0, 800) + ",,,");
        formProp->SelectRow(2);  // shown whole in the box, left unchanged
        formProp->SelectRow(1);
        QCOMPARE(text(1), big);
        script.Button(mrOk);  // the result variable is not registered
        type("res");
        QCOMPARE(formProp->CheckValues(), 0);
        QCOMPARE(API_insert_cmd(TformProp::kPrjId, 0, 0, &formProp->Record), 0);
        std::string file = home_->File("long.pro");
        QCOMPARE(API_save_prog_file(TformProp::kPrjId, 0, file.c_str()), 0);
        QCOMPARE(API_load_prog_file(TformProp::kPrjId, 1, file.c_str()), 0);
        QCOMPARE(formProp->LoadLine(TformProp::kPrjId, 1, 0), 0);
        plat_send(formProp->Handle(), WM_FORM_SETUP, 3, 0);
        QCOMPARE(text(1), big);
        QCOMPARE(cell(1, 2), big.substr(0, 800) + ",,,");
        // edited: the whole new text is stored
        std::string bigger = big + "y";
        formProp->SelectRow(2);
        type(bigger.c_str());
        formProp->SelectRow(1);
        QCOMPARE(text(1), bigger);
        API_set_max_msg_size(0x20000);
    }

    // The item tree's pick for PUT_ITEM_S through a stand-in tree.
    void itemPickFillsTheRows() {
        loadMessages();
        DialogScript script;
        std::string pick;
        bool none = false;  // nothing selected, or the root
        formProp->ItemPick = [&pick, &none](char *name, int *code, int *size, int *len, int *upper, int *lower) {
            if (none)
                return -1;
            strcpy(name, pick.c_str());
            *code = 0;
            *size = *len = *upper = *lower = 0;
            return 0;
        };
        std::string tree_msg;
        int tree_calls = 0;
        formProp->ShowItemTree = [&](tvx_hwnd w, int prj, const std::string &msg) {
            QCOMPARE(w, formProp->Handle());
            QCOMPARE(prj, TformProp::kPrjId);
            tree_msg = msg;
            tree_calls++;
        };
        open("PUT_ITEM_S");
        formProp->SelectRow(2);
        type("S6F11_EV");
        formProp->SelectRow(3);
        // the double-click opens the tree for the prototype message, mode 2
        formProp->ED_cmdDblClick();
        QCOMPARE(tree_calls, 1);
        QCOMPARE(tree_msg, std::string("S6F11_EV"));
        QCOMPARE(formProp->ItemPickMode, 2);

        struct PickCase {
            const char *name;
            const char *count;  // property 5 after the pick
            const char *value;  // property 6
            int value_kind;
        } picks[] = {
            {"CEID", "1", "m_CEID", REF_VARIABLE},
            {"TRIPLE", "3", "m_TRIPLE", REF_VARIABLE},
            {"", "3", "m_TRIPLE", REF_VARIABLE},  // a list (no name): count and value stay
        };
        for (const PickCase &p : picks) {
            pick = p.name;
            plat_send(formProp->Handle(), WM_PROP_ITEM, 0, 0);
            QCOMPARE(text(2), std::string(p.name));
            QCOMPARE(kind(2), (int)REF_NAME);
            QCOMPARE(text(4), std::string(p.count));
            QCOMPARE(data32(4), atoi(p.count));
            QCOMPARE(text(5), std::string(p.value));
            QCOMPARE(kind(5), p.value_kind);
            QCOMPARE(cell(1, 6), std::string(p.value));
            QCOMPARE(ToSjis(formProp->EditBox->text()), std::string(p.name));
            QVERIFY(formProp->Record.prp[2].text_size >= 64 && formProp->Record.prp[5].text_size >= 64);
        }
        // an item whose name begins with '&' is refused; nothing changes
        pick = "&X";
        script.Button(mrOk);
        plat_send(formProp->Handle(), WM_PROP_ITEM, 0, 0);
        QCOMPARE(script.Messages(), std::vector<std::string>{"このｱｲﾃﾑを指定することはできません。"});
        QCOMPARE(text(2), std::string(""));
        // nothing picked, or a row of another check type: nothing
        none = true;
        pick = "CEID";
        plat_send(formProp->Handle(), WM_PROP_ITEM, 0, 0);
        QCOMPARE(text(2), std::string(""));
        none = false;
        formProp->SelectRow(1);
        plat_send(formProp->Handle(), WM_PROP_ITEM, 0, 0);
        QCOMPARE(text(2), std::string(""));

        // DESIG_RECV: mode 3 with the message of row 4; nothing without it
        open("DESIG_RECV");
        formProp->SelectRow(5);
        formProp->ED_cmdDblClick();
        QCOMPARE(tree_calls, 1);
        formProp->SelectRow(4);
        type("\"S6F11_EV\"");
        formProp->SelectRow(5);
        formProp->ED_cmdDblClick();
        QCOMPARE(tree_calls, 2);
        QCOMPARE(tree_msg, std::string("S6F11_EV"));
        QCOMPARE(formProp->ItemPickMode, 3);
        pick = "CEID";
        plat_send(formProp->Handle(), WM_PROP_ITEM, 0, 0);
        QCOMPARE(text(4), std::string("CEID"));
        QCOMPARE(kind(4), (int)REF_NAME);
        QCOMPARE(text(5), std::string(""));  // mode 3 fills no other row

        // PUT_ITEM_P: mode 1, the position goes into row 3
        open("PUT_ITEM_P");
        formProp->SelectRow(2);
        type("S6F11_EV");
        formProp->SelectRow(3);
        formProp->ED_cmdDblClick();
        QCOMPARE(formProp->ItemPickMode, 1);
        pick = "CEID";
        plat_send(formProp->Handle(), WM_PROP_ITEM, 0, 0);
        QCOMPARE(text(2), std::string("3"));  // the list is position 1, DATAID 2
        QCOMPARE(text(5), std::string("m_CEID"));
        formProp->ItemPick = nullptr;
        formProp->ShowItemTree = nullptr;
    }

    // A pick for a row or command that is gone is dropped; nothing is
    // written while no command is loaded.
    void picksForAGoneRowAreDropped() {
        DialogScript script;
        open("SET");
        formProp->SelectRow(2);
        TformProp::Target t = formProp->CurrentTarget();
        QVERIFY(formProp->SetPropValueAt(t, "a+1", REF_EXPRESSION));
        QCOMPARE(text(1), std::string("a+1"));
        QCOMPARE(kind(1), (int)REF_EXPRESSION);
        formProp->SelectRow(3);
        QVERIFY(formProp->SetPropTextAt(t, "a+2"));  // the row is still there
        QCOMPARE(text(1), std::string("a+2"));
        QCOMPARE(kind(1), (int)REF_EXPRESSION);
        open("GOTO");  // another command
        QVERIFY(!formProp->SetPropValueAt(t, "x", REF_LITERAL));
        QCOMPARE(formProp->Record.prp_qty, 1);
        QCOMPARE(text(0), std::string(""));
        TformProp::Target g = formProp->CurrentTarget();
        formProp->close();
        QVERIFY(!formProp->SetPropTextAt(g, "L1"));
        formProp->SetPropValue("L1", REF_NAME);
        QCOMPARE(text(0), std::string(""));
        // the picker's plain form writes the selected row
        open("GOTO");
        formProp->SetPropValue("L1", REF_NAME);
        QCOMPARE(text(0), std::string("L1"));
        QCOMPARE(kind(0), (int)REF_NAME);
        QCOMPARE(ToSjis(formProp->EditBox->text()), std::string("L1"));
        formProp->SelectRow(1);  // unchanged since the pick: the kind stays
        QCOMPARE(kind(0), (int)REF_NAME);

        // another command shown while a notice is open: the typed text
        // belongs to no row of it
        open("SET");
        type("zz");
        script.Other(DialogRequest::Message, [](DialogRequest &r) {
            open("GOTO");
            r.result = mrOk;
        });
        formProp->SelectRow(2);
        QVERIFY(script.AllAnswered());
        QCOMPARE(formProp->GetCurrentCmdId(), cmdId("GOTO"));
        QCOMPARE(text(0), std::string(""));
        QCOMPARE(kind(0), (int)REF_LITERAL);
    }

    // The colour dialog: red reads "0x0000ff"; a cancel stores nothing;
    // typed check types open nothing.
    void doubleClickColourAndTypedRows() {
        DialogScript script;
        open("RANGED");
        formProp->SelectRow(3);
        QColor asked;
        script.Other(DialogRequest::Colour, [&asked](DialogRequest &r) {
            asked = r.colour;
            r.colour = QColor(255, 0, 0);
            r.result = mrOk;
        });
        formProp->ED_cmdDblClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(asked, QColor(0, 255, 0));
        QCOMPARE(text(2), std::string("0x0000ff"));
        QCOMPARE(data32(2), 255);
        QCOMPARE(ToSjis(formProp->EditBox->text()), std::string("0x0000ff"));
        script.Other(DialogRequest::Colour, [](DialogRequest &r) {
            r.colour = QColor(0, 0, 255);
            r.result = mrCancel;
        });
        formProp->ED_cmdDblClick();
        QCOMPARE(text(2), std::string("0x0000ff"));
        // -1 starts at the button face colour
        type("-1");
        script.Other(DialogRequest::Colour, [&asked](DialogRequest &r) {
            asked = r.colour;
            r.result = mrCancel;
        });
        formProp->ED_cmdDblClick();
        QCOMPARE(asked, QApplication::palette().button().color());
        // typed rows: nothing opens (an unscripted dialog fails the test)
        formProp->SelectRow(2);
        formProp->ED_cmdDblClick();
        QVERIFY(script.AllAnswered());
    }

    // The file-name rows' string input: its "ﾌｧｲﾙ参照" takes a name that
    // does not exist for any file and a report file (ones a program may
    // write); for a project or a program to start the real dialog refuses
    // it. The string input keeps its text then.
    void fileButtonTakesANewNameForFilesWritten() {
        const struct Case {
            int check;
            bool takesNew;
        } cases[] = {
            {M_WIN_FILE_ANY, true}, {M_WIN_FILE_REP, true}, {M_WIN_FILE_PRJ, false}, {M_WIN_FILE_EXE, false},
        };
        for (const Case &c : cases) {
            const std::string what = "check type " + std::to_string(c.check);
            const std::string name = "new" + std::to_string(c.check) + ".txt";
            DialogScript script;
            FileDialogHand hand;
            open("START_PRJ");
            QVERIFY(formProp->SelectRow(1));
            std::string shown = "unset";
            script.Form([&](TformBase *f) {
                QCOMPARE(f, (TformBase *)formStrIn);
                QVERIFY(formStrIn->BTN_file->isVisibleTo(formStrIn));
                script.Real(DialogRequest::OpenFile);
                hand.Type(FromSjis(name), QString::fromStdString(home_->Path()));
                if (!c.takesNew)
                    hand.Cancel();
                formStrIn->BTN_fileClick();
                shown = EditText(formStrIn->EDT_str);
                formStrIn->BTN_cancelClick();
            });
            formProp->OpenPicker(c.check, "");
            QVERIFY2(WaitUntil([&] { return hand.Done(); }, 5000), what.c_str());
            QVERIFY2(script.AllAnswered() && hand.unexpected == 0, what.c_str());
            QVERIFY2(script.asked.size() == 2 && script.asked[1].kind == DialogRequest::OpenFile, what.c_str());
            QVERIFY2(script.asked[1].open_kind == (c.takesNew ? OpenKind::MayBeNew : OpenKind::Existing),
                     what.c_str());
            QCOMPARE(shown, c.takesNew ? home_->File(name) : std::string());
            QCOMPARE(hand.qt_boxes.size(), qsizetype(c.takesNew ? 0 : 1));
        }
    }

    // The double-click on the integer-variable, string and item-value rows:
    // the window that opens and what it is given, what the record then
    // holds; a cancel stores nothing and leaves the edit box as it was.
    void doubleClickPerCheckType() {
        loadMessages();
        QVERIFY(API_make_new_var(TformProp::kPrjId, "ivar", DT_INT32, 1, "0", "") == 0);
        QVERIFY(API_make_new_var(TformProp::kPrjId, "svar", DT_STRING, 1, "\"\"", "") == 0);
        enum Opens { kNothing, kVarPicker, kStrInput };
        struct Case {
            const char *cmd;
            std::vector<std::pair<int, const char *>> typed;  // rows filled first
            int row;
            const char *start;   // the edit box at the double-click
            Opens opens;
            const char *answer;  // nullptr: cancelled
            int question;        // the button for "is it a variable?", 0 none
            const char *stored;  // nullptr: the row keeps its value
            int kind;
        };
        const std::vector<Case> cases = {
            {"COUNTER", {}, 2, "5", kVarPicker, "ivar", 0, "ivar", REF_VARIABLE},
            {"COUNTER", {}, 2, "5", kVarPicker, nullptr, 0, nullptr, 0},
            {"COUNTER", {}, 1, "", kVarPicker, "ivar", 0, "ivar", REF_VARIABLE},
            {"COUNTER", {}, 1, "c", kVarPicker, nullptr, 0, nullptr, 0},
            {"SHOW_MSG", {}, 1, "\"old\"", kStrInput, "\"hello\"", 0, "\"hello\"", REF_LITERAL},
            {"SHOW_MSG", {}, 1, "", kStrInput, "svar", mrYes, "svar", REF_VARIABLE},
            {"SHOW_MSG", {}, 1, "", kStrInput, "svar", mrNo, "svar", REF_LITERAL},
            {"SHOW_MSG", {}, 1, "\"old\"", kStrInput, nullptr, 0, nullptr, 0},
            // the item's type decides: text, number, or a list (nothing)
            {"PUT_ITEM_S", {{2, "S6F11_EV"}, {3, "TEXT"}}, 6, "", kStrInput, "\"abc\"", 0, "\"abc\"", REF_LITERAL},
            {"PUT_ITEM_S", {{2, "S6F11_EV"}, {3, "TEXT"}}, 6, "\"x\"", kStrInput, nullptr, 0, nullptr, 0},
            {"PUT_ITEM_S", {{2, "S6F11_EV"}, {3, "DATAID"}}, 6, "7", kVarPicker, "ivar", 0, "ivar", REF_VARIABLE},
            {"PUT_ITEM_S", {{2, "S6F11_EV"}, {3, "NOPE"}}, 6, "", kNothing, nullptr, 0, nullptr, 0},
            {"PUT_ITEM_S", {{2, "NO_MSG"}, {3, "TEXT"}}, 6, "", kNothing, nullptr, 0, nullptr, 0},
            {"PUT_ITEM_P", {{2, "S6F11_EV"}, {3, "6"}}, 6, "", kStrInput, "\"p\"", 0, "\"p\"", REF_LITERAL},
            {"PUT_ITEM_P", {{2, "S6F11_EV"}, {3, "2"}}, 6, "", kVarPicker, "ivar", 0, "ivar", REF_VARIABLE},
            {"PUT_ITEM_P", {{2, "S6F11_EV"}, {3, "1"}}, 6, "", kNothing, nullptr, 0, nullptr, 0},
            {"ADD_MSG_ITEM", {{3, "3"}}, 5, "", kStrInput, "\"t\"", 0, "\"t\"", REF_LITERAL},
            {"ADD_MSG_ITEM", {{3, "4"}}, 5, "", kStrInput, "\"j\"", 0, "\"j\"", REF_LITERAL},
            {"ADD_MSG_ITEM", {{3, "5"}}, 5, "", kVarPicker, "ivar", 0, "ivar", REF_VARIABLE},
            {"ADD_MSG_ITEM", {{3, "0"}}, 5, "", kNothing, nullptr, 0, nullptr, 0},
        };
        for (const Case &c : cases) {
            const std::string what = std::string(c.cmd) + " row " + std::to_string(c.row) + " answer " +
                                     (c.answer ? c.answer : "(cancel)");
            DialogScript script;
            open(c.cmd);
            for (const auto &t : c.typed) {
                QVERIFY2(formProp->SelectRow(t.first), what.c_str());
                type(t.second);
            }
            const int row = c.row;
            QVERIFY2(formProp->Record.prp_qty >= row, what.c_str());
            QVERIFY2(formProp->SelectRow(row), what.c_str());
            QVERIFY2(script.AllAnswered(), what.c_str());
            type(c.start);
            const std::string before = text(row - 1);
            const int before_kind = kind(row - 1);
            formProp->PuNo = 3;
            int opened = kNothing;
            script.Form([&](TformBase *f) {
                if (f == formVarSet) {
                    opened = kVarPicker;
                    QCOMPARE(formVarSet->Filter, 6);  // integer variables
                    QCOMPARE(formVarSet->PuNo, 0);
                    QCOMPARE(ToSjis(formVarSet->ED_var->text()), std::string(c.start));
                    if (!c.answer) {
                        formVarSet->BTN_cancelClick();
                        return;
                    }
                    QListWidget *lb = formVarSet->LB1;
                    bool shown_ivar = false, shown_svar = false;
                    for (int i = 0; i < lb->count(); i++) {
                        std::string line = TrimBlanks(ToSjis(lb->item(i)->text()));
                        shown_ivar = shown_ivar || line == "ivar";
                        shown_svar = shown_svar || line == "svar";
                        if (line == c.answer)
                            lb->setCurrentRow(i);
                    }
                    QVERIFY(shown_ivar && !shown_svar);
                    formVarSet->ListDblClick(0);
                } else if (f == formStrIn) {
                    opened = kStrInput;
                    QVERIFY(formStrIn->BTN_varset->isVisibleTo(formStrIn));
                    QVERIFY(!formStrIn->BTN_file->isVisibleTo(formStrIn));
                    QCOMPARE(ToSjis(formStrIn->EDT_str->text()), std::string(c.start));
                    if (!c.answer) {
                        formStrIn->BTN_cancelClick();
                        return;
                    }
                    formStrIn->EDT_str->setText(FromSjis(c.answer));
                    formStrIn->BTN_okClick();
                } else {
                    QFAIL(("another window opened: " + f->Caption()).c_str());
                }
            });
            if (c.question)
                script.Button(c.question);
            formProp->ED_cmdDblClick();
            QVERIFY2(opened == c.opens, what.c_str());
            if (c.opens == kNothing) {
                QVERIFY2(!script.AllAnswered(), what.c_str());
                QCOMPARE(script.asked.size(), (size_t)0);
                QCOMPARE(formProp->PuNo, 3);
                continue;
            }
            QVERIFY2(script.AllAnswered(), what.c_str());
            if (c.question)
                QCOMPARE(script.Messages(), std::vector<std::string>{std::string("入力された文字列は変数ですか？ : ") + c.answer});
            QCOMPARE(formProp->SelectedRow(), row);
            QVERIFY(formProp->EditBox);
            if (!c.stored) {
                QCOMPARE(text(row - 1), before);
                QCOMPARE(kind(row - 1), before_kind);
                QCOMPARE(ToSjis(formProp->EditBox->text()), std::string(c.start));
                continue;
            }
            QCOMPARE(text(row - 1), std::string(c.stored));
            QVERIFY2(kind(row - 1) == c.kind, what.c_str());
            QCOMPARE(cell(1, row), std::string(c.stored));
            QCOMPARE(ToSjis(formProp->EditBox->text()), std::string(c.stored));
            // leaving the row keeps the answer as it is
            QVERIFY(formProp->SelectRow(row == 1 ? 2 : 1));
            QCOMPARE(text(row - 1), std::string(c.stored));
            QVERIFY2(kind(row - 1) == c.kind, what.c_str());
        }
    }

    // A data text of 3000 bytes from the string input (a string
    // variable's initial value) survives leaving the row, insert, save and
    // reload; the line read back equals the line inserted.
    void longTextThroughTheStringInput() {
        DialogScript script;
        open("DEF_VAR");
        type("big");
        QVERIFY(formProp->SelectRow(2));
        QVERIFY(formProp->ComboBox);
        QTRY_VERIFY_WITH_TIMEOUT(!formProp->Timer1->isActive(), 5000);
        formProp->ComboBox->setCurrentIndex(formProp->ComboBox->findText("STRING"));
        QCOMPARE(text(1), std::string("STRING"));
        const int row = rowOf(M_WIN_P_DATA);
        QCOMPARE(row, 4);
        QVERIFY(formProp->SelectRow(row));
        const std::string data(3000, 'd');
        const std::string typed = "\"" + data + "\"";
        script.Form([&typed](TformBase *f) {
            QCOMPARE(f, (TformBase *)formStrIn);
            QVERIFY(!formStrIn->BTN_varset->isVisibleTo(formStrIn));
            QVERIFY(!formStrIn->BTN_file->isVisibleTo(formStrIn));
            formStrIn->EDT_str->setText(FromSjis(typed));
            formStrIn->BTN_okClick();
        });
        formProp->ED_cmdDblClick();
        QVERIFY(script.AllAnswered());
        QVERIFY(formProp->SelectRow(1));
        QCOMPARE(text(3), typed);
        QCOMPARE(text(2), std::string("3000"));  // the size follows the text
        QCOMPARE(formProp->CheckValues(), 0);
        QCOMPARE(API_insert_cmd(TformProp::kPrjId, 6, 0, &formProp->Record), 0);
        const std::string inserted = LineText(TformProp::kPrjId, 6, 0);
        QVERIFY2(inserted.find(data) != std::string::npos, inserted.substr(0, 80).c_str());
        const std::string file = home_->File("data.pro");
        QCOMPARE(API_save_prog_file(TformProp::kPrjId, 6, file.c_str()), 0);
        QCOMPARE(API_load_prog_file(TformProp::kPrjId, 7, file.c_str()), 0);
        QCOMPARE(LineText(TformProp::kPrjId, 7, 0), inserted);
        QCOMPARE(formProp->LoadLine(TformProp::kPrjId, 7, 0), 0);
        plat_send(formProp->Handle(), WM_FORM_SETUP, 3, 0);
        QCOMPARE(text(3), data);
        QCOMPARE(text(2), std::string("3000"));
        // the variable holds the whole text
        const char *value = (const char *)API_get_var_data_ptr(TformProp::kPrjId, 0, "big");
        QVERIFY(value);
        QCOMPARE(std::string(value), data);
        QVERIFY(script.AllAnswered());
    }

    // A SEND with its message typed, and a colour picked red, inserted,
    // saved and read back: the same values and kinds in the editor.
    void sendAndColourReadBackTheSame() {
        DialogScript script;
        open("SEND");
        formProp->SelectRow(2);
        type("S1F1_REQ");
        QCOMPARE(formProp->CheckValues(), 0);
        QCOMPARE(kind(1), (int)REF_LITERAL);
        QCOMPARE(API_insert_cmd(TformProp::kPrjId, 4, 0, &formProp->Record), 0);
        QCOMPARE(kind(1), (int)REF_MSG_NAME);  // the core's kind after the insert
        open("RANGED");
        script.Button(mrOk);  // "v" is no registered variable
        type("v");
        formProp->SelectRow(3);
        script.Other(DialogRequest::Colour, [](DialogRequest &r) {
            r.colour = Qt::red;
            r.result = mrOk;
        });
        formProp->ED_cmdDblClick();
        QCOMPARE(cell(1, 3), std::string("0x0000ff"));
        formProp->SelectRow(4);
        type("d");
        QCOMPARE(formProp->CheckValues(), 0);
        QCOMPARE(API_insert_cmd(TformProp::kPrjId, 4, 1, &formProp->Record), 1);
        std::string file = home_->File("send.pro");
        QCOMPARE(API_save_prog_file(TformProp::kPrjId, 4, file.c_str()), 0);
        QCOMPARE(API_load_prog_file(TformProp::kPrjId, 5, file.c_str()), 0);

        QCOMPARE(formProp->LoadLine(TformProp::kPrjId, 5, 0), 0);
        plat_send(formProp->Handle(), WM_FORM_SETUP, 3, 0);
        QCOMPARE(ToSjis(formProp->ED_cmd->text()), std::string("メッセージ送信  \"SEND\""));
        QCOMPARE(text(1), std::string("S1F1_REQ"));
        QCOMPARE(kind(1), (int)REF_MSG_NAME);
        QCOMPARE(cell(1, 2), std::string("S1F1_REQ"));
        QCOMPARE(text(0), std::string("1"));
        QCOMPARE(data32(0), 1);

        QCOMPARE(formProp->LoadLine(TformProp::kPrjId, 5, 1), 0);
        plat_send(formProp->Handle(), WM_FORM_SETUP, 3, 0);
        QCOMPARE(cell(1, 3), std::string("0x0000ff"));
        QCOMPARE(data32(2), 255);
        formProp->SelectRow(3);
        QCOMPARE(ToSjis(formProp->EditBox->text()), std::string("0x0000ff"));
        QCOMPARE(text(0), std::string("v"));
        QCOMPARE(kind(0), (int)REF_VARIABLE);
        QVERIFY(script.AllAnswered());
    }

    // Every command of the shipped command file with its defaults,
    // inserted, saved and read back: the record read back equals the one
    // inserted, kinds included.
    void everyShippedCommandReadsBackAsInserted() {
        struct Prp {
            int prop_id, kind, dtype, check;
            std::string text;
        };
        std::vector<std::vector<Prp>> inserted;
        std::vector<std::string> names;
        const std::map<int, std::pair<std::string, int>> samples = {
            {M_WIN_INT, {"n1", REF_VARIABLE}},         {M_WIN_INT_VAR, {"n1", REF_VARIABLE}},
            {M_WIN_STR, {"\"s\"", REF_LITERAL}},       {M_WIN_STR_LIT, {"\"s\"", REF_LITERAL}},
            {M_WIN_STR_VAR, {"s1", REF_VARIABLE}},     {M_WIN_FLO, {"f1", REF_VARIABLE}},
            {M_WIN_FLO_VAR, {"f1", REF_VARIABLE}},     {M_WIN_VAR, {"v1", REF_VARIABLE}},
            {M_WIN_VAR_LIST, {"a,b", REF_LITERAL}},    {M_WIN_STRLIST, {"l1", REF_VARIABLE}},
            {M_WIN_EXPRESSION, {"1+2", REF_EXPRESSION}}, {M_WIN_PU_NAME, {"PU1", REF_LITERAL}},
            {M_WIN_LABEL, {"L1", REF_NAME}},           {M_WIN_SUBROUTINE, {"SUB1", REF_LITERAL}},
            {M_WIN_FORMAT, {"\"%d\"", REF_LITERAL}},   {M_WIN_SMSG, {"MSG1", REF_NAME}},
            {M_WIN_SMSG_VAR, {"MV1", REF_NAME}},       {M_WIN_SMSG_DEF, {"MSG1", REF_NAME}},
            {M_WIN_SMSG_ID, {"S1F1", REF_LITERAL}},    {M_WIN_ISET_LIST, {"ITEM1", REF_NAME}},
            {M_WIN_P_VDATA, {"\"v\"", REF_LITERAL}},   {M_WIN_P_DATA, {"5", REF_LITERAL}},
            {M_WIN_NUM_VAR, {"n1", REF_VARIABLE}},     {M_WIN_FILE_ANY, {"\"a.txt\"", REF_LITERAL}},
            {M_WIN_FILE_REP, {"\"a.rep\"", REF_LITERAL}}, {M_WIN_FILE_PRJ, {"\"a.prj\"", REF_LITERAL}},
            {M_WIN_FILE_EXE, {"\"a.exe\"", REF_LITERAL}},
        };
        DialogScript script;
        int line = 0;
        for (int id = 0; id < 256; id++) {
            char name[256] = {};
            if (API_get_cmd_name(id, name) != 0 || std::string(name) == "RANGED" || std::string(name) == "COUNTER")
                continue;
            open(name);
            QVERIFY2(formProp->GetCurrentCmdId() == id, name);
            // an empty value gets one as its picker would give it
            for (int i = 0; i < formProp->Record.prp_qty; i++) {
                int ct = formProp->Record.prp[i].cmd_type;
                // a property that takes only a variable still holding no name needs one
                bool var_only = ct == M_WIN_INT_VAR || ct == M_WIN_STR_VAR || ct == M_WIN_FLO_VAR ||
                                ct == M_WIN_VAR || ct == M_WIN_STRLIST || ct == M_WIN_NUM_VAR;
                if (!text(i).empty() && !(var_only && kind(i) == REF_LITERAL))
                    continue;
                auto it = samples.find(ct);
                if (it == samples.end())
                    continue;
                std::pair<std::string, int> v = it->second;
                if (ct == M_WIN_ISET_LIST && (id == cmdId("PUT_ITEM_P") || id == cmdId("GET_ITEM_P")))
                    v = {"2", REF_LITERAL};
                QVERIFY(formProp->SelectRow(i + 1));
                formProp->SetPropValue(v.first.c_str(), v.second);
            }
            QVERIFY2(formProp->CheckValues() == 0, name);
            QCOMPARE(API_insert_cmd(TformProp::kPrjId, 2, line, &formProp->Record), line);
            // the line as inserted; the record holds the line's kinds
            edit_cmd back;
            memset(&back, 0, sizeof back);
            QCOMPARE(API_get_cmd_pu_tab(TformProp::kPrjId, 2, line, &back), 0);
            std::vector<Prp> ps;
            for (int i = 0; i < back.prp_qty; i++) {
                const edit_prp &b = back.prp[i];
                ps.push_back({b.prop_id, b.ref_kind, b.dtype, b.cmd_type, b.text ? b.text : ""});
                QVERIFY2(kind(i) == b.ref_kind, (std::string(name) + " property " + std::to_string(i + 1)).c_str());
            }
            API_free_edit_cmd(&back);
            inserted.push_back(ps);
            names.push_back(name);
            line++;
        }
        QVERIFY(line > 100);
        std::string file = home_->File("all.pro");
        QCOMPARE(API_save_prog_file(TformProp::kPrjId, 2, file.c_str()), 0);
        QCOMPARE(API_load_prog_file(TformProp::kPrjId, 3, file.c_str()), 0);
        QCOMPARE(API_get_cmd_qty(TformProp::kPrjId, 3), line);
        // every difference, not only the first
        std::string diffs;
        for (int l = 0; l < line; l++) {
            QCOMPARE(formProp->LoadLine(TformProp::kPrjId, 3, l), 0);
            plat_send(formProp->Handle(), WM_FORM_SETUP, 3, 0);
            std::string what = names[(size_t)l];
            QVERIFY2(formProp->Record.prp_qty == (int)inserted[(size_t)l].size(), what.c_str());
            for (int i = 0; i < formProp->Record.prp_qty; i++) {
                const Prp &p = inserted[(size_t)l][(size_t)i];
                const edit_prp &r = formProp->Record.prp[i];
                if (r.prop_id != p.prop_id || kind(i) != p.kind || text(i) != p.text || r.cmd_type != p.check ||
                    r.dtype != p.dtype)
                    diffs += what + " property " + std::to_string(i + 1) + ": '" + p.text + "' kind " +
                             std::to_string(p.kind) + " read back as '" + text(i) + "' kind " +
                             std::to_string(kind(i)) + "\n";
            }
        }
        if (!diffs.empty())
            fprintf(stderr, "%s", diffs.c_str());  // the message of a failure is cut
        QVERIFY2(diffs.empty(), ("\n" + diffs).c_str());
    }

    // Closing the configuration window closes the property editor.
    void configurationCloseClosesTheEditor() {
        CreateForm(formPrjConf);
        DestroyEditorForms();
        CreateEditorForms();  // the hook is set on the configuration window
        open("SET");
        QCOMPARE(formProp->Tag, 1);
        formPrjConf->Modified = 0;
        formPrjConf->show();
        formPrjConf->close();
        QCOMPARE(formProp->Tag, 0);
        QVERIFY(!formProp->isVisible());
        QCOMPARE(formProp->GetCurrentCmdId(), -1);
        DestroyEditorForms();
        delete formPrjConf;
        formPrjConf = nullptr;
        CreateEditorForms();
    }
};

QTEST_MAIN(PropTest)
#include "prop_test.moc"

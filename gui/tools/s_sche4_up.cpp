/*
 * Shows fixed update notes for the scenario tool in a read-only text box with an OK button. The
 * notes are Shift JIS bytes converted with FromSjis when the box is filled. Tag is 1 while the
 * form is open and 0 after it closes, and closing only hides the form, so the same instance can be
 * shown again.
 */
#include "s_sche4_up.h"

#include "builders.h"
#include "dialogs.h"
#include "sjis.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformSche4up *formSche4up = nullptr;

namespace {

const char *const kNotes =
    "■ check_item ｺﾏﾝﾄﾞ\n"
    "  check_item [item名][変数]\n"
    "  受信ﾒｯｾｰｼﾞ(get_msgで指定)に item名のｱｲﾃﾑがあれば 変数(32ﾋﾞｯﾄ整数)に 1、なければ 0 を設定します。\n"
    "  受信ﾒｯｾｰｼﾞのｱｲﾃﾑ数が変化する場合に get_item の前に確認します。\n"
    "    例)  get_msg    @seq_rmsg\n"
    "         check_item item_X  @m\n"
    "         ifgo       @m <> 1  next_proc\n"
    "         get_item   item_X  @buff\n"
    "\n"
    "■ 文字列検索\n"
    "  ﾒﾆｭｰの「検索(K)」でｾﾙ単位の文字列検索ができます。(ｼﾅﾘｵ実行中は無視されます)\n"
    "  「ﾄｯﾌﾟへ」ﾎﾞﾀﾝで先頭の行に移動します。\n"
    "\n"
    "■ 注意\n"
    "  文字列のﾘｽﾄの添字には変数をひとつだけ指定してください。\n"
    "    正)  @car_id[@i] = @car_id[@k]\n"
    "    誤)  @car_id[@i+1] = @car_id[@k]\n"
    "\n"
    "■ pool_msg ｺﾏﾝﾄﾞ\n"
    "  pool_msg [SxFy]\n"
    "  指定したSxFyの1次ﾒｯｾｰｼﾞを無条件に保存し(最大64)、receive に到着順に渡します。\n"
    "  ｼﾅﾘｵの最初に一度だけ実行してください。\n"
    "    例)  pool_msg  S6F11\n"
    "         ...\n"
    "         receive   @seq_rmsg  S6F11\n";

}  // namespace

TformSche4up::TformSche4up() {
    SetCaption("アップデート情報 - ｼﾅﾘｵﾃｽﾄ");
    setWindowFlags(Qt::Dialog);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    Memo1 = new QPlainTextEdit(body);
    Memo1->setReadOnly(true);
    UseViewFont(Memo1);
    Memo1->setPlainText(FromSjis(kNotes));
    v->addWidget(Memo1, 1);
    AddButtonRow(v, body, {{&BTN_ok, "OK"}});
    setCentralWidget(body);
    resize(620, 440);
    // OK sets the modal result to mrOk first; the form is closed only when it is visible.
    connect(BTN_ok, &QPushButton::clicked, this, [this] {
        SetModalResult(mrOk);
        if (isVisible())
            close();
    });
}

void TformSche4up::FormOpen() { Tag = 1; }

// caHide keeps the form alive for the next showing.
void TformSche4up::FormClose(TCloseAction &Action) {
    Tag = 0;
    Action = caHide;
}

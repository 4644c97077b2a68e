/*
 * The message-only save dialog: the shared save form built from the kMsgKind row, with no project
 * box, registering while open.
 */
#include "s_savmsg.h"

TformSaveMsg *formSaveMsg = nullptr;

namespace {
const SaveFilesKind kMsgKind = {
    "現在のメッセージ情報の保存",
    {"現在のメッセージ情報をファイルに保存します。", "保存ファイル名を入力してください。(.MSG)"},
    false, "参照", "Message file name(*.msg)|*.MSG", true,
};
}  // namespace

TformSaveMsg::TformSaveMsg() : TformSaveFiles(kMsgKind) {}

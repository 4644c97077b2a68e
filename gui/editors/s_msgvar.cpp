/*
 * Sets up the message-variable picker as a TformMsgPicker with its own kind settings, and gives
 * callers one call that runs it.
 */
#include "s_msgvar.h"

TformMsgVar *formMsgVar = nullptr;

namespace {
const MsgPickerKind kVarKind = {
    "メッセージ変数名選択設定", "選択されているﾒｯｾｰｼﾞ変数です。ｷｰ入力もできます。", "確 定",
    {{nullptr, mlNone}, {"ｸﾞﾛｰﾊﾞﾙ・ﾒｯｾｰｼﾞ変数", mlGlobalVars}, {"ﾛｰｶﾙ・ﾒｯｾｰｼﾞ変数", mlLocalVars}},
    false, false, true, false, "list_LV",
};
}  // namespace

TformMsgVar::TformMsgVar() : TformMsgPicker(kVarKind) {}

std::optional<std::string> ChooseMessageVariable(const MsgPick &pick) { return formMsgVar->Choose(pick); }

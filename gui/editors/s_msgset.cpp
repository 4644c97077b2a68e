#include "s_msgset.h"

TformMsgSet *formMsgSet = nullptr;

namespace {
const MsgPickerKind kSetKind = {
    "メッセージ変数名選択設定", "選択されたﾒｯｾｰｼﾞ変数名です。", "確 定",
    {{"定義ﾒｯｾｰｼﾞ", mlDefined}, {"ｸﾞﾛｰﾊﾞﾙ・ﾒｯｾｰｼﾞ変数", mlGlobalVars}, {"PU内 ﾛｰｶﾙ変数", mlLocalVars}},
    false, true, true, false, nullptr,
};
}  // namespace

TformMsgSet::TformMsgSet() : TformMsgPicker(kSetKind) {}

std::optional<std::string> ChooseMessage(const MsgPick &pick) { return formMsgSet->Choose(pick); }

/*
 * Defines the message-ID picker's kind row: host and equipment ID lists, no side combo, and an
 * edited ID that is kept rather than restored at close.
 */
#include "s_midset.h"

TformMsgIDSet *formMsgIDSet = nullptr;

namespace {
const MsgPickerKind kIdKind = {
    "メッセージID(SxFy)の設定", "選択されているﾒｯｾｰｼﾞIDです。ｷｰ入力もできます。", "確　定",
    {{"ホスト側送信", mlIdsHost}, {"装置側送信", mlIdsEquipment}, {nullptr, mlNone}},
    false, true, false, false, nullptr,
};
}  // namespace

TformMsgIDSet::TformMsgIDSet() : TformMsgPicker(kIdKind) {}

// Returns CurrentId, which Confirmed filled from the edit box.
std::optional<std::string> ChooseMessageId(const MsgIdPick &pick) {
    formMsgIDSet->SetParam(pick.prj, pick.id.c_str());
    formMsgIDSet->ShowModal();
    if (formMsgIDSet->Result != 0)
        return std::nullopt;
    return formMsgIDSet->CurrentId;
}

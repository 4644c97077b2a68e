/*
 * Records a form style on the main window and applies it to every filled slot of TformInfo's
 * window list.
 */
#include "s_simfs.h"

#include "s_info.h"
#include "s_main.h"

void SetAllFormStyle(int style) {
    if (formMain)
        formMain->FormStyleByte = style;
    if (!formInfo)
        return;
    for (int i = 0; i < TformInfo::kWindows; i++)
        if (TformBase *w = formInfo->WindowAt(i))
            w->SetFormStyle(style);
}

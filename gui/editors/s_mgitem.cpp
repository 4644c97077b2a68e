/*
 * Opens the message item tree for a named message. The name's quotes are stripped, its ID is
 * looked up and its data fetched, and either failure shows a message box and gives -1. The tree
 * form is created on first use, closed first when its Tag is 1, and given the requester, project
 * and ID. It is then sent the name, data and item list in a WM_MSGTREE_SHOW record.
 */
#include "s_mgitem.h"

#include "dialogs.h"
#include "guimsg.h"
#include "s_lib.h"
#include "s_mtrset.h"
#include "tvxcore.h"
#include "tvxmsgtree.h"
#include "tvxplat.h"

#include <QAction>

#include <string>

TformMsgItem *formMsgItem = nullptr;

int TformMsgItem::ShowMsgTree(tvx_hwnd requester, int prj, const char *name) {
    std::string n = StripQuotes(name ? name : "");
    // An empty name gives -1 without any box.
    if (n.empty())
        return -1;
    int id = API_src_smsg_id(prj, 0, n.c_str());
    if (id == -1) {
        std::string msg = "ﾒｯｾｰｼﾞ名 " + n + "は定義されていません。";
        MessageBoxSjis(nullptr, msg.c_str(), nullptr, mbOK, miNone);
        return -1;
    }
    char msg_name[72] = {};
    unsigned char *data = nullptr;
    int len = 0;
    if (API_get_a_msg(prj, id, msg_name, &data, &len) != 0) {
        std::string msg = "ﾒｯｾｰｼﾞ名 " + n + "を取出すことができません。";
        MessageBoxSjis(nullptr, msg.c_str(), nullptr, mbOK, miNone);
        return -1;
    }
    if (!formMsgTreeSet)
        CreateForm(formMsgTreeSet);
    TformMsgTreeSet *tree = formMsgTreeSet;
    if (tree->Tag == 1)
        tree->close();
    item_list *list = nullptr;
    // A failed list build is freed, and the tree is then shown with a null list.
    if (API_make_msg_item_list(prj, msg_name, data, len, &list) != 0 && list) {
        API_free_item_list(list);
        list = nullptr;
    }
    tree->Requester = requester;
    tree->PrjId = prj;
    tree->MsgNo = id;
    tree->menuValue->setChecked(false);
    tree->show();
    // rec lives on this call's stack, so the receiver has to copy whatever it keeps.
    msgtree_show rec = {0, msg_name, data, len, list};
    plat_send(tree->Handle(), WM_MSGTREE_SHOW, (tvx_wparam)&rec, 0);
    return 0;
}

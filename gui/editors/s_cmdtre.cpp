#include "s_cmdtre.h"

#include "dialogs.h"
#include "guimsg.h"
#include "s_lib.h"
#include "s_prop.h"
#include "s_prconf.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxplat.h"


#include <QApplication>

#include <algorithm>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

namespace {

const int kSections = 32;
const int kTop = 80;
const int kNameBuf = 256;
// What the window manager's frame may take below the top edge.
const int kFrameRoom = 64;

// The palette's tree: it tells the room its rows take as the view lays
// them out (indentation, icon, the text in the font used).
class PaletteTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // The widest row and the height of all rows that are shown.
    QSize RowsExtent() const {
        int height = 0;
        for (QTreeWidgetItemIterator it(const_cast<PaletteTree *>(this)); *it; ++it)
            if (!(*it)->isHidden() && (!(*it)->parent() || isShown((*it)->parent())))
                height += indexRowSizeHint(indexFromItem(*it));
        return QSize(sizeHintForColumn(0), height);
    }

private:
    static bool isShown(const QTreeWidgetItem *parent) {
        for (const QTreeWidgetItem *p = parent; p; p = p->parent())
            if (!p->isExpanded() || p->isHidden())
                return false;
        return true;
    }
};

}  // namespace

TformCmdTree::TformCmdTree() {
    treeview = new PaletteTree(this);
    treeview->setHeaderHidden(true);
    treeview->setColumnCount(1);
    setCentralWidget(treeview);
    QStyle *st = QApplication::style();
    ImageList1[0] = QIcon();
    ImageList1[1] = st->standardIcon(QStyle::SP_FileIcon);
    ImageList1[2] = st->standardIcon(QStyle::SP_DialogApplyButton);
    connect(treeview, &QTreeWidget::itemClicked, this, [this] { treeviewClick(); });
}

tvx_lresult TformCmdTree::WndProc(uint32_t message, tvx_wparam, tvx_lparam) {
    (void)message;  // WM_CMDTREE_SHOW is taken and nothing follows
    return 0;
}

std::vector<uint32_t> TformCmdTree::HandledMessages() const { return {WM_CMDTREE_SHOW}; }

void TformCmdTree::FormOpen() {
    if (Tag != 0)
        return;
    build();
}

void TformCmdTree::build() {
    // Below the main window's bar; while the configuration window is open,
    // below it (it stays on top), where the palette is seen.
    int top = GetWindowTop() > kTop ? GetWindowTop() : kTop;
    if (formPrjConf && formPrjConf->isVisible())
        top = std::max({top, formPrjConf->frameGeometry().bottom() + 1, formPrjConf->geometry().bottom() + 1});
    SetTop(top);
    SetLeft(0);
    treeview->clear();
    char chap[kNameBuf] = {};
    if (API_get_chap_name(chapter_, chap) != 0) {
        ShowMessage("コマンド情報が登録されておりません。");
        return;
    }
    QTreeWidgetItem *root = new QTreeWidgetItem(treeview, QStringList(FromSjis(chap)));
    int nodes = 1;
    for (int s = 0; s < kSections; s++) {
        char sect[kNameBuf] = {};
        if (API_get_sect_name(chapter_, s, sect) != 0)
            break;
        QTreeWidgetItem *section = new QTreeWidgetItem(root, QStringList(FromSjis(sect)));
        nodes++;
        int count = 0;
        int first = API_get_sect_top_cmd_id(chapter_, s, &count);
        if (first == -1)
            break;
        bool stop = false;
        for (int id = first; id < first + count; id++) {
            char name[TVX_CMD_NAME_SIZE] = {}, title[TVX_CMD_CAPTION_SIZE] = {};
            if (API_get_cmd_caption(id, title) != 0 || API_get_cmd_name(id, name) != 0) {
                stop = true;
                break;
            }
            QString text = FromSjis(name) + " - " + FromSjis(title);
            QTreeWidgetItem *cmd = new QTreeWidgetItem(section, QStringList(text));
            cmd->setIcon(0, ImageList1[1]);
            nodes++;
        }
        section->setExpanded(true);
        if (stop)
            break;
    }
    root->setExpanded(true);

    // The tree fits its rows; a vertical scroll bar only when the screen
    // below the palette is too short, and then beside the texts.
    QSize rows = static_cast<PaletteTree *>(treeview)->RowsExtent();
    int frame = treeview->frameWidth() * 2;
    int width = rows.width() + frame;
    int h = rows.height() + frame;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        int avail = screen->availableGeometry().bottom() + 1 - top - kFrameRoom;
        int row = rows.height() / std::max(nodes, 1);
        if (h > avail && avail > row * 4) {
            h = avail;
            width += treeview->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, treeview);
        }
    }
    resize(width, h);
    SetCaption((" " + std::string(chap)).c_str());
    OpenOnce();
}

void TformCmdTree::treeviewClick() {
    QTreeWidgetItem *node = treeview->currentItem();
    if (!node || !node->parent() || !node->parent()->parent())
        return;  // only command nodes
    QTreeWidgetItem *section = node->parent();
    int sect = section->parent()->indexOfChild(section);
    QIcon picked = ImageList1[1];
    picked.addPixmap(ImageList1[2].pixmap(treeview->iconSize()), QIcon::Selected);
    node->setIcon(0, picked);
    int count = 0;
    int first = API_get_sect_top_cmd_id(chapter_, sect, &count);
    if (first < 0)
        return;
    int id = first + section->indexOfChild(node);
    if (!formProp)
        return;
    if (formProp->GetCurrentCmdId() == -1)
        formProp->show();
    formProp->SetCmdInfo(chapter_, sect, id);
    plat_send(formProp->Handle(), WM_FORM_SETUP, 0, 0);
}

void TformCmdTree::FormClose(TCloseAction &Action) {
    if (formInfo)
        formInfo->SetCmdTreeOpen(chapter_, 0);
    Action = caFree;
    ClosedNow();
}

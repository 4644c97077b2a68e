/*
 * Builds the about box: icon, title, version, one line for each program file or library with its
 * modification time, the OS line and the total physical memory. FormCreate fills all of these from
 * the platform layer and Qt. kFileLines ties each line's label, through a pointer to member, to
 * its prefix and library name. The formatting helpers are free functions and can be used without a
 * box; the box is modal, fixed at 496 by 300, and OK or Escape ends it.
 */
#include "s_about.h"

#include "builders.h"
#include "dialogs.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <cstdio>

namespace {

const char *kProgramTitle = "ＳＥＣＳ ＆ ＨＳＭＳ通信シミュレータ";
const char *kVersion = "Version-3.7";
const int kClientWidth = 496;
const int kClientHeight = 300;
const int kIconSize = 32;

// Prefix and library name of each file line; an empty library name is the
// program itself.
struct FileLine {
    // Pointer to the TAboutBox label to fill, so one loop serves all four file lines.
    QLabel *TAboutBox::*label;
    const char *prefix;
    const char *library;
};
const FileLine kFileLines[] = {
    {&TAboutBox::Lab_Exe, "TALVEX.EXE   : ", ""},
    {&TAboutBox::Lab_Core, "TVXCORE.DLL : ", "tvxcore"},
    {&TAboutBox::Lab_Exec, "TVXEXEC.DLL    : ", "tvxexec"},
    {&TAboutBox::Lab_Comm, "TVXCOMM.DLL    : ", "tvxcomm"},
};

}  // namespace

std::string OsVersionText(const plat_os_info &os) {
    char line[512];
    if (os.rest.empty())
        snprintf(line, sizeof line, "%s %d.%d (Build %d)", os.name.c_str(), os.major, os.minor, os.build);
    else
        snprintf(line, sizeof line, "%s %d.%d (Build %d: %.200s)", os.name.c_str(), os.major, os.minor, os.build,
                 os.rest.c_str());
    return line;
}

std::string MemoryText(int64_t kb) {
    if (kb < 0)
        kb = 0;
    std::string digits = std::to_string(kb), out;
    // A comma goes before each digit whose count of digits left, itself included, is a multiple of
    // three. For example, 16384000 has 8 digits, so commas go before index 2 and index 5, giving
    // "16,384,000 KB"; negative input shows "0 KB".
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out + " KB";
}

std::string FileTimeText(const QString &path) {
    QFileInfo info(path);
    // An empty path also reads "not found".
    if (path.isEmpty() || !info.exists())
        return "not found";
    return ToSjis(info.lastModified().toString("yyyy/MM/dd hh:mm"));
}

TAboutBox::TAboutBox() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QWidget *body = new QWidget(this);
    QGridLayout *g = new QGridLayout(body);
    g->setContentsMargins(16, 16, 16, 12);
    ProgramIcon = new QLabel(body);
    ProgramIcon->setFixedSize(kIconSize, kIconSize);
    g->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    auto label = [body](const char *name) {
        QLabel *l = new QLabel(body);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    ProgramName = label("ProgramName");
    QFont big = ProgramName->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    ProgramName->setFont(big);
    Lab_Version = label("Lab_Version");
    Lab_Exe = label("Lab_Exe");
    Lab_Core = label("Lab_Core");
    Lab_Exec = label("Lab_Exec");
    Lab_Comm = label("Lab_Comm");
    OS = label("OS");
    PhysMem = label("PhysMem");
    int row = 0;
    // Rows 0 to 7 take the eight labels in column 1; row 8 stretches, and OK sits in row 9 across
    // both columns.
    for (QLabel *l : {ProgramName, Lab_Version, Lab_Exe, Lab_Core, Lab_Exec, Lab_Comm, OS, PhysMem})
        g->addWidget(l, row++, 1);
    g->setRowStretch(row++, 1);
    OKButton = MakeButton(body, "OK");
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    g->addWidget(OKButton, row, 0, 1, 2, Qt::AlignHCenter);
    setCentralWidget(body);
    setFixedSize(kClientWidth, kClientHeight);
    // mrOk is what ends ShowModal.
    connect(OKButton, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TAboutBox::FormCreate() {
    char caption[256];
    snprintf(caption, sizeof caption, " %sのバージョン情報", kProgramTitle);
    SetCaption(caption);
    QIcon icon = QApplication::windowIcon();
    // When the application has no icon, the style's computer icon is used.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ProgramIcon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    ProgramName->setText(FromSjis(kProgramTitle));
    Lab_Version->setText(FromSjis(kVersion));
    // The files as the disk names them: only their times are shown.
    for (const FileLine &f : kFileLines) {
        // An empty library name takes the program's own path.
        QString path = *f.library ? QFile::decodeName(plat_loaded_library(f.library).c_str())
                                  : QCoreApplication::applicationFilePath();
        (this->*f.label)->setText(FromSjis(std::string(f.prefix) + FileTimeText(path)));
    }
    ShowOSVersion();
    PhysMem->setText(FromSjis(MemoryText(plat_memory_total_kb())));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // Centres the box in the primary screen's available area by its client size, that is, the
        // centre less (248, 150).
        QPoint at = area.center() - QPoint(kClientWidth / 2, kClientHeight / 2);
        SetLeft(at.x());
        SetTop(at.y());
    }
}

void TAboutBox::ShowOSVersion() {
    plat_os_info os;
    if (!plat_os_version(&os))
        os.name = "unknown";
    OS->setText(FromSjis(OsVersionText(os)));
}

void TAboutBox::keyPressEvent(QKeyEvent *event) {
    // OK is also the cancel button.
    if (event->key() == Qt::Key_Escape) {
        OKButton->click();
        return;
    }
    TformBase::keyPressEvent(event);
}

void ShowAboutBox() {
    TAboutBox *box = nullptr;
    // CreateForm fills box, and the box is freed once ShowModal returns.
    CreateForm(box);
    box->ShowModal();
    delete box;
}

// The about box: program title and version, the modification times of the
// program file and of the three libraries, the operating system and the
// physical memory. All through the platform layer (the system from uname,
// the memory from /proc/meminfo).
#ifndef S_ABOUT_H
#define S_ABOUT_H

#include "formbase.h"

#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
struct plat_os_info;

class TAboutBox : public TformBase {
    Q_OBJECT
public:
    TAboutBox();

    // Components.
    QLabel *ProgramIcon, *ProgramName, *Lab_Version, *Lab_Exe, *Lab_Core, *Lab_Exec, *Lab_Comm, *OS, *PhysMem;
    QPushButton *OKButton;

    void ShowOSVersion();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent *event) override;
};

// Creates the box, shows it modally and frees it.
void ShowAboutBox();

// The operating-system line: "name major.minor (Build n: rest)", without
// the colon part when rest is empty.
std::string OsVersionText(const plat_os_info &os);
// Whole KB with thousands separated by commas, then " KB".
std::string MemoryText(int64_t kb);
// A file's modification time as "yyyy/mm/dd hh:nn"; "not found" when the
// file is missing. The path as the disk names it (the program's own files,
// from Qt and the loader).
std::string FileTimeText(const QString &path);

#endif

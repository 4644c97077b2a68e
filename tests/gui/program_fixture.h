// The whole program in a test process: a home folder with the fixture
// definition files and a communication definition file, the windows of
// the main block, and start-up run to its end.
#ifndef GUI_PROGRAM_FIXTURE_H
#define GUI_PROGRAM_FIXTURE_H

#include "gui_test_util.h"
#include "s_editors.h"
#include "s_info.h"
#include "s_main.h"
#include "s_reglib.h"
#include "s_tools.h"
#include "tvxplat.h"

#include <QLineEdit>

#include <string>
#include <vector>

namespace guitest {

inline const char *const *DefinitionFiles(size_t *n) {
    static const char *const defs[] = {"constant.txt", "property.txt", "variable.txt",
                                       "msgvar.txt",   "command.txt",  "pulib.prl"};
    *n = sizeof defs / sizeof defs[0];
    return defs;
}

const char *const kFixtureCommDef =
    "MAX_LENGTH = x20000\r\n"
    "START = 1\r\n"
    "  HSMS = PASSIVE\r\n"
    "  PORT = 5000\r\n"
    "  DVID = 0001\r\n"
    "END\r\n";

// The program's windows as its main block makes them: the editors' and the
// test tools' forms registered, then the main block's windows created on
// a command line as the host names it.
inline void CreateAllFormsOnHostNames(const std::string &program, const std::vector<std::string> &args) {
    RegisterEditorForms();
    RegisterToolForms();
    CreateApplicationForms(program, args);
}

// The same on a command line of Shift-JIS names.
inline void CreateAllForms(const std::string &program, const std::vector<std::string> &args) {
    std::vector<std::string> host;
    for (const std::string &arg : args)
        host.push_back(plat_name_to_host(arg.c_str()));
    CreateAllFormsOnHostNames(plat_name_to_host(program.c_str()), host);
}

// Writes the definition files and "comm.def" (after globals) into home and
// creates the main block's windows.
inline void CreateProgramForms(const ScratchDir &home, const std::vector<std::string> &args = {},
                               const std::string &globals = "") {
    size_t n = 0;
    const char *const *defs = DefinitionFiles(&n);
    for (size_t i = 0; i < n; i++)
        WriteFile(home.File(defs[i]), ReadFile(std::string(TVX_FIXTURES) + "/prog/" + defs[i]));
    WriteFile(home.File("comm.def"), globals + kFixtureCommDef);
    CreateAllForms(home.File("talvex"), args);
}

// The shipped data as the build converts it; a case run as the ordinary
// user reads a copy of its own (TVX_TEST_SHIPPED), since the build folder
// may be closed to that user.
inline std::string ShippedFolder() {
    const char *copy = getenv("TVX_TEST_SHIPPED");
    return copy && *copy ? std::string(copy) : std::string(TVX_SHIPPED);
}

// The shipped definition files and program templates, as the build
// converts them into its own copy, in place of the fixture's.
inline void UseShippedHome(const ScratchDir &home) {
    size_t n = 0;
    const char *const *defs = DefinitionFiles(&n);
    std::vector<std::string> names(defs, defs + n);
    names.push_back("pro_main.org");
    names.push_back("pro_recv.org");
    for (const std::string &name : names)
        WriteFile(home.File(name), ReadFile(ShippedFolder() + "/" + name));
}

// Library entries added in the open library window, as a user does: for
// each name an empty "<name>.pro" in the home folder, the name and the
// file typed, 追加 clicked; then the window is left with キャンセル.
inline void AddLibraryEntries(const ScratchDir &home, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        WriteFile(home.File(name + ".pro"), "");
        formRegLib->EDT_name->setText(FromSjis(name));
        formRegLib->EDT_fname->setText(FromSjis(home.File(name + ".pro")));
        formRegLib->BTN_regClick();
    }
    formRegLib->BTN_cancelClick();
}

// Shows the main window and waits for start-up to end; false on time-out.
inline bool StartProgram() {
    QDir::setCurrent("/");  // start-up makes the home folder current itself
    formMain->show();
    return WaitUntil([] { return formMain->SeqFile2 != nullptr || formMain->StartupFailed; }, 15000);
}

// Start-up with stand-in run panels of class P, the easy menu of start-up
// closed by its frame; shipped: the shipped definition files and program
// templates. False when start-up did not end or failed.
template <class P>
inline bool StartWithPanels(const ScratchDir &home, DialogScript &script, bool shipped = false) {
    CreateProgramForms(home);
    if (shipped)
        UseShippedHome(home);
    formInfo->PanelFactory = [] {
        P *p;
        CreateForm(p);
        return p;
    };
    script.Form([](TformBase *form) { form->close(); });
    return StartProgram() && formMain->StartupFailed == 0;
}

// The end of a test function that started the program: the main window
// closes (the program's shutdown), the windows go, then the home folder.
// The program ends as the user ends it (the main window closed); its
// windows go.
inline void CloseProgram() {
    formMain->close();
    WaitServing(20);
    DestroyApplicationForms();
}

inline void EndProgram(ScratchDir *&home) {
    CloseProgram();
    BridgeUninstall();
    delete home;
    home = nullptr;
}

// Index of the first line holding part, from start on; -1 when none.
inline int LineIndex(const std::vector<std::string> &lines, const std::string &part, int start = 0) {
    for (size_t i = (size_t)start; i < lines.size(); i++)
        if (lines[i].find(part) != std::string::npos)
            return (int)i;
    return -1;
}

}  // namespace guitest

#endif

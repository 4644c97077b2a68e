// Shared pieces of the GUI tests: a scripted dialog service, a scratch
// folder that becomes the current folder, and Shift-JIS file helpers.
#ifndef GUI_TEST_UTIL_H
#define GUI_TEST_UTIL_H

#include "bridge.h"
#include "dialogs.h"
#include "free_port.h"
#include "formbase.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace guitest {

// A TCP port that was free a moment ago, for a listening channel.
inline uint16_t FreePort() {
    return tvx_test::free_port();
}

// Answers the dialog service's requests in the order they are expected and
// keeps every request it saw. An unexpected request fails the running test.
class DialogScript {
public:
    typedef std::function<void(DialogRequest &)> Answer;

    DialogScript() {
        SetDialogHandler([this](DialogRequest &req) {
            asked.push_back(req);
            if (answers_.empty() || answers_.front().first != req.kind)
                return false;
            Answer a = answers_.front().second;
            answers_.pop_front();
            a(req);
            return true;
        });
        SetDialogFailureHook([](const DialogRequest &req) {
            std::string what = "unscripted dialog: " + FromSjis(req.text).toStdString() + " [" + FromSjis(req.caption).toStdString() + "]";
            QTest::qFail(what.c_str(), __FILE__, __LINE__);
        });
    }
    ~DialogScript() {
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);
    }

    // A message box answered with a button.
    void Button(int result) {
        answers_.push_back({DialogRequest::Message, [result](DialogRequest &r) { r.result = result; }});
    }
    // A file dialog answered with a path (empty: cancelled).
    void File(DialogRequest::Kind kind, const std::string &path) {
        answers_.push_back({kind, [path](DialogRequest &r) {
                                r.result = path.empty() ? mrCancel : mrOk;
                                r.path = path;
                            }});
    }
    // An input box answered with OK and a text, or cancelled.
    void Input(const std::string &text) {
        answers_.push_back({DialogRequest::Input, [text](DialogRequest &r) {
                                r.result = mrOk;
                                r.value = text;
                            }});
    }
    void InputCancel() {
        answers_.push_back({DialogRequest::Input, [](DialogRequest &r) { r.result = mrCancel; }});
    }
    // A modal form driven by the test.
    void Form(std::function<void(TformBase *)> drive) {
        answers_.push_back({DialogRequest::Form, [drive](DialogRequest &r) { drive(r.form); }});
    }
    void Other(DialogRequest::Kind kind, Answer a) { answers_.push_back({kind, a}); }
    // A request let through to the real dialog or box (a file dialog is
    // driven by a FileDialogHand).
    void Real(DialogRequest::Kind kind) {
        answers_.push_back({kind, [](DialogRequest &r) { r.show_real = true; }});
    }

    bool AllAnswered() const { return answers_.empty(); }
    // Texts of the message boxes seen so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const DialogRequest &r : asked)
            if (r.kind == DialogRequest::Message)
                out.push_back(r.text);
        return out;
    }

    // The text of the last message box seen; empty when none came.
    std::string LastMessage() const {
        const std::vector<std::string> all = Messages();
        return all.empty() ? std::string() : all.back();
    }

    std::vector<DialogRequest> asked;

private:
    std::deque<std::pair<DialogRequest::Kind, Answer>> answers_;
};

// A scratch folder that is the current folder while it lives.
class ScratchDir {
public:
    ScratchDir() : old_(QDir::currentPath()) {
        std::string tmpl = (QDir::tempPath() + "/" + QCoreApplication::applicationName()).toStdString() + "-XXXXXX";
        if (mkdtemp(&tmpl[0]))
            path_ = tmpl;
        else
            QTest::qFail(("no scratch folder " + tmpl).c_str(), __FILE__, __LINE__);
        QDir::setCurrent(QString::fromStdString(path_));
    }
    // Removed whatever names it holds (QTemporaryDir leaves a name that is
    // no UTF-8, a Shift-JIS one written as it is).
    ~ScratchDir() {
        QDir::setCurrent(old_);
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    std::string Path() const { return path_; }
    std::string File(const std::string &name) const { return Path() + "/" + name; }

private:
    std::string path_;
    QString old_;
};

// A Shift-JIS name as a Japanese desktop writes it on the disk (UTF-8),
// made apart from the program's own mapping.
inline std::string DiskName(const std::string &sjis) { return QFile::encodeName(FromSjis(sjis)).toStdString(); }

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The number of pages of a PDF file.
inline int PdfPages(const std::string &path) {
    QString text = QString::fromLatin1(QByteArray::fromStdString(ReadFile(path)));
    return (int)text.count(QRegularExpression("/Type\\s*/Page[^s]"));
}

// Lines of a file without their CR LF / LF.
inline std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> out;
    std::string all = ReadFile(path), cur;
    for (char c : all) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// Serves sends and Qt events until pred holds or timeout_ms has passed.
inline bool WaitUntil(const std::function<bool()> &pred, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout_ms)
            return false;
        WaitServing(5);
    }
    return true;
}

// The box of a save that did not go through, as the user reads it: the
// line naming the file, then why.
inline std::string SaveFailedBox(const std::string &name, const char *reason) {
    return name + " を保存できませんでした。\n" + reason;
}
// Why, for the failures the tests make.
const char kNoFolderReason[] = "一時ファイルを作成できません。フォルダーがありません。";
const char kNoRoomReason[] = "書き込みに失敗しました。ファイルが大きすぎます。";  // a FileSizeLimit
const char kFolderAtNameReason[] = "同じ名前のフォルダーなど、ファイルでないものがあります。";
const char kFolderAtBackupReason[] = "バックアップの名前にフォルダーなど、ファイルでないものがあります。";
// A folder where a file is opened (read, or made by a writer of its own).
const char kIsAFolderReason[] = "同じ名前のフォルダーがあります。";
// A named pipe, a socket or a device where a file is read.
const char kNotPlainReason[] = "通常のファイルではありません。";

}  // namespace guitest

#endif

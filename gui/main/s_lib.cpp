/*
 * Implements the shared helpers that the windows call for list filling, text checks, path
 * handling, settings files and message boxes, mostly as thin wrappers over the tvxcore API and the
 * platform layer. Name fillers probe a fixed range of ids, keep the non-empty names, and hand them
 * to FillControlFromList, which clears the target and sorts before adding. Path helpers convert
 * Shift-JIS to QString, switch '\' to '/', let QDir do the work, and convert back. The own-file
 * routines share one per-run record of paths: ReadOwnFile decides when a file is reported and then
 * left alone, MayWriteOwnFile asks it before any write, and WriteOwnFile reports a failed save
 * once per path.
 */
#include "s_lib.h"

#include "builders.h"
#include "dialogs.h"
#include "formbase.h"
#include "s_log.h"
#include "s_main.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QFont>
#include <QMenuBar>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Size of the buffer each core name getter writes into.
const int kNameBuf = 256;
// Subroutine and label ids probed are 0..1023; an id with no name is skipped, not treated as the
// end.
const int kNamedSlots = 1024;
const int kVarSlots = 16384;
const int kBaudRates[8] = {38400, 19200, 14400, 9600, 4800, 2400, 1200, 600};
// File names go to the core routines cut to this many bytes, and the result is cut at the same
// length.
const size_t kStoredNameMax = 256;
// SortTextFile keeps at most this many bytes of each line.
const size_t kSortLineMax = 256;

// Every name the getter yields for ids 0..count-1, sorted, into the list.
template <class Getter>
void fillNames(int count, const TListTarget &list, Getter get) {
    // Only ids whose getter returns 0 and writes a non-empty name are kept; the list is then
    // sorted without regard to case.
    std::vector<std::string> names;
    char buf[kNameBuf];
    for (int i = 0; i < count; i++) {
        // Cleared for each id so a getter that writes nothing is not mistaken for the previous
        // id's name.
        buf[0] = 0;
        if (get(i, buf) == 0 && buf[0])
            names.push_back(buf);
    }
    FillControlFromList(list, names, 1);
}

// Runs a tvxcore in-place file-name routine on a copy of at most 256 bytes;
// ok tells whether the whole name went through it.
std::string inPlaceName(const std::string &name, int (*fn)(char *), bool *ok = nullptr) {
    // Twice the stored length plus two, zero-filled, gives the routine room if its output grows
    // past the input.
    char buf[2 * kStoredNameMax + 2] = {0};
    size_t n = std::min(name.size(), kStoredNameMax);
    memcpy(buf, name.data(), n);
    int r = fn(buf);
    buf[kStoredNameMax] = 0;
    if (ok)
        *ok = r == 0 && n == name.size();
    return buf;
}

}  // namespace

// Each constructor sets one of the three pointers, so only that control is touched; tabs are
// removed from the front until none remain.
void TListTarget::Clear() const {
    if (list_)
        list_->clear();
    if (combo_)
        combo_->clear();
    if (tabs_)
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
}

void TListTarget::Add(const std::string &text) const {
    if (list_)
        list_->addItem(FromSjis(text));
    if (combo_)
        combo_->addItem(FromSjis(text));
    if (tabs_)
        tabs_->addTab(FromSjis(text));
}

// Before the main window exists the style is fsNormal.
int GetFormStyleSetting() { return formMain ? formMain->FormStyleByte : fsNormal; }

bool OpenHelpOnF1(QKeyEvent *event, int context) {
    if (event->key() != Qt::Key_F1)
        return false;
    XAPI_help_window(context);
    return true;
}

// 0 before the main window exists; the cached WindowHeight is refreshed only while the window is
// visible.
int GetWindowTop() {
    if (!formMain)
        return 0;
    // The bottom of the bar's frame as it stands; before the bar is shown,
    // the height recorded at its creation.
    if (formMain->isVisible())
        formMain->WindowHeight = FrameNow(formMain).bottom() + 1;
    return formMain->WindowHeight;
}

void WriteLogLine(const char *text) {
    if (formLog)
        formLog->AddLine(text);
}

// The two arguments reach API_beep in swapped order.
void SoundBeep(int a, int b) { API_beep(b, a); }

// Returns 0 without asking for text of up to kLongItemText (12000) bytes; longer text shows a
// Yes/No box and returns 1 only on Yes.
int ConfirmLongItemText(const std::string &text) {
    int len = (int)text.size();
    if (len <= kLongItemText)
        return 0;
    std::string msg = plat_format("本ｱｲﾃﾑの表示ﾃﾞｰﾀ長は %d bytesです。", len) + "\n" +
                      plat_format("ﾃﾞｰﾀ長が正常にTEXT表示できるｻｲｽﾞ(%d bytes)を超えています。", kLongItemText) + "\n" +
                      "このままではｼﾐｭﾚｰﾀの実行が停止する危険性があります。\n"
                      "当該ﾃﾞｰﾀの編集を中止することを推奨します。\n"
                      "\"はい(Y)\"を選択すると編集を中止します。";
    return MessageBoxSjis(nullptr, msg.c_str(), ApplicationTitle().c_str(), mbYesNo, miNone) == mrYes ? 1 : 0;
}

void FillSubrNameList(int prj, const TListTarget &list) {
    // Each id's name comes from the core for project prj.
    fillNames(kNamedSlots, list, [prj](int i, char *buf) { return API_get_subr_name(prj, i, buf); });
}

void FillLabelNameList(int prj, const TListTarget &list) {
    fillNames(kNamedSlots, list, [prj](int i, char *buf) { return API_get_lab_name(prj, i, buf); });
}

std::vector<std::string> VarNames(int prj, int pu, int filter, int scope_bits) {
    std::vector<std::string> names;
    char buf[kNameBuf];
    for (int i = 0; i < kVarSlots; i++) {
        buf[0] = 0;
        // The scope bits are ORed into the slot number, so scope_bits must not overlap the low 14
        // bits used for numbers 0..16383.
        if (API_get_var_name(prj, pu, filter, i | scope_bits, buf, 0) == 0 && buf[0])
            names.push_back(buf);
    }
    return names;
}

void FillVarNameList(int prj, int pu, int filter, const TListTarget &list, int scope_bits) {
    std::vector<std::string> names = VarNames(prj, pu, filter, scope_bits);
    FillControlFromList(list, names, 1);
}

// Chapters are added in chapter order, unsorted, stopping at the first chapter the core reports no
// name for, so at most 101 names (0..100).
void FillChapterNameList(const TListTarget &list) {
    list.Clear();
    char buf[kNameBuf];
    for (int chap = 0; chap <= 100; chap++) {
        buf[0] = 0;
        if (API_get_chap_name(chap, buf) != 0)
            break;
        list.Add(buf);
    }
}

void SortNoCase(std::vector<std::string> &strings) {
    std::stable_sort(strings.begin(), strings.end(), plat_less_nocase);
}

// Sorting happens only when sort is 1; strings is sorted in place, so the caller's vector comes
// back reordered.
void FillControlFromList(const TListTarget &list, std::vector<std::string> &strings, int sort) {
    list.Clear();
    if (sort == 1 && !strings.empty())
        SortNoCase(strings);
    for (const std::string &s : strings)
        list.Add(s);
}

int BadNameInitial(int c) {
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '#') ? 0 : 1;
}

int BadNumberChar(int c) { return (c == '+' || c == '-' || (c >= '0' && c <= '9')) ? 0 : 1; }

// Empty text passes (0); -1 when the first character is a sign or digit, or when any blank or tab
// appears.
int CheckNameSyntax(const std::string &text) {
    if (text.empty())
        return 0;
    if (BadNumberChar((unsigned char)text[0]) == 0)
        return -1;
    return text.find_first_of(" \t") == std::string::npos ? 0 : -1;
}

// Binary operators get a space on each side; "~" gets one only before it; any other token is
// returned unchanged.
std::string SpaceOperator(const std::string &token) {
    if (token == ">") return " > ";
    if (token == "<") return " < ";
    if (token == "|") return " | ";
    if (token == "&") return " & ";
    if (token == "~") return " ~";
    return token;
}

// Text already at or past width is returned unchanged; for example "ab" with width 5 becomes "ab
// ".
std::string PadRight(const std::string &text, int width) {
    if ((int)text.size() >= width)
        return text;
    return text + std::string((size_t)width - text.size(), ' ');
}

// A null or empty text is returned unchanged without calling the core.
char *StripQuotesInPlace(char *text) {
    if (text && *text)
        API_strip_double_quote(text);
    return text;
}

std::string StripQuotes(const std::string &text) {
    // A NUL-terminated copy lets the core edit in place; the result ends at the first NUL the
    // routine leaves.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    API_strip_double_quote(buf.data());
    return buf.data();
}

std::string TrimQuotes(const std::string &text) { return text.empty() ? text : StripQuotes(text); }

// For example "  a b\t" gives "a b"; text of only blanks and tabs gives "".
std::string TrimBlanks(const std::string &text) {
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

std::string DecodeFileName(const std::string &stored) { return inPlaceName(stored, API_decode_file_name); }

std::string EncodeFileName(const std::string &name) { return inPlaceName(name, API_encode_file_name); }

// stored is assigned only when the whole name went through; otherwise it keeps its previous value.
bool EncodeFileName(const std::string &name, std::string &stored) {
    bool ok = false;
    std::string out = inPlaceName(name, API_encode_file_name, &ok);
    if (ok)
        stored = out;
    return ok;
}

// -1 when there is no '='; otherwise reads hex digits after it until the first non-hex character,
// so "=1F;" gives 31 and "=" gives 0.
int HexValueAfterEquals(const char *text) {
    const char *eq = text ? strchr(text, '=') : nullptr;
    if (!eq)
        return -1;
    unsigned v = 0;
    for (const char *p = eq + 1;; p++) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else break;
        // The unsigned value wraps past eight digits; EditTextToHexId limits digits before
        // calling.
        v = v * 16 + (unsigned)d;
    }
    return (int)v;
}

namespace {

std::string trimmed(const std::string &text) {
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

bool conversionError(const std::string &text) {
    ShowMessage(("'" + text + "' is not a valid integer value").c_str());
    return false;
}

}  // namespace

// For example "  +42 " trims to "+42", the sign is skipped, the digits pass, and atoll yields 42;
// "-" alone or "12a" is rejected.
bool TextToInt(const std::string &text, int lo, int hi, int &value) {
    std::string t = trimmed(text);
    const char *p = t.c_str();
    if (*p == '+' || *p == '-')
        p++;
    // At most 10 digits keeps atoll within long long, so the lo..hi check compares exact values.
    if (*p == 0 || strspn(p, "0123456789") != strlen(p) || strlen(p) > 10)
        return false;
    long long v = atoll(t.c_str());
    if (v < lo || v > hi)
        return false;
    value = (int)v;
    return true;
}

// The byte after a Shift-JIS lead byte is skipped so a trail byte equal to '\' or '.' counts as
// neither; a separator clears any dot seen in a folder name.
bool HasExtension(const std::string &path) {
    bool dot = false;
    for (size_t i = 0; i < path.size(); i++) {
        unsigned char c = (unsigned char)path[i];
        if (IsSjisLeadByte(c) && i + 1 < path.size())
            i++;
        else if (c == '/' || c == '\\')
            dot = false;
        else if (c == '.')
            dot = true;
    }
    return dot;
}

bool EditTextToInt(const std::string &text, int lo, int hi, int &value) {
    // Short-circuit: the error box shows only when TextToInt fails, and conversionError always
    // yields false.
    return TextToInt(text, lo, hi, value) || conversionError(text);
}

bool EditTextToHexId(const std::string &text, int max, int &value) {
    std::string t = trimmed(text);
    // Leading zeros aside, more than eight digits would not fit the reading.
    size_t digits = strspn(t.c_str(), "0123456789ABCDEFabcdef");
    // The count of leading zeros is capped at the digit count; "0000" thus counts as zero
    // significant digits.
    size_t zeros = t.find_first_not_of('0');
    if (zeros == std::string::npos || zeros > digits)
        zeros = digits;
    // For example "000012345678" has 12 digits and 4 leading zeros, so 8 significant digits pass;
    // "123456789" fails.
    if (digits - zeros > 8)
        return conversionError(text);
    // The '=' prefix lets HexValueAfterEquals read the trimmed text from its start.
    unsigned v = (unsigned)HexValueAfterEquals(("=" + t).c_str());
    if (v > (unsigned)max)
        return conversionError(text);
    value = (int)v;
    return true;
}

int IsSjisLeadByte(int c) { return plat_sjis_lead((unsigned char)c) ? 1 : 0; }

// Position in the descending rate table, for example 9600 gives 3; -1 for a rate not listed.
int BaudRateIndex(int rate) {
    for (int i = 0; i < 8; i++)
        if (kBaudRates[i] == rate)
            return i;
    return -1;
}

int BaudRateAt(int index) { return index >= 0 && index < 8 ? kBaudRates[index] : -1; }

// The list flag wins over the item flag; with neither set the header format is chosen.
int LogFormatFlag(int row) {
    if (TVX_get_setting_flag(row, SF_LOG_LIST))
        return SF_LOG_LIST;
    return TVX_get_setting_flag(row, SF_LOG_ITEM) ? SF_LOG_ITEM : SF_LOG_HEAD;
}

// Project folder of path; a message name such as "/p/m/x.msg" for project "/p/a.prj" is saved as
// "m/x.msg".
int SaveProjectRelative(int prj, int side, int mode, const std::string &path) {
    std::string folder = FolderOf(path);
    char buf[1024] = {};
    API_get_smsg_file_name(prj, buf);
    std::string msg_abs = buf;
    std::vector<std::string> prog_abs(PRJ_PU_MAX);
    API_set_smsg_file_name(prj, RelativeFileName(folder, msg_abs).c_str());
    for (int fid = 0; fid < PRJ_PU_MAX; fid++) {
        buf[0] = 0;
        // Program slots the core reports nothing for stay empty in prog_abs and are not restored
        // later.
        if (API_get_prog_file(prj, fid, buf) < 0 || !buf[0])
            continue;
        prog_abs[(size_t)fid] = buf;
        API_set_prog_file(prj, fid, RelativeFileName(folder, buf).c_str());
    }
    int r = API_save_project_file(prj, side, mode, path.c_str());
    // The absolute names are put back whatever the save returned, so the core keeps absolute names
    // after a failed save too.
    API_set_smsg_file_name(prj, msg_abs.c_str());
    for (int fid = 0; fid < PRJ_PU_MAX; fid++)
        if (!prog_abs[(size_t)fid].empty())
            API_set_prog_file(prj, fid, prog_abs[(size_t)fid].c_str());
    return r;
}

// One line per program the core marks unloaded and can name; no box when the text stays empty.
void ReportUnloadedPrograms(QWidget *owner, int prj) {
    std::string text;
    for (int fid = 0; fid < PRJ_PU_MAX; fid++) {
        char buf[1024] = {};
        if (!API_get_prog_unloaded(prj, fid) || API_get_prog_file(prj, fid, buf) < 0)
            continue;
        text += std::string(text.empty() ? "" : "\n") + "ﾌﾟﾛｸﾞﾗﾑ " + buf + " をﾛｰﾄﾞできませんでした。";
    }
    if (!text.empty())
        MessageBoxSjis(owner, text.c_str(), nullptr, mbOK, miNone);
}

// 10 when the first file's time cannot be read, 11 for the second; else -1, 0 or 1 as first is
// older, same or newer.
int CompareFileDates(const char *first, const char *second) {
    int64_t a = 0, b = 0;
    if (!plat_file_mtime(first, &a))
        return 10;
    if (!plat_file_mtime(second, &b))
        return 11;
    // Packed file times count in steps of 2 seconds.
    a /= 2;
    b /= 2;
    return a == b ? 0 : (a > b ? 1 : -1);
}

// The line count argument is not read; an unopenable or empty file returns 0 and is not rewritten.
int SortTextFile(const char *path, int) {
    FILE *f = plat_fopen_plain(path);
    if (!f)
        return 0;
    std::vector<std::string> lines;
    std::string cur;
    bool any = false;
    int c;
    // any is true while characters follow the last newline, so a final line without a newline is
    // kept.
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            lines.push_back(cur.substr(0, kSortLineMax));
            cur.clear();
            any = false;
        } else {
            cur.push_back((char)c);
        }
    }
    if (any) {
        if (!cur.empty() && cur.back() == '\r')
            cur.pop_back();
        lines.push_back(cur.substr(0, kSortLineMax));
    }
    fclose(f);
    if (lines.empty())
        return 0;
    SortNoCase(lines);
    return WriteTextLines(path, lines) ? 0 : -1;
}

// Fields are separated by ','; NUL or the stop byte ends all splitting, leaving later fields
// empty. For example "a,b\,c,d" with n 3 and quote 0 gives "a", "b\,c", "d", since the byte after
// '\' is copied as is.
int SplitFields(const char *text, std::vector<std::string> &fields, int n, int quote, int stop) {
    fields.assign(n > 0 ? (size_t)n : 0, std::string());
    if (n <= 0 || !text)
        return 1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const size_t max = kSplitFieldMax;
    for (int f = 0; f < n; f++) {
        std::string &cur = fields[(size_t)f];
        for (;;) {
            unsigned c = *p;
            if (c == 0 || c == (unsigned)(unsigned char)stop)
                return 1;
            if (c == ',') {
                p++;
                break;
            }
            // A field reaching kSplitFieldMax bytes before a ',' ends the whole split.
            if (cur.size() >= max)
                return 1;  // full, and no ',' here
            // A Shift-JIS lead byte or '\' protects what follows, so a trail byte or escaped ','
            // is not read as a separator.
            if (plat_sjis_lead((unsigned char)c) || c == '\\') {
                cur.push_back((char)*p++);
                if (quote) {
                    // A quoted run: up to and including the next '"'.
                    while (*p && cur.size() < max) {
                        unsigned char q = *p++;
                        cur.push_back((char)q);
                        if (q == '"')
                            break;
                    }
                } else if (*p && cur.size() < max) {
                    cur.push_back((char)*p++);
                }
                continue;
            }
            cur.push_back((char)*p++);
        }
    }
    return 1;
}

namespace {
// Qt path calls below see '/' only, whichever separator the Shift-JIS text used.
QString slashed(const std::string &path) { return FromSjis(path).replace('\\', '/'); }
}  // namespace

// "a\b\c" gives "a/b"; "/x" keeps the root "/"; a name with no separator gives "".
std::string FolderOf(const std::string &path) {
    QString p = slashed(path);
    int at = p.lastIndexOf('/');
    return at < 0 ? std::string() : ToSjis(p.left(at == 0 ? 1 : at));
}

std::string FileNameOf(const std::string &path) {
    QString p = slashed(path);
    return ToSjis(p.mid(p.lastIndexOf('/') + 1));
}

// Only the last dot ends the base: "d\b.c.txt" gives "b.c".
std::string BaseNameOf(const std::string &path) {
    QString p = slashed(path);
    QString name = p.mid(p.lastIndexOf('/') + 1);
    int dot = name.lastIndexOf('.');
    return ToSjis(dot < 0 ? name : name.left(dot));
}

// An empty name comes back empty; the result is cleaned of "." and ".." steps with '/' separators.
std::string AbsoluteFileName(const std::string &folder, const std::string &name) {
    if (name.empty())
        return name;
    // A relative folder stands in the current one as the system names it
    // (Qt's is the disk's name, which a folder named in Shift-JIS bytes
    // does not come back from).
    QString base = slashed(folder);
    if (QDir::isRelativePath(base)) {
        const std::string here = CurrentFolder();
        base = (here.empty() ? QDir::currentPath() : FromSjis(here)) + "/" + base;
    }
    return ToSjis(QDir::cleanPath(QDir(base).absoluteFilePath(slashed(name))));
}

std::string JoinPath(const std::string &folder, const std::string &name, char sep) {
    return folder + sep + name;
}

std::string HomeFolder() { return formMain ? formMain->HomeDir : CurrentFolder(); }

std::string HomeFile(const std::string &name, char sep) {
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : JoinPath(home, name, sep);
}

// If either argument is empty the path is returned as given, possibly absolute.
std::string RelativeFileName(const std::string &folder, const std::string &path) {
    if (path.empty() || folder.empty())
        return path;
    QString rel = QDir(QDir::cleanPath(slashed(folder))).relativeFilePath(QDir::cleanPath(slashed(path)));
    return ToSjis(rel);
}

// The zero-filled buffer holds the name plus the extension and two more bytes, which
// ReplaceFileExtension may use.
std::string WithExtension(const std::string &name, const char *ext) {
    std::vector<char> buf(name.begin(), name.end());
    buf.resize(name.size() + strlen(ext) + 2, 0);
    ReplaceFileExtension(buf.data(), buf.size(), ext);
    return buf.data();
}

bool SameNoCase(const char *a, const char *b) { return plat_same_nocase(a, b); }

// Lines are appended to whatever lines already holds, and max counts those too; a caller wanting
// only the file's lines clears first.
bool ReadTextLines(const std::string &path, std::vector<std::string> &lines, int max, int *error) {
    if (error)
        *error = 0;
    // errno is cleared first so a failed open reports its own cause, and ENOENT stands in when the
    // open set none.
    errno = 0;
    FILE *f = plat_fopen_plain(path.c_str());
    if (!f) {
        if (error)
            *error = errno ? errno : ENOENT;
        return false;
    }
    std::string cur;
    int c;
    while ((int)lines.size() < max && (c = fgetc(f)) != EOF) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back((char)c);
        }
    }
    if (!cur.empty() && (int)lines.size() < max) {
        if (cur.back() == '\r')
            cur.pop_back();
        lines.push_back(cur);
    }
    // errno is taken before fclose, which could change it.
    const int e = errno;
    bool read = !ferror(f);
    fclose(f);
    if (!read && error)
        *error = e ? e : EIO;
    return read;
}

namespace {

// What was said of the own files in this run, by path.
struct OwnFiles {
    std::set<std::string> left_alone, save_said, defaults_said;
};
// One record for the whole run, built on first use; ForgetOwnFiles resets it.
OwnFiles &ownFiles() {
    static OwnFiles files;
    return files;
}

}  // namespace

std::string OwnFileUnreadableText(const std::string &path, const std::string &reason) {
    return WithReason(path + " を読み込めませんでした。", reason) + "\n終了までこのファイルには書き込みません。";
}

TOwnRead ReadOwnFile(QWidget *owner, const std::string &path, std::vector<std::string> &lines, int max) {
    int error = 0;
    lines.clear();
    if (ReadTextLines(path, lines, max, &error))
        return orRead;
    lines.clear();
    // Missing only when the open failed with ENOENT and the file really is absent; any other
    // failure is unreadable.
    if (error == ENOENT && !plat_file_exists(path.c_str()))
        return orMissing;
    // Only the first failure per path shows a box; the path then stays in left_alone, so later
    // reads and writes skip it.
    if (!ownFiles().left_alone.insert(path).second)
        return orUnreadable;
    const std::string text = OwnFileUnreadableText(path, plat_errno_text(error));
    // The QPointer turns null if owner is destroyed before the deferred box shows, so the box then
    // has no parent.
    QPointer<QWidget> alive(owner);
    auto say = [alive, text] { MessageBoxSjis(alive, text.c_str(), nullptr, mbOK, miError); };
    // Read as its form opens: said once the window system has the form.
    if (TformBase *form = owner ? dynamic_cast<TformBase *>(owner->window()) : nullptr)
        form->WhenShown(say);
    else
        say();
    return orUnreadable;
}

// A missing file may be written; one already left alone, or now unreadable, may not.
bool MayWriteOwnFile(QWidget *owner, const std::string &path) {
    if (path.empty() || ownFiles().left_alone.count(path) != 0)
        return false;
    // Its first line tells: a file that cannot be opened or read (a folder).
    std::vector<std::string> first;
    return ReadOwnFile(owner, path, first, 1) != orUnreadable;
}

bool WriteOwnFile(QWidget *owner, const std::string &path, const std::vector<std::string> &lines) {
    if (!MayWriteOwnFile(owner, path))
        return false;
    if (WriteTextLines(path, lines))
        return true;
    const std::string reason = plat_save_error();
    // Reported once per path; later failures of the same file only return false.
    if (ownFiles().save_said.insert(path).second)
        ShowSaveFailed(owner, path, reason);
    return false;
}

void NoteOwnFileDefaults(const std::string &path, const std::vector<int> &lines) {
    if (lines.empty() || !ownFiles().defaults_said.insert(path).second)
        return;
    std::string list;
    for (int n : lines)
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    WriteLogLine(("    !! " + path + " : line " + list + " not valid, default used").c_str());
}

void ForgetOwnFiles() { ownFiles() = OwnFiles(); }

// Line numbers go into bad from 1, so index i is recorded as i+1; a missing line also falls back.
int LineValue(const std::vector<std::string> &lines, size_t i, int lo, int hi, int fallback,
              std::vector<int> &bad) {
    int v = fallback;
    if (i >= lines.size() || !TextToInt(lines[i], lo, hi, v))
        bad.push_back((int)i + 1);
    return v;
}

std::vector<int> ReadTextLook(const std::vector<std::string> &lines, size_t at, const TTextLook &def,
                              TTextLook &look) {
    std::vector<int> bad;
    auto line = [&](size_t i) { return at + i < lines.size() ? lines[at + i] : std::string(); };
    auto number = [&](size_t i, int lo, int hi, int fallback) { return LineValue(lines, at + i, lo, hi, fallback, bad); };
    look.back = (uint32_t)number(0, 0, 0xFFFFFF, (int)def.back);
    look.fore = (uint32_t)number(1, 0, 0xFFFFFF, (int)def.fore);
    // Both colour lines are marked bad when they match, without listing either twice.
    if (look.back == look.fore) {
        // Text in its background's colour shows nothing.
        for (int n : {(int)at + 1, (int)at + 2})
            if (std::find(bad.begin(), bad.end(), n) == bad.end())
                bad.push_back(n);
        look.back = def.back;
        look.fore = def.fore;
    }
    look.charset = number(2, 0, 255, def.charset);
    look.family = line(3);
    // A family of only blanks counts as missing and is reported as line at+4.
    if (TrimBlanks(look.family).empty()) {
        bad.push_back((int)at + 4);
        look.family = def.family;
    }
    look.size = number(4, kFontSizeMin, kFontSizeMax, def.size);
    look.style = number(5, 0, 3, def.style);
    std::sort(bad.begin(), bad.end());
    return bad;
}

std::vector<std::string> TextLookLines(const TTextLook &look) {
    return {std::to_string(look.back), std::to_string(look.fore), std::to_string(look.charset), look.family,
            std::to_string(look.size),  std::to_string(look.style)};
}

// Style bit 1 sets italic and bit 2 bold, the same bits TakeTextLookFont writes back.
QFont TextLookFont(const TTextLook &look) {
    QFont font(FromSjis(look.family), look.size);
    font.setItalic(look.style == 1 || look.style == 3);
    font.setBold(look.style == 2 || look.style == 3);
    return ViewFont(font);
}

void TakeTextLookFont(const QFont &font, TTextLook &look) {
    look.family = ToSjis(font.family());
    look.size = font.pointSize();
    look.style = (font.italic() ? 1 : 0) | (font.bold() ? 2 : 0);
}

std::string SaveFailedText(const std::string &name, const std::string &reason) {
    return WithReason(name + " を保存できませんでした。", reason);
}

std::string CompiledNotWrittenText(const std::string &msg) {
    // The buffer is the message name plus 16 zero bytes, room for the compiled file's name.
    std::vector<char> obj(msg.size() + 16, 0);
    get_obj_file_name(obj.data(), (int)obj.size(), msg.c_str(), 0);
    return WithReason(std::string(obj.data()) + " を作成できませんでした。", plat_save_error());
}

std::string WithReason(const std::string &text, const std::string &reason) {
    return reason.empty() ? text : text + "\n" + reason;
}

void ShowSaveFailed(QWidget *owner, const std::string &name, const std::string &reason) {
    MessageBoxSjis(owner, SaveFailedText(name, reason).c_str(), nullptr, mbOK, miError);
}

// Every line, the last included, ends with CR LF; plat_write_file returns 0 on success.
bool WriteTextLines(const std::string &path, const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines)
        text += l + "\r\n";
    return plat_write_file(path.c_str(), text.data(), text.size()) == 0;
}

// Free routines that every window uses: form conventions, the processing
// log line, the beep, name-list fillers, text and file-name helpers, the
// SECS-I baud-rate table, a field splitter and file helpers.
#ifndef S_LIB_H
#define S_LIB_H

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QFont;
class QWidget;
class QListWidget;
class QTabBar;

// A list box or combo box that a filler writes into.
class TListTarget {
public:
    TListTarget(QListWidget *list) : list_(list) {}
    TListTarget(QComboBox *combo) : combo_(combo) {}
    TListTarget(QTabBar *tabs) : tabs_(tabs) {}
    void Clear() const;
    void Add(const std::string &text) const;  // Shift-JIS
private:
    QListWidget *list_ = nullptr;
    QComboBox *combo_ = nullptr;
    QTabBar *tabs_ = nullptr;
};

class QKeyEvent;

// Form conventions and messages.
int GetFormStyleSetting();
// F1 opens the help topic; true when the key was F1.
bool OpenHelpOnF1(QKeyEvent *event, int context);
int GetWindowTop();
void WriteLogLine(const char *text);
void SoundBeep(int a, int b);
int ConfirmLongItemText(const std::string &text);
const int kLongItemText = 12000;

// Name lists (cleared first).
void FillSubrNameList(int prj, const TListTarget &list);
void FillLabelNameList(int prj, const TListTarget &list);
// Variable names for numbers 0..16383 with the scope bits, in number order.
std::vector<std::string> VarNames(int prj, int pu, int filter, int scope_bits);
void FillVarNameList(int prj, int pu, int filter, const TListTarget &list, int scope_bits);
void FillChapterNameList(const TListTarget &list);
void FillControlFromList(const TListTarget &list, std::vector<std::string> &strings, int sort);
// Sorts without regard to case (ASCII upper-cased, then byte order).
void SortNoCase(std::vector<std::string> &strings);

// Text routines.
int BadNameInitial(int c);
int BadNumberChar(int c);
int CheckNameSyntax(const std::string &text);
std::string SpaceOperator(const std::string &token);
std::string PadRight(const std::string &text, int width);
char *StripQuotesInPlace(char *text);
std::string StripQuotes(const std::string &text);
std::string TrimQuotes(const std::string &text);
// The text without the blanks and tabs around it.
std::string TrimBlanks(const std::string &text);
std::string DecodeFileName(const std::string &stored);
std::string EncodeFileName(const std::string &name);
// The stored form into stored; false (stored untouched) when it would pass
// 255 bytes.
bool EncodeFileName(const std::string &name, std::string &stored);
int HexValueAfterEquals(const char *text);
int IsSjisLeadByte(int c);

// The decimal value of an edit's text (blanks around it allowed), as the
// platform's conversion reads it. A text that is no number, or one outside
// lo..hi (a value its field cannot hold), shows the conversion error and
// gives false; value is then untouched.
bool EditTextToInt(const std::string &text, int lo, int hi, int &value);
// The same without the box: false for a text that is no number or one
// outside lo..hi (value untouched).
bool TextToInt(const std::string &text, int lo, int hi, int &value);
// The largest count, delay or period the test windows take: its tenfold
// still fits in 32 bits.
const int kTenfoldMax = 214748364;
// An id typed in hexadecimal: HexValueAfterEquals of "=" and the trimmed
// text (no digits: 0). More than max shows the conversion error, false.
bool EditTextToHexId(const std::string &text, int max, int &value);

// SECS-I baud rates.
int BaudRateIndex(int rate);
int BaudRateAt(int index);

// The traffic log format that a row of the driver's setting flags selects
// (row n for channel n; row 0 only the all-channel switches and the
// definition file set), as the flag number that selects it: 3 list
// structure, else 2 item list, else 1 header only.
int LogFormatFlag(int row);

// Texts equal when ASCII letters are compared without regard to case; the
// pairs of Shift-JIS characters are compared exactly.
bool SameNoCase(const char *a, const char *b);

// Paths (Shift-JIS; '\' and '/' both separate). The folder part without
// its last separator; the name without folder and extension; a name made
// absolute against a folder ('/' separators, "." and ".." steps resolved);
// a path made relative to a folder ("/" separators, ".." steps), the one
// form the GUI stores.
std::string FolderOf(const std::string &path);
std::string BaseNameOf(const std::string &path);
// The name without its folder (the extension kept).
std::string FileNameOf(const std::string &path);
std::string AbsoluteFileName(const std::string &folder, const std::string &name);
std::string RelativeFileName(const std::string &folder, const std::string &path);
// A file of a folder: folder, separator, name, joined as they are. The
// platform layer reads either separator; a caller keeps the one its path has
// always been shown and compared with.
std::string JoinPath(const std::string &folder, const std::string &name, char sep = '/');
// The home folder (the current folder before the main window exists), and a
// file of it: the program's own files, wherever a project made the current
// folder. Empty while start-up has not found the home folder (nothing is
// read or written then).
std::string HomeFolder();
std::string HomeFile(const std::string &name, char sep = '/');
// True when the file-name part (after the last '/' or '\\', never the
// second byte of a Shift-JIS character) holds a '.'.
bool HasExtension(const std::string &path);
// The name with another extension (ReplaceFileExtension's rule).
std::string WithExtension(const std::string &name, const char *ext);

// Saves project prj to the project file path: the project file names its
// message and program files relative to its own folder, while the core
// keeps the absolute names. 0, or the core's error.
int SaveProjectRelative(int prj, int side, int mode, const std::string &path);
// A box (owned by owner) naming, one line each, the programs of project
// prj that did not load with it; none when every program loaded.
void ReportUnloadedPrograms(QWidget *owner, int prj);

// Files.
int CompareFileDates(const char *first, const char *second);
// Up to max lines of a text file without their line ends (CR LF or LF);
// false when the file cannot be opened or a read fails (a folder): the
// lines then are not the file's, and *error (when given) is why (errno;
// ENOENT for a file that is not there), else 0.
bool ReadTextLines(const std::string &path, std::vector<std::string> &lines, int max, int *error = nullptr);
// The lines written with CR LF, beside the file, which they replace only
// when written whole (plat_write_file); false, and path as it was, when
// they could not be.
bool WriteTextLines(const std::string &path, const std::vector<std::string> &lines);
// The text of every box of a save that did not go through:
// "<name> を保存できませんでした。", and why on a second line when a reason
// is given (plat_save_error() after a failed platform save).
std::string SaveFailedText(const std::string &name, const std::string &reason);
// A box's text with why on a second line when a reason is given.
std::string WithReason(const std::string &text, const std::string &reason);
// The box of a compile of message file msg whose compiled file could not
// be written (MCOMP_NOT_WRITTEN): that file's name, and why (the reason the
// compile left, so called right after it).
std::string CompiledNotWrittenText(const std::string &msg);
// The error box of a save that did not go through (SaveFailedText).
void ShowSaveFailed(QWidget *owner, const std::string &name, const std::string &reason);
// The files the program reads and writes back by itself (window settings,
// histories, lists, options), for one run of the program: a file that is
// there and cannot be read is said once in a box and then left alone (what
// the program would write without it could lose what it holds), and a save
// that fails is said once per file.
enum TOwnRead { orMissing, orRead, orUnreadable };
TOwnRead ReadOwnFile(QWidget *owner, const std::string &path, std::vector<std::string> &lines, int max);
// False when the file is left alone, or is there and cannot be read now
// (said as ReadOwnFile says it, and left alone from then on): what the
// program would write in its place is not written.
bool MayWriteOwnFile(QWidget *owner, const std::string &path);
// Writes the lines (WriteTextLines) when MayWriteOwnFile; false when they
// were not written.
bool WriteOwnFile(QWidget *owner, const std::string &path, const std::vector<std::string> &lines);
// The text of the box of a file that cannot be read.
std::string OwnFileUnreadableText(const std::string &path, const std::string &reason);
// A log line, once per run, for a file whose lines (from 1) held no valid
// value and gave way to the defaults.
void NoteOwnFileDefaults(const std::string &path, const std::vector<int> &lines);
// A new run: nothing said yet, nothing left alone.
void ForgetOwnFiles();

// The decimal value of lines[i] when it is one in lo..hi; else fallback,
// and the line's number (from 1) goes into bad. A line missing counts as
// one that is not a number.
int LineValue(const std::vector<std::string> &lines, size_t i, int lo, int hi, int fallback,
              std::vector<int> &bad);
// A text view's look as the settings files keep it, six lines: background
// and text colour (COLORREF), character set, font family, size, style (0
// regular, 1 italic, 2 bold, 3 bold italic).
struct TTextLook {
    uint32_t back = 0xFFFFFF, fore = 0;
    int charset = 128;
    std::string family;
    int size = 9, style = 0;
};
// The look of lines[at..at+5]. Each value is a decimal number in its range
// (colours of 24 bits, a character set 0-255, a size the font dialog takes,
// a style 0-3) and the family is not empty; one that is not takes def's,
// and a text colour equal to the background takes def's two colours. The
// numbers (from 1, in lines) of the lines that gave way.
std::vector<int> ReadTextLook(const std::vector<std::string> &lines, size_t at, const TTextLook &def,
                              TTextLook &look);
std::vector<std::string> TextLookLines(const TTextLook &look);
// The font of a look (a view font: ViewFont), and a font's family, size
// and style into a look.
QFont TextLookFont(const TTextLook &look);
void TakeTextLookFont(const QFont &font, TTextLook &look);
// Font sizes the font dialog takes.
const int kFontSizeMin = 1, kFontSizeMax = 512;

// Sorts a text file's lines in place: 0, or -1 when the sorted lines could
// not be written (the file then stays as it was). A missing file is left
// alone (0).
int SortTextFile(const char *path, int line_count);

// Field splitting: fills up to n fields; always 1.
const int kSplitFieldMax = 8192;
int SplitFields(const char *text, std::vector<std::string> &fields, int n, int quote, int stop);

#endif

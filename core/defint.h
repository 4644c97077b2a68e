// Internal helpers shared by the core's sources.
#ifndef DEFINT_H
#define DEFINT_H

#include "tvxcore.h"

#include <string>

// A one-element value area of dtype holding text: text types get an area
// large enough for the whole text (quotes stripped); other types are
// filled by make_data_value.
void *def_value_area(int dtype, const char *text);
// A number of type 0..6 or BOOLEAN at the type's width, signed or unsigned
// as the type is (CHAR unsigned), and its store into element i of an area.
long long load_int(int type, const void *value);
void store_int(int type, void *area, int i, long long v);
// Frees an area made for dtype with count elements (STRLIST texts too).
void free_value_area(int dtype, void *area, int count);
// Registers name in a name hash of size slots; the slot, -1 when the name
// is present, -2 when the table is full.
int def_reg_name(const char *name, int width, char **slots, int size);
// Side indexes of the large name tables (variables, program units, labels,
// subroutines), kept per slot array. src_hash_ix answers as src_hash and
// get_hash_ix inserts as get_hash, without walking the probe sequence. A
// key put into a slot in any other way, or changed in place, is announced
// with hash_ix_note; hash_ix_drop forgets the index of an array that is
// freed or cleared (it is built again from the table when next used).
int src_hash_ix(const char *name, char **slots, int size);
int get_hash_ix(const char *name, int width, char **slots, int size);
void hash_ix_note(char **slots, int slot, int size);
void hash_ix_drop(char **slots);
// Caption of a "CAPTION:" line (the current line of df): k_malloc'd copy of
// the item after the keyword, empty when there is none. Every reader of a
// caption takes it this way, so a caption may be empty wherever one is
// written.
char *def_caption(const def_file *df);
// 1 when name fits a name table of key width width (shorter than width
// bytes); else logs "    !! <kind> <name> の名前は <width-1> バイト以内にしてください。"
// and gives 0: such a name could be stored but never found.
int name_fits(const char *kind, const char *name, int width);
// Program units, labels and subroutines owned by a program file after fid
// (and the units' file index) name the file one lower: the files after fid
// have moved down by one.
void shift_sym_owners(int prj, int fid);
// k_malloc'd copy of s; null for null.
char *k_strdup(const char *s);
// 1 when a and b are equal without regard to ASCII case; the second byte of
// a two-byte character is compared as it is.
int same_text_nocase(const char *a, const char *b);
// The project block of a project id, null for a free or bad id.
prj_blk *prj_block(int prj);
// Copies src into dst of cap bytes; a longer text is cut before the
// character that does not fit (a two-byte character is never split).
void copy_text_cut(char *dst, const char *src, size_t cap);
// Index where the file-name part of a path starts: after the last '/' or
// '\' (the second byte of a Shift-JIS pair never counts).
size_t name_start(const std::string &path);
// Index of the first '.' of the file-name part, or npos.
size_t first_dot(const std::string &path);
// 1 when the text begins with "K_" in any case (a constant name).
int is_const_name(const char *text);

// True when a failed open's errno says the file is not there (no such
// name, or a file where a folder of its path should be).
bool file_not_there(int err);

// A name with its folder, for a line that says which file: a relative name
// is taken against the current folder as it is now; one that begins with
// '/' or '\' is whole already, and so is any when the folder cannot be read.
std::string whole_path(const char *name);
// A definition file (or the set-up's scratch file) that cannot be read or
// written: logs "    ! <path> : <reason>" (path whole; the reason alone for
// an empty one) and keeps the text for API_get_setup_error (note_setup_fault).
void def_file_fault(const std::string &path, const std::string &reason);
// Keeps "<path> : <reason>" for API_get_setup_error when it is the first
// fault of a set-up running on this thread; else nothing.
void note_setup_fault(const std::string &text);
// def_file_open for a file that must be there: when it cannot be opened,
// logs not_opened (a format taking the name as given; none when null) and
// then the fault with the whole path and the reason.
def_file *def_file_open_or_say(const char *path, const char *separators, int max_items,
                               const char *not_opened) __attribute__((format(printf, 4, 0)));

// Reader of a file of typed blocks "NAME = TYPE {" ... "}" ending at
// "$end": checks the heads and the data types, and logs a block left open
// at the end of the file. The subclass keeps the open record.
class def_block_reader {
public:
    // head_error: format of the bad-head message (takes the line number);
    // a name must be shorter than name_width.
    def_block_reader(const char *head_error, int name_width)
        : head_error_(head_error), name_width_(name_width) {}
    virtual ~def_block_reader() {}
    // 0 good, -1 at the first error (logged); an open record is discarded.
    int read(def_file *df);

protected:
    // Starts a record for a good head.
    virtual void open(const char *name, int dtype) = 0;
    // A line inside the block: 0 go on, 1 the block is closed and its record
    // handed over, -1 error (logged).
    virtual int line(def_file *df) = 0;
    // Frees the open record.
    virtual void discard() = 0;

private:
    const char *head_error_;
    int name_width_;
};

// Closes the files still registered in a project's open-file slots and
// frees the names and mutexes of its open-file and mailslot slots.
void free_fopen_slots(prj_blk *p);

// The backup name of a file: its last 4 characters (".pro") replaced by
// ext, else its extension replaced or ext appended.
std::string backup_name(const char *path, const char *ext);

// Writes text to path in one piece: the new file replaces the old one only
// when it was written completely; the old one is kept under backup_ext
// (backup_name), and an older backup is replaced only then. 0, or -1 with
// the file at path and its backup unchanged.
int save_text_file(const char *path, const std::string &text, const char *backup_ext);

// Display text of a property value (API_get_prop_cap).
std::string prop_cap_string(int id, const void *value);
// Index of the enumeration caption a text names (blanks around either
// ignored, no case), -1 when none; whether a value has a caption.
int prop_enum_index(int id, const char *text);
bool prop_enum_has(int id, long long value);
// Text of a command's property value (API_get_cmd_prp_info).
std::string prp_value_string(const cmd_prp *e);

#endif

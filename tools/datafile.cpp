// Build step: converts a UTF-8 data file to Shift-JIS (code page 932) with
// CR LF line ends. A character without a Shift-JIS form stops the build
// with the file name and line number.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <string>

// Returns 2 on wrong usage and 1 on any failure to open, convert or write.
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s in.txt out.txt\n", argv[0]);
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "no UTF-8 to CP932 conversion\n");
        return 1;
    }
    std::string out, line;
    int line_no = 0;
    int c;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = fgetc(in)) != EOF && c != '\n')
            line += (char)c;
        // A last line without a newline is still converted. After a final newline the empty
        // remainder ends the loop, so no extra CR LF is added.
        more = c != EOF;
        if (!more && line.empty())
            break;
        line_no++;
        // A CR of CR LF input is dropped here so that it is not doubled when CR LF is added.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A CP932 character takes one or two bytes and its UTF-8 form takes at least one, so twice
        // the input length gives enough room.
        std::string buf(line.size() * 2 + 4, '\0');
        char *src = &line[0];
        size_t src_left = line.size();
        char *dst = &buf[0];
        size_t dst_left = buf.size();
        // Resets the shift state so that each line converts on its own.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &src_left, &dst, &dst_left) == (size_t)-1) {
            fprintf(stderr, "%s:%d: %s (column %zu)\n", argv[1], line_no,
                    errno == EILSEQ ? "character without a Shift-JIS form" : "bad UTF-8",
                    line.size() - src_left + 1);
            return 1;
        }
        out.append(buf.data(), buf.size() - dst_left);
        out += "\r\n";
    }
    fclose(in);
    iconv_close(cd);
    // The output is written under a .part name and then renamed, so argv[2] holds either its old
    // contents or the whole new file.
    std::string tmp = std::string(argv[2]) + ".part";
    FILE *fp = fopen(tmp.c_str(), "wb");
    if (!fp || fwrite(out.data(), 1, out.size(), fp) != out.size() || fclose(fp) != 0 ||
        rename(tmp.c_str(), argv[2]) != 0) {
        fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}

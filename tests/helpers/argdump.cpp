// Writes its arguments, one a line, to "args.out" in the current folder
// (through a scratch name, so a reader never sees half a file).
#include <cstdio>

int main(int argc, char **argv) {
    FILE *f = std::fopen("args.tmp", "wb");
    if (!f)
        return 1;
    for (int i = 1; i < argc; i++)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename("args.tmp", "args.out") == 0 ? 0 : 1;
}

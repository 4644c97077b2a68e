// Starting outside programs, and the folder walk that looks for a file.
#include "tvxplat.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char **environ;

std::vector<std::string> plat_split_command_line(const char *text) {
    std::vector<std::string> out;
    const char *p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            return out;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            unsigned char c = (unsigned char)*p;
            if (plat_sjis_lead(c) && p[1]) {  // a two-byte character is text
                arg += *p++;
                arg += *p++;
                continue;
            }
            if (c == '\\') {
                size_t n = 0;
                while (p[n] == '\\')
                    n++;
                if (p[n] == '"') {
                    // 2k backslashes: k and the quote counts; 2k+1: k and a quote
                    arg.append(n / 2, '\\');
                    p += n;
                    if (n % 2) {
                        arg += '"';
                        p++;
                    }
                } else {
                    arg.append(n, '\\');
                    p += n;
                }
                continue;
            }
            if (c == '"') {
                if (quoted && p[1] == '"') {  // "" inside quotes: a quote
                    arg += '"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                p++;
                continue;
            }
            arg += *p++;
        }
        out.push_back(arg);
    }
}

int plat_spawn(const char *program, const char *args) {
    if (!program || !*program)
        return -1;
    std::string path = plat_path(program);
    std::vector<std::string> words = plat_split_command_line(args);
    words.insert(words.begin(), program);
    // The started program reads its arguments in UTF-8; a word that names
    // a file takes the file's name as it stands on the disk.
    for (auto &w : words) {
        std::string host = plat_name_to_host(w.c_str());
        if (host != w && w.find_first_of("/\\") != std::string::npos) {
            std::string found = plat_path(w.c_str());
            struct stat st;
            if (stat(found.c_str(), &st) == 0)
                host = found;
        }
        w = host;
    }
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc;
    if (path.find('/') != std::string::npos) {
        rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    } else if (access(path.c_str(), X_OK) == 0) {
        std::string here = "./" + path;  // the current folder comes first
        rc = posix_spawn(&pid, here.c_str(), nullptr, nullptr, argv.data(), environ);
    } else {
        rc = posix_spawnp(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    }
    if (rc != 0)
        return -1;
    // Not waited for, but reaped when it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return (int)pid;
}

namespace {

bool walk(const std::string &folder, const char *name, std::string *found) {
    DIR *d = opendir(folder.c_str());
    if (!d)
        return false;
    std::vector<std::string> subfolders;
    bool hit = false;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string full = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;  // links are not followed
        std::string sjis;
        if (!hit && plat_name_from_host(e->d_name, &sjis) && plat_same_nocase(sjis.c_str(), name)) {
            *found = full;
            hit = true;
        }
        if (S_ISDIR(st.st_mode))
            subfolders.push_back(full);
    }
    closedir(d);
    if (hit)
        return true;
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto &s : subfolders)
        if (walk(s, name, found))
            return true;
    return false;
}

}  // namespace

bool plat_find_in_tree(const char *folder, const char *name, std::string *found) {
    if (!folder || !*folder || !name || !*name || strchr(name, '/'))
        return false;
    std::string f = plat_path(folder);
    const char *base = strrchr(f.c_str(), '/');
    base = base ? base + 1 : f.c_str();
    if (base[0] == '.' && f != "." && f != "./")
        return false;  // a folder whose name begins with "." is not searched
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    std::string host;
    if (!walk(f, name, &host))
        return false;
    // The path in Shift-JIS, as the system holds names.
    return plat_name_from_host(host.c_str(), found);
}

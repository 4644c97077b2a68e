// Cell texts for the grids' tests: awkward texts for the files that store
// a grid.
#ifndef GUI_GRID_CELLS_H
#define GUI_GRID_CELLS_H

#include <random>
#include <string>
#include <vector>

namespace guitest {

// Up to three pieces of the characters a comma-separated line handles
// specially (comma, quote, backslash, "\s", a leading "+" or "(", blanks,
// a Shift-JIS character whose second byte is a backslash), at random.
inline std::string AwkwardCell(std::mt19937 &rng) {
    static const char *const bits[] = {"a", " ", ",", "\"", "\\", "\\s", "s", "+", "(", "表", "//", "x1"};
    std::string t;
    for (int n = (int)(rng() % 4); n > 0; n--)
        t += bits[rng() % (sizeof bits / sizeof *bits)];
    return t;
}

}  // namespace guitest

#endif

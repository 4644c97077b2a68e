#include "S_ANKey.h"

namespace {

// Ten a row; the last row's two blanks are keys too.
const KeypadKind kANKey = {
    "文字列ﾃﾞｰﾀ入力",
    "ABCDEFGHIJ"
    "KLMNOPQRST"
    "UVWXYZ!\"#$"
    "%&'()\\@:;?"
    "+-*/=.<>[]"
    "~^_{}|.,  "
    "1234567890",
    10, 7, " %s", 28, 24, nullptr, "", true, true,
};

}  // namespace

TformANKey::TformANKey() : TformKeypad(kANKey) {}

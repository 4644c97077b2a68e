// The alphanumeric keypad of a program unit's input request (kind 1, text
// types); the family protocol is TformKeypad's (S_10Key).
#ifndef S_ANKEY_H
#define S_ANKEY_H

#include "S_10Key.h"

class TformANKey : public TformKeypad {
    Q_OBJECT
public:
    TformANKey();
};

#endif

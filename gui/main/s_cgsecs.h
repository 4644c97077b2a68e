// The SECS-I change dialog: a new definition of a channel from default
// values, marked defined on Set; it stays open until closed.
#ifndef S_CGSECS_H
#define S_CGSECS_H

#include "s_stsecs.h"

class TformChgSECS : public TformSetSECS {
    Q_OBJECT
public:
    TformChgSECS() : TformSetSECS(true) {}
};

extern TformChgSECS *formChgSECS;

#endif

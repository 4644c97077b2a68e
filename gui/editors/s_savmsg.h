// The message save dialog of the run panel.
#ifndef S_SAVMSG_H
#define S_SAVMSG_H

#include "s_savprj.h"

class TformSaveMsg : public TformSaveFiles {
    Q_OBJECT
public:
    TformSaveMsg();
};

extern TformSaveMsg *formSaveMsg;

#endif

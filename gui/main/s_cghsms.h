// The HSMS change dialog: a new definition of a channel from default
// values in the mode and flags its opener gives, marked defined on Set; it
// stays open until closed.
#ifndef S_CGHSMS_H
#define S_CGHSMS_H

#include "s_sthsms.h"

class TformChgHSMS : public TformSetHSMS {
    Q_OBJECT
public:
    TformChgHSMS() : TformSetHSMS(true) {}
};

extern TformChgHSMS *formChgHSMS;

#endif

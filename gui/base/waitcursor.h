// The hourglass cursor while an object of this class lives.
#ifndef TVX_GUI_WAITCURSOR_H
#define TVX_GUI_WAITCURSOR_H

#include <QApplication>

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

#endif

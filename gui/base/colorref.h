// Colours in files and records are Windows COLORREF values (0x00BBGGRR).
#ifndef TVX_GUI_COLORREF_H
#define TVX_GUI_COLORREF_H

#include <QColor>
#include <cstdint>

inline QColor ColorFromRef(uint32_t ref) {
    return QColor((int)(ref & 0xFF), (int)((ref >> 8) & 0xFF), (int)((ref >> 16) & 0xFF));
}

inline uint32_t ColorToRef(const QColor &c) {
    return (uint32_t)c.red() | ((uint32_t)c.green() << 8) | ((uint32_t)c.blue() << 16);
}

#endif

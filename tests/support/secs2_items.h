// SECS-II bodies for tests: items built byte by byte, and one body that
// holds every item type with the values the traffic log and message text
// must carry unchanged.
#ifndef TVX_TEST_SECS2_ITEMS_H
#define TVX_TEST_SECS2_ITEMS_H

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace secs2_items {

typedef std::vector<unsigned char> bytes;

// The first byte is code with the count of length bytes (1 to 3, by size) in its low two bits,
// then the length, most significant byte first. Example: length 300 gives code|2, 0x01, 0x2C. The
// length counts data bytes, or children for a list.
inline bytes item(int code, const bytes &data, uint32_t length) {
    bytes out;
    if (length <= 0xFF) {
        out = {static_cast<unsigned char>(code | 1)};
    } else if (length <= 0xFFFF) {
        out = {static_cast<unsigned char>(code | 2), static_cast<unsigned char>(length >> 8)};
    } else {
        out = {static_cast<unsigned char>(code | 3), static_cast<unsigned char>(length >> 16),
               static_cast<unsigned char>(length >> 8)};
    }
    out.push_back(static_cast<unsigned char>(length));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
inline bytes data_item(int code, const bytes &data) { return item(code, data, static_cast<uint32_t>(data.size())); }
// A list's length is its number of children, not bytes, so list({}) is just 0x01, 0x00.
inline bytes list(const std::vector<bytes> &kids) {
    bytes b;
    for (const bytes &k : kids) b.insert(b.end(), k.begin(), k.end());
    return item(0, b, static_cast<uint32_t>(kids.size()));
}
inline bytes text(int code, const std::string &s) { return data_item(code, bytes(s.begin(), s.end())); }
template <class T>
bytes numbers(int code, std::initializer_list<T> values) {
    bytes b;
    for (T v : values) {
        uint64_t raw = 0;
        memcpy(&raw, &v, sizeof v);
        for (int k = static_cast<int>(sizeof v) - 1; k >= 0; k--) b.push_back(static_cast<unsigned char>(raw >> (8 * k)));
    }
    return data_item(code, b);
}

// Every item type, empty items, nesting, values that wrap, texts that need
// escapes, Shift-JIS text and half-width katakana.
inline bytes every_type_body() {
    bytes many;
    // Forty bytes 0, 6, ... 234, all below 256, so none wraps.
    for (int i = 0; i < 40; i++) many.push_back(static_cast<unsigned char>(i * 6));
    std::string long_text;
    // 150 letters, a to z repeated; that is under 256, so the item still takes one length byte.
    for (int i = 0; i < 150; i++) long_text += static_cast<char>('a' + i % 26);
    // The outer list announces 19 children; the last holds a list inside a list.
    return list({
        list({}),
        data_item(0x20, {0x00, 0x7F, 0xFF}),
        data_item(0x24, {1, 0}),
        text(0x40, "Q \"x\" \\n ; // <y> 日本語ﾃｽﾄ"),
        text(0x40, ""),
        text(0x40, long_text),
        data_item(0x44, {0x4A, 0x00, 0x5C, 0x82}),
        numbers<int8_t>(0x64, {INT8_MIN, INT8_MAX}),
        numbers<int16_t>(0x68, {INT16_MIN, 1}),
        numbers<int32_t>(0x70, {INT32_MIN, -5}),
        numbers<int64_t>(0x60, {INT64_MIN, -1}),
        data_item(0xA4, many),
        numbers<uint16_t>(0xA8, {UINT16_MAX}),
        numbers<uint32_t>(0xB0, {UINT32_MAX, 0}),
        numbers<uint64_t>(0xA0, {UINT64_MAX, 1}),
        numbers<float>(0x90, {1.5f, -0.25f}),
        numbers<double>(0x80, {3.125, -1024.5}),
        data_item(0xB0, {}),
        list({list({numbers<uint8_t>(0xA4, {7})}), text(0x40, "x")}),
    });
}

}  // namespace secs2_items

#endif

#include "codepageverdict.h"

#include "codepage.h"
#include "transliterate.h"

#include <string_view>

namespace tables {

namespace {

// Calls `each` with every code point of UTF-8 text (a byte that starts no valid sequence gives
// U+FFFD).
template <typename Each>
void forEachCodePoint(std::string_view s, Each each)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = codepage::utf8Length(s, i);
        each(n ? codepage::decodeUtf8(s.substr(i), n) : char32_t(0xFFFD));
        i += n ? n : 1;
    }
}

// A letter of the alphabets our tables are written in: Latin with accents, Greek, and the
// Cyrillic of Russian, Ukrainian and Belarusian (not the Serbian and Macedonian letters, which
// a wrong code page makes of Russian text).
bool isLetter(char32_t c)
{
    if (c >= 0xC0 && c <= 0x24F)
        return c != 0xD7 && c != 0xF7;
    if (c >= 0x386 && c <= 0x3FF)
        return true;
    if (c >= 0x410 && c <= 0x44F)
        return true;
    switch (c) {
    case 0x401: case 0x451: case 0x404: case 0x454: case 0x406: case 0x456: case 0x407: case 0x457:
    case 0x40E: case 0x45E: case 0x490: case 0x491:
        return true;
    default:
        return false;
    }
}

} // namespace

void judgeLetters(CodePageVerdict &v, const std::string &decoded)
{
    forEachCodePoint(decoded, [&v](char32_t c) {
        if (c < 0x80)
            return;
        ++v.lettersChecked;
        if (isLetter(c))
            ++v.lettersFit;
    });
}

} // namespace tables

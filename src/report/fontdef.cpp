#include "fontdef.h"

#include <algorithm>

namespace report {

QFont FontDef::toQFont() const
{
    QFont f(family);
    // At 10 pt this gives qRound(10 × 16) = 160 text-unit pixels, and max keeps a tiny size from
    // becoming zero.
    f.setPixelSize(std::max(1, qRound(pointSize * textUnitsPerPoint)));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

} // namespace report

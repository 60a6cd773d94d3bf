#pragma once
// A font as a report definition names it: family, size in points and style.
#include <QFont>
#include <QString>

namespace report {

struct FontDef {
    QString family = QStringLiteral("Arial");   // fontconfig maps Arial to Liberation Sans
    double pointSize = 10.0;                      // 10 pt = 13 px at 96 dpi
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Texts are measured and painted in one unit, textUnitMm, with the font at a whole number of
    // those units per point. A font's size is kept in whole pixels of the device it is made for,
    // so a font sized in points on each device (13.33 px on a screen, 41.67 px at 300 dpi) would
    // round differently on each and make the same text up to several per cent wider on one than
    // on another; in text units every device gets the same glyph advances, scaled.
    static constexpr int textUnitsPerPoint = 16;
    static constexpr double textUnitMm = 25.4 / 72.0 / textUnitsPerPoint;

    // The QFont for this definition in text units (pointSize * textUnitsPerPoint pixels),
    // unhinted so that its advances are the font's own, independent of any device.
    QFont toQFont() const;

    bool operator==(const FontDef &) const = default;
};

} // namespace report

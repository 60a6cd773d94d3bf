/*
 * Measures and fits text in millimetres for the report layout. The constructor builds one QFont
 * and one QFontMetricsF per FontDef, and callers pick one by its index in that list. fitOneLine
 * keeps text on one line and cuts it in the middle when it is too wide. fit returns the text as it
 * is when it fits or wrapping is off, and otherwise lays out each paragraph with QTextLayout,
 * collecting lines until the height is used up. Pixel measures become millimetres through
 * mmPerPixel, with a small tolerance so that rounding does not push a fitting text over.
 */
#include "textmeasure_p.h"

#include <QTextLayout>

#include <algorithm>

namespace report {

namespace {
constexpr double mmPerPixel = FontDef::textUnitMm;
// Overshoots up to a thousandth of a millimetre count as fitting, so a text measured at exactly
// the available width is not elided or wrapped.
constexpr double tolerance = 1e-3;     // mm

QString withoutTrailingSpace(QStringView s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s.toString();
}
} // namespace

TextMeasurer::TextMeasurer(const std::vector<FontDef> &fonts)
{
    // The fonts are sized in pixels, which no device's resolution changes.
    fonts_.reserve(fonts.size());
    metrics_.reserve(fonts.size());
    for (const FontDef &def : fonts) {
        fonts_.push_back(def.toQFont());
        // Built from fonts_.back() right after it is pushed, so metrics_[i] always measures
        // fonts_[i]; the font index passed in later is used unchecked and must be below
        // fonts.size().
        metrics_.emplace_back(fonts_.back());
    }
}

TextMeasurer::Fitted TextMeasurer::fitOneLine(int font, const QString &text, double availableMm) const
{
    availableMm = std::max(0.0, availableMm);
    const QFontMetricsF &fm = metrics_[font];
    QString line = text;
    // Line breaks become blanks, so a multi-line text is measured and elided as a single line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (fm.horizontalAdvance(line) * mmPerPixel > availableMm + tolerance)
        line = fm.elidedText(line, Qt::ElideMiddle, availableMm / mmPerPixel);
    // The reported width is capped at availableMm even if the elided text still measures wider.
    return {line, std::min(fm.horizontalAdvance(line) * mmPerPixel, availableMm)};
}

TextMeasurer::Fitted TextMeasurer::fit(int font, const QString &text, double availableMm, double heightMm,
                                       bool wordWrap) const
{
    availableMm = std::max(0.0, availableMm);
    if (text.isEmpty())
        return {};
    const QFontMetricsF &fm = metrics_[font];
    const bool multiLine = text.contains(QLatin1Char('\n'));
    if (!multiLine) {
        const double width = fm.horizontalAdvance(text) * mmPerPixel;
        // Without wordWrap a too-wide single line is returned whole; only its reported width is
        // capped.
        if (width <= availableMm + tolerance || !wordWrap)
            return {text, std::min(width, availableMm)};
    }

    const double lineHeight = fm.height() * mmPerPixel;
    const double lineSpacing = fm.lineSpacing() * mmPerPixel;
    QTextOption option;
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    Fitted result;
    int lines = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, fonts_[font]);
        layout.setTextOption(option);
        layout.beginLayout();
        bool full = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(availableMm / mmPerPixel);
            // The first line is always kept; line n (counting from 0) needs n·lineSpacing +
            // lineHeight. With lineHeight 4, lineSpacing 4.5 and heightMm 10, the second line
            // needs 8.5 and fits, the third needs 13 and does not.
            if (lines > 0 && lines * lineSpacing + lineHeight > heightMm + tolerance) {
                full = true;
                break;
            }
            // '\n' joins lines of different paragraphs as well as wrapped lines of one paragraph.
            if (lines > 0)
                result.text += QLatin1Char('\n');
            // Blanks left at a wrap point are dropped from the shown text.
            result.text += withoutTrailingSpace(QStringView(paragraph).mid(line.textStart(), line.textLength()));
            result.widthMm = std::max(result.widthMm, std::min(line.naturalTextWidth() * mmPerPixel, availableMm));
            ++lines;
        }
        layout.endLayout();
        // Once the height is full, later paragraphs are skipped as well.
        if (full)
            break;
    }
    return result;
}

} // namespace report

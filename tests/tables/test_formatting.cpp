// The formatting core: where two outputs have always said a thing differently, each keeps its
// own words (the catalogue's and the grid's labels of a field kind; the records CSV's and the
// structure CSV's quoting).
#include "tables/formatting.h"

#include <gtest/gtest.h>

namespace {

using tables::CsvQuoting;
using tables::LabelUse;

// Each field kind has two labels, the catalogue's (the default use) and the marker's. They part
// where the table shows: ftFmtMemo is "Memo" in the catalogue but "FmtMemo" as a marker, and kinds
// with no marker of their own, such as ftString or ftTime, read "BLOB" as markers.
TEST(Formatting, LabelsOfFieldKinds)
{
    struct Case {
        tables::FieldType type;
        const char *catalogue;
        const char *marker;
    };
    const Case cases[] = {
        {tables::ftMemo, "Memo", "Memo"},
        {tables::ftFmtMemo, "Memo", "FmtMemo"},
        {tables::ftBlob, "BLOB", "BLOB"},
        {tables::ftGraphic, "Graphic", "Graphic"},
        {tables::ftParadoxOle, "OLE", "OLE"},
        {tables::ftDBaseOle, "OLE", "OLE"},
        {tables::ftBytes, "Bytes", "Bytes"},
        {tables::ftVarBytes, "Bytes", "Bytes"},
        {tables::ftTypedBinary, "TypedBinary", "BLOB"},
        {tables::ftString, "String", "BLOB"},
        {tables::ftWord, "Numeric", "BLOB"},
        {tables::ftTime, "DateTime", "BLOB"},
        {tables::ftAutoInc, "Counter", "BLOB"},
        {tables::ftCursor, "Cursor", "BLOB"},
    };
    for (const Case &c : cases) {
        // Streaming c.type names the failing kind in the message.
        EXPECT_EQ(tables::fieldTypeLabel(c.type), c.catalogue) << c.type;
        EXPECT_EQ(tables::fieldTypeLabel(c.type, LabelUse::Marker), c.marker) << c.type;
    }
}

TEST(Formatting, CsvQuoting)
{
    struct Case {
        const char *text;
        const char *plain;
        const char *edgeBlanks;
    };
    // Plain quotes a field only for a comma, a double quote or a line break, doubling inner
    // quotes. EdgeBlanks also quotes a leading or trailing blank, but not one in between.
    const Case cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {" leading", " leading", "\" leading\""},
        {"trailing ", "trailing ", "\"trailing \""},
        {"in between", "in between", "in between"},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\"", "\"two\r\nlines\""},
    };
    for (const Case &c : cases) {
        // Both buffers start with "x," to show the append leaves earlier text alone; the empty
        // case adds nothing.
        std::string plain = "x,", edge = "x,";
        tables::appendCsvField(plain, c.text, CsvQuoting::Plain);
        tables::appendCsvField(edge, c.text, CsvQuoting::EdgeBlanks);
        EXPECT_EQ(plain, std::string("x,") + c.plain) << c.text;
        EXPECT_EQ(edge, std::string("x,") + c.edgeBlanks) << c.text;
    }
}

} // namespace

// Paradox values kept in the record: numbers, dates and times, BCD, logical values, text and
// bytes, decoded from their stored form (the BLOB kinds are read in paradoxfile.cpp).
#include "paradoxfile_p.h"

#include "bytes.h"
#include "codepage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tables {

namespace {

using bytes::be16;
using bytes::be32;
using bytes::be64;
using paradox::binary;
using paradox::missing;

bool allZero(const uint8_t *p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Numbers are stored big-endian with the sign bit flipped, so that bytes compare in order.
int64_t storedInt(const uint8_t *p, int width)
{
    switch (width) {
    case 2: return int16_t(uint16_t(be16(p) ^ 0x8000u));
    case 4: return int32_t(be32(p) ^ 0x80000000u);
    default: return 0;
    }
}

// Doubles: a positive value has its top bit set, a negative one has every bit inverted.
double storedDouble(const uint8_t *p)
{
    uint64_t bits = be64(p);
    bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
    return bytes::doubleFromBits(bits);
}

// 1 sign/flag byte (bit 7 set: positive; bit 6 set in every value; bits 0-5 decimals), then 32
// digit nibbles, most significant first, the last `decimals` of them the fraction; a negative
// value stores each digit as 15 - digit. A flag byte of 0 is a blank value, whatever digits
// are left behind it. Converters leave non-digits after the significant digits: stop there.
Value bcdValue(const uint8_t *p, int decimals)
{
    if (p[0] == 0)
        return Value::null();
    constexpr int kDigits = 32;
    const bool negative = !(p[0] & 0x80);
    const int fractionStart = kDigits - decimals;
    std::string whole, fraction;
    bool nonZero = false;
    for (int i = 0; i < kDigits; ++i) {
        int digit = (i % 2 == 0) ? p[1 + i / 2] >> 4 : p[1 + i / 2] & 0x0F;
        if (negative)
            digit = 15 - digit;
        if (digit > 9) {
            if (i < fractionStart)
                return missing("неверное значение BCD");
            break;
        }
        nonZero = nonZero || digit != 0;
        if (i < fractionStart) {
            if (!whole.empty() || digit != 0)
                whole += char('0' + digit);
        } else {
            fraction += char('0' + digit);
        }
    }
    std::string text = (negative && nonZero) ? "-" : "";
    text += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        text += "." + fraction;
    return Value::ofText(text);
}

} // namespace

namespace paradox {

Value missing(std::string why) { return Value::ofText(std::move(why), Value::Kind::Missing); }

Value memoValue(std::string_view data, uint32_t length, int codePage)
{
    Value v = Value::ofText(codepage::toUtf8(data, codePage), Value::Kind::Memo);
    v.size = length; // stored bytes, as the dBASE readers give them
    return v;
}

Value binary(int64_t size)
{
    Value v;
    v.kind = Value::Kind::Binary;
    v.size = size;
    return v;
}

FieldType genericType(uint8_t code)
{
    using namespace paradox;
    switch (code) {
    case tcAlpha: return ftString;
    case tcDate: return ftDate;
    case tcShort: return ftSmallint;
    case tcLong: return ftInteger;
    case tcMoney: return ftCurrency;
    case tcNumber: return ftFloat;
    case tcLogical: return ftBoolean;
    case tcMemo: return ftMemo;
    case tcBlob: return ftBlob;
    case tcFmtMemo: return ftFmtMemo;
    case tcOle: return ftParadoxOle;
    case tcGraphic: return ftGraphic;
    case tcTime: return ftTime;
    case tcTimestamp: return ftDateTime;
    case tcAutoInc: return ftAutoInc;
    case tcBcd: return ftBCD;
    case tcBytes: return ftBytes;
    default: return ftUnknown;
    }
}

// Bytes a field of a fixed-size kind takes; 0 for the kinds sized by their size byte.
int fixedWidth(uint8_t code)
{
    using namespace paradox;
    switch (code) {
    case tcLogical: return 1;
    case tcShort: return 2;
    case tcDate: case tcLong: case tcTime: case tcAutoInc: return 4;
    case tcMoney: case tcNumber: case tcTimestamp: return 8;
    case tcBcd: return 17;
    default: return 0;
    }
}


bool isBlob(uint8_t code)
{
    return code == tcMemo || code == tcBlob || code == tcFmtMemo || code == tcOle || code == tcGraphic;
}

Value decodeStored(const FieldDef &field, const uint8_t *p, int codePage)
{
    const size_t width = size_t(field.width);
    if (allZero(p, width))
        return Value::null();
    const uint8_t code = uint8_t(field.nativeType);
    switch (code) {
    case tcAlpha: {
        const char *text = reinterpret_cast<const char *>(p);
        return Value::ofText(codepage::toUtf8(std::string_view(text, strnlen(text, width)), codePage));
    }
    case tcShort:
    case tcLong:
    case tcAutoInc:
        return Value::ofInteger(storedInt(p, int(width)));
    case tcDate: {
        Value v;
        v.kind = Value::Kind::Date;
        v.integer = storedInt(p, 4);
        return v;
    }
    case tcTime: {
        Value v;
        v.kind = Value::Kind::Time;
        v.integer = storedInt(p, 4);
        return v;
    }
    case tcNumber:
        return Value::ofNumber(storedDouble(p));
    case tcMoney: {
        Value v = Value::ofNumber(storedDouble(p));
        v.kind = Value::Kind::Currency;
        return v;
    }
    case tcTimestamp: {
        // Milliseconds counted from day 0 of the same day numbers as Date.
        constexpr int64_t kDayMs = 86400000;
        constexpr double kLimit = 3652060.0 * kDayMs; // after 9999-12-31
        const double ms = storedDouble(p);
        if (!(ms >= 0 && ms < kLimit))
            return missing("неверное значение даты и времени");
        const int64_t total = std::llround(ms);
        Value v;
        v.kind = Value::Kind::DateTime;
        v.integer = total / kDayMs;
        v.ms = total % kDayMs;
        return v;
    }
    case tcLogical: {
        Value v;
        v.kind = Value::Kind::Boolean;
        v.integer = p[0] == 0x80 ? 0 : 1;
        return v;
    }
    case tcBcd:
        return bcdValue(p, field.decimals);
    case tcBytes: {
        Value v = binary(int64_t(width));
        v.text.assign(reinterpret_cast<const char *>(p), width);
        return v;
    }
    default: // kinds no source describes
        return binary(int64_t(width));
    }
}

} // namespace paradox


} // namespace tables

/*
 * Checks a walked single-key index against its dBASE table. namesIn and plainFields read the key
 * expression to find which fields it uses. check rebuilds each record's key with the index
 * format's own keyOf, trims both sides as a compact .idx stores them, and matches them to the
 * index's keys. Mismatched, duplicated or out-of-range entries and unkeyed records are gathered as
 * record numbers and reported together, along with a key count that differs from what the records
 * call for.
 */
#include "indexcheck.h"

#include "dbffile.h"
#include "error.h"
#include "file.h"
#include "idxindex.h"
#include "ndxindex.h"
#include "ntxindex.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tables::indexcheck {

namespace {

bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool namePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    return s.substr(b);
}

// A key as the index keeps it: a compact .idx drops the trailing blanks (or zero bytes).
std::string comparable(const SingleIndex &index, std::string key)
{
    if (index.compact)
        while (!key.empty() && (key.back() == ' ' || key.back() == '\0'))
            key.pop_back();
    return key;
}

std::string keyOf(const SingleIndex &index, const DbfFile &dbf, int64_t record, const std::vector<int> &fields)
{
    const FieldDefs &defs = dbf.fields();
    // Several fields are joined from their raw bytes, then blank-padded or cut to the key length.
    // plainFields allows this only for character fields.
    if (fields.size() > 1) {
        std::string text;
        for (int f : fields)
            text += dbf.rawField(record, f);
        text.resize(size_t(index.keyLength), ' ');
        return text;
    }
    const FieldDef &d = defs[size_t(fields[0])];
    const std::string raw = dbf.rawField(record, fields[0]);
    switch (index.format) {
    case SingleIndex::Ndx: return NdxIndex::keyOf(d.nativeType, raw, index.keyType, index.keyLength);
    case SingleIndex::Ntx: return NtxIndex::keyOf(d.nativeType, raw, index.keyLength, index.decimals);
    case SingleIndex::Idx: return IdxIndex::keyOf(d.nativeType, raw, index.keyLength);
    }
    return {};
}

} // namespace

std::vector<std::string> namesIn(const std::string &e)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < e.size()) {
        const char c = e[i];
        // Quoted text is skipped whole; an unclosed quote skips the rest of the expression.
        if (c == '"' || c == '\'') {
            const size_t close = e.find(c, i + 1);
            i = close == std::string::npos ? e.size() : close + 1;
            continue;
        }
        if (c == '[') { // a string in brackets
            const size_t close = e.find(']', i + 1);
            i = close == std::string::npos ? e.size() : close + 1;
            continue;
        }
        if (!nameStart(c)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < e.size() && namePart(e[end]))
            ++end;
        std::string name = asciiUpper(e.substr(i, end - i));
        size_t next = end;
        while (next < e.size() && e[next] == ' ')
            ++next;
        // Example: "DTOS(DATE)+CUST->NAME" gives DATE and NAME. DTOS is a function and CUST an
        // alias; blanks may stand before "(" or "->".
        const bool function = next < e.size() && e[next] == '(';
        const bool alias = e.compare(next, 2, "->") == 0;
        // A name with a dot on both sides, as AND in "X.AND.Y", is a logical word; X and Y are
        // still taken.
        const bool dotted = i > 0 && e[i - 1] == '.' && end < e.size() && e[end] == '.';
        if (!function && !alias && !dotted && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
        i = end;
    }
    return out;
}

std::vector<int> plainFields(const std::string &expression, const DbfFile &dbf)
{
    std::vector<int> out;
    std::string rest = expression;
    for (;;) {
        const size_t plus = rest.find('+');
        // Each "+"-separated part must be a single name, optionally after "alias->". Example:
        // "CUST->NAME + CITY" gives the indexes of NAME and CITY. An unknown field or any other
        // form gives an empty list.
        std::string part = trim(rest.substr(0, plus));
        if (const size_t arrow = part.find("->"); arrow != std::string::npos)
            part = trim(part.substr(arrow + 2));
        if (part.empty() || !nameStart(part[0]) ||
            !std::all_of(part.begin(), part.end(), [](char c) { return namePart(c); }))
            return {};
        const int f = dbf.fieldIndex(part);
        if (f < 0)
            return {};
        out.push_back(f);
        if (plus == std::string::npos)
            break;
        rest = rest.substr(plus + 1);
    }
    if (out.size() > 1)
        for (int f : out)
            if (dbf.fields()[size_t(f)].nativeType != 'C')
                return {};
    return out;
}

std::vector<Finding> check(const SingleIndex &index, const std::string &fileName, const DbfFile &dbf,
                           const std::vector<int> &fields)
{
    std::vector<Finding> out;
    if (!index.walked || fields.empty())
        return out;
    const int64_t records = dbf.recordCount();
    std::set<int64_t> bad;          // 1-based
    std::vector<bool> keyed(size_t(std::max<int64_t>(records, 0)), false);
    std::set<std::string> values;   // distinct keys of the records, for a unique index
    try {
        // An empty key for the first record means this index format makes no key of the field's
        // type, so nothing can be compared.
        if (keyOf(index, dbf, 0, fields).empty() && records > 0)
            return out; // a key the reader does not make
        for (const auto &[key, record] : index.keys) {
            // A record number outside 1..records is noted as given, even 0.
            if (record < 1 || int64_t(record) > records) {
                bad.insert(record);
                continue;
            }
            // A second key for a record already keyed is also wrong.
            if (keyed[record - 1] || comparable(index, key) != comparable(index, keyOf(index, dbf, record - 1, fields)))
                bad.insert(record);
            keyed[record - 1] = true;
        }
        // With a FOR condition some records rightly have no key, so completeness and the key count
        // are not judged.
        if (index.tag.filter.empty()) {
            for (int64_t r = 0; r < records; ++r) {
                if (index.tag.unique)
                    values.insert(comparable(index, keyOf(index, dbf, r, fields)));
                else if (!keyed[size_t(r)])
                    bad.insert(r + 1);
            }
            // Example: a unique index over four records valued A, A, B, C expects three keys; a
            // plain one expects four.
            const int64_t expected = index.tag.unique ? int64_t(values.size()) : records;
            if (int64_t(index.keys.size()) != expected)
                out.push_back({Finding::IndexKeyCountDiffers,
                               {fileName, std::to_string(index.keys.size()), std::to_string(expected)}});
        }
    } catch (const Error &) {
        // Reading a record failed part way: findings gathered so far are dropped, and nothing is
        // said.
        return out; // records that cannot be read are said by the table's own checks
    }
    if (!bad.empty()) {
        std::string named;
        int n = 0;
        // The set yields numbers in ascending order. Example: bad 3, 9, 12, 15, 20, 31 names "3,
        // 9, 12, 15, 20" with a count of 6.
        for (int64_t r : bad) {
            if (n++ == kRecordsNamed)
                break;
            named += (named.empty() ? "" : ", ") + std::to_string(r);
        }
        out.push_back({Finding::IndexKeysDisagree, {fileName, std::to_string(bad.size()), named}});
    }
    return out;
}

} // namespace tables::indexcheck

/*
 * Parses a Paradox .VAL byte image into a ValFile. The header gives where the field list and the
 * integrity section start. The field list is read first, because the size of each stored minimum,
 * maximum and default comes from its field. Then the checks are read from the end of the header up
 * to the next part, and the integrity section up to the field list. Every read is measured against
 * its part's limit with fits(); whatever fails adds a finding to damage and stops that part, and
 * what was read before stays. readValFile reads at most 1 MiB and turns any exception into a Said
 * finding.
 */
#include "valfile.h"

#include "bytes.h"
#include "codepage.h"
#include "file.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace tables {

namespace {

using bytes::le16;
using bytes::le32;

// Header.
constexpr size_t hChangeCount = 0x00, hVersion = 0x01, hCheckCount = 0x02, hFieldList = 0x09,
                 hIntegrity = 0x0D, kHeader = 0x35;
// A field check.
constexpr size_t cField = 0x00, cPictureLength = 0x01, cRequired = 0x02, cLookupOptions = 0x03,
                 cLookup = 0x04, cMinimum = 0x0C, cMaximum = 0x10, cDefault = 0x14, cPicture = 0x18,
                 kCheck = 0x1C, kLookupName = 0x50;
// Bits of the lookup options byte. Any other bit set is reported as ValUnknownValue, but these two
// are still read from the same byte.
constexpr uint8_t kAllFields = 0x01, kHelp = 0x02;
// A rule on this table's fields.
constexpr size_t rName = 0x000, rIndex = 0x040, rIndexNumber = 0x0B2, rMaster = 0x0D4,
                 rUpdate = 0x19A, rFieldCount = 0x19E, rFields = 0x1A0, rMasterFields = 0x1C0,
                 kRule = 0x1E0;
// The key of a master table and a table depending on it.
constexpr size_t kKeyCount = 0x94, kKeyFields = 0x96, kMasterBlock = 0xB6;
constexpr size_t dName = 0x000, dTable = 0x040, dIndex = 0x092, dIndexNumber = 0x104, dUpdate = 0x106,
                 dFields = 0x10A, kDependent = 0x12A;
constexpr size_t kNameLength = 0x40, kTableLength = 0x50, kDependentTableLength = 0x52,
                 kIndexNameLength = 0x72, kTablePath = 0x4F;
// Matches the u16[16] field arrays in a rule and in the master block; a count above it would run
// past those arrays into the next member of the record.
constexpr int kMaxFields = 16;

// Offsets shown in findings are uppercase hexadecimal with a trailing "h", e.g. 0x35 gives "35h".
// The do/while makes 0 come out as "0h" rather than just "h".
std::string hex(size_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % 16]);
        v /= 16;
    } while (v);
    return s + "h";
}

// Keeps the bytes, the code page and the ValFile being built. read() moves v_ out, so each Reader
// is used for a single read.
class Reader {
public:
    Reader(const uint8_t *data, size_t size, int codePage) : d_(data), n_(size), codePage_(codePage) {}

    ValFile read()
    {
        if (n_ < kHeader) {
            v_.damage.push_back({Finding::ValTooShort, {std::to_string(n_)}});
            return std::move(v_);
        }
        v_.changeCount = d_[hChangeCount];
        v_.version = d_[hVersion];
        const size_t fieldList = le32(d_ + hFieldList);
        const size_t integrity = le32(d_ + hIntegrity);
        // Must come before the checks: readChecks looks up each check's field in v_.fields to
        // learn the size of its values.
        const bool listRead = readFieldList(fieldList);
        // Each part ends where the next begins.
        const size_t checksEnd = integrity ? integrity : fieldList;
        // A checks part that ends past the field list, or before the header ends, cannot be
        // placed. When the list itself failed, readFieldList has already added its finding, so
        // only the disagreement case adds one here.
        if (!listRead || checksEnd > fieldList || checksEnd < kHeader) {
            // Without the field list the values' sizes are not known: nothing more is read.
            if (listRead)
                v_.damage.push_back({Finding::ValPartsDisagree, {hex(checksEnd), hex(fieldList)}});
            return std::move(v_);
        }
        // readChecks returns 0 after it has added its own finding, so only a non-zero end that
        // differs is reported. For example, checks ending at 0x80 while integrity starts at 0x90
        // give ValPartsDisagree "80h", "90h".
        const size_t end = readChecks(d_[hCheckCount], checksEnd);
        if (end != checksEnd) {
            if (end != 0)
                v_.damage.push_back({Finding::ValPartsDisagree, {hex(end), hex(checksEnd)}});
        }
        // Read even when the checks were damaged. The integrity section has its own start and is
        // bounded by the field list.
        if (integrity)
            readIntegrity(integrity, fieldList);
        return std::move(v_);
    }

private:
    void unknown(const char *what, unsigned value)
    {
        v_.damage.push_back({Finding::ValUnknownValue, {what, std::to_string(value)}});
    }

    // 0 gives false (prohibit) and 1 gives true (cascade). Any other word adds a ValUnknownValue
    // finding and gives nullopt, so it is not taken for either rule.
    std::optional<bool> updateRule(unsigned word)
    {
        if (word <= 1)
            return word == 1;
        unknown("правила изменения ключа", word);
        return std::nullopt;
    }

    // at is checked against limit first, so limit - at cannot wrap and at + length is never
    // computed.
    bool fits(size_t at, size_t length, size_t limit) const { return at <= limit && length <= limit - at; }

    // A zero-ended name in a region of `length` bytes (what follows the zero is left-overs).
    std::string name(size_t at, size_t length) const
    {
        // strnlen stops at the region's length, so a name that fills its whole region with no zero
        // is taken in full.
        const char *p = reinterpret_cast<const char *>(d_ + at);
        return codepage::toUtf8(std::string_view(p, strnlen(p, length)), codePage_);
    }

    // Does no bounds check of its own. Each caller has already passed fits() over the enclosing
    // block: a rule, the master block, or a dependent, whose arrays end exactly at 0x1E0, 0xB6 and
    // 0x12A.
    std::vector<int> numbers(size_t at, size_t count) const
    {
        std::vector<int> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(le16(d_ + at + 2 * i));
        return out;
    }

    // On any failure the fields read so far are cleared, so later steps never work from half a
    // list.
    bool readFieldList(size_t at)
    {
        const auto damaged = [this] {
            v_.damage.push_back({Finding::ValFieldListDamaged, {}});
            v_.fields.clear();
            return false;
        };
        if (at < kHeader || !fits(at, 6, n_))
            return damaged();
        const size_t count = le16(d_ + at);
        v_.keyFields = le16(d_ + at + 2);
        const size_t namesBytes = le16(d_ + at + 4);
        size_t p = at + 6;
        // count * 4 covers the u16 field numbers and the (type, size) byte pairs. namesBytes
        // counts the 0x4F-byte path as well, so any value below that is damage.
        if (count == 0 || !fits(p, count * 4 + kTablePath, n_) || namesBytes < kTablePath)
            return damaged();
        for (size_t i = 0; i < count; ++i) {
            ValField f;
            f.number = le16(d_ + p + 2 * i);
            f.type = d_[p + 2 * count + 2 * i];
            f.size = d_[p + 2 * count + 2 * i + 1];
            v_.fields.push_back(f);
        }
        p += count * 4;
        v_.tablePath = name(p, kTablePath);
        p += kTablePath;
        // Cannot wrap: namesBytes was checked to be at least kTablePath.
        if (!fits(p, namesBytes - kTablePath, n_))
            return damaged();
        const size_t namesEnd = p + (namesBytes - kTablePath);
        for (ValField &f : v_.fields) {
            // Each name must end with a zero before namesEnd; memchr never searches past it.
            const void *zero = p < namesEnd ? std::memchr(d_ + p, 0, namesEnd - p) : nullptr;
            if (!zero)
                return damaged();
            const size_t length = size_t(static_cast<const uint8_t *>(zero) - (d_ + p));
            f.name = name(p, length);
            p += length + 1;
        }
        return true;
    }

    // The checks from the header on, up to `limit`; returns where they end, 0 when damaged.
    size_t readChecks(int count, size_t limit)
    {
        // Checks start right after the header, each a fixed 0x1C-byte block followed by its
        // values.
        size_t p = kHeader;
        for (int i = 0; i < count; ++i) {
            const std::string number = std::to_string(i + 1);
            if (!fits(p, kCheck, limit)) {
                v_.damage.push_back({Finding::ValCheckPastEnd, {number}});
                return 0;
            }
            const uint8_t *c = d_ + p;
            ValCheck check;
            check.field = c[cField];
            // Without the field, the size of the check's values is unknown, so the rest of the
            // checks cannot be placed and reading stops.
            if (size_t(check.field) >= v_.fields.size()) {
                v_.damage.push_back({Finding::ValCheckNoField, {number, std::to_string(check.field + 1)}});
                return 0;
            }
            const size_t size = size_t(v_.fields[size_t(check.field)].size);
            check.required = c[cRequired] == 1;
            if (c[cRequired] > 1)
                unknown("признака обязательного поля", c[cRequired]);
            p += kCheck;
            const auto take = [&](size_t length, std::string &to) {
                if (!fits(p, length, limit))
                    return false;
                to.assign(reinterpret_cast<const char *>(d_ + p), length);
                p += length;
                return true;
            };
            bool ok = true;
            // Values follow the block in a fixed order: lookup name, minimum, maximum, default,
            // picture. Each one is present only when its word in the block is non-zero.
            if (le32(c + cLookup) != 0) {
                ok = fits(p, kLookupName, limit);
                if (ok) {
                    ValLookup l;
                    l.options = c[cLookupOptions];
                    if (l.options & ~(kAllFields | kHelp))
                        unknown("признаков подстановки", l.options);
                    l.allCorrespondingFields = (l.options & kAllFields) != 0;
                    l.help = (l.options & kHelp) != 0;
                    l.table = name(p, kLookupName);
                    check.lookup = l;
                    p += kLookupName;
                }
            }
            // ok is shared with the lookup step: once one value does not fit, the later values are
            // skipped and the check becomes ValCheckPastEnd.
            for (auto [offset, value] : {std::pair{cMinimum, &check.minimum}, std::pair{cMaximum, &check.maximum},
                                         std::pair{cDefault, &check.defaultValue}}) {
                if (ok && le32(c + offset) != 0) {
                    std::string bytes;
                    ok = take(size, bytes);
                    if (ok)
                        *value = std::move(bytes);
                }
            }
            if (ok && le32(c + cPicture) != 0) {
                std::string bytes;
                // The length counts the terminating zero. A zero length is taken as damage. The
                // text is then read back from the start of the bytes just taken, up to the first
                // zero.
                ok = c[cPictureLength] > 0 && take(c[cPictureLength], bytes);
                if (ok)
                    check.picture = name(size_t(p - bytes.size()), bytes.size());
            }
            if (!ok) {
                v_.damage.push_back({Finding::ValCheckPastEnd, {number}});
                return 0;
            }
            v_.checks.push_back(std::move(check));
        }
        return p;
    }

    // Reads the section from at up to limit, which is the start of the field list. Rules come
    // first, then a flag, then, for a master table, its key and its dependents.
    void readIntegrity(size_t at, size_t limit)
    {
        const auto damaged = [this] { v_.damage.push_back({Finding::ValIntegrityDamaged, {}}); };
        if (!fits(at, 2, limit))
            return damaged();
        const size_t rules = le16(d_ + at);
        size_t p = at + 2;
        for (size_t i = 0; i < rules; ++i) {
            if (!fits(p, kRule, limit))
                return damaged();
            const uint8_t *r = d_ + p;
            ValRule rule;
            rule.name = name(p + rName, kNameLength);
            rule.index = name(p + rIndex, kIndexNameLength);
            rule.indexNumber = le16(r + rIndexNumber);
            rule.masterTable = name(p + rMaster, kTableLength);
            rule.update = updateRule(le16(r + rUpdate));
            const size_t fields = le16(r + rFieldCount);
            // A rule with no fields, or with more than the 16 its arrays hold, stops the section;
            // rules read before it stay.
            if (fields == 0 || fields > kMaxFields)
                return damaged();
            rule.fields = numbers(p + rFields, fields);
            rule.masterFields = numbers(p + rMasterFields, fields);
            v_.rules.push_back(std::move(rule));
            p += kRule;
        }
        if (!fits(p, 2, limit))
            return damaged();
        const int master = le16(d_ + p);
        p += 2;
        // 0 means no table depends on this one and the section is over, so it should end exactly
        // where the field list begins.
        if (master == 0) {
            if (p != limit)
                v_.damage.push_back({Finding::ValPartsDisagree, {hex(p), hex(limit)}});
            return;
        }
        // Any flag but 0 or 1 is reported and ends the section; returning the void push_back is
        // just a shortcut.
        if (master != 1)
            return v_.damage.push_back({Finding::ValDependentsFlag, {std::to_string(master)}});
        // Covers the master block and the dependent count that follows it.
        if (!fits(p, kMasterBlock + 2, limit))
            return damaged();
        const size_t keyCount = le16(d_ + p + kKeyCount);
        if (keyCount == 0 || keyCount > kMaxFields)
            return damaged();
        v_.masterKey = numbers(p + kKeyFields, keyCount);
        p += kMasterBlock;
        const size_t dependents = le16(d_ + p);
        p += 2;
        for (size_t i = 0; i < dependents; ++i) {
            if (!fits(p, kDependent, limit))
                return damaged();
            const uint8_t *r = d_ + p;
            ValDependent dep;
            dep.name = name(p + dName, kNameLength);
            dep.table = name(p + dTable, kDependentTableLength);
            dep.index = name(p + dIndex, kIndexNameLength);
            dep.indexNumber = le16(r + dIndexNumber);
            dep.update = updateRule(le16(r + dUpdate));
            // Each dependent stores as many fields as the master's key has; keyCount was already
            // bounded to 16 above.
            dep.fields = numbers(p + dFields, keyCount);
            v_.dependents.push_back(std::move(dep));
            p += kDependent;
        }
        if (p != limit)
            v_.damage.push_back({Finding::ValPartsDisagree, {hex(p), hex(limit)}});
    }

    const uint8_t *d_;
    size_t n_;
    int codePage_;
    ValFile v_;
};

} // namespace

ValFile parseValFile(const uint8_t *data, size_t size, int codePage)
{
    return Reader(data, size, codePage).read();
}

ValFile readValFile(const std::string &path, int codePage)
{
    // A .VAL is small (a few KiB); a larger one is read only as far as its parts can reach.
    constexpr int64_t kMaxBytes = 1 << 20;
    std::vector<uint8_t> bytes;
    try {
        File f(path, File::ReadOnly);
        // Caps the buffer at 1 MiB. Parts whose offsets point beyond the cap then fail fits() and
        // become findings.
        const int64_t size = std::min<int64_t>(f.size(), kMaxBytes);
        bytes.resize(size_t(size));
        // Shrinks the buffer to the bytes actually read, in case the read returns fewer than the
        // file size promised.
        bytes.resize(f.readAt(bytes.data(), bytes.size(), 0));
    } catch (const std::exception &e) {
        ValFile v;
        // The other members keep their defaults, so changeCount stays -1 and callers skip the
        // change-count comparison.
        v.damage.push_back({Finding::Said, {e.what()}});
        return v;
    }
    return parseValFile(bytes.data(), bytes.size(), codePage);
}

} // namespace tables

/*
 * Reads a dBASE table's header into the field list and serves its records from a small read cache.
 * headerProblem judges the first bytes, and the whole header again when it is longer than the
 * first 4096-byte read, before parseHeader trusts any length in it. parseHeader hands dBASE II to
 * parseDbase2; otherwise it reads the descriptors, decides Clipper's long widths from the record
 * length, places each field and maps type letters to presented types. Both paths end with
 * setCount, then decodeNames. recordPtr serves unflushed appended records from pending_ and the
 * rest from cached blocks, and memo() opens the memo file once, on first need.
 */
#include "dbffile.h"

#include "bytes.h"
#include "codepage.h"
#include "dbffile_p.h"
#include "dbflayout.h"
#include "error.h"
#include "memofile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tables {

using namespace dbflayout;
using dbftext::trim;
using dbftext::trimRight;

namespace {

// The block size fixes how many records one read brings: with 100-byte records, 65536 / 100 = 655
// records per block (setCount). At most kCacheBlocks blocks are kept, the latest used first.
constexpr size_t kBlockBytes = 64 * 1024;   // one cache block of records
constexpr size_t kCacheBlocks = 8;

// Numbers in general format: as few digits as needed, no trailing zeros.
std::string generalNumber(std::string_view text)
{
    std::string_view t = trim(text);
    if (t.empty())
        return {};
    double v = 0;
    // The trimmed text must be consumed entirely; text that does not parse, such as "****", comes
    // back trimmed but otherwise as stored.
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::string(t);
    char buf[64];
    // %.15g drops trailing zeros: "10.00" gives "10" and "-12.50" gives "-12.5". Fifteen
    // significant digits keep a stored 0.1 printing as 0.1.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// A first byte missing from this list makes headerProblem refuse the file as no dBASE table.
const uint8_t kKnownVersions[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43, 0x63, 0x7B, 0x83,
                                  0x87, 0x8B, 0x8C, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};

std::string recordLengthProblem(int64_t recordLength, int64_t needed)
{
    // Used when the field widths plus the one deletion-flag byte exceed the record length the
    // header states.
    return "повреждён заголовок: длина записи " + std::to_string(recordLength) +
           " байт меньше, чем занимают поля (" + std::to_string(needed) + " байт вместе с признаком удаления)";
}

// A month and day past any calendar: text and other files that start with a version code carry
// letters there, tables a date or zeros.
std::string dateProblem(unsigned month, unsigned day)
{
    // Only upper bounds are checked, so a month or day of 0 passes: headers with zeros there are
    // accepted.
    if (month <= 12 && day <= 31)
        return {};
    return "это не таблица dBASE (в заголовке невозможная дата последнего изменения: месяц " +
           std::to_string(month) + ", день " + std::to_string(day) + ")";
}

// dBASE II: an 8-byte header, 16-byte descriptors up to the terminator or the 521st byte.
std::string dbase2Problem(const uint8_t *h, size_t n, int64_t fileSize)
{
    // dBASE II records start at byte 521, so a shorter file is refused before any header byte is
    // judged.
    if (fileSize < int64_t(kHeaderLength2))
        return "файл слишком короткий для таблицы dBASE II";
    if (std::string date = dateProblem(h[kDate2], h[kDate2 + 1]); !date.empty())
        return date;
    const int64_t recordLength = bytes::le16(h + kRecordLength2);
    if (recordLength < 1)
        return "повреждён заголовок: длина записи равна нулю";
    // Starts at 1 for the deletion flag. The walk stops at the terminator, at the bytes given, or
    // before a descriptor would reach byte 521.
    int64_t used = 1;
    for (size_t pos = kDescriptors2; pos + kDescriptorSize2 < kHeaderLength2 && pos < n && h[pos] != kEndOfFields;
         pos += kDescriptorSize2) {
        // A descriptor whose width byte lies beyond the bytes given is not counted.
        if (pos + kFieldLength2 >= n)
            break;
        used += h[pos + kFieldLength2];
    }
    // Only widths that overflow the record are refused; a record longer than its fields passes.
    return used > recordLength ? recordLengthProblem(recordLength, used) : std::string();
}

} // namespace

std::string dbflayout::headerProblem(const uint8_t *h, size_t n, int64_t fileSize)
{
    if (fileSize == 0)
        return "файл пуст, это не таблица dBASE";
    // The 32-byte fixed part must be both in the file and among the bytes given.
    if (fileSize < int64_t(kHeaderSize) || n < kHeaderSize)
        return "файл слишком короткий для таблицы dBASE (" + std::to_string(fileSize) + " байт)";
    const uint8_t version = h[kVersion];
    if (std::find(std::begin(kKnownVersions), std::end(kKnownVersions), version) == std::end(kKnownVersions))
        return "это не таблица dBASE (неизвестный код версии " + bytes::hexByte(version) + ")";
    // Level 7 is recognised by the low three bits alone, e.g. 0x04 or 0x8C.
    const bool level7 = (version & 7) == 4;
    const int64_t start = level7 ? int64_t(kHeaderSize7) : int64_t(kHeaderSize);
    const int64_t size = level7 ? int64_t(kDescriptorSize7) : int64_t(kDescriptorSize);
    const int64_t headerLength = bytes::le16(h + kHeaderLength);
    const int64_t recordLength = bytes::le16(h + kRecordLength);
    // Version 0x02 is FoxBASE in the level-3 layout, else dBASE II.
    if (version == 0x02 && !(headerLength >= start + 1 && headerLength <= fileSize && recordLength >= 1))
        return dbase2Problem(h, n, fileSize);
    // Here the month is at kDate + 1 and the day at kDate + 2; the year byte is not judged.
    if (std::string date = dateProblem(h[kDate + 1], h[kDate + 2]); !date.empty())
        return date;
    // At least one byte past the fixed part is needed, for the terminator.
    if (headerLength < start + 1)
        return "повреждён заголовок: длина заголовка " + std::to_string(headerLength) +
               " байт, а должна быть не меньше " + std::to_string(start + 1);
    if (headerLength > fileSize)
        return "повреждён заголовок: длина заголовка " + std::to_string(headerLength) +
               " байт больше размера файла (" + std::to_string(fileSize) + " байт), файл обрезан или повреждён";
    // A table without fields (the terminator right after the fixed header) may have records of
    // no bytes at all: GIS tools write an empty layer so.
    const bool noFields = int64_t(n) > start && h[start] == kEndOfFields;
    // noFields reads h[start] only when that byte is among those given.
    if (recordLength < 1 && !noFields)
        return "повреждён заголовок: длина записи равна нулю";

    // The descriptors given, up to the terminator. Clipper, Harbour and FoxPro keep the high byte
    // of a long character width in the decimal count; dBASE writes 0 there for C, so that reading
    // holds unless the record length shows that a writer put something else in that byte.
    int64_t plain = 1, clipper = 1;
    // whole: the walk reached the terminator or the header's end, so every descriptor was seen;
    // terminated: it stopped on 0x0D.
    int fields = 0;
    bool terminated = false, whole = false;
    for (int64_t pos = start;; pos += size) {
        if (pos >= headerLength) {
            whole = true;
            break;
        }
        if (pos >= int64_t(n))
            break;
        if (h[pos] == kEndOfFields) {
            terminated = whole = true;
            break;
        }
        // A descriptor that straddles the header's end is damage.
        if (pos + size > headerLength)
            return "повреждён заголовок: описание поля " + std::to_string(fields + 1) +
                   " выходит за конец заголовка (" + std::to_string(headerLength) + " байт)";
        // A descriptor cut off by the bytes given ends the walk without being judged.
        if (pos + size > int64_t(n))
            break;
        const uint8_t *d = h + pos;
        const int length = level7 ? d[kFieldLength7] : d[kFieldLength];
        const int decimals = level7 ? d[kFieldDecimals7] : d[kFieldDecimals];
        const char type = char(level7 ? d[kFieldType7] : d[kFieldType]);
        plain += length;
        // A C field with width byte 44 and decimals 1 takes 44 + 256 = 300 bytes in the Clipper
        // reading.
        clipper += type == 'C' && !level7 ? length + 256 * decimals : length;
        ++fields;
    }
    // A table without fields is accepted before any width is compared, so its record length may be
    // 0.
    if (noFields)
        return {};
    // With only part of the descriptors seen, only the smaller plain sum is compared: the Clipper
    // sum can only be larger.
    if (!whole)
        return plain > recordLength ? recordLengthProblem(recordLength, plain) : std::string();
    // The plain reading wins only when it matches exactly and the Clipper one does not. One C
    // field, width 10, decimals 2: plain 11, Clipper 1 + 10 + 512 = 523; a record length of 11
    // picks plain, 523 picks Clipper.
    const int64_t used = clipper != recordLength && plain == recordLength ? plain : clipper;
    if (used > recordLength)
        return recordLengthProblem(recordLength, used);
    // Without a terminator the descriptors must fill the header and match the record length
    // exactly.
    if (!terminated && used != recordLength)
        return "повреждён заголовок: описания полей не помещаются в заголовок длиной " +
               std::to_string(headerLength) + " байт (нет конца списка полей)";
    return {};
}

DbfFile::DbfFile(const std::string &path, bool writable, int codePage)
    : file_(path, writable ? File::ReadWrite : File::ReadOnly), writable_(writable)
{
    // Set before parseHeader because it ends in decodeNames, which asks codePage().
    if (codePage > 0)
        codePage_ = codePage;
    // The writable check follows parsing because the layout flags it needs come from the header.
    parseHeader();
    // The writer builds records of text-stored fields and keeps the header of levels 3 to 5:
    // it would spoil a dBASE II header and the binary fields of the other layouts.
    if (writable && (dbase2_ || level7_ || foxPro_))
        failFile(path, "таблицу этого вида (код версии " + bytes::hexByte(version_) +
                           ") можно только читать, изменять её нельзя");
}

DbfFile::~DbfFile() = default;

void DbfFile::parseHeader()
{
    const std::string &path = file_.path();
    fileSize_ = file_.sizeWhenOpened();

    // One read brings the whole header of nearly every table; a longer one is read again below.
    std::vector<uint8_t> h(size_t(std::min<int64_t>(fileSize_, 4096)));
    // A file too short for its own first read is refused.
    if (file_.readAt(h.data(), h.size(), 0) < h.size())
        failFile(path, "не удалось прочитать заголовок");
    if (std::string problem = headerProblem(h.data(), h.size(), fileSize_); !problem.empty())
        failFile(path, problem);
    version_ = h[kVersion];
    headerLength_ = bytes::le16(h.data() + kHeaderLength);
    recordLength_ = bytes::le16(h.data() + kRecordLength);
    level7_ = (version_ & 7) == 4;
    foxPro_ = version_ == 0x30 || version_ == 0x31 || version_ == 0x32;

    const int start = int(level7_ ? kHeaderSize7 : kHeaderSize);
    const int size = int(level7_ ? kDescriptorSize7 : kDescriptorSize);
    // The same test headerProblem applies, so both take an ambiguous 0x02 table as dBASE II in the
    // same cases.
    if (version_ == 0x02 && !(headerLength_ >= start + 1 && headerLength_ <= fileSize_ && recordLength_ >= 1)) {
        // headerProblem has refused files shorter than 521 bytes, so h holds the whole dBASE II
        // header.
        h.resize(size_t(std::min<int64_t>(fileSize_, int64_t(kHeaderLength2))));
        parseDbase2(h);
        return;
    }
    // Trimmed to the header so the descriptor walk never reads record bytes.
    if (h.size() >= size_t(headerLength_)) {
        h.resize(size_t(headerLength_));
    } else {
        // A header past the first read is read whole and judged again, since the first check saw
        // only part of it.
        h.resize(size_t(headerLength_));
        if (file_.readAt(h.data(), h.size(), 0) < h.size())
            failFile(path, "заголовок обрезан");
        if (std::string problem = headerProblem(h.data(), h.size(), fileSize_); !problem.empty())
            failFile(path, problem);
    }
    tableFlags_ = h[kProductionIndex];
    // dBASE's production index flag counts only when the byte is exactly 1; FoxPro's bits are left
    // to tableFlags_.
    mdxFlag_ = !foxPro_ && tableFlags_ == 1;
    ldid_ = h[kLanguageDriver];
    // c_str() ends the name at its first NUL padding byte.
    if (level7_)
        driverName_ = std::string(reinterpret_cast<const char *>(h.data() + kDriverName), kDriverNameSize).c_str();
    encrypted_ = !foxPro_ && h[kEncrypted] == 1;
    if (encrypted_)
        damage_.push_back({Finding::DbfEncrypted, {}});
    // A year byte below 80 counts from 2000, any other from 1900, so 5 and 105 give the same year.
    if (h[kDate] || h[kDate + 1] || h[kDate + 2])
        lastUpdate_ = {h[kDate] < 80 ? 2000 + h[kDate] : 1900 + h[kDate], h[kDate + 1], h[kDate + 2]};

    // Field descriptors up to the 0x0D terminator, each inside the header (headerProblem saw to it).
    std::vector<Descriptor> &raw = descriptors_;
    int pos = start;
    // Stops at the terminator or when a whole descriptor no longer fits in the header.
    for (; pos + size <= headerLength_ && h[size_t(pos)] != kEndOfFields; pos += size) {
        const uint8_t *d = h.data() + pos;
        Descriptor f;
        f.name = std::string(reinterpret_cast<const char *>(d + (level7_ ? kFieldName7 : kFieldName)),
                             level7_ ? kFieldNameSize7 : kFieldNameSize).c_str();
        f.type = char(level7_ ? d[kFieldType7] : d[kFieldType]);
        f.length = level7_ ? d[kFieldLength7] : d[kFieldLength];
        f.decimals = level7_ ? d[kFieldDecimals7] : d[kFieldDecimals];
        if (foxPro_) {
            f.flags = d[kFieldFlags];
            // Kept as stored only; the offsets fields use are computed below.
            f.storedOffset = int(bytes::le32(d + kFieldOffset));
            f.autoNext = bytes::le32(d + kFieldAutoNext);
            f.autoStep = d[kFieldAutoStep];
        } else if (level7_) {
            f.autoNext = bytes::le32(d + kFieldAutoNext7);
        }
        raw.push_back(std::move(f));
    }
    descriptorsEnded_ = pos < headerLength_ && h[size_t(pos)] == kEndOfFields;
    // Clipper's long character widths (see headerProblem): read so unless the record length
    // shows the decimal byte means something else.
    auto widthSum = [&](bool clipper) {
        int64_t sum = 1;
        for (const Descriptor &f : raw)
            sum += f.type == 'C' && clipper && !level7_ ? f.length + 256 * f.decimals : f.length;
        return sum;
    };
    // The same rule as headerProblem: the Clipper reading holds unless only the plain sum matches
    // the record length.
    const bool clipper = !(widthSum(true) != recordLength_ && widthSum(false) == recordLength_);

    // Offset 1 skips the deletion flag; each field follows the one before with no gap.
    int offset = 1;
    int bit = 0;
    for (const Descriptor &d : raw) {
        FieldDef f;
        f.name = std::string(trimRight(d.name));
        f.nativeType = d.type;
        f.width = d.length;
        f.decimals = d.decimals;
        if (d.type == 'C' && clipper && !level7_) {
            f.width += 256 * d.decimals;
            f.decimals = 0;
        }
        f.offset = offset;
        offset += f.width;
        // The offset has already advanced, so skipping a system column leaves later fields placed
        // right. Only the first '0' system column becomes the _NullFlags column.
        if (foxPro_ && (d.flags & 0x01)) {
            if (f.nativeType == '0' && nullFlagsOffset_ < 0) {
                nullFlagsOffset_ = f.offset;
                nullFlagsWidth_ = f.width;
            }
            continue; // system column (_NullFlags), not presented
        }
        f.nullable = foxPro_ && (d.flags & 0x02) != 0;
        f.binary = foxPro_ && (d.flags & 0x04) != 0;
        // _NullFlags: in field order, a V or Q field first gets the bit that says "shorter
        // than the width", then a nullable field gets its NULL bit.
        if (foxPro_ && (f.nativeType == 'V' || f.nativeType == 'Q'))
            f.varLengthBit = bit++;
        // Bits go in field order: a nullable V field takes bits 0 and 1, a nullable C field after
        // it bit 2.
        if (f.nullable)
            f.nullBit = bit++;
        fields_.push_back(std::move(f));
    }

    // Type and size as presented.
    for (FieldDef &f : fields_) {
        switch (f.nativeType) {
        case 'C': f.type = ftString; f.size = f.width; break;
        case 'V': f.type = ftString; f.size = f.width; break;
        case 'N': case 'F': f.type = ftFloat; break;
        case 'D': f.type = ftDate; break;
        case 'L': f.type = ftBoolean; break;
        case 'M': f.type = ftMemo; f.size = f.width; break;
        // In Visual FoxPro, B is a binary number; elsewhere it is a memo pointer, presented as a
        // blob.
        case 'B':
            if (foxPro_) f.type = ftFloat;
            else { f.type = ftBlob; f.size = f.width; }
            break;
        case 'G': f.type = ftDBaseOle; f.size = f.width; break;
        case 'P': f.type = ftGraphic; f.size = f.width; break;
        case 'W': f.type = ftBlob; f.size = f.width; break;
        case 'Q': f.type = ftVarBytes; f.size = f.width; break;
        case 'Y': f.type = ftCurrency; break;
        case 'T': f.type = ftDateTime; break;
        case '@': f.type = ftDateTime; break;
        case 'I': f.type = ftInteger; break;
        case '+': f.type = ftAutoInc; break;
        case 'O': f.type = ftFloat; break;
        // Harbour's kinds, in tables of levels 3 to 5.
        case '=': f.type = level7_ ? ftUnknown : ftDateTime; break;
        case '^': f.type = level7_ ? ftUnknown : ftFloat; break;
        case '2': f.type = level7_ ? ftUnknown : ftSmallint; break;
        case '4': f.type = level7_ ? ftUnknown : ftInteger; break;
        case '8': f.type = level7_ ? ftUnknown : ftFloat; break;
        // Unknown kinds present no size.
        default: f.type = ftUnknown; f.size = 0; break;
        }
    }

    // statedCount_ keeps the header's number even when setCount lowers count_.
    statedCount_ = bytes::le32(h.data() + kRecordCount);
    setCount(statedCount_);
    // After setCount, because codePage() may judge the text of the first records, which recordPtr
    // serves only once count_ is set.
    decodeNames();
}

void DbfFile::decodeNames()
{
    // Names are in the table's code page: decode only when they need it.
    bool ascii = true;
    // Only a byte of 0x80 or above makes decodeNames ask for the code page.
    for (const FieldDef &f : fields_)
        for (unsigned char c : f.name)
            ascii = ascii && c < 0x80;
    if (ascii)
        return;
    const int cp = codePage();
    for (FieldDef &f : fields_)
        f.name = codepage::toUtf8(f.name, cp);
}

void DbfFile::setCount(int64_t stated)
{
    // The header's count is believed as far as the file holds whole records; records of no
    // bytes (a table without fields) are none.
    const int64_t fitting = recordLength_ < 1 ? 0 : std::max<int64_t>(0, (fileSize_ - headerLength_) / recordLength_);
    count_ = flushedCount_ = std::min(stated, fitting);
    if (stated > fitting)
        damage_.push_back({Finding::DbfCountBeyondData, {std::to_string(stated), std::to_string(fitting)}});
    // At least 1, including for zero-length records.
    recordsPerBlock_ = std::max<int64_t>(1, int64_t(kBlockBytes) / std::max<int64_t>(1, recordLength_));
}

void DbfFile::parseDbase2(const std::vector<uint8_t> &h)
{
    // headerProblem has checked the header's length, the record length and the field widths.
    dbase2_ = true;
    recordLength_ = bytes::le16(h.data() + kRecordLength2);
    // dBASE II records always start at byte 521.
    headerLength_ = int64_t(kHeaderLength2);
    int offset = 1;
    // The same bounds as dbase2Problem; h holds 521 bytes, so no check against its size is needed.
    for (size_t pos = kDescriptors2; pos + kDescriptorSize2 < kHeaderLength2 && h[pos] != kEndOfFields;
         pos += kDescriptorSize2) {
        const uint8_t *d = h.data() + pos;
        FieldDef f;
        // The name occupies the same 11 bytes as in later layouts, cut at its first NUL.
        f.name = std::string(trimRight(std::string(reinterpret_cast<const char *>(d + kFieldName), kFieldNameSize).c_str()));
        f.nativeType = char(d[kFieldType2]);
        f.width = d[kFieldLength2];
        f.decimals = d[kFieldDecimals2];
        descriptors_.push_back({std::string(reinterpret_cast<const char *>(d + kFieldName), kFieldNameSize).c_str(),
                                f.nativeType, f.width, f.decimals});
        f.offset = offset;
        offset += f.width;
        switch (f.nativeType) {
        case 'C': f.type = ftString; f.size = f.width; break;
        case 'N': f.type = ftFloat; break;
        case 'L': f.type = ftBoolean; break;
        default: f.type = ftUnknown; break;
        }
        fields_.push_back(std::move(f));
    }
    descriptorsEnded_ = true;
    // dBASE II stores the count in 16 bits.
    statedCount_ = bytes::le16(h.data() + kRecordCount2);
    setCount(statedCount_);
    decodeNames();
}

int DbfFile::fieldIndex(const std::string &name) const
{
    // Upper-casing covers ASCII letters only; with duplicate names the first match wins.
    std::string u = asciiUpper(name);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (asciiUpper(fields_[i].name) == u)
            return int(i);
    return -1;
}

const uint8_t *DbfFile::recordPtr(int64_t record) const
{
    // Records are numbered from 0; the message gives them from 1.
    if (record < 0 || record >= count_)
        failFile(file_.path(), "нет записи с номером " + std::to_string(record + 1));
    // Appended records not yet flushed lie end to end in pending_.
    if (record >= flushedCount_)
        return pending_.data() + size_t(record - flushedCount_) * size_t(recordLength_);
    // With 655 records per block, record 1000 lies in the block starting at 655.
    int64_t first = record - record % recordsPerBlock_;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        // A block cached before more records were written may be shorter than it is now.
        if (it->first == first && size_t(record - first) * size_t(recordLength_) < it->data.size()) {
            // Moving the hit to the front keeps the latest used blocks; the last one is dropped on
            // overflow.
            if (it != cache_.begin())
                cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().data.data() + size_t(record - first) * size_t(recordLength_);
        }
    }
    // The last block of the file may hold fewer records than recordsPerBlock_.
    int64_t n = std::min(recordsPerBlock_, flushedCount_ - first);
    Block b{first, std::vector<uint8_t>(size_t(n) * size_t(recordLength_))};
    size_t got = file_.readAt(b.data.data(), b.data.size(), headerLength_ + first * recordLength_);
    if (got < b.data.size()) {
        // The file was cut after it was opened: the whole records before the cut still read.
        const size_t whole = got / size_t(recordLength_);
        if (int64_t(whole) <= record - first)
            failFile(file_.path(), "не удалось прочитать запись " + std::to_string(record + 1) + ": файл обрезан");
        n = int64_t(whole);
        b.data.resize(whole * size_t(recordLength_));
    }
    // Deletions waiting for flush are applied to the fresh copy, since the file's bytes do not
    // show them yet.
    for (auto it = pendingDeletes_.lower_bound(first); it != pendingDeletes_.end() && *it < first + n; ++it)
        b.data[size_t(*it - first) * size_t(recordLength_)] = kDeleted;
    cache_.push_front(std::move(b));
    if (cache_.size() > kCacheBlocks)
        cache_.pop_back();
    return cache_.front().data.data() + size_t(record - first) * size_t(recordLength_);
}

bool DbfFile::isDeleted(int64_t record) const
{
    // Only '*' counts as deleted; any other flag byte reads as live.
    return recordPtr(record)[0] == kDeleted;
}

std::string_view DbfFile::fieldBytes(int64_t record, int field) const
{
    const FieldDef &f = fields_.at(size_t(field));
    // A view into the cache or pending_, so it is invalid once another record is fetched.
    return std::string_view(reinterpret_cast<const char *>(recordPtr(record) + f.offset), size_t(f.width));
}

std::string DbfFile::rawField(int64_t record, int field) const
{
    const FieldDef &f = fields_.at(size_t(field));
    const uint8_t *r = recordPtr(record);
    // A copy, so it outlives the next recordPtr call, unlike fieldBytes.
    return std::string(reinterpret_cast<const char *>(r + f.offset), size_t(f.width));
}

std::string DbfFile::decodeText(std::string_view bytes) const
{
    return codepage::toUtf8(bytes, codePage());
}

std::string DbfFile::fieldText(int64_t record, int field) const
{
    const FieldDef &f = fields_.at(size_t(field));
    // Numbers and character fields are formatted here from their stored bytes; other kinds go
    // through value().
    if (f.nativeType == 'N' || f.nativeType == 'F')
        return generalNumber(fieldBytes(record, field));
    if (f.nativeType == 'C')
        return decodeText(trimRight(fieldBytes(record, field)));
    Value v = value(record, field);
    switch (v.kind) {
    case Value::Kind::Text: case Value::Kind::Memo: return v.text;
    case Value::Kind::Integer: return std::to_string(v.integer);
    // Other kinds give their stored bytes trimmed, without code-page decoding.
    default: return std::string(trim(fieldBytes(record, field)));
    }
}

bool DbfFile::hasMemoFields() const
{
    for (const FieldDef &f : fields_)
        if (isMemoKind(f.nativeType, foxPro_))
            return true;
    return false;
}

std::vector<Finding> DbfFile::damage() const
{
    std::vector<Finding> d = damage_;
    // Calling memo() here opens the memo file on first use, so damage() can report it missing or
    // unreadable.
    if (hasMemoFields() && !memo())
        d.push_back({Finding::DbfMemoNotShown, {findingText(memoProblem_)}});
    return d;
}

std::string DbfFile::warning() const
{
    return fileWarning(file_.path(), damage());
}

MemoFile::Kind DbfFile::memoKind() const
{
    if (isFoxProFamily())
        return MemoFile::Fpt;
    if (version_ == 0x03) {
        const PathParts parts = splitPath(file_.path());
        // A .cdx beside a version-3 table makes its memo file the .fpt kind.
        if (!FolderFiles(parts.folder).find(parts.stem + ".cdx").empty())
            return MemoFile::Fpt;
    }
    if (level7_ || version_ == 0x8B || version_ == 0x8E || version_ == 0xCB || version_ == 0x7B)
        return MemoFile::DbtIV;
    return MemoFile::DbtIII;
}

const char *DbfFile::memoExtension() const
{
    return memoKind() == MemoFile::Fpt ? ".fpt" : ".dbt";
}

std::string DbfFile::memoPath() const
{
    const PathParts parts = splitPath(file_.path());
    return findCompanion(parts.folder, parts.stem, memoExtension());
}

MemoFile *DbfFile::memo() const
{
    // Only one attempt is made; a failure stays in memoProblem_ and is not retried.
    if (memoTried_)
        return memo_.get();
    memoTried_ = true;
    const MemoFile::Kind kind = memoKind();
    const std::string path = memoPath();
    if (path.empty()) {
        memoProblem_ = {Finding::DbfMemoMissing, {splitPath(file_.path()).stem + memoExtension()}};
        return nullptr;
    }
    try {
        memo_ = std::make_unique<MemoFile>(path, kind);
    } catch (const Error &e) {
        memoProblem_ = {Finding::DbfMemoUnreadable, {e.what()}};
    }
    return memo_.get();
}

} // namespace tables

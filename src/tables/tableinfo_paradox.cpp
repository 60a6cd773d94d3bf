// The description of a Paradox table, put together from what ParadoxFile and the headers of the
// index files beside it say.
#include "bytes.h"
#include "file.h"
#include "error.h"
#include "paradoxfile.h"
#include "paradoxindex.h"
#include "paradoxfile_p.h"
#include "paradoxlayout.h"
#include "tableinfo_p.h"

#include <algorithm>

namespace tables::describe {

namespace {

// Turns the header's version byte into a level: 3 and 4 are named singly, any other value up to 9
// gives 4.x, 10 and 11 give 5.x, and anything above 11 gives 7.x.
std::string paradoxLevel(int versionId)
{
    if (versionId == 3)
        return "Paradox 3.0";
    if (versionId == 4)
        return "Paradox 3.5";
    if (versionId <= 9)
        return "Paradox 4.x";
    if (versionId <= 11)
        return "Paradox 5.x";
    return "Paradox 7.x";
}


// A secondary index's tag: the fields of its key (a single-field .Xnn is on `field`, 1-based;
// 0 for a composite .XGn, whose fields its header names), and, where the index is maintained
// (file types 5 and 8: Paradox keeps it up to date with every change), its entries against the
// records. A non-maintained one (types 3 and 6) is brought up to date only when it is next used,
// so its entries may lag behind the records without anything being wrong.
void describeSecondaryIndex(TableInfo &t, const ParadoxFile &px, const std::string &path, const std::string &entry,
                            int field, bool maintained)
{
    const FieldDefs &defs = px.fields();
    IndexTagInfo tag;
    tag.file = entry;
    // The tag name starts as the text after the last dot, such as "X02" for CUSTOMER.X02, and is
    // replaced below by the name the key header holds when it has one.
    tag.name = entry.substr(entry.find_last_of('.') + 1);
    try {
        // The index is opened as a table of its own with the main table's code page, so its key
        // values decode the same way as the table's.
        const ParadoxFile index(path, px.codePage(), ParadoxFile::SecondaryIndex);
        const SecondaryIndexKey key = readSecondaryKey(path, index, defs);
        if (!key.name.empty())
            tag.name = key.name;
        tag.descending = key.descending;
        // Key fields come as 0-based positions in the table's descriptors and are turned into
        // names here.
        for (int f : key.fields)
            tag.fields.push_back(defs[size_t(f)].name);
        // Only a composite .XGn gets an expression built here, its field names joined by ", "; a
        // single-field index gets its expression after the try, from `field`.
        if (field == 0) {
            for (const std::string &name : tag.fields)
                tag.expression += (tag.expression.empty() ? "" : ", ") + name;
        }
        // Damage in the key stops any further check. Otherwise only a maintained index is checked,
        // and a single-field one only when its key is exactly the field its header names (`field`
        // is 1-based and key.fields 0-based, hence field - 1).
        if (key.damage)
            addFinding(t, {Finding::IndexDamaged, {entry, findingText(*key.damage)}});
        else if (maintained && (field == 0 || (key.fields.size() == 1 && key.fields[0] == field - 1)))
            for (const Finding &f : checkSecondary(px, index, key, entry))
                addFinding(t, f);
    } catch (const Error &e) {
        // A reader failure becomes a finding on the table, and the tag is still added below with
        // what was learnt before it.
        addFinding(t, {Finding::IndexDamaged, {entry, e.detail()}});
    }
    // This runs even after a failure, so a single-field index shows its header's field as its
    // expression and key, whatever the key read gave. A field number out of range leaves them as
    // read.
    if (field >= 1 && size_t(field) <= defs.size()) {
        tag.expression = defs[size_t(field - 1)].name;
        tag.fields = {tag.expression};
    }
    t.indexTags.push_back(tag);
}

} // namespace

// `t` must already hold its file size, since the partial-block check below measures against it and
// takes 0 when it is absent.
void paradox(TableInfo &t, const ParadoxFile &px, int forced)
{
    t.format = "Paradox";
    const int64_t fileSize = t.fileSize.value_or(0);
    const int headerSize = px.headerSize();
    const int versionId = px.versionByte();
    t.versionByte = versionId;
    t.level = paradoxLevel(versionId);
    t.headerLength = headerSize;
    t.recordLength = px.recordSize();
    t.blockSize = int64_t(px.blockSize());
    t.headerRecords = px.headerRecords();
    t.fileRecords = px.recordCount();
    t.encrypted = px.encrypted();
    const bool keyed = px.keyed();
    const int keyFields = px.keyFieldCount();
    const uint32_t autoInc = px.lastAutoIncrement();

    const FieldDefs &defs = px.fields();
    for (size_t i = 0; i < defs.size(); ++i) {
        const FieldDef &d = defs[i];
        const uint8_t code = uint8_t(d.nativeType);
        FieldInfo f;
        f.number = int(i) + 1;
        f.name = d.name;
        f.type = d.type;
        const char letter = paradoxTypeLetter(code);
        f.nativeCode = letter ? std::string(1, letter) : bytes::hexByte(code);
        f.nativeName = paradoxTypeName(code);
        f.width = d.width;
        f.decimals = d.decimals;
        f.offset = d.offset;
        f.binary = code == tables::paradox::tcBytes || code == tables::paradox::tcBlob || code == tables::paradox::tcOle || code == tables::paradox::tcGraphic;
        // The next value is one more than the larger of the header's last value and the records'
        // highest. For example, header 0 and highest 41 give 42.
        if (code == tables::paradox::tcAutoInc) {
            // The header keeps the last value given; some writers leave it 0.
            f.autoIncrement = true;
            f.autoNext = std::max<int64_t>(autoInc, highestValue(px, int(i))) + 1;
            f.autoStep = 1;
        }
        // The first keyFieldCount descriptors are taken as the key, in descriptor order.
        f.key = int(i) < keyFields;
        if (f.key)
            t.keyFields.push_back(f.name);
        t.fields.push_back(f);
    }

    t.codePage = px.codePageVerdict(forced);
    t.codePageKnown = true;

    // Findings the reader made while walking the blocks (the password note is a fact, not damage).
    for (const Finding &f : px.damage())
        if (f.kind != Finding::PxPasswordLocked && f.kind != Finding::PxMbMissing)
            addFinding(t, f);
    // Example: block 2048, header 2048, file 7000 gives (7000 - 2048) % 2048 = 856, which is not
    // 0, so the last block is partial.
    if (px.blockSize() > 0 && (fileSize - headerSize) % px.blockSize() != 0)
        addFinding(t, {Finding::PartialLastBlock, {std::to_string(px.blockSize())}});

    // Companions: primary index, BLOB file, validity, secondary indexes, view and family files.
    const PathParts parts = splitPath(t.path);
    const FolderFiles files(parts.folder);
    // Expected names get upper-case extensions only when the extension is ".db" and the file name
    // itself holds ".DB". For example, CUSTOMER.DB expects CUSTOMER.PX.
    const bool upper = parts.extension == ".db" && fileNameOf(t.path).find(".DB") != std::string::npos;
    auto expected = [&](const std::string &ext) { return parts.stem + (upper ? asciiUpper(ext) : ext); };
    bool blobs = std::any_of(defs.begin(), defs.end(), [](const FieldDef &d) { return tables::paradox::isBlob(uint8_t(d.nativeType)); });
    const std::string pxPath = files.find(parts.stem + ".px");
    // A .px is expected when the table is keyed, and is listed whenever it is present. One whose
    // header file type is not the primary-index type is marked damaged.
    if (keyed || !pxPath.empty()) {
        CompanionInfo c = companionFile(t, "primary-index", pxPath, expected(".px"), Finding::PrimaryIndexMissing);
        if (!pxPath.empty() &&
            tables::paradox::readIndexHeader(pxPath).fileType != tables::paradox::layout::kPrimaryIndex) {
            c.state = CompanionInfo::Damaged;
            c.note = findingText({Finding::NotPrimaryIndex, {}});
            addFinding(t, {Finding::PrimaryIndexDamaged, {c.file}});
        }
        t.companions.push_back(c);
    }
    const std::string mbPath = files.find(parts.stem + ".mb");
    if (blobs || !mbPath.empty()) {
        CompanionInfo c = companionFile(t, "blob", mbPath, expected(".mb"), Finding::MbMissing);
        // The BLOB file is only examined when it exists; a missing one already has its finding
        // from companionFile.
        if (const std::optional<Finding> problem = mbPath.empty() ? std::nullopt : px.mbProblem(mbPath)) {
            c.state = CompanionInfo::Damaged;
            c.note = findingText(*problem);
            addFinding(t, {Finding::MbDamaged, {c.file}});
        }
        t.companions.push_back(c);
    }
    const std::string lowerStem = asciiLower(parts.stem) + ".";
    // lower_bound on (lowerStem, "") requires files.all() to be sorted by lower-case name. The
    // loop then takes every entry beginning with the stem and a dot, such as "customer.x02" and
    // "customer.val".
    for (auto it = std::lower_bound(files.all().begin(), files.all().end(), std::make_pair(lowerStem, std::string()));
         it != files.all().end() && it->first.compare(0, lowerStem.size(), lowerStem) == 0; ++it) {
        const std::string &entry = it->second;
        const size_t dot = entry.find_last_of('.');
        // Skips names whose last dot is not right after the stem, such as CUSTOMER.OLD.VAL.
        if (dot + 1 != lowerStem.size())
            continue;
        const std::string ext = asciiLower(entry.substr(dot + 1));
        CompanionInfo c;
        c.file = entry;
        if (ext == "val")
            c.kind = "validity";
        else if (ext == "tv")
            c.kind = "view";
        else if (ext == "fam")
            c.kind = "family";
        else if (tables::paradox::isSecondaryIndexExtension(ext))
            c.kind = "secondary-index";
        else
            continue;
        // validity() may mark `c` damaged, so it runs before `c` is pushed.
        if (c.kind == "validity")
            validity(t, px, parts.folder + entry, c, files);
        if (c.kind == "secondary-index") {
            const tables::paradox::IndexHeader b = tables::paradox::readIndexHeader(parts.folder + entry);
            // Files whose extension starts with 'x' are matched against kSecondaryX and described.
            // All other secondary extensions are matched against kSecondaryY, and only their file
            // type is checked.
            const bool xFile = ext[0] == 'x';
            const auto oneOf = [&b](const auto &types) {
                return std::find(std::begin(types), std::end(types), b.fileType) != std::end(types);
            };
            const bool fits = xFile ? oneOf(tables::paradox::layout::kSecondaryX) : oneOf(tables::paradox::layout::kSecondaryY);
            if (!fits) {
                c.state = CompanionInfo::Damaged;
                c.note = findingText({Finding::NotSecondaryIndex, {}});
                addFinding(t, {Finding::SecondaryIndexDamaged, {entry}});
            } else if (xFile) {
                // A 'g' after the 'x' marks a composite index, passed as field 0. File types 5 and
                // 8 are the maintained ones whose entries get checked.
                describeSecondaryIndex(t, px, parts.folder + entry, entry, ext[1] == 'g' ? 0 : b.field,
                                       b.fileType == 5 || b.fileType == 8);
            }
        }
        t.companions.push_back(c);
    }
}

} // namespace tables::describe

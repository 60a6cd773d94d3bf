/*
 * Keeps a dBASE table's production .mdx index in step with the table. open decides whether an
 * index is needed at all, remakes it from the stored definitions when it is missing or will not
 * open, then verify checks every tag against the records and replaces the trees with ones rebuilt
 * from the records when anything disagrees. The constructor resolves each tag's expression once
 * into tagField_, which keyOf, verify and add rely on; a tag not on a single field (a negative
 * entry) is left as the file holds it. order and seek turn the index's 1-based record numbers into
 * 0-based ones.
 */
#include "productionindex.h"

#include "dbffile.h"
#include "error.h"
#include "file.h"
#include "indexkey.h"

#include <algorithm>

namespace tables {

namespace {

// One spec per stored definition, in their order; a definition whose fields name no single table
// field gets a null field pointer, and indexkey::tagFor makes the spec from the definition alone.
std::vector<MdxIndex::TagSpec> specsFor(const DbfFile &table, const std::vector<IndexDef> &defs)
{
    std::vector<MdxIndex::TagSpec> specs;
    for (const IndexDef &x : defs) {
        const int f = table.fieldIndex(x.fields);
        specs.push_back(indexkey::tagFor(x, f >= 0 ? &table.fields()[size_t(f)] : nullptr));
    }
    return specs;
}

} // namespace

std::unique_ptr<ProductionIndex> ProductionIndex::open(DbfFile &table, const std::vector<IndexDef> &defs,
                                                       bool writable, bool ordered)
{
    const std::string &path = table.path();
    // A table opened only to be read needs its index only for an index order; one opened for
    // writing keeps every tag of its production index up to date.
    if (!ordered && !(writable && table.productionIndexFlag()))
        return nullptr;
    const PathParts parts = splitPath(path);
    const std::string name = asciiUpper(parts.stem);
    std::string mdxPath = findCompanion(parts.folder, parts.stem, ".mdx");
    if (mdxPath.empty()) {
        if (!ordered)
            return nullptr; // the flag promises an index that is not there: read in record order
        // Without write access or stored definitions the index cannot be remade, so a read that
        // needs an index order fails, naming the expected NAME.MDX.
        if (!writable || defs.empty())
            throw Error("Файл «" + path + "»: не найден индекс " + name + ".MDX");
        // The index is derived from the table: make it again from the stored definitions.
        mdxPath = parts.folder + name + ".MDX";
        std::vector<uint8_t> img = MdxIndex::image(name, table.languageDriver(), specsFor(table, defs), {});
        File f(mdxPath, File::Create);
        MdxIndex::writeImage(f, img);
    }
    std::unique_ptr<ProductionIndex> index;
    try {
        index.reset(new ProductionIndex(table, mdxPath, writable));
    } catch (const Error &) {
        if (!writable || defs.empty())
            throw;
        // A damaged header: start from an empty index with the stored tags, then rebuild.
        std::vector<uint8_t> img = MdxIndex::image(name, table.languageDriver(), specsFor(table, defs), {});
        // ReadWrite, not Create: the file exists here, found or just made above, and the fresh
        // image is written into it.
        File f(mdxPath, File::ReadWrite);
        MdxIndex::writeImage(f, img);
        index.reset(new ProductionIndex(table, mdxPath, writable));
    }
    // verify runs on every opened index, read-only ones included; for those a rebuilt index
    // replaces the trees but is not flushed to the file.
    index->verify(writable);
    return index;
}

ProductionIndex::ProductionIndex(DbfFile &table, const std::string &path, bool writable)
    : table_(table), mdx_(path, writable)
{
    // Filled in tag order, so tagField_[t] is the table field of tag t, or negative when its
    // expression is not a plain field name.
    for (int t = 0; t < mdx_.tagCount(); ++t)
        tagField_.push_back(table_.fieldIndex(mdx_.tag(t).expression));
}

std::string ProductionIndex::keyOf(int tag, int64_t record) const
{
    const int field = tagField_.at(size_t(tag));
    // A tag with no single field gets its key made from an empty string.
    return indexkey::keyOf(mdx_.tag(tag), field >= 0 ? table_.rawField(record, field) : std::string());
}

// A tag is good only when it is on a plain field, its walk succeeds, it has one entry per record,
// every record number 1..n appears exactly once, each key equals the key made from its record, and
// keys ascend with equal keys in record-number order. Example: n = 3 with entries for records 1,
// 3, 3 fails at the second 3, already seen.
void ProductionIndex::verify(bool writable)
{
    const int64_t n = table_.recordCount();
    // A page count that is not the file's length is damage however whole the trees look.
    bool good = mdx_.pageCountProblem().empty();
    std::vector<std::vector<MdxIndex::Entry>> rebuilt;
    for (int t = 0; t < mdx_.tagCount(); ++t) {
        const MdxIndex::TagSpec &s = mdx_.tag(t);
        const bool bare = tagField_[size_t(t)] >= 0;
        std::vector<MdxIndex::Entry> entries;
        // A tag not on a plain field cannot be checked against the records; it starts not good but
        // does not, below, make the whole index bad.
        bool tagGood = bare;
        if (bare) {
            try {
                entries = mdx_.walk(t);
            } catch (const Error &) {
                tagGood = false;
            }
        }
        if (tagGood && int64_t(entries.size()) != n)
            tagGood = false;
        if (tagGood) {
            std::vector<char> seen(size_t(n), 0);
            for (size_t i = 0; i < entries.size() && tagGood; ++i) {
                uint32_t r = entries[i].second;
                // r is tested against 1..n before seen is indexed, so an out-of-range record
                // number fails the tag without reading outside the vector.
                if (r < 1 || r > n || seen[r - 1]) {
                    tagGood = false;
                    break;
                }
                seen[r - 1] = 1;
                if (MdxIndex::compareKeys(s.keyType, entries[i].first, keyOf(t, r - 1)) != 0)
                    tagGood = false;
                // Ordering: a key greater than the next, or equal keys with the larger record
                // first, fails the tag; ("A",2) then ("A",1) fails, ("A",1) then ("A",2) passes.
                if (i > 0) {
                    int c = MdxIndex::compareKeys(s.keyType, entries[i - 1].first, entries[i].first);
                    if (c > 0 || (c == 0 && entries[i - 1].second > r))
                        tagGood = false;
                }
            }
        }
        if (!tagGood && bare)
            good = false;
        // rebuilt gets one slot per tag in tag order whether or not that tag changes, because
        // replace takes the whole set.
        rebuilt.emplace_back();
        if (bare) {
            auto &e = rebuilt.back();
            e.reserve(size_t(n));
            // Entries are made in record order and stable_sort keeps that order among equal keys:
            // the same tie order the check above requires.
            for (int64_t r = 0; r < n; ++r)
                e.emplace_back(keyOf(t, r), uint32_t(r + 1));
            char kt = s.keyType;
            std::stable_sort(e.begin(), e.end(), [kt](const MdxIndex::Entry &a, const MdxIndex::Entry &b) {
                return MdxIndex::compareKeys(kt, a.first, b.first) < 0;
            });
        } else {
            // A tag not on a plain field keeps the entries the file has; when its walk fails it is
            // left empty.
            try {
                rebuilt.back() = mdx_.walk(t);
            } catch (const Error &) {
            }
        }
    }
    // Only a plain-field tag that disagrees, or a page count problem, leads to the rewrite.
    if (!good) {
        mdx_.replace(rebuilt);
        if (writable)
            mdx_.flush();
    }
}

std::vector<int64_t> ProductionIndex::order(int tag) const
{
    std::vector<int64_t> records;
    // A failing walk is not caught here and reaches the caller.
    for (const MdxIndex::Entry &e : mdx_.walk(tag))
        records.push_back(int64_t(e.second) - 1);
    return records;
}

std::vector<int64_t> ProductionIndex::seek(int tag, std::string_view text) const
{
    std::vector<int64_t> records;
    // The search text becomes key bytes the same way keyOf makes keys from records, so the search
    // compares like with like.
    for (uint32_t r : mdx_.seek(tag, indexkey::keyOf(mdx_.tag(tag), text)))
        records.push_back(int64_t(r) - 1);
    return records;
}

void ProductionIndex::add(int64_t record)
{
    // record is 0-based and stored 1-based; tags not on a plain field are not updated.
    for (int t = 0; t < mdx_.tagCount(); ++t)
        if (tagField_[size_t(t)] >= 0)
            mdx_.insert(t, keyOf(t, record), uint32_t(record + 1));
}

void ProductionIndex::clear()
{
    // Every tag gets an empty entry list and the result is written to the file at once.
    mdx_.replace(std::vector<std::vector<MdxIndex::Entry>>(size_t(mdx_.tagCount())));
    mdx_.flush();
}

} // namespace tables

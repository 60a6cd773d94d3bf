// The code page of a dBASE table's text, decided here once: what the reader decodes with, and
// the verdict the description of the table gives with its evidence.
#include "dbffile.h"

#include "bytes.h"
#include "codepage.h"
#include "dbffile_p.h"
#include "error.h"
#include "probe.h"

#include <algorithm>

namespace tables {

using dbftext::trimRight;

namespace {

constexpr int64_t kSampleRecords = 64; // records whose text judges the code page

bool allAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

int DbfFile::markedCodePage(const std::string &cpgText) const
{
    int cp = level7_ ? codepage::fromDriverName(driverName_) : 0;
    if (cp == 0)
        cp = codepage::fromLanguageDriver(ldid_);
    if (cp == 0 && !cpgText.empty())
        cp = codepage::fromCpgText(cpgText);
    return cp;
}

int DbfFile::codePage() const
{
    if (codePage_ >= 0)
        return codePage_;
    int cp = markedCodePage({});
    if (cp == 0) {
        // No mark in the header: a .cpg file beside the table (GDAL, ArcGIS), in any letter
        // case, as the table's other companion files are found.
        const PathParts parts = splitPath(file_.path());
        const std::string cpg = FolderFiles(parts.folder).find(parts.stem + ".cpg");
        if (!cpg.empty())
            cp = codepage::fromCpgText(cpgFileText(cpg));
    }
    if (cp == 0) {
        // Then the text itself: UTF-8, DOS or Windows Cyrillic, else the user's locale.
        std::string sample;
        for (const FieldDef &f : fields_)
            sample += f.name + ' ';
        cp = codepage::guessFromText(sample + textSample());
        if (cp == 0)
            cp = codepage::localeDefault();
    }
    codePage_ = cp;
    return cp;
}

std::string DbfFile::textSample() const
{
    std::string sample;
    try {
        const int64_t n = std::min<int64_t>(count_, kSampleRecords);
        for (int64_t r = 0; r < n; ++r) {
            const uint8_t *record = nullptr;
            for (size_t i = 0; i < fields_.size(); ++i) {
                const FieldDef &f = fields_[i];
                if ((f.nativeType != 'C' && f.nativeType != 'V') || f.binary)
                    continue;
                if (!record)
                    record = recordPtr(r);
                std::string_view text(reinterpret_cast<const char *>(record + f.offset), size_t(f.width));
                // A V value shorter than its width keeps its length in its last byte.
                if (f.nativeType == 'V' && nullFlag(record, f.varLengthBit) && !text.empty())
                    text = text.substr(0, std::min<size_t>(uint8_t(text.back()), text.size() - 1));
                sample.append(trimRight(text)).push_back(' ');
            }
        }
    } catch (const Error &) {
        // A record area that cannot be read: judge by what was read.
    }
    return sample;
}

std::string DbfFile::cpgFileText(const std::string &path)
{
    const std::vector<uint8_t> b = Probe(path).read(63);
    std::string text(b.begin(), b.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

CodePageVerdict DbfFile::codePageVerdict(int forced, const std::string &cpgText) const
{
    // The reader's choice is asked for only where there is text outside ASCII for it to decide
    // (a table of ASCII text reads the same in any of them); else the marks are gone through
    // again with the .cpg text the caller found.
    CodePageVerdict cp;
    std::string sample;
    for (const FieldDef &d : fields_)
        sample += d.name + ' ';
    const std::string rawSample = textSample();
    const bool ascii = allAscii(sample) && allAscii(rawSample);
    if (!ascii || forced > 0) {
        cp.codePage = codePage();
    } else {
        cp.codePage = markedCodePage(cpgText);
        if (cp.codePage == 0)
            cp.codePage = codepage::localeDefault();
    }
    sample += codepage::toUtf8(rawSample, cp.codePage);
    judgeLetters(cp, sample);
    if (forced > 0) {
        cp.source = CodePageVerdict::User;
    } else if (level7_ && codepage::fromDriverName(driverName_) != 0) {
        cp.source = CodePageVerdict::Header;
        cp.mark = driverName_;
    } else if (codepage::fromLanguageDriver(ldid_) != 0) {
        cp.source = CodePageVerdict::Header;
        cp.mark = bytes::hexByte(ldid_);
    } else if (!cpgText.empty() && codepage::fromCpgText(cpgText) != 0) {
        cp.source = CodePageVerdict::CpgFile;
        cp.mark = cpgText;
    } else if (codepage::guessCyrillic(rawSample) != 0 || cp.lettersChecked > 0) {
        cp.source = codepage::guessCyrillic(rawSample) != 0 || cp.codePage != codepage::localeDefault()
                        ? CodePageVerdict::Text : CodePageVerdict::Locale;
    } else {
        cp.source = CodePageVerdict::Locale;
    }
    return cp;
}

} // namespace tables

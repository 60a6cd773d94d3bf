#pragma once
// What a reader decided about the code page of a table's text, with its evidence: what said so,
// and how well the text reads in it.
#include <string>

namespace tables {

struct CodePageVerdict {
    enum Source { Header, CpgFile, Text, User, Locale };
    int codePage = 0;            // 866, 1251, 20866 (KOI8-R), 65001 (UTF-8) ...
    Source source = Locale;
    std::string mark;            // what said so: "0x65", "DB866RU0", the .cpg text; empty else
    // Of the characters outside ASCII in the field names and the first records' text, how many
    // read as letters in this code page. checked = 0 when the text is all ASCII.
    int lettersChecked = 0;
    int lettersFit = 0;
};

// Counts the characters of `decoded` (UTF-8) outside ASCII into v.lettersChecked, and those
// among them that are letters of the alphabets our tables are written in into v.lettersFit.
void judgeLetters(CodePageVerdict &v, const std::string &decoded);

} // namespace tables

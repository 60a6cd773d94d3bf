#pragma once
// The escaping of text in the structure formats. Each writes UTF-8: every byte of the text that
// is not valid UTF-8 (a file name in another encoding) becomes U+FFFD.
#include <string>
#include <string_view>

namespace exporter {

// A JSON string, quoted: quote, backslash and control characters escaped.
void putJson(std::string &out, std::string_view s);
// HTML text: & < > and " as entities.
void putHtml(std::string &out, std::string_view s);
std::string html(std::string_view s);
// A Markdown table cell or line: < > & as entities, line ends as blanks, and the characters
// Markdown would read as markup with a backslash.
std::string md(std::string_view s);
// The text with nothing escaped (for CSV): only bytes that are not UTF-8 replaced.
std::string validUtf8(std::string_view s);

} // namespace exporter

#include "export/escape.h"

#include "tables/codepage.h"

namespace exporter {

namespace {

// The length of the UTF-8 sequence at s[i] (0: not one), as the Markdown and CSV writers have
// always taken it: like tables::codepage::utf8Length, but with any lead byte F0 to F7 of a
// four-byte form.
size_t looseUtf8Length(std::string_view s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0xF5 || c > 0xF7)
        return tables::codepage::utf8Length(s, i);
    if (i + 4 > s.size())
        return 0;
    for (size_t k = 1; k < 4; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return 4;
}

// Appends `s` with each byte `escape` names replaced by its text (nullptr: kept), and every byte
// that is not valid UTF-8 (by `lengthOf`) by U+FFFD. Runs of plain bytes are copied at once.
template <class Escape>
void putEscaped(std::string &out, std::string_view s, Escape escape,
                size_t (*lengthOf)(std::string_view, size_t) = tables::codepage::utf8Length)
{
    size_t run = 0, i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            const char *e = escape(c);
            if (!e) {
                ++i;
                continue;
            }
            out.append(s.data() + run, i - run);
            out += e;
            run = ++i;
            continue;
        }
        const size_t n = lengthOf(s, i);
        if (n) {
            i += n;
            continue;
        }
        out.append(s.data() + run, i - run);
        out += "\xEF\xBF\xBD";
        run = ++i;
    }
    out.append(s.data() + run, i - run);
}

} // namespace

void putJson(std::string &out, std::string_view s)
{
    static const char *const control[32] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    out += '"';
    putEscaped(out, s, [](unsigned char c) -> const char * {
        if (c < 0x20)
            return control[c];
        return c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == 0x7F ? "\\u007f" : nullptr;
    });
    out += '"';
}

void putHtml(std::string &out, std::string_view s)
{
    putEscaped(out, s, [](unsigned char c) -> const char * {
        return c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : nullptr;
    });
}

std::string html(std::string_view s)
{
    std::string out;
    putHtml(out, s);
    return out;
}

std::string md(std::string_view s)
{
    std::string out;
    putEscaped(out, s, [](unsigned char c) -> const char * {
        switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '\n': case '\r': return " ";
        case '\\': return "\\\\";
        case '`': return "\\`";
        case '*': return "\\*";
        case '_': return "\\_";
        case '[': return "\\[";
        case ']': return "\\]";
        case '|': return "\\|";
        case '#': return "\\#";
        case '~': return "\\~";
        default: return nullptr;
        }
    }, looseUtf8Length);
    return out;
}

std::string validUtf8(std::string_view s)
{
    std::string out;
    putEscaped(out, s, [](unsigned char) -> const char * { return nullptr; }, looseUtf8Length);
    return out;
}

} // namespace exporter

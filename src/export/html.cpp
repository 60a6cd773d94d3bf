// The structure as an HTML page: a contents list, then a section per table with its facts, its
// findings and the tables of its fields, index tags and companion files.
#include "export/columns.h"
#include "export/escape.h"
#include "export/writer.h"

namespace exporter {

namespace {

using tables::TableInfo;

// The page's style sheet, put inline by head() so the page needs no other file. It defines the
// classes the markup uses: facts, fields, n, error, findings and muted. Its print rules keep a
// table row on one page and keep a heading from ending a page.
const char *kStyle = R"(body{font-family:"Liberation Sans",Arial,"DejaVu Sans",sans-serif;font-size:10pt;margin:1.5em;color:#000}
h1{font-size:16pt}h2{font-size:13pt;margin:0 0 .4em}h3{font-size:11pt;margin:.8em 0 .3em}
section{border:1px solid #000;padding:.6em .8em;margin:0 0 1.2em}
table{border-collapse:collapse;margin:.2em 0}th,td{border:1px solid #999;padding:.15em .4em;text-align:left;vertical-align:top}
table.facts th{font-weight:normal;background:#f2f2f2;white-space:nowrap}table.facts td,h2,nav li{overflow-wrap:anywhere}
table.fields th{background:#f2f2f2}td.n{text-align:right}
.error{color:#a00;font-weight:bold}ul.findings li{color:#a00}.muted{color:#666}
nav ol{columns:2;column-gap:2em}
@media print{body{margin:0}section{break-inside:auto}h2,h3{break-after:avoid}tr{break-inside:avoid}a{color:#000;text-decoration:none}}
)";

// A table of `items` under the heading `title`, with the columns shown to people.
template <class T>
void putList(std::string &s, const char *title, const std::vector<Column<T>> &columns, const std::vector<T> &items)
{
    // The heading row takes every column that has a heading. forEachShown uses the same test, so
    // the header and each row have the same number of cells.
    s += std::string("<h3>") + title + "</h3>\n<table class=\"fields\">\n<thead><tr>";
    for (const Column<T> &c : columns)
        if (c.heading)
            s += "<th>" + html(c.heading) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    std::string text;
    for (const T &item : items) {
        s += "<tr>";
        // An absent group still fills each of its columns so the row keeps its width. With three
        // shown columns in an absent group the row gets "—", then two empty cells.
        forEachShown(columns, item, [&](const Column<T> &column, const Cell &cell, bool dash) {
            if (cell.kind == Cell::Absent) {
                s += dash ? "<td class=\"muted\">—</td>" : "<td></td>";
                return;
            }
            // An alert overrides right alignment: an alerted number gets class error, not n.
            s += cell.alert ? "<td class=\"error\">" : column.right ? "<td class=\"n\">" : "<td>";
            // The buffer is reused across cells, so it must be cleared first, because putText
            // appends.
            text.clear();
            putText(text, cell);
            putHtml(s, text);
            s += "</td>";
        });
        s += "</tr>\n";
    }
    s += "</tbody>\n</table>\n";
}

class Html : public Writer {
public:
    // The contents list opened here stays open while contentsLine adds its items. middle() closes
    // it.
    std::string head() const override
    {
        return std::string("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Описание таблиц</title>\n"
                           "<style>\n") +
               kStyle + "</style>\n</head>\n<body>\n<h1>Описание таблиц</h1>\n<nav>\n<h2>Содержание</h2>\n<ol>\n";
    }

    // The link #t<position> must match the id that section() gives the same table. A table with an
    // error shows only the error mark, and its findings count is left out.
    void contentsLine(std::string &s, const TableInfo &t, size_t position) const override
    {
        s += "<li><a href=\"#t" + std::to_string(position) + "\">" + html(t.name) + "</a> <span class=\"muted\">" +
             html(t.folder) + "</span>" + (t.error.empty() ? "" : " <span class=\"error\">ошибка</span>") +
             (t.error.empty() && !t.findings.empty()
                  ? " <span class=\"error\">замечания: " + std::to_string(t.findings.size()) + "</span>"
                  : "") +
             "</li>\n";
    }

    void section(std::string &s, const TableInfo &t, size_t position) const override
    {
        // The id is built from the same position that Text::add passes to contentsLine, so the
        // contents link reaches this section.
        s += "<section id=\"t" + std::to_string(position) + "\">\n<h2>" + html(numberOrDash(t)) + ". " + html(t.name) +
             " <span class=\"muted\">" + html(t.folder) + "</span></h2>\n";
        s += "<table class=\"facts\">\n";
        // Only the fact whose label is exactly "Ошибка" is coloured as an error. If facts()
        // changes that label, the highlight is lost.
        for (const auto &[label, value] : facts(t))
            s += "<tr><th>" + html(label) + "</th><td" + (label == "Ошибка" ? " class=\"error\"" : "") + ">" +
                 html(value) + "</td></tr>\n";
        s += "</table>\n";
        if (!t.findings.empty()) {
            s += "<h3>Замечания</h3>\n<ul class=\"findings\">\n";
            for (const std::string &f : t.findings)
                s += "<li>" + html(f) + "</li>\n";
            s += "</ul>\n";
        }
        // The lists follow in the order fields, lookups and integrity, index tags, companions. Any
        // list without items gets no heading.
        forEachList(
            t, [&s](const char *title, const auto &columns, const auto &items) { putList(s, title, columns, items); },
            [&s](const char *title, const std::vector<std::string> &lines) {
                s += std::string("<h3>") + title + "</h3>\n<ul>\n";
                for (const std::string &line : lines)
                    s += "<li>" + html(line) + "</li>\n";
                s += "</ul>\n";
            });
        s += "</section>\n";
    }

    // Closes the contents list and nav. With no tables it adds a note in its place.
    std::string_view middle(size_t count) const override
    {
        return count ? "</ol>\n</nav>\n" : "</ol>\n</nav>\n<p class=\"muted\">Таблиц нет.</p>\n";
    }

    // Each table adds only list items to the shared buffer. linksPart() wraps them once all tables
    // are in.
    void gatherLinks(std::string &s, const TableInfo &t) const override
    {
        for (const std::string &line : linkLines(t))
            s += "<li>" + html(line) + "</li>\n";
    }

    // If no table has a link, the links section is left out entirely.
    std::string linksPart(std::string_view gathered) const override
    {
        if (gathered.empty())
            return {};
        return "<section id=\"links\">\n<h2>Связи между таблицами</h2>\n<ul>\n" + std::string(gathered) +
               "</ul>\n</section>\n";
    }

    // Closes the page whatever the count, because head() opened body and html even with no tables.
    std::string_view tail(size_t) const override { return "</body>\n</html>\n"; }
};

} // namespace

// The factory that text.cpp's writerFor calls for Format::Html.
std::unique_ptr<Writer> htmlWriter() { return std::make_unique<Html>(); }

} // namespace exporter

// The structure as Markdown: a numbered contents list, then a part per table with its facts, its
// findings and the tables of its fields, index tags and companion files.
#include "export/columns.h"
#include "export/escape.h"
#include "export/writer.h"

namespace exporter {

namespace {

using tables::TableInfo;

// A table of `items` under the heading `title`, with the columns shown to people.
template <class T>
void putList(std::string &s, const char *title, const std::vector<Column<T>> &columns, const std::vector<T> &items)
{
    // The heading row and the alignment rule row are built side by side, so they always have the
    // same number of columns.
    s += std::string("\n### ") + title + "\n\n|";
    std::string rule = "|";
    for (const Column<T> &c : columns) {
        if (c.heading) {
            s += " " + md(c.heading) + " |";
            // "---:" aligns number columns to the right; all other columns use the default "---".
            rule += c.right ? "---:|" : "---|";
        }
    }
    s += "\n" + rule + "\n";
    std::string text;
    for (const T &item : items) {
        s += "|";
        // The dash goes only in the first shown column of an absent group. Every other cell goes
        // through putText, and all cells pass through md().
        forEachShown(columns, item, [&](const Column<T> &, const Cell &cell, bool dash) {
            text.clear();
            if (dash)
                text = "—";
            else
                putText(text, cell);
            // md() turns line ends into blanks and escapes "|", so no value can end the row or
            // split a cell.
            s += " " + md(text) + " |";
        });
        s += "\n";
    }
}

class Markdown : public Writer {
public:
    std::string head() const override { return "# Описание таблиц\n\n## Содержание\n\n"; }

    // The item number and the link #t<position> both come from the position Text::add gives. The
    // same position names the anchor in section().
    void contentsLine(std::string &s, const TableInfo &t, size_t position) const override
    {
        // As in HTML, an error mark replaces the findings count.
        s += std::to_string(position) + ". [" + md(t.name) + "](#t" + std::to_string(position) + ") — " + md(t.folder) +
             (t.error.empty() ? "" : " (ошибка)") +
             (t.error.empty() && !t.findings.empty() ? " (замечания: " + std::to_string(t.findings.size()) + ")" : "") +
             "\n";
    }

    void section(std::string &s, const TableInfo &t, size_t position) const override
    {
        // This raw anchor is the target of the contents link #t<position>.
        s += "<a id=\"t" + std::to_string(position) + "\"></a>\n\n## " + md(numberOrDash(t)) + ". " + md(t.name) + "\n\n";
        // The table's facts form a two-column table of labels and values.
        s += "| Свойство | Значение |\n|---|---|\n";
        for (const auto &[label, value] : facts(t))
            s += "| " + md(label) + " | " + md(value) + " |\n";
        if (!t.findings.empty()) {
            s += "\n### Замечания\n\n";
            for (const std::string &f : t.findings)
                s += "- " + md(f) + "\n";
        }
        forEachList(
            t, [&s](const char *title, const auto &columns, const auto &items) { putList(s, title, columns, items); },
            [&s](const char *title, const std::vector<std::string> &lines) {
                // Lookup and integrity lines come as a bullet list instead of a table.
                s += std::string("\n### ") + title + "\n\n";
                for (const std::string &line : lines)
                    s += "- " + md(line) + "\n";
            });
        // The closing blank line keeps the next section's anchor apart from this section's last
        // table.
        s += "\n";
    }

    // Ends the contents list with a blank line, or, when there are no tables, puts a note in its
    // place.
    std::string_view middle(size_t count) const override { return count ? "\n" : "Таблиц нет.\n\n"; }

    void gatherLinks(std::string &s, const TableInfo &t) const override
    {
        for (const std::string &line : linkLines(t))
            s += "- " + md(line) + "\n";
    }

    // With no links gathered, the part is left out, heading included.
    std::string linksPart(std::string_view gathered) const override
    {
        return gathered.empty() ? std::string() : "## Связи между таблицами\n\n" + std::string(gathered) + "\n";
    }
};

} // namespace

std::unique_ptr<Writer> markdownWriter() { return std::make_unique<Markdown>(); }

} // namespace exporter

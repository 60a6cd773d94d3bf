#pragma once
// The catalogue report QuickRep1 over the catalogue tables, as Do it previews it and zorvik --pdf
// writes it (built as zorvik_report_tables).
#include "report/layout.h"
#include "report/report.h"
#include "report/tabledataset.h"

#include <QDateTime>
#include <QLocale>

namespace report {

class CataloguePages {
public:
    // The tables are the catalogue's MainData and TablesData, linked; they must outlive the report.
    CataloguePages(tables::Table &MainData, tables::Table &TablesData);
    CataloguePages(const CataloguePages &) = delete;
    CataloguePages &operator=(const CataloguePages &) = delete;

    // QuickRep1 laid out over the catalogue as it stands, with `printed` as the date and time of
    // printing, written as `locale` writes them.
    Layout layOut(const QDateTime &printed, const QLocale &locale) const;

    TableDataSet MainDataSet;
    TableDataSet TablesDataSet;
    Report QuickRep1;
};

} // namespace report

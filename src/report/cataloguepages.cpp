/*
 * Holds the two catalogue data sets and the report built over them, and lays that report out on
 * demand.
 */
#include "report/cataloguepages.h"

#include "report/cataloguereport.h"
#include "report/layoutbuilder.h"

namespace report {

// Members initialise in declaration order, so both data sets exist before catalogueReport stores
// their addresses in the report.
CataloguePages::CataloguePages(tables::Table &MainData, tables::Table &TablesData)
    : MainDataSet(MainData), TablesDataSet(TablesData), QuickRep1(catalogueReport(MainDataSet, TablesDataSet))
{
}

Layout CataloguePages::layOut(const QDateTime &printed, const QLocale &locale) const
{
    return report::layOut(QuickRep1, printed, locale);
}

} // namespace report

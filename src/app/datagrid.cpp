/*
 * Sets up a table view for records. RowIndicator replaces the vertical header with a narrow column
 * that draws a triangle beside the current row. fitColumns sizes each column from its field's
 * display width and its title. makeDataGrid needs the grid to have its model and selection model
 * already, because the indicator's constructor connects to both.
 */
#include "app/datagrid.h"

#include "selection/tablemodel.h"
#include "selection/valueformatter.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace app {

RowIndicator::RowIndicator(QTableView *grid)
    : QHeaderView(Qt::Vertical, grid), grid_(grid)
{
    // The grid takes ownership of the header.
    grid->setVerticalHeader(this);
    setSectionsClickable(false);
    setHighlightSections(false);
    // The marked row depends on the current row and on the row count, so either change repaints
    // the whole column.
    auto repaint = [this] { viewport()->update(); };
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, repaint);
    connect(grid->model(), &QAbstractItemModel::modelReset, this, repaint);
}

int RowIndicator::markedRow() const
{
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid())
        return current.row();
    // With no current cell the triangle points at row 0 if there are rows, and at no row (-1) when
    // the model is empty or missing.
    return grid_->model() && grid_->model()->rowCount() > 0 ? 0 : -1;
}

QSize RowIndicator::sizeHint() const
{
    return {Width, QHeaderView::sizeHint().height()};
}

void RowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The section's face without its text.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // Every section is drawn as a middle section, whatever its place.
    option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    if (logicalIndex != markedRow())
        return;
    // A small black triangle pointing at the row.
    const QPointF centre = QRectF(rect).center();
    // The size comes from a quarter of the shorter side: in a 20×24 section half is 5, so the
    // marker is 10 px tall and 7 px wide (from -3 to +4 about the centre).
    const double half = std::min(rect.width(), rect.height()) / 4.0;
    const QPolygonF marker{{centre.x() - half * 0.6, centre.y() - half}, {centre.x() + half * 0.8, centre.y()},
                           {centre.x() - half * 0.6, centre.y() + half}};
    // save and restore keep the brush, pen and antialiasing from carrying over into the next
    // section's painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    painter->drawPolygon(marker);
    painter->restore();
}

void makeDataGrid(QTableView &grid)
{
    // The grid is the parent, so the indicator is not deleted here.
    auto *indicator = new RowIndicator(&grid);
    indicator->setFixedWidth(RowIndicator::Width);
    grid.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void fitColumns(QTableView &grid, const selection::TableModel &model)
{
    const QFontMetrics cells(grid.font());
    const QFontMetrics titles(grid.horizontalHeader()->font());
    // Room a cell and a title take beside their text.
    const int cellMargin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
    const int titleMargin = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid.horizontalHeader());
    // No column is made wider than the visible area, and the limit is at least 1 pixel even before
    // the grid has been laid out.
    const int widest = std::max(1, grid.width() - 2 * grid.frameWidth() - grid.verticalHeader()->width());
    for (int column = 0; column < model.columnCount(); ++column) {
        const tables::FieldDef *field = model.field(column);
        int data = 0;
        // A column with no field is sized by its title alone.
        if (field) {
            // displayWidth characters of '0', widened to the widest of the field's fixed texts: a
            // width of 8 with a 7 px '0' gives 56 px before the margin.
            data = selection::displayWidth(*field) * cells.horizontalAdvance(QLatin1Char('0'));
            for (const QString &text : selection::fixedTexts(*field))
                data = std::max(data, cells.horizontalAdvance(text));
            data += cellMargin;
        }
        const int title = titles.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString()) + titleMargin;
        // The larger of data and title, capped at widest.
        grid.setColumnWidth(column, std::min(std::max(data, title), widest));
    }
}

} // namespace app

#pragma once

#include "QueryModel.h"

#include <QTableView>
#include <QVector>

namespace korvane {

// A read-only grid over a data source: column titles, a row indicator, grid lines, whole-row
// selection. Its selected row and the query's current row follow each other, as in a data-aware
// grid; a mouse click on a cell is reported separately through cellClicked.
class TDataGrid : public QTableView {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
        int width = 0; // 0: the grid's default width
    };

    TDataGrid(TQueryModel* dataSource, QWidget* parent = nullptr);

    TQueryModel* dataSource() const { return FDataSource; }
    void setColumns(const QVector<Column>& columns);
    const QVector<Column>& columns() const { return FColumns; }
    // The text shown in a cell.
    QString cellText(int row, int column) const;

signals:
    // A mouse click on a cell; the clicked row is already the query's current row.
    void cellClicked(int row, int column);

private:
    void followCurrentRow();
    void applyWidths();

    TQueryModel* FDataSource;
    QVector<Column> FColumns;
};

} // namespace korvane

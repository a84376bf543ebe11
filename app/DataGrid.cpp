#include "DataGrid.h"

#include "Query.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace korvane {

TDataGrid::TDataGrid(TQueryModel* dataSource, QWidget* parent)
    : QTableView(parent), FDataSource(dataSource) {
    setModel(dataSource);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setVisible(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(dataSource->query(), &TQuery::stateChanged, this, &TDataGrid::followCurrentRow);
    connect(dataSource, &QAbstractItemModel::modelReset, this, &TDataGrid::applyWidths);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && FDataSource->query())
                    FDataSource->query()->setRecNo(current.row());
            });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        FDataSource->query()->setRecNo(index.row());
        emit cellClicked(index.row(), index.column());
    });
}

void TDataGrid::setColumns(const QVector<Column>& columns) {
    FColumns = columns;
    QVector<TQueryModel::Column> modelColumns;
    for (const Column& column : columns)
        modelColumns.append({column.field, column.caption});
    FDataSource->setColumns(modelColumns);
    applyWidths();
}

void TDataGrid::applyWidths() {
    for (int i = 0; i < FColumns.size(); ++i) {
        const int width =
            FColumns[i].width > 0 ? FColumns[i].width : horizontalHeader()->defaultSectionSize();
        horizontalHeader()->resizeSection(i, width);
    }
    followCurrentRow();
}

void TDataGrid::followCurrentRow() {
    TQuery* query = FDataSource->query();
    if (!query || !query->isOpen() || query->eof() || query->recNo() >= model()->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == query->recNo())
        return;
    const int column = current.isValid() ? current.column() : 0;
    selectionModel()->setCurrentIndex(model()->index(query->recNo(), column),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
}

QString TDataGrid::cellText(int row, int column) const {
    return model()->data(model()->index(row, column)).toString();
}

} // namespace korvane

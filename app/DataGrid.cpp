#include "DataGrid.h"

#include "Query.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>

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
    // Reloading the data source resets the header; the column widths, the operator's included,
    // stay as they were.
    connect(dataSource, &QAbstractItemModel::modelAboutToBeReset, this, &TDataGrid::keepWidths);
    connect(dataSource, &QAbstractItemModel::modelReset, this, &TDataGrid::applyWidths);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDataGrid::currentRowChanged);
    // A click on the row that is current already chooses it again; a click that moves the
    // current row has chosen it on the press.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() != FRowAtPress)
            return;
        FDataSource->query()->setRecNo(index.row());
        emit rowChosen(index.row());
    });
}

void TDataGrid::mousePressEvent(QMouseEvent* event) {
    FRowAtPress = currentIndex().row();
    QTableView::mousePressEvent(event);
}

QModelIndex TDataGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction != MoveHome && cursorAction != MoveEnd)
        return QTableView::moveCursor(cursorAction, modifiers);
    const int rows = model()->rowCount();
    if (rows == 0)
        return QModelIndex();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(cursorAction == MoveHome ? 0 : rows - 1, column);
}

void TDataGrid::currentRowChanged(const QModelIndex& current) {
    TQuery* query = FDataSource->query();
    if (!current.isValid() || !query)
        return;
    query->setRecNo(current.row());
    if (!FFollowing)
        emit rowChosen(current.row());
}

void TDataGrid::setColumns(const QVector<Column>& columns) {
    FColumns = columns;
    QVector<TQueryModel::Column> modelColumns;
    for (const Column& column : columns)
        modelColumns.append({column.field, column.caption, column.dateFormat});
    FDataSource->setColumns(modelColumns);
    FWidths.clear();
    for (const Column& column : columns)
        FWidths.append(column.width > 0 ? column.width : horizontalHeader()->defaultSectionSize());
    applyWidths();
}

void TDataGrid::keepWidths() {
    if (horizontalHeader()->count() != FWidths.size())
        return;
    for (int i = 0; i < FWidths.size(); ++i)
        FWidths[i] = horizontalHeader()->sectionSize(i);
}

void TDataGrid::applyWidths() {
    for (int i = 0; i < FWidths.size() && i < horizontalHeader()->count(); ++i)
        horizontalHeader()->resizeSection(i, FWidths[i]);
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
    const QScopedValueRollback following(FFollowing, true);
    selectionModel()->setCurrentIndex(model()->index(query->recNo(), column),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
}

QString TDataGrid::cellText(int row, int column) const {
    return model()->data(model()->index(row, column)).toString();
}

} // namespace korvane

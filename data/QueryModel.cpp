/*
 * Feeds a query's rows to table views, keeping only the row count and field names while cell
 * values are read from the query on demand. The query's state signal leads to followQuery, which
 * refreshes those two inside a model reset. Chosen columns, once set, replace the query's fields
 * in column lookup, counts and captions.
 */
#include "QueryModel.h"

#include "Query.h"

#include <QDate>
#include <QLocale>

namespace korvane {

TQueryModel::TQueryModel(TQuery* query, QObject* parent)
    : QAbstractTableModel(parent), FQuery(query) {
    connect(query, &TQuery::stateChanged, this, &TQueryModel::followQuery);
    // A query opened before this point gives no signal now, so its rows are picked up here.
    followQuery();
}

void TQueryModel::followQuery() {
    // A closed query counts as no rows and no fields. With no rows the shortcut below is not
    // taken, so the model is reset each time.
    const int rows = FQuery && FQuery->isOpen() ? FQuery->recordCount() : 0;
    const QStringList fields = FQuery && FQuery->isOpen() ? FQuery->fieldNames() : QStringList();
    // Moving the current row changes nothing that the grid shows.
    if (rows == FRows && fields == FFields && rows > 0)
        return;
    beginResetModel();
    FRows = rows;
    FFields = fields;
    endResetModel();
}

void TQueryModel::setColumns(const QVector<Column>& columns) {
    beginResetModel();
    FColumns = columns;
    endResetModel();
}

QString TQueryModel::fieldOf(int column) const {
    if (!FColumns.isEmpty())
        return column >= 0 && column < FColumns.size() ? FColumns[column].field : QString();
    return column >= 0 && column < FFields.size() ? FFields[column] : QString();
}

int TQueryModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : FRows;
}

int TQueryModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return FColumns.isEmpty() ? FFields.size() : FColumns.size();
}

QVariant TQueryModel::data(const QModelIndex& index, int role) const {
    // FQuery turns null when the query is destroyed while FRows keeps its last count, so both are
    // tested.
    if (!index.isValid() || !FQuery || index.row() >= FRows || role != Qt::DisplayRole)
        return QVariant();
    const int field = FQuery->fieldIndex(fieldOf(index.column()));
    const QVariant value = FQuery->value(index.row(), field);
    // Without chosen columns the size test fails first, so an empty FColumns is not indexed.
    if (index.column() < FColumns.size() && !FColumns[index.column()].dateFormat.isEmpty()) {
        // The embedded engine gives dates as ISO text, the server as dates.
        const QDate date = variantToDate(value);
        if (date.isValid())
            return date.toString(FColumns[index.column()].dateFormat);
    }
    // Fractions as the operator writes them, with the decimal comma under a Russian locale.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return TQuery::displayText(value).replace(QLatin1Char('.'), QLocale().decimalPoint());
    return TQuery::displayText(value);
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!FColumns.isEmpty())
        return section < FColumns.size() ? FColumns[section].caption : QVariant();
    return section < FFields.size() ? FFields[section] : QVariant();
}

} // namespace korvane

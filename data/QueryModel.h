#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace korvane {

class TQuery;

// Read-only table model over a query (a data source of the grids). It follows the query: opening,
// closing and reopening reset the model. Columns are the query's fields, or the chosen ones.
class TQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
        QString dateFormat; // when set, the field's dates are shown in this format
    };

    explicit TQueryModel(TQuery* query, QObject* parent = nullptr);

    TQuery* query() const { return FQuery; }
    void setColumns(const QVector<Column>& columns);
    // The field shown in a model column.
    QString fieldOf(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void followQuery();

    QPointer<TQuery> FQuery;
    QVector<Column> FColumns;
    int FRows = 0;
    QStringList FFields;
};

} // namespace korvane

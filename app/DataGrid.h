#pragma once

#include <utility>

#include "GridCaptions.h"
#include "QueryModel.h"

#include <QTableView>
#include <QVector>

namespace korvane {

// A read-only grid over a data source: column titles, a row indicator, grid lines, whole-row
// selection. Its selected row and the query's current row follow each other, as in a data-aware
// grid. The operator choosing a row, however (a click, the arrow keys, Page Up/Down, Home/End), is
// reported through rowChosen; the grid following its query is not.
// A column is at least its given width and grows to show its caption and, up to a limit, its
// cells whole (those shown and a bounded sample of the first rows); it never shrinks as the data
// source reloads, and a width the operator gave it stays. A caption or cell that is still cut shows
// its whole text as a tooltip.
class TDataGrid : public QTableView {
    Q_OBJECT
public:
    struct Column {
        Column(QString AField, QString ACaption, int AWidth = 0, QString ADateFormat = {})
            : field(std::move(AField)), caption(std::move(ACaption)), width(AWidth),
              dateFormat(std::move(ADateFormat)) {}
        QString field;
        QString caption;
        int width = 0;      // the least width; 0: the grid's default width
        QString dateFormat; // when set, the field's dates are shown in this format
    };

    TDataGrid(TQueryModel* dataSource, QWidget* parent = nullptr);

    // The columns of the fields named, in that order, with their least widths and the captions
    // the data layer gives them.
    static QVector<Column> Captioned(const TGridCaptions& captions,
                                     std::initializer_list<std::pair<const char*, int>> widths);

    TQueryModel* dataSource() const { return FDataSource; }
    void setColumns(const QVector<Column>& columns);
    const QVector<Column>& columns() const { return FColumns; }
    // The text shown in a cell.
    QString cellText(int row, int column) const;
    // The whole caption when the column is too narrow to show it, otherwise empty.
    QString captionToolTip(int column) const;
    // The whole text of a cell when its column is too narrow to show it, otherwise empty.
    QString cellToolTip(const QModelIndex& index) const;

    // The height that shows the column titles and the given number of rows whole, with room for
    // a horizontal scroll bar.
    int heightForRows(int rows) const;
    // The widest a column grows to show its cells.
    static constexpr int MaxFittedWidth = 320;
    // A column fits the rows shown and this many more around them, not every row: measuring
    // the texts of an order's thousands of rows would hold up every click on the order.
    static constexpr int FittedSampleRows = 200;
    // A caption counts in a column's width up to this; a longer one is cut, with its tooltip.
    static constexpr int MaxCaptionFittedWidth = 48;
    // The least width of a column given none.
    static constexpr int DefaultColumnWidth = 44;
    // The operator may narrow a column down to this.
    static constexpr int MinimumColumnWidth = 16;

signals:
    // The operator made a row current, or clicked the current row again; the row is already the
    // query's current row.
    void rowChosen(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Home and End go to the first and last row, as in a list of records; the column stays.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void followCurrentRow();
    void currentRowChanged(const QModelIndex& current);
    void applyWidths();
    void keepWidths();
    int fittedWidth(int column) const;

    QVector<int> FWidths;       // the widths shown, kept while the data source reloads
    QVector<int> FApplied;      // the widths last given by the grid itself
    QVector<bool> FOperatorSet; // the operator resized the column: its width is left alone
    bool FFollowing = false;    // the current row is being set from the query
    int FRowAtPress = -1;       // the current row before the last mouse press

    TQueryModel* FDataSource;
    QVector<Column> FColumns;
};

} // namespace korvane

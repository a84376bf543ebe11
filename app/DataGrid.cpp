/*
 * Keeps the view's current row and the query's record number equal in both directions. A move in
 * the view goes through currentRowChanged to setRecNo and rowChosen; a change in the query goes
 * through followCurrentRow, which raises FFollowing so that rowChosen stays silent. Around a model
 * reset, keepWidths saves the column widths and applyWidths puts them back. FWidths, FApplied and
 * FOperatorSet are indexed together and must have the same length.
 */
#include "DataGrid.h"

#include "Query.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolTip>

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
    horizontalHeader()->setMinimumSectionSize(MinimumColumnWidth);
    horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    horizontalHeader()->setResizeContentsPrecision(FittedSampleRows);
    // A caption cut shows its beginning (and its whole text in the tooltip).
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->viewport()->installEventFilter(this);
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

// The row is noted before the base class moves it. With row 2 current, a press on row 5 stores 2
// and reports 5 through currentRowChanged; the click then sees 5 against 2 and adds nothing. A
// second click on row 5 stores 5, matches, and reports it once more. With no current row the value
// is -1, which matches no row.
void TDataGrid::mousePressEvent(QMouseEvent* event) {
    FRowAtPress = currentIndex().row();
    QTableView::mousePressEvent(event);
}

QModelIndex TDataGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction != MoveHome && cursorAction != MoveEnd)
        return QTableView::moveCursor(cursorAction, modifiers);
    const int rows = model()->rowCount();
    // An empty grid has no row to go to, and the invalid index says so; otherwise End would ask
    // for row -1.
    if (rows == 0)
        return QModelIndex();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(cursorAction == MoveHome ? 0 : rows - 1, column);
}

void TDataGrid::currentRowChanged(const QModelIndex& current) {
    TQuery* query = FDataSource->query();
    if (!current.isValid() || !query)
        return;
    // The query moves before the signal, so a receiver of rowChosen already reads the new record.
    // Should the move make the query report a change, followCurrentRow finds the rows equal and
    // stops.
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
    // New columns discard the old widths, the operator's included. All three lists are refilled
    // before applyWidths, which indexes them by the length of FWidths alone.
    FWidths.clear();
    for (const Column& column : columns)
        FWidths.append(column.width > 0 ? column.width : horizontalHeader()->defaultSectionSize());
    FApplied = FWidths;
    FOperatorSet = QVector<bool>(columns.size(), false);
    applyWidths();
}

// The operator's resizing is recognised by comparison: a column last set to 60 and now 90 wide was
// changed by hand, is marked, and stays at 90 on later reloads. The mark lasts until setColumns. A
// header with another number of columns cannot be matched and is left out.
void TDataGrid::keepWidths() {
    if (horizontalHeader()->count() != FWidths.size())
        return;
    for (int i = 0; i < FWidths.size(); ++i) {
        FWidths[i] = horizontalHeader()->sectionSize(i);
        if (FWidths[i] != FApplied[i])
            FOperatorSet[i] = true;
    }
}

// Unmarked columns only grow: a width of 44 with a fit of 120 becomes 120, and a later fit of 80
// leaves it there. The reset has also cleared the view's current row, so it is taken from the
// query again at the end.
void TDataGrid::applyWidths() {
    for (int i = 0; i < FWidths.size() && i < horizontalHeader()->count(); ++i) {
        if (!FOperatorSet[i])
            FWidths[i] = std::max(FWidths[i], fittedWidth(i));
        horizontalHeader()->resizeSection(i, FWidths[i]);
        FApplied[i] = FWidths[i];
    }
    followCurrentRow();
}

// Caption and cells are limited separately before the larger wins: a caption of 90 and cells of 70
// give max(48, 70) = 70, while cells of 500 give 320.
int TDataGrid::fittedWidth(int column) const {
    return std::max(std::min(horizontalHeader()->sectionSizeHint(column), MaxCaptionFittedWidth),
                    std::min(sizeHintForColumn(column), MaxFittedWidth));
}

QVector<TDataGrid::Column>
TDataGrid::Captioned(const TGridCaptions& captions,
                     std::initializer_list<std::pair<const char*, int>> widths) {
    QVector<Column> columns;
    for (const auto& [field, width] : widths) {
        const QString name = QString::fromLatin1(field);
        columns.append(Column(name, CaptionOf(captions, name), width));
    }
    return columns;
}

QString TDataGrid::captionToolTip(int column) const {
    const QHeaderView* header = horizontalHeader();
    if (column < 0 || column >= header->count())
        return QString();
    // Cut is what the header cannot draw whole between its margins.
    const QString caption = model()->headerData(column, Qt::Horizontal).toString();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    if (header->fontMetrics().horizontalAdvance(caption) + 2 * margin <=
        header->sectionSize(column))
        return QString();
    return caption;
}

QString TDataGrid::cellToolTip(const QModelIndex& index) const {
    if (!index.isValid())
        return QString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The delegate is asked for the width it needs with the view's own font and options, so the
    // answer agrees with how the cell is drawn.
    if (columnWidth(index.column()) >= itemDelegateForIndex(index)->sizeHint(option, index).width())
        return QString();
    return cellText(index.row(), index.column());
}

namespace {

// Answers a tooltip request over a widget with the text, or with none when the text is empty.
bool showToolTip(QEvent* event, const QString& text, QWidget* widget) {
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget);
    // Reporting the event as handled, even without a text, keeps the default tooltip handling from
    // running after it.
    return true;
}

QPoint helpPos(QEvent* event) {
    return static_cast<QHelpEvent*>(event)->pos();
}

} // namespace

bool TDataGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return showToolTip(event, cellToolTip(indexAt(helpPos(event))), viewport());
    return QTableView::viewportEvent(event);
}

bool TDataGrid::eventFilter(QObject* watched, QEvent* event) {
    QHeaderView* header = horizontalHeader();
    // Mouse and tooltip events reach the header's viewport, not the header itself, which is why
    // the filter is installed there. Beyond the last column the index is -1 and captionToolTip
    // returns an empty text.
    if (watched == header->viewport() && event->type() == QEvent::ToolTip)
        return showToolTip(event, captionToolTip(header->logicalIndexAt(helpPos(event))),
                           header->viewport());
    return QTableView::eventFilter(watched, event);
}

void TDataGrid::followCurrentRow() {
    TQuery* query = FDataSource->query();
    // The query may be closed, past its end, or ahead of the rows the model holds; the view then
    // keeps its row until a later change or reset calls this again.
    if (!query || !query->isOpen() || query->eof() || query->recNo() >= model()->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == query->recNo())
        return;
    const int column = current.isValid() ? current.column() : 0;
    // setCurrentIndex calls currentRowChanged before it returns, so the flag is set first; the
    // rollback restores it on every way out.
    const QScopedValueRollback following(FFollowing, true);
    selectionModel()->setCurrentIndex(model()->index(query->recNo(), column),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
}

// With titles 22 high, rows of 20, a frame of 1 and a scroll bar of 15, five rows need 22 + 100 +
// 2 + 15 = 139.
int TDataGrid::heightForRows(int rows) const {
    return horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize() +
           2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QString TDataGrid::cellText(int row, int column) const {
    return model()->data(model()->index(row, column)).toString();
}

} // namespace korvane

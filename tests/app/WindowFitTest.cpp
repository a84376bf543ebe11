// The windows fit their texts: the main window's layout holds from 1024 x 768 up, grid columns
// show their captions and cells whole or say them in a tooltip, and the new order dialog shows
// its whole entries.
#include "AppFixture.h"
#include "PalletPane.h"
#include "QueryModel.h"
#include "Zayavka.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QWindow>

using namespace korvane;
using namespace korvane::test;

namespace {

// A widget's rectangle in its window's coordinates.
QRect inWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The controls an operator reads or uses: texts, buttons, fields, grids; not the parts inside
// them (a grid's header, a date picker's editor).
QList<QWidget*> controls(QWidget* window) {
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const bool control =
            qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractItemView*>(w) ||
            (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            inside = inside || qobject_cast<QAbstractItemView*>(p) ||
                     qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p);
        if (control && !inside)
            found.append(w);
    }
    return found;
}

QString describe(const QWidget* w) {
    const QString text = w->property("text").toString();
    return QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName() +
           (text.isEmpty() ? QString() : " \"" + text + "\"");
}

// Everything wrong with the layout of a window as shown: controls that overlap, that a panel
// cuts off, or whose text does not fit.
QStringList layoutFaults(QWidget* window) {
    QStringList faults;
    const QList<QWidget*> all = controls(window);
    for (QWidget* w : all) {
        const QRect rect = inWindow(w);
        QRect visible = rect;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            visible &= inWindow(p);
        if (visible != rect)
            faults.append(describe(w) + " cut off by its panel");
        if ((qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) &&
            w->width() < w->minimumSizeHint().width())
            faults.append(describe(w) + " narrower than its text");
        for (QWidget* other : all) {
            if (other < w && rect.intersects(inWindow(other)))
                faults.append(describe(w) + " overlaps " + describe(other));
        }
    }
    return faults;
}

// Captions and cells of a grid that are cut without a tooltip, and captions with a tooltip where
// nothing is cut.
QStringList gridFaults(const TDataGrid* grid) {
    QStringList faults;
    const QHeaderView* header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin);
    const int cellMargin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
        const bool cut =
            header->fontMetrics().horizontalAdvance(caption) + 2 * margin > header->sectionSize(c);
        if (cut != (grid->captionToolTip(c) == caption))
            faults.append(grid->objectName() + " caption " + caption);
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->cellText(r, c);
            const bool cellCut =
                grid->fontMetrics().horizontalAdvance(text) + 2 * cellMargin > grid->columnWidth(c);
            if (cellCut && grid->cellToolTip(grid->model()->index(r, c)) != text)
                faults.append(grid->objectName() + " cell " + text);
        }
    }
    return faults;
}

class WindowFitTest : public AppTest {
protected:
    // The tooltip a hover over a point of a widget shows; empty when none.
    static QString toolTipAt(QWidget* widget, const QPoint& point) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_P(WindowFitTest, MainWindowHoldsItsLayoutAndShowsWholeTextsFrom1024x768Up) {
    // A long order number, shown in the pallet heading beside "Распечатать все раскладки".
    palletize(orderId("ФС-0457"));
    exec("update Applicates set Number = 'ФС-0457/2026-доп.2' where Number = 'ФС-0457'");
    TForm1& f1 = openMainWindow();
    ASSERT_EQ(f1.Label1->text(), "ФС-0457/2026-доп.2");
    f1.showNormal();
    clickRow(f1.cxGrid3, 1);
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        f1.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(f1.size(), size);
        EXPECT_EQ(layoutFaults(&f1), QStringList());
        for (const TDataGrid* grid : {f1.cxGrid1, f1.cxGrid2, f1.cxGrid3, f1.cxGrid4})
            EXPECT_EQ(gridFaults(grid), QStringList());
    }
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// From 1024 x 600 up nothing overlaps and nothing scrolls; a smaller window scrolls instead of
// laying its parts over each other. At 1024 x 768 every grid shows its weights, sheets and
// quantities without scrolling sideways, and the banner gives way on the low screens.
TEST_P(WindowFitTest, LayoutHoldsFrom1024x600AndSmallerWindowsScroll) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    f1.showNormal();
    auto* scroll = f1.findChild<QScrollArea*>("CentralScroll");
    ASSERT_NE(scroll, nullptr);
    for (const QSize size : {QSize(1024, 600), QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        f1.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(f1.size(), size);
        EXPECT_EQ(layoutFaults(&f1), QStringList());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_EQ(f1.Panel1->height(), size.height() < TForm1::FullBannerFromHeight
                                           ? TForm1::SmallBannerHeight
                                           : TForm1::BannerHeight);
    }
    // The columns an operator looks for lie inside their grid's viewport at 1024 x 768.
    f1.resize(1024, 768);
    QApplication::processEvents();
    const struct {
        TDataGrid* grid;
        QStringList fields;
    } wanted[] = {{f1.cxGrid2, {"Quantity"}},
                  {f1.cxGrid3, {"W", "h"}},
                  {f1.cxGrid4, {"Quantity", "wgt", "hgt"}}};
    for (const auto& [grid, fields] : wanted) {
        const auto* model = static_cast<const TQueryModel*>(grid->model());
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!fields.contains(model->fieldOf(c)))
                continue;
            EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c),
                      grid->viewport()->width())
                << grid->objectName().toStdString() << " " << model->fieldOf(c).toStdString();
        }
        EXPECT_EQ(gridFaults(grid), QStringList());
    }
    // Smaller: scroll bars, and still nothing over anything.
    f1.resize(800, 500);
    QApplication::processEvents();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible() ||
                scroll->horizontalScrollBar()->isVisible());
    const QSize inner = scroll->widget()->size();
    EXPECT_GE(inner.width(), scroll->widget()->minimumSizeHint().width());
    EXPECT_GE(inner.height(), scroll->widget()->minimumSizeHint().height());
}

// With the drawing shown, the pallet contents still show five rows on a 1024 x 768 screen (a
// caption bar taken off): the drawing gives way, down to the height at which it is still read.
TEST_P(WindowFitTest, WithTheDrawingShownTheContentsKeepFiveRows) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    f1.showNormal();
    QTest::mouseClick(f1.PalletPane->toggleButton(), Qt::LeftButton);
    for (const QSize size : {QSize(1024, 768 - 30), QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        f1.resize(size);
        QApplication::processEvents();
        ASSERT_EQ(f1.size(), size);
        ASSERT_TRUE(f1.PalletPane->isVisible());
        const TDataGrid* contents = f1.cxGrid4;
        const int rowsShown =
            contents->viewport()->height() / contents->verticalHeader()->defaultSectionSize();
        EXPECT_GE(rowsShown, TForm1::ContentsRowsShown);
        EXPECT_GE(f1.PalletPane->height(), TPalletPane::MinimumHeight);
        EXPECT_EQ(layoutFaults(&f1), QStringList());
    }
    // Where there is room the drawing takes its full height.
    EXPECT_EQ(f1.PalletPane->height(), f1.PalletPane->sizeHint().height());
}

// The main window opens maximised only if it asks for no size of its own once it is on screen: a
// window whose least size grows past its size after it is shown is enlarged by a resize request
// that a window manager takes for a restored size, dropping the maximisation. So the least height
// the window announces when it appears already holds all its parts, five contents rows included
// (its least width grows a little with the order number that the headings show once it is shown,
// far within any screen it is maximised on). A restored window stays within the screen where its
// least size allows.
TEST_P(WindowFitTest, TheMainWindowAnnouncesItsLeastHeightWhenShownAndRestoresOnScreen) {
    palletize(orderId("ФС-0457"));
    struct FirstShow : QObject {
        QSize leastSize;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* window = qobject_cast<TForm1*>(watched);
            if (window && event->type() == QEvent::Show && !leastSize.isValid())
                leastSize = window->windowHandle()->minimumSize();
            return false;
        }
    };
    for (const bool drawing : {false, true}) {
        SCOPED_TRACE(drawing ? "with the drawing" : "without the drawing");
        writeIni(
            connectLines(),
            QString("AutoObrabotka=false\r\nPalletDrawing=%1\r\n").arg(drawing ? "true" : "false"));
        FirstShow shown;
        qApp->installEventFilter(&shown);
        TForm1& f1 = openMainWindow();
        qApp->removeEventFilter(&shown);
        QApplication::processEvents();
        ASSERT_EQ(f1.PalletPane->isVisible(), drawing);
        EXPECT_TRUE(f1.isMaximized());
        ASSERT_TRUE(shown.leastSize.isValid());
        EXPECT_EQ(shown.leastSize.height(), f1.windowHandle()->minimumSize().height());
        EXPECT_EQ(shown.leastSize.height(), f1.minimumSizeHint().height());

        f1.showNormal();
        QApplication::processEvents();
        const QSize screen = f1.screen()->availableSize();
        EXPECT_LE(f1.width(), std::max(screen.width(), f1.minimumWidth()));
        EXPECT_LE(f1.height(), std::max(screen.height(), f1.minimumHeight()));
    }
}

TEST_P(WindowFitTest, ColumnsGrowToTheirCellsWithinALimitAndCutTextsComeAsTooltips) {
    const int order = orderId("ФС-0457");
    const QString note(60, QChar(0x0416)); // "ЖЖЖ…", far wider than any column may grow
    exec(QString("update ApplicatePositions set Comment = '%1' where ID = (select min(ID) from "
                 "ApplicatePositions where ApplicateID = %2)")
             .arg(note)
             .arg(order));
    TForm1& f1 = openMainWindow();
    f1.showNormal();
    f1.resize(1024, 768);
    QApplication::processEvents();

    TDataGrid* positions = f1.cxGrid2;
    EXPECT_EQ(positions->columnWidth(6), TDataGrid::MaxFittedWidth);
    const QStringList comments =
        gridRows(positions).replaceInStrings(QRegularExpression(".*\\|"), "");
    const int noted = comments.indexOf(note);
    ASSERT_GE(noted, 0);
    EXPECT_EQ(positions->cellToolTip(positions->model()->index(noted, 6)), note);
    const QModelIndex colour = positions->model()->index(0, 2);
    EXPECT_EQ(toolTipAt(positions->viewport(), positions->visualRect(colour).center()), "");
    EXPECT_EQ(gridFaults(positions), QStringList());

    // Another order with shorter texts keeps the widths, so the columns stand still.
    const int colourWidth = positions->columnWidth(2);
    clickRow(f1.cxGrid1, 1);
    EXPECT_EQ(f1.Label7->text(), "СК-114");
    EXPECT_EQ(positions->columnWidth(6), TDataGrid::MaxFittedWidth);
    EXPECT_EQ(positions->columnWidth(2), colourWidth);

    // The operator narrows columns: their captions and cells come as tooltips, and the widths
    // stay through the next reload.
    QHeaderView* header = f1.cxGrid1->horizontalHeader();
    header->resizeSection(5, 40);
    positions->horizontalHeader()->resizeSection(2, 30);
    const QPoint onCaption(header->sectionViewportPosition(5) + 20, header->height() / 2);
    EXPECT_EQ(toolTipAt(header->viewport(), onCaption), "Предельный вес поддона, кг");
    EXPECT_EQ(toolTipAt(positions->viewport(), positions->visualRect(colour).center()),
              positions->cellText(0, 2));
    EXPECT_EQ(toolTipAt(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 5)), "");
    clickRow(f1.cxGrid1, 0);
    EXPECT_EQ(header->sectionSize(5), 40);
    EXPECT_EQ(positions->columnWidth(2), 30);
    EXPECT_EQ(gridFaults(f1.cxGrid1), QStringList());
    EXPECT_EQ(gridFaults(positions), QStringList());
}

TEST_P(WindowFitTest, NewOrderDialogShowsItsWholeEntries) {
    const QString longName = "Фиброцементная плита окрашенная, фасадная";
    exec(QString("insert into Materials (Name, Width, Weight1m2, MaxH) values ('%1', 9, 15, 45)")
             .arg(longName));
    exec("insert into Customers (Name, NameSravn) values ('Общество с ограниченной "
         "ответственностью \"Северные фасадные системы\"', 'x')");
    TForm2 dialog(dm(), prompts);
    dialog.show();
    QApplication::processEvents();
    const QString entry = longName + " (9 мм)";
    dialog.Material->setCurrentIndex(dialog.Material->findText(entry));
    ASSERT_GE(dialog.Material->currentIndex(), 0);
    QApplication::processEvents();

    // The closed box shows the chosen entry whole, and the dialog still fits the screen.
    QStyleOptionComboBox option;
    option.initFrom(dialog.Material);
    const QRect field = dialog.Material->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, dialog.Material);
    EXPECT_GE(field.width(), dialog.Material->fontMetrics().horizontalAdvance(entry));
    EXPECT_LE(dialog.width(), 1024);
    EXPECT_EQ(layoutFaults(&dialog), QStringList());

    // Open lists show their longest entries whole.
    for (QComboBox* box : {dialog.Material, dialog.Zakazchik}) {
        SCOPED_TRACE(box->objectName().toStdString());
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        box->showPopup();
        QApplication::processEvents();
        EXPECT_GE(box->view()->viewport()->width(), widest);
        box->hidePopup();
    }
}

KORVANE_INSTANTIATE_ENGINES(WindowFitTest);

} // namespace

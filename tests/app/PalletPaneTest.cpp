// The drawing pane of the main window: shown and hidden by the operator, remembered in the
// settings file, following the current pallet, and in the way of none of the window's parts.
#include "PalletPane.h"
#include "AppFixture.h"

#include <QStatusBar>
#include <QToolButton>

using namespace korvane;
using namespace korvane::test;

namespace {

class PalletPaneTest : public AppTest {
protected:
    // Where each named part of the window is, and whether it shows.
    static QStringList places(TForm1& f1) {
        QStringList result;
        for (QWidget* widget : f1.findChildren<QWidget*>()) {
            if (widget->objectName().isEmpty() || widget->objectName().startsWith("PalletPane") ||
                widget->objectName().startsWith("qt_"))
                continue;
            const QPoint at = widget->mapTo(&f1, QPoint(0, 0));
            result << QString("%1 at %2,%3 %4")
                          .arg(widget->objectName())
                          .arg(at.x())
                          .arg(at.y())
                          .arg(widget->isVisibleTo(&f1) ? "shown" : "hidden");
        }
        result.sort();
        return result;
    }
    // The text of a grid's cell in the column of a field.
    static QString cell(const TDataGrid* grid, int row, const QString& field) {
        for (int c = 0; c < grid->columns().size(); ++c) {
            if (grid->columns()[c].field == field)
                return grid->cellText(row, c);
        }
        ADD_FAILURE() << "no column " << field.toStdString();
        return {};
    }
    // A column of the contents grid, as numbers.
    static QList<int> contentsColumn(TForm1& f1, const QString& field) {
        QList<int> values;
        for (int row = 0; row < f1.cxGrid4->model()->rowCount(); ++row)
            values << cell(f1.cxGrid4, row, field).toInt();
        return values;
    }
};

TEST_P(PalletPaneTest, TheOperatorShowsItBelowTheContentsAndTheWindowRemembersIt) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    // The offscreen screen is narrower than the window's least width: let the window take it first.
    f1.setMinimumSize(f1.minimumSizeHint());
    QApplication::processEvents();
    QToolButton* button = f1.PalletPane->toggleButton();
    EXPECT_EQ(button->text(), "Чертёж поддона");
    EXPECT_EQ(button->parentWidget(), f1.StatusBar1);
    EXPECT_FALSE(button->isChecked()); // off until the operator asks for it
    EXPECT_FALSE(f1.PalletPane->isVisible());
    const QImage offLook = button->grab().toImage();
    QApplication::processEvents();
    const QStringList before = places(f1);
    const int contentsHeight = f1.cxGrid4->height();

    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(f1.PalletPane->isVisible());
    // The button shows that it is on: a ticked mark beside its text instead of an empty one.
    const QSize mark = button->iconSize();
    EXPECT_NE(button->icon().pixmap(mark, QIcon::Normal, QIcon::On).toImage(),
              button->icon().pixmap(mark, QIcon::Normal, QIcon::Off).toImage());
    EXPECT_FALSE(button->icon().pixmap(mark, QIcon::Normal, QIcon::On).isNull());
    EXPECT_NE(button->grab().toImage(), offLook);
    EXPECT_EQ(iniValue("PalletDrawing"), "true");
    // Below the contents, across the pallet side; every other part stays where it was.
    EXPECT_GE(f1.PalletPane->mapTo(&f1, QPoint(0, 0)).y(),
              f1.cxGrid4->mapTo(&f1, QPoint(0, f1.cxGrid4->height())).y());
    EXPECT_EQ(places(f1).join("\n").toStdString(), before.join("\n").toStdString());
    EXPECT_GT(f1.cxGrid4->height(), 100);
    EXPECT_LT(f1.cxGrid4->height(), contentsHeight);

    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(f1.PalletPane->isVisible());
    EXPECT_EQ(iniValue("PalletDrawing"), "false");
    EXPECT_EQ(f1.cxGrid4->height(), contentsHeight);
    EXPECT_EQ(iniValue("AutoObrabotka"), "false"); // the rest of the file as it was
}

TEST_P(PalletPaneTest, ItDrawsTheCurrentPalletsRowsAndFiguresAndFollowsTheLists) {
    const int order = orderId("ФС-0457");
    palletize(order);
    writeIni(connectLines(), "AutoObrabotka=false\r\nPalletDrawing=true\r\n");
    TForm1& f1 = openMainWindow();
    QApplication::processEvents();
    ASSERT_TRUE(f1.PalletPane->isVisible()); // as the settings file says
    EXPECT_TRUE(f1.PalletPane->toggleButton()->isChecked());

    const double weightLimit = cell(f1.cxGrid1, 0, "MaxW").toDouble();
    const int rowLimit = cell(f1.cxGrid1, 0, "MaxH").toInt();
    const double thickness = cell(f1.cxGrid1, 0, "Width").toDouble();
    for (int pallet : {0, 2, 1}) {
        SCOPED_TRACE(pallet);
        clickRow(f1.cxGrid3, pallet);
        const TPalletLoad& load = f1.PalletPane->load();
        ASSERT_TRUE(f1.PalletPane->hasPallet());
        // The pallet list's row: colour, weight and rows; the order's limits.
        EXPECT_EQ(load.colourCode, cell(f1.cxGrid3, pallet, "clrcode"));
        EXPECT_EQ(load.weight, cell(f1.cxGrid3, pallet, "W").toDouble());
        EXPECT_EQ(load.fullRows, cell(f1.cxGrid3, pallet, "h").toInt());
        EXPECT_EQ(load.weightLimit, std::optional<double>(weightLimit));
        EXPECT_EQ(load.rowLimit, std::optional<int>(rowLimit));
        EXPECT_EQ(load.thickness, thickness);
        EXPECT_GT(thickness, 0);
        // One band per contents row, in the list's order, each as many layers as the list says.
        QList<int> quantities, layers, lengths;
        for (const TStackRow& row : load.rows)
            quantities << row.quantity, layers << row.layers(), lengths << row.length;
        EXPECT_EQ(quantities, contentsColumn(f1, "Quantity"));
        EXPECT_EQ(layers, contentsColumn(f1, "hgt"));
        EXPECT_EQ(lengths, contentsColumn(f1, "L"));

        // Painted in the pallet's colour.
        const QImage image = f1.PalletPane->grab().toImage();
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; ++y)
            for (int x = 0; x < image.width() && !coloured; ++x)
                coloured = image.pixelColor(x, y) == SheetColour(load.colourCode);
        EXPECT_TRUE(coloured);
    }

    // Another order without pallets: nothing to draw.
    clickRow(f1.cxGrid1, 1);
    ASSERT_EQ(f1.cxGrid3->model()->rowCount(), 0);
    EXPECT_FALSE(f1.PalletPane->hasPallet());
}

KORVANE_INSTANTIATE_ENGINES(PalletPaneTest);

} // namespace

/*
 * Shows the colour dictionary as a grid over the data module's colour source, with a button to add
 * a colour and one to close. The constructor builds and connects but does not open the colours:
 * the caller calls OpenColors first, and Button3Click calls it again after the add dialog. The
 * grid and that dialog work on the same data module, so nothing is copied between them.
 */
#include "SColor.h"

#include "ColorADD.h"
#include "DataGrid.h"
#include "Handlers.h"
#include "WidgetHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TForm5::TForm5(TDataModule1& dataModule, IPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FDataModule(dataModule), FPrompts(prompts) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Справочник цветов"));
    resize(420, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = Named(new TDataGrid(dataModule.dsColor, this), "DBGrid1");
    // The widths add up to 370 of the window's 420 pixels, which leaves room for a scroll bar.
    DBGrid1->setColumns(TDataGrid::Captioned(ColourCaptions(), {{"Code", 150}, {"name", 220}}));
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    layout->addWidget(DBGrid1, 1);

    Panel1 = Named(new QWidget(this), "Panel1");
    auto* bar = new QHBoxLayout(Panel1);
    Button3 = Named(new QPushButton(QStringLiteral("+"), Panel1), "Button3");
    QFont large = Button3->font();
    large.setPixelSize(22);
    large.setBold(true);
    Button3->setFont(large);
    Button3->setFixedSize(48, 36);
    Button2 = Named(new QPushButton(QStringLiteral("OK"), Panel1), "Button2");
    Button2->setMinimumHeight(36);
    bar->addWidget(Button3);
    bar->addStretch(1);
    bar->addWidget(Button2);
    layout->addWidget(Panel1);

    ConnectHandler(Button3, &QPushButton::clicked, this, prompts, [this] { Button3Click(); });
    ConnectHandler(Button2, &QPushButton::clicked, this, prompts, [this] { Button2Click(); });
}

void TForm5::Button3Click() {
    // On the stack and modal: exec returns when the dialog closes, so the reload below sees what
    // it stored.
    TForm6 dialog(FDataModule, FPrompts, this);
    dialog.exec();
    // Shown again from the first row, whether or not a colour was added.
    FDataModule.OpenColors();
}

void TForm5::Button2Click() {
    accept();
}

} // namespace korvane

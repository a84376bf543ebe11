// The main window's widgets: the menu, the banner with the calculation button, the order side,
// the pallet side, the status line, the progress panel and the grids' columns.
#include "Sorter.h"

#include "DataGrid.h"
#include "PalletPane.h"
#include "PictureBox.h"
#include "ProgressPanel.h"
#include "WidgetHelpers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvane {

namespace {

// The label gets a font of its own, sized in pixels, so the eight-point font that buildWindow
// gives the window does not replace it. It serves the fixed captions and also the number labels
// beside them, which start empty and are filled while browsing.
QLabel* heading(const QString& text, QWidget* parent, int pixelSize = 16) {
    auto* label = new QLabel(text, parent);
    label->setFont(TahomaFont(pixelSize, true));
    return label;
}

// The picture of the search buttons: a magnifier.
QIcon magnifierIcon() {
    QPixmap pixmap(20, 20);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 70, 120), 2.2));
    // The ring is centred at (7.5, 7.5) with radius 5. On the diagonal its middle line lies near
    // 11.0 and its outer edge, with half the pen of 2.2, near 11.8, so the handle starting at (12,
    // 12) just meets it. The handle's round end reaches 17.5 + 1.6 = 19.1, still inside the 20
    // pixels; a longer handle or a thicker pen would be cut off.
    painter.drawEllipse(QRectF(2.5, 2.5, 10, 10));
    painter.setPen(QPen(QColor(40, 70, 120), 3.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
    return QIcon(pixmap);
}

// The layout is always a QHBoxLayout, and callers depend on that: buildOrderSide casts layout()
// back to it to reach addSpacing, addStretch and addWidget with a stretch, which plain QLayout
// lacks. Another layout type here would break those casts without a compiler error.
QWidget* row(QWidget* parent, const char* name) {
    auto* widget = Named(new QWidget(parent), name);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(4, 2, 4, 2);
    return widget;
}

} // namespace

// Creates the widgets from the outside in, because each build step takes a parent made before it:
// the banner needs Splitter1, the two sides need Splitter2, and setUpGrids needs the four grids
// that the sides create. The starting widths of the two sides, 560 and 798, add up to the design
// width of 1358.
void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvane 1.0"));
    // Set here because FormCreate, which runs next, takes the window's icon for the tray.
    setWindowIcon(QIcon(FProgramFolder + QStringLiteral("resources/korvane_icon.png")));
    QFont font = TahomaFont();
    font.setPointSize(8);
    setFont(font);
    // The size the window takes when the operator restores it from maximised: the design size,
    // within the screen (the window's least size still comes first).
    resize(QSize(1358, 554).boundedTo(screen()->availableSize()));

    buildMenu();
    // Below the least size at which its parts hold, the window scrolls instead of laying its
    // parts over each other.
    auto* scroll = Named(new QScrollArea(this), "CentralScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // With this on, the central widget follows the window's size, and scroll bars appear only once
    // the window is smaller than the central widget's least size.
    scroll->setWidgetResizable(true);
    // Created without a parent; setWidget further down hands it to the scroll area, which then
    // owns it.
    auto* central = Named(new QWidget, "CentralWidget");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = Named(new QSplitter(Qt::Vertical, central), "Splitter1");
    Splitter1->setHandleWidth(7);
    // Keeps the operator from dragging the banner or the work area down to nothing.
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);
    buildBanner();
    Panel2 = Named(new QWidget(Splitter1), "Panel2");
    auto* workLayout = new QVBoxLayout(Panel2);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(0);
    // Added to the layout first, so the bar stands above both sides. Splitter2 follows with the
    // stretch and takes the height that is left, including the bar's share while the bar is
    // hidden.
    buildNoticeBar(workLayout);
    Splitter2 = Named(new QSplitter(Qt::Horizontal, Panel2), "Splitter2");
    Splitter2->setHandleWidth(7);
    workLayout->addWidget(Splitter2, 1);
    // No call adds the two sides to Splitter2: a widget created with a splitter as its parent
    // enters it by itself, in order of creation. The order side must therefore be built first to
    // be the left one at index 0, which the sizes and stretch factors below assume.
    buildOrderSide();
    buildPalletSide();
    // Before the splitters take the sides: a splitter measures them then, and a least size set
    // later (the contents grid's five rows) reaches the window only once it is on screen; Qt then
    // enlarges the window to it, and a window manager takes that request as a restored size and
    // drops the maximisation.
    setUpGrids();
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    // Only the work area stretches, so height gained by the window goes to the grids and not to
    // the banner.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({120, 1000});
    // The pallet side, with the most columns, takes the larger part.
    Splitter2->setSizes({560, 798});
    // Both sides give way as the window narrows, the pallet side's many columns a little less.
    Splitter2->setStretchFactor(0, 2);
    Splitter2->setStretchFactor(1, 3);
    scroll->setWidget(central);
    setCentralWidget(scroll);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    setStatusBar(StatusBar1);
    // Needs the pallet pane from buildPalletSide. A permanent widget stays visible at the right
    // end, whereas an ordinary one would be hidden by the messages that setStatus shows.
    StatusBar1->addPermanentWidget(PalletPane->toggleButton());
    // The panel belongs to the window but to none of its layouts. The four members after it are
    // shortcuts to parts the panel holds, and connectHandlers and UpdateCommands use Button4
    // through them, so they must be set before either runs.
    Panel17 = new TProgressPanel(this);
    Label13 = Panel17->Label13;
    ProgressBar1 = Panel17->ProgressBar1;
    Label14 = Panel17->Label14;
    Button4 = Panel17->Button4;
}

// The items appear in the order they are added. UpdateCommands switches N5, N6, N7 and N8 together
// with the new-order button, while the two help items are not in its list and stay available
// during a calculation.
void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    N3 = Named(bar->addMenu(QStringLiteral("Настройки")), "N3");
    N6 = Named(N3->addAction(QStringLiteral("Настройки подключения к БД ")), "N6");
    N5 = Named(N3->addAction(QStringLiteral("Справочник цветов")), "N5");
    N8 = Named(N3->addAction(QStringLiteral("Справочник машин")), "N8");
    N7 = Named(N3->addAction(QStringLiteral("Очистить архив")), "N7");
    N2 = Named(bar->addMenu(QStringLiteral("Помощь")), "N2");
    N4 = Named(N2->addAction(QStringLiteral("Справка")), "N4");
    N1 = Named(N2->addAction(QStringLiteral("О программе")), "N1");
}

// A grid of two columns: the picture takes column 0 over all three rows and the spare width, the
// buttons and the check box take rows 0 and 1 of column 1. The empty row 2 takes the spare height,
// which holds the controls at the top.
void TForm1::buildBanner() {
    Panel1 = Named(new QWidget(Splitter1), "Panel1");
    // A starting value: fitToHeight sets the height again when the window gets its size, so a new
    // banner height has to be made there too.
    Panel1->setFixedHeight(BannerHeight);
    auto* layout = new QGridLayout(Panel1);
    layout->setContentsMargins(0, 0, 8, 0);
    BannerImage = Named(new TPictureBox(Panel1), "BannerImage");
    BannerImage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    BannerImage->setFillBox(true);
    layout->addWidget(BannerImage, 0, 0, 3, 1);
    layout->setColumnStretch(0, 1);
    Button3 = Named(new QPushButton(QStringLiteral("Расчет поддонов"), Panel1), "Button3");
    Button3->setMinimumSize(180, 34);
    CheckBox1 =
        Named(new QCheckBox(QStringLiteral("производить расчет автоматически. при загрузке заявки"),
                            Panel1),
              "CheckBox1");
    // The loading plan of the order shown, beside the calculation: the pallet side's headings
    // have no room left for another button at 1024 pixels.
    Button6 = Named(new QPushButton(QStringLiteral("План погрузки"), Panel1), "Button6");
    Button6->setMinimumSize(140, 34);
    // Off until UpdateCommands finds something to print.
    Button6->setEnabled(false);
    auto* commands = new QHBoxLayout;
    commands->setSpacing(6);
    commands->addWidget(Button6);
    commands->addWidget(Button3);
    layout->addLayout(commands, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(CheckBox1, 1, 1, Qt::AlignRight | Qt::AlignTop);
    layout->setRowStretch(2, 1);
}

// Stacks the search, the adding of orders and a splitter with the order list over the positions.
// Only the splitter has a stretch, so the first two keep their natural height.
void TForm1::buildOrderSide() {
    PanelZayavka = Named(new QWidget(Splitter2), "PanelZayavka");
    auto* side = new QVBoxLayout(PanelZayavka);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(2);

    Panel5 = Named(new QWidget(PanelZayavka), "Panel5");
    auto* searchBox = new QVBoxLayout(Panel5);
    searchBox->setContentsMargins(4, 2, 4, 2);
    searchBox->addWidget(heading(QStringLiteral("Поиск заявок"), Panel5));
    QWidget* search = row(Panel5, "PanelPoisk");
    auto* searchRow = static_cast<QHBoxLayout*>(search->layout());
    searchRow->addWidget(new QLabel(QStringLiteral("по дате:"), search));
    DateTimeZayavki = Named(new QDateEdit(QDate::currentDate(), search), "DateTimeZayavki");
    DateTimeZayavki->setCalendarPopup(true);
    // The order list uses the same constant for its date column, so a date reads the same in both
    // places.
    DateTimeZayavki->setDisplayFormat(QString::fromLatin1(DateFormat));
    searchRow->addWidget(DateTimeZayavki);
    BitBtn1 = Named(new QToolButton(search), "BitBtn1");
    BitBtn1->setIcon(magnifierIcon());
    searchRow->addWidget(BitBtn1);
    searchRow->addSpacing(16);
    searchRow->addWidget(new QLabel(QStringLiteral("по номеру:"), search));
    NomerZayavki = Named(new QLineEdit(search), "NomerZayavki");
    searchRow->addWidget(NomerZayavki, 1);
    BitBtn2 = Named(new QToolButton(search), "BitBtn2");
    BitBtn2->setIcon(magnifierIcon());
    searchRow->addWidget(BitBtn2);
    searchBox->addWidget(search);
    side->addWidget(Panel5);

    Panel6 = Named(new QWidget(PanelZayavka), "Panel6");
    auto* addBox = new QVBoxLayout(Panel6);
    addBox->setContentsMargins(4, 2, 4, 2);
    addBox->addWidget(heading(QStringLiteral("Добавление заявок"), Panel6));
    QWidget* add = row(Panel6, "PanelDobavlenie");
    PathZayavki = Named(new QLineEdit(add), "PathZayavki");
    // The field only displays: NewZayavkaClick writes the chosen path into it, and the operator
    // picks a file through the button.
    PathZayavki->setEnabled(false);
    add->layout()->addWidget(PathZayavki);
    NewZayavka = Named(new QPushButton(QStringLiteral("Новая заявка"), add), "NewZayavka");
    add->layout()->addWidget(NewZayavka);
    addBox->addWidget(add);
    side->addWidget(Panel6);

    Splitter3 = Named(new QSplitter(Qt::Vertical, PanelZayavka), "Splitter3");
    Splitter3->setHandleWidth(3);
    Panel7 = Named(new QWidget(Splitter3), "Panel7");
    auto* listBox = new QVBoxLayout(Panel7);
    listBox->setContentsMargins(4, 2, 4, 2);
    listBox->addWidget(heading(QStringLiteral("Список заявок"), Panel7));
    // The grid shows a model that belongs to the data module; here it is only connected, and the
    // window fills it by running the queries.
    cxGrid1 = Named(new TDataGrid(FDataModule.dsApplicate, Panel7), "cxGrid1");
    listBox->addWidget(cxGrid1);
    Panel8 = Named(new QWidget(Splitter3), "Panel8");
    auto* positionsBox = new QVBoxLayout(Panel8);
    positionsBox->setContentsMargins(4, 2, 4, 2);
    QWidget* title = row(Panel8, "PanelZayavkaTitle");
    // Replaces the margins that row() has set, so this heading starts level with the list below
    // it. With the spacing at zero too, the blank at the end of the caption is what separates it
    // from the number.
    title->layout()->setContentsMargins(0, 0, 0, 0);
    title->layout()->setSpacing(0);
    title->layout()->addWidget(heading(QStringLiteral("Заявка "), title));
    Label7 = Named(heading(QString(), title), "Label7");
    title->layout()->addWidget(Label7);
    // Takes up the rest of the line, so the number stays right behind the caption.
    static_cast<QHBoxLayout*>(title->layout())->addStretch(1);
    positionsBox->addWidget(title);
    cxGrid2 = Named(new TDataGrid(FDataModule.dsQApplicPos, Panel8), "cxGrid2");
    positionsBox->addWidget(cxGrid2);
    Splitter3->addWidget(Panel7);
    Splitter3->addWidget(Panel8);
    Splitter3->setSizes({206, 300});
    // Extra height goes to the positions; the order list keeps about the height set above until
    // the operator moves the handle.
    Splitter3->setStretchFactor(1, 1);
    side->addWidget(Splitter3, 1);
}

// Places the pallet list, the pallet contents and the drawing under each other. The list has a
// fixed height and the contents the stretch, so the contents grid gains or loses first as the
// window changes.
void TForm1::buildPalletSide() {
    PanelRaskladka = Named(new QWidget(Splitter2), "PanelRaskladka");
    auto* side = new QVBoxLayout(PanelRaskladka);
    side->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* lastTitle = nullptr;
    // Builds one titled panel: the heading with its number, a button at the right end and the grid
    // below. The label, button and grid are references to member pointers, so the call itself
    // fills members such as Label1, Button1 and cxGrid3. Both panels are made this way and so stay
    // alike.
    auto panel = [&](const char* name, const QString& caption, QLabel*& number,
                     const char* numberName, QPushButton*& button, const char* buttonName,
                     const QString& buttonCaption, TDataGrid*& grid, const char* gridName,
                     TQueryModel* source) {
        auto* widget = Named(new QWidget(PanelRaskladka), name);
        auto* box = new QVBoxLayout(widget);
        box->setContentsMargins(4, 2, 4, 2);
        auto* title = new QHBoxLayout;
        title->setSpacing(0);
        title->addWidget(heading(caption, widget));
        number = Named(heading(QString(), widget), numberName);
        title->addWidget(number);
        title->addStretch(1);
        title->addSpacing(12); // the heading never touches the button
        button = Named(new QPushButton(buttonCaption, widget), buttonName);
        title->addWidget(button);
        // Remembers the title line of the panel built last. Button5 is added to it after both
        // calls, so it lands beside Button2 only as long as the contents panel is the second one
        // built.
        lastTitle = title;
        box->addLayout(title);
        grid = Named(new TDataGrid(source, widget), gridName);
        box->addWidget(grid);
        return widget;
    };
    PanelSpisRaskladok =
        panel("PanelSpisRaskladok", QStringLiteral("Список поддонов по заявке "), Label1, "Label1",
              Button1, "Button1", QStringLiteral("Распечатать все раскладки"), cxGrid3, "cxGrid3",
              FDataModule.dsPallete);
    // fitToHeight later switches this between 262 and 200 pixels by the window's height.
    PanelSpisRaskladok->setFixedHeight(PalletListHeight);
    PanelSpisSodRaskladok =
        panel("PanelSpisSodRaskladok", QStringLiteral("Содержимое поддона "), Label3, "Label3",
              Button2, "Button2", QStringLiteral("Распечатать раскладку"), cxGrid4, "cxGrid4",
              FDataModule.dsSolution);
    // The labels of the order's pallets, beside the print buttons.
    Button5 = Named(new QPushButton(QStringLiteral("Этикетки поддонов"), PanelSpisSodRaskladok),
                    "Button5");
    Button5->setEnabled(false);
    lastTitle->addSpacing(6);
    lastTitle->addWidget(Button5);
    side->addWidget(PanelSpisRaskladok);
    side->addWidget(PanelSpisSodRaskladok, 1);
    // Comes last, so it lies below the contents. It must exist before buildWindow fills the status
    // bar, which takes the pane's toggle button.
    PalletPane = new TPalletPane(FDataModule, FSettingsPath, PanelRaskladka);
    side->addWidget(PalletPane);
}

void TForm1::setUpGrids() {
    // Narrow at first, so that a 1024 pixels wide screen shows the weights, sheets and quantities;
    // a column grows to its cells (a long caption is cut and says itself in its tooltip), and the
    // operator may widen it.
    QVector<TDataGrid::Column> orders = TDataGrid::Captioned(OrderListCaptions(), {{"ID", 26},
                                                                                   {"Name", 110},
                                                                                   {"Number", 80},
                                                                                   {"Date", 0},
                                                                                   {"Comment", 90},
                                                                                   {"MaxW", 60},
                                                                                   {"Name_1", 71},
                                                                                   {"MaxH", 0},
                                                                                   {"Weight1m2", 0},
                                                                                   {"Width", 0}});
    // The index counts from 0 in the list above: ID, Name, Number, Date. A column put in or moved
    // before Date must change this 3 as well, or the date format goes to a neighbour.
    orders[3].dateFormat = QString::fromLatin1(DateFormat);
    cxGrid1->setColumns(orders);
    cxGrid2->setColumns(TDataGrid::Captioned(PositionCaptions(), {{"ID", 26},
                                                                  {"ColorCode", 0},
                                                                  {"Color", 80},
                                                                  {"Width", 0},
                                                                  {"Height", 0},
                                                                  {"Quantity", 0},
                                                                  {"Comment", 120}}));
    cxGrid3->setColumns(TDataGrid::Captioned(PalletCaptions(), {{"Number", 30},
                                                                {"Length", 0},
                                                                {"Width", 0},
                                                                {"clrname", 90},
                                                                {"clrcode", 60},
                                                                {"W", 60},
                                                                {"h", 60}}));
    cxGrid4->setColumns(TDataGrid::Captioned(PalletContentsCaptions(), {{"L", 0},
                                                                        {"B", 0},
                                                                        {"QtyInRow", 0},
                                                                        {"Height", 0},
                                                                        {"Quantity", 0},
                                                                        {"Comment", 80},
                                                                        {"s", 0},
                                                                        {"hgt", 0},
                                                                        {"wgt", 0}}));
    // What lies on the pallet stays readable when the drawing is shown on a small screen: the
    // drawing gives way first.
    cxGrid4->setMinimumHeight(cxGrid4->heightForRows(ContentsRowsShown));
}

// Qt holds back the resize event of a window not yet shown, so the resize in buildWindow arrives
// here only when all the panels exist.
void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitToHeight(event->size().height());
}

// Two thresholds work one after the other. At a height of 800 or more, the banner has 120 pixels
// and the pallet list 262. At 750 only the banner shrinks, to 64, which frees 56 pixels. At 650
// the list shrinks too, to 200, and frees another 62.
void TForm1::fitToHeight(int height) {
    // The banner gives way on a low screen, and then the pallet list, before the grids would.
    const int banner = height < FullBannerFromHeight ? SmallBannerHeight : BannerHeight;
    // Acts only when the banner's height really changes, since setSizes on every resize would keep
    // rearranging the splitter. The least height is compared as well, because it shows the value
    // last set even if the layout has not yet given the banner its new height.
    if (Panel1->height() != banner || Panel1->minimumHeight() != banner) {
        Panel1->setFixedHeight(banner);
        // The splitter keeps the banner's old share unless told.
        Splitter1->setSizes({banner, std::max(0, Splitter1->height() - banner)});
    }
    // The list lies in a plain layout with no splitter shares to correct, so its height is simply
    // set each time.
    PanelSpisRaskladok->setFixedHeight(height < FullPalletListFromHeight ? SmallPalletListHeight
                                                                         : PalletListHeight);
}

} // namespace korvane

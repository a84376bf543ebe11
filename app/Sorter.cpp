#include "Sorter.h"

#include "Autoriz.h"
#include "CalculationEngine.h"
#include "DataGrid.h"
#include "Handlers.h"
#include "PictureBox.h"
#include "SColor.h"
#include "Zayavka.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QFont headingFont(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QLabel* heading(const QString& text, QWidget* parent, int pixelSize = 16) {
    auto* label = new QLabel(text, parent);
    label->setFont(headingFont(pixelSize));
    return label;
}

// The picture of the search buttons: a magnifier.
QIcon magnifierIcon() {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 70, 120), 2.2));
    painter.drawEllipse(QRectF(2.5, 2.5, 10, 10));
    painter.setPen(QPen(QColor(40, 70, 120), 3.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
    return QIcon(pixmap);
}

QWidget* row(QWidget* parent, const char* name) {
    auto* widget = named(new QWidget(parent), name);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(4, 2, 4, 2);
    return widget;
}

} // namespace

TForm1::TForm1(TDataModule1& dataModule, IPrompts& prompts, TForm4& form4,
               const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), FDataModule(dataModule), FPrompts(prompts), FForm4(form4),
      FProgramFolder(programFolder) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvane 1.0"));
    setWindowIcon(QIcon(FProgramFolder + QStringLiteral("resources/korvane_icon.png")));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(1358, 554);

    buildMenu();
    auto* central = named(new QWidget(this), "CentralWidget");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = named(new QSplitter(Qt::Vertical, central), "Splitter1");
    Splitter1->setHandleWidth(7);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);
    buildBanner();
    Panel2 = named(new QWidget(Splitter1), "Panel2");
    auto* workLayout = new QHBoxLayout(Panel2);
    workLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = named(new QSplitter(Qt::Horizontal, Panel2), "Splitter2");
    Splitter2->setHandleWidth(7);
    workLayout->addWidget(Splitter2);
    buildOrderSide();
    buildPalletSide();
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({120, 1000});
    Splitter2->setSizes({632, 726});
    Splitter2->setStretchFactor(1, 1);
    setCentralWidget(central);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    setStatusBar(StatusBar1);
    buildProgressPanel();
    setUpGrids();
    FormCreate();
    connectHandlers();
}

TForm1::~TForm1() {
    // An order import holds the spreadsheet application only while it runs; nothing is expected
    // here, and a failure to let go of it is of no concern at the end of the program.
    StopExcel();
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    N3 = named(bar->addMenu(QStringLiteral("Настройки")), "N3");
    N6 = named(N3->addAction(QStringLiteral("Настройки подключения к БД ")), "N6");
    N5 = named(N3->addAction(QStringLiteral("Справочник цветов")), "N5");
    N7 = named(N3->addAction(QStringLiteral("Очистить архив")), "N7");
    N2 = named(bar->addMenu(QStringLiteral("Помощь")), "N2");
    N4 = named(N2->addAction(QStringLiteral("Справка")), "N4");
    N1 = named(N2->addAction(QStringLiteral("О программе")), "N1");
}

void TForm1::buildBanner() {
    Panel1 = named(new QWidget(Splitter1), "Panel1");
    Panel1->setFixedHeight(120);
    auto* layout = new QGridLayout(Panel1);
    layout->setContentsMargins(0, 0, 8, 0);
    BannerImage = named(new TPictureBox(Panel1), "BannerImage");
    BannerImage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    BannerImage->setFillBox(true);
    layout->addWidget(BannerImage, 0, 0, 3, 1);
    layout->setColumnStretch(0, 1);
    Button3 = named(new QPushButton(QStringLiteral("Расчет поддонов"), Panel1), "Button3");
    Button3->setMinimumSize(180, 34);
    Button3->setEnabled(false);
    CheckBox1 =
        named(new QCheckBox(QStringLiteral("производить расчет автоматически. при загрузке заявки"),
                            Panel1),
              "CheckBox1");
    layout->addWidget(Button3, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(CheckBox1, 1, 1, Qt::AlignRight | Qt::AlignTop);
    layout->setRowStretch(2, 1);
}

void TForm1::buildOrderSide() {
    PanelZayavka = named(new QWidget(Splitter2), "PanelZayavka");
    auto* side = new QVBoxLayout(PanelZayavka);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(2);

    Panel5 = named(new QWidget(PanelZayavka), "Panel5");
    auto* searchBox = new QVBoxLayout(Panel5);
    searchBox->setContentsMargins(4, 2, 4, 2);
    searchBox->addWidget(heading(QStringLiteral("Поиск заявок"), Panel5));
    QWidget* search = row(Panel5, "PanelPoisk");
    auto* searchRow = static_cast<QHBoxLayout*>(search->layout());
    searchRow->addWidget(new QLabel(QStringLiteral("по дате:"), search));
    DateTimeZayavki = named(new QDateEdit(QDate::currentDate(), search), "DateTimeZayavki");
    DateTimeZayavki->setCalendarPopup(true);
    DateTimeZayavki->setDisplayFormat(QString::fromLatin1(DateFormat));
    searchRow->addWidget(DateTimeZayavki);
    BitBtn1 = named(new QToolButton(search), "BitBtn1");
    BitBtn1->setIcon(magnifierIcon());
    searchRow->addWidget(BitBtn1);
    searchRow->addSpacing(16);
    searchRow->addWidget(new QLabel(QStringLiteral("по номеру:"), search));
    NomerZayavki = named(new QLineEdit(search), "NomerZayavki");
    searchRow->addWidget(NomerZayavki, 1);
    BitBtn2 = named(new QToolButton(search), "BitBtn2");
    BitBtn2->setIcon(magnifierIcon());
    searchRow->addWidget(BitBtn2);
    searchBox->addWidget(search);
    side->addWidget(Panel5);

    Panel6 = named(new QWidget(PanelZayavka), "Panel6");
    auto* addBox = new QVBoxLayout(Panel6);
    addBox->setContentsMargins(4, 2, 4, 2);
    addBox->addWidget(heading(QStringLiteral("Добавление заявок"), Panel6));
    QWidget* add = row(Panel6, "PanelDobavlenie");
    PathZayavki = named(new QLineEdit(add), "PathZayavki");
    PathZayavki->setEnabled(false);
    add->layout()->addWidget(PathZayavki);
    NewZayavka = named(new QPushButton(QStringLiteral("Новая заявка"), add), "NewZayavka");
    add->layout()->addWidget(NewZayavka);
    addBox->addWidget(add);
    side->addWidget(Panel6);

    Splitter3 = named(new QSplitter(Qt::Vertical, PanelZayavka), "Splitter3");
    Splitter3->setHandleWidth(3);
    Panel7 = named(new QWidget(Splitter3), "Panel7");
    auto* listBox = new QVBoxLayout(Panel7);
    listBox->setContentsMargins(4, 2, 4, 2);
    listBox->addWidget(heading(QStringLiteral("Список заявок"), Panel7));
    cxGrid1 = named(new TDataGrid(FDataModule.dsApplicate, Panel7), "cxGrid1");
    listBox->addWidget(cxGrid1);
    Panel8 = named(new QWidget(Splitter3), "Panel8");
    auto* positionsBox = new QVBoxLayout(Panel8);
    positionsBox->setContentsMargins(4, 2, 4, 2);
    QWidget* title = row(Panel8, "PanelZayavkaTitle");
    title->layout()->setContentsMargins(0, 0, 0, 0);
    title->layout()->setSpacing(0);
    title->layout()->addWidget(heading(QStringLiteral("Заявка "), title));
    Label7 = named(heading(QString(), title), "Label7");
    title->layout()->addWidget(Label7);
    static_cast<QHBoxLayout*>(title->layout())->addStretch(1);
    positionsBox->addWidget(title);
    cxGrid2 = named(new TDataGrid(FDataModule.dsQApplicPos, Panel8), "cxGrid2");
    positionsBox->addWidget(cxGrid2);
    Splitter3->addWidget(Panel7);
    Splitter3->addWidget(Panel8);
    Splitter3->setSizes({206, 300});
    Splitter3->setStretchFactor(1, 1);
    side->addWidget(Splitter3, 1);
}

void TForm1::buildPalletSide() {
    PanelRaskladka = named(new QWidget(Splitter2), "PanelRaskladka");
    auto* side = new QVBoxLayout(PanelRaskladka);
    side->setContentsMargins(0, 0, 0, 0);

    auto panel = [&](const char* name, const QString& caption, QLabel*& number,
                     const char* numberName, QPushButton*& button, const char* buttonName,
                     const QString& buttonCaption, TDataGrid*& grid, const char* gridName,
                     TQueryModel* source) {
        auto* widget = named(new QWidget(PanelRaskladka), name);
        auto* box = new QVBoxLayout(widget);
        box->setContentsMargins(4, 2, 4, 2);
        auto* title = new QHBoxLayout;
        title->setSpacing(0);
        title->addWidget(heading(caption, widget));
        number = named(heading(QString(), widget), numberName);
        title->addWidget(number);
        title->addStretch(1);
        button = named(new QPushButton(buttonCaption, widget), buttonName);
        button->setEnabled(false);
        title->addWidget(button);
        box->addLayout(title);
        grid = named(new TDataGrid(source, widget), gridName);
        box->addWidget(grid);
        return widget;
    };
    PanelSpisRaskladok =
        panel("PanelSpisRaskladok", QStringLiteral("Список поддонов по заявке "), Label1, "Label1",
              Button1, "Button1", QStringLiteral("Распечатать все раскладки"), cxGrid3, "cxGrid3",
              FDataModule.dsPallete);
    PanelSpisRaskladok->setFixedHeight(262);
    PanelSpisSodRaskladok =
        panel("PanelSpisSodRaskladok", QStringLiteral("Содержимое поддона "), Label3, "Label3",
              Button2, "Button2", QStringLiteral("Распечатать раскладку"), cxGrid4, "cxGrid4",
              FDataModule.dsSolution);
    side->addWidget(PanelSpisRaskladok);
    side->addWidget(PanelSpisSodRaskladok, 1);
}

void TForm1::buildProgressPanel() {
    Panel17 = named(new QFrame(this), "Panel17");
    Panel17->setFrameShape(QFrame::Panel);
    Panel17->setFrameShadow(QFrame::Raised);
    Panel17->setAutoFillBackground(true);
    Panel17->setFixedSize(440, 127);
    auto* box = new QVBoxLayout(Panel17);
    box->setContentsMargins(12, 8, 12, 8);
    Label13 = named(new QLabel(QStringLiteral("Выгрузка раскладок"), Panel17), "Label13");
    Label13->setFont(headingFont(15));
    box->addWidget(Label13);
    ProgressBar1 = named(new QProgressBar(Panel17), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    box->addWidget(ProgressBar1);
    Label14 = named(new QLabel(QStringLiteral("Прошло времени: 0 мин."), Panel17), "Label14");
    box->addWidget(Label14);
    Button4 = named(new QPushButton(QStringLiteral("Прервать"), Panel17), "Button4");
    box->addWidget(Button4, 0, Qt::AlignRight);
    Panel17->hide();
}

void TForm1::setUpGrids() {
    cxGrid1->setColumns({{"ID", "№", 26},
                         {"Name", "Заказчик", 130},
                         {"Number", "Номер заявки", 88},
                         {"Date", "Дата", 0, QString::fromLatin1(DateFormat)},
                         {"Comment", "Комментарий", 114},
                         {"MaxW", "Предельный вес поддона, кг", 156},
                         {"Name_1", "Материал", 71},
                         {"MaxH", "Предельное число листов по высоте", 0},
                         {"Weight1m2", "Плотность кг/м2", 0},
                         {"Width", "Толщина, мм", 0}});
    cxGrid2->setColumns({{"ID", "№", 0},
                         {"ColorCode", "Код цвета", 0},
                         {"Color", "Цвет", 80},
                         {"Width", "Длина", 0},
                         {"Height", "Ширина", 0},
                         {"Quantity", "Количество", 0},
                         {"Comment", "Комментарий", 138}});
    cxGrid3->setColumns({{"Number", "№", 71},
                         {"Length", "Длина", 0},
                         {"Width", "Ширина", 0},
                         {"clrname", "Цвет", 97},
                         {"clrcode", "Код Цвета", 79},
                         {"W", "Вес, кг.", 74},
                         {"h", "Высота, листов", 115}});
    cxGrid4->setColumns({{"L", "Длина", 0},
                         {"B", "Ширина", 0},
                         {"QtyInRow", "К-во в 1 ряду", 87},
                         {"Height", "Ширина 1 лист", 85},
                         {"Quantity", "Количество", 67},
                         {"Comment", "Комментарий", 95},
                         {"s", "Площадь, м2", 80},
                         {"hgt", "Шт. в высоту", 79},
                         {"wgt", "Вес, кг", 0}});
}

void TForm1::connectHandlers() {
    IPrompts& p = FPrompts;
    ConnectHandler(BitBtn1, &QToolButton::clicked, this, p, [this] { BitBtn1Click(); });
    ConnectHandler(BitBtn2, &QToolButton::clicked, this, p, [this] { BitBtn2Click(); });
    ConnectHandler(NomerZayavki, &QLineEdit::returnPressed, this, p, [this] { BitBtn2Click(); });
    // The chain follows the current row however the operator moves it, so that the grids, the
    // labels and what the print buttons print always agree.
    ConnectHandler(cxGrid1, &TDataGrid::rowChosen, this, p, [this] { cxGrid1CellClick(); });
    ConnectHandler(cxGrid3, &TDataGrid::rowChosen, this, p, [this] { cxGrid3CellClick(); });
    // A print button never stays on over an empty grid (a failed reconnection closes them all).
    for (TQueryModel* source : {FDataModule.dsPallete, FDataModule.dsSolution})
        connect(source->query(), &TQuery::stateChanged, this, &TForm1::DisablePrintingWithoutRows);
    ConnectHandler(NewZayavka, &QPushButton::clicked, this, p, [this] { NewZayavkaClick(); });
    ConnectHandler(CheckBox1, &QCheckBox::toggled, this, p, [this] { CheckBox1Click(); });
    ConnectHandler(N6, &QAction::triggered, this, p, [this] { N6Click(); });
    ConnectHandler(N5, &QAction::triggered, this, p, [this] { N5Click(); });
    ConnectHandler(N7, &QAction::triggered, this, p, [this] { N7Click(); });
    ConnectHandler(N4, &QAction::triggered, this, p, [this] { N4Click(); });
    ConnectHandler(N1, &QAction::triggered, this, p, [this] { N1Click(); });
    ConnectHandler(Button1, &QPushButton::clicked, this, p, [this] { Button1Click(); });
    ConnectHandler(Button2, &QPushButton::clicked, this, p, [this] { Button2Click(); });
    ConnectHandler(Button3, &QPushButton::clicked, this, p, [this] { Button3Click(); });
    ConnectHandler(Button4, &QPushButton::clicked, this, p, [this] { Button4Click(); });
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TForm1::MyMessage);
}

TSettingsFile TForm1::settings() const {
    return TSettingsFile(TSettingsFile::defaultPath(FProgramFolder));
}

void TForm1::setStatus(const QString& text) {
    StatusBar1->showMessage(text);
}

QString TForm1::StatusText() const {
    return StatusBar1->currentMessage();
}

// ---- browsing ----------------------------------------------------------------------------------

QString TForm1::PickedDayCondition() const {
    return FDataModule.DayCondition(DateTimeZayavki->date());
}

void TForm1::BitBtn1Click() {
    RefreshApplications(PickedDayCondition());
}

void TForm1::BitBtn2Click() {
    RefreshApplications(FDataModule.NumberCondition(NomerZayavki->text()));
}

void TForm1::RefreshApplications(const QString& AUslovie) {
    FDataModule.UpdateRabStol(AUslovie);
    if (!FDataModule.QApplicates.isEmpty()) {
        GridUpdate(FDataModule.QApplicates.asString(QStringLiteral("ID")));
        return;
    }
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    setStatus(QStringLiteral("Заявки не найдены"));
}

void TForm1::GridUpdate(const QString& appID) {
    TDataModule1& dm = FDataModule;
    dm.OpenPositions(appID);
    const QString number = dm.QApplicates.asString(QStringLiteral("Number"));
    Label7->setText(number);
    Label1->setText(number);
    dm.OpenPallets(appID);
    if (!dm.QPallets.isEmpty())
        dm.QPallets.first();
    PalletContentsUpdate();
    const bool hasPallets = DataSourceRowCount(dm.dsPallete) > 0;
    EnableOutsideRun(Button3, !hasPallets);
    EnableOutsideRun(Button1, hasPallets);
    EnableOutsideRun(Button2, DataSourceRowCount(dm.dsSolution) > 0);
}

void TForm1::PalletContentsUpdate() {
    TDataModule1& dm = FDataModule;
    if (!dm.QApplicates.isOpen() || dm.QApplicates.isEmpty())
        return;
    dm.QSolutions.close();
    if (!dm.QPallets.isOpen() || dm.QPallets.isEmpty())
        return;
    Label3->setText(QString::number(dm.QPallets.asInteger(QStringLiteral("Number"))));
    dm.OpenPalletContents(dm.QApplicates.value(QStringLiteral("ID")),
                          dm.QPallets.value(QStringLiteral("id")));
    EnableOutsideRun(Button2, !dm.QSolutions.isEmpty());
}

void TForm1::EnableOutsideRun(QPushButton* button, bool enabled) {
    button->setEnabled(enabled && !FCalcRunning);
}

void TForm1::DisablePrintingWithoutRows() {
    if (DataSourceRowCount(FDataModule.dsPallete) == 0)
        Button1->setEnabled(false);
    if (DataSourceRowCount(FDataModule.dsSolution) == 0)
        Button2->setEnabled(false);
}

int TForm1::DataSourceRowCount(const TQueryModel* ADataSource) {
    if (!ADataSource || !ADataSource->query() || !ADataSource->query()->isOpen())
        return 0;
    return ADataSource->query()->recordCount();
}

void TForm1::cxGrid1CellClick() {
    TQuery& orders = FDataModule.QApplicates;
    if (orders.isNull(QStringLiteral("ID")))
        return;
    FDataModule.QSolutions.close();
    GridUpdate(orders.asString(QStringLiteral("ID")));
}

void TForm1::cxGrid3CellClick() {
    PalletContentsUpdate();
}

// ---- life cycle ---------------------------------------------------------------------------------

void TForm1::FormCreate() {
    QString banner = FProgramFolder + QStringLiteral("resources/korvane_banner.jpg");
    if (!QFileInfo::exists(banner))
        banner = QFileInfo(FProgramFolder + QStringLiteral("../../resources/korvane_banner.jpg"))
                     .absoluteFilePath();
    BannerImage->loadFile(banner);
    TrayIcon = named(new QSystemTrayIcon(windowIcon(), this), "TrayIcon");
    TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    RunHandler(FPrompts, [this] { FormShow(); });
}

void TForm1::FormShow() {
    DateTimeZayavki->setDate(QDate::currentDate());
    try {
        CheckBox1->setChecked(settings().autoCalculation());
    } catch (const ESettingsFileMissing& missing) {
        FPrompts.message(missing.message());
    }
    RefreshApplications(PickedDayCondition());
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        RunHandler(FPrompts, [this] { FormActivate(); });
    // The status line keeps its text until the program writes another; hovering the menu (whose
    // items have no tips) would otherwise clear it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TForm1::FormActivate() {
    FForm4.hide();
    // A fresh dialog at every activation, so that it always opens with empty fields.
    if (FForm2 && !FForm2->isVisible())
        FForm2->deleteLater();
    if (!FForm2 || !FForm2->isVisible())
        FForm2 = new TForm2(FDataModule, FPrompts, this);
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    FForm4.close();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        MySysCommand();
}

void TForm1::MySysCommand() {
    if (!TrayAvailable)
        return;
    // No taskbar button while minimised: the notification icon stands for the program.
    hide();
    TrayIcon->show();
}

void TForm1::MyMessage(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    TrayIcon->hide();
}

// ---- menu and commands --------------------------------------------------------------------------

void TForm1::N6Click() {
    FForm4.ShowConnectionSettings();
}

void TForm1::N1Click() {
    FForm4.ShowAbout();
}

void TForm1::N5Click() {
    FDataModule.OpenColors();
    TForm5 form(FDataModule, FPrompts, this);
    form.exec();
}

void TForm1::N7Click() {
    if (!FPrompts.confirm(QStringLiteral("Вы действительно хотите очистить все архивные таблицы? "
                                         "Данные по ранее созданным заявкам и раскладкам будут "
                                         "удалены!"),
                          IPrompts::Icon::Warning))
        return;
    FDataModule.ClearArchive();
}

void TForm1::N4Click() {
    const QString help = FProgramFolder + QStringLiteral("resources/help/index.html");
    if (!FPrompts.openDocument(help))
        FPrompts.message(QStringLiteral("Справка не открылась: на этом компьютере не настроен "
                                        "браузер. Файл справки: %1")
                             .arg(QDir::toNativeSeparators(help)),
                         IPrompts::Icon::Information);
}

void TForm1::CheckBox1Click() {
    try {
        settings().writeAutoObrabotka(CheckBox1->isChecked());
    } catch (const ESettingsFileMissing& missing) {
        FPrompts.message(missing.message());
    }
}

void TForm1::ShowNewestOrderDate() {
    const QDate newest = FDataModule.NewestOrderDate();
    if (newest.isValid())
        DateTimeZayavki->setDate(newest);
}

} // namespace korvane

namespace korvane {

namespace {

// The hourglass for the length of one command, restored on every path.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

void TForm1::NewZayavkaClick() {
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    const QString path = FPrompts.openFileName(QString::fromUtf8(OrderFileFilter));
    if (path.isEmpty())
        return;
    TWaitCursor wait;
    FDataModule.Archivate();
    PathZayavki->setText(path);
    TOrderImport(FDataModule, FPrompts, *this).ImportOrderFile(path);
    ShowNewestOrderDate();
    RefreshApplications(PickedDayCondition());
}

// ---- calculation run ----------------------------------------------------------------------------

void TForm1::Button3Click() {
    TQuery& orders = FDataModule.QApplicates;
    if (!orders.isOpen() || orders.isEmpty())
        return;
    const QString id = orders.asString(QStringLiteral("ID"));
    CheckProgress();
    if (!id.isEmpty())
        RefreshApplications(TDataModule1::IdCondition(id.toInt()));
}

void TForm1::CheckProgress() {
    // A run started from within a run's message processing would share its transaction.
    if (FCalcRunning)
        return;
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    FCalcCanceled = false;
    FCalcStartTime = QDateTime::currentDateTime();
    Button4->setEnabled(true);
    FCalcRunning = true;
    EnableWritingCommands(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on every path, after the error box when there is one.
    struct TEpilogue {
        TForm1& form;
        ~TEpilogue() {
            form.Panel17->hide();
            form.Button3->setEnabled(true);
            form.FCalcRunning = false;
            form.EnableWritingCommands(true);
            QApplication::restoreOverrideCursor();
            QCoreApplication::processEvents();
        }
    } epilogue{*this};
    try {
        CalcProgress(QStringLiteral("Подготовка расчета"), 0, TCalculationFrame::StageCount);
        TPalletCalculationEngine engine(FDataModule.ADOConnection1);
        engine.OnProgress = [this](const QString& AStage, int APosition, int AMax) {
            CalcProgress(AStage, APosition, AMax);
        };
        engine.OnCancel = [this] { return CalcCanceled(); };
        engine.Execute();
        setStatus(QStringLiteral("Расчет завершен"));
    } catch (const ECalculationCanceled&) {
        setStatus(QStringLiteral("Расчет прерван"));
    } catch (const Exception& error) {
        setStatus(QStringLiteral("Ошибка расчета"));
        FPrompts.message(QStringLiteral("Ошибка расчета: ") + error.message(),
                         IPrompts::Icon::Error);
    }
}

std::optional<TNewOrderData> TForm1::ShowNewOrderDialog() {
    if (!FForm2)
        FForm2 = new TForm2(FDataModule, FPrompts, this);
    QPointer<TForm2> dialog = FForm2;
    dialog->exec();
    if (!dialog)
        return std::nullopt;
    return dialog->NewOrderData();
}

bool TForm1::AutoCalculation() {
    return CheckBox1->isChecked();
}

void TForm1::RunCalculation() {
    CheckProgress();
}

void TForm1::EnableCalculation() {
    EnableOutsideRun(Button3, true);
}

void TForm1::EnableWritingCommands(bool enabled) {
    for (QAction* command : {N5, N6, N7})
        command->setEnabled(enabled);
    NewZayavka->setEnabled(enabled);
}

void TForm1::CentrePanel17() {
    Panel17->move((width() - Panel17->width()) / 2, (height() - Panel17->height()) / 2);
}

void TForm1::CalcProgress(const QString& AStage, int APosition, int AMax) {
    CentrePanel17();
    Panel17->show();
    Panel17->raise();
    ProgressBar1->show();
    ProgressBar1->setRange(0, AMax);
    ProgressBar1->setValue(APosition);
    Label13->setText(AStage);
    const qint64 minutes = FCalcStartTime.secsTo(QDateTime::currentDateTime()) / 60;
    Label14->setText(QStringLiteral("Прошло времени: %1 мин.").arg(minutes));
    setStatus(AStage);
    Panel17->repaint();
    QCoreApplication::processEvents();
}

void TForm1::Button4Click() {
    FCalcCanceled = true;
    Button4->setEnabled(false);
    Label13->setText(QStringLiteral("Прерывание расчета..."));
    setStatus(QStringLiteral("Прерывание расчета..."));
    Panel17->repaint();
    QCoreApplication::processEvents();
}

// ---- layout reports -----------------------------------------------------------------------------

void TForm1::Button1Click() {
    RunLayoutReport(AllPalletsMode);
}

void TForm1::Button2Click() {
    RunLayoutReport(CurrentPalletMode);
}

void TForm1::RunLayoutReport(const QString& mode) {
    // A report during a run would print pallets the run is still moving, and take its panel.
    if (FCalcRunning)
        return;
    const QString fileName = FPrompts.saveFileName(QString::fromUtf8(FileFilter));
    if (fileName.isEmpty())
        return;
    const TLayoutReportContext context{FDataModule, FPrompts, *this, FProgramFolder,
                                       Label3->text()};
    SaveLayoutReport(context, fileName, mode);
}

void TForm1::start() {
    CentrePanel17();
    Panel17->show();
    Panel17->raise();
    Panel17->repaint();
}

void TForm1::setMaximum(int maximum) {
    ProgressBar1->setRange(0, maximum);
}

void TForm1::step() {
    ProgressBar1->setValue(qMax(0, ProgressBar1->value()) + 1);
    ProgressBar1->repaint();
}

void TForm1::setPosition(int position) {
    ProgressBar1->setValue(position);
}

void TForm1::end() {
    Panel17->hide();
}

} // namespace korvane

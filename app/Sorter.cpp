/*
 * Runs the main window's browsing chain, life cycle and menu commands. A search by date or number
 * becomes a condition for RefreshApplications, which reads the order list; GridUpdate then reads
 * the positions and pallets of the current order, and PalletContentsUpdate the contents of the
 * current pallet. A row chosen in the order or pallet grid enters the same chain further down. The
 * queries live in the shared data module, so each step relies on the current row left by the step
 * before. UpdateCommands follows the reads, since the buttons depend on what the grids then hold.
 */
#include "Sorter.h"

#include "CalculationRun.h"
#include "ChangeWatch.h"
#include "DataGrid.h"
#include "Handlers.h"
#include "OpenExcel.h"
#include "PalletPane.h"
#include "PictureBox.h"
#include "ProgressPanel.h"
#include "RegularFile.h"
#include "SColor.h"
#include "WidgetHelpers.h"
#include "Zayavka.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <optional>

namespace korvane {

// The order of the four calls matters. buildWindow creates the widgets, FormCreate loads the
// banner into one of them and creates the tray icon and its menu, and connectHandlers connects
// both groups. UpdateCommands comes last because it sets buttons and menu items that must exist by
// then. The data module, the prompts and the start window are held by reference and must outlive
// this window.
TForm1::TForm1(TDataModule1& dataModule, IPrompts& prompts, IStartWindow& form4,
               const TProgramLayout& layout, QWidget* parent)
    : QMainWindow(parent), FDataModule(dataModule), FPrompts(prompts), FForm4(form4),
      FProgramFolder(layout.programFolder), FSettingsPath(layout.settingsPath) {
    buildWindow();
    FormCreate();
    connectHandlers();
    UpdateCommands();
}

TForm1::~TForm1() {
    // An order import holds the spreadsheet application only while it runs; nothing is expected
    // here, and a failure to let go of it is of no concern at the end of the program.
    StopExcel();
}

// Runs once, from the constructor; a second run would connect every signal twice and make one
// click act twice. Enter in the number field and the button beside it share one handler.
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
        connect(source->query(), &TQuery::stateChanged, this, &TForm1::UpdateCommands);
    ConnectHandler(NewZayavka, &QPushButton::clicked, this, p, [this] { NewZayavkaClick(); });
    ConnectHandler(CheckBox1, &QCheckBox::toggled, this, p, [this] { CheckBox1Click(); });
    ConnectHandler(N6, &QAction::triggered, this, p, [this] { N6Click(); });
    ConnectHandler(N5, &QAction::triggered, this, p, [this] { N5Click(); });
    ConnectHandler(N7, &QAction::triggered, this, p, [this] { N7Click(); });
    ConnectHandler(N4, &QAction::triggered, this, p, [this] { N4Click(); });
    ConnectHandler(N1, &QAction::triggered, this, p, [this] { N1Click(); });
    ConnectHandler(Button1, &QPushButton::clicked, this, p, [this] { Button1Click(); });
    ConnectHandler(Button2, &QPushButton::clicked, this, p, [this] { Button2Click(); });
    ConnectHandler(Button5, &QPushButton::clicked, this, p, [this] { Button5Click(); });
    ConnectHandler(Button6, &QPushButton::clicked, this, p, [this] { Button6Click(); });
    ConnectHandler(N8, &QAction::triggered, this, p, [this] { N8Click(); });
    ConnectHandler(Button3, &QPushButton::clicked, this, p, [this] { Button3Click(); });
    ConnectHandler(Button4, &QPushButton::clicked, this, p, [this] { Button4Click(); });
    connectNotice();
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TForm1::MyMessage);
    connect(TrayRestore, &QAction::triggered, this, &TForm1::RestoreFromTray);
    // Closing from the tray menu takes the ordinary route through closeEvent, so the start window
    // is closed as well.
    connect(TrayQuit, &QAction::triggered, this, &QWidget::close);
}

// Returns a new settings object over the same path at each call; the window keeps the path and no
// settings object.
TSettingsFile TForm1::settings() const {
    return TSettingsFile(FSettingsPath);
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
    // Stored before the query runs, so a search that finds nothing is also the one repeated by a
    // reread.
    FShownCondition = AUslovie;
    NoticeBar->hide();
    // The orders, positions, pallets and contents shown together come from one moment.
    const TReadSnapshot snapshot(FDataModule.ADOConnection1);
    FDataModule.UpdateRabStol(AUslovie);
    if (!FDataModule.QApplicates.isEmpty()) {
        GridUpdate(FDataModule.QApplicates.asString(QStringLiteral("ID")));
        return;
    }
    // Only the empty result needs this call here: with orders found, GridUpdate ends with it.
    UpdateCommands();
    setStatus(QStringLiteral("Заявки не найдены"));
}

// Expects the order with this ID to be the current row of QApplicates, because the number for the
// labels comes from that row and not from appID. The snapshot matters when a row click leads here
// directly; coming from RefreshApplications, one is already held.
void TForm1::GridUpdate(const QString& appID) {
    TDataModule1& dm = FDataModule;
    const TReadSnapshot snapshot(dm.ADOConnection1);
    dm.OpenPositions(appID);
    const QString number = dm.QApplicates.asString(QStringLiteral("Number"));
    Label7->setText(number);
    Label1->setText(number);
    dm.OpenPallets(appID);
    if (!dm.QPallets.isEmpty())
        dm.QPallets.first();
    PalletContentsUpdate();
    // The grids show an order again: what they show may be printed.
    FPrintingHeld = false;
    UpdateCommands();
}

void TForm1::PalletContentsUpdate() {
    TDataModule1& dm = FDataModule;
    if (!dm.QApplicates.isOpen() || dm.QApplicates.isEmpty())
        return;
    // Closed before the pallets are checked, so that an order without pallets leaves no contents
    // of an earlier pallet in the grid.
    dm.QSolutions.close();
    if (!dm.QPallets.isOpen() || dm.QPallets.isEmpty())
        return;
    Label3->setText(QString::number(dm.QPallets.asInteger(QStringLiteral("Number"))));
    dm.OpenPalletContents(dm.QApplicates.value(QStringLiteral("ID")),
                          dm.QPallets.value(QStringLiteral("id")));
    // A listed pallet always carries something: another program has replaced it since.
    if (dm.QSolutions.isEmpty()) {
        setStatus(QString::fromUtf8(TPalletPane::GoneMessage));
        showNotice();
    }
    UpdateCommands();
}

// A missing model, a missing query and a closed query all count as 0 rows, so WindowState need not
// tell them from an empty grid.
int TForm1::DataSourceRowCount(const TQueryModel* ADataSource) {
    if (!ADataSource || !ADataSource->query() || !ADataSource->query()->isOpen())
        return 0;
    return ADataSource->query()->recordCount();
}

void TForm1::cxGrid1CellClick() {
    TQuery& orders = FDataModule.QApplicates;
    if (orders.isNull(QStringLiteral("ID")))
        return;
    // The contents still belong to the order just left; they are closed before the new order's
    // positions and pallets are read.
    FDataModule.QSolutions.close();
    GridUpdate(orders.asString(QStringLiteral("ID")));
}

void TForm1::cxGrid3CellClick() {
    PalletContentsUpdate();
}

// ---- life cycle ---------------------------------------------------------------------------------

void TForm1::FormCreate() {
    // The folder is joined to the relative path without a separator, so it must already end with
    // one. If the picture is not there, it is looked for two folders higher.
    QString banner = FProgramFolder + QStringLiteral("resources/korvane_banner.jpg");
    if (!QFileInfo::exists(banner))
        banner = QFileInfo(FProgramFolder + QStringLiteral("../../resources/korvane_banner.jpg"))
                     .absoluteFilePath();
    BannerImage->loadFile(banner);
    TrayIcon = Named(new QSystemTrayIcon(windowIcon(), this), "TrayIcon");
    TrayMenu = Named(new QMenu(this), "TrayMenu");
    TrayRestore = Named(TrayMenu->addAction(QStringLiteral("Восстановить")), "TrayRestore");
    TrayMenu->addSeparator();
    TrayQuit = Named(TrayMenu->addAction(QStringLiteral("Выход")), "TrayQuit");
    TrayIcon->setContextMenu(TrayMenu);
    TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FChangeWatch->start();
    if (FShown)
        return;
    // Coming back from the tray also raises a show event. The flag keeps FormShow to the first
    // one, so the operator's date and search survive minimising, while the change watch above
    // restarts each time.
    FShown = true;
    RunHandler(FPrompts, [this] { FormShow(); });
}

void TForm1::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Nobody looks: the embedded file is not read meanwhile.
    FChangeWatch->stop();
}

void TForm1::FormShow() {
    DateTimeZayavki->setDate(QDate::currentDate());
    try {
        // Ticking the box here emits toggled, so a stored "on" passes through CheckBox1Click and
        // is written back unchanged. If the settings file is missing, the box stays as it was and
        // the search below still runs.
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

// Runs at every activation, also when the operator returns from another window. A dialog still on
// screen is kept, since it may be in the middle of its exec.
void TForm1::FormActivate() {
    FForm4.HideStartWindow();
    // A fresh dialog at every activation, so that it always opens with empty fields.
    if (FForm2 && !FForm2->isVisible())
        FForm2->deleteLater();
    // deleteLater leaves the old dialog alive, and FForm2 set, until the event loop runs again.
    // Testing visibility as well as null therefore replaces it at once.
    if (!FForm2 || !FForm2->isVisible())
        FForm2 = new TForm2(FDataModule, FPrompts, this);
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    FForm4.CloseStartWindow();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event also comes for maximising and restoring, so the new state is checked before the
    // window goes to the tray.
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
    if (reason == QSystemTrayIcon::DoubleClick)
        RestoreFromTray();
}

void TForm1::RestoreFromTray() {
    // Clears only the minimised bit: a window that was maximised before comes back maximised. It
    // must happen before the window is shown, which would otherwise bring it up minimised still.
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
    // The colours are opened before the dialog is built over the same data module. exec blocks
    // here until the dialog closes, so the form can live on the stack.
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

} // namespace korvane

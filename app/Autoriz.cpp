/*
 * Builds the start window and drives the first connection to the database. The constructor starts
 * two timers: Timer2 moves the progress bar, and Timer1 ends the splash, creates the data module
 * and runs ReadIniAndConnect. From there start-up and a later change of settings share one path:
 * the fields are filled from the settings file, ConnectDB tries them, FConnectMode decides what
 * success leads to, and failure brings up Panel2. FEngine and FTls hold what the text fields do
 * not, so they must be current before showTlsMode or fieldValues runs.
 */
#include "Autoriz.h"

#include "Handlers.h"
#include "PictureBox.h"
#include "Sorter.h"
#include "WidgetHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int ClientWidth = 990;
constexpr int ClientHeight = 584;

// Shows every character of a password field as "*".
class TAsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The folder is joined to the resource path as plain text, so it must end with a separator:
// "/opt/app/" gives "/opt/app/resources/...", while "/opt/app" would give "/opt/appresources/...".
void PrepareApplication(const QString& programFolder) {
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setWindowIcon(
        QIcon(programFolder + QStringLiteral("resources/korvane_icon.png")));
    // The splash window is the main window: closing it, and only that, ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

TForm4::TForm4(IPrompts& prompts, const QString& programFolder, QWidget* parent)
    : TForm4(prompts, TProgramLayout::inProgramFolder(programFolder), parent) {}

TForm4::TForm4(IPrompts& prompts, const TProgramLayout& layout, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), FPrompts(prompts),
      FProgramFolder(layout.programFolder), FLayout(layout) {
    setObjectName(QStringLiteral("Form4"));
    QFont font = TahomaFont();
    font.setPointSize(8);
    setFont(font);
    // The size comes before the move, which centres the window by its own rect. On an available
    // area of 1920 x 1080 at the origin, the centre (959, 539) less (494, 291) puts the corner at
    // (465, 248).
    setFixedSize(ClientWidth, ClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    buildSplashPanel();
    buildConnectionPanel();
    Button2 = Named(new QPushButton(QStringLiteral("ОК"), this), "Button2");
    Button2->setGeometry(ClientWidth - 110, ClientHeight - 50, 90, 30);
    Button2->hide();

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(StartUpDelayMs);
    Timer2 = Named(new QTimer(this), "Timer2");
    Timer2->setInterval(ProgressTickMs);
    // The handlers use the widgets and timers through their member pointers, so this runs after
    // all of them are built and before either timer starts.
    connectHandlers();
    Timer1->start();
    Timer2->start();
}

// Defined here because the header only declares TForm1, and unique_ptr needs the whole type to
// delete it. FForm1 is declared after FDataModule and so is destroyed first, before the data
// module it was given.
TForm4::~TForm4() = default;

void TForm4::buildSplashPanel() {
    Panel1 = Named(new QWidget(this), "Panel1");
    Panel1->setGeometry(0, 0, ClientWidth, ClientHeight);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(10, 0, 10, 10);
    layout->setSpacing(4);
    Image1 = Named(new TPictureBox(Panel1), "Image1");
    layout->addWidget(Image1, 1);
    ProgressBar1 = Named(new QProgressBar(Panel1), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(9);
    layout->addWidget(ProgressBar1);
}

void TForm4::buildConnectionPanel() {
    Panel2 = Named(new QWidget(this), "Panel2");
    Panel2->setGeometry(0, 0, ClientWidth, ClientHeight);
    Panel2->setAutoFillBackground(true);
    Panel2->hide();

    auto* outer = new QVBoxLayout(Panel2);
    outer->setContentsMargins(200, 40, 200, 40);
    Label1 = Named(new QLabel(QStringLiteral("Параметры подключения"), Panel2), "Label1");
    Label1->setFont(TahomaFont(21));
    Label1->setAlignment(Qt::AlignHCenter);
    outer->addWidget(Label1);
    outer->addStretch(1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    auto addField = [&](int row, QLabel*& label, const char* labelName, const QString& caption,
                        QLineEdit*& edit, const char* editName) {
        label = Named(new QLabel(caption, Panel2), labelName);
        label->setFont(TahomaFont(16));
        edit = Named(new QLineEdit(Panel2), editName);
        edit->setFont(TahomaFont(16));
        label->setBuddy(edit);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
    };
    Label7 = Named(new QLabel(QStringLiteral("Работа"), Panel2), "Label7");
    Label7->setFont(TahomaFont(16));
    EngineBox = Named(new QComboBox(Panel2), "EngineBox");
    EngineBox->setFont(TahomaFont(16));
    EngineBox->addItem(QStringLiteral("со встроенной базой данных (файл)"), int(Engine::Sqlite));
    EngineBox->addItem(QStringLiteral("с сервером PostgreSQL"), int(Engine::Postgres));
    Label7->setBuddy(EngineBox);
    grid->addWidget(Label7, 0, 0, Qt::AlignRight);
    grid->addWidget(EngineBox, 0, 1);
    addField(1, Label4, "Label4", QStringLiteral("Сервер"), Edit1, "Edit1");
    addField(2, Label3, "Label3", QStringLiteral("База даных"), Edit2, "Edit2");
    addField(3, Label2, "Label2", QStringLiteral("Логин"), Edit3, "Edit3");
    addField(4, Label5, "Label5", QStringLiteral("Пароль"), Edit4, "Edit4");
    auto* asterisks = new TAsteriskStyle;
    // QWidget::setStyle does not take ownership, so the style is made a child of the field and is
    // deleted with it.
    asterisks->setParent(Edit4);
    Edit4->setStyle(asterisks);
    Edit4->setEchoMode(QLineEdit::Password);
    Label6 = Named(new QLabel(Panel2), "Label6");
    Label6->setFont(TahomaFont(12));
    Label6->setWordWrap(true);
    Label8 = Named(new QLabel(Panel2), "Label8");
    Label8->setFont(TahomaFont(12));
    Label8->setWordWrap(true);
    Label8->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(Label8, 5, 1);
    grid->addWidget(Label6, 6, 1);
    Label6->hide();
    outer->addLayout(grid);
    outer->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    Button3 = Named(new QPushButton(QStringLiteral("Закрыть"), Panel2), "Button3");
    Button1 = Named(new QPushButton(QStringLiteral("Подключение"), Panel2), "Button1");
    for (QPushButton* button : {Button3, Button1}) {
        button->setFont(TahomaFont(16));
        button->setMinimumSize(160, 36);
    }
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);
    outer->addLayout(buttons);
    outer->addStretch(2);
    Button3->hide();

    setTabOrder(EngineBox, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, Button1);
    setTabOrder(Button1, Button3);
}

void TForm4::connectHandlers() {
    ConnectHandler(Timer1, &QTimer::timeout, this, FPrompts, [this] { Timer1Timer(); });
    ConnectHandler(Timer2, &QTimer::timeout, this, FPrompts, [this] { Timer2Timer(); });
    ConnectHandler(Button1, &QPushButton::clicked, this, FPrompts, [this] { Button1Click(); });
    ConnectHandler(Button2, &QPushButton::clicked, this, FPrompts, [this] { Button2Click(); });
    ConnectHandler(Button3, &QPushButton::clicked, this, FPrompts, [this] { Button2Click(); });
    // textChanged also fires on setText, so the two description labels follow the fields while the
    // settings are being loaded as well as while the user types.
    for (QLineEdit* edit : {Edit1, Edit2})
        connect(edit, &QLineEdit::textChanged, this, [this] { showTlsMode(); });
    // activated reports only the user's choice, not setCurrentIndex, so chooseEngine can set the
    // box without being called again by it.
    connect(EngineBox, &QComboBox::activated, this,
            [this] { chooseEngine(Engine(EngineBox->currentData().toInt())); });
}

TSettingsFile TForm4::settings() const {
    return TSettingsFile(FLayout.settingsPath);
}

bool TForm4::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        LoadSplashImage();
    return QWidget::event(event);
}

// A hidden window receives this event too when close() is called, so CloseStartWindow ends the
// program even while the main window is in front. hide() does not come through here.
void TForm4::closeEvent(QCloseEvent* event) {
    event->accept();
    FPrompts.quit();
}

void TForm4::LoadSplashImage() {
    Image1->loadFile(FProgramFolder + QStringLiteral("resources/korvane_splash.png"));
}

// At 10 points every 100 ms the bar is full after ten ticks, about one second; qMin then holds it
// at 100 until Timer1 fires at three seconds.
void TForm4::Timer2Timer() {
    ProgressBar1->setValue(qMin(ProgressBar1->maximum(), ProgressBar1->value() + 10));
}

// Both timers repeat until stopped, so they are stopped before the connection attempt. FStartedUp
// also stops a second direct call, which would replace the data module that an existing FForm1
// refers to. The module must exist before ReadIniAndConnect, since ConnectDB dereferences it.
void TForm4::Timer1Timer() {
    Timer2->stop();
    ProgressBar1->hide();
    Timer1->stop();
    // The start-up step runs once per program start.
    if (FStartedUp)
        return;
    FStartedUp = true;
    FDataModule = std::make_unique<TDataModule1>();
    FConnectMode = TConnectMode::StartUp;
    ReadIniAndConnect();
}

void TForm4::ReadIniAndConnect() {
    fillFieldsFromSettings();
    ConnectDB();
}

void TForm4::fillFieldsFromSettings() {
    try {
        // All values are read before the first field changes: if readConnect throws, the fields,
        // FTls and FEngine keep what they held, and ReadIniAndConnect still goes on to ConnectDB.
        const ConnectSettings values = settings().readConnect();
        Edit1->setText(values.serv);
        Edit2->setText(values.baza);
        Edit3->setText(values.log);
        Edit4->setText(values.pass);
        // Set before chooseEngine, whose call to showTlsMode describes the encryption from FTls.
        // The earlier setText calls may have refreshed the labels with the old value; this last
        // refresh corrects them.
        FTls = values.tls;
        chooseEngine(values.engine);
    } catch (const ESettingsFileMissing& missing) {
        FPrompts.message(missing.message());
    } catch (const Exception& error) {
        // An unreadable setting: the attempt goes on with what the fields hold.
        FPrompts.message(error.message(), IPrompts::Icon::Error);
    }
}

void TForm4::chooseEngine(Engine engine) {
    FEngine = engine;
    // The item is found by the engine stored as its data, not by position, so the order of the
    // items in the box may change freely.
    EngineBox->setCurrentIndex(EngineBox->findData(int(engine)));
    // The embedded file has no server: what the field would take is never stored unseen.
    const bool server = engine == Engine::Postgres;
    Edit1->setEnabled(server);
    Edit1->setToolTip(server ? QString()
                             : QStringLiteral("Встроенной базе данных сервер не нужен: выберите "
                                              "«с сервером PostgreSQL», чтобы указать сервер"));
    showTlsMode();
}

void TForm4::showTlsMode() {
    const bool server = FEngine == Engine::Postgres;
    Label6->setVisible(server);
    Label6->setText(server ? tlsModeDescription(Edit1->text(), FTls) : QString());
    const ConnectionParams params = settings().connectionParams(fieldValues());
    if (server) {
        const QString host = Edit1->text().trimmed();
        // Both values go into one arg call, which replaces the markers in a single pass: a "%2"
        // typed as part of the server name stays as it is.
        Label8->setText(QStringLiteral("Сервер: %1, база данных: %2")
                            .arg(host.isEmpty() || host == QLatin1String(".")
                                     ? QStringLiteral("этот компьютер")
                                     : host,
                                 Edit2->text().trimmed()));
    } else {
        Label8->setText(QStringLiteral("Файл базы данных: %1")
                            .arg(QDir::toNativeSeparators(sqliteDatabasePath(params))));
    }
}

// The values are matched to the members of ConnectSettings by position, and the first four are all
// strings, so a swapped pair would still compile. FTls has no field of its own and is passed on as
// it was read, so saving the form hands it back with the rest.
ConnectSettings TForm4::fieldValues() const {
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), FEngine, FTls};
}

void TForm4::ConnectDB() {
    FDataModule->ADOConnection1.close();
    const ConnectionParams params = settings().connectionParams(fieldValues());
    try {
        FDataModule->Connect(params);
    } catch (const std::exception&) {
        // The server's text is not shown: it may echo what the user typed.
        FDataModule->ADOConnection1.close();
        show();
        Button3->hide();
        FPrompts.message(QStringLiteral("Ошибка подключения, настройте подключение к БД!"),
                         IPrompts::Icon::Warning);
        VVodConnect();
        return;
    }
    // Kept outside the try: an error while opening the main window or reloading orders goes up to
    // RunHandler with its own text and is not taken for a failed connection.
    runAfterConnect();
}

// The mode stays StartUp through failed first attempts, so a retry from the panel still opens the
// main window. Only ShowConnectionSettings changes it to Reconnect.
void TForm4::runAfterConnect() {
    if (FConnectMode == TConnectMode::StartUp)
        OpenMainWindow();
    else
        RefreshTodayOrders();
}

void TForm4::OpenMainWindow() {
    if (!FForm1)
        FForm1 = std::make_unique<TForm1>(*FDataModule, FPrompts, *this, FLayout);
    hide();
    FForm1->showMaximized();
    FForm1->activateWindow();
}

void TForm4::RefreshTodayOrders() {
    hide();
    FDataModule->UpdateRabStol(FDataModule->TodayCondition());
}

// Raising is needed as well as showing: ShowAbout leaves Panel1 and Button2 on top. Panel2 fills
// the window, so once raised it covers both.
void TForm4::VVodConnect() {
    Panel2->show();
    Panel2->raise();
}

// The values are saved first and then read back by ReadIniAndConnect, so the attempt uses what was
// stored. With no settings file the user is told and the attempt goes on with the typed values;
// another error leaves through RunHandler with the panel still open and nothing tried.
void TForm4::Button1Click() {
    try {
        TSettingsFile file = settings();
        file.writeConnect(fieldValues());
    } catch (const ESettingsFileMissing& missing) {
        FPrompts.message(missing.message());
    }
    Panel2->hide();
    ReadIniAndConnect();
}

void TForm4::Button2Click() {
    // Hidden, not closed, because closeEvent would end the program. Button3 of the connection
    // panel shares this handler.
    hide();
}

void TForm4::ShowAbout() {
    Button2->show();
    ProgressBar1->hide();
    // Panel1 covers the whole window, so Button2 has to be raised after it to stay visible.
    Panel1->raise();
    Button2->raise();
    show();
}

void TForm4::ShowConnectionSettings() {
    Button3->show();
    Button3->raise();
    show();
    VVodConnect();
    // From here on a successful connection reloads the orders instead of opening the main window.
    // The fields are not read again here and show what they last held.
    FConnectMode = TConnectMode::Reconnect;
}

} // namespace korvane

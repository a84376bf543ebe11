// The splash and connection window: start-up, the connection panel, the about box.
#include "AppFixture.h"
#include "PictureBox.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString ConnectFailed = QStringLiteral("Ошибка подключения, настройте подключение к БД!");
const QString IniMissing = QStringLiteral("Файл example.ini не найден!");

class StartUpTest : public AppTest {};

TEST_P(StartUpTest, GoodConnectionOpensTheMainWindowOnTodaysOrdersAndHidesTheSplash) {
    TForm4& f4 = startProgram();
    ASSERT_NE(f4.Form1(), nullptr);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_FALSE(f4.isVisible());
    EXPECT_TRUE(f4.Form1()->isVisible());
    EXPECT_FALSE(f4.ProgressBar1->isVisible());
    EXPECT_FALSE(f4.Timer1->isActive());
    EXPECT_FALSE(f4.Timer2->isActive());
    EXPECT_EQ(f4.ConnectMode(), TConnectMode::StartUp);
    // The three demo orders of today, the working one first.
    EXPECT_EQ(f4.DataModule1()->QApplicates.recordCount(), 3);
    EXPECT_EQ(f4.Form1()->Label7->text(), "ФС-0457");
}

TEST_P(StartUpTest, BadConnectionWarnsShowsThePanelAndASecondAttemptConnects) {
    writeIni(connectLines("missing_database"));
    TForm4& f4 = startProgram();
    EXPECT_EQ(f4.Form1(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{ConnectFailed});
    EXPECT_EQ(prompts.messages.first().icon, IPrompts::Icon::Warning);
    EXPECT_TRUE(f4.isVisible());
    EXPECT_TRUE(f4.Panel2->isVisible());
    EXPECT_FALSE(f4.Button3->isVisible());
    EXPECT_FALSE(f4.DataModule1()->ADOConnection1.isOpen());

    // The operator corrects the database and types a password: the fields are written back, the
    // password only in protected form, and the attempt is made again in the start-up mode.
    const QString good = connectLines().section("Baza=", 1).section("\r\n", 0, 0);
    f4.Edit2->setText(good);
    f4.Edit4->setText("секрет;1");
    TDataModule1* module = f4.DataModule1();
    QTest::mouseClick(f4.Button1, Qt::LeftButton);
    EXPECT_EQ(iniValue("Baza"), good);
    EXPECT_EQ(iniValue("Log"), "");
    EXPECT_NE(iniValue("Pass"), "");
    EXPECT_FALSE(iniText().contains("секрет"));
    ASSERT_NE(f4.Form1(), nullptr);
    EXPECT_EQ(f4.DataModule1(), module);
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_FALSE(f4.isVisible());
    EXPECT_FALSE(f4.Panel2->isVisible());
}

// The panel says how the server typed is reached: by the settings file's TLS keys, or the
// default for that server.
TEST_P(StartUpTest, ConnectionPanelShowsTheEncryptionOfTheServer) {
    if (GetParam() == Engine::Sqlite) {
        startProgram();
        EXPECT_FALSE(form4->Label6->isVisibleTo(form4.get())) << "the embedded database";
        return;
    }
    writeIni(connectLines("missing_database") + "SslMode=\r\nSslRootCert=plant-root.crt\r\n");
    TForm4& f4 = startProgram();
    ASSERT_TRUE(f4.Panel2->isVisible());
    EXPECT_TRUE(f4.Label6->isVisible());
    EXPECT_EQ(f4.Label6->text(), "Шифрование: не нужно, сервер на этом компьютере");
    f4.Edit1->setText("db.plant.local:5432");
    EXPECT_EQ(f4.Label6->text(),
              "Шифрование: TLS, сертификат и имя сервера проверяются (verify-full)");
    // The keys stay as they were when the panel writes its four fields.
    f4.Edit1->setText(params().server);
    f4.Button1Click();
    EXPECT_EQ(iniValue("SslRootCert"), "plant-root.crt");
    EXPECT_EQ(iniValue("SslMode"), "");
}

// The panel says where the program works and switches between the embedded file and a server;
// the file has no server, and none can be typed for it.
TEST_P(StartUpTest, ConnectionPanelShowsWhereTheProgramWorksAndSwitchesBetweenFileAndServer) {
    TForm1& f1 = openMainWindow();
    f1.N6Click();
    TForm4& f4 = *form4;
    ASSERT_TRUE(f4.Panel2->isVisible());
    const auto choose = [&](Engine engine) {
        const int index = f4.EngineBox->findData(int(engine));
        f4.EngineBox->setCurrentIndex(index);
        emit f4.EngineBox->activated(index);
    };
    const bool onFile = GetParam() == Engine::Sqlite;
    EXPECT_EQ(f4.EngineBox->currentData().toInt(), int(GetParam()));
    EXPECT_EQ(f4.Edit1->isEnabled(), !onFile);
    EXPECT_EQ(f4.Label8->text(),
              onFile
                  ? "Файл базы данных: " + sqliteDatabasePath(params())
                  : QString("Сервер: %1, база данных: %2").arg(params().server, params().database));
    if (onFile) {
        QTest::keyClicks(f4.Edit1, "srv-sklad01");
        EXPECT_EQ(f4.Edit1->text(), "");
    }

    // The other kind of database, where nothing is: the attempt fails, the choice is written.
    const Engine other = onFile ? Engine::Postgres : Engine::Sqlite;
    choose(other);
    EXPECT_EQ(f4.Edit1->isEnabled(), onFile);
    EXPECT_EQ(f4.Label6->isVisible(), onFile);
    f4.Edit1->setText(onFile ? postgresServer() : params().server);
    f4.Edit2->setText("no_such_database");
    if (!onFile) {
        EXPECT_EQ(f4.Label8->text(),
                  "Файл базы данных: " + programFolder() + "no_such_database.sqlite");
    }
    f4.Button1Click();
    EXPECT_EQ(prompts.texts().last(), ConnectFailed);
    EXPECT_EQ(iniValue("Engine"), engineName(other));
    EXPECT_TRUE(f4.Panel2->isVisible());

    // Back: connected, today's orders listed again.
    choose(GetParam());
    f4.Edit1->setText(onFile ? QString() : params().server);
    f4.Edit2->setText(onFile ? sqliteDatabasePath(params()) : params().database);
    prompts.messages.clear();
    f4.Button1Click();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(iniValue("Engine"), engineName(GetParam()));
    EXPECT_EQ(iniValue("Serv"), onFile ? QString() : params().server);
    EXPECT_FALSE(f4.isVisible());
    EXPECT_GT(f1.cxGrid1->model()->rowCount(), 0);
}

TEST_P(StartUpTest, FailedAttemptsKeepTheModeAndHideClose) {
    writeIni(connectLines("missing_database"));
    TForm4& f4 = startProgram();
    f4.Button1Click();
    EXPECT_EQ(prompts.texts(), (QStringList{ConnectFailed, ConnectFailed}));
    EXPECT_EQ(f4.ConnectMode(), TConnectMode::StartUp);
    EXPECT_FALSE(f4.Button3->isVisible());
    EXPECT_TRUE(f4.Panel2->isVisible());
    EXPECT_EQ(f4.Form1(), nullptr);
}

TEST_P(StartUpTest, MissingSettingsFileIsReportedAtEveryReadAndWrite) {
    QFile::remove(iniPath());
    TForm4& f4 = startProgram();
    EXPECT_EQ(prompts.texts(), (QStringList{IniMissing, ConnectFailed}));
    prompts.messages.clear();
    f4.Button1Click();
    // Once for the write, once for the read back, then the attempt with the typed values.
    EXPECT_EQ(prompts.texts(), (QStringList{IniMissing, IniMissing, ConnectFailed}));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_P(StartUpTest, AbsentLoginKeyMeansSa) {
    writeIni(connectLines().remove("Log=\r\n"));
    TForm4& f4 = startProgram();
    EXPECT_EQ(f4.Edit3->text(), "sa");
}

TEST_P(StartUpTest, AboutBoxShowsTheSplashWithOkWhichHidesIt) {
    TForm1& f1 = openMainWindow();
    TForm4& f4 = *form4;
    f1.N1->trigger();
    EXPECT_TRUE(f4.isVisible());
    EXPECT_TRUE(f4.Button2->isVisible());
    EXPECT_FALSE(f4.ProgressBar1->isVisible());
    QTest::mouseClick(f4.Button2, Qt::LeftButton);
    EXPECT_FALSE(f4.isVisible());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_P(StartUpTest, ConnectionPanelFromTheMenuReloadsTodaysOrdersIntoTheSameMainWindow) {
    TForm1& f1 = openMainWindow();
    TForm4& f4 = *form4;
    TDataModule1* module = f4.DataModule1();
    // Look at another day first, so that the reload can be seen.
    f1.DateTimeZayavki->setDate(QDate::currentDate().addDays(-30));
    f1.BitBtn1Click();
    ASSERT_EQ(module->QApplicates.recordCount(), 0);

    f1.N6->trigger();
    EXPECT_EQ(f4.ConnectMode(), TConnectMode::Reconnect);
    EXPECT_TRUE(f4.isVisible());
    EXPECT_TRUE(f4.Panel2->isVisible());
    EXPECT_TRUE(f4.Button3->isVisible());

    // A failed attempt first: warning, "Закрыть" hidden, still in the reconnect mode.
    const QString good = f4.Edit2->text();
    f4.Edit2->setText(connectLines("missing_database").section("Baza=", 1).section("\r\n", 0, 0));
    f4.Button1Click();
    EXPECT_EQ(prompts.texts(), QStringList{ConnectFailed});
    EXPECT_FALSE(f4.Button3->isVisible());
    EXPECT_EQ(f4.ConnectMode(), TConnectMode::Reconnect);

    f4.Edit2->setText(good);
    f4.Button1Click();
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_FALSE(f4.isVisible());
    EXPECT_EQ(f4.Form1(), &f1);
    EXPECT_EQ(f4.DataModule1(), module);
    EXPECT_EQ(module->QApplicates.recordCount(), 3);
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), 3);
}

TEST_P(StartUpTest, CloseOnTheConnectionPanelHidesWithoutConnecting) {
    TForm1& f1 = openMainWindow();
    f1.N6->trigger();
    const qint64 statements = form4->DataModule1()->ADOConnection1.statementCount();
    QTest::mouseClick(form4->Button3, Qt::LeftButton);
    EXPECT_FALSE(form4->isVisible());
    EXPECT_EQ(form4->DataModule1()->ADOConnection1.statementCount(), statements);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_P(StartUpTest, StartUpStepRunsOnceAndNeverMakesASecondDataModuleOrMainWindow) {
    TForm4& f4 = startProgram();
    TDataModule1* module = f4.DataModule1();
    TForm1* main = f4.Form1();
    f4.Timer1Timer();
    EXPECT_EQ(f4.DataModule1(), module);
    EXPECT_EQ(f4.Form1(), main);
    main->N6->trigger();
    f4.Button1Click();
    EXPECT_EQ(f4.Form1(), main);
    EXPECT_EQ(f4.DataModule1(), module);
}

TEST_P(StartUpTest, ClosingTheMainWindowClosesTheSplashWhichQuits) {
    TForm1& f1 = openMainWindow();
    f1.close();
    EXPECT_EQ(prompts.quitCalls, 1);
}

KORVANE_INSTANTIATE_ENGINES(StartUpTest);

// The splash window before its start-up step: no database involved.
TEST(SplashWindow, TimersProgressBarAndPicture) {
    RecordingPrompts prompts;
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("resources");
    TForm4 f4(prompts, folder.path() + '/');
    EXPECT_EQ(f4.size(), QSize(990, 584));
    EXPECT_TRUE(f4.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f4.Timer1->interval(), 3000);
    EXPECT_EQ(f4.Timer2->interval(), 100);
    EXPECT_TRUE(f4.Timer1->isActive());
    EXPECT_TRUE(f4.Timer2->isActive());
    EXPECT_FALSE(f4.Panel2->isVisibleTo(&f4));
    EXPECT_FALSE(f4.Button2->isVisibleTo(&f4));
    EXPECT_EQ(f4.Edit4->echoMode(), QLineEdit::Password);
    EXPECT_EQ(
        f4.Edit4->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f4.Edit4),
        '*');
    // Keyboard order of the connection panel.
    EXPECT_EQ(nextTabStop(f4.Edit1), f4.Edit2);
    EXPECT_EQ(nextTabStop(f4.Edit3), f4.Edit4);
    EXPECT_EQ(nextTabStop(f4.Edit4), f4.Button1);
    EXPECT_EQ(nextTabStop(f4.Button1), f4.Button3);

    for (int tick = 1; tick <= 12; ++tick) {
        f4.Timer2Timer();
        EXPECT_EQ(f4.ProgressBar1->value(), qMin(100, tick * 10));
    }

    // No picture file: the splash stays plain, without a message.
    f4.LoadSplashImage();
    EXPECT_FALSE(f4.Image1->hasPicture());
    QFile::copy(KORVANE_RESOURCE_DIR "/korvane_splash.png",
                folder.path() + "/resources/korvane_splash.png");
    f4.LoadSplashImage();
    EXPECT_TRUE(f4.Image1->hasPicture());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

} // namespace

namespace {

TEST(ProgramEntry, PreparesTheApplicationWithoutAddingToWindowCaptions) {
    const QString name = QCoreApplication::applicationName();
    const bool quitOnLastClosed = QGuiApplication::quitOnLastWindowClosed();
    QTemporaryDir folder;
    PrepareApplication(folder.path() + '/');
    EXPECT_EQ(QCoreApplication::applicationName(), "Tessaro");
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    // No display name of its own, so the desktop shows "Korvane 1.0" as the main window's caption
    // rather than "Korvane 1.0 — Tessaro": the display name follows the application's name.
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastClosed);
}

} // namespace

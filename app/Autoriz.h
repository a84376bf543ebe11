#pragma once

#include "BDConnect.h"
#include "ProgramLayout.h"
#include "Prompts.h"
#include "SettingsFile.h"
#include "StartWindow.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvane {

class TForm1;
class TPictureBox;

// The program entry's set-up of the application: its name, its icon from the program folder, and
// that only closing the splash window ends it. The application gets no display name of its own:
// the desktop would add it to every window's caption.
void PrepareApplication(const QString& programFolder);

// What a successful connection leads to.
enum class TConnectMode {
    StartUp,  // open the main window
    Reconnect // reload the main window's order list with today's orders
};

// The splash and connection window: the program's first window. It shows the splash picture,
// then creates the data module, connects with the settings file's values and opens the main
// window; when connecting fails it turns into the connection panel. The main window reuses it as
// its connection panel and its about box. Closing it ends the program.
class TForm4 : public QWidget, public IStartWindow {
    Q_OBJECT
public:
    static constexpr int StartUpDelayMs = 3000;
    static constexpr int ProgressTickMs = 100;

    // A program folder that holds its own settings file, as the installer and the tests lay it.
    TForm4(IPrompts& prompts, const QString& programFolder, QWidget* parent = nullptr);
    TForm4(IPrompts& prompts, const TProgramLayout& layout, QWidget* parent = nullptr);
    ~TForm4() override;

    QWidget* Panel1;
    TPictureBox* Image1;
    QProgressBar* ProgressBar1;
    QWidget* Panel2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit1;     // server
    QLineEdit* Edit2;     // database
    QLineEdit* Edit3;     // login
    QLineEdit* Edit4;     // password
    QLabel* Label6;       // the encryption of the server connection, from the settings file
    QLabel* Label7;       // "Работа"
    QComboBox* EngineBox; // the embedded file or a server
    QLabel* Label8;       // where the program works: the file's full path, or server and database
    QPushButton* Button1; // "Подключение"
    QPushButton* Button3; // "Закрыть"
    QPushButton* Button2; // "ОК" of the about box
    QTimer* Timer1;
    QTimer* Timer2;

    TConnectMode ConnectMode() const { return FConnectMode; }
    // Null until the start-up step has run.
    TDataModule1* DataModule1() const { return FDataModule.get(); }
    // Null until the first successful connection.
    TForm1* Form1() const { return FForm1.get(); }

    void LoadSplashImage();
    void Timer1Timer();
    void Timer2Timer();
    void ReadIniAndConnect();
    void ConnectDB();
    void OpenMainWindow();
    void RefreshTodayOrders();
    void VVodConnect();
    void Button1Click();
    void Button2Click();

    // Entry points of the main window's menu: "О программе" and "Настройки подключения к БД ".
    void ShowAbout() override;
    void ShowConnectionSettings() override;
    void HideStartWindow() override { hide(); }
    void CloseStartWindow() override { close(); }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSplashPanel();
    void buildConnectionPanel();
    void connectHandlers();
    void fillFieldsFromSettings();
    // The encryption the server typed in Edit1 gets with the settings file's TLS keys, and where
    // the program works with the values typed.
    void showTlsMode();
    // The engine chosen: the server field is for a server only.
    void chooseEngine(Engine engine);
    ConnectSettings fieldValues() const;
    void runAfterConnect();
    TSettingsFile settings() const;

    IPrompts& FPrompts;
    QString FProgramFolder;
    TProgramLayout FLayout;
    TConnectMode FConnectMode = TConnectMode::StartUp;
    Engine FEngine = Engine::Sqlite;
    TlsSettings FTls;
    bool FStartedUp = false;
    std::unique_ptr<TDataModule1> FDataModule;
    std::unique_ptr<TForm1> FForm1;
};

} // namespace korvane

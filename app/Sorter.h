#pragma once

#include "BDConnect.h"
#include "OrderImport.h"
#include "ProgramLayout.h"
#include "ProgressPanel.h"
#include "Prompts.h"
#include "SaveExcel.h"
#include "SettingsFile.h"
#include "StartWindow.h"
#include "WindowCommands.h"
#include "Zayavka.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

class QBoxLayout;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QFrame;
class QProgressBar;
class QShortcut;
class QPushButton;
class QSplitter;
class QToolButton;

namespace korvane {

class TChangeWatch;
class TDataGrid;
class TPalletPane;
class TPictureBox;

// The main window: order search by date or number, the order list, the positions and pallets of
// the chosen order and the contents of the chosen pallet; the commands for a new order, the
// calculation, the layout reports, the colour dictionary, the connection and the archive. Created
// once, by the start-up window after the first successful connection.
class TForm1 : public QMainWindow, private IOrderImportHost {
    Q_OBJECT
public:
    // The least number of rows the pallet contents grid shows, the drawing pane shown or not.
    static constexpr int ContentsRowsShown = 5;
    // The banner's height, and on a window lower than FullBannerFromHeight; the pallet list's
    // height, and on a window lower than FullPalletListFromHeight.
    static constexpr int BannerHeight = 120;
    static constexpr int SmallBannerHeight = 64;
    static constexpr int FullBannerFromHeight = 800;
    static constexpr int PalletListHeight = 262;
    static constexpr int SmallPalletListHeight = 200;
    static constexpr int FullPalletListFromHeight = 700;
    // Dates as the operator reads them, in the date picker and in the grids.
    static constexpr const char* DateFormat = "dd.MM.yyyy";
    // The save dialog of the layout reports: a workbook, or the same sheets as a PDF document.
    // A type's first extension is the one a name typed without one gets: the workbook is .xlsx.
    static constexpr const char* FileFilter =
        "Таблицы|*.xlsx;*.xls|Документы PDF|*.pdf|Все файлы|*.*";
    // The open dialog of "Новая заявка": every kind of order sheet the import reads.
    static constexpr const char* OrderFileFilter = "Таблицы|*.xlsx;*.xls;*.csv|Все файлы|*.*";
    static constexpr const char* LabelFileFilter = "Документы PDF|*.pdf";
    static inline const QString LabelsSavedMessage = QStringLiteral("Этикетки сохранены в файл:");

    TForm1(TDataModule1& dataModule, IPrompts& prompts, IStartWindow& form4,
           const TProgramLayout& layout, QWidget* parent = nullptr);
    ~TForm1() override;

    // Menu
    QMenu* N3; // "Настройки"
    QAction* N6;
    QAction* N5;
    QAction* N7;
    QAction* N8; // "Справочник машин"
    QMenu* N2;   // "Помощь"
    QAction* N4;
    QAction* N1;
    // Banner panel
    QWidget* Panel1;
    TPictureBox* BannerImage;
    QPushButton* Button3; // "Расчет поддонов"
    QCheckBox* CheckBox1;
    // Order side
    QSplitter* Splitter1; // banner | work area
    QSplitter* Splitter2; // order side | pallet side
    QSplitter* Splitter3; // order list | positions
    QWidget* Panel2;
    QWidget* PanelZayavka;
    QWidget* Panel5;
    QDateEdit* DateTimeZayavki;
    QToolButton* BitBtn1;
    QLineEdit* NomerZayavki;
    QToolButton* BitBtn2;
    QWidget* Panel6;
    QLineEdit* PathZayavki;
    QPushButton* NewZayavka;
    QWidget* Panel7;
    TDataGrid* cxGrid1;
    QWidget* Panel8;
    QLabel* Label7;
    TDataGrid* cxGrid2;
    // Pallet side
    QWidget* PanelRaskladka;
    QWidget* PanelSpisRaskladok;
    QLabel* Label1;
    QPushButton* Button1; // "Распечатать все раскладки"
    QPushButton* Button5; // "Этикетки поддонов"
    QPushButton* Button6; // "План погрузки"
    TDataGrid* cxGrid3;
    QWidget* PanelSpisSodRaskladok;
    QLabel* Label3;
    QPushButton* Button2; // "Распечатать раскладку"
    TDataGrid* cxGrid4;
    TPalletPane* PalletPane; // the current pallet's drawing below its contents
    // The bar above the grids that says another program changed what they show, and its button
    // (F5 does the same): reads them again.
    QFrame* NoticeBar;
    QLabel* NoticeLabel;
    QPushButton* NoticeButton;
    QShortcut* RereadShortcut;
    // Progress panel of the calculation and the reports, and its parts
    TProgressPanel* Panel17;
    QLabel* Label13;
    QProgressBar* ProgressBar1;
    QLabel* Label14;
    QPushButton* Button4; // "Прервать"
    QStatusBar* StatusBar1;
    QSystemTrayIcon* TrayIcon;
    // The icon's menu, as desktops expect of one: bring the window back, or end the program.
    QMenu* TrayMenu;
    QAction* TrayRestore; // "Восстановить"
    QAction* TrayQuit;    // "Выход"
    // Whether the desktop shows notification icons; without one, minimising keeps the taskbar
    // button, so that the window can always be brought back.
    bool TrayAvailable = false;

    TDataModule1& DataModule1() const { return FDataModule; }
    // The new-order dialog of the latest activation.
    TForm2* Form2() const { return FForm2; }
    QString StatusText() const;

    // Browsing
    void BitBtn1Click();
    void BitBtn2Click();
    void RefreshApplications(const QString& AUslovie);
    void GridUpdate(const QString& appID);
    void PalletContentsUpdate();
    static int DataSourceRowCount(const TQueryModel* ADataSource);
    void cxGrid1CellClick();
    void cxGrid3CellClick();
    // Another program wrote: the bar comes up when what the grids show is no longer what the
    // database holds (SorterNotice.cpp).
    void CheckShownData();
    // Reads the list, the order and the pallet shown again, keeping the order and the pallet
    // current where they still exist.
    void ReadShownAgain();
    TChangeWatch* ChangeWatch() const { return FChangeWatch; }

    // Life cycle and commands
    void FormCreate();
    void FormShow();
    void FormActivate();
    void N6Click();
    void N1Click();
    void N5Click();
    void N7Click();
    void N4Click();
    void CheckBox1Click();
    void NewZayavkaClick();
    void MySysCommand();
    void MyMessage(QSystemTrayIcon::ActivationReason reason);
    // Brings the window back from the notification area and removes the icon.
    void RestoreFromTray();

    // Calculation run
    void Button3Click();
    void CheckProgress();
    void CalcProgress(const QString& AStage, int APosition, int AMax);
    bool CalcCanceled() const { return FCalcCanceled; }
    void Button4Click();

    // Layout reports
    void Button1Click();
    void Button2Click();
    // Pallet labels
    void Button5Click();
    // The loading plan and the truck dictionary (SorterTrucks.cpp)
    void Button6Click();
    void N8Click();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The widgets (SorterLayout.cpp).
    void buildWindow();
    void buildMenu();
    void buildBanner();
    void buildOrderSide();
    void buildPalletSide();
    void setUpGrids();
    void buildNoticeBar(QBoxLayout* layout);
    void fitToHeight(int height);
    void connectNotice();
    void showNotice();
    void connectHandlers();
    void setStatus(const QString& text);
    QString PickedDayCondition() const;
    void ShowNewestOrderDate();
    // Sets every command on or off by CommandStates, from the run state and the grids; called
    // wherever either changes (WindowCommands.cpp).
    void UpdateCommands();
    TWindowState WindowState() const;
    void RunLayoutReport(bool onePallet);
    // The report of what the grids show: the current order, and the current pallet under the
    // number its label shows; nullopt when no order (or pallet) is current.
    std::optional<TLayoutReportRequest> ShownReportRequest(bool onePallet) const;
    // What the order import asks of the window.
    std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) override;
    bool AutoCalculation() override;
    void RunCalculation() override;
    void EnableCalculation() override;
    TSettingsFile settings() const;

    TDataModule1& FDataModule;
    IPrompts& FPrompts;
    IStartWindow& FForm4;
    QString FProgramFolder;
    QString FSettingsPath;
    QPointer<TForm2> FForm2;
    bool FShown = false;
    QDateTime FCalcStartTime;
    bool FCalcCanceled = false;
    bool FCalcRunning = false;
    bool FPrintingHeld = false;
    TChangeWatch* FChangeWatch = nullptr;
    // The condition of the list shown, read again by ReadShownAgain.
    QString FShownCondition;
    bool FCheckPending = false;
};

} // namespace korvane

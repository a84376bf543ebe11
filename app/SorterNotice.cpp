// The main window hears other programs: the notice bar above the grids and reading what they
// show again.
#include "ChangeWatch.h"
#include "Handlers.h"
#include "ShownData.h"
#include "Sorter.h"
#include "WidgetHelpers.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace korvane {

namespace {

// While the window's own unit of work runs, the check waits this long and looks again.
constexpr int CheckDelayMs = 300;

// The scan runs from the top and gives a zero-based row. A field the query lacks gives a negative
// column, which stops the loop before its first step, so -1 stands for both "no such field" and
// "no such key".
int rowOfKey(const TQuery& query, const QString& field, qint64 key) {
    const int column = query.fieldIndex(field);
    for (int row = 0; column >= 0 && row < query.recordCount(); ++row) {
        if (query.value(row, column).toLongLong() == key)
            return row;
    }
    return -1;
}

} // namespace

void TForm1::buildNoticeBar(QBoxLayout* layout) {
    NoticeBar = Named(new QFrame(Panel2), "NoticeBar");
    NoticeBar->setFrameShape(QFrame::StyledPanel);
    NoticeBar->setAutoFillBackground(true);
    QPalette colours = NoticeBar->palette();
    colours.setColor(QPalette::Window, QColor(255, 236, 179));
    colours.setColor(QPalette::WindowText, Qt::black);
    NoticeBar->setPalette(colours);
    auto* row = new QHBoxLayout(NoticeBar);
    row->setContentsMargins(8, 3, 8, 3);
    NoticeLabel = Named(new QLabel(QStringLiteral("Данные изменены другой программой"), NoticeBar),
                        "NoticeLabel");
    NoticeButton =
        Named(new QPushButton(QStringLiteral("Прочитать заново (F5)"), NoticeBar), "NoticeButton");
    row->addWidget(NoticeLabel, 1);
    row->addWidget(NoticeButton);
    NoticeBar->hide();
    layout->addWidget(NoticeBar);
    RereadShortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    RereadShortcut->setObjectName(QStringLiteral("RereadShortcut"));
}

// Needs buildNoticeBar to have run, since it connects the button and the F5 shortcut created
// there.
void TForm1::connectNotice() {
    FChangeWatch = new TChangeWatch(FDataModule.ADOConnection1, this);
    connect(FChangeWatch, &TChangeWatch::changed, this, &TForm1::CheckShownData);
    ConnectHandler(NoticeButton, &QPushButton::clicked, this, FPrompts,
                   [this] { ReadShownAgain(); });
    ConnectHandler(RereadShortcut, &QShortcut::activated, this, FPrompts,
                   [this] { ReadShownAgain(); });
}

void TForm1::showNotice() {
    NoticeBar->show();
}

void TForm1::CheckShownData() {
    // Inside the window's own run (a calculation, an import) the check waits for its end.
    if (FCalcRunning || FDataModule.ADOConnection1.inTransaction()) {
        // Only the first call during a run arms the timer. Later calls find the flag already set
        // and return, so a burst of change signals leaves one check waiting.
        if (!std::exchange(FCheckPending, true))
            QTimer::singleShot(CheckDelayMs, this, [this] {
                // The flag is cleared before the check: if the run is still going, the check must
                // find it false to arm the next timer, or the waiting would end here.
                FCheckPending = false;
                CheckShownData();
            });
        return;
    }
    if (NoticeBar->isVisible() || !FDataModule.QApplicates.isOpen())
        return;
    try {
        // The keys the grids hold are compared with those stored under the same condition, and a
        // difference brings up the bar.
        const TShownKeys shown = ShownKeys(FDataModule);
        if (StoredKeys(FDataModule, FShownCondition, shown) != shown)
            showNotice();
    } catch (const std::exception&) {
        // The check is the window's own idea: a failure shows at the operator's next command.
    }
}

void TForm1::ReadShownAgain() {
    TDataModule1& dm = FDataModule;
    // Taken before the refresh, because the order and pallet to return to are known only from the
    // rows now shown.
    const TShownKeys shown = ShownKeys(dm);
    RefreshApplications(FShownCondition);
    if (!dm.QApplicates.isOpen() || dm.QApplicates.isEmpty())
        return;
    const int order = rowOfKey(dm.QApplicates, QStringLiteral("ID"), shown.order);
    // Only a row past the first is moved to. With the order found at row 3, the list goes to 3 and
    // its details are read again; at 0 or -1 it stays where the refresh left it.
    if (order > 0) {
        const TReadSnapshot snapshot(dm.ADOConnection1);
        dm.QApplicates.setRecNo(order);
        dm.QSolutions.close();
        GridUpdate(dm.QApplicates.asString(QStringLiteral("ID")));
    }
    const int pallet = rowOfKey(dm.QPallets, QStringLiteral("id"), shown.pallet);
    // A pallet is sought again only if its order is still in the list.
    if (order >= 0 && pallet > 0) {
        dm.QPallets.setRecNo(pallet);
        PalletContentsUpdate();
    }
}

} // namespace korvane

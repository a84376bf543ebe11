// The spreadsheet link: one held instance, started hidden, a running one closed first.
#include "OpenExcel.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Runs the link's start, prepare, stop and open calls against state that outlives a single test:
// the global ExcelApp and the instance that TExcelApplication::Running() reports. Each test
// therefore has to leave both empty, which TearDown does for instances that can still quit.
class SpreadsheetLinkTest : public ::testing::Test {
protected:
    void TearDown() override {
        StopExcel();
        // The prepare test normally has this one closed already, so only an instance left open by
        // an early failure is quit here.
        if (desktopInstance && !desktopInstance->HasQuit())
            desktopInstance->Quit();
    }
    std::shared_ptr<TExcelApplication> desktopInstance;
};

TEST_F(SpreadsheetLinkTest, StopWithNothingHeldFailsAndChangesNothing) {
    ASSERT_EQ(ExcelApp, nullptr);
    EXPECT_FALSE(StopExcel());
    EXPECT_EQ(ExcelApp, nullptr);
    EXPECT_FALSE(AttachRunningExcel());
}

TEST_F(SpreadsheetLinkTest, PrepareStartsAHiddenInstanceWithEventsOff) {
    EXPECT_TRUE(PrepareExcel());
    ASSERT_NE(ExcelApp, nullptr);
    EXPECT_FALSE(ExcelApp->Visible());
    EXPECT_FALSE(ExcelApp->EnableEvents());
    EXPECT_EQ(TExcelApplication::Running(), ExcelApp);
    // A second reference keeps the object alive after StopExcel clears ExcelApp, so HasQuit can
    // still be asked.
    const std::shared_ptr<TExcelApplication> held = ExcelApp;
    EXPECT_TRUE(StopExcel());
    EXPECT_EQ(ExcelApp, nullptr);
    EXPECT_TRUE(held->HasQuit());
    EXPECT_EQ(TExcelApplication::Running(), nullptr);
}

TEST_F(SpreadsheetLinkTest, PrepareClosesARunningInstanceFirstAndReportsNotReady) {
    desktopInstance = TExcelApplication::Create();
    desktopInstance->SetVisible(true);
    // False here does not mean that nothing is held: a new hidden instance is in ExcelApp
    // afterwards.
    EXPECT_FALSE(PrepareExcel());
    EXPECT_TRUE(desktopInstance->HasQuit());
    ASSERT_NE(ExcelApp, nullptr);
    EXPECT_NE(ExcelApp, desktopInstance);
    EXPECT_FALSE(ExcelApp->Visible());
}

TEST_F(SpreadsheetLinkTest, StartKeepsTheHeldValueOnlyWhenItFails) {
    EXPECT_TRUE(StartExcel(true, true));
    EXPECT_TRUE(ExcelApp->EnableEvents());
    EXPECT_TRUE(ExcelApp->Visible());
    // A quit instance fails every call: stopping it again fails and keeps the reference.
    const std::shared_ptr<TExcelApplication> held = ExcelApp;
    held->Quit();
    EXPECT_FALSE(StopExcel());
    EXPECT_EQ(ExcelApp, held);
    // Cleared by hand, because StopExcel in TearDown would fail again and leave the dead instance
    // to the next test.
    ExcelApp.reset();
}

TEST_F(SpreadsheetLinkTest, OpenGivesTheUsedRangeOfTheActiveSheet) {
    QTemporaryDir dir;
    TestBook book;
    book.sheets = {TestSheet{"A", 1, 1, {{"a"}}}, TestSheet{"B", 2, 3, {{"x", 1}, {C(), 2}}}};
    // Counted from 0, so this picks sheet B; A has one cell and could not give a 2 by 2 range.
    book.activeSheet = 1;
    writeXlsx(dir.filePath("b.xlsx"), book);
    ASSERT_TRUE(StartExcel(false, false));
    ExcelApp->Open(dir.filePath("b.xlsx"));
    const TExcelRange range = ExcelApp->ActiveWorkbook().ActiveSheet().UsedRange();
    EXPECT_EQ(range.RowsCount(), 2);
    EXPECT_EQ(range.ColumnsCount(), 2);
    // Indices count from 1 within the used range: row 2 is {C(), 2}, and its column 2 holds 2.
    EXPECT_EQ(range.Value().at(2, 2).asNumber(), 2);
    EXPECT_THROW(ExcelApp->Open(dir.filePath("absent.xlsx")), ESheetError);
    EXPECT_EQ(ExcelApp->WorkbookCount(), 1);
}

} // namespace

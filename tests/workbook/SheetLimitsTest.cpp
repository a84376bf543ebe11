// Files a careless or hostile sender could produce: each is refused by the limit it breaks, with
// the reader's message naming the file. The packages are built just over a limit, lowered where
// the default would need a large file.
#include "FileKinds.h"
#include "HostileSheets.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Starts from the default limits and lets the callback change the fields a case needs, so that a
// refusal cannot come from another lowered bound.
TSheetLimits limitsWith(const std::function<void(TSheetLimits&)>& change) {
    TSheetLimits limits;
    change(limits);
    return limits;
}

// Turns the outcome of a read into text that can be searched. "(read)" holds neither a path nor an
// expected piece, so a file accepted by mistake fails both checks of its case. An exception other
// than ESheetError escapes and fails the test.
QString refusal(const QString& path, const TSheetLimits& limits = TSheetLimits()) {
    try {
        ReadActiveSheet(path, limits);
    } catch (const ESheetError& e) {
        return e.message();
    }
    return QStringLiteral("(read)");
}

TEST(SheetLimits, WhatDecodesBeyondALimitIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        TSheetLimits limits;
        const char* expected; // a piece of the message
    };
    // Each count is chosen to pass its limit. The first string has 100 characters but stands in 30
    // rows, which makes 3000 against a limit of 2000; counted once, it would pass. 65 levels or
    // attributes stand one above the default of 64.
    const QList<Case> cases{
        {"one shared string shown in many cells counts for every cell",
         [](const QString& p) { writeSharedStringInRows(p, 100, 30); },
         limitsWith([](TSheetLimits& l) { l.maxTextChars = 2000; }), "больше 2000 знаков текста"},
        {"a shared string longer than a cell holds",
         [](const QString& p) { writeSharedStringInRows(p, 32'768, 1); }, TSheetLimits(),
         "в ячейке больше 32767 знаков"},
        {"a text of many runs longer than a cell holds",
         [](const QString& p) {
             // Two runs of 20,000 characters make 40,000, while either alone would fit into
             // 32,767, so the length has to be checked on the joined text. The replaced markup
             // must match what xlsxParts writes: without a match nothing changes, the short "x" is
             // read and the case fails.
             auto parts = xlsxParts(bookOf({{"x"}}));
             const QByteArray run = "<r><t>" + QByteArray(20'000, 'y') + "</t></r>";
             parts["xl/sharedStrings.xml"].replace("<t xml:space=\"preserve\">x</t>", run + run);
             writeZip(p, parts);
         },
         TSheetLimits(), "в ячейке больше 32767 знаков"},
        {"elements nested too deep", [](const QString& p) { writeNestedElements(p, 65); },
         TSheetLimits(), "глубже 64 уровней"},
        {"too many elements", [](const QString& p) { writeElementFlood(p, 2000); },
         limitsWith([](TSheetLimits& l) { l.maxXmlElements = 1000; }), "больше 1000 элементов"},
        {"too many attributes on one element", [](const QString& p) { writeAttributeFlood(p, 65); },
         TSheetLimits(), "больше 64 атрибутов"},
        {"too many namespaces in scope", [](const QString& p) { writeNamespaceFlood(p, 40); },
         limitsWith([](TSheetLimits& l) { l.maxXmlAttributes = 32; }),
         "больше 32 объявлений пространств имён"},
        {"a document type with entities", [](const QString& p) { writeEntityExpansion(p, 3); },
         TSheetLimits(), "DTD"},
        {"one text longer than a piece of XML may be",
         [](const QString& p) { writeLongValue(p, 5000); },
         limitsWith([](TSheetLimits& l) { l.maxXmlTokenBytes = 4096; }), "длиннее 4 КБ"},
        {"a package that unpacks to too much",
         [](const QString& p) { writeManySharedStrings(p, 2000); },
         limitsWith([](TSheetLimits& l) { l.maxUnpackedBytes = 64 * 1024; }),
         "распаковывается больше"},
        {"more shared strings than cells", [](const QString& p) { writeManySharedStrings(p, 30); },
         limitsWith([](TSheetLimits& l) { l.maxCells = 20; }), "больше 20 ячеек"},
        {"a used range over the whole sheet", [](const QString& p) { writeWholeSheetRange(p); },
         TSheetLimits(), "больше 2000000 ячеек"},
        {"an .xls string shown in many cells",
         [](const QString& p) {
             Rows rows;
             for (int i = 0; i < 30; ++i)
                 rows.append({QString(100, QLatin1Char('x'))});
             writeXls(p, bookOf(orderSheet(rows)));
         },
         limitsWith([](TSheetLimits& l) { l.maxTextChars = 2000; }), "знаков текста"},
        {"a CSV field longer than a cell holds",
         [](const QString& p) { writeFile(p, "\"" + QByteArray(32'768, 'z') + "\"\n"); },
         TSheetLimits(), "в ячейке больше 32767 знаков"},
    };
    QTemporaryDir dir;
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString name = QString::fromUtf8(c.name);
        // The extension is taken from the case's name, so the wording of a name matters: "CSV"
        // gives .csv, ".xls" gives .xls and anything else .xlsx. The index keeps the files of the
        // cases apart.
        const QString path = dir.filePath(QStringLiteral("case%1.").arg(i) +
                                          (name.contains(QLatin1String("CSV"))    ? "csv"
                                           : name.contains(QLatin1String(".xls")) ? "xls"
                                                                                  : "xlsx"));
        c.make(path);
        const QString message = refusal(path, c.limits);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path)))
            << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected)))
            << c.name << ": " << message.toStdString();
    }
}

// The limits are bounds, not guesses: a sheet right at them reads.
TEST(SheetLimits, ASheetAtTheLimitsReads) {
    QTemporaryDir dir;
    const QString path = dir.filePath("at.xlsx");
    writeSharedStringInRows(path, 32'767, 2);
    // Two cells of 32,767 characters make 65,534, and the 60 more leave room for the text of the
    // row above them.
    const TCellArray cells = ReadActiveSheet(
        path, limitsWith([](TSheetLimits& l) { l.maxTextChars = 2 * 32'767 + 60; }));
    ASSERT_EQ(cells.rowCount(), 3);
    EXPECT_EQ(cells.at(3, 1).asText().size(), 32'767);

    // The same path is written again, now with 60 levels, under the limit of 64 that the refused
    // case with 65 breaks.
    writeNestedElements(path, 60);
    EXPECT_EQ(ReadActiveSheet(path).rowCount(), 1);
}

// Only a regular file is read: a FIFO, a device, a socket or a folder is refused at once (a FIFO
// without a writer would otherwise wait for ever, a device be read without end). A link to a
// regular file is read as the file.
TEST(SheetFiles, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    // All four names end in .csv, so that the extension gives no ground for refusal and the kind
    // of file must decide.
    const QString fifo = dir.filePath("fifo.csv");
    ASSERT_TRUE(makeFifo(fifo));
    const QString device = dir.filePath("zero.csv");
    // What counts is the device the link leads to, so the check has to follow links.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = dir.filePath("folder.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socketPath = dir.filePath("socket.csv");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, and qstrncpy cuts what does not fit and still ends it with
    // a zero. The temporary folder's path must therefore be short, or the socket gets another name
    // than the one read below.
    qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
    // bind makes the socket's entry in the folder. Nobody has to listen on it, since the test
    // needs just a file of that kind.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const QString& path : {fifo, device, folder, socketPath}) {
        const QString message = refusal(path);
        EXPECT_TRUE(message.contains(QStringLiteral("не является обычным файлом")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
    }
    ::close(s);

    writeCsv(dir.filePath("order.csv"), orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    ASSERT_TRUE(QFile::link(dir.filePath("order.csv"), dir.filePath("link.csv")));
    EXPECT_EQ(ReadActiveSheet(dir.filePath("link.csv")).rowCount(), 2);
}

} // namespace

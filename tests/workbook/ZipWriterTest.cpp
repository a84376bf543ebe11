#include "ZipWriter.h"
#include "Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <zlib.h>

using namespace korvane;

namespace {

quint32 crcOf(const QByteArray& data) {
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// What a zip reader finds in the file: each entry's name, method and content, its CRC checked
// against the content as the reader unpacks it.
struct ReadEntry {
    QString name;
    int method;
    QByteArray content;
    bool crcChecked;
};

std::vector<ReadEntry> readZip(const QString& path) {
    QuaZip zip(path);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip)) << "not a zip file";
    std::vector<ReadEntry> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.name.toStdString();
        ReadEntry entry{info.name, info.method, file.readAll(), false};
        file.close();
        // Reading the whole entry checks its CRC-32 when it is closed.
        entry.crcChecked = file.getZipError() == UNZ_OK;
        EXPECT_EQ(info.uncompressedSize, quint64(entry.content.size())) << info.name.toStdString();
        entries.push_back(entry);
    }
    EXPECT_EQ(zip.getZipError(), UNZ_OK);
    return entries;
}

QByteArray rows(int count) {
    QByteArray xml;
    for (int r = 1; r <= count; ++r)
        xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
               "\" t=\"inlineStr\"><is><t>Поддон " + QByteArray::number(r % 97) +
               "</t></is></c></row>";
    return xml;
}

} // namespace

// Stored, deflated, and deflated in pieces from several deflaters (as a sheet's head, its rows
// deflated earlier and its tail are): a zip reader unpacks each entry to what went in, its CRC-32
// and size right.
TEST(ZipWriterTest, EntriesReadBackWithTheirContentSizesAndChecksums) {
    QTemporaryDir dir;
    const QString path = dir.filePath("package.zip");
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, '\x7f');
    const QByteArray part = "<?xml version=\"1.0\"?><workbook/>";
    const QByteArray head = "<worksheet><sheetData>", body = rows(20000),
                     tail = "</sheetData></worksheet>";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TZipWriter zip(file, path);
        zip.addStored("xl/media/image1.png", picture, crcOf(picture));
        zip.addDeflated("xl/workbook.xml", part);
        zip.addDeflated("empty.xml", QByteArray());

        QByteArray bodyDeflated;
        TDeflater rowsDeflater(
            [&](const char* data, size_t size) { bodyDeflated.append(data, qsizetype(size)); });
        for (qsizetype at = 0; at < body.size(); at += 7777)
            rowsDeflater.write(body.mid(at, 7777));
        rowsDeflater.finish(false);

        zip.beginDeflated("xl/worksheets/sheet1.xml");
        auto toZip = [&zip](const char* data, size_t size) { zip.writeRaw(data, size); };
        TDeflater headDeflater(toZip);
        headDeflater.write(head);
        headDeflater.finish(false);
        zip.writeRaw(bodyDeflated.constData(), size_t(bodyDeflated.size()));
        TDeflater tailDeflater(toZip);
        tailDeflater.write(tail);
        tailDeflater.finish();
        quint32 crc = quint32(crc32_combine(headDeflater.crc(), rowsDeflater.crc(), body.size()));
        crc = quint32(crc32_combine(crc, tailDeflater.crc(), tail.size()));
        EXPECT_EQ(crc, crcOf(head + body + tail));
        zip.endDeflated(crc, head.size() + body.size() + tail.size());
        zip.finish();
        // Level 1 still packs many alike rows well.
        EXPECT_LT(bodyDeflated.size(), body.size() / 5);
    }
    const std::vector<ReadEntry> entries = readZip(path);
    ASSERT_EQ(entries.size(), 4u);
    const std::vector<std::tuple<QString, int, QByteArray>> expected = {
        {"xl/media/image1.png", 0, picture},
        {"xl/workbook.xml", Z_DEFLATED, part},
        {"empty.xml", Z_DEFLATED, QByteArray()},
        {"xl/worksheets/sheet1.xml", Z_DEFLATED, head + body + tail},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(entries[i].method, std::get<1>(expected[i]));
        EXPECT_EQ(entries[i].content, std::get<2>(expected[i]));
        EXPECT_TRUE(entries[i].crcChecked);
    }
}

// Past the entries or bytes a plain zip file holds the writer refuses with a message, rather
// than write a file whose counts or offsets wrap around.
TEST(ZipWriterTest, MoreEntriesOrBytesThanAPlainZipHoldsAreRefused) {
    QTemporaryDir dir;
    {
        QFile file(dir.filePath("many.zip"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TZipWriter zip(file, file.fileName());
        for (int i = 0; i < 0xFFFE; ++i)
            zip.addStored(QByteArray::number(i), QByteArray(), 0);
        try {
            zip.addStored("one-too-many", QByteArray(), 0);
            ADD_FAILURE() << "the 65,535th entry was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Книга слишком велика для файла .xlsx: больше 65534 частей"));
        }
        zip.finish();
    }
    EXPECT_EQ(readZip(dir.filePath("many.zip")).size(), 0xFFFEu);

    // The byte limit, made small here: no entry, and no central directory, may go past it.
    const QByteArray bytes(600, 'x');
    for (int stored : {1, 2}) {
        SCOPED_TRACE(stored);
        QFile file(dir.filePath("large.zip"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TZipWriter zip(file, file.fileName(), TZipLimits{0xFFFF, 1000});
        zip.addStored("a", bytes, crcOf(bytes));
        try {
            if (stored == 2)
                zip.addStored("b", bytes, crcOf(bytes));
            else
                for (int i = 0; i < 100; ++i)
                    zip.addDeflated(QByteArray::number(i), QByteArray());
            ADD_FAILURE() << "the file went past its limit";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Книга слишком велика для файла .xlsx: больше 1000 байт"));
        }
    }
}

#pragma once

#include "DrawnPictures.h"
#include "Worksheet.h"
#include "XlsxStyles.h"
#include "ZipWriter.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryFile>
#include <deque>
#include <future>
#include <memory>
#include <vector>

// The .xlsx package as the workbook writer writes it: a zip of XML parts and pictures, each sheet
// written row after row into a deflated temporary file and put into the package when its end is
// known, each picture put in as soon as it is painted. What only a sheet's end decides is kept in
// a few numbers for each merged area and picture. Its parts are written by the files named for
// them: XlsxText (texts and numbers), XlsxStyles, XlsxParts (the workbook's own parts), XlsxRows
// (the sheet's rows), XlsxSheetEntry (the sheet's entry and drawing), PictureFormat.

namespace korvane {

class TXlsxSheetPart;

// The package being written into a file open for writing: its zip, cell formats and pictures.
// Pictures of the same file or drawings of the same look are stored once.
class TXlsxPackage {
public:
    TXlsxPackage(QIODevice& file, const QString& shownName, TZipLimits limits = {});
    ~TXlsxPackage();
    TXlsxPackage(const TXlsxPackage&) = delete;
    TXlsxPackage& operator=(const TXlsxPackage&) = delete;

    TZipWriter& zip() { return FZip; }
    TXlsxStyles& styles() { return FStyles; }

    // A picture of the package: its number among the package's pictures (from 1) and the
    // resolution the file tells (96 dpi when it tells none), by which it is sized.
    struct Media {
        int number = 0;
        double dpiX = 96, dpiY = 96;
    };
    // A picture file, read and stored at once the first time it is asked for.
    Media fileMedia(const QString& fileName);
    // A drawing, painted on another thread and stored when painted.
    Media drawingMedia(std::shared_ptr<const TSheetDrawing> drawing);
    // Stores the drawings painted so far, in the order they were asked for; waits for them when
    // too many are under way, or for all of them.
    void storePainted(bool all);
    // The number (from 0) of a text in the shared strings part, which holds only the texts
    // that inline strings cannot give back to every reader.
    int sharedString(const QString& text);

    // Where a picture lies in the package, from the folder of the workbook part.
    QByteArray mediaName(int number) const;

    // Writes the workbook's own parts for its sheets, in workbook order, and the zip's end.
    void finish(const std::vector<QString>& sheetNames, int activeSheet,
                const std::vector<bool>& sheetHasDrawing);

private:
    void storeDrawing(int number, std::future<TDrawnPng>& png);

    TZipWriter FZip;
    TXlsxStyles FStyles;
    std::vector<char> FMediaKinds; // by number - 1: an index into the known picture kinds
    QHash<QString, Media> FFiles;
    std::vector<QString> FSharedStrings;
    QHash<QString, int> FSharedIndex;
    qint64 FSharedUses = 0;
    std::vector<int> FLookMedia; // by look number - 1
    struct Painting {
        int number;
        std::future<TDrawnPng> png;
    };
    std::deque<Painting> FPainting;
    TDrawnPictureFiles FDrawn; // last, so that painting stops before the rest goes
};

// One sheet's part of the package: rows written into a deflated temporary file as they come,
// pictures kept as a few numbers each (their text in a temporary file) until the end.
class TXlsxSheetPart {
public:
    // The sheet's number in the workbook, from 1.
    TXlsxSheetPart(TXlsxPackage& package, int number);
    ~TXlsxSheetPart();
    TXlsxSheetPart(const TXlsxSheetPart&) = delete;
    TXlsxSheetPart& operator=(const TXlsxSheetPart&) = delete;

    // Writes the rows with their cells; the merged areas given (those of the rows, by first
    // row) fill their cells with the format of their first one and are listed at the end.
    void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow,
                   const std::vector<TWorksheetWriter::Area>& merges);
    void addPicture(const TSheetPicture& picture);
    // Writes the sheet with what its end decides (column widths, page setup, the pictures'
    // places) into the package.
    void finish(const TWorksheetWriter& sheet, bool selected);
    bool hasDrawing() const { return !FPictures.empty(); }

private:
    void flushXml(bool force);
    void writeSheetEntry(const TWorksheetWriter& sheet, bool selected);
    void writeDrawing(const TWorksheetWriter& sheet);
    int formatIndex(const TWorksheetWriter& sheet, int style);
    void include(int row, int column);

    TXlsxPackage& FPackage;
    int FNumber;
    QTemporaryFile FRowsFile;
    std::unique_ptr<TDeflater> FRows;
    QByteArray FXml;
    std::vector<int> FFormats; // the package's format of each of the sheet's styles
    std::vector<QByteArray> FColumnNames;
    int FTop = 0, FLeft = 0, FBottom = 0, FRight = 0; // the cells and rows written
    std::vector<TWorksheetWriter::Area> FMerges;
    // A picture's place as the sheet gave it, its size in pixels at 96 dpi, its picture and the
    // place of its text in the texts file (no text: -1).
    struct Placed {
        int row, column;
        int offsetX, offsetY;
        double width, height;
        int relation;
        qint64 text;
        int textBytes;
    };
    std::vector<Placed> FPictures;
    std::vector<int> FRelationOfMedia; // by media number - 1: the drawing's relation, 0 for none
    std::vector<int> FMediaOfRelation; // by relation - 1
    QTemporaryFile FTexts;
    qint64 FTextBytes = 0;
};

} // namespace korvane

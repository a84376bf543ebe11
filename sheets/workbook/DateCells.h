#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace korvane {

// What a cell's number format makes of its number: the number itself, or a date, a time of day
// or both. A workbook stores a date as a serial number of days (the fraction is the time of day);
// only the format tells that it is one.
struct TDateShape {
    bool date = false;
    bool time = false;
    bool seconds = false;
    // "[h]:mm:ss": hours counted past a day.
    bool elapsed = false;

    bool isDate() const { return date || time; }
};

// The built-in formats of Excel that show dates and times (14 to 22, 45 to 47).
TDateShape BuiltInDateShape(int formatId);
// A format code of the workbook's own, such as "dd/mm/yyyy" or "h:mm AM/PM": its first section is
// looked at, quoted texts, escaped characters and bracketed colours and locales left out.
TDateShape DateShapeOfCode(QStringView code);

// The text a Russian spreadsheet application shows for a serial number in a date format: the
// short form "15.01.2027", with "10:30" or "10:30:15" where the format shows the time. Serials
// of the 1900 system count from 31.12.1899 and keep Excel's 29 February 1900; those of the 1904
// system count from 1.1.1904. Empty when the serial is no date that the application shows
// (negative, past the year 9999).
QString DateCellText(double serial, bool date1904, const TDateShape& shape);

// An ISO 8601 date, date and time, or time of day ("2027-01-15", "2027-01-15T10:30:00Z",
// "10:30:00") as a serial number, and what it holds; empty when the text is not one.
struct TIsoDate {
    double serial = 0;
    TDateShape shape;
};
std::optional<TIsoDate> IsoDateSerial(QStringView text, bool date1904);

} // namespace korvane

#pragma once

#include <QByteArray>

// The picture files a package holds, told by their first bytes, and the resolution each tells.

namespace korvane::xlsx {

struct PictureKind {
    const char* extension;
    const char* contentType;
    bool compressed; // stored in the zip as it is
};
inline constexpr PictureKind PictureKinds[] = {{"png", "image/png", true},
                                               {"jpeg", "image/jpeg", true},
                                               {"bmp", "image/bmp", false},
                                               {"gif", "image/gif", true}};
inline constexpr char PngKind = 0;

// The index of the file's kind in PictureKinds, -1 for none of them.
int pictureKind(const QByteArray& bytes);

// The resolution a picture file tells, read as the spreadsheet programs read it: a PNG's pHYs
// chunk in dots per metre, a JPEG's JFIF density in dots per inch or centimetre; 96 dpi else.
void fileResolution(const QByteArray& bytes, int kind, double& dpiX, double& dpiY);

} // namespace korvane::xlsx

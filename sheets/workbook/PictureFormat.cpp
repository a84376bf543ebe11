/*
 * Tells a picture's format from its leading bytes and finds its resolution by walking the headers
 * of a PNG or JPEG. The walk checks that each field lies within the data before reading it, and
 * gives up at the pixel data, leaving 96 dpi.
 */
#include "PictureFormat.h"

#include <QtEndian>

namespace korvane::xlsx {

namespace {

quint32 read32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}
quint16 read16(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

} // namespace

// The numbers returned are positions in PictureKinds, so the order of that table and of these
// tests must stay in step.
int pictureKind(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return 0;
    if (bytes.startsWith("\xFF\xD8"))
        return 1;
    if (bytes.startsWith("BM"))
        return 2;
    if (bytes.startsWith("GIF8"))
        return 3;
    return -1;
}

void fileResolution(const QByteArray& bytes, int kind, double& dpiX, double& dpiY) {
    dpiX = dpiY = 96;
    if (kind == 0) {
        for (qsizetype at = 8; at + 8 <= bytes.size();) {
            const quint32 length = read32(bytes, at);
            const QByteArray type = bytes.mid(at + 4, 4);
            if (type == "pHYs" && length >= 9 && at + 17 <= bytes.size()) {
                const quint32 x = read32(bytes, at + 8), y = read32(bytes, at + 12);
                // Unit 1 is the metre: 3780 dots per metre times 0.0254 is about 96 dpi. With
                // another unit the numbers give only a ratio, and 96 stays.
                if (bytes[at + 16] == 1 && x > 0 && y > 0)
                    dpiX = x * 0.0254, dpiY = y * 0.0254;
                return;
            }
            if (type == "IDAT" || type == "IEND")
                return;
            // A chunk is length, type, data and checksum; the length counts the data only, hence
            // 12 more.
            at += 12 + qsizetype(length);
        }
    } else if (kind == 1) {
        for (qsizetype at = 2; at + 4 <= bytes.size();) {
            if (uchar(bytes[at]) != 0xFF)
                return;
            const int marker = uchar(bytes[at + 1]);
            const int length = read16(bytes, at + 2);
            if (marker == 0xE0 && length >= 14 && at + 16 <= bytes.size() &&
                bytes.mid(at + 4, 5) == QByteArray("JFIF\0", 5)) {
                const int units = uchar(bytes[at + 11]);
                const int x = read16(bytes, at + 12), y = read16(bytes, at + 14);
                if (x > 0 && y > 0 && units == 1)
                    dpiX = x, dpiY = y;
                else if (x > 0 && y > 0 && units == 2)
                    dpiX = x * 2.54, dpiY = y * 2.54;
                return;
            }
            if (marker == 0xDA)
                return;
            // Here the length counts its own two bytes, so only the two marker bytes are added.
            at += 2 + length;
        }
    }
}

} // namespace korvane::xlsx

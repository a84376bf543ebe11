#pragma once

#include "CompoundFile.h"
#include "SheetBuilder.h"

#include <QByteArray>

namespace korvane {

// Workbooks encrypted with Excel's default password (officecrypto::DefaultPassword), which the
// spreadsheet application opens without asking. One encrypted with any other password is refused
// as protected by a password; a scheme that is not read, as damaged.

// Whether a compound file is an encrypted .xlsx: the package in the EncryptedPackage stream,
// encrypted as its EncryptionInfo stream says.
bool IsEncryptedPackage(const TCompoundFile& file);
// The package unencrypted: the bytes of the .xlsx (standard or agile encryption). Its size is held
// to the file limit, as that of any workbook read.
QByteArray DecryptPackage(const TCompoundFile& file, const TSheetBuilder& builder);

// Decrypts the workbook stream of an .xls in place where its globals begin with a FILEPASS record
// (RC4 or RC4 CryptoAPI encryption); false for a stream that is not encrypted.
bool DecryptBiffStream(QByteArray& stream, const TSheetBuilder& builder);

} // namespace korvane

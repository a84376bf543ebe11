#pragma once

#include <QString>

class QXmlStreamReader;

namespace korvane {

// What the XML reader found wrong with a part, in Russian: Qt's own texts ("Start tag
// expected.", "Encountered incorrectly encoded content.") are English, and the operator reads
// them inside a Russian message. Texts the reader was given by our own code (raiseError) stay.
QString XmlErrorText(const QXmlStreamReader& xml);

} // namespace korvane

#pragma once

#include <QString>

class QXmlStreamReader;

namespace korvane {

// What the XML reader found wrong with a part, in Russian: Qt's own texts ("Start tag
// expected.", "Encountered incorrectly encoded content.") are English, and the operator reads
// them inside a Russian message. Texts the reader was given by our own code (raiseError) stay.
QString XmlErrorText(const QXmlStreamReader& xml);

// The text with every one of Qt's XML error texts in it put into Russian; other text stays as it
// is. For a message that may carry such a text from elsewhere.
QString WithRussianXmlErrors(QString text);

} // namespace korvane

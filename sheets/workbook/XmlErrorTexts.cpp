/*
 * Turns the error state of a QXmlStreamReader into one Russian message for the operator. An early
 * end of the data gets a fixed phrase; for markup errors the reader's English message goes through
 * a table of Qt's texts, and if two English words in a row are still left, the whole message gives
 * way to a general phrase. The messages worded here end with the line and column of the reader, so
 * XmlErrorText has to be called while the reader still stands at the error.
 */
#include "XmlErrorTexts.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <utility>

namespace korvane {

namespace {

// Qt's XML reader texts (qxmlstream.cpp) and ours for them; %1 and %2 stand for the names and
// characters Qt puts in.
const std::pair<const char*, const char*> XmlTexts[] = {
    {"Start tag expected.", "ожидался открывающий тег"},
    {"Encountered incorrectly encoded content.", "текст в неверной кодировке"},
    {"Premature end of document.", "часть обрывается"},
    {"Opening and ending tag mismatch.", "закрывающий тег не совпадает с открывающим"},
    {"Unexpected character.", "недопустимый знак"},
    {"Invalid XML character.", "недопустимый знак XML"},
    {"Invalid XML name.", "недопустимое имя XML"},
    {"Invalid XML version string.", "неверная версия XML"},
    {"Unsupported XML version.", "неподдерживаемая версия XML"},
    {"Invalid value for standalone declaration.", "неверное значение standalone"},
    {"Standalone accepts only yes or no.", "неверное значение standalone"},
    {"Extra content at end of document.", "лишние данные после конца части"},
    {"Invalid entity value.", "неверное значение сущности"},
    {"Invalid processing instruction name.", "неверное имя инструкции обработки"},
    {"Invalid character reference.", "неверная ссылка на знак"},
    {"Invalid document.", "неверный документ XML"},
    {"Expected character data.", "ожидался текст"},
    {"Recursive entity detected.", "рекурсивная сущность"},
    {"Illegal namespace declaration.", "недопустимое объявление пространства имён"},
    {"Sequence ']]>' not allowed in content.", "последовательность «]]>» недопустима в тексте"},
    {"XML declaration not at start of document.", "объявление XML не в начале части"},
    {"%1 is an invalid encoding name.", "неверное имя кодировки %1"},
    {"Encoding %1 is unsupported", "кодировка %1 не поддерживается"},
    {"Attribute '%1' redefined.", "атрибут «%1» повторяется"},
    {"Namespace prefix '%1' not declared", "префикс пространства имён «%1» не объявлен"},
    {"Entity '%1' not declared.", "сущность «%1» не объявлена"},
    {"Reference to undeclared entity '%1'.", "ссылка на необъявленную сущность «%1»"},
    {"Reference to unparsed entity '%1'.", "ссылка на неразобранную сущность «%1»"},
    {"Reference to external entity '%1' in attribute value.",
     "ссылка на внешнюю сущность «%1» в значении атрибута"},
    {"Expected '%1', but got '%2'.", "ожидалось «%1», а найдено «%2»"},
    {"Unexpected '%1'.", "неожиданное «%1»"},
    {"Invalid attribute value '%1'.", "неверное значение атрибута «%1»"},
    {"Invalid entity name '%1'.", "неверное имя сущности «%1»"},
};

// An English text as a pattern: its %1 and %2 match what Qt put in their place.
QRegularExpression patternOf(const char* english) {
    QString pattern = QRegularExpression::escape(QString::fromLatin1(english));
    pattern.replace(QLatin1String("%1"), QLatin1String("(.*?)"));
    pattern.replace(QLatin1String("%2"), QLatin1String("(.*?)"));
    return QRegularExpression(pattern);
}

// The text with every one of Qt's XML error texts in it put into Russian; other text stays.
QString withRussianXmlErrors(QString text) {
    // The entries are applied in turn, each to what the ones before it left. The English keys are
    // plain ASCII, so fromLatin1 reads them; the Russian halves hold Cyrillic and have to be read
    // as UTF-8.
    for (const auto& [english, russian] : XmlTexts) {
        // Without a percent sign an entry is fixed text, and a plain replacement does. It has to
        // match to the letter, full stop included: "Start tag expected." becomes "ожидался
        // открывающий тег" with no stop, so that the position can follow in brackets. A message
        // worded otherwise stays as it is for the check in XmlErrorText.
        if (!QString::fromLatin1(english).contains(QLatin1Char('%'))) {
            text.replace(QString::fromLatin1(english), QString::fromUtf8(russian));
            continue;
        }
        const QRegularExpression pattern = patternOf(english);
        for (QRegularExpressionMatch match = pattern.match(text); match.hasMatch();
             match = pattern.match(text, match.capturedStart() + 1)) {
            QString replaced = QString::fromUtf8(russian);
            for (int i = 1; i <= pattern.captureCount(); ++i)
                replaced.replace(QStringLiteral("%%1").arg(i), match.captured(i));
            text.replace(match.capturedStart(), match.capturedLength(), replaced);
        }
    }
    return text;
}

} // namespace

// An empty result means that the reader has no error. The cases that return at once add no
// position. The switch has no default, so a further kind of error would come out as a bare
// position until it gets a case.
QString XmlErrorText(const QXmlStreamReader& xml) {
    QString text;
    switch (xml.error()) {
    case QXmlStreamReader::NoError:
        return QString();
    case QXmlStreamReader::CustomError:
        return xml.errorString(); // our own words
    // Needs no look-up in the table; the phrase is the one the table gives for "Premature end of
    // document.", and the two should be kept alike.
    case QXmlStreamReader::PrematureEndOfDocumentError:
        text = QStringLiteral("часть обрывается");
        break;
    case QXmlStreamReader::NotWellFormedError:
    case QXmlStreamReader::UnexpectedElementError:
        // The check after the look-up seeks a Latin word of three or more letters, a space and
        // another of at least two. "недопустимый знак XML" passes, having a single Latin word. A
        // Russian text added to the table must therefore not hold two Latin words side by side, or
        // it would be replaced too.
        text = withRussianXmlErrors(xml.errorString());
        // A text Qt may have added since: no English in the message whatever it is.
        if (text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{2,}"))))
            text = QStringLiteral("нарушена разметка XML");
        break;
    }
    // Qt counts lines from 1 and columns from 0, so a reader standing at the very start gives
    // "(строка 1, позиция 0)".
    return QStringLiteral("%1 (строка %2, позиция %3)")
        .arg(text)
        .arg(xml.lineNumber())
        .arg(xml.columnNumber());
}

} // namespace korvane

/*
 * Shows progress as a bar or as plain lines, a choice made once, when the constructor asks whether
 * stderr is a terminal. The calls that report progress update shared counters and leave the bar to
 * draw, which returns at once when quiet or off a terminal. end then finishes the bar's line or
 * writes the closing one, and resets the flags for another run.
 */
#include "ConsoleProgress.h"

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace korvane::cli {

TConsoleProgress::TConsoleProgress(QTextStream& err, int width, QChar empty, bool quiet,
                                   QString closingText)
    : FErr(err), FWidth(width), FEmpty(empty), FQuiet(quiet), FTerminal(isatty(STDERR_FILENO) != 0),
      FClosingText(std::move(closingText)) {}

void TConsoleProgress::stage(const QString& text, int position, int maximum) {
    FPosition = position;
    FMaximum = maximum;
    if (FQuiet)
        return;
    if (!FTerminal) {
        // A notification repeated while a run waits for another program is one line in a log.
        if (std::exchange(FLastLine, text) == text)
            return;
        FErr << QStringLiteral("[%1/%2] %3\n").arg(position).arg(maximum).arg(text);
        FErr.flush();
        return;
    }
    draw(text);
}

void TConsoleProgress::setMaximum(int maximum) {
    FMaximum = maximum;
    FAdvanced = true;
    draw(QString());
}

// Steps beyond the maximum leave the position at it. FReached keeps the highest value because
// setPosition may move the position back before end prints.
void TConsoleProgress::step() {
    FPosition = std::min(FPosition + 1, FMaximum);
    FReached = std::max(FReached, FPosition);
    FAdvanced = true;
    draw(QString());
}

void TConsoleProgress::end() {
    if (FOpenLine)
        FErr << '\n';
    else if (FAdvanced && !FQuiet && !FTerminal)
        FErr << QStringLiteral("[%1/%2] %3").arg(FReached).arg(FMaximum).arg(FClosingText).trimmed()
             << '\n';
    FErr.flush();
    FOpenLine = false;
    FAdvanced = false;
    FReached = 0;
}

void TConsoleProgress::draw(const QString& text) {
    if (FQuiet || !FTerminal)
        return;
    // At width 40, position 3 of 6 fills 3 * 40 / 6 = 20 cells. A maximum of 0 gives a full bar
    // and avoids the division; the clamp covers positions outside the range.
    const int filled = FMaximum > 0 ? std::clamp(FPosition * FWidth / FMaximum, 0, FWidth) : FWidth;
    FErr << '\r';
    // A stage text varies in length: the rest of the previous one is cleared.
    if (!text.isEmpty())
        FErr << "\033[K";
    FErr << '[' << QString(filled, QLatin1Char('#')) << QString(FWidth - filled, FEmpty) << "] "
         << FPosition << '/' << FMaximum;
    if (!text.isEmpty())
        FErr << ' ' << text;
    FErr.flush();
    FOpenLine = true;
}

} // namespace korvane::cli

#pragma once

#include "SaveExcel.h"

#include <QString>
#include <QTextStream>

namespace korvane::cli {

// Progress of a long command on stderr: on a terminal, a bar redrawn in place, "[####----] 3/6"
// followed by the stage text when there is one. A pipe or a log gets no bar: each stage
// notification is one plain line, "[3/6] text" (a text repeated at once printed only once), and a
// bar that only advances leaves one closing line, "[3/3] closing text". The calculation reports
// stages, the layout report advances the bar pallet by pallet.
class TConsoleProgress : public IReportProgress {
public:
    // A bar of `width` characters, filled with '#' over `empty`; a quiet one prints nothing.
    // closingText follows the figures of the closing line that a pipe or a log gets.
    TConsoleProgress(QTextStream& err, int width, QChar empty, bool quiet = false,
                     QString closingText = {});

    void stage(const QString& text, int position, int maximum);

    void start() override {}
    void setMaximum(int maximum) override;
    void step() override;
    void setPosition(int position) override { FPosition = position; }
    // Ends the bar's line before any other text.
    void end() override;

private:
    void draw(const QString& text);

    QTextStream& FErr;
    int FWidth;
    QChar FEmpty;
    bool FQuiet;
    bool FTerminal;
    QString FClosingText;
    bool FAdvanced = false;
    int FReached = 0; // the furthest step, for the closing line
    int FMaximum = 0;
    int FPosition = 0;
    bool FOpenLine = false;
    QString FLastLine; // the stage text last printed as a line of its own
};

} // namespace korvane::cli

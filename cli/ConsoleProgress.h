#pragma once

#include "SaveExcel.h"

#include <QString>
#include <QTextStream>

namespace korvane::cli {

// Progress of a long command on stderr: a bar redrawn in place, "[####----] 3/6" followed by the
// stage text when there is one. Stage notifications that do not go to a terminal are one plain
// line each, "[3/6] text" (a text repeated at once printed only once), so that a log stays
// readable. The calculation reports stages, the
// layout report advances the bar pallet by pallet.
class TConsoleProgress : public IReportProgress {
public:
    // A bar of `width` characters, filled with '#' over `empty`; a quiet one prints nothing.
    TConsoleProgress(QTextStream& err, int width, QChar empty, bool quiet = false);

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
    int FMaximum = 0;
    int FPosition = 0;
    bool FOpenLine = false;
    QString FLastLine; // the stage text last printed as a line of its own
};

} // namespace korvane::cli

/*
 * Runs operations against one database at the same time, either on threads of the test or as
 * separate korvane processes, and gathers their outcomes with the times of their traced events. A
 * trial clears the trace file, holds its participants at a start gate until all have traced that
 * they wait, opens the gate, and afterwards picks the trace apart by thread or process id. The
 * other half judges the database: it turns the tables into text free of keys, looks for broken
 * relations, and works out the texts that the same operations give one after another. The trace
 * file and the environment variable naming it are shared, so trials in one process must not
 * overlap.
 */
#include "ConcurrentWork.h"

#include "CalculationRun.h"
#include "CliRunner.h"
#include "Errors.h"
#include "EventTrace.h"
#include "OrderImport.h"
#include "RecordingPrompts.h"
#include "TestWorkbooks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace korvane::test {

namespace {

OrderSheetFile writeOrderSheet(const QString& path, int positions) {
    OrderSheetFile file;
    Rows data;
    // The fixed seed gives the same sheet for the same number of positions, so tables from
    // different workspaces can be compared.
    QRandomGenerator random(11);
    const QStringList colours{"RAL 7024", "RAL 9005", "RAL 3009", "RAL 6005"};
    for (int i = 0; i < positions; ++i) {
        // bounded(90) gives 0 to 89, so a position has 1 to 90 sheets. Their sum is what
        // unsoundness() expects of each order.
        const int quantity = 1 + int(random.bounded(90));
        file.sheets += quantity;
        // The second column runs from 1000 to 2950 and the third from 600 to 1150, in steps of 50.
        // Inside braces the two draws are evaluated left to right, so the sequence of random
        // numbers is fixed too.
        data.append({colours[i % colours.size()], 1000 + 50 * int(random.bounded(40)),
                     600 + 50 * int(random.bounded(12)), 8, quantity});
    }
    file.path = path;
    writeCsv(path, orderSheet(data));
    // The cells are read back from the written file, so imports on threads work from the same file
    // that the programs are given by path.
    file.cells = ReadActiveSheet(path);
    return file;
}

// These values must stay equal to the import options in programArguments(), or threads and
// programs would save different orders.
TNewOrderFields orderFields(const QString& number) {
    return {QDate(2026, 3, 2),   number,   QStringLiteral("Заказчик"), QStringLiteral("1500"),
            QStringLiteral("2"), QString()};
}

// The new-order dialog answered with the order's number.
class SavingHost : public IOrderImportHost {
public:
    explicit SavingHost(QString number) : FNumber(std::move(number)) {}
    std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) override {
        return save.Save(orderFields(FNumber));
    }
    // This host starts no calculation: it answers no here and does nothing in the next two calls.
    // In a trial a calculation comes from Op::Calculate.
    bool AutoCalculation() override { return false; }
    void RunCalculation() override {}
    void EnableCalculation() override {}

private:
    QString FNumber;
};

// Archives first, as a step of its own before the import proper; acceptable() therefore counts an
// import as an archiving followed by the import. A result other than Imported becomes a refusal
// carrying the recorded prompts, while exceptions pass to the caller.
Outcome importInLibrary(TDataModule1& dm, const OrderSheetFile& order, const QString& number) {
    dm.Archivate();
    RecordingPrompts prompts;
    SavingHost host(number);
    QTemporaryDir desktop;
    const TOrderImportResult result =
        TOrderImport(dm, prompts, host, desktop.path()).ReadOrderRows(order.cells);
    if (result.outcome == TOrderImportResult::Outcome::Imported)
        return {};
    return {Outcome::Kind::Refused, prompts.texts().join('\n')};
}

// Meant for the two imports only: any operation other than ImportA gives "B".
QString numberOf(Op op) {
    return op == Op::ImportA ? QStringLiteral("A") : QStringLiteral("B");
}

// said: what the test read of the program's standard error while it ran.
Outcome programOutcome(QProcess& process, const QString& said = QString()) {
    process.waitForFinished(300000);
    // The status is asked before the exit code because Qt gives no valid code for a crashed
    // process, and on Unix an end by a signal counts as a crash.
    if (process.exitStatus() != QProcess::NormalExit)
        return {Outcome::Kind::Killed, QString()};
    // Reading takes the text out of the process's buffer, so what readUntilSaid() has already read
    // must be put back in front.
    const QString err = said + QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() == 0)
        return {};
    return {Outcome::Kind::Refused, QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(err)};
}

// The key of a sequence in the table cache, such as "archive,import A". Order matters: the same
// operations in another order are another key.
QString sequenceKey(const QList<Op>& sequence) {
    QStringList names;
    for (Op op : sequence)
        names.append(opName(op));
    return names.join(',');
}

} // namespace

int trials(int byDefault) {
    // An unset variable, or one that is no number, reads as 0 and so leaves the default, as does a
    // negative number.
    const int set = qEnvironmentVariableIntValue("KORVANE_CONCURRENCY_TRIALS");
    return set > 0 ? set : byDefault;
}

const OrderSheetFile& orderSheetFile(int positions) {
    static QTemporaryDir folder;
    static std::map<int, OrderSheetFile> files;
    static std::mutex guard;
    // The lock covers the writing as well, so two threads asking for the same count get one file
    // between them. A std::map does not move its entries when it grows, so references handed out
    // earlier stay valid.
    const std::lock_guard<std::mutex> lock(guard);
    auto found = files.find(positions);
    if (found == files.end())
        found =
            files
                .emplace(positions,
                         writeOrderSheet(folder.filePath(QString("order-%1.csv").arg(positions)),
                                         positions))
                .first;
    return found->second;
}

// Members are initialised in the order of their declaration, whatever the order here: the folder
// and the database must be declared before the settings, and the folder before the trace.
Workspace::Workspace(Engine engine, int positions)
    : order(orderSheetFile(positions)), database(engine),
      settings(writeSettings(folder, settingsFor(database.params()))),
      trace(folder.filePath(QStringLiteral("events.trace"))) {
    dm.Connect(database.params());
}

// The names must differ from each other, as sequenceKey() tells sequences apart by them.
QString opName(Op op) {
    switch (op) {
    case Op::Calculate:
        return QStringLiteral("calculate");
    case Op::ImportA:
        return QStringLiteral("import A");
    case Op::ImportB:
        return QStringLiteral("import B");
    case Op::ClearArchive:
        return QStringLiteral("clear-archive");
    case Op::Archive:
        return QStringLiteral("archive");
    }
    return QString();
}

bool isImport(Op op) {
    return op == Op::ImportA || op == Op::ImportB;
}

// For setting up: a refusal, which a trial would record as an outcome, is thrown here.
void importOrder(TDataModule1& dm, const OrderSheetFile& order, const QString& number) {
    const Outcome outcome = importInLibrary(dm, order, number);
    if (outcome.kind != Outcome::Kind::Done)
        throw Exception(outcome.message);
}

// Gives trials and sequential runs the same starting point. N-0 is calculated before N-1 is
// imported, and an import archives first, so the archiving meets a calculated order; N-1 itself is
// left uncalculated.
void prepare(Workspace& workspace) {
    importOrder(workspace.dm, workspace.order, QStringLiteral("N-0"));
    TCalculationRun(workspace.dm.ADOConnection1).Execute().ThrowUnlessDone();
    importOrder(workspace.dm, workspace.order, QStringLiteral("N-1"));
}

// The counterpart of programArguments() on a thread. An Exception becomes a refusal with its
// message; other exception types leave this function, and runThreads() catches those derived from
// std::exception.
Outcome runInLibrary(TDataModule1& dm, Op op, const OrderSheetFile& order) {
    try {
        switch (op) {
        case Op::Calculate: {
            const TCalcOutcome outcome = TCalculationRun(dm.ADOConnection1).Execute();
            if (outcome.kind() != TCalcOutcome::Kind::Done)
                return {Outcome::Kind::Refused, outcome.ErrorLine()};
            return {};
        }
        case Op::ImportA:
        case Op::ImportB:
            return importInLibrary(dm, order, numberOf(op));
        case Op::ClearArchive:
            dm.ClearArchive();
            return {};
        case Op::Archive:
            dm.Archivate();
            return {};
        }
    } catch (const Exception& e) {
        return {Outcome::Kind::Refused, e.message()};
    }
    return {};
}

// Op::Archive has no command of its own and throws. As task() builds the arguments for both
// runners, it cannot be a task on threads either; it serves as a step in the sequences of
// acceptable().
QStringList programArguments(const Workspace& workspace, Op op) {
    const QStringList settings{QStringLiteral("--settings"), workspace.settings};
    switch (op) {
    case Op::Calculate:
        return settings + QStringList{QStringLiteral("calculate"), QStringLiteral("--quiet")};
    case Op::ImportA:
    case Op::ImportB:
        return settings +
               QStringList{"import",   workspace.order.path, "--number", numberOf(op), "--customer",
                           "Заказчик", "--max-weight",       "1500",     "--material", "2",
                           "--date",   "2026-03-02"};
    case Op::ClearArchive:
        return settings + QStringList{QStringLiteral("clear-archive"), QStringLiteral("--yes")};
    case Op::Archive:
        break;
    }
    throw Exception(QStringLiteral("no program for ") + opName(op));
}

Task task(const Workspace& workspace, Op op) {
    const OrderSheetFile& order = workspace.order;
    // The function keeps a reference to the order sheet, not a copy, so the sheet must outlive the
    // task.
    return {opName(op), programArguments(workspace, op),
            [op, &order](TDataModule1& dm) { return runInLibrary(dm, op, order); }};
}

namespace {

// The one start signal of a trial: a pipe whose read end every program inherits and every thread
// reads; closing the write end ends all their reads at once.
class StartGate {
public:
    StartGate() {
        // Both ends start out closed on exec. A read ends only when no process has the write end
        // open, so a program that inherited it would keep the others waiting after release().
        if (pipe2(FEnds, O_CLOEXEC) != 0)
            throw Exception(QStringLiteral("no pipe for the start signal"));
        // The programs inherit the read end; the write end stays with the test alone.
        fcntl(FEnds[0], F_SETFD, 0);
    }
    ~StartGate() {
        release();
        close(FEnds[0]);
    }
    // A copy would close the same descriptors a second time.
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    int readEnd() const { return FEnds[0]; }
    // Nothing is ever written to the pipe, so read() blocks until the write end is closed and then
    // returns 0. A read interrupted by a signal is begun again; any other error ends the wait.
    void wait() const {
        char byte;
        ssize_t got;
        while ((got = read(FEnds[0], &byte, 1)) > 0 || (got < 0 && errno == EINTR)) {
        }
    }
    void release() {
        // The descriptor is set to -1 as it is closed, so a second call, such as the destructor's,
        // does not close a number that may by then belong to another file.
        if (FEnds[1] >= 0)
            close(std::exchange(FEnds[1], -1));
    }

private:
    int FEnds[2] = {-1, -1};
};

// The trace's lines of one process or thread, by its id: "PID TID EVENT NANOSECONDS".
OperationTrace traceOf(const QString& traceFile, qint64 id, bool byThread) {
    OperationTrace trace;
    QFile file(traceFile);
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // Lines without exactly four fields are passed over, among them the empty piece after the
        // last newline.
        if (fields.size() != 4 || fields[byThread ? 1 : 0].toLongLong() != id)
            continue;
        // Taking the lock opens an entry and releasing it completes the last one: "70 71
        // took-writer-lock 500" and then "70 71 released-writer-lock 900" give (500, 900). If the
        // process is killed in between, (500, -1) remains, which killedHoldingTheLock() looks for.
        // A release without an entry is ignored.
        const QByteArray& event = fields[2];
        const qint64 at = fields[3].toLongLong();
        if (event == "started")
            trace.started = at;
        else if (event == "finished")
            trace.finished = at;
        else if (event == "took-writer-lock")
            trace.locks.append({at, -1});
        else if (event == "released-writer-lock" && !trace.locks.isEmpty())
            trace.locks.last().second = at;
    }
    return trace;
}

// An event that never came counts as later than any other, so a lock not released or work not
// finished reaches to the end of time.
qint64 orEndless(qint64 at) {
    return at < 0 ? std::numeric_limits<qint64>::max() : at;
}

// Waits until every one of the trial's programs or threads has traced that it waits at the start
// signal (a minute at most: a program that failed to start is found out by its outcome).
void waitUntilAllWait(const QString& traceFile, qsizetype count) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QFile file(traceFile);
        if (file.open(QIODevice::ReadOnly) && file.readAll().count(" waiting ") >= count)
            return;
        QThread::msleep(2);
    }
}

Trial runThreads(Workspace& workspace, const QList<Task>& tasks) {
    const ConnectionParams params = workspace.database.params();
    StartGate gate;
    // Both lists get their full size before a thread starts, so each thread writes only its own
    // element and nothing is moved meanwhile.
    QList<qint64> threadIds(tasks.size());
    Trial trial;
    trial.outcomes.resize(tasks.size());
    // Set before the first thread starts and removed after the last has been joined, as changing
    // the environment while other threads read it is a data race.
    qputenv("KORVANE_EVENT_TRACE", workspace.trace.toLocal8Bit());
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        threads.emplace_back([&, i] {
            // The kernel's id of the thread, by which traceOf() finds its lines afterwards.
            threadIds[i] = qint64(syscall(SYS_gettid));
            auto dm = std::make_unique<TDataModule1>();
            // A failed connection is kept for later instead of ending the thread here: the thread
            // must still trace "waiting", or waitUntilAllWait() would hold the others for its full
            // minute. Connecting before the gate keeps its time out of the race.
            QString failure;
            try {
                dm->Connect(params);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            TraceEvent("waiting");
            gate.wait();
            QThread::msleep(tasks[i].startAfterMs);
            // Traced after the delay, so that overlapped() compares the work itself and not the
            // time spent waiting for it.
            TraceEvent("started");
            // An exception that left the thread's function would terminate the whole test.
            try {
                trial.outcomes[i] = failure.isEmpty() ? tasks[i].inLibrary(*dm)
                                                      : Outcome{Outcome::Kind::Refused, failure};
            } catch (const std::exception& e) {
                trial.outcomes[i] = {Outcome::Kind::Refused, QString::fromUtf8(e.what())};
            }
            TraceEvent("finished");
        });
    }
    waitUntilAllWait(workspace.trace, tasks.size());
    gate.release();
    for (std::thread& thread : threads)
        thread.join();
    qunsetenv("KORVANE_EVENT_TRACE");
    // Read in the order of the tasks, so that traces[i] and outcomes[i] belong to the same one.
    for (qint64 id : threadIds)
        trial.traces.append(traceOf(workspace.trace, id, true));
    return trial;
}

// CLOCK_MONOTONIC is common to the processes of a machine and is not set back. 2 seconds and 5
// nanoseconds give 2000000005; the seconds are widened before they are multiplied.
qint64 monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The writer lock held by the test on a connection of its own, traced as a thread's.
class HeldWriterLock {
public:
    HeldWriterLock(const Workspace& workspace) : FTrace(workspace.trace.toLocal8Bit()) {
        // The variable has to be set before the transaction begins, so that taking the lock can be
        // traced.
        qputenv("KORVANE_EVENT_TRACE", FTrace);
        FDataModule.Connect(workspace.database.params());
        FTransaction.emplace(FDataModule.ADOConnection1);
    }
    ~HeldWriterLock() { release(); }
    // The variable goes last, as it must still be set while the transaction ends. A second call
    // finds no transaction and returns, so the destructor may follow an explicit release.
    void release() {
        if (!FTransaction)
            return;
        FTransaction->commit();
        FTransaction.reset();
        qunsetenv("KORVANE_EVENT_TRACE");
    }
    // Looks for the id of the calling thread, so it must be called on the thread that made this
    // object. To have the end of the hold in it, call it after release().
    OperationTrace trace() const {
        return traceOf(QString::fromLocal8Bit(FTrace), qint64(syscall(SYS_gettid)), true);
    }

private:
    QByteArray FTrace;
    TDataModule1 FDataModule;
    std::optional<TWriterTransaction> FTransaction;
};

// Reads the program's standard error until it shows the text (a minute at most).
QString readUntilSaid(QProcess& process, const QString& text) {
    QString said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains(text) && clock.elapsed() < 60000 &&
           process.state() != QProcess::NotRunning) {
        // QProcess waits here for its current read channel, by default standard output. Text on
        // standard error does not end the wait, so the short timeout is what makes the loop look
        // again.
        process.waitForReadyRead(100);
        said += QString::fromUtf8(process.readAllStandardError());
    }
    return said;
}

// The holds of a trial whose second program goes between the first one's turns with the writer
// lock.
struct TurnHolds {
    // Guards the four flags. They only ever go from false to true, so a relay that comes late to
    // its check still sees what has happened.
    std::mutex guard;
    std::condition_variable changed;
    bool firstTookTheLock = false;
    bool firstFinished = false;
    bool secondEnded = false;
    bool stop = false;

    // The flag is set under the lock so that a relay between testing its condition and going to
    // sleep cannot miss the notification.
    void set(bool TurnHolds::*flag) {
        {
            const std::lock_guard<std::mutex> lock(guard);
            this->*flag = true;
        }
        changed.notify_all();
    }
};

// The event trace of one program through a FIFO, read by the test line by line into the trial's
// trace. The program's writing of an event (data/EventTrace.cpp, the start gate) opens the FIFO
// and so waits until the test opens it: the test holds the program at its next event as long as
// mayPass(the last event relayed) says no. The time in a line is the program's own, taken before
// it waited.
class TraceRelay {
public:
    // The paths and functions are copied into the thread but the holds are referred to, so they
    // must outlive the relay.
    TraceRelay(const QString& fifo, const QString& trace, TurnHolds& holds,
               std::function<bool(const QByteArray&)> mayPass,
               std::function<void(const QByteArray&)> seen)
        : FThread([=, &holds] { run(fifo, trace, holds, mayPass, seen); }) {}
    // The thread runs until stop is set or the FIFO cannot be opened, so stop has to be set before
    // a relay is destroyed, or the join goes on waiting.
    ~TraceRelay() { FThread.join(); }

private:
    static void run(const QString& fifo, const QString& trace, TurnHolds& holds,
                    const std::function<bool(const QByteArray&)>& mayPass,
                    const std::function<void(const QByteArray&)>& seen) {
        const QByteArray fifoPath = QFile::encodeName(fifo);
        const QByteArray tracePath = QFile::encodeName(trace);
        QByteArray last;
        for (;;) {
            {
                // mayPass is called with the guard held: it may read the flags but must not call
                // set(), which locks the same mutex.
                std::unique_lock<std::mutex> lock(holds.guard);
                // A minute at most: a program that never gets there is found out by its outcome.
                holds.changed.wait_for(lock, std::chrono::minutes(1),
                                       [&] { return holds.stop || mayPass(last); });
                if (holds.stop)
                    return;
            }
            // With O_NONBLOCK the open succeeds although no writer is there yet. A blocking open
            // would wait for one and could not notice stop.
            const int reader = open(fifoPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader < 0)
                return;
            QByteArray lines;
            bool ended = false; // the writer came and went
            while (!lines.endsWith('\n') && !ended) {
                pollfd ready{reader, POLLIN, 0};
                if (poll(&ready, 1, 20) == 0) {
                    // Stop is looked at only after a poll of 20 ms has found nothing, so lines
                    // ready in the FIFO are read first.
                    const std::lock_guard<std::mutex> lock(holds.guard);
                    if (holds.stop)
                        break;
                    continue;
                }
                char buffer[512];
                // On Linux poll() reports a hang-up on a FIFO only once a writer has come and
                // gone, so reading 0 bytes here does not mean a writer still to come.
                const ssize_t got = read(reader, buffer, sizeof buffer);
                if (got > 0)
                    lines.append(buffer, got);
                else if (got == 0)
                    ended = true;
            }
            // With the read end closed, the program's next opening for writing blocks until this
            // loop comes round and opens the FIFO again. That is what holds the program.
            close(reader);
            if (lines.isEmpty())
                continue;
            // Both relays add to the same file, and O_APPEND puts each write at its end, so
            // neither overwrites the other's lines.
            const int out =
                open(tracePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (out >= 0) {
                if (write(out, lines.constData(), size_t(lines.size())) < 0) {
                    // the trial's trace shows the events missing
                }
                close(out);
            }
            // The lines are in the common trace before seen() raises a flag that lets the other
            // program go on. The guard is not held here, as seen() may call set(). If several
            // lines came at once, the last one decides the next hold.
            for (const QByteArray& line : lines.split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() == 4) {
                    last = fields[2];
                    seen(last);
                }
            }
        }
    }

    std::thread FThread;
};

// With secondBetweenTurns there must be at least two tasks, and with a signal at least one, the
// first being the one signalled. A program that cannot be started ends the trial with an
// exception.
Trial runPrograms(Workspace& workspace, const QList<Task>& tasks, const Meddling& meddling) {
    StartGate gate;
    std::optional<HeldWriterLock> held;
    // Taken before any program starts, so that all of them meet a lock already held.
    if (meddling.holdWriterLock)
        held.emplace(workspace);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_EVENT_TRACE", workspace.trace);
    // An inherited descriptor keeps its number in the program, so passing the number is enough for
    // it to find the pipe.
    environment.insert("KORVANE_START_GATE_FD", QString::number(gate.readEnd()));
    environment.insert("LD_PRELOAD", QStringLiteral(KORVANE_START_GATE_LIBRARY));
    // Between turns: each of the two programs traces into a FIFO that a relay of the test reads.
    TurnHolds holds;
    // A relay can be neither copied nor moved, which a growing vector would require. Declared
    // after the holds, the relays are also destroyed before them.
    std::list<TraceRelay> relays;
    QStringList traces(tasks.size(), workspace.trace);
    if (meddling.secondBetweenTurns) {
        for (int i : {0, 1}) {
            traces[i] = workspace.folder.filePath(QStringLiteral("trace-%1.fifo").arg(i));
            if (mkfifo(QFile::encodeName(traces[i]).constData(), 0600) != 0)
                throw Exception(QStringLiteral("no FIFO for the trace"));
        }
        // The first is held just after its first turn with the lock until the second has ended.
        relays.emplace_back(
            traces[0], workspace.trace, holds,
            [&holds](const QByteArray& last) {
                // The events up to the first taking of the lock pass at once. Then the answer is
                // no, and the program stays blocked at its next event until secondEnded is set
                // further down; after that nothing holds it.
                return last != "took-writer-lock" || holds.secondEnded;
            },
            [&holds](const QByteArray& event) {
                if (event == "took-writer-lock")
                    holds.set(&TurnHolds::firstTookTheLock);
                else if (event == "finished")
                    holds.set(&TurnHolds::firstFinished);
            });
        // The second is held before its work until the first holds the lock (or has ended).
        relays.emplace_back(
            traces[1], workspace.trace, holds,
            [&holds](const QByteArray& last) {
                return last != "waiting" || holds.firstTookTheLock || holds.firstFinished;
            },
            [](const QByteArray&) {});
    }
    std::vector<std::unique_ptr<QProcess>> running;
    QList<qint64> pids; // a process that has ended has none
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& t = tasks[i];
        auto process = std::make_unique<QProcess>();
        environment.insert("KORVANE_EVENT_TRACE", traces[i]);
        // The delay that runThreads() sleeps itself is handed to a program through its
        // environment, one value for each process.
        environment.insert("KORVANE_START_GATE_DELAY_MS", QString::number(t.startAfterMs));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"), t.arguments);
        if (!process->waitForStarted())
            throw Exception("korvane did not start: " + process->errorString());
        pids.append(process->processId());
        running.push_back(std::move(process));
    }
    // Programs that trace into a FIFO are counted as well, since the relays copy their "waiting"
    // lines into the common trace.
    waitUntilAllWait(workspace.trace, tasks.size());
    gate.release();
    Trial trial;
    QString said;
    if (meddling.signal != 0) {
        QProcess& first = *running.front();
        // The moment of the signal is either a time after the gate opened or the appearance of a
        // text on the first program's standard error.
        if (meddling.onceSaid.isEmpty())
            QThread::msleep(meddling.afterMs);
        else
            said = readUntilSaid(first, meddling.onceSaid);
        // Taken just before the signal is sent, so the signal is never earlier than this time.
        trial.signalledAt = monotonicNow();
        ::kill(pid_t(first.processId()), meddling.signal);
        // A program that has not ended a minute after its signal shows so in its trace.
        first.waitForFinished(60000);
    }
    // The order matters: the second must end before the first is let go, and the first must end
    // before stop, or its last events would not be relayed. Stop comes before clear(), which joins
    // the threads.
    if (meddling.secondBetweenTurns) {
        running[1]->waitForFinished(300000);
        holds.set(&TurnHolds::secondEnded);
        running[0]->waitForFinished(300000);
        holds.set(&TurnHolds::stop);
        relays.clear();
    }
    // Released before the outcomes are collected, because a program waiting for this lock could
    // not end while the test waits for that program.
    if (held)
        held->release();
    for (std::size_t i = 0; i < running.size(); ++i) {
        trial.outcomes.append(programOutcome(*running[i], i == 0 ? said : QString()));
        trial.traces.append(traceOf(workspace.trace, pids[qsizetype(i)], false));
    }
    // Added after the programs' traces, so that the indices still match the outcomes; there is
    // then one trace more than outcomes.
    if (held)
        trial.traces.append(held->trace());
    return trial;
}

} // namespace

// True if one participant was at work while another held the lock. With a lock held from 100 to
// 300, work from 200 to 400 overlaps, as 200 < 300 and 400 > 100; work starting at 300 does not.
// The second need not have taken the lock itself, and one that never started is left out.
bool Trial::overlapped() const {
    for (qsizetype i = 0; i < traces.size(); ++i) {
        for (qsizetype j = 0; j < traces.size(); ++j) {
            if (i == j || traces[j].started < 0)
                continue;
            for (const auto& [taken, released] : traces[i].locks) {
                if (traces[j].started < orEndless(released) &&
                    orEndless(traces[j].finished) > taken)
                    return true;
            }
        }
    }
    return false;
}

bool Trial::killedHoldingTheLock() const {
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        // Only the last entry can tell: a hold still open at the kill is the latest one of that
        // process.
        if (outcomes[i].kind == Outcome::Kind::Killed && !traces[i].locks.isEmpty() &&
            traces[i].locks.last().second < 0)
            return true;
    }
    return false;
}

Trial runTogether(Workspace& workspace, const QList<Task>& tasks, Runner runner,
                  const Meddling& meddling) {
    // Lines of an earlier trial would be counted as waiting, and an id used again would mix two
    // traces. The meddling reaches programs only; threads run without it.
    QFile::remove(workspace.trace);
    return runner == Runner::Threads ? runThreads(workspace, tasks)
                                     : runPrograms(workspace, tasks, meddling);
}

Trial runTogether(Workspace& workspace, const QList<Op>& ops, Runner runner,
                  const Meddling& meddling) {
    QList<Task> tasks;
    for (Op op : ops)
        tasks.append(task(workspace, op));
    return runTogether(workspace, tasks, runner, meddling);
}

namespace {

// The working tables and the archive's differ in name only by this suffix, so the same queries
// serve for both.
const QStringList Suffixes{QString(), QStringLiteral("_archive")};

} // namespace

namespace {

// Each pallet as one line: its own columns, then the rows laid on it (order, position, how they
// lie), sorted; the lines sorted, as pallets and rows have no order of their own without keys.
QStringList palletsText(TDbConnection& connection, const QString& suffix) {
    // The left joins keep a pallet with nothing laid on it, which would otherwise vanish from the
    // text.
    const QStringList rows = queryRows(
        connection, "select l.ID, l.ColorID, l.Length, l.Width, l.MaxH, l.MaxW, a.Number, "
                    "p.Width, p.Height, p.ColorID, p.Quantity, coalesce(p.Comment, ''), "
                    "s.QuantityInRow, s.Quantity, coalesce(s.Comment, '') from Palletes" +
                        suffix + " l left join Solutions" + suffix +
                        " s on s.PalleteID = l.ID left join ApplicatePositions" + suffix +
                        " p on p.ID = s.PosID left join Applicates" + suffix +
                        " a on a.ID = p.ApplicateID");
    // By the pallet's key: its own columns, and the rows laid on it.
    QMap<QString, QPair<QString, QStringList>> pallets;
    for (const QString& row : rows) {
        // Field 0 is the pallet's key, 1 to 5 its own columns, and 6 onwards the row laid on it.
        // The key only gathers the rows and stays out of the text, as another order of operations
        // may give the same pallet another key.
        auto& pallet = pallets[row.section('|', 0, 0)];
        pallet.first = row.section('|', 1, 5);
        pallet.second.append(row.section('|', 6));
    }
    QStringList lines;
    // Iterating a QMap gives its values without the keys, so the two names are the halves of the
    // stored pair.
    for (auto& [columns, laid] : pallets) {
        laid.sort();
        lines.append(columns + " <- " + laid.join(" + "));
    }
    lines.sort();
    return lines;
}

} // namespace

QString tablesText(TDbConnection& connection) {
    // Held across all the queries, so that no other writer can change the tables between one query
    // and the next.
    TWriterTransaction settled(connection, 60);
    QString text;
    for (const QString& suffix : Suffixes) {
        const auto add = [&](const QString& sql) {
            text += queryRows(connection, sql).join(';') + '\n';
        };
        // Counts the positions by themselves as well, since one without its order would not show
        // in the query by orders.
        add("select count(*), coalesce(sum(Quantity), 0) from ApplicatePositions" + suffix);
        // Sorted by key but without showing it: the sequence of the orders counts, the key values
        // do not. Grouping by key keeps two orders of the same number apart.
        add("select a.Number, count(p.ID), sum(p.Quantity) from Applicates" + suffix +
            " a left join ApplicatePositions" + suffix +
            " p on p.ApplicateID = a.ID group by a.ID, a.Number order by a.ID");
        add("select count(*) from Palletes" + suffix);
        text += palletsText(connection, suffix).join('\n') + '\n';
    }
    settled.commit();
    return text;
}

// An empty list means that none of the checks found anything. The sheet counts hold only if the
// orders in both sets of tables were imported from this same order sheet, as prepare() and the
// import tasks do.
QStringList unsoundness(TDbConnection& connection, const OrderSheetFile& order) {
    TWriterTransaction settled(connection, 60);
    QStringList found;
    const auto expectNone = [&](const QString& what, const QString& sql) {
        const QStringList rows = queryRows(connection, sql);
        if (!rows.isEmpty())
            found.append(what + ": " + rows.join(';'));
    };
    const QString sheets = QString::number(order.sheets);
    for (const QString& suffix : Suffixes) {
        // An order without positions has no sum; coalesce makes it 0, so such an order is reported
        // too.
        expectNone("an order without all its sheets" + suffix,
                   "select a.Number from Applicates" + suffix + " a left join ApplicatePositions" +
                       suffix +
                       " p on p.ApplicateID = a.ID group by a.ID, a.Number having "
                       "coalesce(sum(p.Quantity), 0) <> " +
                       sheets);
        expectNone("positions without their order" + suffix,
                   "select p.ID from ApplicatePositions" + suffix +
                       " p where not exists (select 1 from Applicates" + suffix +
                       " a where a.ID = p.ApplicateID)");
        expectNone("an assignment to a pallet or position that is gone" + suffix,
                   "select s.ID from Solutions" + suffix +
                       " s where not exists (select 1 from Palletes" + suffix +
                       " l where l.ID = s.PalleteID) or not exists (select 1 from "
                       "ApplicatePositions" +
                       suffix + " p where p.ID = s.PosID)");
        expectNone("an empty pallet" + suffix,
                   "select l.ID from Palletes" + suffix + " l where not exists (select 1 from " +
                       "Solutions" + suffix + " s where s.PalleteID = l.ID)");
        // An order without assignments counts as not calculated and passes. With 400 sheets in the
        // order, assignments adding up to 400 pass and those adding up to 250 are reported.
        expectNone("an order calculated in part" + suffix,
                   "select a.Number from Applicates" + suffix +
                       " a where exists (select 1 from Solutions" + suffix +
                       " s where s.ApplicateID = a.ID) and (select sum(s.Quantity) from Solutions" +
                       suffix + " s where s.ApplicateID = a.ID) <> " + sheets);
    }
    // Without a group by, this gives one row when the count is above 1 and no row otherwise, which
    // is what expectNone() needs. The archive may hold many orders and is not checked.
    expectNone("more than one working order",
               "select count(*) from Applicates having count(*) > 1");
    settled.commit();
    return found;
}

// Each new sequence runs in a workspace of its own, prepared afresh, and its text is kept because
// that is costly. An operation refused when it runs alone throws, as there would be no state to
// compare with.
QString SequentialRuns::tablesAfter(const QList<Op>& sequence) {
    const QString key = sequenceKey(sequence);
    if (!FTables.contains(key)) {
        Workspace workspace(FEngine, FPositions);
        prepare(workspace);
        for (Op op : sequence) {
            const Outcome outcome = runInLibrary(workspace.dm, op, workspace.order);
            if (outcome.kind != Outcome::Kind::Done)
                throw Exception(opName(op) + " alone: " + outcome.message);
        }
        FTables.insert(key, tablesText(workspace.dm.ADOConnection1));
    }
    return FTables.value(key);
}

// Gives the distinct table texts that the operations can leave when run one after another. A
// calculation and an import, both done, make three steps: of their six orders, the three with the
// archiving before the import are run.
QStringList SequentialRuns::acceptable(const QList<Op>& ops, const QList<Outcome>& outcomes) {
    // The steps each operation may have taken: all, none, or an import's archiving alone. An
    // import is two steps, its archiving and its save (which archives again), and another
    // program's write may come between them.
    QList<QList<QList<Op>>> choices;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const QList<Op> whole =
            isImport(ops[i]) ? QList<Op>{Op::Archive, ops[i]} : QList<Op>{ops[i]};
        QList<QList<Op>> steps;
        // A refused operation did not do its whole work and a done one did not do nothing. A
        // killed one may have got either way, so it gets both choices.
        if (outcomes[i].kind != Outcome::Kind::Refused)
            steps.append(whole);
        if (outcomes[i].kind != Outcome::Kind::Done) {
            steps.append(QList<Op>());
            if (isImport(ops[i]))
                steps.append(QList<Op>{Op::Archive});
        }
        choices.append(steps);
    }
    QStringList states;
    // One index into the choices for each operation, counted up like the digits of a number until
    // all combinations have been tried.
    QList<qsizetype> pick(ops.size(), 0);
    for (;;) {
        QList<Op> sequence;
        for (qsizetype i = 0; i < ops.size(); ++i)
            sequence += choices[i][pick[i]];
        // next_permutation() ends at the highest order, so only a start from the sorted one visits
        // them all. Equal steps, such as two archivings, do not give the same sequence twice.
        std::sort(sequence.begin(), sequence.end());
        do {
            // Every import's save comes after an archiving of its own.
            int archivings = 0;
            // Each archiving is credit for one import: "archive, import A, import B, archive"
            // fails at import B, where the count falls to -1, though the numbers match in the end.
            bool ordered = true;
            for (Op op : sequence) {
                archivings += op == Op::Archive ? 1 : 0;
                if (isImport(op) && --archivings < 0)
                    ordered = false;
            }
            const QString state = ordered ? tablesAfter(sequence) : QString();
            // Different orders can leave the same tables; the text is then listed once.
            if (ordered && !states.contains(state))
                states.append(state);
        } while (std::next_permutation(sequence.begin(), sequence.end()));
        qsizetype i = 0;
        // The first index goes up; one that reaches its end returns to 0 and carries to the next.
        // Sizes 2 and 3 give (0,0), (1,0), (0,1), (1,1), (0,2), (1,2), and the carry past the last
        // index ends the loop.
        while (i < ops.size() && ++pick[i] == choices[i].size())
            pick[i++] = 0;
        if (i == ops.size())
            break;
    }
    return states;
}

// Makes reports comparable whatever the order of their pallets: the sheet is cut into blocks at
// the heading text in the second column, and the blocks are sorted. Cells above the first heading
// are left out.
QString reportBlocks(const QString& fileName) {
    const TCellArray cells = ReadActiveSheet(fileName);
    QStringList blocks;
    int blockStart = 0;
    for (int row = 1; row <= cells.rowCount(); ++row) {
        if (cells.columnCount() >= 2 &&
            cells.at(row, 2).asText() == QStringLiteral("Служебная записка №")) {
            blocks.append(QString());
            blockStart = row;
        }
        for (int column = 1; column <= cells.columnCount() && !blocks.isEmpty(); ++column) {
            const TCellValue& value = cells.at(row, column);
            // The pallet's number in the report counts the blocks.
            if (value.isEmpty() || (row - blockStart == 2 && column == 2))
                continue;
            // Rows count from the block's heading, so a block reads the same wherever it stands:
            // row 14 of a block begun at row 12 is 2. Columns are the sheet's own: with a first
            // column of 2, array column 1 is written as 2. Fifteen digits hide differences in a
            // number's last bits, so 0.1 + 0.2 prints as 0.3.
            blocks.last() += QStringLiteral("%1,%2: %3\n")
                                 .arg(row - blockStart)
                                 .arg(column + cells.firstColumn() - 1)
                                 .arg(value.kind() == TCellValue::Kind::Number
                                          ? QString::number(value.asNumber(), 'g', 15)
                                          : value.asText());
        }
    }
    blocks.sort();
    return blocks.join(QStringLiteral("--\n"));
}

} // namespace korvane::test

#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <memory>

namespace korvane {

class TDbConnection;

// Tells when another program has committed a write to the database a connection works on. On the
// server every writer transaction sends a notice (NOTIFY on the channel below, with the writer's
// backend as its text), heard on a listening connection of this watch's own: nothing is polled,
// and the program's own statements neither delay the notice nor are delayed by it; the
// connection's own writes are known by their backend and left out. On the embedded file the
// file's data version, which only other connections' commits change, is read on a timer while
// the watch runs: one cheap statement a second.
class TChangeWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Channel = "korvane_changes";
    static constexpr int FilePollMs = 1000;

    explicit TChangeWatch(TDbConnection& connection, QObject* parent = nullptr);
    ~TChangeWatch() override;

    // Watches from now on (the window shown); stop() while nobody looks.
    void start();
    void stop();
    bool running() const { return FRunning; }

signals:
    // Another program committed a write.
    void changed();

private:
    void follow();
    void listen();
    void pollFile();
    void onNotice(const QString& name, const QVariant& payload);

    TDbConnection& FConnection;
    std::unique_ptr<TDbConnection> FListener;
    QTimer FTimer;
    qint64 FDataVersion = -1;
    bool FRunning = false;
};

} // namespace korvane

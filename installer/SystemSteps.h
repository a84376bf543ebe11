#pragma once

#include <QList>
#include <QString>

namespace korvane {

// One database server cluster installed on this machine.
struct TServerInstance {
    QString name; // "15/main"
    int port = 5432;
    QString socketFolder; // empty: the system's default socket folder
};

enum class TSpecialFolder { Desktop, ApplicationsMenu };

// The steps of the installation that ask the operating system: which database servers are
// installed, the installer's own folder, the user's desktop and menu folders, marking a desktop
// entry trusted and starting a program. The installer gets the real ones; tests give their own
// answers and run the whole sequence into temporary folders.
class ISystemSteps {
public:
    virtual ~ISystemSteps() = default;

    // The folder of the running installer, with a trailing separator.
    virtual QString GetInstallerDir() = 0;
    // The installed server clusters in the system's order, running or not.
    virtual QList<TServerInstance> ServerInstances() = 0;
    // Whether the default local server has its socket (a server that no cluster list shows).
    virtual bool DefaultServerSocketExists() = 0;
    // The folder with a trailing separator, created when missing; empty when there is none.
    virtual QString GetSpecialFolder(TSpecialFolder folder) = 0;
    // Tells the desktop that a desktop entry the user installed may be launched.
    virtual void MarkTrusted(const QString& desktopEntryPath) = 0;
    // Starts a program without arguments in the working folder and does not wait for it.
    virtual void StartDetached(const QString& program, const QString& workingFolder) = 0;
};

// The clusters that Debian's "pg_lsclusters --no-header" lists, in its order.
QList<TServerInstance> ParseClusterList(const QString& listing);

// The operating system's answers.
class TSystemSteps : public ISystemSteps {
public:
    QString GetInstallerDir() override;
    QList<TServerInstance> ServerInstances() override;
    bool DefaultServerSocketExists() override;
    QString GetSpecialFolder(TSpecialFolder folder) override;
    void MarkTrusted(const QString& desktopEntryPath) override;
    void StartDetached(const QString& program, const QString& workingFolder) override;
};

// A folder path with a trailing separator.
QString WithTrailingSeparator(const QString& folder);

} // namespace korvane

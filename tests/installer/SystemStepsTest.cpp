// The operating system's answers that can be checked on any machine.
#include "SystemSteps.h"
#include "InstallerFixture.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

TEST(ParseClusterList, ReadsVersionNamePortInListedOrder) {
    // Two of these five lines are clusters to keep. The blank line, the lone word and the cluster
    // whose port is not a number must be dropped without ending the parse, so a good line follows
    // the blank one.
    const QString listing =
        "15  main    5432 down   postgres /var/lib/postgresql/15/main /var/log/postgresql/a.log\n"
        "\n"
        "16  reports 5433 online postgres /var/lib/postgresql/16/reports /var/log/b.log\n"
        "garbage\n"
        "14  broken  port online postgres /x /y\n";
    const QList<TServerInstance> instances = ParseClusterList(listing);
    ASSERT_EQ(instances.size(), 2);
    EXPECT_EQ(instances[0].name, "15/main");
    EXPECT_EQ(instances[0].port, 5432);
    EXPECT_TRUE(instances[0].socketFolder.isEmpty());
    EXPECT_EQ(instances[1].name, "16/reports");
    EXPECT_EQ(instances[1].port, 5433);
    EXPECT_TRUE(ParseClusterList(QString()).isEmpty());
}

TEST(TSystemSteps, StartsTheProgramDetachedInItsWorkingFolder) {
    InstallerFolders folders;
    const QString program = folders.target() + "/tessaro";
    const QString witness = folders.root() + "/started-in.txt";
    // The script records its own working folder, since a detached program hands the test nothing
    // else to check.
    writeFile(program, QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(witness).toUtf8());
    QFile::setPermissions(program, executable());

    TSystemSteps steps;
    steps.StartDetached(program, folders.target() + "/");

    QDeadlineTimer deadline(20000);
    // The shell creates the witness empty when it opens the redirection and pwd fills it
    // afterwards, so the loop waits for content, not for the file, for at most 20 seconds.
    while (readFile(witness).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    // The folder was passed with a trailing slash; pwd prints it without one, and trimmed() drops
    // the newline.
    EXPECT_EQ(readFile(witness).trimmed(), folders.target().toUtf8());
}

TEST(TSystemSteps, GivesTheApplicationsMenuFolderWithATrailingSeparator) {
    TSystemSteps steps;
    const QString menu = steps.GetSpecialFolder(TSpecialFolder::ApplicationsMenu);
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_TRUE(menu.endsWith('/'));
    EXPECT_TRUE(QFileInfo(menu).isDir());
    EXPECT_TRUE(steps.GetInstallerDir().endsWith("/tests/bin/"));
}

} // namespace

#pragma once

// Runs this test program again as a child process in one of its own modes, for a check that must
// not touch the test process itself: a resource limit, a private mount, or code that would block
// for ever if the fault it looks for came back.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct ChildRun
{
    bool finished = false; // false: it had to be killed at the limit
    bool crashed = false;
    int exitCode = -1;
    QByteArray output; // stdout and stderr together, for the failure message
};

inline ChildRun
runSelf(const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        int limitMs = 90000)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    ChildRun run;
    if (!child.waitForStarted(limitMs)) {
        run.output = child.errorString().toUtf8();
        return run;
    }
    run.finished = child.waitForFinished(limitMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(limitMs);
    }
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.output = child.readAll();
    return run;
}

// App's entry when the framework cannot start: a configuration asset with a value of the
// wrong type ({"app": {"name": 5}}) is compiled in instead of the shipped one.
#include "features/diagnostics/data/diagnostic_log.h"

#include <vengine/engine.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vintor;

int vintorAppEntry(int argc, char **argv);

namespace {

QStringList errorLines()
{
    QStringList lines;
    for (const DiagnosticEntry &entry : DiagnosticLog::instance()->entries()) {
        if (entry.tag() == QLatin1String("Error"))
            lines << entry.message();
    }
    return lines;
}

TEST(AppEntry, BrokenConfigurationAsset_FailsLogsAndShowsNothing)
{
    // GIVEN the UI engine and an asset whose app name is a number
    vengine::Engine engine;
    QSignalSpy failed(&engine, &vengine::Engine::entryFailed);
    char arg0[] = "vintor";
    char *argv[] = {arg0, nullptr};
    // WHEN App's entry runs
    const int rc = vintorAppEntry(1, argv);
    // THEN it returns at once with its start-up under way, which then fails
    EXPECT_EQ(rc, 0);
    // AND the run's log begins with its start line
    ASSERT_FALSE(DiagnosticLog::instance()->entries().isEmpty());
    EXPECT_EQ(DiagnosticLog::instance()->entries().front().message(),
              QStringLiteral("Inicio (Linux)"));
    ASSERT_TRUE(failed.count() > 0 || failed.wait(10000));
    EXPECT_EQ(failed.takeFirst().at(0).toInt(), 1);
    // AND the error is in the log under "Error" once, and no view was shown
    const QStringList errors = errorLines().filter(QStringLiteral("app.name"));
    ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(engine.rootItem(), nullptr);
}

/// Runs the host program from a folder of its own, with `appLibrary` beside it as libApp.so.
class HostWithApp
{
public:
    explicit HostWithApp(const QString &appLibrary)
    {
        const QString program = QDir(_dir.path()).filePath(QStringLiteral("vintor-doduror"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(HOST_PROGRAM_PATH), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(
            QFile::link(appLibrary, QDir(_dir.path()).filePath(QStringLiteral("libApp.so"))));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(LIBRARY_DIR));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(program, {});
        EXPECT_TRUE(_process.waitForStarted(5000));
    }
    ~HostWithApp()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000))
                _process.kill();
            _process.waitForFinished(2000);
        }
    }

    QProcess &process() { return _process; }

private:
    QTemporaryDir _dir;
    QProcess _process;
};

TEST(AppEntry, HostProgram_BrokenAssetExitsNonZero_ShippedAssetKeepsRunning)
{
    // GIVEN the real host program with App built over the broken asset
    HostWithApp broken(QStringLiteral(BROKEN_APP_PATH));
    // WHEN it starts
    // THEN it ends on its own, with a failure and the error in its output
    ASSERT_TRUE(broken.process().waitForFinished(20000));
    EXPECT_EQ(broken.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(broken.process().exitCode(), 1);
    const QString output = QString::fromLocal8Bit(broken.process().readAll());
    EXPECT_TRUE(output.contains(QLatin1String("app.name"))) << output.toStdString();

    // GIVEN the real App with the shipped asset
    const QString settings = qEnvironmentVariable("XDG_DATA_HOME") +
                             QStringLiteral("/vintor_connect/databases/vintor_settings.db");
    ASSERT_FALSE(QFile::exists(settings));
    HostWithApp shipped(QStringLiteral(LIBRARY_DIR "/libApp.so"));
    // THEN the framework comes up (its settings store opened its database through the host's
    // plug-in) and the program keeps running
    EXPECT_FALSE(shipped.process().waitForFinished(4000))
        << QString::fromLocal8Bit(shipped.process().readAll()).toStdString();
    EXPECT_TRUE(QFile::exists(settings)) << settings.toStdString();
    EXPECT_FALSE(QString::fromLocal8Bit(shipped.process().readAll())
                     .contains(QLatin1String("start-up failed")));
}

} // namespace

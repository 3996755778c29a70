// The session log's start and its hooks, in a program of its own so that the process's log is
// first used here: the first line, the previous run's logs removed, every printed line logged
// once and passed on, a QML error logged once, an error escaping detached work logged with the
// place the work was started.
#include "app/diagnostic_hooks.h"
#include "core/detach.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "platform/app_paths.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vintor;

namespace {

QStringList passedOn;

void previousHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    passedOn << message;
}

QList<DiagnosticEntry> entriesWith(const QString &text)
{
    QList<DiagnosticEntry> found;
    for (const DiagnosticEntry &entry : DiagnosticLog::instance()->entries()) {
        if (entry.message().contains(text))
            found << entry;
    }
    return found;
}

QCoro::Task<int> failingLater()
{
    QTimer timer;
    timer.start(5);
    co_await timer;
    throw std::runtime_error("el disco se llenó");
}

} // namespace

TEST(DiagnosticHooks, StartAndHooks_LogOnceAndPassOn)
{
    // GIVEN a session log folder left by a previous run, and a handler already installed
    QDir().mkpath(sessionLogDir());
    QFile stale(sessionLogDir() + QStringLiteral("/linphone1.log"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    qInstallMessageHandler(&previousHandler);

    // WHEN the log starts
    startDiagnosticLog();

    // THEN its first line is the start under "App", and the old folder is gone
    const QList<DiagnosticEntry> entries = DiagnosticLog::instance()->entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.front().tag(), QStringLiteral("App"));
    EXPECT_EQ(entries.front().message(), QStringLiteral("Inicio (Linux)"));
    EXPECT_FALSE(QDir(sessionLogDir()).exists());

    // WHEN the program prints a debug line and a warning
    qDebug().noquote() << "[Vintor Teclado] tecla 5";
    qWarning().noquote() << "algo raro";
    // THEN each is logged once under its tag and still reaches the previous handler
    ASSERT_EQ(entriesWith(QStringLiteral("tecla 5")).size(), 1);
    EXPECT_EQ(entriesWith(QStringLiteral("tecla 5")).front().tag(), QStringLiteral("App"));
    ASSERT_EQ(entriesWith(QStringLiteral("algo raro")).size(), 1);
    EXPECT_EQ(entriesWith(QStringLiteral("algo raro")).front().tag(), QStringLiteral("Error"));
    EXPECT_TRUE(passedOn.contains(QStringLiteral("[Vintor Teclado] tecla 5")));
    EXPECT_TRUE(passedOn.contains(QStringLiteral("algo raro")));

    // WHEN a view fails while it is built
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { Component.onCompleted: noSuchFunction() }",
                          QUrl(QStringLiteral("qrc:/vista_rota.qml")));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        QCoreApplication::processEvents();
    }
    // THEN the error is logged once under "Error" and still printed
    const QList<DiagnosticEntry> qmlErrors = entriesWith(QStringLiteral("noSuchFunction"));
    ASSERT_EQ(qmlErrors.size(), 1);
    EXPECT_EQ(qmlErrors.front().tag(), QStringLiteral("Error"));
    EXPECT_TRUE(qmlErrors.front().message().contains(QStringLiteral("vista_rota.qml")));
    EXPECT_EQ(passedOn.filter(QStringLiteral("noSuchFunction")).size(), 1);

    // WHEN work nobody waits for fails after a wait
    const int startLine = __LINE__ + 1;
    detach(failingLater(), QStringLiteral("Guardar el historial"));
    QTRY_VERIFY_WITH_TIMEOUT(!entriesWith(QStringLiteral("el disco se llenó")).isEmpty(), 5000);
    // THEN its text, a line break, the work and where it was started are logged under "Error"
    const QList<DiagnosticEntry> escaped = entriesWith(QStringLiteral("el disco se llenó"));
    ASSERT_EQ(escaped.size(), 1);
    EXPECT_EQ(escaped.front().tag(), QStringLiteral("Error"));
    EXPECT_EQ(escaped.front().message(),
              QStringLiteral("el disco se llenó\nGuardar el historial (iniciada en "
                             "diagnostic_hooks_test.cpp:%1)")
                  .arg(startLine));

    // WHEN the hooks are removed, prints reach the previous handler only
    stopDiagnosticLogHooks();
    qDebug().noquote() << "después";
    EXPECT_TRUE(entriesWith(QStringLiteral("después")).isEmpty());
    EXPECT_TRUE(passedOn.contains(QStringLiteral("después")));
}

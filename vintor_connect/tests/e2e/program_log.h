#pragma once
// What the end-to-end tests check in the output of every run of the real program.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <vtest/test_process.h>

namespace vintor_e2e {

/// The lines of a run's output that are QML warnings or errors ("…/Screen.qml:86: TypeError:
/// …", a binding loop, a failed import): each names the QML file and line it came from.
[[nodiscard]] inline QStringList qmlWarningsIn(const QString &output)
{
    static const QRegularExpression qmlPlace(QStringLiteral(R"(\.qml:\d+)"));
    QStringList found;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (qmlPlace.match(line).hasMatch())
            found << line;
    return found;
}

/// A run of the program prints no QML warning, from its start to its exit.
inline void expectNoQmlWarnings(const QString &logPath)
{
    const QStringList warnings = qmlWarningsIn(vtest::fileText(logPath));
    EXPECT_TRUE(warnings.isEmpty()) << "QML warnings in the program's run:\n"
                                    << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace vintor_e2e

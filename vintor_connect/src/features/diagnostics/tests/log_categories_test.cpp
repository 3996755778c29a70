// Its own program: the process's log collects our categories' lines from the start, before
// anything installs a hook, and the one test below walks the collection through its stages.
#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/log_categories.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace vintor;

namespace {

// A category of ours whose debug lines are off unless the rules turn them on.
Q_LOGGING_CATEGORY(lcChatty, "vintor.chatty", QtInfoMsg)
// One of the framework's, which knows nothing of the softphone's.
Q_LOGGING_CATEGORY(lcFramework, "morvane.storage")

QStringList passedOn;

void keepPassedOn(QtMsgType, const QMessageLogContext &, const QString &message)
{
    passedOn << message;
}

/// "[tag] message" of every entry from `start` on.
QStringList entriesFrom(qsizetype start)
{
    QStringList lines;
    const QList<DiagnosticEntry> entries = DiagnosticLog::instance()->entries();
    for (qsizetype i = start; i < entries.size(); ++i)
        lines << QStringLiteral("[%1] %2").arg(entries[i].tag(), entries[i].message());
    return lines;
}

TEST(LogCategories, PrintedLines_FiledUnderTheLogsTags)
{
    // GIVEN a process where nothing installed a hook
    const qsizetype start = DiagnosticLog::instance()->size();

    // WHEN each subsystem prints a line at the level it uses
    qCInfo(lcApp).noquote() << "Cerrando";
    qCInfo(lcSip).noquote() << "Registro 201@pbx.example: registered";
    qCWarning(lcSip).noquote() << "No se registró 201@pbx.example: 403";
    qCWarning(lcAccounts).noquote() << "No se guardó 201@pbx.example: llavero (cerrado)";
    qCDebug(lcAudio).noquote() << "El motor SIP ya se cerró";
    qCDebug(lcAutoAnswer).noquote() << "c1: sin saludo";
    qCWarning(lcCentrals).noquote() << "No se pudieron guardar las centrales: disco";
    qCDebug(lcContacts).noquote() << "No se pudo leer la agenda: x";
    qCWarning(lcFeatureCodes).noquote() << "No se pudieron guardar los códigos de servicio";
    qCDebug(lcHistory).noquote() << "No se pudo guardar: x";
    qCDebug(lcKeyboard).noquote() << "Sin sonido de tecla: x";
    qCWarning(lcLines).noquote() << "No se pudieron leer los modos de las líneas: x";
    qCWarning(lcShell).noquote() << "qrc:/Vista.qml: 3 error";
    qCDebug(lcTray).noquote() << "No se pudo crear el ícono";
    // AND lines that are not ours: a plain print and the framework's
    qDebug().noquote() << "suelta";
    qCWarning(lcFramework).noquote() << "del marco";

    // THEN ours are in the log, under its tags and with the features' bracketed names, the
    // others not (until the program asks for every line)
    EXPECT_EQ(entriesFrom(start),
              (QStringList{
                  QStringLiteral("[App] Cerrando"),
                  QStringLiteral("[SIP] Registro 201@pbx.example: registered"),
                  QStringLiteral("[Error] No se registró 201@pbx.example: 403"),
                  QStringLiteral("[Error] No se guardó 201@pbx.example: llavero (cerrado)"),
                  QStringLiteral("[App] [Vintor Audio] El motor SIP ya se cerró"),
                  QStringLiteral("[App] [Vintor Contestador] c1: sin saludo"),
                  QStringLiteral(
                      "[Error] [Vintor Centrales] No se pudieron guardar las centrales: disco"),
                  QStringLiteral("[App] [Vintor Agenda] No se pudo leer la agenda: x"),
                  QStringLiteral(
                      "[Error] [Vintor Códigos] No se pudieron guardar los códigos de servicio"),
                  QStringLiteral("[App] [Vintor History] No se pudo guardar: x"),
                  QStringLiteral("[App] [Vintor Teclado] Sin sonido de tecla: x"),
                  QStringLiteral(
                      "[Error] [Vintor Líneas] No se pudieron leer los modos de las líneas: x"),
                  QStringLiteral("[Error] qrc:/Vista.qml: 3 error"),
                  QStringLiteral("[App] [Vintor Bandeja] No se pudo crear el ícono"),
              }))
        << entriesFrom(start).join(QLatin1Char('\n')).toStdString();

    // GIVEN the program's hooks over a handler installed before them
    qInstallMessageHandler(&keepPassedOn);
    collectPrintedLines(PrintedLines::all);
    qsizetype from = DiagnosticLog::instance()->size();
    // WHEN a category off at debug prints many debug lines, and one info line
    for (int i = 0; i < 1000; ++i)
        qCDebug(lcChatty) << "detalle" << i;
    qCInfo(lcChatty).noquote() << "resumen";
    // THEN only the info line is in the log
    EXPECT_EQ(entriesFrom(from), QStringList{QStringLiteral("[App] resumen")});
    // WHEN the rules turn its debug lines on THEN they are collected too
    QLoggingCategory::setFilterRules(QStringLiteral("vintor.chatty.debug=true"));
    from = DiagnosticLog::instance()->size();
    qCDebug(lcChatty).noquote() << "detalle encendido";
    EXPECT_EQ(entriesFrom(from), QStringList{QStringLiteral("[App] detalle encendido")});
    QLoggingCategory::setFilterRules({});

    // WHEN lines that are not ours and one of each kind of ours are printed
    passedOn.clear();
    from = DiagnosticLog::instance()->size();
    qDebug().noquote() << "suelta";
    qCWarning(lcFramework).noquote() << "del marco";
    qCDebug(lcAudio).noquote() << "audio";
    qCInfo(lcSip).noquote() << "Llamada c1 de 200: incomingReceived";
    // THEN every one is logged once; the session's events stay in the log, the rest also
    // reach the handler installed before
    EXPECT_EQ(entriesFrom(from),
              (QStringList{QStringLiteral("[App] suelta"), QStringLiteral("[Error] del marco"),
                           QStringLiteral("[App] [Vintor Audio] audio"),
                           QStringLiteral("[SIP] Llamada c1 de 200: incomingReceived")}));
    EXPECT_EQ(passedOn, (QStringList{QStringLiteral("suelta"), QStringLiteral("del marco"),
                                     QStringLiteral("audio")}));

    // GIVEN the run's passwords are hidden from what is too long to keep whole
    DiagnosticLog::instance()->setRedaction([](const QString &text) {
        return QString(text).replace(QStringLiteral("secreto"), QStringLiteral("****"));
    });
    // WHEN the engine fails with a long text that holds one
    qCWarning(lcSip).noquote() << QStringLiteral("contraseña secreto ") +
                                      QString(DiagnosticLog::maxEntryChars, QLatin1Char('x'));
    // THEN the entry does not show it
    const DiagnosticEntry last = DiagnosticLog::instance()->entries().last();
    EXPECT_EQ(last.tag(), QStringLiteral("Error"));
    EXPECT_TRUE(last.message().startsWith(QStringLiteral("contraseña **** x")));
    DiagnosticLog::instance()->setRedaction({});

    // WHEN the collection stops THEN nothing more is logged, and lines reach the handler
    stopCollectingPrintedLines();
    from = DiagnosticLog::instance()->size();
    passedOn.clear();
    qCDebug(lcAudio).noquote() << "después";
    EXPECT_TRUE(entriesFrom(from).isEmpty());
    EXPECT_EQ(passedOn, QStringList{QStringLiteral("después")});
}

} // namespace

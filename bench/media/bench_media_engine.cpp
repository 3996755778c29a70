// The SIP engine alone, as one of the programs the media benchmark compares: one line on the
// given registrar, driven by lines on its standard input, reporting on its standard output.
//
//   bench_media_engine REGISTRAR_PORT USER
//
// It prints "registered" once the line is. "call TARGET" holds the calls that are talking and
// places a call to TARGET on the line, as the window does when the operator dials while talking;
// it prints "connected N" once N calls are connected or held. "hangup" hangs up every call and
// goes on; "end" hangs up every call, ends the engine and the program.
#include "linphone_sip_engine.h"

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace vintor;

namespace {

void report(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

QCoro::Task<> placeHoldingOthers(LinphoneSipEngine *engine, QString target, QString lineId)
{
    try {
        for (const SipCall &call : engine->activeCalls())
            if (call.state() == CallState::connected)
                co_await engine->setHold(call.id(), true);
        co_await engine->call(target, lineId);
    } catch (const SipException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    }
}

QCoro::Task<> hangUpAll(LinphoneSipEngine *engine)
{
    try {
        for (const SipCall &call : engine->activeCalls())
            co_await engine->hangup(call.id());
    } catch (const SipException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    }
}

QCoro::Task<> endAll(LinphoneSipEngine *engine)
{
    co_await hangUpAll(engine);
    try {
        co_await engine->dispose();
    } catch (const SipException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    }
    QCoreApplication::quit();
}

QCoro::Task<> registerLine(LinphoneSipEngine *engine, SipAccount line)
{
    try {
        co_await engine->registerAccount(line, vtest::testPassword(line.username()));
        report(QStringLiteral("registered"));
    } catch (const SipException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_media_engine REGISTRAR_PORT USER\n");
        return 2;
    }
    QTemporaryDir folder;
    LinphoneSipEngine engine(folder.filePath(QStringLiteral("data/linphone")),
                             folder.filePath(QStringLiteral("logs")));
    SipAccount::Fields f;
    f.id = QStringLiteral("linea");
    f.username = QString::fromLocal8Bit(argv[2]);
    f.domain = QStringLiteral("127.0.0.1");
    f.port = quint16(QString::fromLocal8Bit(argv[1]).toUInt());
    const SipAccount line(f);
    auto registering = registerLine(&engine, line);

    int reported = 0;
    QObject::connect(engine.callUpdates(), &CallUpdateStream::callUpdated, &app, [&] {
        int up = 0;
        for (const SipCall &call : engine.activeCalls())
            up += call.state() == CallState::connected || call.state() == CallState::held ? 1 : 0;
        if (up != reported) {
            reported = up;
            report(QStringLiteral("connected %1").arg(up));
        }
    });

    std::vector<QCoro::Task<>> running;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            running.push_back(endAll(&engine));
            return;
        }
        pending.append(buffer, int(n));
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromLocal8Bit(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (command.startsWith(QLatin1String("call ")))
                running.push_back(placeHoldingOthers(&engine, command.mid(5), f.id));
            else if (command == QLatin1String("hangup"))
                running.push_back(hangUpAll(&engine));
            else if (command == QLatin1String("end")) {
                input.setEnabled(false);
                running.push_back(endAll(&engine));
            }
        }
    });
    return app.exec();
}

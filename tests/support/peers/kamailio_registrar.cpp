#include "vtest/kamailio_registrar.h"

#include "poll_until.h"

#include <QFile>
#include <QRegularExpression>

namespace vtest {

bool KamailioRegistrar::start(int lifetimeSeconds)
{
    const QString config = fileText(QStringLiteral(VTEST_SUPPORT_DIR "/kamailio/registrar.cfg"));
    if (config.isEmpty())
        return false;
    // A port found free can be taken by another program before Kamailio binds it; Kamailio then
    // ends at once, and is started again on another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        _port = freeUdpPort();
        QString filled = config;
        filled.replace(QStringLiteral("@PORT@"), QString::number(_port))
            .replace(QStringLiteral("@CONTROL_SOCKET@"), controlSocket());
        QFile file(_folder + QStringLiteral("/kamailio.cfg"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(filled.toUtf8());
        file.close();
        QFile::remove(controlSocket());
        // Bounded in time even when the test dies before it can stop the registrar.
        QStringList arguments{QString::number(lifetimeSeconds),
                              QStringLiteral("kamailio"),
                              QStringLiteral("-f"),
                              file.fileName(),
                              QStringLiteral("-DD"),
                              QStringLiteral("-E"),
                              QStringLiteral("-Y"),
                              _folder,
                              QStringLiteral("-m"),
                              QStringLiteral("32"),
                              QStringLiteral("-M"),
                              QStringLiteral("8")};
        if (_tcp)
            arguments << QStringLiteral("-A") << QStringLiteral("WITH_TCP");
        if (!_process.start(QStringLiteral("timeout"), arguments,
                            _folder + QStringLiteral("/kamailio.log")))
            return false;
        // Ready once its own sockets listen on the port and its control socket is there.
        const auto ready = [this] {
            return udpPortHeldBy(_port, _process.pid()) &&
                   (!_tcp || tcpPortHeldBy(_port, _process.pid())) &&
                   QFile::exists(controlSocket());
        };
        const bool settled = pollUntil([&] { return ready() || !_process.running(); }, 7000);
        if (!_process.running())
            continue;
        return settled;
    }
    return false;
}

QString KamailioRegistrar::log() const
{
    return fileText(_folder + QStringLiteral("/kamailio.log"));
}

QSet<QString> KamailioRegistrar::registeredUsers() const
{
    const QString dumpFile = _folder + QStringLiteral("/ul_dump.txt");
    QFile::remove(dumpFile);
    TestProcess kamcmd;
    kamcmd.start(QStringLiteral("kamcmd"),
                 {QStringLiteral("-s"), QStringLiteral("unix:") + controlSocket(),
                  QStringLiteral("ul.dump")},
                 dumpFile);
    kamcmd.waitForExit(5000);
    QSet<QString> aors;
    static const QRegularExpression aor(QStringLiteral("^\\s*AoR: (\\S+)\\s*$"),
                                        QRegularExpression::MultilineOption);
    auto it = aor.globalMatch(fileText(dumpFile));
    while (it.hasNext())
        aors.insert(it.next().captured(1));
    return aors;
}

int KamailioRegistrar::unregistersOf(const QString &user) const
{
    // The registrar answers without keeping transactions: a retransmitted REGISTER (same
    // Call-ID and CSeq) is logged again, yet it is the same request.
    const QRegularExpression removal(
        QStringLiteral("accepted-register %1 (expires=0 |.*expires=0).* callid=(\\S+) cseq=(\\d+)")
            .arg(QRegularExpression::escape(user)));
    QSet<QString> requests;
    for (const QString &line : log().split(QLatin1Char('\n'))) {
        const auto match = removal.match(line);
        if (match.hasMatch())
            requests.insert(match.captured(2) + QLatin1Char(' ') + match.captured(3));
    }
    return int(requests.size());
}

} // namespace vtest

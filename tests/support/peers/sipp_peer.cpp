/*
 * Plays one side of a SIP call with sipp. The scenario functions pair an XML template with the
 * values for its @name@ fields and with extra sipp arguments; _launch() fills the template, picks
 * ports and starts sipp under a time limit. start() is for a peer that has to be listening before
 * the test goes on, and retries on other ports, while run() plays one call to its end and judges
 * it by the exit code.
 */
#include "vtest/sipp_peer.h"

#include "poll_until.h"

#include "vtest/kamailio_registrar.h"

#include <QFile>
#include <QRegularExpression>

namespace vtest {

namespace {

QString registrarAddress(quint16 port)
{
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

} // namespace

SippScenario uasScenario(int code)
{
    // Only 200 answers the call; another code fills the reply of the refusing scenario, so 486
    // becomes "486 Refused".
    if (code == 200)
        return {QStringLiteral("answer.xml"), {}, {}};
    return {QStringLiteral("refuse.xml"),
            {{QStringLiteral("reply"), QStringLiteral("%1 Refused").arg(code)}},
            {}};
}

SippScenario answerWithTonesScenario(quint16 mediaPort)
{
    return {QStringLiteral("answer_with_tones.xml"),
            {{QStringLiteral("answer_media_port"), QString::number(mediaPort)}},
            {}};
}

SippScenario ringThenAnswerScenario(int answerDelayMs)
{
    return {QStringLiteral("ring_then_answer.xml"),
            {{QStringLiteral("answer_delay_ms"), QString::number(answerDelayMs)}},
            {}};
}

SippScenario ringingScenario()
{
    return {QStringLiteral("ringing.xml"), {}, {}};
}

SippScenario callerScenario(const QString &user, quint16 registrarPort, quint16 mediaPort,
                            const QString &callerUser, const QString &callerName)
{
    // The registrar's address is sipp's target, and -s gives the user to call there. The caller's
    // own identity goes in through the template's fields instead.
    return {QStringLiteral("caller.xml"),
            {{QStringLiteral("caller_user"), callerUser},
             {QStringLiteral("caller_name"), callerName},
             {QStringLiteral("caller_media_port"), QString::number(mediaPort)}},
            {registrarAddress(registrarPort), QStringLiteral("-s"), user}};
}

SippScenario callerLeavingMessageScenario(const QString &user, quint16 registrarPort,
                                          quint16 mediaPort, int talkMs, const QString &callerUser,
                                          const QString &callerName)
{
    // Builds on the plain caller, so its fields and its target stay the same; only the template
    // changes and the talking time is added.
    SippScenario scenario = callerScenario(user, registrarPort, mediaPort, callerUser, callerName);
    scenario.file = QStringLiteral("caller_leaves_message.xml");
    scenario.fields.insert(QStringLiteral("talk_ms"), QString::number(talkMs));
    return scenario;
}

SippScenario registerScenario(const QString &user, quint16 registrarPort, quint16 contactPort)
{
    // The password is derived from the user by testPassword(), so the account needs no password
    // passed in here.
    return {QStringLiteral("register.xml"),
            {{QStringLiteral("user"), user},
             {QStringLiteral("password"), testPassword(user)},
             {QStringLiteral("contact_port"), QString::number(contactPort)}},
            {registrarAddress(registrarPort)}};
}

SippScenario holdResumeTransferScenario(quint16 mediaPort)
{
    return {QStringLiteral("hold_resume_transfer.xml"),
            {{QStringLiteral("answer_media_port"), QString::number(mediaPort)}},
            {}};
}

// Writes the filled scenario, chooses fresh ports and starts sipp without waiting for it to be
// ready. True only means that the process was started; start() and run() each add their own check.
bool SippPeer::_launch(const SippScenario &scenario, int calls, int timeoutSeconds)
{
    QString text = fileText(QStringLiteral(VTEST_SUPPORT_DIR "/sipp/") + scenario.file);
    for (auto it = scenario.fields.cbegin(); it != scenario.fields.cend(); ++it)
        text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    // Catches a field that the scenario gave no value for, which sipp would otherwise send as
    // literal text. Only names made of lower-case letters and underscores are recognised, so new
    // fields have to keep to them.
    static const QRegularExpression unfilled(QStringLiteral("@[a-z_]+@"));
    if (text.isEmpty() || text.contains(unfilled))
        return false;
    QFile played(_path(QStringLiteral(".xml")));
    if (!played.open(QIODevice::WriteOnly) || played.write(text.toUtf8()) < 0)
        return false;
    // Closed here so that the whole text is on disk before sipp opens the file.
    played.close();
    _port = freeUdpPort();
    // Media on a port of its own (sipp takes it and the three after it for RTP and RTCP), away
    // from the signalling port.
    quint16 media = freeUdpPort();
    // Draws again while the four media ports could touch the signalling port. With signalling on
    // 5060, media 5058 would cover 5058 to 5061 and is drawn again, while 5056 and 5064 pass. A 0
    // ends the drawing, and so does the twentieth redraw, whose port is then used as it is.
    for (int attempt = 0; attempt < 20 && media != 0 && media + 3 >= _port && media <= _port + 3;
         ++attempt)
        media = freeUdpPort();
    _mediaPort = media;
    QStringList args{QString::number(timeoutSeconds), QStringLiteral("sipp")};
    args << scenario.arguments;
    // Media on a free port too: sipp's default one may be taken.
    args << QStringList{QStringLiteral("-sf"),
                        played.fileName(),
                        QStringLiteral("-i"),
                        QStringLiteral("127.0.0.1"),
                        QStringLiteral("-p"),
                        QString::number(_port),
                        QStringLiteral("-mp"),
                        QString::number(_mediaPort),
                        QStringLiteral("-m"),
                        QString::number(calls),
                        QStringLiteral("-nostdin"),
                        QStringLiteral("-trace_msg"),
                        QStringLiteral("-message_file"),
                        _path(QStringLiteral(".msg"))};
    return _process.start(QStringLiteral("timeout"), args, logPath());
}

bool SippPeer::start(const SippScenario &scenario, int calls, int timeoutSeconds)
{
    // A port found free can be taken by another process of the machine before sipp binds it.
    // sipp binds its signalling port first, then its audio and video media ports, and ends at
    // once when one is taken (it is then started again on other ports): it is ready once its own
    // sockets hold all three.
    const auto ready = [this] {
        const qint64 pid = _process.pid();
        // Asking for the holder's process id matters: a port held by some other program must not
        // count as ready.
        return udpPortHeldBy(_port, pid) && udpPortHeldBy(_mediaPort, pid) &&
               udpPortHeldBy(quint16(_mediaPort + 2), pid);
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!_launch(scenario, calls, timeoutSeconds))
            return false;
        // The wait also ends when sipp does, so a port clash costs no full 5 s before the next
        // attempt.
        const bool settled = pollUntil([&] { return ready() || !_process.running(); }, 5000);
        // _launch() draws new ports on each round, so going round again is enough to get away from
        // a taken one.
        if (!_process.running())
            continue;
        // False here means that sipp still runs but did not hold its ports within 5 s; that is not
        // tried again.
        return settled;
    }
    return false;
}

bool SippPeer::run(const SippScenario &scenario, int timeoutSeconds)
{
    int exitCode = -1;
    // The wait is 5 s longer than sipp's own limit, so the timeout command acts first. Its exit
    // code is then not 0, and an overlong call counts as failed.
    return _launch(scenario, 1, timeoutSeconds) &&
           _process.waitForExit(timeoutSeconds * 1000 + 5000, &exitCode) && exitCode == 0;
}

QString SippPeer::uri(const QString &user) const
{
    // The port is chosen at launch, so the address is only good after start() and changes with
    // each new start.
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(_port);
}

} // namespace vtest

#include "vtest/keyring.h"

#include "poll_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace vtest {

namespace {

/// Runs a short client to its end (bounded); its standard output, empty on failure.
QString output(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool ended = process.waitForFinished(10000);
    if (!ended) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (exitCode)
        *exitCode = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool secretsOwned()
{
    return output(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")})
        .contains(QStringLiteral("boolean true"));
}

/// Whether the login keyring says it is locked (its collection's "Locked" property).
bool loginCollectionLocked()
{
    return output(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.secrets"),
                   QStringLiteral("/org/freedesktop/secrets/collection/login"),
                   QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                   QStringLiteral("string:org.freedesktop.Secret.Collection"),
                   QStringLiteral("string:Locked")})
        .contains(QStringLiteral("boolean true"));
}

} // namespace

Keyring::Keyring(const QString &folder) : _folder(folder + QStringLiteral("/keyring"))
{
    for (const char *sub : {"home", "data", "config", "runtime"}) {
        const QString path = _folder + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
    QFile password(_folder + QStringLiteral("/password"));
    if (password.open(QIODevice::WriteOnly))
        password.write("vintor-test-keyring");
}

bool Keyring::start(bool unlocked)
{
    stop();
    // The daemon's environment is its own folder, without a display: no prompt can appear,
    // and a locked keyring stays locked.
    const QString input =
        unlocked ? _folder + QStringLiteral("/password") : QStringLiteral("/dev/null");
    const QString script =
        QStringLiteral("exec env -u DISPLAY -u WAYLAND_DISPLAY HOME=%1/home XDG_DATA_HOME=%1/data "
                       "XDG_CONFIG_HOME=%1/config XDG_RUNTIME_DIR=%1/runtime "
                       "gnome-keyring-daemon --foreground --components=secrets %2 <%3")
            .arg(_folder, unlocked ? QStringLiteral("--unlock") : QString(), input);
    if (!_process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script},
                        _folder + QStringLiteral("/keyring.log")))
        return false;
    if (!pollUntil([&] { return secretsOwned() || !_process.running(); }, 10000) ||
        !_process.running())
        return false;
    if (!unlocked)
        return true;
    // The first start makes the login keyring; it is written once the daemon has set it up.
    return pollUntil(
        [&] {
            return QFileInfo(_folder + QStringLiteral("/data/keyrings/login.keyring")).size() > 0;
        },
        10000);
}

void Keyring::stop()
{
    if (_process.pid() == 0)
        return;
    _process.stop();
    pollUntil([] { return !secretsOwned(); }, 10000);
}

bool Keyring::lock() const
{
    int exitCode = -1;
    output(QStringLiteral("dbus-send"),
           {QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.secrets"),
            QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service.Lock"),
            QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")},
           &exitCode);
    if (exitCode != 0)
        return false;
    // The call answers once the daemon took it; only the collection itself tells that it is
    // locked now (an answer that locked nothing comes back without an error too).
    return pollUntil([] { return loginCollectionLocked(); }, 10000);
}

QString Keyring::lookup(const QString &service, const QString &key) const
{
    return output(
        QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
}

} // namespace vtest

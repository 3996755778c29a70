#include "view_object.h"

#include <QQmlEngine>
#include <QQmlInfo>

namespace vintor {

bool ViewObjectBase::_admit(const QStringList &missing, bool fromView)
{
    if (missing.isEmpty())
        return true;
    const QString message = QString::fromUtf8(metaObject()->className()) +
                            QStringLiteral(": faltan sus fuentes: ") +
                            missing.join(QStringLiteral(", "));
    if (!fromView)
        throw std::invalid_argument(message.toStdString());
    // On the line of the view that made the object; the object stays empty.
    qmlWarning(this) << message;
    return false;
}

void ViewObjectBase::_letGo()
{
    _wired = false;
    for (const QMetaObject::Connection &connection : std::as_const(_followed))
        QObject::disconnect(connection);
    _followed.clear();
    _watched.clear();
}

} // namespace vintor

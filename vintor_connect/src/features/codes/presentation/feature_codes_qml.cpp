/*
 * Shows a notifier's feature codes to QML and turns what views hand back into calls on that
 * notifier. A change of its state runs _refresh, which reloads the row model and then emits
 * stateChanged; resolved and usable skip the row model and work from the notifier's current state.
 * Edits go the other way and end in an ActionResult, failures included. The notifier is held
 * through a QPointer, so the methods that need it test it first and answer with an empty list or a
 * failed action once it is gone.
 */
#include "features/codes/presentation/feature_codes_qml.h"

#include <QHash>
#include <QJSValue>
#include <QJsonDocument>

#include "vintor_namespace.h"

namespace vintor {

namespace {

std::optional<QString> centralOf(const QString &centralId)
{
    return centralId.isEmpty() ? std::nullopt : std::optional<QString>(centralId);
}

const QString goneText = QStringLiteral("Los códigos de servicio ya no están disponibles");

/// A change that cannot fail, as an action result once it is written.
QCoro::Task<QVariant> written(QCoro::Task<void> task)
{
    // The task came in by value, so this coroutine's frame owns it until it has finished.
    co_await task;
    co_return QVariant::fromValue(ActionResult{});
}

/// The code a view hands over: the gadget itself, or its stored form read strictly.
Result<FeatureCode> codeFrom(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<FeatureCode>())
        return Result<FeatureCode>::ok(value.value<FeatureCode>());
    const QVariant object = value.metaType() == QMetaType::fromType<QJSValue>()
                                ? value.value<QJSValue>().toVariant()
                                : value;
    // A value that is no map gives an empty one here, and the parse below refuses that for its
    // missing id.
    QVariantMap fields = object.toMap();
    // Views write "" for none.
    for (const QString &key :
         {QStringLiteral("centralId"), QStringLiteral("description"), QStringLiteral("argLabel")}) {
        // The type is tested as well as the text because a null also reads as "" through toString.
        // A null stays in, so the parse refuses it instead of taking it as none.
        if (const auto it = fields.constFind(key);
            it != fields.cend() && it->metaType() == QMetaType::fromType<QString>() &&
            it->toString().isEmpty())
            fields.remove(key);
    }
    const QByteArray text = QJsonDocument::fromVariant(fields).toJson(QJsonDocument::Compact);
    try {
        return Result<FeatureCode>::ok(
            FeatureCode::fromJson(MorvaneJson::parse(text.toStdString())));
    } catch (const std::exception &error) {
        // A refusal such as a letter in the code is thrown by fromJson; here its text becomes the
        // failure's message, so nothing is thrown into QML.
        return Result<FeatureCode>::err(UnknownFailure(QString::fromUtf8(error.what())));
    }
}

} // namespace

FeatureCodesQml::FeatureCodesQml(FeatureCodesNotifier *codes, QObject *parent)
    : QObject(parent), _notifier(codes)
{
    QObject::connect(codes, &FeatureCodesNotifier::stateChanged, this, &FeatureCodesQml::_refresh);
    // The signal only tells of later changes, so the rows for the present state are loaded here.
    _refresh();
}

FeatureCodesQml *FeatureCodesQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<FeatureCodesQml>::forEngine(js);
}

void FeatureCodesQml::_refresh()
{
    // With the notifier gone the last rows stay and no signal goes out.
    if (!_notifier)
        return;
    // Rows are keyed by central and id; a repeated pair (only a hand-edited store has one)
    // gets a running suffix so that every row keeps a key of its own.
    QHash<QString, int> seen;
    _codes.applyValues(_notifier->state(), [&seen](const FeatureCode &code) {
        QString key = code.centralId().value_or(QString()) + QLatin1Char('/') + code.id();
        // A first "c1/x" counts 0 and keeps its key; a second counts 1 and becomes "c1/x#1". A
        // general code's key starts with the slash, as in "/x".
        const int n = seen[key]++;
        if (n > 0)
            key += QLatin1Char('#') + QString::number(n);
        return key;
    });
    Q_EMIT stateChanged();
}

QVariantList FeatureCodesQml::resolved(const QString &centralId) const
{
    QVariantList list;
    if (!_notifier)
        return list;
    for (const ResolvedFeatureCode &entry :
         resolveFeatureCodes(_notifier->state(), centralOf(centralId)))
        list.append(QVariant::fromValue(entry));
    return list;
}

QVariantList FeatureCodesQml::usable(const QString &centralId, const QString &kind) const
{
    QVariantList list;
    if (!_notifier)
        return list;
    for (const FeatureCode &code : featureCodesFor(_notifier->state(), centralOf(centralId))) {
        // The match is exact, so a text that names no kind gives an empty list.
        if (kind.isEmpty() || memberName(code.kind()) == kind)
            list.append(QVariant::fromValue(code));
    }
    return list;
}

QVariant FeatureCodesQml::dialText(const QVariant &code, const QString &argument) const
{
    // Needs no notifier: the text comes from the code handed in, which may be one not saved yet.
    const Result<FeatureCode> read = codeFrom(code);
    if (read.isError())
        return QVariant::fromValue(ActionResult::of(read));
    return QVariant::fromValue(ActionResult::of(read.value().dialText(argument)));
}

QCoro::QmlTask FeatureCodesQml::save(const QVariant &code)
{
    if (!_notifier)
        return failedAction(goneText);
    Result<FeatureCode> read = codeFrom(code);
    // The failure is a parameter, not a capture: a parameter is kept in the coroutine's frame,
    // while a capture would die with the temporary lambda at the end of this statement.
    if (read.isError())
        return [](Failure failure) -> QCoro::Task<QVariant> {
            co_return QVariant::fromValue(ActionResult::of(Result<void>::err(std::move(failure))));
        }(read.failure());
    return toActionResult(_notifier->save(read.value()));
}

QCoro::QmlTask FeatureCodesQml::remove(const QString &id, const QString &centralId)
{
    if (!_notifier)
        return failedAction(goneText);
    return written(_notifier->remove(id, centralOf(centralId)));
}

QCoro::QmlTask FeatureCodesQml::removeCentral(const QString &centralId)
{
    if (!_notifier)
        return failedAction(goneText);
    return written(_notifier->removeCentral(centralId));
}

QCoro::QmlTask FeatureCodesQml::resetToDefaults()
{
    if (!_notifier)
        return failedAction(goneText);
    return written(_notifier->resetToDefaults());
}

} // namespace vintor

#pragma once

#include "features/codes/data/feature_codes_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The feature codes as views see them. A central id "" stands for none (general codes).
class FeatureCodesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FeatureCodes)
    QML_SINGLETON
    /// Every code in list order, general and per-central (rows: `FeatureCode`).
    Q_PROPERTY(vintor::SnapshotListModel *codes READ codes CONSTANT)
public:
    explicit FeatureCodesQml(FeatureCodesNotifier *codes, QObject *parent = nullptr);

    static FeatureCodesQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *codes() { return &_codes; }

    /// The codes that apply to the central, with their origins (`ResolvedFeatureCode`s).
    Q_INVOKABLE QVariantList resolved(const QString &centralId) const;
    /// The codes usable on a line of the central (`FeatureCode`s), of one kind ("dial",
    /// "inCall") or of both ("").
    Q_INVOKABLE QVariantList usable(const QString &centralId, const QString &kind) const;
    /// The dial string of a code (a `FeatureCode`) with its value filled in, as an
    /// `ActionResult` whose value is the text, or whose message says why it cannot be dialled.
    Q_INVOKABLE QVariant dialText(const QVariant &code, const QString &argument) const;
    Q_INVOKABLE QString newId() const { return FeatureCode::newId(); }

    /// Saves a `FeatureCode`, or an object of its stored form.
    Q_INVOKABLE QCoro::QmlTask save(const QVariant &code);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id, const QString &centralId);
    Q_INVOKABLE QCoro::QmlTask removeCentral(const QString &centralId);
    Q_INVOKABLE QCoro::QmlTask resetToDefaults();

Q_SIGNALS:
    void stateChanged();

private:
    void _refresh();

    QPointer<FeatureCodesNotifier> _notifier;
    GadgetListModel<FeatureCode> _codes;
};

} // namespace vintor

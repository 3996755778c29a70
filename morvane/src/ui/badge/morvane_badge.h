#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

namespace morvane {

namespace MorvaneBadgeKinds {
Q_NAMESPACE
QML_NAMED_ELEMENT(MorvaneBadgeType)
enum MorvaneBadgeType {
    standard,
    info,
    success,
    warning,
    error,
    neutral,
    Standard = standard,
    Info = info,
    Success = success,
    Warning = warning,
    Error = error,
    Neutral = neutral
};
Q_ENUM_NS(MorvaneBadgeType)
} // namespace MorvaneBadgeKinds
using MorvaneBadgeType = MorvaneBadgeKinds::MorvaneBadgeType;

namespace MorvaneBadgeSizes {
Q_NAMESPACE
QML_NAMED_ELEMENT(MorvaneBadgeSize)
enum MorvaneBadgeSize { small, medium, large, Small = small, Medium = medium, Large = large };
Q_ENUM_NS(MorvaneBadgeSize)
} // namespace MorvaneBadgeSizes
using MorvaneBadgeSize = MorvaneBadgeSizes::MorvaneBadgeSize;

/// The badge's numbers and texts, for its view.
class MorvaneBadges : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MorvaneBadgeMetrics)
    QML_SINGLETON
public:
    explicit MorvaneBadges(QObject *parent = nullptr) : QObject(parent) {}

    /// n in decimal below 100, "99+" from 100 on.
    Q_INVOKABLE static QString countLabel(int n);
    /// {minimum, paddingH, paddingV, textSize} of a size index.
    Q_INVOKABLE static QVariantMap size(int size);
    /// White on a dark background, else the soft black 0xDD000000.
    Q_INVOKABLE static QColor textOn(const QColor &background);
};

} // namespace morvane

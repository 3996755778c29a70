#pragma once

#include "overflow/morvane_overflow.h"

#include <QObject>
#include <QVariant>

// Views as the controllers see them: plain QObjects, some with a key or a controller.
class PlainScreen : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class KeyedScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant screenKey MEMBER key CONSTANT)
public:
    explicit KeyedScreen(QVariant k) : key(std::move(k)) {}
    QVariant key;
};

// Named like the framework's stack panels: counts as a stack view by its type name.
class FakeStackPanel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller MEMBER controller CONSTANT)
public:
    explicit FakeStackPanel(QObject *c = nullptr) : controller(c) {}
    QObject *controller;
};

// A view that says explicitly whether it is a stack view, whatever its name.
class FlaggedView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool stackView MEMBER stackView CONSTANT)
public:
    explicit FlaggedView(bool s) : stackView(s) {}
    bool stackView;
};

class StackableScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString stackTitle MEMBER title CONSTANT)
    Q_PROPERTY(QString stackSubtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QList<QObject *> stackActions MEMBER actions CONSTANT)
    Q_PROPERTY(int overflowBehavior MEMBER overflow CONSTANT)
    Q_PROPERTY(QObject *stackContent MEMBER content CONSTANT)
public:
    QString title;
    QString subtitle;
    QList<QObject *> actions;
    int overflow = morvane::MorvaneOverflowBehavior::none;
    QObject *content = nullptr;
};

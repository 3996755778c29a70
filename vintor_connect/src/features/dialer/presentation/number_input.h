#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QValidator>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace vintor {

/// The character sets the program's number fields accept.
namespace NumberInput {
Q_NAMESPACE
QML_NAMED_ELEMENT(NumberFilter)
enum Filter {
    /// 0-9, "*", "#" and "+": dial strings (the dialer, transfers, code arguments).
    dial,
    /// Digits only (extension numbers).
    digits,
    /// Digits only, at most 5 of them (ports).
    port,
    /// 0-9, "*", "#", "+" and the argument braces "{" "}" (feature codes).
    featureCode,
    // Aliases for views, which read enumerators only by a capitalised name.
    Dial = dial,
    Digits = digits,
    Port = port,
    FeatureCode = featureCode,
};
Q_ENUM_NS(Filter)

/// Whether the filter lets `c` through.
[[nodiscard]] bool allows(Filter filter, QChar c);
/// `text` without the characters the filter does not let through.
[[nodiscard]] QString strip(Filter filter, const QString &text);
/// The longest text the filter takes, or nothing.
[[nodiscard]] std::optional<int> maxLength(Filter filter);
} // namespace NumberInput

/// A text field's filter: a typed or pasted text loses the characters its filter does not let
/// through (the rest is kept, the cursor stays after what was entered); a text longer than the
/// filter's limit is refused.
class NumberInputValidator : public QValidator
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vintor::NumberInput::Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    explicit NumberInputValidator(QObject *parent = nullptr) : QValidator(parent) {}

    [[nodiscard]] NumberInput::Filter filter() const { return _filter; }
    void setFilter(NumberInput::Filter filter);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

Q_SIGNALS:
    void filterChanged();

private:
    NumberInput::Filter _filter = NumberInput::dial;
};

/// The dial character of a key press: the numeric keypad's digits, "*" and "+", or a typed
/// character of 0-9, "*", "#", "+" (Shift and Option do not cancel it); nothing while Command
/// or Control is held, and nothing for any other key.
[[nodiscard]] std::optional<QString> dialKeyFor(int key, Qt::KeyboardModifiers modifiers,
                                                const QString &text);
[[nodiscard]] std::optional<QString> dialKeyFor(const QKeyEvent &event);

/// Lights one key of a dial pad for a moment: a key typed on the keyboard or entered by other
/// means. "+" lights the "0" key. A new flash moves the light at once and starts the time
/// again.
class DialpadKeyFlash : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The key to draw highlighted; empty at rest.
    Q_PROPERTY(QString flashedKey READ flashedKey NOTIFY flashedKeyChanged)
public:
    static constexpr int flashMs = 150;

    explicit DialpadKeyFlash(QObject *parent = nullptr);

    [[nodiscard]] QString flashedKey() const { return _flashedKey; }
    [[nodiscard]] bool isPending() const { return _timer.isActive(); }

    Q_INVOKABLE void flashKey(const QString &key);

Q_SIGNALS:
    void flashedKeyChanged();

private:
    void _set(const QString &key);

    QString _flashedKey;
    QTimer _timer;
};

/// `dialKeyFor` for views: the key's dial character, or "" for none.
class DialKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString dialKeyFor(int key, int modifiers, const QString &text);
    Q_INVOKABLE static QString strip(int filter, const QString &text);
};

} // namespace vintor

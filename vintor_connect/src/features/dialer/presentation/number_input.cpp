/*
 * Filters the text of number fields and turns key presses into dial characters. `allows` is the
 * one rule on characters: `strip`, the validator and the reading of typed text in `dialKeyFor` all
 * go through it, so a change there reaches fields and keyboard alike. The key flash keeps one lit
 * key and a single-shot timer that puts it out.
 */
#include "features/dialer/presentation/number_input.h"

namespace vintor {

namespace NumberInput {

bool allows(Filter filter, QChar c)
{
    // Compares with the ASCII range, so digits of other scripts do not pass.
    const bool digit = c >= u'0' && c <= u'9';
    switch (filter) {
    case digits:
    case port:
        return digit;
    case dial:
        return digit || c == u'*' || c == u'#' || c == u'+';
    case featureCode:
        return digit || c == u'*' || c == u'#' || c == u'+' || c == u'{' || c == u'}';
    }
    return false;
}

QString strip(Filter filter, const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (allows(filter, c))
            out.append(c);
    return out;
}

std::optional<int> maxLength(Filter filter)
{
    return filter == port ? std::optional<int>(5) : std::nullopt;
}

} // namespace NumberInput

void NumberInputValidator::setFilter(NumberInput::Filter filter)
{
    if (filter == _filter)
        return;
    _filter = filter;
    // `filterChanged` serves bindings; `changed` is QValidator's own signal that texts may now be
    // judged differently.
    Q_EMIT filterChanged();
    Q_EMIT changed();
}

QValidator::State NumberInputValidator::validate(QString &input, int &pos) const
{
    // The cursor keeps its place among the characters that stay.
    int keptBeforeCursor = 0;
    // Counted before stripping, while `pos` still refers to the original text: "1x2" with the
    // cursor at 2 becomes "12" with the cursor at 1.
    for (int i = 0; i < pos && i < input.size(); ++i)
        if (NumberInput::allows(_filter, input.at(i)))
            ++keptBeforeCursor;
    const QString stripped = NumberInput::strip(_filter, input);
    // The limit applies to the stripped text, so " 5 0 6 0 " passes as the port "5060" while
    // "506011" is refused. A refusal leaves `input` and `pos` untouched.
    if (const auto limit = NumberInput::maxLength(_filter); limit && stripped.size() > *limit)
        return Invalid;
    input = stripped;
    pos = keptBeforeCursor;
    return Acceptable;
}

void NumberInputValidator::fixup(QString &input) const
{
    input = NumberInput::strip(_filter, input);
    // Cuts what `validate` would refuse: "506011" becomes "50601" for a port.
    if (const auto limit = NumberInput::maxLength(_filter))
        input.truncate(*limit);
}

namespace {

std::optional<QString> numpadKey(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key == Qt::Key_Asterisk)
        return QStringLiteral("*");
    if (key == Qt::Key_Plus)
        return QStringLiteral("+");
    return std::nullopt;
}

} // namespace

std::optional<QString> dialKeyFor(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Qt names the Command key Control on macOS and the Control key Meta.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return std::nullopt;
    // On the keypad the key code decides first, whatever the text is; a key it does not know, such
    // as minus, falls through to the text check.
    if (modifiers & Qt::KeypadModifier) {
        if (auto character = numpadKey(key))
            return character;
    }
    if (text.size() == 1 && NumberInput::allows(NumberInput::dial, text.at(0)))
        return text;
    return std::nullopt;
}

std::optional<QString> dialKeyFor(const QKeyEvent &event)
{
    return dialKeyFor(event.key(), event.modifiers(), event.text());
}

DialpadKeyFlash::DialpadKeyFlash(QObject *parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(flashMs);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { _set(QString()); });
}

void DialpadKeyFlash::flashKey(const QString &key)
{
    // Flashing the key that is already lit emits nothing but restarts the time: flashed at 0 and
    // 100 ms, it goes out at about 250 ms.
    _timer.stop();
    _set(key == QStringLiteral("+") ? QStringLiteral("0") : key);
    _timer.start();
}

void DialpadKeyFlash::_set(const QString &key)
{
    if (key == _flashedKey)
        return;
    _flashedKey = key;
    Q_EMIT flashedKeyChanged();
}

QString DialKeys::dialKeyFor(int key, int modifiers, const QString &text)
{
    // The qualifier is needed because this member hides the free function of the same name.
    return vintor::dialKeyFor(key, Qt::KeyboardModifiers(modifiers), text).value_or(QString());
}

QString DialKeys::strip(int filter, const QString &text)
{
    return NumberInput::strip(NumberInput::Filter(filter), text);
}

} // namespace vintor

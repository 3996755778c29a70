#include "core/display_text.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace morvane {

namespace {

constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;

bool separatesWords(char32_t c)
{
    return c == u'\t' || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' ||
           (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isIsolateStart(char32_t c)
{
    return c >= 0x2066 && c <= 0x2068;
}

bool isEmbeddingOrOverride(char32_t c)
{
    return c >= 0x202A && c <= 0x202E;
}

/// Whether the character can change the order or the joining of what is shown around it.
bool reachesAround(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return QChar::category(c) == QChar::Other_Format;
    }
}

/// Only printable ASCII: nothing to do (the names and numbers of almost every call).
bool plainAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

} // namespace

QString displayText(const QString &text)
{
    if (plainAscii(text))
        return text;
    QList<char32_t> kept;
    kept.reserve(text.size());
    // The isolate starts waiting for their end, as places in `kept`; an end without a start
    // is left out, and so are the starts that never got one.
    QList<qsizetype> open;
    qsizetype firstPairEnd = -1;
    for (const char32_t c : text.toUcs4()) {
        if (separatesWords(c)) {
            // A run of them ("\r\n") is one space.
            if (kept.isEmpty() || kept.last() != U' ')
                kept.append(U' ');
        } else if (QChar::category(c) == QChar::Other_Control || isEmbeddingOrOverride(c)) {
            continue;
        } else if (isIsolateStart(c)) {
            open.append(kept.size());
            kept.append(c);
        } else if (c == popDirectionalIsolate) {
            if (open.isEmpty())
                continue;
            if (open.takeLast() == 0)
                firstPairEnd = kept.size();
            kept.append(c);
        } else {
            kept.append(c);
        }
    }
    if (firstPairEnd >= 0)
        firstPairEnd -= std::count_if(open.cbegin(), open.cend(),
                                      [&](qsizetype at) { return at < firstPairEnd; });
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        kept.removeAt(*it);

    QString shown = QString::fromUcs4(kept.constData(), kept.size());
    const bool wrapped =
        !kept.isEmpty() && kept.first() == firstStrongIsolate && firstPairEnd == kept.size() - 1;
    if (wrapped || std::none_of(kept.cbegin(), kept.cend(), reachesAround))
        return shown;
    return QChar(firstStrongIsolate) + shown + QChar(popDirectionalIsolate);
}

QString displayLines(const QString &text)
{
    if (plainAscii(text))
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = displayText(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace morvane

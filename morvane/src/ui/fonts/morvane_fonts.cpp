#include "morvane_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QResource>
#include <QTextLayout>
#include <QtDebug>

namespace morvane {

namespace {

/// `wanted` itself among `families`, else the first that begins with it and a space.
QString pick(const QStringList &families, const QString &wanted)
{
    if (wanted.isEmpty())
        return {};
    for (const QString &family : families)
        if (family.compare(wanted, Qt::CaseInsensitive) == 0)
            return family;
    for (const QString &family : families)
        if (family.startsWith(wanted + QLatin1Char(' '), Qt::CaseInsensitive))
            return family;
    return {};
}

/// Registers the font file at `path`. A font compiled in without compression is registered over
/// the program's own bytes: Qt would read the whole file into memory first, where FreeType reads
/// only the tables and glyphs it uses of the bytes in place.
int addFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.data() && resource.size() > 0)
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

} // namespace

MorvaneFonts *MorvaneFonts::shared()
{
    static auto *fonts = new MorvaneFonts();
    return fonts;
}

int MorvaneFonts::install(const QString &folder, const QString &textFamily,
                          const QString &monoFamily)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"),
                                             QStringLiteral("*.woff"), QStringLiteral("*.woff2")},
                                            QDir::Files, QDir::Name);
    int registered = 0;
    for (const QString &file : files) {
        const int id = addFont(dir.filePath(file));
        if (id < 0) {
            qWarning().noquote() << "[Morvane Fonts] cannot load" << dir.filePath(file);
            continue;
        }
        ++registered;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!_families.contains(family))
                _families.append(family);
    }
    if (files.isEmpty())
        qWarning().noquote() << "[Morvane Fonts] no font files in" << folder;

    if (const QString text = pick(_families, textFamily); !text.isEmpty())
        _text = text;
    if (const QString mono = pick(_families, monoFamily); !mono.isEmpty())
        _mono = mono;
    if (const QString icons = pick(_families, QString::fromLatin1(iconFamilyName));
        !icons.isEmpty())
        _icons = icons;
    if (!_text.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamilies({_text});
        QGuiApplication::setFont(font);
    }
    Q_EMIT changed();
    return registered;
}

bool MorvaneFonts::iconResolves(const QString &name) const
{
    // One letter shapes to one glyph without any ligature: not an icon name.
    if (_icons.isEmpty() || name.size() < 2)
        return false;
    QFont font(_icons);
    font.setPixelSize(24);
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return false;
    const QGlyphRun &run = runs.first();
    // A run in another family is the system's fallback for letters the icon font lacks.
    if (run.rawFont().familyName() != font.family() &&
        !run.rawFont().familyName().startsWith(QString::fromLatin1(iconFamilyName)))
        return false;
    const QList<quint32> glyphs = run.glyphIndexes();
    return glyphs.size() == 1 && glyphs.first() != 0 &&
           !run.rawFont().pathForGlyph(glyphs.first()).isEmpty();
}

} // namespace morvane

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace morvane {

/// The fonts the views draw with: the application's text and monospaced families and the
/// framework's icon font, whose glyphs are reached by name through ligatures. The files are
/// the application's own assets; nothing is fetched at run time.
class MorvaneFonts : public QObject
{
    Q_OBJECT
public:
    /// The family the framework's icons come from (a registered family of that name, or one
    /// whose name begins with it, as instances of a variable font are named).
    static constexpr auto iconFamilyName = "Material Symbols Rounded";

    /// The process-wide set, created on first use.
    static MorvaneFonts *shared();

    /// Registers every font file (ttf, otf, woff, woff2) directly inside `folder` (a path or a
    /// resource folder such as ":/assets/fonts"), in name order, and takes `textFamily` and
    /// `monoFamily` as the text and monospaced families when a registered file carries them;
    /// the text family also becomes the application's default font. A file that does not load
    /// is reported as a warning and left out. Returns the number of files registered.
    int install(const QString &folder, const QString &textFamily, const QString &monoFamily);

    /// Empty until `install` registered a file of that family.
    [[nodiscard]] QString textFamily() const { return _text; }
    [[nodiscard]] QString monoFamily() const { return _mono; }
    [[nodiscard]] QString iconFamily() const { return _icons; }
    [[nodiscard]] QStringList families() const { return _families; }

    /// Whether `name` shapes, in the icon font, to exactly one glyph that the font has (a
    /// ligature): false for an unknown name, a single letter, or without an icon font.
    [[nodiscard]] bool iconResolves(const QString &name) const;

Q_SIGNALS:
    void changed();

private:
    MorvaneFonts() = default;

    QString _text;
    QString _mono;
    QString _icons;
    QStringList _families;
};

/// An icon name written in C++; the check that every icon name is one of the icon font's
/// finds the names by this call.
inline QString morvaneIcon(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace morvane

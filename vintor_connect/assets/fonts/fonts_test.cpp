/*
 * Checks the fonts compiled in under :/assets/fonts: their roles and weights, the heap that
 * installing them takes, what a failed install leaves behind, and that icon names draw as single
 * glyphs. The tests share one MorvaneFonts object and the process's font database, so each begins
 * with installed(), which fills them once. The last test collects icon names from the project's
 * sources on disk, under VINTOR_SOURCE_DIR, and asks the icon font about each of them.
 */
#include "fonts/morvane_fonts.h"
#include "theme/morvane_theme_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <malloc.h>
#include <map>
#include <set>

using namespace morvane;

namespace {

MorvaneFonts *installed()
{
    // The static runs the install on the first call only, whichever test comes first. The count is
    // checked on every call, so a short install fails each test that relies on it.
    static const int files = MorvaneFonts::shared()->install(QStringLiteral(":/assets/fonts"),
                                                             QStringLiteral("Montserrat"),
                                                             QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(files, 6) << "four Montserrat weights, the monospaced font and the icon font";
    return MorvaneFonts::shared();
}

QString assetText(const QString &path)
{
    // An unreadable file gives an empty text: a missing licence then fails its check, and a source
    // file adds no names.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Icon names as the sources write them: the string literals given to a property named
// `icon`, `icons` or ending in `Icon`/`Icons` (also as a quoted key of a JS object), up to
// where the expression ends; and in C++ the argument of `morvaneIcon("...")`.
std::map<QString, QString> iconNamesInSources()
{
    // Group 1 is the property's name, group 2 the rest of the line. "icon: x" and "menuIcon: x"
    // match; "root.icon: x" does not, because of the dot before the name, nor does "icon.name: x",
    // as the colon has to follow the name.
    static const QRegularExpression property(
        QStringLiteral(R"((?:^|[^\w.])["']?((?:icons?)|(?:\w+Icons?))["']?\s*:\s*(.*)$)"));
    // Double-quoted text lands in group 1 and single-quoted in group 2; a literal with a backslash
    // in it is not matched.
    static const QRegularExpression literal(QStringLiteral(R"re("([^"\\]*)"|'([^'\\]*)')re"));
    static const QRegularExpression cxx(QStringLiteral(R"re(morvaneIcon\("([^"]*)"\))re"));
    // A line ending in one of these operators or open brackets is unfinished, and its expression
    // goes on in the next line.
    static const QRegularExpression continues(QStringLiteral(R"((\?|:|\|\||&&|\+|,|\(|\[)\s*$)"));

    std::map<QString, QString> names; // name -> first place it was seen
    const QString root = QStringLiteral(VINTOR_SOURCE_DIR);
    const QStringList folders = {root + QStringLiteral("/morvane/src"),
                                 root + QStringLiteral("/vintor_connect")};
    for (const QString &folder : folders) {
        QDirIterator it(folder,
                        {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // This file has to stay out of the scan: the comment above this function contains a
            // morvaneIcon call that would give the name "...", which is no icon.
            if (path.endsWith(QStringLiteral("fonts_test.cpp")))
                continue;
            const QStringList lines = assetText(path).split(QLatin1Char('\n'));
            const QString where = path.mid(root.size() + 1);
            auto note = [&](const QString &name, int line) {
                if (!name.isEmpty())
                    names.try_emplace(name, where + QLatin1Char(':') + QString::number(line + 1));
            };
            const bool qml = path.endsWith(QStringLiteral(".qml"));
            for (int i = 0; i < lines.size(); ++i) {
                // In C++ only whole calls on one line are found; the property rules below are for
                // QML.
                if (!qml) {
                    for (auto m = cxx.globalMatch(lines[i]); m.hasNext();)
                        note(m.next().captured(1), i);
                    continue;
                }
                const auto match = property.match(lines[i]);
                if (!match.hasMatch())
                    continue;
                QString expression = match.captured(2);
                int last = i;
                // Joins the lines of a split expression. From "icon: muted ?" followed by
                // "'mic_off' : 'mic'", the first line ends in an operator, so the second is added
                // and both names are found. A line that starts with ? or : is joined as well. Only
                // last moves, not i, so the outer loop still visits the joined lines and finds a
                // property that begins on one of them.
                while (
                    last + 1 < lines.size() &&
                    (continues.match(expression.section(QStringLiteral("//"), 0, 0)).hasMatch() ||
                     lines[last + 1].trimmed().startsWith(QLatin1Char('?')) ||
                     lines[last + 1].trimmed().startsWith(QLatin1Char(':')))) {
                    expression += QLatin1Char(' ') + lines[++last].trimmed();
                }
                // Cut at the comment, so that a quoted word after // is not taken for a name. Each
                // literal left counts as an icon name, and is reported at the line where the
                // property starts.
                for (auto m = literal.globalMatch(expression.section(QStringLiteral("//"), 0, 0));
                     m.hasNext();) {
                    const auto found = m.next();
                    note(found.captured(1).isEmpty() ? found.captured(2) : found.captured(1), i);
                }
            }
        }
    }
    return names;
}

} // namespace

// The committed files are the ones the views draw with: each loads through Debian's FreeType
// (the icon font is a WOFF2), the roles find their families, the licences are readable.
TEST(AppFonts, TheShippedFilesLoadAndTakeTheirRoles)
{
    MorvaneFonts *fonts = installed();
    EXPECT_EQ(fonts->textFamily(), QStringLiteral("Montserrat"));
    EXPECT_EQ(fonts->monoFamily(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(fonts->iconFamily().startsWith(QStringLiteral("Material Symbols Rounded")))
        << fonts->iconFamily().toStdString();
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Montserrat"))
        << "the text family is the default of every view";

    // A set, as several styles may share a weight: what matters is that these four are there and
    // no others.
    std::set<int> weights;
    for (const QString &style : QFontDatabase::styles(QStringLiteral("Montserrat")))
        weights.insert(QFontDatabase::weight(QStringLiteral("Montserrat"), style));
    EXPECT_EQ(weights, (std::set<int>{400, 500, 600, 700}));
    const QStringList iconStyles = QFontDatabase::styles(fonts->iconFamily());
    ASSERT_FALSE(iconStyles.isEmpty());
    EXPECT_EQ(QFontDatabase::weight(fonts->iconFamily(), iconStyles.first()), 300);

    // The theme has to name the same families as the font registry, or views that take their fonts
    // from it would draw with others.
    const MorvaneThemeManager *theme = MorvaneThemeManager::shared();
    EXPECT_EQ(theme->fontFamily(), fonts->textFamily());
    EXPECT_EQ(theme->monoFamily(), fonts->monoFamily());
    EXPECT_EQ(theme->iconFamily(), fonts->iconFamily());

    EXPECT_TRUE(assetText(QStringLiteral(":/assets/fonts/OFL-Montserrat.txt"))
                    .contains(QStringLiteral("SIL Open Font License")));
    EXPECT_TRUE(assetText(QStringLiteral(":/assets/fonts/LICENSE-DejaVu.txt"))
                    .contains(QStringLiteral("Bitstream Vera")));
    EXPECT_TRUE(assetText(QStringLiteral(":/assets/fonts/LICENSE-MaterialSymbols.txt"))
                    .contains(QStringLiteral("Apache License")));
}

// The compiled-in fonts are registered over their bytes in place: registering them takes far
// less memory than the files themselves, where reading each whole file first took at least that.
TEST(AppFonts, TheCompiledInFontsAreRegisteredWithoutACopy)
{
    // Installing first keeps one-time costs out of the measurement: what is measured below is a
    // repeated install.
    installed();
    qint64 fileBytes = 0;
    for (const QFileInfo &file : QDir(QStringLiteral(":/assets/fonts"))
                                     .entryInfoList({QStringLiteral("*.ttf")}, QDir::Files))
        fileBytes += file.size();
    // Guards the limit below, which would mean nothing if the listing found no files. At 3,000,000
    // bytes of fonts the limit is 750,000, so a single copy of them all would go well over it.
    ASSERT_GT(fileBytes, 3'000'000) << "the four Montserrat weights, DejaVu and the icon font";
    const auto inUse = [] {
        // glibc serves large blocks by mapping them outside its arenas, so a copied font file
        // would show mainly in hblkhd; uordblks alone could miss it.
        const struct mallinfo2 heap = mallinfo2();
        return qint64(heap.uordblks + heap.hblkhd); // the arenas' blocks and the mapped ones
    };
    const qint64 before = inUse();
    EXPECT_EQ(MorvaneFonts::shared()->install(QStringLiteral(":/assets/fonts"),
                                              QStringLiteral("Montserrat"),
                                              QStringLiteral("DejaVu Sans Mono")),
              6);
    const qint64 taken = inUse() - before;
    EXPECT_LT(taken, fileBytes / 4)
        << taken << " bytes taken for " << fileBytes << " bytes of font files";
}

// A file that is no font is left out with a warning; what was installed stays.
TEST(AppFonts, AFileThatIsNoFontIsLeftOut)
{
    MorvaneFonts *fonts = installed();
    // Taken before the failing installs, to compare with afterwards.
    const QString text = fonts->textFamily();
    const QString icons = fonts->iconFamily();
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("Broken.ttf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font at all");
    // Closed first, so that the bytes are on disk when install reads the folder.
    broken.close();
    // A folder with no usable font and a folder that does not exist both report 0 files, and
    // neither may change the families or the application's default font.
    EXPECT_EQ(fonts->install(dir.path(), QStringLiteral("Broken"), QString()), 0);
    EXPECT_EQ(
        fonts->install(dir.filePath(QStringLiteral("absent")), QStringLiteral("X"), QString()), 0);
    EXPECT_EQ(fonts->textFamily(), text);
    EXPECT_EQ(fonts->iconFamily(), icons);
    EXPECT_EQ(QGuiApplication::font().family(), text);
}

TEST(AppFonts, NamesShapeToOneGlyphAndOthersDoNot)
{
    const MorvaneFonts *fonts = installed();
    // "menu" is also the start of "menu_open": both the short name and the longer one have to
    // resolve.
    for (const char *name :
         {"call", "menu", "menu_open", "keyboard_double_arrow_left", "more_horiz", "check_circle"})
        EXPECT_TRUE(fonts->iconResolves(QString::fromLatin1(name))) << name;
    // One letter is not enough to be an icon, nor is a valid name with more text after it, as in
    // "call me".
    for (const char *name : {"", "c", "no_such_icon_here", "call me"})
        EXPECT_FALSE(fonts->iconResolves(QString::fromLatin1(name))) << name;

    // Drawn, the ligature is one icon-sized shape, not its letters.
    QImage image(96, 32, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(fonts->iconFamily());
    // In pixels, not points, so that the width checked below does not depend on the screen's
    // resolution.
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 96, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("call"));
    painter.end();
    // Counts the pixels darker than mid-grey and notes the rightmost. The image is 96 wide to
    // leave room for the letters, should they be drawn instead of the icon.
    int inked = 0;
    int right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++inked;
                right = std::max(right, x);
            }
    // Needed beside the width check: with nothing drawn, right would stay 0 and pass.
    EXPECT_GT(inked, 40);
    EXPECT_LT(right, 25) << "one glyph 24 wide";
}

// Icons added anywhere later are checked too: the sources are read when the test runs.
TEST(AppFonts, EveryIconNameInTheSourcesIsAGlyphOfTheIconFont)
{
    const MorvaneFonts *fonts = installed();
    const std::map<QString, QString> names = iconNamesInSources();
    // Two names known to be in the sources: if the scan found nothing, the loop below would pass
    // without checking a single icon.
    EXPECT_TRUE(names.count(QStringLiteral("close"))) << "the scan finds the framework's icons";
    EXPECT_TRUE(names.count(QStringLiteral("check_circle")));
    for (const auto &[name, where] : names)
        EXPECT_TRUE(fonts->iconResolves(name))
            << "\"" << name.toStdString() << "\" at " << where.toStdString() << " is no icon of "
            << fonts->iconFamily().toStdString();
}

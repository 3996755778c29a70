/*
 * Feeds displayText a table of raw texts and compares each result with the form expected on
 * screen: plain, with characters removed, or enclosed in a pair of isolate characters. The same
 * loop puts the result through displayText again, which must change nothing, and looks for
 * leftover control characters. displayLines gets a test of its own, because it treats a text line
 * by line and has to keep the breaks that displayText turns into spaces.
 */
#include "core/display_text.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// U+2068 starts a run that takes its direction from its own first strong character, and U+2069
// ends it, so a right-to-left name does not reorder the text around it.
const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");

QString isolated(const QString &text)
{
    return fsi + text + pdi;
}

} // namespace

TEST(DisplayText, OutsideText_EachKind_ShownPlainAndIsolated)
{
    struct Case
    {
        const char *what;
        QString text;
        QString shown;
    };
    // A run of line breaks and tabs becomes one space, so Ana, a break, Pérez, two breaks, a tab
    // and 201 give "Ana Pérez 201". Other control characters go without leaving a space.
    const Case cases[] = {
        {"a Spanish name with accents", QStringLiteral("José Ñúñez-Güell Ángeles"),
         QStringLiteral("José Ñúñez-Güell Ángeles")},
        {"an emoji outside the BMP", QStringLiteral("Ana 😀"), QStringLiteral("Ana 😀")},
        {"markup, left for the views to show as it is", QStringLiteral("<b>x</b> <img src=x>"),
         QStringLiteral("<b>x</b> <img src=x>")},
        {"a right-to-left override", QStringLiteral("\u202Egnp.exe"), QStringLiteral("gnp.exe")},
        {"an override and its end", QStringLiteral("Juan \u202Egnp.exe\u202C"),
         QStringLiteral("Juan gnp.exe")},
        {"embeddings", QStringLiteral("a\u202Ab\u202Bc\u202Dd"), QStringLiteral("abcd")},
        {"a zero-width space", QStringLiteral("Ban\u200Bco"),
         isolated(QStringLiteral("Ban\u200Bco"))},
        {"a zero-width joiner", QStringLiteral("a\u200Db"), isolated(QStringLiteral("a\u200Db"))},
        {"a right-to-left mark", QStringLiteral("201\u200F"),
         isolated(QStringLiteral("201\u200F"))},
        {"right-to-left letters", QStringLiteral("محمد 201"), isolated(QStringLiteral("محمد 201"))},
        {"Arabic digits", QStringLiteral("١٢ ٣٤"), isolated(QStringLiteral("١٢ ٣٤"))},
        {"an isolate with its end", QStringLiteral("\u2067שלום\u2069 x"),
         isolated(QStringLiteral("\u2067שלום\u2069 x"))},
        {"an isolate without its end", QStringLiteral("\u2067abc"), QStringLiteral("abc")},
        {"an isolate's end without its start", QStringLiteral("abc\u2069def"),
         QStringLiteral("abcdef")},
        {"a text isolated already", isolated(QStringLiteral("abc")),
         isolated(QStringLiteral("abc"))},
        {"line breaks and tabs", QStringLiteral("Ana\nPérez\r\n\t201"),
         QStringLiteral("Ana Pérez 201")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"),
         QStringLiteral("a b c")},
        {"other control characters",
         QStringLiteral("A\u0007B") + QChar(u'\0') + QStringLiteral("C\u007F\u009B\u001Bñ"),
         QStringLiteral("ABCñ")},
        {"nothing", QString(), QString()},
    };
    for (const Case &c : cases) {
        // GIVEN a text from outside WHEN it is shown THEN it is shown as the case says
        const QString shown = displayText(c.text);
        EXPECT_EQ(shown, c.shown) << c.what;
        // AND showing it again changes nothing
        EXPECT_EQ(displayText(shown), shown) << c.what;
        // The isolate characters pass this check, since Unicode counts them as format characters
        // (Cf) and not as controls (Cc).
        for (const QChar ch : shown)
            EXPECT_NE(ch.category(), QChar::Other_Control) << c.what;
    }
}

// Whether to isolate is decided per line: the Arabic third line is wrapped, the other two are not.
TEST(DisplayText, SeveralLines_EachLineOnItsOwn_LineBreaksKept)
{
    // GIVEN a log entry of several lines, one with an override and one with a tab
    const QString entry = QStringLiteral("uno\n\u202Edos\ttres\nمحمد");

    // WHEN it is shown THEN each line is shown plain on its own
    EXPECT_EQ(displayLines(entry),
              QStringLiteral("uno\ndos tres\n") + isolated(QStringLiteral("محمد")));
}

/*
 * Checks the badge's label and text colour rules, first as plain function calls and then on a
 * loaded page of badges and cards. The fixture loads one QML scene, and the view test finds its
 * items by object name and compares their geometry and colours with fixed numbers or the shared
 * theme.
 */
#include "view_test_support.h"

#include "badge/morvane_badge.h"
#include "theme/morvane_theme_manager.h"

using namespace morvane;

TEST(BadgeLabel, CountsUpToNinetyNine)
{
    // Both sides of the limit are covered: 99 is still written out, and 100 is the first count to
    // become "99+".
    const std::pair<int, const char *> cases[] = {
        {1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {1000, "99+"}};
    for (const auto &[n, label] : cases)
        EXPECT_EQ(MorvaneBadges::countLabel(n), QString::fromLatin1(label)) << n;
    // QColor(QRgb) ignores the alpha byte and makes an opaque colour, so the expected values go
    // through fromRgba, which keeps the 0xDD of the dark text.
    EXPECT_EQ(MorvaneBadges::textOn(QColor(0xFF000000u)), QColor::fromRgba(0xFFFFFFFFu));
    EXPECT_EQ(MorvaneBadges::textOn(QColor(0xFFFFFFFFu)), QColor::fromRgba(0xDD000000u));
}

class CardBadgeView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    Column {
        x: 40; y: 40; spacing: 24
        MorvaneCard {
            objectName: "plainCard"
            width: 300; height: 80
            Text { text: "Cuenta principal" }
        }
        MorvaneCard {
            objectName: "colouredCard"
            width: 300; height: 80
            color: Theme.colors.primaryContainer
            Text { text: "Con color propio" }
        }
        Row {
            spacing: 24
            MorvaneBadge { objectName: "zero"; count: 0 }
            MorvaneBadge { objectName: "negative"; count: -3 }
            MorvaneBadge { objectName: "seven"; count: 7; size: MorvaneBadgeSize.Small }
            MorvaneBadge { objectName: "many"; count: 100; size: MorvaneBadgeSize.Small }
            MorvaneBadge { objectName: "error"; count: 5; type: MorvaneBadgeType.Error }
            MorvaneBadge { objectName: "black"; count: 3; backgroundColor: "#000000" }
            MorvaneBadge { objectName: "white"; count: 3; backgroundColor: "#ffffff" }
            MorvaneBadge {
                objectName: "onIcon"; count: 12
                child: Rectangle { objectName: "icon"; width: 24; height: 24; color: Theme.colors.secondaryContainer }
            }
        }
    }
}
)");
        // A fatal failure in SetUp keeps the test body from running, so the body can rely on a
        // loaded page.
        ASSERT_TRUE(root);
    }
    // Pills share one object name, so a badge's pill is recognised by the name of its parent item.
    // This works only while the pill is a direct child of the badge.
    QQuickItem *pillOf(const char *badge) const
    {
        for (QQuickItem *pill : findAll("badgePill"))
            if (pill->parentItem()->objectName() == QLatin1String(badge))
                return pill;
        return nullptr;
    }
    // Reads the colour through the property system, so no C++ type for the item is needed; a
    // property that doesn't exist gives an invalid colour.
    static QColor colour(const QQuickItem *item, const char *name = "color")
    {
        return item->property(name).value<QColor>();
    }
    QQuickItem *root = nullptr;
};

TEST_F(CardBadgeView, BadgeLabelsSizesAndColours)
{
    const MorvaneThemeManager *theme = MorvaneThemeManager::shared();
    EXPECT_FALSE(pillOf("zero")->isVisible());
    EXPECT_EQ(find("zero")->width(), 0) << "nothing without a child";
    EXPECT_FALSE(pillOf("negative")->isVisible());

    auto *seven = pillOf("seven");
    EXPECT_NEAR(seven->width(), 14, 0.5)
        << "the system font's 7 is a little wider than the design font's";
    EXPECT_EQ(seven->height(), 14);
    auto *many = pillOf("many");
    EXPECT_EQ(find("many")->property("text").toString(), QStringLiteral("99+"));
    EXPECT_GT(many->width(), 14);
    EXPECT_EQ(many->height(), 14);
    // Half the height of 14, which makes both ends semicircles although the pill is wider than it
    // is tall.
    EXPECT_EQ(many->property("radius").toDouble(), 7) << "rounded ends";

    EXPECT_EQ(colour(pillOf("error")), theme->notification().badgeErrorBackground);
    EXPECT_EQ(colour(pillOf("error")->childItems().first()),
              theme->notification().badgeErrorForeground);
    // The label is the pill's first child item. Its colour follows the badge's own
    // `backgroundColor`, with the same pairs that textOn gives above.
    EXPECT_EQ(colour(pillOf("black")->childItems().first()), QColor::fromRgba(0xFFFFFFFFu));
    EXPECT_EQ(colour(pillOf("white")->childItems().first()), QColor::fromRgba(0xDD000000u));

    // Over a child: top edge 4 above, right edge 4 right of the child's
    const QRectF icon = sceneRect(find("icon"));
    const QRectF pill = sceneRect(pillOf("onIcon"));
    EXPECT_EQ(pill.top(), icon.top() - 4);
    EXPECT_EQ(pill.right(), icon.right() + 4);
    // The badge stays as wide as its child, so the overhanging pill takes no room in the row.
    EXPECT_EQ(find("onIcon")->width(), 24);

    // A card's colour is painted by its first child item: the theme's surface by default, or the
    // card's `color` where one is set.
    EXPECT_EQ(colour(find("plainCard")->childItems().first()), theme->colors().surfaceContainerLow);
    EXPECT_EQ(colour(find("colouredCard")->childItems().first()), theme->colors().primaryContainer);
    screenshot(QStringLiteral("card_and_badges"));
}

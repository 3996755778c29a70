#include "dialer_world.h"
#include "features/call/presentation/calls_panel_model.h"
#include "features/contacts/contacts.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "storage/morvane_storage.h"
#include "theme/morvane_theme_manager.h"
#include "ui/text/morvane_caret_blink.h"
#include "view_test_support.h"
#include <vtest/quick_hands.h>

#include <QFile>
#include <QFontMetricsF>
#include <QQmlComponent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using vtest::waitUntil;

namespace {

// The dialer and the calls panel side by side, inside the shell's key scope, with a toast
// host, as the shell lays them out in a wide window.
const QByteArray screens = R"(
import QtQuick
import Morvane.Ui
import Vintor.Call
import Vintor.Dialer
import Vintor.Shortcuts
Rectangle {
    color: Theme.pageBackground
    property alias keyScope: scope
    // The shell's key bindings, as the shell root holds them.
    FocusScope {
        id: scope
        objectName: "Shell"
        focus: true
        anchors.fill: parent
        property int lastSection: -1
        Keys.onPressed: event => {
            event.accepted = KeyboardShortcuts.handleShellKey(event.key, event.modifiers,
                                                                   scope.Window.activeFocusItem)
        }
        Connections {
            target: KeyboardShortcuts
            function onSectionRequested(index) { scope.lastSection = index }
        }
        DialerScreen {
            id: dialer
            objectName: "dialer"
            focus: true
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: panel.left
        }
        Rectangle {
            id: panel
            width: 360
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            color: Theme.colors.surface
            CallsPanel { anchors.fill: parent }
        }
    }
    MorvaneToastHost {}
}
)";

// The dialer alone, as a window too narrow for the calls column shows it.
const QByteArray dialerAlone = R"(
import QtQuick
import Morvane.Ui
import Vintor.Dialer
Rectangle {
    color: Theme.pageBackground
    DialerScreen {
        objectName: "dialer"
        focus: true
        anchors.fill: parent
    }
    MorvaneToastHost {}
}
)";

// The framework's view helpers, reachable from this fixture.
struct Host : ViewFixtureHost
{
    using ViewFixture::created;
    using ViewFixture::findAll;
    using ViewFixture::sceneRect;
    using ViewFixture::screenshot;
    using ViewFixture::window;
};

class DialerView : public DialerWorld
{
protected:
    void SetUp() override
    {
        DialerWorld::SetUp();
        host = std::make_unique<Host>();
    }
    void TearDown() override
    {
        host.reset();
        DialerWorld::TearDown();
    }
    QQuickItem *show(QSize size = QSize(1100, 760))
    {
        root = host->load(screens, {}, size);
        vtest::settle(*host->window);
        return root;
    }
    QQuickItem *find(const char *name) const { return host->find(name); }
    QString text(const char *name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    void click(QQuickItem *item) { vtest::click(*host->window, item); }
    void key(int k, Qt::KeyboardModifiers mods = {}, const QString &txt = {})
    {
        QTest::keyClick(host->window.get(), Qt::Key(k), mods);
        Q_UNUSED(txt);
        vtest::settle(*host->window);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(host->window.get(), c.toLatin1());
        vtest::settle(*host->window);
    }
    QString toast() const
    {
        QQuickItem *item = find("toast");
        return item && item->isVisible() ? item->property("message").toString() : QString();
    }
    QStringList ops(const char *name) const
    {
        return engine->operationsNamed(QString::fromLatin1(name));
    }
    /// A call to 4200 on line "Ventas", connected, whose engine takes 150 ms a tone, shown in a
    /// wide window with its card's keypad open; the card (null when it did not show).
    QQuickItem *connectedCallWithKeypad(SipCall &talk)
    {
        addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
        talk =
            vtest::await(controller()->call(QStringLiteral("4200"), QStringLiteral("l1"))).value();
        engine->setCallState(talk.id(), CallState::connected);
        engine->setDtmfDigitTime(std::chrono::milliseconds(150));
        show(QSize(1180, 800));
        const QByteArray cardName = "activeCard_" + talk.id().toUtf8();
        if (!waitUntil([&] { return find(cardName.constData()) != nullptr; }, 2000))
            return nullptr;
        QQuickItem *card = find(cardName.constData());
        click(shownIn(card, "control_Teclado"));
        vtest::settle(*host->window);
        return card;
    }
    /// The item named `name` shown inside `card`.
    QQuickItem *shownIn(QQuickItem *card, const char *name) const
    {
        for (QQuickItem *item : host->findAll(name))
            if (card->isAncestorOf(item) && item->isVisible())
                return item;
        return nullptr;
    }

    std::unique_ptr<Host> host;
    QQuickItem *root = nullptr;
};

} // namespace

// GIVEN no registered line WHEN the dialer shows THEN it says so, the call, redial and chip
// buttons are disabled, and the panel shows "No hay llamadas".
TEST_F(DialerView, NoRegisteredLine_NoticeAndDisabledControls)
{
    show();
    EXPECT_EQ(text("dialerNoLine"), QStringLiteral("No hay ninguna línea registrada"));
    EXPECT_FALSE(find("dialerCall")->isEnabled());
    EXPECT_FALSE(find("dialerRedial")->isEnabled());
    EXPECT_FALSE(find("dialerChip_*66")->isEnabled());
    EXPECT_TRUE(find("noCalls")->isVisible());
    EXPECT_EQ(text("noCalls"), QStringLiteral("No hay llamadas"));
}

// GIVEN two lines WHEN the operator types on the keyboard, pastes, taps the pad and presses call
// twice before the engine answers THEN the field follows, one call leaves and the refusal is
// toasted; Escape clears the number.
TEST_F(DialerView, TypingTapsAndDoublePress)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    show();
    QQuickItem *field = find("dialerNumberField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 2000))
        << "the number field takes the focus when shown";
    EXPECT_EQ(text("dialerLineChip"), QStringLiteral("Llamar con Ventas (por defecto)"));
    type(QStringLiteral("11a-2"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("112"))
        << "other characters are dropped";
    click(find("dialKey_5"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("1125"));
    EXPECT_TRUE(find("dialKey_5")->property("lit").toBool()) << "the tapped key flashes";
    host->screenshot(QStringLiteral("dialer"));

    key(Qt::Key_Escape);
    EXPECT_EQ(field->property("text").toString(), QString());
    type(QStringLiteral("2001"));

    engine->setCallsGated(true);
    click(find("dialerCall"));
    click(find("dialerCall"));
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, 2000));
    EXPECT_EQ(toast(),
              QStringLiteral("No se pudo llamar: ") + SipController::alreadyDialingMessage);
    engine->releaseCalls();
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }, 2000))
        << "a placed call clears the field";
    EXPECT_EQ(ops("call"), (QStringList{QStringLiteral("call 2001 l1")}));
}

// GIVEN the dialer with its number field focused WHEN nothing happens THEN its caret blinks
// until it rests, and from then on the window draws no frame at all; a key makes the caret
// blink again.
TEST_F(DialerView, Idle_CaretRests_WindowDrawsNoFrame)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    show();
    QQuickItem *field = find("dialerNumberField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 2000));
    vtest::waitUntilStill(*host->window);
    int frames = 0;
    // Counted only while the test runs: the window draws on after it (its teardown draws a
    // last frame), when `frames` is gone.
    QObject counting;
    QObject::connect(
        host->window.get(), &QQuickWindow::frameSwapped, &counting, [&] { ++frames; },
        Qt::DirectConnection);
    // (a rest sooner than the program's, for the test's sake)
    morvane::MorvaneCaretBlink *blink = morvane::MorvaneCaretBlink::install(1500);
    ASSERT_TRUE(blink);
    // THEN the caret blinks first: the window draws on its own
    EXPECT_TRUE(waitUntil([&] { return frames >= 2; }, 1400)) << "the caret blinks";
    ASSERT_TRUE(waitUntil([&] { return blink->isResting(); }, 3000));
    // (the caret, lit for good, is drawn once more)
    vtest::waitUntilStill(*host->window);
    frames = 0;
    // AND once it rests, three blinks' time passes without a frame
    EXPECT_FALSE(waitUntil([&] { return frames > 0; }, 1600)) << frames << " frames drawn";
    EXPECT_TRUE(field->property("cursorVisible").toBool()) << "the caret stays shown";
    host->screenshot(QStringLiteral("dialer_caret_resting"));
    // AND a key wakes it: it blinks again
    type(QStringLiteral("7"));
    EXPECT_FALSE(blink->isResting());
    frames = 0;
    EXPECT_TRUE(waitUntil([&] { return frames >= 2; }, 1400)) << "the caret blinks again";
}

// GIVEN seven lines, one of them dialing WHEN the chip is pressed THEN the picker counts them,
// its search takes the focus, the sections show and the dialing line cannot be chosen; a chosen
// line becomes the dialer's line.
TEST_F(DialerView, LinePicker_SevenLines)
{
    QList<std::pair<QString, QString>> lines;
    for (int i = 1; i <= 7; ++i)
        lines.append({QStringLiteral("l%1").arg(i), QStringLiteral("Línea %1").arg(i)});
    addLines(lines);
    ASSERT_TRUE(
        vtest::await(controller()->call(QStringLiteral("300"), QStringLiteral("l3"))).isSuccess());
    dialLineIdProvider.read(*scope)->set(QStringLiteral("l2"));
    show();
    EXPECT_EQ(text("dialerLineChip"), QStringLiteral("Llamar con Línea 2"));
    click(find("dialerLineChip"));
    ASSERT_TRUE(
        waitUntil([&] { return find("linePicker") && find("linePicker")->isVisible(); }, 2000));
    // Open, with its search field taking the keys.
    waitUntil(
        [&] { return find("linePickerSearch") && find("linePickerSearch")->hasActiveFocus(); },
        2000);
    vtest::settle(*host->window);
    EXPECT_EQ(text("linePickerCount"), QStringLiteral("7 líneas activas"));
    EXPECT_TRUE(find("linePickerSearch")->hasActiveFocus());
    EXPECT_TRUE(find("pickerHeader_POR DEFECTO"));
    EXPECT_TRUE(find("pickerHeader_SUGERIDA"));
    EXPECT_TRUE(find("pickerHeader_ACTIVAS"));
    EXPECT_EQ(text("pickerSubtitle_l3"), QStringLiteral("l3@pbx.test · llamando"));
    host->screenshot(QStringLiteral("line_picker"));
    click(find("pickerLine_l3"));
    EXPECT_TRUE(find("linePicker") && find("linePicker")->isVisible())
        << "a dialing line is disabled";
    type(QStringLiteral("5"));
    waitUntil([&] { return find("pickerHeader_RESULTADOS") != nullptr; }, 2000);
    EXPECT_TRUE(find("pickerHeader_RESULTADOS"));
    click(find("pickerLine_l5"));
    ASSERT_TRUE(waitUntil(
        [&] { return text("dialerLineChip") == QStringLiteral("Llamar con Línea 5"); }, 2000));
}

// GIVEN the desktop's text scale and two lines WHEN the dialer shows beside the calls column, and
// alone in a phone-wide window THEN the line chip reads whole ("(por defecto)" too), and it and
// the feature-code chips stay inside the dialer's pane.
TEST_F(DialerView, LineChip_WholeBesideTheCallsAndInANarrowWindow)
{
    morvane::MorvaneThemeManager::shared()->setTextScale(1.2);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    addLines({{QStringLiteral("l1"), QStringLiteral("Recepción")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    struct Case
    {
        const QByteArray *document;
        QSize size;
        const char *shot;
    };
    for (const Case &c : {Case{&screens, {1000, 760}, "dialer_chip_beside_calls"},
                          Case{&dialerAlone, {360, 720}, "dialer_chip_360"}}) {
        SCOPED_TRACE(c.shot);
        host->created.clear();
        root = host->load(*c.document, {}, c.size);
        ASSERT_TRUE(root);
        vtest::waitUntilStill(*host->window);
        EXPECT_EQ(text("dialerLineChip"), QStringLiteral("Llamar con Recepción (por defecto)"));
        QQuickItem *label = find("dialerLineChipLabel");
        ASSERT_TRUE(label);
        EXPECT_FALSE(label->property("truncated").toBool())
            << "cut at " << label->width() << " px in a pane of " << find("dialer")->width();
        // AND it, and the feature-code chips under the pad, stay inside the pane
        const QRectF pane = Host::sceneRect(find("dialer"));
        for (const char *name : {"dialerLineChip", "dialerCodeChips"}) {
            const QRectF at = Host::sceneRect(find(name));
            EXPECT_TRUE(pane.contains(at)) << name << " at " << at.x() << "," << at.y() << " "
                                           << at.width() << "x" << at.height();
        }
        host->screenshot(QString::fromLatin1(c.shot));
    }
}

// GIVEN a ringing, a connected and a held call WHEN the panel shows them THEN the groups and the
// cards read as they should; the in-call keypad sends tones from taps and keys, the transfer
// dialog sends the REFER target, and the shell's keys answer and hang up.
TEST_F(DialerView, CallsPanel_GroupsCardsKeypadTransferAndShellKeys)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    const SipCall held =
        vtest::await(controller()->call(QStringLiteral("4100"), QStringLiteral("l2"))).value();
    engine->setCallState(held.id(), CallState::connected);
    engine->setCallState(held.id(), CallState::held);
    const SipCall talk =
        vtest::await(controller()->call(QStringLiteral("4200"), QStringLiteral("l1"))).value();
    engine->setCallState(talk.id(), CallState::connected);
    // The caller is in the address book.
    Contact::Fields contact;
    contact.id = QStringLiteral("k1");
    contact.name = QStringLiteral("Ana López");
    contact.number = QStringLiteral("1155");
    ASSERT_TRUE(vtest::waitUntil([&] { return contactsProvider.read(*scope)->isLoaded(); }));
    ASSERT_TRUE(vtest::await(contactsProvider.read(*scope)->save(Contact(contact))).isSuccess());
    const SipCall ring = engine->ringIncoming(
        QStringLiteral("l2"), QStringLiteral("sip:1155@pbx.test"), QStringLiteral("Ana"));
    show(QSize(1180, 800));
    ASSERT_TRUE(waitUntil([&] { return host->findAll("groupHeader").size() == 3; }, 2000));
    QStringList headers;
    QList<QQuickItem *> found = host->findAll("groupHeader");
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return Host::sceneRect(a).y() < Host::sceneRect(b).y();
    });
    for (QQuickItem *h : found)
        headers << h->property("text").toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("SONANDO (1)"), QStringLiteral("SALIENTES (1)"),
                                    QStringLiteral("EN ESPERA (1)")}));
    const QByteArray incoming = "incomingCard_" + ring.id().toUtf8();
    ASSERT_TRUE(find(incoming.constData()));
    QQuickItem *incomingCard = find(incoming.constData());
    for (QQuickItem *t : host->findAll("callerTitle"))
        if (incomingCard->isAncestorOf(t)) {
            EXPECT_EQ(t->property("text").toString(), QStringLiteral("Ana López"));
        }
    for (QQuickItem *t : host->findAll("callerDetail"))
        if (incomingCard->isAncestorOf(t)) {
            EXPECT_EQ(t->property("text").toString(), QStringLiteral("1155 · Ana · a Soporte"));
        }
    host->screenshot(QStringLiteral("calls_panel"));

    // The in-call keypad.
    const QByteArray card = "activeCard_" + talk.id().toUtf8();
    QQuickItem *active = find(card.constData());
    ASSERT_TRUE(active);
    QQuickItem *keypadButton = nullptr;
    for (QQuickItem *c : host->findAll("control_Teclado"))
        if (active->isAncestorOf(c))
            keypadButton = c;
    click(keypadButton);
    const auto keypadShown = [&] {
        for (QQuickItem *k : host->findAll("dialKey_0"))
            if (active->isAncestorOf(k) && k->isVisible())
                return true;
        return false;
    };
    waitUntil(keypadShown, 2000);
    vtest::settle(*host->window);
    for (QQuickItem *k : host->findAll("dialKey_0"))
        if (active->isAncestorOf(k))
            click(k);
    key(Qt::Key_7, {});
    key(Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(ops("sendDtmf"),
              (QStringList{QStringLiteral("sendDtmf ") + talk.id() + QStringLiteral(" 0"),
                           QStringLiteral("sendDtmf ") + talk.id() + QStringLiteral(" 7")}));
    host->screenshot(QStringLiteral("calls_panel_keypad"));

    // The transfer dialog.
    QQuickItem *transfer = nullptr;
    for (QQuickItem *c : host->findAll("control_Transferir"))
        if (active->isAncestorOf(c))
            transfer = c;
    click(transfer);
    ASSERT_TRUE(waitUntil(
        [&] { return find("transferTarget") && find("transferTarget")->hasActiveFocus(); }, 2000));
    type(QStringLiteral("2 0x5"));
    host->screenshot(QStringLiteral("transfer_dialog"));
    key(Qt::Key_Return);
    EXPECT_TRUE(ops("blindTransfer").isEmpty()) << "Enter does not confirm";
    click(find("transferConfirm"));
    ASSERT_TRUE(waitUntil([&] { return !ops("blindTransfer").isEmpty(); }, 2000));
    EXPECT_EQ(ops("blindTransfer"),
              (QStringList{QStringLiteral("blindTransfer ") + talk.id() + QStringLiteral(" 205")}));

    // The shell's keys: Enter answers the ringing call, Escape then hangs up the first live call.
    root->setFocus(true);
    find("Shell")->forceActiveFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ops("answer").isEmpty(); }, 2000));
    EXPECT_EQ(ops("answer"), (QStringList{QStringLiteral("answer ") + ring.id()}));
    find("Shell")->forceActiveFocus();
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(root->property("keyScope").value<QObject *>()->property("lastSection").toInt(), 1);
}

namespace {

QStringList textWarnings;

void keepTextWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        textWarnings << message;
}

} // namespace

// GIVEN a caller whose user is markup and whose display name holds a table, an image of a file
// on this machine and a right-to-left override WHEN the call rings THEN the incoming card shows
// the texts as they were sent, as plain text on one line each: no tag hidden, no table, no
// attempt at loading the file, the override left out so that "gnp.exe" reads as sent.
TEST_F(DialerView, IncomingCard_CallerSendsMarkupAndOverride_ShownAsSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAnImage = dir.filePath(QStringLiteral("retrato.png"));
    QFile file(notAnImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    const QString markupName = QStringLiteral("<table><tr><td>A</td><td>B</td></tr></table>") +
                               QStringLiteral("<img src=") +
                               QUrl::fromLocalFile(notAnImage).toString() +
                               QStringLiteral(">\u202Egnp.exe");
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    textWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepTextWarnings);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    const SipCall ring = engine->ringIncoming(QStringLiteral("l1"),
                                              QStringLiteral("sip:<b>x</b>@pbx.test"), markupName);
    show(QSize(1180, 800));
    const QByteArray cardName = "incomingCard_" + ring.id().toUtf8();
    ASSERT_TRUE(waitUntil([&] { return find(cardName.constData()) != nullptr; }, 2000));
    QQuickItem *card = find(cardName.constData());
    QQuickItem *title = shownIn(card, "callerTitle");
    QQuickItem *detail = shownIn(card, "callerDetail");
    ASSERT_TRUE(title && detail);
    vtest::settle(*host->window);
    host->screenshot(QStringLiteral("incoming_card_markup"));

    EXPECT_EQ(title->property("text").toString(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(detail->property("text").toString(),
              QString(markupName).remove(QChar(0x202E)) + QStringLiteral(" · a Ventas"));
    for (QQuickItem *text : {title, detail}) {
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << "Text.PlainText";
        EXPECT_EQ(text->property("lineCount").toInt(), 1);
        EXPECT_LE(text->height(), 40.0) << "no table laid out in the card";
    }
    // Drawn as plain text, the title is as wide as its characters are.
    const QFontMetricsF metrics(title->property("font").value<QFont>());
    EXPECT_NEAR(title->property("contentWidth").toReal(),
                metrics.horizontalAdvance(QStringLiteral("<b>x</b>")), 2.0);
    EXPECT_EQ(textWarnings.filter(QStringLiteral("retrato.png")), QStringList())
        << "the card never tries to load the file";
    EXPECT_EQ(textWarnings.filter(QStringLiteral("decoding")), QStringList());
}

// GIVEN a screen with a number field inside an item, and a control beside the screen, in a
// window WHEN the window's focus is on each of them THEN the field takes the focus only from the
// screen, the window's content or an item that holds it, never from another control, nor while
// the screen is hidden or out of a window.
TEST_F(DialerView, NumberField_TakesTheFocusOnlyWhereNoOtherControlHasIt)
{
    host->load(R"(
import QtQuick
Item {
    Item {
        objectName: "screen"
        width: 100; height: 100
        Item {
            objectName: "holder"
            anchors.fill: parent
            Item { objectName: "field"; anchors.fill: parent }
        }
    }
    Item { objectName: "elsewhere"; x: 100; width: 100; height: 100 }
}
)",
               {}, QSize(200, 100));
    QQuickItem *screen = find("screen");
    QQuickItem *field = find("field");
    ASSERT_TRUE(screen && field);
    const struct
    {
        const char *focused;
        bool screenShown;
        bool takes;
    } cases[] = {
        {"screen", true, true},   {"content", true, true},    {"holder", true, true},
        {"field", true, false},   {"elsewhere", true, false}, {"content", false, false},
        {"holder", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.focused) + (c.screenShown ? " shown" : " hidden"));
        screen->setVisible(c.screenShown);
        QQuickItem *focused = std::string_view(c.focused) == "content" ? host->window->contentItem()
                                                                       : find(c.focused);
        ASSERT_TRUE(focused);
        // The content has the focus itself once the item inside that had it lets it go.
        if (QQuickItem *before = host->window->activeFocusItem(); before && before != focused)
            before->setFocus(false);
        focused->forceActiveFocus();
        ASSERT_TRUE(waitUntil([&] { return host->window->activeFocusItem() == focused; }, 2000));
        EXPECT_EQ(DialerController::fieldTakesFocus(screen, field), c.takes);
    }
    QQuickItem outOfWindow;
    QQuickItem inside(&outOfWindow);
    inside.setParentItem(&outOfWindow);
    EXPECT_FALSE(DialerController::fieldTakesFocus(&outOfWindow, &inside));
    EXPECT_FALSE(DialerController::fieldTakesFocus(nullptr, field));
}

// GIVEN a screen whose number field the controller keeps focused, in a window WHEN another
// control takes the focus and lets it go, with the screen shown and then hidden, and the screen
// is shown again THEN the field takes the focus at once, never from the other control nor while
// the screen is hidden, and back once it is free or the screen is shown.
TEST_F(DialerView, NumberField_KeptFocused_TakesTheFocusBackWhenFreeOrShown)
{
    host->load(R"(
import QtQuick
Item {
    Item {
        objectName: "screen"
        width: 100; height: 100
        Item { objectName: "field"; anchors.fill: parent }
    }
    Item { objectName: "elsewhere"; x: 100; width: 100; height: 100 }
}
)",
               {}, QSize(200, 100));
    QQuickItem *screen = find("screen");
    QQuickItem *field = find("field");
    QQuickItem *elsewhere = find("elsewhere");
    ASSERT_TRUE(screen && field && elsewhere);
    const auto focused = [&] { return host->window->activeFocusItem(); };
    // The claims wait for the events queued before them: once those are handled, a claim made
    // has been decided.
    const auto settle = [] { QCoreApplication::processEvents(); };

    DialerController controller;
    controller.keepFieldFocus(screen, field);
    ASSERT_TRUE(waitUntil([&] { return focused() == field; }, 2000)) << "taken at once";

    elsewhere->forceActiveFocus();
    settle();
    EXPECT_EQ(focused(), elsewhere) << "another control keeps the focus it took";

    elsewhere->setFocus(false);
    EXPECT_TRUE(waitUntil([&] { return focused() == field; }, 2000)) << "taken back once free";

    screen->setVisible(false);
    elsewhere->forceActiveFocus();
    elsewhere->setFocus(false);
    settle();
    EXPECT_NE(focused(), field) << "the field of a hidden screen takes no focus";
    screen->setVisible(true);
    EXPECT_TRUE(waitUntil([&] { return focused() == field; }, 2000)) << "taken as it shows";
}

// GIVEN a call being placed and an answered one, each on its card WHEN time passes THEN the
// panel's rows move the answered call's talk time on (one timer for every card) and its card
// shows the row's detail; the call still being placed keeps its text and its hold, keypad and
// transfer stay off until it is answered.
TEST_F(DialerView, ActiveCards_TalkTimeMovesOnInTheRows)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    const SipCall placing =
        vtest::await(controller()->call(QStringLiteral("4100"), QStringLiteral("l2"))).value();
    const SipCall talk =
        vtest::await(controller()->call(QStringLiteral("4200"), QStringLiteral("l1"))).value();
    engine->setCallState(talk.id(), CallState::connected);
    show(QSize(1180, 800));
    QQuickItem *panelView = find("callsPanel");
    ASSERT_TRUE(panelView);
    auto *panel = panelView->property("panel").value<CallsPanelModel *>();
    ASSERT_TRUE(panel);
    const auto rowOf = [&](const SipCall &call) {
        return panel->rows()->get(QStringLiteral("active:") + call.id()).value<CallsPanelRow>();
    };
    const auto inCard = [&](const SipCall &call, const char *name) -> QQuickItem * {
        QQuickItem *card = find(("activeCard_" + call.id().toUtf8()).constData());
        if (!card)
            return nullptr;
        for (QQuickItem *item : host->findAll(name))
            if (card->isAncestorOf(item))
                return item;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil(
        [&] { return inCard(talk, "callDetail") && inCard(placing, "callDetail"); }, 2000));
    const QString started = rowOf(talk).detail;
    EXPECT_TRUE(started.startsWith(QStringLiteral("Ventas · 00:0"))) << started.toStdString();

    ASSERT_TRUE(waitUntil([&] { return rowOf(talk).detail != started; }, 3000))
        << "the row's talk time stays at " << started.toStdString();
    EXPECT_TRUE(rowOf(talk).detail.startsWith(QStringLiteral("Ventas · 00:0")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return inCard(talk, "callDetail")->property("text").toString() == rowOf(talk).detail;
        },
        2000));
    EXPECT_EQ(rowOf(placing).detail, QStringLiteral("Soporte · Llamando…"));
    EXPECT_EQ(inCard(placing, "callDetail")->property("text").toString(),
              QStringLiteral("Soporte · Llamando…"));

    const struct
    {
        const SipCall &call;
        bool answered;
    } cards[] = {{placing, false}, {talk, true}};
    for (const auto &card : cards) {
        SCOPED_TRACE(card.call.remoteUser().toStdString());
        EXPECT_EQ(rowOf(card.call).answered, card.answered);
        for (const char *control : {"control_Espera", "control_Teclado", "control_Transferir"}) {
            ASSERT_TRUE(inCard(card.call, control)) << control;
            EXPECT_EQ(inCard(card.call, control)->isEnabled(), card.answered) << control;
        }
    }
    engine->setCallState(placing.id(), CallState::connected);
    EXPECT_TRUE(waitUntil([&] { return inCard(placing, "control_Espera")->isEnabled(); }, 2000));
}

// GIVEN a connected call whose engine takes 150 ms a tone and refuses another one meanwhile, as
// liblinphone does WHEN four keys are pressed on the in-call keypad faster than that THEN they
// go out one after another, in the order pressed, none refused; a tone shows above the keypad
// only once it was sent.
TEST_F(DialerView, InCallKeypad_FastKeys_SentInOrderAndShownOnceSent)
{
    SipCall talk;
    QQuickItem *card = connectedCallWithKeypad(talk);
    ASSERT_TRUE(card);
    const auto inCard = [&](const char *name) { return shownIn(card, name); };
    // WHEN "1", "2" and "#" are typed and "9" tapped, all within a tone's time
    for (const char c : {'1', '2', '#'})
        QTest::keyClick(host->window.get(), c);
    QTest::mouseClick(host->window.get(), Qt::LeftButton, {},
                      Host::sceneRect(inCard("dialKey_9")).center().toPoint());
    // THEN what shows is what went out: not the four yet
    QQuickItem *sent = inCard("sentDigits");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(QStringLiteral("12#9").startsWith(sent->property("text").toString()));
    EXPECT_LT(sent->property("text").toString().size(), 4);
    // AND all four go out in order, each once the one before was sent, and show
    const QString id = talk.id();
    ASSERT_TRUE(waitUntil(
        [&] { return sent->property("text").toString() == QStringLiteral("12#9"); }, 3000))
        << sent->property("text").toString().toStdString();
    EXPECT_EQ(ops("sendDtmf"),
              (QStringList{QStringLiteral("sendDtmf ") + id + QStringLiteral(" 1"),
                           QStringLiteral("sendDtmf ") + id + QStringLiteral(" 2"),
                           QStringLiteral("sendDtmf ") + id + QStringLiteral(" #"),
                           QStringLiteral("sendDtmf ") + id + QStringLiteral(" 9")}));
    EXPECT_EQ(toast(), QString()) << "no send was refused";
    host->screenshot(QStringLiteral("calls_panel_keypad_sent_in_order"));

    // WHEN the engine fails a tone THEN the toast names it with the engine's reason and it is
    // not shown as sent; the next key goes out again
    engine->failNext(QStringLiteral("sendDtmf"), SipException(QStringLiteral("DTMF inválido: x")));
    QTest::keyClick(host->window.get(), '5');
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, 2000));
    EXPECT_EQ(toast(), QStringLiteral("No se mandó el tono 5: DTMF inválido: x"));
    EXPECT_EQ(sent->property("text").toString(), QStringLiteral("12#9"));
    QTest::keyClick(host->window.get(), '6');
    EXPECT_TRUE(waitUntil(
        [&] { return sent->property("text").toString() == QStringLiteral("12#96"); }, 2000));
}

// GIVEN a connected call whose engine takes 150 ms a tone WHEN "1234" is typed on the in-call
// keypad and the engine refuses the "2" THEN the "3" and "4" still go out after it, in order,
// and the toast says exactly which tone was not sent (an IVR menu gets what was typed after it).
TEST_F(DialerView, InCallKeypad_ToneRefused_RestSentInOrderAndTheMissingOneNamed)
{
    SipCall talk;
    QQuickItem *card = connectedCallWithKeypad(talk);
    ASSERT_TRUE(card);
    const auto inCard = [&](const char *name) { return shownIn(card, name); };
    const QString id = talk.id();
    // WHEN "1" is typed, and while it is being sent the engine is to refuse the next tone
    QTest::keyClick(host->window.get(), '1');
    ASSERT_TRUE(waitUntil([&] { return !ops("sendDtmf").isEmpty(); }, 2000));
    engine->failNext(
        QStringLiteral("sendDtmf"),
        SipException(QStringLiteral("No se pudo mandar el DTMF (¿hay otro envío en curso?)")));
    for (const char c : {'2', '3', '4'})
        QTest::keyClick(host->window.get(), c);
    // THEN every tone typed was asked for in order, and the ones after the refused one went out
    QQuickItem *sent = inCard("sentDigits");
    ASSERT_TRUE(sent);
    ASSERT_TRUE(
        waitUntil([&] { return sent->property("text").toString() == QStringLiteral("134"); }, 5000))
        << sent->property("text").toString().toStdString() << " "
        << ops("sendDtmf").join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ops("sendDtmf"),
              (QStringList{QStringLiteral("sendDtmf ") + id + QStringLiteral(" 1"),
                           QStringLiteral("sendDtmf ") + id + QStringLiteral(" 2"),
                           QStringLiteral("sendDtmf ") + id + QStringLiteral(" 3"),
                           QStringLiteral("sendDtmf ") + id + QStringLiteral(" 4")}));
    // AND the toast names the tone that did not go, with the engine's reason
    EXPECT_EQ(toast(), QStringLiteral("No se mandó el tono 2: No se pudo mandar el DTMF "
                                      "(¿hay otro envío en curso?)"));
    host->screenshot(QStringLiteral("calls_panel_keypad_tone_refused"));
}

// GIVEN a connected call's card WHEN it shows THEN it holds no keypad, tone sender, code picker
// or transfer dialog (the desk keeps many held calls' cards, most never typed on); the keypad is
// made when first shown and kept when hidden, with the tones sent; the dialogs once opened.
TEST_F(DialerView, ActiveCard_KeypadAndDialogsMadeOnFirstUse)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    const SipCall talk =
        vtest::await(controller()->call(QStringLiteral("4200"), QStringLiteral("l1"))).value();
    engine->setCallState(talk.id(), CallState::connected);
    show(QSize(1180, 800));
    const QByteArray cardName = "activeCard_" + talk.id().toUtf8();
    ASSERT_TRUE(waitUntil([&] { return find(cardName.constData()) != nullptr; }, 2000));
    QQuickItem *card = find(cardName.constData());
    // What the card holds of each part, by the type it is made of (a QML file's type is named
    // after the file).
    const auto made = [&](const char *type) {
        int n = 0;
        for (const QObject *o : card->findChildren<QObject *>()) {
            const QByteArray name = o->metaObject()->className();
            n += name == type || name.startsWith(QByteArray(type) + "_QML") ? 1 : 0;
        }
        return n;
    };
    const char *parts[] = {"InCallKeypad", "vintor::DtmfSender", "morvane::MorvaneDialog",
                           "FeatureCodePickerDialog", "vintor::FeatureCodePickerModel"};
    for (const char *part : parts)
        EXPECT_EQ(made(part), 0) << part << " made before it was asked for";

    // WHEN the keypad is shown and a tone sent THEN it is made, once, and nothing else is
    click(shownIn(card, "control_Teclado"));
    ASSERT_TRUE(waitUntil([&] { return shownIn(card, "dialKey_5") != nullptr; }, 2000));
    EXPECT_EQ(made("InCallKeypad"), 1);
    EXPECT_EQ(made("vintor::DtmfSender"), 1);
    EXPECT_EQ(made("morvane::MorvaneDialog"), 0);
    vtest::settle(*host->window);
    click(shownIn(card, "dialKey_5"));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *sent = shownIn(card, "sentDigits");
            return sent && sent->property("text").toString() == QStringLiteral("5");
        },
        2000));
    // AND hidden and shown again, it is the same keypad, with the tones sent above it
    click(shownIn(card, "control_Teclado"));
    ASSERT_TRUE(waitUntil([&] { return shownIn(card, "dialKey_5") == nullptr; }, 2000));
    click(shownIn(card, "control_Teclado"));
    ASSERT_TRUE(waitUntil([&] { return shownIn(card, "sentDigits") != nullptr; }, 2000));
    EXPECT_EQ(made("InCallKeypad"), 1);
    EXPECT_EQ(shownIn(card, "sentDigits")->property("text").toString(), QStringLiteral("5"));

    // WHEN the transfer dialog is opened THEN it is made, and only it
    for (QQuickItem *c : host->findAll("control_Transferir"))
        if (card->isAncestorOf(c))
            click(c);
    ASSERT_TRUE(waitUntil([&] { return find("transferTarget") != nullptr; }, 2000));
    EXPECT_EQ(made("morvane::MorvaneDialog"), 1);
    EXPECT_EQ(made("FeatureCodePickerDialog"), 0);
}

// GIVEN the desktop's text scale WHEN the keyboard switches' screen shows in a phone-wide window
// THEN each switch's texts, however many lines they wrap to, stay inside its row, and the rows
// do not run into each other.
TEST_F(DialerView, KeyboardShortcutsScreen_PhoneWide_TextsInsideTheirRows)
{
    morvane::MorvaneThemeManager::shared()->setTextScale(1.2);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    root = host->load(R"(
import QtQuick
import Morvane.Ui
import Vintor.Shortcuts
Rectangle {
    color: Theme.pageBackground
    KeyboardShortcutsScreen { anchors.fill: parent }
}
)",
                      {}, QSize(360, 900));
    ASSERT_TRUE(waitUntil([&] { return find("switchDialerDirectTyping") != nullptr; }, 2000));
    vtest::waitUntilStill(*host->window);
    const QList<QQuickItem *> details = host->findAll("detail");
    ASSERT_GE(details.size(), 5);
    QList<QRectF> rows;
    for (QQuickItem *detail : details) {
        QQuickItem *row = detail->parentItem()->parentItem();
        const QRectF box = Host::sceneRect(row);
        const std::string name = row->objectName().toStdString();
        EXPECT_LE(Host::sceneRect(detail).bottom(), box.bottom()) << name;
        EXPECT_GE(Host::sceneRect(detail->parentItem()).top(), box.top()) << name;
        for (const QRectF &other : rows)
            EXPECT_FALSE(box.adjusted(0, 0.5, 0, -0.5).intersects(other)) << name;
        rows << box;
    }
    host->screenshot(QStringLiteral("keyboard_shortcuts_360"));
}

// GIVEN the keyboard switches' screen WHEN a switch is clicked and then the reset THEN the
// switch's line follows, the stored object changes, and the reset turns every switch on with
// its toast.
TEST_F(DialerView, KeyboardShortcutsScreen_SwitchesAndReset)
{
    root = host->load(R"(
import QtQuick
import Morvane.Ui
import Vintor.Shortcuts
Rectangle {
    color: Theme.pageBackground
    KeyboardShortcutsScreen { anchors.fill: parent }
    MorvaneToastHost {}
}
)",
                      {}, QSize(900, 720));
    waitUntil([&] { return find("switchDialerDirectTyping") != nullptr; }, 2000);
    vtest::settle(*host->window);
    QQuickItem *direct = find("switchDialerDirectTyping");
    ASSERT_TRUE(direct);
    QQuickItem *detail = nullptr;
    QQuickItem *toggle = nullptr;
    for (QQuickItem *d : host->findAll("detail"))
        if (direct->isAncestorOf(d))
            detail = d;
    for (QQuickItem *s : host->findAll("switch"))
        if (direct->isAncestorOf(s))
            toggle = s;
    ASSERT_TRUE(detail && toggle);
    EXPECT_EQ(detail->property("text").toString(),
              QStringLiteral("Sí: números 0-9, *, # y + escriben directamente; Enter llama"));
    host->screenshot(QStringLiteral("keyboard_shortcuts"));
    click(toggle);
    EXPECT_FALSE(shortcuts()->state().dialerDirectTyping);
    EXPECT_EQ(detail->property("text").toString(),
              QStringLiteral("No: requiere hacer clic en el campo de texto"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto stored = vtest::await(MorvaneStorage::getJson(
                QString::fromLatin1(KeyboardShortcutsNotifier::storageKey)));
            return stored && stored->value("dialerDirectTyping", true) == false;
        },
        3000));
    click(find("resetShortcuts"));
    EXPECT_EQ(shortcuts()->state(), KeyboardShortcutsConfig());
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(toast(), QStringLiteral("Atajos restablecidos a los valores por defecto"));
}

// GIVEN a history row's call button WHEN its preferred line is gone but the number was last
// called on another registered line THEN it calls on that line; a dialing line disables it while
// "Elegir línea" stays; with no registered line it reads "Llamar" and is disabled.
TEST_F(DialerView, CallButton_ResolvesTheLine)
{
    const QByteArray row = R"(
import QtQuick
import Morvane.Ui
import Vintor.Dialer
Rectangle {
    color: Theme.pageBackground
    CallButton { x: 40; y: 40; number: "555"; preferredLineId: "gone" }
    MorvaneToastHost {}
}
)";
    root = host->load(row, {}, QSize(400, 300));
    QQuickItem *main = find("callButtonMain");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(main->property("tip").toString(), QStringLiteral("Llamar"));

    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    lastLineByNumberProvider.read(*scope)->remember(QStringLiteral("555"), QStringLiteral("l2"));
    ASSERT_TRUE(waitUntil([&] { return main->isEnabled(); }, 2000));
    EXPECT_EQ(main->property("tip").toString(), QStringLiteral("Llamar con Soporte"));
    EXPECT_TRUE(find("callButtonChoose")->isVisible());
    engine->setCallsGated(true);
    click(main);
    ASSERT_TRUE(waitUntil([&] { return !ops("call").isEmpty(); }, 2000));
    EXPECT_EQ(ops("call"), (QStringList{QStringLiteral("call 555 l2")}));
    engine->releaseCalls();
    ASSERT_TRUE(waitUntil([&] { return !main->isEnabled(); }, 2000)) << "its line dials";
    EXPECT_TRUE(find("callButtonChoose")->isEnabled());
}

namespace {

/// What the operator does in the dialer before Return, and what Return is to do.
struct ReturnInTheWindow
{
    const char *name;
    /// Typed on the keyboard, then these of the dialer's items clicked.
    QString typed = {};
    QList<const char *> clicked = {};
    bool ringing = false;
    /// The call Return places ("" for none), or the ringing call answered.
    QString call = {};
    bool answers = false;
    QString fieldAfter = {};
};

void PrintTo(const ReturnInTheWindow &c, std::ostream *out)
{
    *out << c.name;
}

class DialerViewReturn : public DialerView, public ::testing::WithParamInterface<ReturnInTheWindow>
{
};

} // namespace

// GIVEN the dialer beside the calls panel inside the shell's keys, a line and a last outgoing
// call to 4321 WHEN the operator types or clicks a number (or nothing) and presses Return THEN
// Return in the number field calls the number, or with an empty field brings the last number
// back; while a call rings it answers that call instead and the number stays.
TEST_P(DialerViewReturn, ReturnInTheNumberField)
{
    const ReturnInTheWindow &c = GetParam();
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    addOutgoing(QStringLiteral("4321"), QStringLiteral("l1"));
    std::optional<SipCall> ring;
    if (c.ringing)
        ring = engine->ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:1155@pbx.test"),
                                    QStringLiteral("Ana"));
    show();
    QQuickItem *field = find("dialerNumberField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 2000));
    type(c.typed);
    for (const char *name : c.clicked)
        click(find(name));
    ASSERT_TRUE(field->hasActiveFocus()) << "the dialer's buttons leave the focus in the field";

    key(Qt::Key_Return);

    if (c.call.isEmpty()) {
        EXPECT_TRUE(ops("call").isEmpty());
    } else {
        ASSERT_TRUE(waitUntil([&] { return !ops("call").isEmpty(); }, 2000));
        EXPECT_EQ(ops("call"), QStringList{c.call});
    }
    if (c.answers) {
        ASSERT_TRUE(waitUntil([&] { return !ops("answer").isEmpty(); }, 2000));
        EXPECT_EQ(ops("answer"), (QStringList{QStringLiteral("answer ") + ring->id()}));
    } else {
        EXPECT_TRUE(ops("answer").isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == c.fieldAfter; }, 2000))
        << field->property("text").toString().toStdString();
    host->screenshot(QStringLiteral("dialer_return_") + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialerViewReturn,
    ::testing::Values(ReturnInTheWindow{.name = "typed",
                                        .typed = QStringLiteral("2001"),
                                        .call = QStringLiteral("call 2001 l1")},
                      ReturnInTheWindow{.name = "clicked",
                                        .typed = QString(),
                                        .clicked = {"dialerChip_*8", "dialKey_1"},
                                        .call = QStringLiteral("call *81 l1")},
                      ReturnInTheWindow{.name = "empty",
                                        .typed = QString(),
                                        .fieldAfter = QStringLiteral("4321")},
                      ReturnInTheWindow{.name = "ringing",
                                        .typed = QStringLiteral("2001"),
                                        .ringing = true,
                                        .answers = true,
                                        .fieldAfter = QStringLiteral("2001")}),
    [](const ::testing::TestParamInfo<ReturnInTheWindow> &info) {
        return std::string(info.param.name);
    });

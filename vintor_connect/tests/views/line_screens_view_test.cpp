// The lines, line editor and central screens as a person uses them: the real QML of the
// modules in an offscreen window, real key and mouse events, the holders, faces and views'
// sources behind them as the composition root makes them (over the fake engine), and
// screenshots of what the user sees.
#include "composition_world.h"

#include "features/account/presentation/account_edit_form.h"
#include "features/audio/audio.h"
#include "features/dialer/dialer.h"
#include "features/lines/lines.h"
#include "features/lines/presentation/lines_screen_model.h"
#include "features/shell/presentation/shell_controller.h"
#include "fonts/morvane_fonts.h"
#include "stack/morvane_stack_controller.h"
#include "theme/morvane_theme_manager.h"
#include "toast/morvane_toast.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <functional>

#include <vtest/quick_hands.h>
#include <vtest/quick_view.h>

using namespace vintor;
using vtest::await;

namespace {

// The lines screen with the views of later modules handed to it as the program's root view
// hands them.
const QByteArray shellDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Accounts
import Vintor.Audio
import Vintor.AutoAnswer
import Vintor.Centrals
import Vintor.FeatureCodes
import Vintor.Lines
Rectangle {
    id: root
    color: Theme.pageBackground
    property Component autoAnswerScreen: Component {
        AutoAnswerScreen { playButton: Component { AudioPlayButton {} } }
    }
    property Component centralEditor: Component {
        CentralEditScreen {
            audioProfileField: Component { AudioProfileField {} }
            ringtoneField: Component { CascadeRingtoneField {} }
            codesScreen: Component { FeatureCodesScreen {} }
        }
    }
    MorvaneStackScreen {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        title: "Líneas"
        child: LinesScreen {
            accountEditor: Component {
                AccountEditScreen {
                    audioProfileField: Component { AudioProfileField {} }
                    ringtoneField: Component { CascadeRingtoneField {} }
                    muteDefaultsField: Component { CallMuteDefaultsField {} }
                    autoAnswerEntry: Component {
                        AutoAnswerEntry { autoAnswerScreen: root.autoAnswerScreen }
                    }
                    centralEditor: root.centralEditor
                }
            }
            centralsScreen: Component { CentralsScreen { centralEditor: root.centralEditor } }
            autoAnswerScreen: root.autoAnswerScreen
            audioProfileDialog: Component { LineAudioProfileDialog {} }
        }
    }
    MorvaneToastHost {}
}
)";

/// A keychain that refuses every write, as a locked one does.
class RefusingKeychain : public MemorySecretStore
{
public:
    QCoro::Task<void> write(QString, QString) override
    {
        throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("bloqueado"));
        co_return;
    }
};

const QByteArray tileDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Accounts
Rectangle {
    color: Theme.pageBackground
    MorvaneCard {
        x: 200; y: 60; width: 640
        implicitHeight: tile.implicitHeight + 32
        PasswordStorageTile { id: tile; width: parent.width }
    }
    MorvaneToastHost {}
}
)";

class LineScreens : public composition_world::CompositionWorld
{
protected:
    void SetUp() override
    {
        CompositionWorld::SetUp();
        if (MorvaneFonts::shared()->iconFamily().isEmpty())
            MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                            QStringLiteral("Montserrat"),
                                            QStringLiteral("DejaVu Sans Mono"));
        muteDefaults = callMuteDefaultsProvider.read(*scope);
        modes = lineModesProvider.read(*scope);
        audio = audioSettingsProvider.read(*scope);
        ringtones = ringtoneSettingsProvider.read(*scope);
        centralFilter = centralFilterProvider.read(*scope);
        // A row's call button hands its line to the dialer, whose section the shell then shows.
        TextHolder *dialLine = dialLineIdProvider.read(*scope);
        ShellController *shell = shellControllerProvider.read(*scope);
        QObject::connect(shell, &ShellController::currentChanged, shell, [this, dialLine, shell] {
            if (shell->currentSection() == AppSection::dialer)
                calledFrom << dialLine->state();
        });
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>();
    }
    void TearDown() override
    {
        root.reset();
        vtest::releaseScene(window.get());
        window.reset();
        CompositionWorld::TearDown();
    }

    QQuickItem *load(QSize size = QSize(1440, 900), const QByteArray &document = shellDocument)
    {
        return vtest::showDocument(qml, *window, root, document,
                                   QUrl(QStringLiteral("qrc:/view_test/Shell.qml")), size);
    }
    void resize(QSize size)
    {
        window->resize(size);
        qobject_cast<QQuickItem *>(root.get())->setSize(size);
        vtest::waitUntilStill(*window);
    }
    /// Lets the window take in what was just done to it (see vtest::settle).
    void settle() { vtest::settle(*window); }

    QList<QQuickItem *> findAll(const QString &name) const
    {
        return vtest::visibleNamed(window->contentItem(), name);
    }
    QQuickItem *find(const QString &name) const
    {
        const auto all = findAll(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    /// The visible item named `name` inside the row whose title is `title`.
    QQuickItem *inRow(const QString &title, const QString &name) const
    {
        for (QQuickItem *row : findAll(QStringLiteral("lineRow"))) {
            if (row->property("title").toString() != title)
                continue;
            QList<QQuickItem *> found;
            vtest::collectVisible(row, name, found);
            return found.isEmpty() ? nullptr : found.first();
        }
        return nullptr;
    }
    void reveal(QQuickItem *item) { vtest::reveal(*window, item); }
    void click(QQuickItem *item) { vtest::click(*window, item, vtest::Scroll::intoSight); }
    void click(const QString &name) { click(find(name)); }
    /// Holds the mouse down on the item, as a long press.
    void longPress(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, at);
        vtest::runFor(800); // held that long
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at);
        settle();
    }
    /// Clicks into the field named `name` and types `text` with real key events.
    void type(const QString &name, const QString &text)
    {
        QQuickItem *field = find(name + QStringLiteral("Input"));
        ASSERT_TRUE(field) << name.toStdString();
        click(field);
        keys(text);
    }
    /// Types `text` into whatever has the focus.
    void keys(const QString &text)
    {
        for (const QChar c : text) {
            const bool plain = c.unicode() < 128 && c.isLetterOrNumber();
            const auto key = plain                   ? Qt::Key(c.toUpper().unicode())
                             : c == QLatin1Char(' ') ? Qt::Key_Space
                                                     : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Press, window.get(), key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window.get(), key, QString(c), Qt::NoModifier);
        }
        settle();
    }
    [[nodiscard]] QString toast() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->message() : QString();
    }
    [[nodiscard]] int toastType() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->type() : -1;
    }
    bool waitToast(const QString &text)
    {
        return vtest::waitUntil([&] { return toast() == text; }, 3000);
    }
    [[nodiscard]] QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void screenshot(const QString &name)
    {
        vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR), name);
    }
    [[nodiscard]] QStringList chipLabels(const QString &name) const
    {
        QStringList labels;
        for (QQuickItem *chip : findAll(name))
            labels << chip->property("text").toString();
        return labels;
    }
    [[nodiscard]] int depth() const
    {
        QQuickItem *stack = find(QStringLiteral("stack"));
        return stack ? stack->property("depth").toInt() : -1;
    }

    std::shared_ptr<SecretStore> makeKeychain() override
    {
        if (refusingKeychain)
            return std::make_shared<RefusingKeychain>();
        return CompositionWorld::makeKeychain();
    }
    /// The visible item named `name` whose text is `text`.
    QQuickItem *withText(const QString &name, const QString &text) const
    {
        for (QQuickItem *item : findAll(name))
            if (item->property("text").toString() == text)
                return item;
        return nullptr;
    }

    /// Whether the popup (a menu) named `name` is open; popups hang off the item declaring them.
    [[nodiscard]] bool popupOpen(const QString &name) const
    {
        const std::function<bool(QQuickItem *)> open = [&](QQuickItem *item) {
            for (QObject *child : item->children())
                if (child->objectName() == name && child->property("opened").toBool())
                    return true;
            for (QQuickItem *child : item->childItems())
                if (open(child))
                    return true;
            return false;
        };
        return open(window->contentItem());
    }
    [[nodiscard]] static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    /// Every visible drop-down draws its choice as a text cut with an ellipsis, ending before
    /// the drop-down's arrows.
    void expectDropDownsElideBeforeTheirArrows() const
    {
        QList<QQuickItem *> all;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickComboBox"))
                all << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        EXPECT_FALSE(all.isEmpty());
        for (QQuickItem *combo : all) {
            const std::string name = combo->objectName().toStdString();
            auto *text = combo->property("contentItem").value<QQuickItem *>();
            auto *arrows = combo->property("indicator").value<QQuickItem *>();
            ASSERT_TRUE(text && arrows) << name;
            EXPECT_EQ(text->property("elide").toInt(), int(Qt::ElideRight)) << name;
            EXPECT_LE(text->x() + text->width() - text->property("rightPadding").toReal(),
                      arrows->x() + 0.5)
                << name;
            EXPECT_LE(sceneRect(combo).right(), window->width()) << name;
        }
    }

    bool refusingKeychain = false;
    // The scope's holders the test checks.
    CallMuteDefaultsNotifier *muteDefaults = nullptr;
    LineModesNotifier *modes = nullptr;
    AudioSettingsNotifier *audio = nullptr;
    RingtoneSettingsNotifier *ringtones = nullptr;
    ValueHolder<std::optional<QString>> *centralFilter = nullptr;
    QStringList calledFrom;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;
};

} // namespace

// GIVEN a row whose buttons and menu are lists of typed controls WHEN a view reads them THEN
// they are sequences: a length, each control by index with its own fields, the array methods,
// and a Repeater that makes one typed delegate each.
TEST(LineRowControlsInQml, TypedListsReadAsSequences)
{
    LineRow row;
    row.buttons = {LineActionControl{LineAction::call, QStringLiteral("call"),
                                     QStringLiteral("Llamar"), QStringLiteral("Llamar desde"),
                                     false, true},
                   LineActionControl{LineAction::doNotDisturb,
                                     QStringLiteral("do_not_disturb_on"),
                                     QStringLiteral("No molestar"),
                                     {},
                                     true,
                                     false}};
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(R"(
        import QtQuick
        import Vintor.Lines
        Item {
            required property var row
            readonly property list<lineActionControl> typed: row.buttons
            readonly property int count: typed.length
            readonly property string second: row.buttons[1].label + "|" + row.buttons[1].icon
            readonly property var actions: Array.prototype.map.call(row.buttons, c => c.action)
            readonly property var checkable: Array.prototype.map.call(row.buttons, c => c.checkable)
            readonly property var enabled: Array.prototype.map.call(row.buttons, c => c.enabled)
            readonly property int emptyMenu: row.menu.length
            readonly property int made: repeater.count
            Repeater {
                id: repeater
                model: row.buttons
                Item {
                    required property lineActionControl modelData
                    objectName: "made_" + modelData.action + "_" + modelData.on
                }
            }
        }
    )",
                      QUrl(QStringLiteral("qrc:/view_test/RowControls.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("row"), QVariant::fromValue(row)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();

    EXPECT_EQ(view->property("count").toInt(), 2);
    EXPECT_EQ(view->property("second").toString(), QStringLiteral("No molestar|do_not_disturb_on"));
    EXPECT_EQ(view->property("actions").toStringList(),
              (QStringList{QStringLiteral("call"), QStringLiteral("doNotDisturb")}));
    EXPECT_EQ(view->property("checkable").toList(), (QVariantList{false, true}));
    EXPECT_EQ(view->property("enabled").toList(), (QVariantList{true, false}));
    EXPECT_EQ(view->property("emptyMenu").toInt(), 0);
    EXPECT_EQ(view->property("made").toInt(), 2);
    QStringList made;
    for (QQuickItem *child : qobject_cast<QQuickItem *>(view.get())->childItems())
        if (!child->objectName().isEmpty())
            made << child->objectName();
    EXPECT_EQ(made, (QStringList{QStringLiteral("made_call_false"),
                                 QStringLiteral("made_doNotDisturb_true")}));
}

TEST_F(LineScreens, FreshUser_CreatesACentralAndALine_ItRegisters)
{
    // GIVEN no central and no line
    ASSERT_TRUE(load());
    EXPECT_EQ(textOf(QStringLiteral("linesEmpty")),
              QStringLiteral("Todavía no hay líneas. Agregá una, o "
                             "importá un JSON de cuentas desde Ajustes."));
    EXPECT_FALSE(find(QStringLiteral("centralFilterChip"))) << "no chip without centrals";

    // WHEN the user opens "Línea" and, from its "+", a new central
    click(QStringLiteral("newLine"));
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(textOf(QStringLiteral("accountCentralNote")),
              QStringLiteral("Todavía no hay centrales: creá una con +"));
    click(QStringLiteral("newCentral"));
    ASSERT_EQ(depth(), 3);
    // an empty port is refused, a host is required
    type(QStringLiteral("centralDomain"), QStringLiteral(" "));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    click(QStringLiteral("saveCentral"));
    EXPECT_EQ(textOf(QStringLiteral("centralDomainNote")), QStringLiteral("Obligatorio"));
    type(QStringLiteral("centralDomain"), QStringLiteral("pbx.oficina.test"));
    type(QStringLiteral("centralName"), QStringLiteral("Oficina"));
    screenshot(QStringLiteral("central_editor"));
    click(QStringLiteral("saveCentral"));

    // THEN the central is saved and chosen in the line editor, which is shown again
    EXPECT_TRUE(waitToast(QStringLiteral("Guardada: Oficina")));
    ASSERT_EQ(depth(), 2);
    ASSERT_EQ(centrals->state().size(), 1);
    EXPECT_EQ(textOf(QStringLiteral("accountCentralNote")),
              QStringLiteral("pbx.oficina.test:5060 · UDP"));

    // WHEN saved empty, every required field says so
    click(QStringLiteral("saveAndRegister"));
    EXPECT_EQ(textOf(QStringLiteral("accountUserNote")), QStringLiteral("Obligatorio"));
    EXPECT_EQ(textOf(QStringLiteral("accountPasswordNote")), QStringLiteral("Obligatoria"));
    EXPECT_TRUE(accounts->state().isEmpty());

    // WHEN the user types the extension (letters do not get in), password, name and tags
    type(QStringLiteral("accountUser"), QStringLiteral("2x01"));
    type(QStringLiteral("accountPassword"), QStringLiteral("clave-201"));
    type(QStringLiteral("accountLabel"), QStringLiteral("Recepción"));
    type(QStringLiteral("accountTags"), QStringLiteral(" Ventas, ,Turno noche, Ventas"));
    EXPECT_EQ(find(QStringLiteral("accountPasswordInput"))->property("displayText").toString(),
              QString(9, QChar(0x25CF)))
        << "the password shows as dots";
    screenshot(QStringLiteral("account_editor"));
    click(QStringLiteral("saveAndRegister"));

    // THEN the line is saved with its central and clean tags, registers, and the editor closes
    EXPECT_TRUE(waitToast(QStringLiteral("Registrada: Recepción")));
    ASSERT_EQ(accounts->state().size(), 1);
    const SipAccount saved = accounts->state().first().account();
    EXPECT_EQ(saved.username(), QStringLiteral("201"));
    EXPECT_EQ(saved.domain(), QStringLiteral("pbx.oficina.test"));
    EXPECT_EQ(saved.tags(), (QStringList{QStringLiteral("Ventas"), QStringLiteral("Turno noche")}));
    EXPECT_TRUE(waitRegistered(saved.id()));
    EXPECT_EQ(depth(), 1);
    vtest::waitUntil(
        [&] { return inRow(QStringLiteral("Recepción"), QStringLiteral("lineBadge")) != nullptr; },
        3000);
    ASSERT_TRUE(inRow(QStringLiteral("Recepción"), QStringLiteral("lineBadge")));
    EXPECT_EQ(inRow(QStringLiteral("Recepción"), QStringLiteral("lineBadge"))
                  ->property("tooltip")
                  .toString(),
              QStringLiteral("Registrada"));
}

TEST_F(LineScreens, Editors_OverLongTexts_ShowTheirLimitAndSaveNothing)
{
    // GIVEN the central editor opened from a new line
    ASSERT_TRUE(load());
    click(QStringLiteral("newLine"));
    click(QStringLiteral("newCentral"));
    ASSERT_EQ(depth(), 3);
    // WHEN the host typed is longer than a host name can be
    type(QStringLiteral("centralDomain"), QString(254, QLatin1Char('h')));
    click(QStringLiteral("saveCentral"));
    // THEN the field says how long it may be, and nothing is saved
    EXPECT_EQ(textOf(QStringLiteral("centralDomainNote")),
              QStringLiteral("Host o IP inválido: como máximo 253 caracteres"));
    EXPECT_TRUE(centrals->state().isEmpty());
    screenshot(QStringLiteral("central_editor_too_long"));
    click(QStringLiteral("centralDomainInput"));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    keys(QStringLiteral("pbx.oficina.test"));
    click(QStringLiteral("saveCentral"));
    ASSERT_TRUE(waitToast(QStringLiteral("Guardada: pbx.oficina.test")));
    ASSERT_EQ(depth(), 2);

    // WHEN the line's extension and display name are longer than the SIP stack takes
    type(QStringLiteral("accountUser"), QString(257, QLatin1Char('2')));
    type(QStringLiteral("accountPassword"), QStringLiteral("clave-201"));
    type(QStringLiteral("accountDisplayName"), QString(257, QLatin1Char('D')));
    click(QStringLiteral("saveAndRegister"));
    // THEN each field says how long it may be, and nothing is saved or registered
    EXPECT_EQ(textOf(QStringLiteral("accountUserNote")),
              QStringLiteral("Interno inválido: como máximo 256 caracteres"));
    EXPECT_EQ(textOf(QStringLiteral("accountDisplayNameNote")),
              QStringLiteral("Nombre para mostrar inválido: como máximo 256 caracteres"));
    EXPECT_TRUE(accounts->state().isEmpty());
    EXPECT_EQ(depth(), 2);
    screenshot(QStringLiteral("account_editor_too_long"));
}

TEST_F(LineScreens, EditingALine_PasswordNeverShownAndKeptWhenLeftEmpty)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    const QString id = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                               QStringLiteral("Caja"), {}, QStringLiteral("secreta-201"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")); }));

    // WHEN the row is tapped
    click(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    ASSERT_EQ(depth(), 2);
    vtest::waitUntil([&] { return find(QStringLiteral("accountPasswordInput")) != nullptr; }, 3000);
    settle();
    // THEN the password field is empty, the help says the stored one stays, and the mute
    // defaults are there
    QQuickItem *password = find(QStringLiteral("accountPasswordInput"));
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->property("text").toString().isEmpty());
    EXPECT_FALSE(textOf(QStringLiteral("accountPasswordNote")).contains(QStringLiteral("secreta")));
    ASSERT_TRUE(find(QStringLiteral("callMuteDefaultsField")));
    click(find(QStringLiteral("muteSwitch_micIncoming")));
    EXPECT_TRUE(muteDefaults->of(id).micIncoming());
    // shown password: still nothing to show
    click(QStringLiteral("accountPasswordEnd"));
    EXPECT_TRUE(
        find(QStringLiteral("accountPasswordInput"))->property("displayText").toString().isEmpty());
    screenshot(QStringLiteral("account_editor_existing"));

    // WHEN saved and registered with the field left empty
    click(QStringLiteral("saveAndRegister"));
    EXPECT_TRUE(waitToast(QStringLiteral("Registrada: Caja")));
    EXPECT_EQ(await(repository->readPassword(id)), QStringLiteral("secreta-201"));
    EXPECT_EQ(engine->passwords().value(id), QStringLiteral("secreta-201"));
}

// GIVEN a line, with two centrals on one host WHEN its editor's central list is opened THEN
// each entry is drawn in the field's own font (not the window's small default), with the
// central's port; WHEN Return is pressed in a field after an edit THEN the line is saved and
// registered, as with its primary button.
TEST_F(LineScreens, LineEditor_ListInTheFieldsFont_ReturnSaves)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addCentral(QStringLiteral("pbx-2"), QStringLiteral("pbx.example"), QStringLiteral("Depósito"));
    const QString id = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                               QStringLiteral("Caja"), {}, QStringLiteral("secreta-201"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")); }));
    click(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    ASSERT_EQ(depth(), 2);
    ASSERT_TRUE(vtest::waitUntil([&] { return find(QStringLiteral("accountCentral")); }, 3000));
    settle();
    // The texts drawn for a list's entries, wherever its popup put them (the field's own
    // text left out).
    const auto entryTexts = [&](const QString &text, const QQuickItem *fieldText) {
        QList<QQuickItem *> found;
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            if (item != fieldText && item->isVisible() && item->inherits("QQuickText") &&
                item->property("text").toString() == text)
                found << item;
            items << item->childItems();
        }
        return found;
    };
    QStringList shownEntries;
    // Opens the list, checks that each entry is drawn once in the field's font, closes it.
    const auto checkList = [&](QQuickItem *combo, const QQuickItem *fieldText,
                               const QString &picture) {
        ASSERT_TRUE(combo && fieldText);
        const QFont fieldFont = fieldText->property("font").value<QFont>();
        QStringList entries;
        for (int i = 0; i < combo->property("count").toInt(); ++i) {
            QString text;
            QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            entries << text;
        }
        ASSERT_GE(entries.size(), 2);
        click(combo);
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return entryTexts(entries.last(), fieldText).size() == 1; }, 3000))
            << entries.last().toStdString();
        vtest::waitUntilStill(*window);
        for (const QString &entry : entries) {
            const QList<QQuickItem *> drawn = entryTexts(entry, fieldText);
            ASSERT_EQ(drawn.size(), 1) << entry.toStdString();
            const QFont font = drawn.first()->property("font").value<QFont>();
            EXPECT_EQ(font.family(), fieldFont.family()) << entry.toStdString();
            EXPECT_EQ(font.pixelSize(), fieldFont.pixelSize()) << entry.toStdString();
        }
        screenshot(picture);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return entryTexts(entries.last(), fieldText).isEmpty(); }, 3000));
        ASSERT_EQ(depth(), 2) << "Escape closed the list only";
        shownEntries = entries;
    };
    checkList(find(QStringLiteral("accountCentral")), find(QStringLiteral("accountCentralText")),
              QStringLiteral("account_editor_central_list"));
    EXPECT_EQ(shownEntries, (QStringList{QStringLiteral("Oficina · pbx.example:5060"),
                                         QStringLiteral("Depósito · pbx.example:5060")}));
    QQuickItem *profile = find(QStringLiteral("audioProfileField"));
    ASSERT_TRUE(profile);
    QQuickItem *profileCombo = nullptr;
    QQuickItem *profileText = nullptr;
    for (QList<QQuickItem *> items{profile}; !items.isEmpty();) {
        QQuickItem *item = items.takeLast();
        if (item->objectName() == QLatin1String("dropdown"))
            profileCombo = item;
        if (item->objectName() == QLatin1String("dropdownText"))
            profileText = item;
        items << item->childItems();
    }
    checkList(profileCombo, profileText, QStringLiteral("account_editor_audio_profile_list"));

    type(QStringLiteral("accountLabel"), QStringLiteral(" 2"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(waitToast(QStringLiteral("Registrada: Caja 2")));
    ASSERT_EQ(accounts->state().size(), 1);
    EXPECT_EQ(accounts->state().first().account().label(), QStringLiteral("Caja 2"));
    EXPECT_TRUE(waitRegistered(id));
}

// GIVEN a line WHEN its editor is opened from the row and closed with Escape, 200 times, a
// password typed into it the first time THEN each closed editor is destroyed with its form
// (with the typed password) before the next opens, and none is left alive at the end (closed
// screens once stayed in memory for the whole run).
TEST_F(LineScreens, LineEditor_OpenedAndClosed200Times_EveryClosedOneDestroyed)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"), {},
            QStringLiteral("secreta-201"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")); }));
    auto *stack =
        find(QStringLiteral("stack"))->property("inUse").value<morvane::MorvaneStackController *>();
    ASSERT_TRUE(stack);

    QList<QPointer<QObject>> closed;
    for (int round = 0; round < 200; ++round) {
        click(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
        ASSERT_EQ(depth(), 2) << round;
        const QPointer<QObject> editor = stack->top()->screen;
        ASSERT_TRUE(editor) << round;
        const QPointer<AccountEditForm> form = editor->findChild<AccountEditForm *>();
        ASSERT_TRUE(form) << round;
        if (round == 0) {
            type(QStringLiteral("accountPassword"), QStringLiteral("tecleada"));
            ASSERT_EQ(form->property("password").toString(), QStringLiteral("tecleada"));
        }
        QTest::keyClick(window.get(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(depth(), 1) << round;
        ASSERT_TRUE(vtest::waitUntil([&] { return editor.isNull() && form.isNull(); }, 3000))
            << "the editor closed in round " << round << " is still alive";
        closed << editor;
    }
    EXPECT_EQ(std::count_if(closed.cbegin(), closed.cend(),
                            [](const QPointer<QObject> &screen) { return !screen.isNull(); }),
              0);
    // The lines screen under it is still there and answers.
    click(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    EXPECT_EQ(depth(), 2);
    screenshot(QStringLiteral("line_editor_after_200_closings"));
}

// GIVEN the desktop's text scale and a phone-wide window WHEN a new and an existing line's
// editor open THEN the form's cards, fields and buttons lie inside the window, the two save
// buttons apart.
TEST_F(LineScreens, LineEditor_PhoneWide_EverythingInsideTheWindow)
{
    morvane::MorvaneThemeManager::shared()->setTextScale(1.2);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"), {},
            QStringLiteral("secreta-201"));
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing" : "new");
        ASSERT_TRUE(load(QSize(360, 800)));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")); }));
        click(existing ? inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle"))
                       : find(QStringLiteral("newLine")));
        ASSERT_EQ(depth(), 2);
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return find(QStringLiteral("accountPasswordInput")) != nullptr; }, 3000));
        vtest::waitUntilStill(*window);
        QList<QQuickItem *> parts = findAll(QStringLiteral("cardFace"));
        for (const char *name : {"accountCentral", "accountUserInput", "accountPasswordInput",
                                 "saveWithoutRegistering", "saveAndRegister"}) {
            parts << find(QString::fromLatin1(name));
            ASSERT_TRUE(parts.last()) << name;
        }
        if (existing)
            parts << find(QStringLiteral("accountPasswordNote"))
                  << find(QStringLiteral("deleteAccount"));
        ASSERT_FALSE(parts.contains(nullptr));
        for (QQuickItem *part : parts) {
            EXPECT_GE(sceneRect(part).left(), 0) << part->objectName().toStdString();
            EXPECT_LE(sceneRect(part).right(), 360) << part->objectName().toStdString();
        }
        EXPECT_FALSE(sceneRect(find(QStringLiteral("saveAndRegister")))
                         .intersects(sceneRect(find(QStringLiteral("saveWithoutRegistering")))));
        // AND every field's label is whole, on two lines where one is too short
        for (const char *name : {"accountUser", "accountPassword", "accountLabel", "accountTags",
                                 "accountDisplayName"}) {
            QQuickItem *field = find(QString::fromLatin1(name));
            ASSERT_TRUE(field) << name;
            QQuickItem *caption = field->childItems().value(0);
            ASSERT_TRUE(caption) << name;
            EXPECT_FALSE(caption->property("truncated").toBool()) << name;
        }
        // AND every drop-down's choice is cut with an ellipsis before its arrows
        expectDropDownsElideBeforeTheirArrows();
        screenshot(QString::fromLatin1(existing ? "account_editor_existing_360"
                                                : "account_editor_new_360"));
        if (existing) {
            // AND so in the editor of the line's central, with its audio profile and ringtone
            click(QStringLiteral("editCentral"));
            ASSERT_EQ(depth(), 3);
            vtest::waitUntilStill(*window);
            for (QQuickItem *face : findAll(QStringLiteral("cardFace")))
                EXPECT_LE(sceneRect(face).right(), 360);
            EXPECT_GE(findAll(QStringLiteral("dropdown")).size(), 2)
                << "audio profile and ringtone";
            expectDropDownsElideBeforeTheirArrows();
            screenshot(QStringLiteral("central_editor_360"));
        }
        root.reset();
    }
}

TEST_F(LineScreens, Lines_FiltersChipsSelectionAndBulkRegister)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addCentral(QStringLiteral("pbx-2"), QStringLiteral("pbx2.example"), QStringLiteral("Depósito"));
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                              QStringLiteral("Caja"), {QStringLiteral("Ventas")});
    const QString b = addLine(QStringLiteral("202"), QStringLiteral("pbx-1"),
                              QStringLiteral("Mostrador"), {QStringLiteral("Ventas")}, QString());
    const QString c =
        addLine(QStringLiteral("301"), QStringLiteral("pbx-2"), QStringLiteral("Depósito 1"),
                {QStringLiteral("Turno noche")}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(c));
    engine->emitRegistration(b, RegistrationState(RegistrationStatus::failed));
    ASSERT_TRUE(vtest::waitUntil([&] {
        return controller->state().registrationOf(b).status() == RegistrationStatus::failed;
    }));
    ASSERT_TRUE(load(QSize(1440, 900)));
    click(QStringLiteral("detailsToggle"));

    // THEN the chips count all lines; the failed line without message reads "desconocido"
    EXPECT_EQ(chipLabels(QStringLiteral("statusChip")),
              (QStringList{QStringLiteral("Todas (3)"), QStringLiteral("Sonando (0)"),
                           QStringLiteral("En llamada (0)"), QStringLiteral("Registradas (1)"),
                           QStringLiteral("Con error (1)"), QStringLiteral("Sin registrar (1)")}));
    EXPECT_EQ(chipLabels(QStringLiteral("tagChip")),
              (QStringList{QStringLiteral("Turno noche"), QStringLiteral("Ventas")}));
    EXPECT_EQ(inRow(QStringLiteral("Mostrador"), QStringLiteral("lineBadge"))
                  ->property("tooltip")
                  .toString(),
              QStringLiteral("Error: desconocido"));
    EXPECT_TRUE(inRow(QStringLiteral("Mostrador"), QStringLiteral("lineSwitch"))
                    ->property("checked")
                    .toBool());
    EXPECT_EQ(textOf(QStringLiteral("centralFilterChipText")), QStringLiteral("Central: todas"));
    screenshot(QStringLiteral("lines_screen"));

    // WHEN the central chip's menu picks "Oficina"
    click(QStringLiteral("centralFilterChipArea"));
    QQuickItem *choice = nullptr;
    for (QQuickItem *item : findAll(QStringLiteral("centralFilterChoice")))
        if (item->property("text").toString() == QStringLiteral("Oficina (2)"))
            choice = item;
    ASSERT_TRUE(choice);
    click(choice);
    EXPECT_EQ(textOf(QStringLiteral("centralFilterChipText")), QStringLiteral("Central: Oficina"));
    EXPECT_EQ(findAll(QStringLiteral("lineRow")).size(), 2);
    EXPECT_EQ(chipLabels(QStringLiteral("statusChip")).first(), QStringLiteral("Todas (3)"))
        << "counts stay over all lines";

    // WHEN both lines are selected (a long press starts the selection) and registered
    longPress(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    ASSERT_TRUE(find(QStringLiteral("selectionBar")));
    click(QStringLiteral("selectAll"));
    EXPECT_EQ(textOf(QStringLiteral("selectionCount")), QStringLiteral("2 seleccionadas"));
    screenshot(QStringLiteral("lines_screen_selection"));
    click(QStringLiteral("bulkRegister"));
    // THEN the selection is gone at once and one of two registered (one has no password)
    EXPECT_FALSE(find(QStringLiteral("selectionBar")));
    EXPECT_TRUE(waitToast(QStringLiteral("Registradas: 1 de 2")));
    EXPECT_EQ(toastType(), int(ToastType::error));
    EXPECT_TRUE(waitRegistered(a));

    // AND two lines with passwords give "Registradas: 2"
    centralFilter->set(std::nullopt);
    ASSERT_TRUE(await(accounts->disconnect(a)).isSuccess());
    settle();
    longPress(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    click(inRow(QStringLiteral("Depósito 1"), QStringLiteral("lineCheck")));
    click(QStringLiteral("bulkRegister"));
    EXPECT_TRUE(waitToast(QStringLiteral("Registradas: 2")));
}

TEST_F(LineScreens, Rows_NarrowWindowOnlyCallButton_ModeToasts)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"));
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                              QStringLiteral("Caja"), {}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(a));
    ASSERT_TRUE(load(QSize(1440, 900)));
    ASSERT_TRUE(inRow(QStringLiteral("Caja"), QStringLiteral("action_doNotDisturb")));

    // WHEN do-not-disturb is switched on from its button
    click(inRow(QStringLiteral("Caja"), QStringLiteral("action_doNotDisturb")));
    EXPECT_TRUE(waitToast(QStringLiteral("Caja: No molestar")));
    EXPECT_EQ(modes->state().value(a), LineMode::doNotDisturb);

    // WHEN the window is 639 wide: only the call button; the mode shows beside the name
    resize(QSize(639, 800));
    EXPECT_TRUE(inRow(QStringLiteral("Caja"), QStringLiteral("action_call")));
    EXPECT_FALSE(inRow(QStringLiteral("Caja"), QStringLiteral("action_doNotDisturb")));
    EXPECT_TRUE(inRow(QStringLiteral("Caja"), QStringLiteral("modeIcon")));
    screenshot(QStringLiteral("lines_screen_narrow"));

    // AND the menu switches it off again: "suena normal"
    click(inRow(QStringLiteral("Caja"), QStringLiteral("moreActions")));
    click(QStringLiteral("menu_doNotDisturb"));
    EXPECT_TRUE(waitToast(QStringLiteral("Caja: suena normal")));
    EXPECT_FALSE(modes->state().contains(a));

    // AND the call button hands the line to the dialer
    click(inRow(QStringLiteral("Caja"), QStringLiteral("action_call")));
    EXPECT_EQ(calledFrom, QStringList{a});
}

TEST_F(LineScreens, AudioAndAnsweringMachine_FromTheRowAndTheEditor)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addCentral(QStringLiteral("pbx-2"), QStringLiteral("casa.example"), QStringLiteral("Casa"));
    const QString id = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                               QStringLiteral("Caja"), {}, QStringLiteral("pw"));
    ASSERT_TRUE(vtest::waitUntil([&] { return audio->isLoaded() && ringtones->isLoaded(); }));
    await(audio->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Auriculares"), {}, {}, {}}));
    await(audio->assign(CascadeLevel::central, QStringLiteral("pbx-2"), QStringLiteral("p1")));
    ASSERT_TRUE(load());
    QQuickItem *action = nullptr;
    ASSERT_TRUE(vtest::waitUntil([&] {
        action = inRow(QStringLiteral("Caja"), QStringLiteral("action_audioProfile"));
        return action != nullptr;
    }));
    EXPECT_EQ(action->property("tooltip").toString(),
              QStringLiteral("Perfil de audio: Automático (heredado)"));

    // WHEN the row's audio-profile action is used THEN its dialog offers inherit and every
    // profile, and the one tapped is the line's
    click(action);
    ASSERT_TRUE(vtest::waitUntil([&] { return find(QStringLiteral("inheritOption")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("inheritOption"))->property("heading").toString(),
              QStringLiteral("Heredar: Automático"));
    EXPECT_EQ(find(QStringLiteral("inheritOption"))->property("detail").toString(),
              QStringLiteral("por defecto"));
    const QList<QQuickItem *> options = findAll(QStringLiteral("profileOption"));
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0]->property("detail").toString(), QStringLiteral("Todo del sistema"));
    EXPECT_EQ(options[1]->property("detail").toString(),
              QStringLiteral("Micrófono: del sistema · Salida: del sistema · Timbre: del sistema"));
    screenshot(QStringLiteral("line_audio_profile_dialog"));
    click(options[1]);
    ASSERT_TRUE(vtest::waitUntil([&] {
        return audio->state().assignment.own(CascadeLevel::line, id) ==
               std::optional<QString>(QStringLiteral("p1"));
    }));
    EXPECT_TRUE(vtest::waitUntil([&] {
        return inRow(QStringLiteral("Caja"), QStringLiteral("action_audioProfile"))
                   ->property("tooltip") == QLatin1String("Perfil de audio: Auriculares");
    }));
    await(audio->assign(CascadeLevel::line, id, std::nullopt));

    // WHEN the line's editor is opened THEN its profile field inherits from the central chosen
    // in the form, before anything is saved
    click(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(vtest::waitUntil([&] {
        field = find(QStringLiteral("audioProfileField"));
        return field != nullptr;
    }));
    const auto shownProfile = [&] {
        QList<QQuickItem *> found;
        vtest::collectVisible(find(QStringLiteral("audioProfileField")), QStringLiteral("dropdown"),
                              found);
        return found.isEmpty() ? QString() : found.first()->property("currentText").toString();
    };
    EXPECT_EQ(shownProfile(), QStringLiteral("Heredar: Automático (por defecto)"));
    QQuickItem *central = find(QStringLiteral("accountCentral"));
    ASSERT_TRUE(central);
    central->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Down);
    settle();
    EXPECT_TRUE(vtest::waitUntil([&] {
        return shownProfile() == QLatin1String("Heredar: Auriculares (de la central)");
    })) << shownProfile().toStdString();
    EXPECT_EQ(accounts->state().first().centralId(),
              std::optional<QString>(QStringLiteral("pbx-1")))
        << "nothing saved";
    ASSERT_TRUE(find(QStringLiteral("cascadeRingtoneField")));
    reveal(find(QStringLiteral("autoAnswerEntry")));
    screenshot(QStringLiteral("account_editor_audio"));

    // AND its answering-machine entry opens the line's answering machine
    QQuickItem *entry = find(QStringLiteral("autoAnswerEntry"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->property("text").toString(), QStringLiteral("Contestador automático: No"));
    click(entry);
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("autoAnswerScreen")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("autoAnswerScreen"))->property("subtitle").toString(),
              QStringLiteral("Caja"));
}

TEST_F(LineScreens, CentralEditor_WithTwoLines_CountsAndRefusesDelete)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("old.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"));
    addLine(QStringLiteral("202"), QStringLiteral("pbx-1"));
    ASSERT_TRUE(load());
    click(QStringLiteral("openCentrals"));
    ASSERT_EQ(textOf(QStringLiteral("centralRowSubtitle")),
              QStringLiteral("old.example:5060 · UDP · 2 cuentas"));
    click(QStringLiteral("centralRow"));
    ASSERT_EQ(depth(), 3);

    // WSS asks for its gateway
    QQuickItem *transport = find(QStringLiteral("centralTransport"));
    ASSERT_TRUE(transport);
    transport->setProperty("currentIndex", 3);
    QMetaObject::invokeMethod(transport, "activated", Q_ARG(int, 3));
    settle();
    ASSERT_TRUE(find(QStringLiteral("centralGatewayInput")));
    click(QStringLiteral("saveCentral"));
    EXPECT_EQ(textOf(QStringLiteral("centralGatewayNote")), QStringLiteral("Obligatorio"));
    transport->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(transport, "activated", Q_ARG(int, 0));
    settle();

    // A central with lines is not deleted
    click(QStringLiteral("deleteCentral"));
    EXPECT_TRUE(waitToast(
        QStringLiteral("Oficina tiene 2 cuentas: pasalas a otra central o borralas primero")));
    EXPECT_EQ(centrals->state().size(), 1);

    // A bad port is refused; then the new host is saved over both lines
    click(find(QStringLiteral("centralPortInput")));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    keys(QStringLiteral("0"));
    click(QStringLiteral("saveCentral"));
    EXPECT_EQ(textOf(QStringLiteral("centralPortNote")), QStringLiteral("Puerto inválido"));
    click(find(QStringLiteral("centralPortInput")));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    keys(QStringLiteral("5080"));
    type(QStringLiteral("centralDomain"), QStringLiteral("x"));
    click(QStringLiteral("saveCentral"));
    EXPECT_TRUE(waitToast(QStringLiteral("Guardada: Oficina (2 cuentas actualizadas)")));
    EXPECT_EQ(centrals->state().first().domain(), QStringLiteral("old.examplex"));
    EXPECT_EQ(centrals->state().first().port(), 5080);
    EXPECT_EQ(accounts->state().first().account().domain(), QStringLiteral("old.examplex"));
}

// GIVEN the desktop's text scale, a short and a long line name WHEN the lines show in a phone-wide
// and a wide window THEN a name that fits is whole, and one that does not is cut only where the
// row's marks and actions begin.
TEST_F(LineScreens, Rows_NameCutOnlyWhereTheActionsBegin)
{
    morvane::MorvaneThemeManager::shared()->setTextScale(1.2);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"));
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                              QStringLiteral("Recepción"), {}, QStringLiteral("pw"), true);
    addLine(QStringLiteral("202"), QStringLiteral("pbx-1"),
            QStringLiteral("Soporte técnico nocturno de guardia"));
    ASSERT_TRUE(waitRegistered(a));
    struct Case
    {
        QSize window;
        const char *shot;
    };
    for (const Case &c :
         {Case{{390, 800}, "lines_rows_390"}, Case{{1440, 900}, "lines_rows_1440"}}) {
        SCOPED_TRACE(c.shot);
        ASSERT_TRUE(load(c.window));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return inRow(QStringLiteral("Recepción"), QStringLiteral("action_call")); }));
        vtest::waitUntilStill(*window);
        for (const QString &name :
             {QStringLiteral("Recepción"), QStringLiteral("Soporte técnico nocturno de guardia")}) {
            SCOPED_TRACE(name.toStdString());
            QQuickItem *title = inRow(name, QStringLiteral("lineTitle"));
            ASSERT_TRUE(title);
            QQuickItem *titleRow = title->parentItem();
            qreal used = title->width();
            for (QQuickItem *mark : titleRow->childItems())
                if (mark != title && mark->isVisible())
                    used += mark->width() + titleRow->property("spacing").toReal();
            if (name == QStringLiteral("Recepción")) {
                EXPECT_FALSE(title->property("truncated").toBool())
                    << "room for it: " << titleRow->width() << " px";
            }
            if (title->property("truncated").toBool()) {
                EXPECT_LE(titleRow->width() - used, 1.0) << "cut with room to spare";
            }
        }
        screenshot(QString::fromLatin1(c.shot));
        root.reset();
    }
}

// GIVEN no central, then one WHEN the centrals open, wide and narrow THEN "Agregar central"
// sits under the centred notice, centred itself; under the list it closes the card's right edge.
TEST_F(LineScreens, Centrals_AddButtonCentredUnderTheNotice_RightUnderTheList)
{
    morvane::MorvaneThemeManager::shared()->setTextScale(1.2);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    struct Case
    {
        QSize window;
        bool withCentral;
        const char *shot;
    };
    for (const Case &c :
         {Case{{1440, 900}, false, "centrals_empty"}, Case{{390, 800}, false, "centrals_empty_390"},
          Case{{1440, 900}, true, "centrals_one"}}) {
        SCOPED_TRACE(c.shot);
        if (c.withCentral)
            addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"),
                       QStringLiteral("Oficina"));
        ASSERT_TRUE(load(c.window));
        click(QStringLiteral("openCentrals"));
        ASSERT_EQ(depth(), 2);
        vtest::waitUntilStill(*window);
        QQuickItem *button = find(QStringLiteral("addCentral"));
        ASSERT_TRUE(button);
        const QRectF at = sceneRect(button);
        if (c.withCentral) {
            QQuickItem *row = find(QStringLiteral("centralRow"));
            ASSERT_TRUE(row);
            EXPECT_NEAR(at.right(), sceneRect(row).right(), 1.0);
        } else {
            QQuickItem *notice = find(QStringLiteral("noCentrals"));
            ASSERT_TRUE(notice);
            EXPECT_NEAR(at.center().x(), sceneRect(notice).center().x(), 1.0)
                << "the button's centre is " << at.center().x() - sceneRect(notice).center().x()
                << " px off the notice's";
            EXPECT_GT(at.top(), sceneRect(notice).bottom());
        }
        screenshot(QString::fromLatin1(c.shot));
        root.reset();
    }
}

// GIVEN a line and a central without lines WHEN their editors' delete buttons are pressed THEN
// each asks in a dialog naming what goes; "No" keeps it and the editor open, "Sí, borrar"
// deletes it and closes the editor.
TEST_F(LineScreens, DeleteDialogs_NoKeeps_YesDeletesAndCloses)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addCentral(QStringLiteral("pbx-2"), QStringLiteral("pbx.vacia.test"), QStringLiteral("Vacía"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")); }));

    click(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    ASSERT_EQ(depth(), 2);
    click(QStringLiteral("deleteAccount"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("confirmDelete")) != nullptr; }, 3000));
    EXPECT_EQ(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Borrar cuenta"));
    EXPECT_EQ(textOf(QStringLiteral("dialogText")),
              QStringLiteral("Se desregistra y se borra Caja, con su contraseña."));
    click(QStringLiteral("keepAccount"));
    EXPECT_FALSE(find(QStringLiteral("confirmDelete")));
    EXPECT_EQ(accounts->state().size(), 1);
    EXPECT_EQ(depth(), 2);
    click(QStringLiteral("deleteAccount"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("confirmDelete")) != nullptr; }, 3000));
    click(QStringLiteral("confirmDelete"));
    ASSERT_TRUE(vtest::waitUntil([&] { return accounts->state().isEmpty(); }, 3000));
    EXPECT_TRUE(vtest::waitUntil([&] { return depth() == 1; }, 3000));

    click(QStringLiteral("openCentrals"));
    ASSERT_EQ(depth(), 2);
    click(withText(QStringLiteral("centralRowTitle"), QStringLiteral("Vacía")));
    ASSERT_EQ(depth(), 3);
    click(QStringLiteral("deleteCentral"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("confirmDelete")) != nullptr; }, 3000));
    EXPECT_EQ(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Borrar central"));
    EXPECT_EQ(textOf(QStringLiteral("dialogText")), QStringLiteral("Se borra Vacía."));
    screenshot(QStringLiteral("central_delete_dialog"));
    click(QStringLiteral("keepCentral"));
    EXPECT_EQ(centrals->state().size(), 2);
    EXPECT_EQ(depth(), 3);
    click(QStringLiteral("deleteCentral"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("confirmDelete")) != nullptr; }, 3000));
    click(QStringLiteral("confirmDelete"));
    ASSERT_TRUE(vtest::waitUntil([&] { return centrals->state().size() == 1; }, 3000));
    EXPECT_TRUE(vtest::waitUntil([&] { return depth() == 2; }, 3000));
    EXPECT_FALSE(withText(QStringLiteral("centralRowTitle"), QStringLiteral("Vacía")));
}

class RefusingKeychainScreens : public LineScreens
{
protected:
    void SetUp() override
    {
        refusingKeychain = true;
        LineScreens::SetUp();
    }
};

TEST_F(RefusingKeychainScreens, KeychainRefuses_PlainStorageOffered_SaveRunsAgain)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"));
    ASSERT_TRUE(load());
    click(QStringLiteral("newLine"));
    type(QStringLiteral("accountUser"), QStringLiteral("201"));
    type(QStringLiteral("accountPassword"), QStringLiteral("clave"));
    click(QStringLiteral("saveAndRegister"));

    // THEN the plain-storage dialog asks, with the reason and the warning
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("plainConfirm")) != nullptr; }, 3000));
    EXPECT_EQ(textOf(QStringLiteral("plainReason")),
              QStringLiteral("No se pudo guardar la contraseña en el llavero del sistema."));
    EXPECT_TRUE(find(QStringLiteral("plainPasswordWarning")));
    screenshot(QStringLiteral("plain_storage_offer"));

    // WHEN the user cancels: nothing more, the editor stays
    click(QStringLiteral("plainCancel"));
    EXPECT_FALSE(find(QStringLiteral("plainConfirm")));
    EXPECT_FALSE(plain->state());
    EXPECT_EQ(depth(), 2);

    // WHEN saved again and plain storage accepted: the save runs again and succeeds
    click(QStringLiteral("saveAndRegister"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("plainConfirm")) != nullptr; }, 3000));
    click(QStringLiteral("plainConfirm"));
    EXPECT_TRUE(waitToast(QStringLiteral("Registrada: 201@")));
    EXPECT_TRUE(plain->state());
    EXPECT_TRUE(await(plainStore->read(QStringLiteral("sip_passwords")))
                    ->contains(QStringLiteral("clave")));
    EXPECT_EQ(depth(), 1);
}

TEST_F(LineScreens, Selection_TaggedFromTheTagScreen)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                              QStringLiteral("Caja"), {QStringLiteral("Ventas")});
    const QString b =
        addLine(QStringLiteral("202"), QStringLiteral("pbx-1"), QStringLiteral("Mostrador"));
    ASSERT_TRUE(load());
    // The accounts have no button of their own here: Ajustes lists them
    EXPECT_FALSE(find(QStringLiteral("openAccounts")));

    // Selecting both and tagging them from the tag screen
    longPress(inRow(QStringLiteral("Caja"), QStringLiteral("lineTitle")));
    click(inRow(QStringLiteral("Mostrador"), QStringLiteral("lineCheck")));
    click(QStringLiteral("bulkTag"));
    ASSERT_EQ(depth(), 2);
    ASSERT_TRUE(find(QStringLiteral("existingTag")));
    click(QStringLiteral("existingTag"));
    EXPECT_EQ(find(QStringLiteral("tagFieldInput"))->property("text").toString(),
              QStringLiteral("Ventas"));
    screenshot(QStringLiteral("tag_lines"));
    click(find(QStringLiteral("tagFieldInput")));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(waitToast(QStringLiteral("Etiquetadas: 2")));
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(accounts->byId(b)->account().tags(), QStringList{QStringLiteral("Ventas")});
    EXPECT_EQ(accounts->byId(a)->account().tags(), QStringList{QStringLiteral("Ventas")});
}

// GIVEN the desktop's text scale WHEN the line actions open in a wide and in a narrow window
// THEN the list starts at its top, with its note whole under the screen's top edge.
TEST_F(LineScreens, LineActions_TheNoteWholeAtTheTop_WideAndNarrow)
{
    morvane::MorvaneThemeManager::shared()->setTextScale(1.15);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    for (const QSize size : {QSize(1440, 900), QSize(480, 800)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(load(size, R"(
import QtQuick
import Morvane.Ui
import Vintor.Lines
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Ajustes"
        child: LineActionsScreen {}
    }
}
)"));
        QQuickItem *list = find(QStringLiteral("lineActionsList"));
        QQuickItem *note = find(QStringLiteral("lineActionsNote"));
        ASSERT_TRUE(list && note);
        const qreal listTop = list->mapToScene(QPointF()).y();
        EXPECT_GE(note->mapToScene(QPointF()).y(), listTop - 0.5)
            << "the note starts " << listTop - note->mapToScene(QPointF()).y() << " px above";
        if (size.width() < 600)
            screenshot(QStringLiteral("line_actions_narrow"));
    }
}

TEST_F(LineScreens, PasswordStorageTile_ToPlainThroughTheOfferAndBack)
{
    ASSERT_TRUE(load(QSize(1440, 900), tileDocument));
    // (on Linux it names what keeps them here: the Secret Service, not macOS's or Windows's)
    EXPECT_EQ(textOf(QStringLiteral("passwordStorageSubtitle")),
              QStringLiteral("Sí: cifradas por el Secret Service (GNOME Keyring o KWallet)"));
    EXPECT_FALSE(find(QStringLiteral("plainPasswordWarning")));
    screenshot(QStringLiteral("password_storage_tile_keychain"));
    // WHEN switched off: the offer, without a reason; accepted, the passwords move to the file
    click(QStringLiteral("passwordStorageSwitch"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("plainConfirm")) != nullptr; }, 3000));
    EXPECT_FALSE(find(QStringLiteral("plainReason")));
    click(QStringLiteral("plainConfirm"));
    ASSERT_TRUE(vtest::waitUntil([&] { return plain->state(); }, 3000));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("passwordStorageSubtitle")),
              QStringLiteral("No: se guardan sin cifrar en un archivo"));
    EXPECT_TRUE(find(QStringLiteral("plainPasswordWarning")));
    EXPECT_FALSE(find(QStringLiteral("passwordStorageSwitch"))->property("checked").toBool());
    screenshot(QStringLiteral("password_storage_tile_plain"));
    // WHEN switched on again: back to the keychain
    click(QStringLiteral("passwordStorageSwitch"));
    EXPECT_TRUE(waitToast(QStringLiteral("Contraseñas pasadas al llavero")));
    EXPECT_FALSE(plain->state());
}

TEST_F(RefusingKeychainScreens, PasswordStorageTile_KeychainRefusesTheReturn)
{
    ASSERT_TRUE(await(plain->set(true)).isSuccess());
    await(vault->writePassword(QStringLiteral("acc-1"), QStringLiteral("pw")));
    ASSERT_TRUE(load(QSize(1440, 900), tileDocument));
    click(QStringLiteral("passwordStorageSwitch"));
    EXPECT_TRUE(waitToast(
        QStringLiteral("No se pudo usar el llavero: El llavero del sistema no deja guardar")));
    EXPECT_TRUE(plain->state());
    settle();
    EXPECT_FALSE(find(QStringLiteral("passwordStorageSwitch"))->property("checked").toBool());
}

TEST_F(LineScreens, RowMenu_IconsInsideTheWindow_ClosesAfterAChoice)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"));
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                              QStringLiteral("Caja"), {}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(a));
    struct Case
    {
        QSize window;
        const char *shot;
    };
    for (const Case &c :
         {Case{{1440, 900}, "lines_row_menu"}, Case{{420, 560}, "lines_row_menu_420"}}) {
        SCOPED_TRACE(c.shot);
        ASSERT_TRUE(load(c.window));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return inRow(QStringLiteral("Caja"), QStringLiteral("moreActions")); }));
        // WHEN the row's "⋮" is pressed and "Editar" chosen THEN the menu closes and the line's
        // editor opens
        click(inRow(QStringLiteral("Caja"), QStringLiteral("moreActions")));
        ASSERT_TRUE(vtest::waitUntil([&] { return popupOpen(QStringLiteral("lineMenu")); }, 2000));
        click(find(QStringLiteral("menu_edit")));
        EXPECT_TRUE(vtest::waitUntil([&] { return !popupOpen(QStringLiteral("lineMenu")); }, 1000));
        EXPECT_EQ(depth(), 2);
        QMetaObject::invokeMethod(find(QStringLiteral("stack")), "popHandler");
        ASSERT_TRUE(vtest::waitUntil([&] { return depth() == 1; }));
        vtest::waitUntilStill(*window);
        // WHEN it is opened again
        click(inRow(QStringLiteral("Caja"), QStringLiteral("moreActions")));
        ASSERT_TRUE(vtest::waitUntil([&] { return popupOpen(QStringLiteral("lineMenu")); }, 2000));
        vtest::waitUntilStill(*window);
        // THEN every entry shows its icon and its label, inside the window
        QList<QQuickItem *> entries;
        for (QQuickItem *item : findAll(QStringLiteral("menuIcon")))
            entries << item->parentItem()->parentItem();
        ASSERT_GE(entries.size(), 5);
        const QRectF inside(0, 0, c.window.width(), c.window.height());
        for (QQuickItem *entry : entries) {
            const QString name = entry->objectName();
            QQuickItem *icon = nullptr;
            for (QQuickItem *i : findAll(QStringLiteral("menuIcon")))
                if (entry->isAncestorOf(i))
                    icon = i;
            ASSERT_TRUE(icon) << name.toStdString();
            EXPECT_FALSE(icon->property("icon").toString().isEmpty()) << name.toStdString();
            EXPECT_FALSE(entry->property("text").toString().isEmpty()) << name.toStdString();
            EXPECT_TRUE(inside.contains(sceneRect(entry)))
                << name.toStdString() << " at " << sceneRect(entry).x() << ","
                << sceneRect(entry).y();
        }
        // AND with the line in no mode nothing is checked ("Usar por defecto" is no mode)
        EXPECT_TRUE(findAll(QStringLiteral("menuCheck")).isEmpty());
        screenshot(QString::fromLatin1(c.shot));
        // WHEN a mode is chosen from it THEN the menu closes too, and the mode is the line's
        click(find(QStringLiteral("menu_autoAnswer")));
        EXPECT_TRUE(waitToast(QStringLiteral("Caja: Autoatender")));
        EXPECT_FALSE(popupOpen(QStringLiteral("lineMenu")));
        // AND its entry shows it checked the next time
        click(inRow(QStringLiteral("Caja"), QStringLiteral("moreActions")));
        ASSERT_TRUE(vtest::waitUntil([&] { return popupOpen(QStringLiteral("lineMenu")); }, 2000));
        QQuickItem *check = nullptr;
        for (QQuickItem *i : findAll(QStringLiteral("menuCheck")))
            if (find(QStringLiteral("menu_autoAnswer"))->isAncestorOf(i))
                check = i;
        EXPECT_TRUE(check) << "the line's mode is checked";
        click(find(QStringLiteral("menu_autoAnswer")));
        EXPECT_TRUE(waitToast(QStringLiteral("Caja: suena normal")));
        EXPECT_FALSE(popupOpen(QStringLiteral("lineMenu")));
        root.reset();
    }
}

// GIVEN the line editor WHEN the passwords go to the plain file THEN its footer no longer says
// they are kept in the system's keychain; AND the central editor's host shows its example
// "pbx.ejemplo.com" in the hint colour, unlike the text typed into it.
TEST_F(LineScreens, Editors_FooterFollowsThePasswordsStorage_HintsInTheHintColour)
{
    ASSERT_TRUE(load());
    click(QStringLiteral("newLine"));
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(textOf(QStringLiteral("passwordStorageNote")),
              QStringLiteral("La contraseña se guarda en el llavero del sistema."));
    ASSERT_TRUE(await(plain->set(true)).isSuccess());
    settle();
    EXPECT_EQ(
        textOf(QStringLiteral("passwordStorageNote")),
        QStringLiteral("La contraseña se guarda sin cifrar en un archivo de esta computadora."));
    screenshot(QStringLiteral("account_editor_plain_storage"));

    click(QStringLiteral("newCentral"));
    ASSERT_EQ(depth(), 3);
    QQuickItem *host = find(QStringLiteral("centralDomainInput"));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->property("placeholderText").toString(), QStringLiteral("pbx.ejemplo.com"));
    const QColor hint = host->property("placeholderTextColor").value<QColor>();
    // (the one placeholder colour of every field, faded: it never reads as a typed value)
    EXPECT_EQ(hint, morvane::MorvaneThemeManager::shared()->placeholderText());
    EXPECT_LT(hint.alphaF(), host->property("color").value<QColor>().alphaF());
    EXPECT_NE(hint, host->property("color").value<QColor>()) << "the hint looks like typed text";
    screenshot(QStringLiteral("central_editor_hint"));
}

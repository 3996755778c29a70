// The feature-code, contact and history screens as a person uses them: the real QML in an
// offscreen window over the application's own holders (the fake engine), real key and mouse
// events, and screenshots of what the user sees.
#include "composition_world.h"

#include "features/autoanswer/autoanswer.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"
#include "features/dialer/dialer.h"
#include "features/history/presentation/history_screen_model.h"
#include "features/lines/lines.h"
#include "features/shell/domain/vintor_theme.h"
#include "features/shell/presentation/shell_controller.h"
#include "features/shortcuts/shortcuts.h"
#include "theme/morvane_theme_manager.h"
#include "view_test_support.h"
#include <vtest/quick_hands.h>

#include <QAbstractItemModelTester>
#include <QFontMetricsF>
#include <QQmlComponent>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using vtest::waitUntil;

namespace {

/// A section's stack with `screen` as its root, and the toast host.
QByteArray stackWith(const QByteArray &imports, const QByteArray &screen)
{
    return "import QtQuick\nimport Morvane.Ui\n" + imports + R"(
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        title: "Sección"
        child: )" +
           screen + R"(
    }
    MorvaneToastHost {}
}
)";
}

// The address book and the history with the views of later modules handed to them as the
// program's root view hands them: the contact editor with its ringtone field, the message player
// and the call button.
const QByteArray contactsImports = "import Vintor.Audio\nimport Vintor.Contacts\n";
const QByteArray contactsScreen = R"(ContactsScreen {
            contactEditor: Component {
                ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
            }
        })";
const QByteArray historyImports =
    "import Vintor.Audio\nimport Vintor.Contacts\nimport Vintor.Dialer\nimport Vintor.History\n";
const QByteArray historyScreen = R"(HistoryScreen {
            playButton: Component { AudioPlayButton {} }
            callButton: Component { CallButton {} }
            contactEditor: Component {
                ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
            }
        })";

// The dialer beside the calls panel, as the shell lays them out in a wide window, with the
// contact editor as the root view hands it.
const QByteArray dialerAndPanel = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
import Vintor.Call
import Vintor.Contacts
import Vintor.Dialer
Rectangle {
    color: Theme.pageBackground
    DialerScreen {
        objectName: "dialer"
        contactEditor: Component {
            ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
        }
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
    MorvaneToastHost {}
}
)";

struct Host : ViewFixtureHost
{
    using ViewFixture::findAll;
    using ViewFixture::sceneRect;
    using ViewFixture::screenshot;
    using ViewFixture::window;
};

class DirectoryScreens : public composition_world::CompositionWorld
{
protected:
    void SetUp() override
    {
        CompositionWorld::SetUp();
        vtest::await(keyboardShortcutsProvider.read(*scope)->loaded());
        vtest::await(lastLineByNumberProvider.read(*scope)->loaded());
        host = std::make_unique<Host>();
        ASSERT_TRUE(waitUntil([&] {
            return contactsProvider.read(*scope)->isLoaded() &&
                   centralsProvider.read(*scope)->isLoaded() &&
                   featureCodesProvider.read(*scope)->isLoaded();
        }));
    }
    void TearDown() override
    {
        host.reset();
        CompositionWorld::TearDown();
    }
    /// Stores the lines (id, label) and waits until every one is registered.
    void addLines(const QList<std::pair<QString, QString>> &lines)
    {
        stored_lines::importRegistered(*accounts, *controller(), lines);
    }
    SipController *controller() { return CompositionWorld::controller; }
    CallHistoryNotifier *history() { return CompositionWorld::history; }
    QQuickItem *show(const QByteArray &document, QSize size = QSize(1440, 900))
    {
        root = host->load(document, {}, size);
        vtest::waitUntilStill(*host->window);
        return root;
    }
    void settle() { vtest::settle(*host->window); }
    /// The visible items named `name`, top to bottom.
    QList<QQuickItem *> visible(const char *name) const
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *item : host->findAll(name))
            if (item->isVisible() && item->window())
                shown << item;
        std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) {
            return Host::sceneRect(a).y() < Host::sceneRect(b).y();
        });
        return shown;
    }
    QQuickItem *find(const char *name) const
    {
        const auto all = visible(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    QStringList texts(const char *name) const
    {
        QStringList list;
        for (QQuickItem *item : visible(name))
            list << item->property("text").toString();
        return list;
    }
    /// The visible item named `name` inside the row (named `rowName`) whose `key` is `text`.
    QQuickItem *inRow(const char *rowName, const char *key, const QString &value,
                      const char *name) const
    {
        for (QQuickItem *row : visible(rowName)) {
            if (row->property(key).toString() != value)
                continue;
            for (QQuickItem *item : visible(name))
                if (row->isAncestorOf(item))
                    return item;
        }
        return nullptr;
    }
    QQuickItem *withText(const char *name, const QString &text) const
    {
        for (QQuickItem *item : visible(name))
            if (item->property("text").toString() == text)
                return item;
        return nullptr;
    }
    /// Scrolls the item's list or page until it is in sight, as a user would.
    void reveal(QQuickItem *item)
    {
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            const QRectF inView =
                item->mapRectToItem(p, QRectF(0, 0, item->width(), item->height()));
            if (inView.bottom() > p->height() - 90 || inView.top() < 0) {
                const qreal y = p->property("contentY").toReal() + inView.top() - p->height() / 3;
                p->setProperty("contentY", y);
                p->setProperty("contentY", std::max(p->property("originY").toReal(),
                                                    p->property("contentY").toReal()));
                settle();
            }
            return;
        }
    }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        reveal(item);
        vtest::click(*host->window, item);
    }
    void click(const char *name) { click(find(name)); }
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(host->window.get(), Qt::Key(k), mods);
        settle();
    }
    /// Types with real key events into whatever has the focus.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            const bool plain = c.unicode() < 128 && c.isLetterOrNumber();
            const auto k = plain                   ? Qt::Key(c.toUpper().unicode())
                           : c == QLatin1Char(' ') ? Qt::Key_Space
                                                   : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Press, host->window.get(), k, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, host->window.get(), k, QString(c), Qt::NoModifier);
        }
        settle();
    }
    /// Clicks into the form field named `name`, selects what it holds and types `text`.
    void fill(const QByteArray &name, const QString &text)
    {
        QQuickItem *input = find((name + "Input").constData());
        ASSERT_TRUE(input) << name.constData();
        click(input);
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Delete);
        type(text);
    }
    QString toast() const
    {
        QQuickItem *item = find("toast");
        return item ? item->property("message").toString() : QString();
    }
    int depth() const
    {
        QQuickItem *stack = find("stack");
        return stack ? stack->property("depth").toInt() : -1;
    }
    QObject *modelOf(const char *screen) const
    {
        QQuickItem *item = find(screen);
        return item ? item->property("model").value<QObject *>() : nullptr;
    }
    QStringList ops(const char *name) const
    {
        return engine->operationsNamed(QString::fromLatin1(name));
    }
    void screenshot(const QString &name) { host->screenshot(name); }

    FeatureCodesNotifier *codes() { return featureCodesProvider.read(*scope); }
    CentralsNotifier *centrals() { return centralsProvider.read(*scope); }
    ContactsNotifier *contacts() { return contactsProvider.read(*scope); }

    QString addCentral(const QString &name)
    {
        const QString id = QStringLiteral("c-") + name;
        vtest::await(centrals()->save(
            Central({id, name, QStringLiteral("pbx.test"), 5060, SipTransport::udp, {}})));
        return id;
    }
    void addContact(const QString &id, const QString &name, const QString &number,
                    std::optional<QString> line = std::nullopt)
    {
        Contact::Fields f;
        f.id = id;
        f.name = name;
        f.number = number;
        f.accountId = line;
        ASSERT_TRUE(vtest::await(contacts()->save(Contact(f))).isSuccess());
    }
    void addEntry(const QString &callId, const QString &user, CallOutcome outcome,
                  CallDirection direction, int talkSeconds = 0,
                  std::optional<AutoHandled> mark = std::nullopt,
                  std::optional<QString> line = QStringLiteral("l1"),
                  std::optional<QString> reason = std::nullopt, int minutesAgo = 0)
    {
        CallLogEntry::Fields f;
        f.id = callId + QStringLiteral("_1700000000000");
        f.accountId = line;
        f.direction = direction;
        f.outcome = outcome;
        f.remoteUri = QStringLiteral("sip:") + user + QStringLiteral("@pbx.test");
        f.remoteUser = user;
        f.startedAt =
            MorvaneDateTime(MorvaneDateTime::now().instant() - std::chrono::minutes(minutesAgo));
        f.talkSeconds = talkSeconds;
        f.endReason = reason;
        f.autoHandled = mark;
        vtest::await(history()->add(CallLogEntry(f)));
    }

    std::unique_ptr<Host> host;
    QQuickItem *root = nullptr;
};

} // namespace

// GIVEN the built-in codes and a central WHEN the general list shows THEN the groups come in
// order without options; for the central a code is personalised through its menu and the
// editor, then hidden (the marker replaces the personalised version) and shown again (the
// general code is back, not the personalised one).
TEST_F(DirectoryScreens, FeatureCodes_PersonaliseHideAndShowAgainInACentral)
{
    const QString central = addCentral(QStringLiteral("Oficina"));
    show(stackWith("import Vintor.FeatureCodes\n", "FeatureCodesScreen { centralId: \"\" }"));
    ASSERT_TRUE(find("featureCodeRow"));
    // The list opens at its top: "Códigos de" is whole under the screen's top edge.
    const auto headerWhole = [&] {
        const QRectF list = Host::sceneRect(find("featureCodeList"));
        const QRectF label = Host::sceneRect(find("featureCodesFor"));
        return label.top() >= list.top() && label.bottom() <= list.bottom();
    };
    EXPECT_TRUE(headerWhole()) << "the list's top "
                               << Host::sceneRect(find("featureCodeList")).top() << ", the label's "
                               << Host::sceneRect(find("featureCodesFor")).top();
    EXPECT_EQ(
        texts("featureCodeGroup").mid(0, 3),
        (QStringList{QStringLiteral("COLAS"), QStringLiteral("BUZÓN"), QStringLiteral("DESVÍOS")}));
    EXPECT_TRUE(visible("featureCodeOptions").isEmpty()) << "the general list has no menu";
    EXPECT_EQ(inRow("featureCodeRow", "label", QStringLiteral("Desviar mis llamadas"),
                    "featureCodeSubtitle")
                  ->property("text")
                  .toString(),
              QStringLiteral("Se marca · pide: Número o interno de destino"));
    screenshot(QStringLiteral("feature_codes_general"));

    // The central, chosen in "Códigos de" with the keyboard.
    find("featureCodesCentral")->forceActiveFocus();
    key(Qt::Key_Down);
    QObject *model = modelOf("featureCodesScreen");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->property("centralId").toString(), central);
    settle();
    EXPECT_TRUE(headerWhole()) << "with the central's longer explanation too";
    const QString forward = QStringLiteral("Desviar mis llamadas");
    EXPECT_EQ(inRow("featureCodeRow", "label", forward, "featureCodeSubtitle")
                  ->property("text")
                  .toString(),
              QStringLiteral("General · Se marca · pide: Número o interno de destino"));
    EXPECT_EQ(find("resetFeatureCodes")->property("text").toString(),
              QStringLiteral("Volver a los generales"));

    // Personalise it: the editor opens on the general code for this central.
    click(inRow("featureCodeRow", "label", forward, "featureCodeOptions"));
    click(withText("featureCodeOption", QStringLiteral("Personalizar")));
    ASSERT_TRUE(waitUntil([&] { return find("featureCodeEditScreen") != nullptr; }, 2000));
    EXPECT_EQ(find("featureCodeEditScreen")->property("title").toString(),
              QStringLiteral("Personalizar código"));
    EXPECT_EQ(find("personalNote")->property("text").toString(),
              QStringLiteral("Se guarda como código de Oficina: reemplaza al general solo en "
                             "ella. El general no cambia."));
    EXPECT_FALSE(find("deleteCode")) << "nothing to delete at this level yet";
    fill("codeValue", QStringLiteral("*99"));
    EXPECT_EQ(find("codeValueInput")->property("text").toString(), QStringLiteral("*99"));
    screenshot(QStringLiteral("feature_code_personalise"));
    click("saveCode");
    ASSERT_TRUE(waitUntil([&] { return depth() == 1; }, 2000));
    settle();
    EXPECT_EQ(inRow("featureCodeRow", "label", forward, "featureCodeSubtitle")
                  ->property("text")
                  .toString(),
              QStringLiteral("Personalizado en esta central · general: *72{} · Se marca"));
    EXPECT_EQ(
        inRow("featureCodeRow", "label", forward, "featureCodeValue")->property("text").toString(),
        QStringLiteral("*99"));
    const QList<FeatureCode> general = featureCodesFor(codes()->state(), std::nullopt);
    EXPECT_TRUE(std::any_of(general.begin(), general.end(), [](const FeatureCode &c) {
        return c.id() == QStringLiteral("forward_on") && c.code() == QStringLiteral("*72{}");
    })) << "the general code is unchanged";
    screenshot(QStringLiteral("feature_codes_central"));

    // Hide it, then show it again: the general code comes back.
    click(inRow("featureCodeRow", "label", forward, "featureCodeOptions"));
    EXPECT_EQ(texts("featureCodeOption"),
              (QStringList{QStringLiteral("Editar"), QStringLiteral("Volver al general"),
                           QStringLiteral("Ocultar en esta central")}));
    click(withText("featureCodeOption", QStringLiteral("Ocultar en esta central")));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *s = inRow("featureCodeRow", "label", forward, "featureCodeSubtitle");
            return s && s->property("text").toString().startsWith(QStringLiteral("Oculto"));
        },
        2000));
    click(inRow("featureCodeRow", "label", forward, "featureCodeOptions"));
    click(withText("featureCodeOption", QStringLiteral("Mostrar de nuevo")));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *v = inRow("featureCodeRow", "label", forward, "featureCodeValue");
            return v && v->property("text").toString() == QStringLiteral("*72{}");
        },
        2000));
    for (const FeatureCode &code : codes()->state())
        EXPECT_FALSE(code.centralId()) << "nothing of the central is left";
}

// GIVEN the general list WHEN a code is added with empty fields THEN both required fields say
// "Obligatorio" and nothing is stored; filled in it is stored as a general code; opened again
// it is deleted after its question.
TEST_F(DirectoryScreens, FeatureCodeEditor_RequiredFieldsSaveAndDelete)
{
    show(stackWith("import Vintor.FeatureCodes\n", "FeatureCodesScreen {}"));
    const qsizetype before = codes()->state().size();
    click("addFeatureCode");
    ASSERT_TRUE(waitUntil([&] { return find("featureCodeEditScreen") != nullptr; }, 2000));
    EXPECT_EQ(find("featureCodeEditScreen")->property("title").toString(),
              QStringLiteral("Nuevo código"));
    EXPECT_EQ(find("featureCodeEditScreen")->property("subtitle").toString(),
              QStringLiteral("General"));
    fill("codeGroup", QString());
    click("saveCode");
    EXPECT_EQ(find("codeLabel")->property("error").toString(), QStringLiteral("Obligatorio"));
    EXPECT_EQ(find("codeValue")->property("error").toString(), QStringLiteral("Obligatorio"));
    EXPECT_EQ(codes()->state().size(), before);
    screenshot(QStringLiteral("feature_code_editor_errors"));

    fill("codeLabel", QStringLiteral("Portero"));
    fill("codeValue", QStringLiteral("12a3#"));
    EXPECT_EQ(find("codeValueInput")->property("text").toString(), QStringLiteral("123#"))
        << "only a code's characters are taken";
    click("codeKind_En llamada");
    click("saveCode");
    ASSERT_TRUE(waitUntil([&] { return depth() == 1; }, 2000));
    ASSERT_EQ(codes()->state().size(), before + 1);
    const FeatureCode added = codes()->state().last();
    EXPECT_EQ(added.label(), QStringLiteral("Portero"));
    EXPECT_EQ(added.kind(), FeatureCodeKind::inCall);
    EXPECT_EQ(added.group(), QStringLiteral("Otros")) << "an empty group is Otros";
    EXPECT_FALSE(added.centralId());

    settle();
    QQuickItem *row = nullptr;
    for (QQuickItem *r : visible("featureCodeRow"))
        if (r->property("label").toString() == QStringLiteral("Portero"))
            row = r;
    if (!row) {
        // The new code is at the end of the list.
        QQuickItem *list = find("featureCodeList");
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        settle();
        for (QQuickItem *r : visible("featureCodeRow"))
            if (r->property("label").toString() == QStringLiteral("Portero"))
                row = r;
    }
    click(row);
    ASSERT_TRUE(waitUntil([&] { return find("deleteCode") != nullptr; }, 2000));
    EXPECT_EQ(find("deleteCode")->property("text").toString(), QStringLiteral("Borrar código"));
    click("deleteCode");
    ASSERT_TRUE(waitUntil([&] { return find("confirmDeleteCode") != nullptr; }, 2000));
    EXPECT_TRUE(withText("dialogText", QStringLiteral("Se borra \"Portero\" (123#).")) ||
                texts("dialogText").isEmpty());
    click("confirmDeleteCode");
    ASSERT_TRUE(waitUntil([&] { return codes()->state().size() == before; }, 2000));
}

// GIVEN a central with a hidden code WHEN its editor's "Códigos de esta central" is pressed THEN
// its codes open; deleting the central then removes its codes.
TEST_F(DirectoryScreens, CentralEditor_OpensItsCodes_DeletingItRemovesThem)
{
    const QString central = addCentral(QStringLiteral("Norte"));
    ASSERT_TRUE(
        vtest::await(codes()->save(builtInFeatureCodes().first().copyWith(central))).isSuccess());
    // The central's editor with its codes screen, as the program's root view hands it.
    show(stackWith("import Vintor.Centrals\nimport Vintor.FeatureCodes\n", R"(CentralsScreen {
        centralEditor: Component {
            CentralEditScreen { codesScreen: Component { FeatureCodesScreen {} } }
        }
    })"));
    click("centralRow");
    ASSERT_TRUE(waitUntil([&] { return find("centralCodes") != nullptr; }, 2000));
    click("centralCodes");
    ASSERT_TRUE(waitUntil([&] { return modelOf("featureCodesScreen") != nullptr; }, 2000));
    EXPECT_EQ(modelOf("featureCodesScreen")->property("centralId").toString(), central);
    EXPECT_TRUE(find("featureCodeOptions")) << "the central's options show";
    screenshot(QStringLiteral("central_codes"));
    QMetaObject::invokeMethod(find("stack"), "popHandler");
    ASSERT_TRUE(waitUntil([&] { return depth() == 2; }, 2000));
    click("deleteCentral");
    ASSERT_TRUE(waitUntil([&] { return find("confirmDelete") != nullptr; }, 2000));
    click("confirmDelete");
    ASSERT_TRUE(waitUntil([&] { return !centrals()->byId(central); }, 2000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::none_of(codes()->state().begin(), codes()->state().end(),
                                [&](const FeatureCode &c) { return c.centralId() == central; });
        },
        2000));
}

// GIVEN a registered line WHEN "Códigos PBX" is pressed THEN the picker offers the dial codes
// with a search ("buz" finds the voicemail ones by their group); "Ingresar como agente" asks the
// agent number (blanks and "Cancelar" give nothing, a value calls "**1" + it) and "Pausa" calls
// "**2" at once; the number field is left alone.
TEST_F(DirectoryScreens, DialerCodes_PickerSearchArgumentAndPause)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    show(dialerAndPanel, QSize(1440, 900));
    const auto pick = [&](const QString &label) {
        click("dialerChip_codes");
        ASSERT_TRUE(waitUntil([&] { return find("featureCodePicker") != nullptr; }, 2000));
        settle();
        QQuickItem *choice = nullptr;
        for (QQuickItem *row : visible("featureCodeChoice"))
            if (row->property("label").toString() == label)
                choice = row;
        ASSERT_TRUE(choice) << label.toStdString();
        click(choice);
    };

    click("dialerChip_codes");
    ASSERT_TRUE(waitUntil([&] { return find("featureCodePicker") != nullptr; }, 2000));
    EXPECT_TRUE(find("featureCodePickerHeader")
                    ->property("text")
                    .toString()
                    .endsWith(QStringLiteral("Se marcan como un número")));
    click("featureCodeSearch");
    for (QQuickItem *row : visible("featureCodeChoice"))
        EXPECT_NE(row->property("label").toString(), QStringLiteral("Grabar a demanda"))
            << "no in-call code is offered to the dialer";
    type(QStringLiteral("buz"));
    QStringList found;
    for (QQuickItem *row : visible("featureCodeChoice"))
        found << row->property("label").toString();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Buzón de voz"), QStringLiteral("Mi buzón"),
                                  QStringLiteral("Activar el buzón de un interno"),
                                  QStringLiteral("Desactivar el buzón de un interno"),
                                  QStringLiteral("Activar o desactivar mi buzón"),
                                  QStringLiteral("Mensaje a todos los buzones")}));
    screenshot(QStringLiteral("feature_code_picker"));
    click("featureCodePickerCancel");
    EXPECT_TRUE(ops("call").isEmpty());

    // Blanks only give nothing.
    pick(QStringLiteral("Ingresar como agente"));
    ASSERT_TRUE(waitUntil([&] { return find("featureCodeArgument") != nullptr; }, 2000));
    EXPECT_EQ(find("featureCodeValue")->property("label").toString(),
              QStringLiteral("Número de agente"));
    type(QStringLiteral("  "));
    click("featureCodeArgumentUse");
    // Cancel gives nothing even with a value typed.
    pick(QStringLiteral("Ingresar como agente"));
    ASSERT_TRUE(waitUntil([&] { return find("featureCodeArgument") != nullptr; }, 2000));
    type(QStringLiteral("7"));
    click("featureCodeArgumentCancel");
    settle();
    EXPECT_TRUE(ops("call").isEmpty());

    pick(QStringLiteral("Ingresar como agente"));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *input = find("featureCodeValueInput");
            return input && input->hasActiveFocus();
        },
        2000));
    type(QStringLiteral("7x2"));
    screenshot(QStringLiteral("feature_code_argument"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ops("call").isEmpty(); }, 2000));
    EXPECT_EQ(ops("call"), (QStringList{QStringLiteral("call **172 l1")}));
    engine->clearOperations();
    // The call in progress would make the line busy; end it.
    for (const SipCall &call : controller()->state().callsOf(QStringLiteral("l1")))
        engine->setCallState(call.id(), CallState::ended);
    ASSERT_TRUE(
        waitUntil([&] { return !controller()->state().isDialingOn(QStringLiteral("l1")); }, 2000));

    pick(QStringLiteral("Pausa"));
    ASSERT_TRUE(waitUntil([&] { return !ops("call").isEmpty(); }, 2000));
    EXPECT_EQ(ops("call"), (QStringList{QStringLiteral("call **2 l1")}));
    EXPECT_EQ(find("dialerNumberField")->property("text").toString(), QString());
}

// GIVEN a connected call WHEN "Códigos en llamada" is pressed on its keypad THEN only in-call
// codes are offered, and the chosen one goes to the call as one run of tones.
TEST_F(DirectoryScreens, CallCard_InCallCodes_SentAsTones)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    const SipCall talk =
        vtest::await(controller()->call(QStringLiteral("4200"), QStringLiteral("l1"))).value();
    engine->setCallState(talk.id(), CallState::connected);
    show(dialerAndPanel, QSize(1440, 900));
    const QByteArray cardName = "activeCard_" + talk.id().toUtf8();
    QQuickItem *card = find(cardName.constData());
    ASSERT_TRUE(card);
    for (QQuickItem *c : visible("control_Teclado"))
        if (card->isAncestorOf(c))
            click(c);
    ASSERT_TRUE(waitUntil([&] { return find("inCallCodes") != nullptr; }, 2000));
    click("inCallCodes");
    ASSERT_TRUE(waitUntil([&] { return find("featureCodePicker") != nullptr; }, 2000));
    settle();
    EXPECT_EQ(find("featureCodePickerHeader")->property("text").toString(),
              QStringLiteral("pbx.test · Se mandan como tonos a la llamada en curso"))
        << "the line's central and what the codes do";
    QStringList offered;
    for (QQuickItem *row : visible("featureCodeChoice"))
        offered << row->property("label").toString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Transferir (por la central)"),
                                    QStringLiteral("Grabar a demanda")}));
    screenshot(QStringLiteral("in_call_codes"));
    QQuickItem *record = nullptr;
    for (QQuickItem *row : visible("featureCodeChoice"))
        if (row->property("label").toString() == QStringLiteral("Grabar a demanda"))
            record = row;
    click(record);
    ASSERT_TRUE(waitUntil([&] { return !ops("sendDtmf").isEmpty(); }, 2000));
    EXPECT_EQ(ops("sendDtmf"),
              (QStringList{QStringLiteral("sendDtmf ") + talk.id() + QStringLiteral(" *31")}));
    EXPECT_EQ(inRow(cardName.constData(), "objectName", QString::fromUtf8(cardName), "sentDigits")
                  ->property("text")
                  .toString(),
              QStringLiteral("*31"));
}

// GIVEN contacts WHEN the Agenda shows THEN they are in the landed order ("Álvaro" after
// "Zoe"), each with its line; the search narrows by name and by number and says when nothing
// matches; "Llevar al teclado" hands the number (and the registered line) to the dialer.
TEST_F(DirectoryScreens, Contacts_OrderSearchAndToTheDialer)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    show(stackWith(contactsImports, contactsScreen));
    EXPECT_EQ(find("contactsEmpty")->property("text").toString(),
              QStringLiteral("La agenda está vacía"));
    addContact(QStringLiteral("k1"), QStringLiteral("Zoe"), QStringLiteral("201"));
    addContact(QStringLiteral("k2"), QStringLiteral("Álvaro"), QStringLiteral("202"),
               QStringLiteral("l2"));
    addContact(QStringLiteral("k3"), QStringLiteral("bruno"), QStringLiteral("3301"),
               QStringLiteral("gone"));
    settle();
    EXPECT_EQ(texts("contactName"), (QStringList{QStringLiteral("bruno"), QStringLiteral("Zoe"),
                                                 QStringLiteral("Álvaro")}));
    EXPECT_EQ(texts("contactDetail"), (QStringList{QStringLiteral("3301"), QStringLiteral("201"),
                                                   QStringLiteral("202 · con Soporte")}));
    screenshot(QStringLiteral("contacts"));

    click("contactsSearch");
    type(QStringLiteral("ZO"));
    EXPECT_EQ(texts("contactName"), (QStringList{QStringLiteral("Zoe")}));
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("30"));
    EXPECT_EQ(texts("contactName"), (QStringList{QStringLiteral("bruno")}));
    type(QStringLiteral("9"));
    EXPECT_EQ(find("contactsEmpty")->property("text").toString(),
              QStringLiteral("Ningún contacto coincide con la búsqueda"));
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);

    click(inRow("contactRow", "name", QStringLiteral("Álvaro"), "contactToDialer"));
    EXPECT_EQ(dialNumberProvider.read(*scope)->state(), QStringLiteral("202"));
    EXPECT_EQ(dialLineIdProvider.read(*scope)->state(), QStringLiteral("l2"));
    EXPECT_EQ(shellControllerProvider.read(*scope)->currentSection(), AppSection::dialer)
        << "the dialer is shown";
}

// GIVEN a contact whose name carries a right-to-left override and a line whose name looks
// like markup (as a backup can bring them) WHEN the Agenda, or the history's line menu, shows
// THEN the override is left out, the markup shows as its characters, and the contact keeps
// its name as it came.
TEST_F(DirectoryScreens, ContactsAndLineMenu_OverrideAndMarkupInNames_ShownAsPlainText)
{
    const QString markup = QStringLiteral("<b>Ventas</b>");
    const QString overridden = QStringLiteral("Factura \u202Egnp.exe");
    addLines({{QStringLiteral("l1"), markup}});
    addContact(QStringLiteral("k1"), overridden, QStringLiteral("201"), QStringLiteral("l1"));
    show(stackWith(contactsImports, contactsScreen));
    settle();
    EXPECT_EQ(texts("contactName"), QStringList{QStringLiteral("Factura gnp.exe")});
    EXPECT_EQ(texts("contactDetail"), QStringList{QStringLiteral("201 · con ") + markup});
    EXPECT_EQ(contacts()->byId(QStringLiteral("k1"))->name(), overridden) << "stored as it came";
    screenshot(QStringLiteral("contacts_plain_names"));
}

TEST_F(DirectoryScreens, HistoryLineMenu_LineNameThatLooksLikeMarkup_ShownAsItsCharacters)
{
    const QString markup = QStringLiteral("<b>Ventas</b>");
    addLines({{QStringLiteral("l1"), markup}, {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    addEntry(QStringLiteral("a"), QStringLiteral("100"), CallOutcome::answered,
             CallDirection::outgoing, 10, {}, QStringLiteral("l1"), {}, 1);
    show(stackWith(historyImports, historyScreen));
    ASSERT_TRUE(waitUntil([&] { return texts("historyTitle").size() == 1; }, 2000));
    click("historyLineMenu");
    ASSERT_TRUE(waitUntil([&] { return find("historyLine_l1") != nullptr; }, 2000));
    auto *label = find("historyLine_l1")->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(label && label->inherits("QQuickText")) << "the item's label is a plain Text";
    EXPECT_EQ(label->property("textFormat").toInt(), 0) << "plain text";
    EXPECT_EQ(label->property("text").toString(), markup);
    const QFontMetricsF metrics(label->property("font").value<QFont>());
    EXPECT_NEAR(label->property("contentWidth").toReal(), metrics.horizontalAdvance(markup), 2)
        << "the tags are drawn as characters";
    screenshot(QStringLiteral("history_line_menu_plain"));
}

// GIVEN the Agenda WHEN a contact is added with empty fields THEN "Obligatorio" shows under
// both; filled in with a line it is stored trimmed and listed with its line; opened again it
// is deleted after "Se borra … de la agenda.".
TEST_F(DirectoryScreens, ContactEditor_ErrorsLineSaveAndDelete)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    show(stackWith(contactsImports, contactsScreen));
    click("addContact");
    ASSERT_TRUE(waitUntil([&] { return find("contactEditScreen") != nullptr; }, 2000));
    EXPECT_EQ(find("contactEditScreen")->property("title").toString(),
              QStringLiteral("Nuevo contacto"));
    ASSERT_TRUE(waitUntil([&] { return find("contactNameInput")->hasActiveFocus(); }, 2000))
        << "the name takes the focus";
    // The ringtone starts as the line's
    QQuickItem *ringtone = find("contactRingtone");
    ASSERT_TRUE(ringtone);
    EXPECT_EQ(ringtone->property("value").toString(), QString());
    EXPECT_EQ(ringtone->property("inheritLabel").toString(),
              QStringLiteral("El de la línea a la que llama"));
    click("saveContact");
    EXPECT_EQ(find("contactName")->property("error").toString(), QStringLiteral("Obligatorio"));
    EXPECT_EQ(find("contactNumber")->property("error").toString(), QStringLiteral("Obligatorio"));
    EXPECT_TRUE(contacts()->state().isEmpty());
    screenshot(QStringLiteral("contact_editor_errors"));

    fill("contactName", QStringLiteral(" Ana "));
    fill("contactNumber", QStringLiteral("150"));
    find("contactLine")->forceActiveFocus();
    key(Qt::Key_Down);
    click("saveContact");
    ASSERT_TRUE(waitUntil([&] { return depth() == 1; }, 2000));
    ASSERT_EQ(contacts()->state().size(), 1);
    const Contact saved = contacts()->state().first();
    EXPECT_EQ(saved.name(), QStringLiteral("Ana"));
    EXPECT_EQ(saved.accountId(), std::optional<QString>(QStringLiteral("l1")));
    EXPECT_FALSE(saved.ringtone()) << "no ringtone of its own is none, not an empty text";
    settle();
    EXPECT_EQ(texts("contactDetail"), (QStringList{QStringLiteral("150 · con Ventas")}));

    click(find("contactRow"));
    ASSERT_TRUE(waitUntil([&] { return find("deleteContact") != nullptr; }, 2000));
    EXPECT_EQ(find("contactEditScreen")->property("title").toString(),
              QStringLiteral("Editar contacto"));
    click("deleteContact");
    ASSERT_TRUE(waitUntil([&] { return find("confirmDeleteContact") != nullptr; }, 2000));
    EXPECT_EQ(texts("dialogText"), (QStringList{QStringLiteral("Se borra Ana de la agenda.")}));
    screenshot(QStringLiteral("contact_delete"));
    click("confirmDeleteContact");
    ASSERT_TRUE(waitUntil([&] { return contacts()->state().isEmpty() && depth() == 1; }, 2000));
}

// GIVEN a number typed in the dialer WHEN its add-to-contacts button is pressed THEN the
// contact editor opens for a new contact with that number and an empty name.
TEST_F(DirectoryScreens, Dialer_AddToContacts_WithTheTypedNumber)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    show(dialerAndPanel);
    click("dialerNumberField");
    type(QStringLiteral("4455"));
    ASSERT_EQ(find("dialerNumberField")->property("text").toString(), QStringLiteral("4455"));
    ASSERT_TRUE(find("dialerAddContact")->isEnabled());
    click("dialerAddContact");
    ASSERT_TRUE(waitUntil([&] { return find("contactEditScreen") != nullptr; }, 2000));
    EXPECT_EQ(find("contactNumberInput")->property("text").toString(), QStringLiteral("4455"));
    EXPECT_EQ(find("contactNameInput")->property("text").toString(), QString());
    screenshot(QStringLiteral("contact_from_dialer"));
}

// GIVEN calls of every kind, one with a voice message WHEN Llamadas shows THEN the views
// combine as they should (outcome views OR, the others AND), the details line tells the
// outcome, the search finds a line's calls, an unseen call is marked read, a call with a
// message asks before it goes (with the message), one without goes at once, and clearing asks
// with the counts and leaves "Todavía no hay llamadas".
TEST_F(DirectoryScreens, History_ViewsDetailsMarksDeletesAndClear)
{
    // In the program's looks, where a selected chip is filled with the accent.
    auto *theme = morvane::MorvaneThemeManager::shared();
    const morvane::MorvaneThemeData looks = theme->frameTheme();
    theme->setFrameTheme(vintorTheme(morvane::MorvaneThemes::glacierSky()));
    const auto restoreLooks = qScopeGuard([&] { theme->setFrameTheme(looks); });
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    show(stackWith(historyImports, historyScreen));
    EXPECT_EQ(find("historyEmpty")->property("text").toString(),
              QStringLiteral("Todavía no hay llamadas"));
    addEntry(QStringLiteral("a"), QStringLiteral("100"), CallOutcome::missed,
             CallDirection::incoming, 0, {}, QStringLiteral("l1"), {}, 5);
    addEntry(QStringLiteral("b"), QStringLiteral("200"), CallOutcome::answered,
             CallDirection::outgoing, 125, {}, QStringLiteral("l2"), {}, 4);
    addEntry(QStringLiteral("c"), QStringLiteral("300"), CallOutcome::rejected,
             CallDirection::incoming, 0, {}, QStringLiteral("l1"), {}, 3);
    addEntry(QStringLiteral("d"), QStringLiteral("400"), CallOutcome::answered,
             CallDirection::incoming, 20, AutoHandled::answeringMachine, QStringLiteral("l1"), {},
             2);
    addEntry(QStringLiteral("e"), QStringLiteral("500"), CallOutcome::failed,
             CallDirection::outgoing, 0, {}, QStringLiteral("l1"), QStringLiteral("486 Busy Here"),
             1);
    VoiceMessage message;
    message.id = QStringLiteral("d");
    message.accountId = QStringLiteral("l1");
    message.remoteUser = QStringLiteral("400");
    message.duration = std::chrono::milliseconds(7000);
    message.path = QStringLiteral("/tmp/none.wav");
    vtest::await(voiceMessagesProvider.read(*scope)->add(message));
    settle();
    EXPECT_EQ(texts("historyTitle"),
              (QStringList{QStringLiteral("500"), QStringLiteral("400"), QStringLiteral("300"),
                           QStringLiteral("200"), QStringLiteral("100")}));
    // The bar's actions read from left to right: details, line filter, mark read, clear.
    QList<qreal> actionsX;
    for (const char *action :
         {"historyDetails", "historyLineMenu", "historyMarkAllRead", "historyClearAll"})
        actionsX << find(action)->mapToScene(QPointF()).x();
    EXPECT_TRUE(std::is_sorted(actionsX.cbegin(), actionsX.cend()))
        << actionsX[0] << " " << actionsX[1] << " " << actionsX[2] << " " << actionsX[3];

    const auto shownAfter = [&](const char *chip) {
        QByteArray name = QByteArray("historyChip_") + chip;
        click(name.constData());
        return texts("historyTitle");
    };
    EXPECT_EQ(shownAfter("missed"), (QStringList{QStringLiteral("400"), QStringLiteral("100")}))
        << "the answering machine's call counts as missed, not answered";
    EXPECT_EQ(shownAfter("rejected"),
              (QStringList{QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("100")}));
    EXPECT_EQ(shownAfter("all"),
              (QStringList{QStringLiteral("500"), QStringLiteral("400"), QStringLiteral("300"),
                           QStringLiteral("200"), QStringLiteral("100")}));
    EXPECT_EQ(shownAfter("unseen"), (QStringList{QStringLiteral("400"), QStringLiteral("100")}));
    EXPECT_EQ(shownAfter("withMessage"), (QStringList{QStringLiteral("400")}));
    // The chip pressed last looks chosen, in the theme's selected colours; the others do not.
    const auto looksChosen = [&](const char *chip) {
        QQuickItem *item = find((QByteArray("historyChip_") + chip).constData());
        auto *fill = item ? item->property("background").value<QQuickItem *>() : nullptr;
        return fill && fill->property("color").value<QColor>() == theme->chipSelectedBackground();
    };
    EXPECT_TRUE(looksChosen("withMessage"));
    EXPECT_FALSE(looksChosen("all"));
    shownAfter("all");
    EXPECT_TRUE(looksChosen("all")) << "\"Todas\" looks chosen once pressed";
    EXPECT_FALSE(looksChosen("withMessage"));
    EXPECT_FALSE(looksChosen("missed"));

    // The details line.
    click("historyDetails");
    ASSERT_TRUE(waitUntil([&] { return !visible("historyDetailsLine").isEmpty(); }, 2000));
    const QStringList details = texts("historyDetailsLine");
    ASSERT_EQ(details.size(), 5);
    EXPECT_TRUE(details[0].startsWith(QStringLiteral("486 Busy Here · ")))
        << details[0].toStdString();
    EXPECT_TRUE(details[1].startsWith(QStringLiteral("Perdida: atendió el contestador · ")));
    EXPECT_TRUE(details[1].endsWith(QStringLiteral(" · Ventas · mensaje de 00:07 (nuevo)")))
        << details[1].toStdString();
    EXPECT_TRUE(details[3].startsWith(QStringLiteral("Atendida (2:05) · ")));
    EXPECT_EQ(find("historyDetails")->property("tooltip").toString(),
              QStringLiteral("Ocultar detalles"));
    screenshot(QStringLiteral("history"));

    // The search takes a line's title.
    click("historySearch");
    type(QStringLiteral("sopor"));
    EXPECT_EQ(texts("historyTitle"), (QStringList{QStringLiteral("200")}));
    EXPECT_EQ(modelOf("historyScreen")->property("activeFilterCount").toInt(), 1);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);

    // Marking one read.
    click(inRow("historyCard", "remoteUser", QStringLiteral("100"), "historyMarkRead"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !inRow("historyCard", "remoteUser", QStringLiteral("100"), "historyMarkRead");
        },
        2000));

    // Deleting: with a message it asks, without it goes at once.
    click(inRow("historyCard", "remoteUser", QStringLiteral("400"), "historyDelete"));
    ASSERT_TRUE(waitUntil([&] { return find("confirmDeleteEntry") != nullptr; }, 2000));
    EXPECT_EQ(
        texts("dialogText"),
        (QStringList{QStringLiteral("Se borra la llamada de 400 y el mensaje que dejó (00:07).")}));
    click("confirmDeleteEntry");
    ASSERT_TRUE(waitUntil([&] { return texts("historyTitle").size() == 4; }, 2000));
    EXPECT_TRUE(voiceMessagesProvider.read(*scope)->state().isEmpty());
    click(inRow("historyCard", "remoteUser", QStringLiteral("300"), "historyDelete"));
    ASSERT_TRUE(waitUntil([&] { return texts("historyTitle").size() == 3; }, 2000));
    EXPECT_EQ(texts("historyTitle"),
              (QStringList{QStringLiteral("500"), QStringLiteral("200"), QStringLiteral("100")}));

    EXPECT_FALSE(find("historyMarkAllRead")->isEnabled()) << "nothing is unseen any more";

    click("historyClearAll");
    ASSERT_TRUE(waitUntil([&] { return find("confirmClearHistory") != nullptr; }, 2000));
    EXPECT_EQ(texts("dialogText"),
              (QStringList{QStringLiteral("Se borran las 3 llamadas del historial, de todas las "
                                          "líneas. No se puede deshacer.")}));
    click("confirmClearHistory");
    ASSERT_TRUE(waitUntil([&] { return history()->state().isEmpty(); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Historial borrado"); }, 2000));
    EXPECT_TRUE(find("historyEmpty"));
}

// GIVEN an unseen missed call WHEN the header's history badge is tapped THEN Llamadas shows
// with only "No vistas" ticked; "Marcar todas como leídas" empties it to "No hay nada sin ver"
// and the badge count drops to 0.
TEST_F(DirectoryScreens, HistoryBadge_OpensTheUnseenCalls_MarkAllRead)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    addEntry(QStringLiteral("a"), QStringLiteral("100"), CallOutcome::missed,
             CallDirection::incoming);
    addEntry(QStringLiteral("b"), QStringLiteral("200"), CallOutcome::answered,
             CallDirection::outgoing, 30);
    ASSERT_TRUE(waitUntil([&] { return callsIndicatorProvider.read(*scope)->count() == 1; }));
    show(stackWith(historyImports, historyScreen));
    EXPECT_EQ(texts("historyTitle"), (QStringList{QStringLiteral("200"), QStringLiteral("100")}));
    shellControllerProvider.read(*scope)->tapHeaderItem(QStringLiteral("history"));
    settle();
    EXPECT_EQ(texts("historyTitle"), (QStringList{QStringLiteral("100")}));
    EXPECT_TRUE(find("historyChip_unseen")->property("selected").toBool());
    EXPECT_FALSE(find("historyChip_all")->property("selected").toBool());
    click("historyMarkAllRead");
    ASSERT_TRUE(waitUntil([&] { return callsIndicatorProvider.read(*scope)->count() == 0; }, 2000));
    settle();
    EXPECT_EQ(find("historyNoMatch")->property("text").toString(),
              QStringLiteral("No hay nada sin ver"));
}

// GIVEN calls on two lines WHEN "Filtrar por línea" is opened and a line picked THEN only that
// line's calls stay, under a removable chip that brings them all back; a card's action tells
// what it does while the pointer rests on it.
TEST_F(DirectoryScreens, History_LineMenuAndActionTooltip)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    addEntry(QStringLiteral("a"), QStringLiteral("100"), CallOutcome::answered,
             CallDirection::outgoing, 10, {}, QStringLiteral("l1"), {}, 2);
    addEntry(QStringLiteral("b"), QStringLiteral("200"), CallOutcome::answered,
             CallDirection::outgoing, 10, {}, QStringLiteral("l2"), {}, 1);
    show(stackWith(historyImports, historyScreen));
    ASSERT_TRUE(waitUntil([&] { return texts("historyTitle").size() == 2; }, 2000));

    click("historyLineMenu");
    ASSERT_TRUE(waitUntil([&] { return find("historyLine_l2") != nullptr; }, 2000));
    EXPECT_EQ(find("historyAllLines")->property("text").toString(),
              QStringLiteral("Todas las líneas"));
    click("historyLine_l2");
    ASSERT_TRUE(waitUntil(
        [&] { return texts("historyTitle") == QStringList{QStringLiteral("200")}; }, 2000));
    ASSERT_TRUE(find("historyLineChip"));
    click("historyLineChip");
    ASSERT_TRUE(waitUntil([&] { return texts("historyTitle").size() == 2; }, 2000));
    EXPECT_FALSE(find("historyLineChip"));

    QQuickItem *remove = inRow("historyCard", "remoteUser", QStringLiteral("200"), "historyDelete");
    ASSERT_TRUE(remove);
    QTest::mouseMove(host->window.get(), Host::sceneRect(remove).center().toPoint());
    const auto tipShown = [&](const QString &text) {
        QList<QQuickItem *> items{host->window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            QObject *popup = item->parent();
            if (item->isVisible() && popup && popup->inherits("QQuickToolTip") &&
                popup->property("text").toString() == text)
                return true;
            items << item->childItems();
        }
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return tipShown(QStringLiteral("Borrar del historial")); }, 3000));
    screenshot(QStringLiteral("history_action_tooltip"));
}

// GIVEN 1000 calls WHEN Llamadas shows THEN the list holds one page of cards, and scrolling to
// its end brings the next page; once drawn, it makes cards ahead of the scroll.
TEST_F(DirectoryScreens, HistoryList_IsHandedPages)
{
    QList<CallLogEntry> entries;
    for (int i = 0; i < 1000; ++i)
        addEntry(QStringLiteral("p%1").arg(i), QString::number(1000 + i), CallOutcome::answered,
                 CallDirection::outgoing, 10);
    show(stackWith(historyImports, historyScreen));
    QObject *model = modelOf("historyScreen");
    ASSERT_TRUE(model);
    auto *rows = model->property("rows").value<QAbstractItemModel *>();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rowCount(), HistoryScreenModel::pageSize);
    EXPECT_EQ(model->property("matchCount").toInt(), 1000);
    QQuickItem *list = find("historyList");
    EXPECT_TRUE(waitUntil([&] { return list->property("cacheBuffer").toInt() > 0; }, 2000))
        << "the cards ahead of the scroll are made once the first frame is drawn";
    // Each page is added after the rows shown, in order, as the model's own signals say.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList before;
    for (int r = 0; r < rows->rowCount(); ++r)
        before << rows->index(r, 0).data(Qt::DisplayRole).toString();
    for (int i = 0; i < 3; ++i) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        settle();
    }
    EXPECT_GT(rows->rowCount(), HistoryScreenModel::pageSize);
    EXPECT_LT(rows->rowCount(), 1000);
    QStringList after;
    for (int r = 0; r < rows->rowCount(); ++r)
        after << rows->index(r, 0).data(Qt::DisplayRole).toString();
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()).size(), after.size());

    // WHEN a search is typed with spaces and capitals THEN it is the trimmed, lower-cased text
    // that is looked for, and the paging starts again from one page
    model->setProperty("query", QStringLiteral("  1999 "));
    settle();
    EXPECT_EQ(model->property("matchCount").toInt(), 1);
    EXPECT_EQ(rows->rowCount(), 1);
    model->setProperty("query", QStringLiteral(" 19"));
    settle();
    EXPECT_EQ(model->property("matchCount").toInt(), 119); // 1019, …, 1190–1199, 1900–1999
    EXPECT_EQ(rows->rowCount(), HistoryScreenModel::pageSize);
}

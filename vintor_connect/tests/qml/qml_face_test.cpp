#include "accounts_test_support.h"
#include "app/app.h"
#include "app/composition.h"
#include "engine_test_support.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/call/call.h"
#include "features/call/presentation/sip_controller_qml.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"
#include "features/lines/presentation/lines_screen_model.h"
#include "snapshot_list_model.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <vtest/await.h>

#include "sip_builders.h"

using namespace vintor;

namespace {

SipCall call(const QString &id, CallState state = CallState::calling)
{
    return sip_builders::call(id, QStringLiteral("l1"), state, 1000);
}

QStringList keysOf(const SnapshotListModel &model)
{
    QStringList keys;
    for (const auto &row : model.rows())
        keys << row.key;
    return keys;
}

struct Counts
{
    int inserted = 0, removed = 0, moved = 0, changed = 0;
};

/// The C++ singletons every QML module of the build declares in its type information, as
/// "Uri/Name" ("Vintor.Centrals/Centrals").
QStringList singletonsOfModules(const QString &modulesDir)
{
    static const QRegularExpression exported(QStringLiteral("exports: \\[\"([^\" ]+) "));
    QStringList singletons;
    QDirIterator files(modulesDir, {QStringLiteral("*.qmltypes")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList components =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("Component {"));
        for (const QString &component : components) {
            const QRegularExpressionMatch name = exported.match(component);
            if (name.hasMatch() && component.contains(QStringLiteral("isSingleton: true")))
                singletons << name.captured(1);
        }
    }
    singletons.sort();
    return singletons;
}

} // namespace

// A table of snapshot sequences: each step must end in exactly the new order, through row
// signals only, with the model staying consistent throughout.
TEST(SnapshotListModel, Apply_SnapshotSequences_RowSignalsNeverReset)
{
    struct Step
    {
        const char *what;
        QList<SipCall> rows;
        Counts expected;
    };
    const SipCall a = call(QStringLiteral("a")), b = call(QStringLiteral("b")),
                  c = call(QStringLiteral("c")), d = call(QStringLiteral("d")),
                  e = call(QStringLiteral("e")), f = call(QStringLiteral("f")),
                  g = call(QStringLiteral("g"));
    const SipCall bConnected = call(QStringLiteral("b"), CallState::connected);
    const QList<Step> steps{
        {"first calls, in one run", {a, b}, {1, 0, 0, 0}},
        {"a call added in the middle", {a, c, b}, {1, 0, 0, 0}},
        {"reordered", {b, a, c}, {0, 0, 1, 0}},
        {"one changes state", {bConnected, a, c}, {0, 0, 0, 1}},
        {"removed and added at once", {a, d}, {1, 2, 0, 0}},
        {"no change", {a, d}, {0, 0, 0, 0}},
        {"reversed", {d, a}, {0, 0, 1, 0}},
        {"all gone, in one run", {}, {0, 1, 0, 0}},
        {"a whole list at once, in one run", {a, b, c, d}, {1, 0, 0, 0}},
        {"runs added in front and between", {e, f, a, b, g, c, d}, {2, 0, 0, 0}},
    };
    GadgetListModel<SipCall> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (const Step &step : steps) {
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.applyValues(step.rows, [](const SipCall &x) { return x.id(); });
        QStringList wanted;
        for (const SipCall &x : step.rows)
            wanted << x.id();
        EXPECT_EQ(keysOf(model), wanted) << step.what;
        EXPECT_EQ(inserted.size(), step.expected.inserted) << step.what;
        EXPECT_EQ(removed.size(), step.expected.removed) << step.what;
        EXPECT_EQ(moved.size(), step.expected.moved) << step.what;
        EXPECT_EQ(changed.size(), step.expected.changed) << step.what;
    }
    EXPECT_EQ(resets.size(), 0);
}

TEST(SnapshotListModel, Roles_GadgetProperties_ReadByName)
{
    GadgetListModel<SipCall> model;
    model.applyValues(QList<SipCall>{call(QStringLiteral("x"), CallState::remoteRinging)},
                      [](const SipCall &x) { return x.id(); });
    const QHash<int, QByteArray> roles = model.roleNames();
    auto role = [&](const QByteArray &name) { return roles.key(name, -1); };
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, role("state")).toString(), QStringLiteral("remoteRinging"));
    EXPECT_EQ(model.data(first, role("remoteUser")).toString(), QStringLiteral("x"));
    EXPECT_EQ(model.data(first, role("value")).value<SipCall>().id(), QStringLiteral("x"));
    EXPECT_FALSE(model.data(model.index(0), -5).isValid());
}

// The real engine behind the application's scope, a local registrar, and a view that reads
// the controller only through its QML singleton.
TEST(QmlFace, CallControllerSingleton_RegistrationAppearsAndLeaves_ActionAnswersItsResult)
{
    QTemporaryDir dir;
    KamailioRegistrar registrar(dir.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();

    // GIVEN the application's scope with its faces, and a view loaded from the modules
    App app;
    app.start();
    SipController *controller = sipControllerProvider.read(app.scope());
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(
        &qml, QUrl::fromLocalFile(QStringLiteral(VINTOR_QML_TEST_DIR "/RegistrationsView.qml")));
    std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *view = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(view);
    QQuickWindow window;
    window.resize(320, 240);
    view->setParentItem(window.contentItem());
    window.show();
    EXPECT_EQ(view->property("registrationCount").toInt(), 0);

    // WHEN a line registers at the registrar
    const auto registered = awaitTask(controller->connect(
        testAccount(QStringLiteral("l1"), QStringLiteral("alice"), registrar.port()),
        testPassword(QStringLiteral("alice"))));
    ASSERT_TRUE(registered.isSuccess()) << registered.toString().toStdString();

    // THEN the view sees it through the singleton, as a row of its list
    ASSERT_TRUE(
        vtest::waitUntil([&] { return view->property("registrationCount").toInt() == 1; }, 5000));
    QVariant status;
    QMetaObject::invokeMethod(view, "statusOf", Q_RETURN_ARG(QVariant, status),
                              Q_ARG(QVariant, QStringLiteral("l1")));
    EXPECT_EQ(status.toString(), QStringLiteral("registered"));
    auto *list = view->property("listView").value<QQuickItem *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 1);

    // WHEN an action that fails is invoked from QML
    const auto direct = awaitTask(controller->answer(QStringLiteral("no-such-call")));
    ASSERT_FALSE(direct.isSuccess());
    QMetaObject::invokeMethod(view, "answer", Q_ARG(QVariant, QStringLiteral("no-such-call")));
    // THEN its outcome reaches the view with the controller's message
    ASSERT_TRUE(vtest::waitUntil([&] { return view->property("answered").toInt() == 1; }, 5000));
    EXPECT_FALSE(view->property("lastOk").toBool());
    EXPECT_EQ(view->property("lastMessage").toString(), direct.failure().message());

    // WHEN the view unregisters the line
    QMetaObject::invokeMethod(view, "disconnectLine", Q_ARG(QVariant, QStringLiteral("l1")));
    // THEN the action succeeded and the registration left the list
    ASSERT_TRUE(
        vtest::waitUntil([&] { return view->property("disconnected").toInt() == 1; }, 5000));
    EXPECT_TRUE(view->property("lastOk").toBool())
        << view->property("lastMessage").toString().toStdString();
    ASSERT_TRUE(
        vtest::waitUntil([&] { return view->property("registrationCount").toInt() == 0; }, 5000));
    EXPECT_EQ(list->property("count").toInt(), 0);
    created.reset();
    awaitTask(app.exit());
}

TEST(QmlFace, EverySingleton_ResolvesFromItsModule_ReadsAndWritesTheHolders)
{
    // GIVEN the application's scope and a view importing every feature module
    App app;
    app.start();
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(
        &qml, QUrl::fromLocalFile(QStringLiteral(VINTOR_QML_TEST_DIR "/AllFaces.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // THEN it reads the holders' states
    EXPECT_EQ(view->property("lineCount").toInt(), 0);
    EXPECT_EQ(view->property("centralCount").toInt(), 0);
    EXPECT_FALSE(view->property("hasCallAccount").toBool());
    EXPECT_FALSE(view->property("micOutgoing").toBool());
    EXPECT_EQ(view->property("calls").toInt(), 0);
    EXPECT_EQ(view->property("audioProfiles").toInt(), 1);
    EXPECT_EQ(view->property("lineProfile").toString(), QStringLiteral("Automático"));
    EXPECT_EQ(view->property("ringtoneLabel").toString(), QStringLiteral("Notas optimistas"));
    EXPECT_EQ(view->property("jitter").toInt(), 120);
    EXPECT_TRUE(view->property("keyTone").toBool());
    EXPECT_EQ(view->property("audioNotice").toString(), QStringLiteral(""));
    EXPECT_EQ(view->property("featureCodeCount").toInt(), 28);
    // WHEN the view writes the central filter THEN the holder has it, and reads it back
    QMetaObject::invokeMethod(view.get(), "pickCentral", Q_ARG(QVariant, QStringLiteral("c1")));
    EXPECT_EQ(centralFilterProvider.read(app.scope())->state(), QStringLiteral("c1"));
    EXPECT_EQ(view->property("filter").toString(), QStringLiteral("c1"));
    view.reset();
    awaitTask(app.exit());
}

// Every singleton of every module, the faces' and the views' sources among them, has its
// instance once the application has read its faces: one whose accessor is not among those read
// would be null in every view that reads it.
TEST(QmlFace, EveryModuleSingleton_AfterTheFacesAreRead_HasItsInstance)
{
    // GIVEN the application's scope with its faces read, and every module's singletons
    App app;
    app.start();
    const QStringList singletons = singletonsOfModules(QStringLiteral(VINTOR_QML_MODULES_DIR));
    ASSERT_TRUE(singletons.contains(QStringLiteral("Vintor.Centrals/Centrals")))
        << singletons.join(QLatin1Char(' ')).toStdString();
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // WHEN a view reads each of them
    QStringList missing;
    for (const QString &singleton : singletons) {
        const QString uri = singleton.section(QLatin1Char('/'), 0, 0);
        const QString name = singleton.section(QLatin1Char('/'), 1);
        QQmlComponent component(&qml);
        component.setData(QStringLiteral("import QtQml\nimport %1\n"
                                         "QtObject { readonly property QtObject face: %2 }")
                              .arg(uri, name)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> view(component.create());
        if (!view)
            missing << singleton + QStringLiteral(": ") + component.errorString();
        else if (!view->property("face").value<QObject *>())
            missing << singleton;
    }
    // THEN each is there
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
    awaitTask(app.exit());
}

// What a form or a model tells its view to do next is read in QML by name, each name standing
// for its value in C++.
TEST(QmlFace, NextStepEnumerations_ReadByNameInQml)
{
    App app;
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(R"(
        import QtQml
        import Vintor.Accounts
        import Vintor.Lines
        QtObject {
            readonly property var next: [LinesScreenModel.None, LinesScreenModel.Toast,
                LinesScreenModel.OpenEditor, LinesScreenModel.OpenAutoAnswer,
                LinesScreenModel.OpenAudioProfile]
            readonly property var outcomes: [AccountEditForm.Invalid, AccountEditForm.Saved,
                AccountEditForm.KeychainRefused, AccountEditForm.StorageFailed,
                AccountEditForm.RegistrationFailed]
        })",
                      QUrl(QStringLiteral("qrc:/qml_face_test/Enumerations.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    using Next = LinesScreenModel::Next;
    using Outcome = AccountEditForm::Outcome;
    const QVariantList next{int(Next::None), int(Next::Toast), int(Next::OpenEditor),
                            int(Next::OpenAutoAnswer), int(Next::OpenAudioProfile)};
    const QVariantList outcomes{int(Outcome::Invalid), int(Outcome::Saved),
                                int(Outcome::KeychainRefused), int(Outcome::StorageFailed),
                                int(Outcome::RegistrationFailed)};
    EXPECT_EQ(view->property("next").toList(), next);
    EXPECT_EQ(view->property("outcomes").toList(), outcomes);
}

namespace {
/// A private data folder with the shipped configuration, as the program runs.
class QmlFaceStored : public accounts_test::ShippedConfigTest
{
};
} // namespace

// The address book and the feature codes through their singletons, against the real stores.
TEST_F(QmlFaceStored, ContactsAndFeatureCodes_ActionsReachTheHolders_ResultsReachTheView)
{
    App app;
    app.start();
    ContactsNotifier *contacts = contactsProvider.read(app.scope());
    FeatureCodesNotifier *codes = featureCodesProvider.read(app.scope());
    ASSERT_TRUE(vtest::waitUntil([&] { return contacts->isLoaded() && codes->isLoaded(); }, 5000));
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(
        &qml, QUrl::fromLocalFile(QStringLiteral(VINTOR_QML_TEST_DIR "/DirectoryFaces.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto call = [&](const char *method, QVariantList args = {}) {
        QVariant out;
        QGenericArgument a[4];
        for (int i = 0; i < args.size(); ++i)
            a[i] = Q_ARG(QVariant, args[i]);
        EXPECT_TRUE(QMetaObject::invokeMethod(view.get(), method, Q_RETURN_ARG(QVariant, out), a[0],
                                              a[1], a[2], a[3]))
            << method;
        return out;
    };
    int done = 0;
    auto awaitDone = [&] {
        ++done;
        EXPECT_TRUE(vtest::waitUntil([&] { return view->property("done").toInt() == done; }, 5000));
        return view->property("lastResult").value<ActionResult>();
    };
    EXPECT_EQ(view->property("codeCount").toInt(), 28);

    // Contacts: saved from the view, sorted in the list, found as callers, ringtones as none.
    call("saveContact", {QStringLiteral("ct-b"), QStringLiteral("bruno"), QStringLiteral("201"),
                         QStringLiteral("")});
    EXPECT_TRUE(awaitDone().ok);
    call("saveContact", {QStringLiteral("ct-a"), QStringLiteral("Ana"),
                         QStringLiteral("sip:300@pbx.test"), QStringLiteral("builtin:a.wav")});
    EXPECT_TRUE(awaitDone().ok);
    EXPECT_EQ(view->property("contactCount").toInt(), 2);
    EXPECT_EQ(call("firstContactName").toString(), QStringLiteral("Ana"));
    EXPECT_EQ(
        call("callerName", {QStringLiteral("201"), QStringLiteral("sip:201@pbx.test")}).toString(),
        QStringLiteral("bruno"));
    EXPECT_EQ(
        call("callerName", {QStringLiteral("300"), QStringLiteral("sip:300@pbx.test")}).toString(),
        QStringLiteral("Ana"));
    EXPECT_EQ(
        call("callerName", {QStringLiteral("999"), QStringLiteral("sip:999@pbx.test")}).toString(),
        QStringLiteral(""));
    ASSERT_TRUE(contacts->byId(QStringLiteral("ct-b")));
    EXPECT_FALSE(contacts->byId(QStringLiteral("ct-b"))->ringtone());
    call("removeContact", {QStringLiteral("ct-b")});
    EXPECT_TRUE(awaitDone().ok);
    EXPECT_EQ(view->property("contactCount").toInt(), 1);

    // Feature codes: a refused code comes back with its message and changes nothing.
    call("saveCode", {QStringLiteral("mine"), QStringLiteral("*1; DROP"), QStringLiteral("")});
    const ActionResult refused = awaitDone();
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("solo puede tener 0-9, *, #, + y {}")))
        << refused.message.toStdString();
    EXPECT_EQ(codes->state().size(), 28);
    // A general code added from the view ("" for no central) goes last.
    call("saveCode", {QStringLiteral("mine"), QStringLiteral("*1{}"), QStringLiteral("")});
    EXPECT_TRUE(awaitDone().ok);
    ASSERT_EQ(codes->state().size(), 29);
    EXPECT_FALSE(codes->state().last().centralId());
    // Hidden in a central: resolved as hidden there, left out of what its lines can use.
    call("hideFirstIn", {QStringLiteral("c1")});
    EXPECT_TRUE(awaitDone().ok);
    EXPECT_EQ(view->property("codeCount").toInt(), 30);
    EXPECT_EQ(call("originOfFirst", {QStringLiteral("c1")}).toString(), QStringLiteral("hidden"));
    EXPECT_EQ(call("originOfFirst", {QStringLiteral("")}).toString(), QStringLiteral("general"));
    EXPECT_EQ(call("usableCount", {QStringLiteral("c1"), QStringLiteral("")}).toInt(), 28);
    EXPECT_EQ(call("usableCount", {QStringLiteral(""), QStringLiteral("inCall")}).toInt(), 2);
    // The dial text of "**1{}" with an agent number, and with what cannot be dialled.
    const auto dialled = call("dial", {0, QStringLiteral(" 42 ")}).value<ActionResult>();
    EXPECT_TRUE(dialled.ok);
    EXPECT_EQ(dialled.value.toString(), QStringLiteral("**142"));
    EXPECT_FALSE(call("dial", {0, QStringLiteral("42@evil")}).value<ActionResult>().ok);
    // Reset drops the added code and keeps the central's marker.
    call("reset");
    EXPECT_TRUE(awaitDone().ok);
    EXPECT_EQ(codes->state().size(), 29);
    EXPECT_EQ(codes->state().last().centralId(), QStringLiteral("c1"));
    view.reset();
    awaitTask(app.exit());
}

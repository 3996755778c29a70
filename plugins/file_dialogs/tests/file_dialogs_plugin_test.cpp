#include "vplugins/file_dialogs_plugin.h"

#include <vengine/messenger.h>
#include <vengine/method_channel.h>
#include <vengine/plugin_registry.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using vengine::MethodOutcome;
using vplugins::FileDialogAnswer;
using vplugins::FileDialogRequest;
using vplugins::FileTypeGroup;

namespace {

/// Answers every dialog with a scripted answer and remembers what it was asked.
class ScriptedPresenter : public vplugins::FileDialogPresenter
{
public:
    QCoro::Task<FileDialogAnswer> show(FileDialogRequest request) override
    {
        requests.append(request);
        if (throwing)
            throw std::runtime_error("portal vanished");
        co_return answer;
    }

    QList<FileDialogRequest> requests;
    FileDialogAnswer answer = FileDialogAnswer::cancelled();
    bool throwing = false;
};

const QVariantList jsonGroups{
    QVariantMap{{QStringLiteral("label"), QStringLiteral("JSON")},
                {QStringLiteral("extensions"), QVariantList{QStringLiteral("json")}}}};

class FileDialogsPluginTest : public ::testing::Test
{
protected:
    void registerWith(std::shared_ptr<vplugins::FileDialogPresenter> presenter)
    {
        _registry = std::make_unique<vengine::PluginRegistry>(&_messenger);
        vplugins::registerFileDialogsPlugin(
            _registry->registrarForPlugin(QStringLiteral("FileDialogsPlugin")),
            std::move(presenter));
    }

    void TearDown() override { _registry.reset(); }

    MethodOutcome call(const QString &method, const QVariant &arguments = {})
    {
        return QCoro::waitFor(_channel.invoke(method, arguments));
    }

    vengine::BinaryMessenger _messenger;
    std::unique_ptr<vengine::PluginRegistry> _registry;
    vengine::MethodChannel _channel{QStringLiteral("vintor/file_dialogs"), &_messenger};
};

TEST_F(FileDialogsPluginTest, OpenAndSave_ChosenOrCancelled_AnswerPathOrNull)
{
    // GIVEN the plug-in over a scripted dialog
    auto presenter = std::make_shared<ScriptedPresenter>();
    registerWith(presenter);

    // WHEN a file is chosen in an open dialog THEN its path is the answer
    presenter->answer = FileDialogAnswer::chosen(QStringLiteral("/tmp/config.json"));
    const MethodOutcome opened =
        call(QStringLiteral("openFile"),
             QVariantMap{{QStringLiteral("title"), QStringLiteral("Abrir")},
                         {QStringLiteral("typeGroups"), jsonGroups},
                         {QStringLiteral("initialDirectory"), QStringLiteral("/tmp")}});
    EXPECT_EQ(opened.kind, MethodOutcome::Kind::Success);
    EXPECT_EQ(opened.value, QStringLiteral("/tmp/config.json"));

    // AND the dialog was asked for exactly what the call said
    FileDialogRequest expectedOpen;
    expectedOpen.kind = FileDialogRequest::Kind::Open;
    expectedOpen.title = QStringLiteral("Abrir");
    expectedOpen.typeGroups = {FileTypeGroup{QStringLiteral("JSON"), {QStringLiteral("json")}}};
    expectedOpen.initialDirectory = QStringLiteral("/tmp");
    ASSERT_EQ(presenter->requests.size(), 1);
    EXPECT_TRUE(presenter->requests.at(0) == expectedOpen);

    // WHEN a save dialog is cancelled THEN the answer is null
    presenter->answer = FileDialogAnswer::cancelled();
    const QVariantList groups{
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Audio WAV")},
                    {QStringLiteral("extensions"),
                     QVariantList{QStringLiteral("wav"), QStringLiteral("WAV")}}},
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Texto")},
                    {QStringLiteral("extensions"), QVariantList{QStringLiteral("txt")}}}};
    const MethodOutcome saved =
        call(QStringLiteral("saveFile"),
             QVariantMap{{QStringLiteral("title"), QStringLiteral("")},
                         {QStringLiteral("suggestedName"),
                          QStringLiteral("vintor-connect-diagnostico-20261218-1900.txt")},
                         {QStringLiteral("typeGroups"), groups}});
    EXPECT_EQ(saved.kind, MethodOutcome::Kind::Success);
    EXPECT_EQ(saved.value.typeId(), QMetaType::Nullptr);
    ASSERT_EQ(presenter->requests.size(), 2);
    const FileDialogRequest &save = presenter->requests.at(1);
    EXPECT_EQ(save.kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(save.suggestedName, QStringLiteral("vintor-connect-diagnostico-20261218-1900.txt"));
    EXPECT_EQ(
        save.typeGroups,
        (QList<FileTypeGroup>{FileTypeGroup{QStringLiteral("Audio WAV"),
                                            {QStringLiteral("wav"), QStringLiteral("WAV")}},
                              FileTypeGroup{QStringLiteral("Texto"), {QStringLiteral("txt")}}}));
    EXPECT_TRUE(save.initialDirectory.isEmpty());

    // WHEN no type groups are given THEN every file is offered
    call(QStringLiteral("openFile"), QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}});
    EXPECT_TRUE(presenter->requests.at(2).typeGroups.isEmpty());
}

TEST_F(FileDialogsPluginTest, Dialog_Failing_AnswersDialogFailed)
{
    // GIVEN a dialog that fails, once by answer and once by throwing
    auto presenter = std::make_shared<ScriptedPresenter>();
    registerWith(presenter);
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing);
        presenter->throwing = throwing;
        presenter->answer = FileDialogAnswer::failed(QStringLiteral("no display"));
        // WHEN a dialog is asked for THEN the caller gets the failure with its reason
        const MethodOutcome outcome =
            call(QStringLiteral("saveFile"),
                 QVariantMap{{QStringLiteral("title"), QStringLiteral("t")},
                             {QStringLiteral("suggestedName"), QStringLiteral("a.json")}});
        EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Error);
        EXPECT_EQ(outcome.code, QStringLiteral("dialog_failed"));
        EXPECT_EQ(outcome.message,
                  throwing ? QStringLiteral("portal vanished") : QStringLiteral("no display"));
    }
}

TEST_F(FileDialogsPluginTest, Arguments_UnknownMethodOrBadArguments_AreRefusedWithoutDialog)
{
    // GIVEN the plug-in over a scripted dialog
    auto presenter = std::make_shared<ScriptedPresenter>();
    registerWith(presenter);

    // WHEN an unknown method is called THEN it is not implemented
    EXPECT_EQ(call(QStringLiteral("pickFolder"),
                   QVariantMap{{QStringLiteral("title"), QStringLiteral("t")}})
                  .kind,
              MethodOutcome::Kind::NotImplemented);

    struct Case
    {
        const char *method;
        QVariant arguments;
    };
    const QVariantMap base{{QStringLiteral("title"), QStringLiteral("t")},
                           {QStringLiteral("suggestedName"), QStringLiteral("a.json")}};
    const auto with = [&](const char *key, const QVariant &value) {
        QVariantMap map = base;
        map.insert(QString::fromUtf8(key), value);
        return map;
    };
    const auto group = [](const QVariant &label, const QVariant &extensions) {
        return QVariantList{QVariantMap{{QStringLiteral("label"), label},
                                        {QStringLiteral("extensions"), extensions}}};
    };
    const Case cases[] = {
        {"openFile", QVariant()},
        {"openFile", QVariantList{QStringLiteral("t")}},
        {"openFile", QVariantMap{}},
        {"openFile", with("title", 5)},
        {"openFile", with("initialDirectory", QStringLiteral("relative/dir"))},
        {"openFile", with("initialDirectory", true)},
        {"openFile", with("typeGroups", QStringLiteral("json"))},
        {"openFile", with("typeGroups", QVariantList{QStringLiteral("json")})},
        {"openFile", with("typeGroups", group(QVariant(), QVariantList{QStringLiteral("json")}))},
        {"openFile", with("typeGroups", group(QStringLiteral("JSON"), QVariantList{}))},
        {"openFile", with("typeGroups", group(QStringLiteral("JSON"), QStringLiteral("json")))},
        {"openFile",
         with("typeGroups", group(QStringLiteral("JSON"), QVariantList{QStringLiteral(".json")}))},
        {"openFile",
         with("typeGroups", group(QStringLiteral("JSON"), QVariantList{QStringLiteral("*")}))},
        {"openFile",
         with("typeGroups", group(QStringLiteral("JSON"), QVariantList{QStringLiteral("js on")}))},
        {"openFile",
         with("typeGroups", group(QStringLiteral("JSON"), QVariantList{QStringLiteral("json)")}))},
        {"openFile", with("typeGroups", group(QStringLiteral("JSON"), QVariantList{1}))},
        {"saveFile", QVariantMap{{QStringLiteral("title"), QStringLiteral("t")}}},
        {"saveFile", with("suggestedName", 3)},
        {"saveFile", with("suggestedName", QStringLiteral("../etc/passwd"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " case " << (&c - cases));
        // WHEN the call has bad arguments THEN it is refused and no dialog is shown
        const MethodOutcome outcome = call(QString::fromUtf8(c.method), c.arguments);
        EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Error);
        EXPECT_EQ(outcome.code, QStringLiteral("bad_args"));
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    EXPECT_TRUE(presenter->requests.isEmpty());
}

/// Runs `act` on the file dialog once it is shown, again on later turns until it returns true
/// (the dialog lists its folder in the background, so a file may not be selectable at once).
void onDialog(std::function<bool(QFileDialog *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (dialog && dialog->isVisible() && act(dialog)) {
                timer->stop();
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start();
}

TEST_F(FileDialogsPluginTest, QtDialog_ShownOffscreen_CarriesRequestAndGivesChoice)
{
    // GIVEN the plug-in with Qt's dialogs (Qt's own dialog, as offscreen has no native one)
    registerWith(vplugins::makeQtFileDialogPresenter());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // WHEN a save dialog is shown and the user accepts the suggested name
    QString title;
    QStringList filters;
    QString shownDirectory;
    bool saving = false;
    onDialog([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        shownDirectory = dialog->directory().absolutePath();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
        return true;
    });
    const MethodOutcome saved =
        call(QStringLiteral("saveFile"),
             QVariantMap{{QStringLiteral("title"), QStringLiteral("Exportar configuración")},
                         {QStringLiteral("suggestedName"),
                          QStringLiteral("vintor-configuracion-20261218-1900.json")},
                         {QStringLiteral("typeGroups"), jsonGroups},
                         {QStringLiteral("initialDirectory"), dir.path()}});

    // THEN the dialog showed the request and the answer is the path in the chosen folder
    EXPECT_EQ(title, QStringLiteral("Exportar configuración"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("JSON (*.json)")});
    EXPECT_EQ(shownDirectory, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(saving);
    EXPECT_EQ(saved.value, dir.filePath(QStringLiteral("vintor-configuracion-20261218-1900.json")));

    // WHEN an open dialog gets an existing file chosen
    const QString existing = dir.filePath(QStringLiteral("tono.wav"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    onDialog([&](QFileDialog *dialog) {
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        filters = dialog->nameFilters();
        // The user types the name into the dialog's file name field.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(QStringLiteral("tono.wav"));
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
        return true;
    });
    const QVariantList wav{
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Audio WAV")},
                    {QStringLiteral("extensions"), QVariantList{QStringLiteral("wav")}}}};
    const MethodOutcome opened = call(
        QStringLiteral("openFile"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Timbre")},
                                                {QStringLiteral("typeGroups"), wav},
                                                {QStringLiteral("initialDirectory"), dir.path()}});
    // THEN that file is the answer
    EXPECT_FALSE(saving);
    EXPECT_EQ(filters, QStringList{QStringLiteral("Audio WAV (*.wav)")});
    EXPECT_EQ(opened.value, existing);

    // WHEN a name without extension is typed into a save dialog
    onDialog([](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(QStringLiteral("copia"));
        static_cast<QDialog *>(dialog)->accept();
        return true;
    });
    const MethodOutcome typed =
        call(QStringLiteral("saveFile"),
             QVariantMap{{QStringLiteral("title"), QStringLiteral("Exportar")},
                         {QStringLiteral("suggestedName"), QStringLiteral("a.json")},
                         {QStringLiteral("typeGroups"), jsonGroups},
                         {QStringLiteral("initialDirectory"), dir.path()}});
    // THEN the file type's extension is added
    EXPECT_EQ(typed.value, dir.filePath(QStringLiteral("copia.json")));

    // WHEN the dialog is cancelled THEN the answer is null
    onDialog([](QFileDialog *dialog) {
        dialog->reject();
        return true;
    });
    const MethodOutcome cancelled =
        call(QStringLiteral("openFile"),
             QVariantMap{{QStringLiteral("title"), QStringLiteral("Timbre")}});
    EXPECT_EQ(cancelled.kind, MethodOutcome::Kind::Success);
    EXPECT_EQ(cancelled.value.typeId(), QMetaType::Nullptr);
}

} // namespace

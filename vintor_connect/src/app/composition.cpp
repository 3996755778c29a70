// The composition root: the platform's parts every scope of the program is made of, and the
// wiring that goes up the features' order (a lower feature's view handing over to a higher
// one's holders, the shell over every feature). Each feature wires its own holders and faces;
// whatever joins features against their order is wired only here, so no feature reaches into
// another's holders by itself.
#include "app/composition.h"
#include "app/app_identity.h"
#include "core/detach.h"
#include "features/account/account.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "features/backup/backup.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/centrals/presentation/central_edit_form.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"
#include "features/contacts/presentation/contact_screens.h"
#include "features/diagnostics/diagnostics.h"
#include "features/dialer/dialer.h"
#include "features/history/history.h"
#include "features/history/presentation/history_screen_model.h"
#include "features/lines/lines.h"
#include "features/lines/presentation/lines_screen_model.h"
#include "features/shell/presentation/shell_controller.h"
#include "features/shell/presentation/shell_notices.h"
#include "features/tray/tray.h"
#include "linphone_sip_engine.h"
#include "notifications/morvane_system_notifications.h"
#include "platform/app_paths.h"
#include "platform/file_dialog_client.h"
#include "qml_face_provider.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

/// Where the diagnostic report goes: the program's save dialog, for a text file.
QCoro::Task<std::optional<QString>> chooseReportPath(QString suggestedName)
{
    return FileDialogClient().saveFile(QStringLiteral("Exportar diagnóstico"),
                                       std::move(suggestedName),
                                       {FileDialogType{QStringLiteral("Texto"),
                                                       {QStringLiteral("txt")},
                                                       QStringLiteral("public.plain-text")}});
}

/// What liblinphone's engine tells of its core and the thread that drives it.
SipEngineHealth linphoneEngineHealth(const SipEngine &engine)
{
    const auto *linphone = qobject_cast<const LinphoneSipEngine *>(&engine);
    if (!linphone)
        return SipEngineHealth{true, true, false};
    return SipEngineHealth{linphone->hasCore(), linphone->isCoreThreadRunning(),
                           linphone->isDisposed()};
}

// Every scope of the program is made of the platform's SIP engine, file dialogs and what the
// diagnostics take of it, and its call controller starts calls with their lines' mute
// defaults; a test's own value (`overrideWith`) still comes first.
const StateScope::Setup platform([](StateScope &scope) {
    sipEngineProvider.makeWith(scope, [](StateScope &scope) -> std::unique_ptr<SipEngine> {
        auto linphone = std::make_unique<LinphoneSipEngine>(
            appDataDir() + QStringLiteral("/linphone"), sessionLogDir());
        linphone->setUserAgentName(appIdentity().userAgent);
        std::unique_ptr<SipEngine> engine = std::move(linphone);
        SipEngine *raw = engine.get();
        // The scope destroys the engine right after this signal; starting dispose first lets the
        // lines unregister instead of vanishing from the PBX. A second dispose does nothing.
        QObject::connect(&scope, &StateScope::disposing, raw,
                         [raw] { detach(raw->dispose(), QStringLiteral("Cierre del motor SIP")); });
        return engine;
    });
    sipControllerProvider.makeWith(scope, [](StateScope &scope) {
        SipEngine *engine = sipEngineProvider.read(scope);
        QPointer<CallIdSet> automated = automatedCallsProvider.read(scope);
        QPointer<CallMuteDefaultsNotifier> muteDefaults = callMuteDefaultsProvider.read(scope);
        auto isAutomated = [automated](const QString &callId) {
            return automated && automated->contains(callId);
        };
        auto muteDefaultsOf = [muteDefaults](const QString &lineId, CallDirection direction) {
            const MutedAtStart muted =
                muteDefaults ? mutedAtStart(muteDefaults->of(lineId), direction) : MutedAtStart{};
            return SipController::StartMuting{muted.mic, muted.speaker};
        };
        return std::make_unique<SipController>(engine, std::move(isAutomated),
                                               std::move(muteDefaultsOf));
    });
    soundFileDialogsProvider.makeWith(scope, [](StateScope &) {
        return std::make_unique<SoundFileDialogs>(
            SoundFileDialogs{.client = std::make_shared<const FileDialogClient>()});
    });
    backupFileDialogsProvider.makeWith(scope, [](StateScope &) {
        return std::make_unique<BackupFileDialogs>(
            BackupFileDialogs{.client = std::make_shared<HostJsonFileDialogs>()});
    });
    diagnosticsPlatformProvider.makeWith(scope, [](StateScope &) {
        return std::make_unique<DiagnosticsPlatform>(
            DiagnosticsPlatform{.log = DiagnosticLog::instance(),
                                .chooseSavePath = chooseReportPath,
                                .engineHealth = linphoneEngineHealth});
    });
});

void startTrayService(StateScope &scope)
{
    startTrayServiceAsTraysCome(scope, *trayAvailabilityProvider.read(scope), trayServiceProvider);
}

} // namespace

const QList<ShellService> &shellServices()
{
    static const QList<ShellService> services{
        {QStringLiteral("historial"), [](StateScope &scope) { callHistoryProvider.read(scope); }},
        {QStringLiteral("contestador"),
         [](StateScope &scope) { autoAnswerServiceProvider.read(scope); }},
        {QStringLiteral("ruteo de audio"),
         [](StateScope &scope) { audioRoutingServiceProvider.read(scope); }},
        {QStringLiteral("modos de línea"),
         [](StateScope &scope) { lineModesServiceProvider.read(scope); }},
        {QStringLiteral("bandeja"), [](StateScope &scope) { startTrayService(scope); }},
    };
    return services;
}

// The history cards' details switch: the lines' kind of switch, under the history's key.
const Provider<ShowDetailsNotifier> showHistoryDetailsProvider([](StateScope &) {
    return std::make_unique<ShowDetailsNotifier>(QStringLiteral("vintor_show_history_details"));
});

// The switch as the history screen reads it.
const Provider<ValueHolder<bool>> historyDetailsFlagProvider([](StateScope &scope) {
    return historyDetailsFlag(*showHistoryDetailsProvider.read(scope));
});

const QmlFaceProvider<ShellController> shellControllerProvider([](StateScope &scope) {
    AccountsNotifier *accounts = accountsProvider.read(scope);
    AudioNoticeNotifier *notice = audioNoticeProvider.read(scope);
    const std::shared_ptr<PasswordVault> vault = accountRepositoryProvider.read(scope)->vault();
    auto shellSlot = std::make_shared<QPointer<ShellController>>();
    ShellController::Sources sources{
        .controller = *sipControllerProvider.read(scope),
        .accounts = *accounts,
        .callsIndicator = *callsIndicatorProvider.read(scope),
        .callsPanelOpen = *callsPanelOpenProvider.read(scope),
        .lineFilter = *lineFilterProvider.read(scope),
        .sectionRequest = *sectionRequestProvider.read(scope),
        .modeOf = [modes = lineModeSources(scope)](
                      const QString &lineId) { return lineMode(modes, lineId); },
        .startServices =
            [&scope] {
                for (const ShellService &service : shellServices())
                    service.start(scope);
            },
        .bootstrapAccounts =
            [accounts = QPointer<AccountsNotifier>(accounts), vault, shellSlot] {
                if (accounts)
                    detach(startLines(accounts, vault,
                                      [shellSlot](const QString &warning) {
                                          if (*shellSlot)
                                              (*shellSlot)->showToast(warning, 2);
                                      }),
                           QStringLiteral("Arranque de las líneas"));
            },
        .notify =
            [](const ShellNotification &n) {
                detach(MorvaneSystemNotifications::show(n.title, n.body, n.channel, n.id),
                       QStringLiteral("Aviso ") + n.channel);
            },
        .showUnseenHistory =
            [request = QPointer<ValueHolder<bool>>(historyUnseenRequestProvider.read(scope))] {
                if (request)
                    request->set(true);
            },
    };
    auto shell = std::make_unique<ShellController>(std::move(sources));
    *shellSlot = shell.get();
    toastAudioNotices(*notice, *shell);
    return shell;
});

namespace {

/// What goes with a deleted central or line, over the holders that keep settings under its id.
DeletionCascades deletionCascades(StateScope &scope)
{
    return DeletionCascades({.codes = featureCodesProvider.read(scope),
                             .audio = audioSettingsProvider.read(scope),
                             .ringtones = ringtoneSettingsProvider.read(scope),
                             .autoAnswer = autoAnswerProvider.read(scope)});
}

// A deleted central's feature codes, audio profile and ringtone choices go with it.
const QmlFaceProvider<CentralsQml> centralsQmlProvider([](StateScope &scope) {
    CentralsNotifier *centrals = centralsProvider.read(scope);
    ValueHolder<std::optional<QString>> *filter = centralFilterProvider.read(scope);
    AccountsNotifier *lines = accountsProvider.read(scope);
    auto face = std::make_unique<CentralsQml>(centrals, filter, lines);
    face->setCentralCleanup([cascades = deletionCascades(scope)](QString centralId) {
        return cascades.forgetCentral(std::move(centralId));
    });
    return face;
});

// What the central editor is made from: the centrals face's holders, the lines that name a
// central, and what goes with a deleted one.
const QmlFaceProvider<CentralViews> centralViewsProvider([](StateScope &scope) {
    CentralsQml *face = centralsQmlProvider.read(scope);
    return std::make_unique<CentralViews>(
        CentralEditSources{.centrals = face->notifier(),
                           .lines = face->lines(),
                           .linesOwner = accountsProvider.read(scope),
                           .cleanup = face->centralCleanup()});
});

// The contacts' screens, and the hand-over of a contact's number (and line) to the dialer.
const QmlFaceProvider<ContactViews> contactScreenSourcesProvider([](StateScope &scope) {
    QPointer<TextHolder> dialNumber = dialNumberProvider.read(scope);
    QPointer<TextHolder> dialLine = dialLineIdProvider.read(scope);
    QPointer<SectionRequestHolder> section = sectionRequestProvider.read(scope);
    return std::make_unique<ContactViews>(ContactScreenSources{
        .contacts = contactsProvider.read(scope),
        .accounts = accountsProvider.read(scope),
        .controller = sipControllerProvider.read(scope),
        .toDialer = [dialNumber, dialLine, section](QString number, std::optional<QString> line) {
            if (dialNumber)
                dialNumber->set(number);
            if (line && dialLine)
                dialLine->set(*line);
            if (section)
                section->set(AppSection::dialer);
        }});
});

const QmlFaceProvider<HistoryViews> historyScreenSourcesProvider([](StateScope &scope) {
    QPointer<ShowDetailsNotifier> details = showHistoryDetailsProvider.read(scope);
    return std::make_unique<HistoryViews>(
        HistoryScreenSources{.history = callHistoryProvider.read(scope),
                             .read = historyReadProvider.read(scope),
                             .messages = voiceMessagesProvider.read(scope),
                             .accounts = accountsProvider.read(scope),
                             .details = historyDetailsFlagProvider.read(scope),
                             .toggleDetails =
                                 [details] {
                                     if (details)
                                         details->toggle();
                                 },
                             .showUnseen = historyUnseenRequestProvider.read(scope),
                             .now = {}});
});

// What the lines screen reads and whom it hands over to.
const QmlFaceProvider<LinesViews> linesScreenSourcesProvider([](StateScope &scope) {
    QPointer<TextHolder> dialLine = dialLineIdProvider.read(scope);
    QPointer<SectionRequestHolder> section = sectionRequestProvider.read(scope);
    return std::make_unique<LinesViews>(
        LinesScreenModel::Sources{.statuses = lineStatusesProvider.read(scope),
                                  .visible = visibleLinesProvider.read(scope),
                                  .filter = lineFilterProvider.read(scope),
                                  .query = lineQueryProvider.read(scope),
                                  .tag = lineTagProvider.read(scope),
                                  .sort = lineSortProvider.read(scope),
                                  .details = showLineDetailsProvider.read(scope),
                                  .centrals = centralsProvider.read(scope),
                                  .centralFilter = centralFilterProvider.read(scope),
                                  .accounts = accountsProvider.read(scope),
                                  .controller = sipControllerProvider.read(scope),
                                  .modes = lineModesProvider.read(scope),
                                  .autoAnswer = autoAnswerProvider.read(scope),
                                  .greetings = greetingsProvider.read(scope),
                                  .actions = visibleLineActionsProvider.read(scope),
                                  .selected = selectedCallAccountIdProvider.read(scope),
                                  .audio = audioSettingsProvider.read(scope),
                                  .callFrom =
                                      [dialLine, section](QString lineId) {
                                          if (dialLine)
                                              dialLine->set(lineId);
                                          if (section)
                                              section->set(AppSection::dialer);
                                      },
                                  .now = {}});
});

// The line editor's holders; a deleted line's answering-machine settings go with it.
const QmlFaceProvider<AccountEditViews> accountEditSourcesProvider([](StateScope &scope) {
    return std::make_unique<AccountEditViews>(AccountEditForm::Sources{
        .accounts = accountsProvider.read(scope),
        .centrals = centralsProvider.read(scope),
        .lineCleanup = [cascades = deletionCascades(scope)](QString lineId) {
            return cascades.forgetLine(std::move(lineId));
        }});
});

} // namespace

} // namespace vintor

// The composition root: the accessors whose values are built from more than one feature, or
// from the platform, and the QML faces with what the views' own objects are made of. Each
// feature defines the accessors of its own holders; whatever joins two features is wired only
// here, so no feature reaches into another's holders by itself.
#include "app/composition.h"
#include "app/app_identity.h"
#include "core/detach.h"
#include "features/account/account.h"
#include "features/account/data/file_secret_store.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/account/presentation/account_list_model.h"
#include "features/account/presentation/accounts_qml.h"
#include "features/account/presentation/call_account_qml.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_files.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/audio/presentation/audio_qml.h"
#include "features/audio/presentation/audio_view_sources.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "features/autoanswer/presentation/auto_answer_qml.h"
#include "features/autoanswer/presentation/auto_answer_view_sources.h"
#include "features/backup/backup.h"
#include "features/backup/presentation/backup_section_model.h"
#include "features/call/call.h"
#include "features/call/presentation/calls_panel_model.h"
#include "features/call/presentation/sip_controller_qml.h"
#include "features/centrals/centrals.h"
#include "features/centrals/presentation/central_edit_form.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "features/codes/codes.h"
#include "features/codes/presentation/feature_code_screens.h"
#include "features/codes/presentation/feature_codes_qml.h"
#include "features/contacts/contacts.h"
#include "features/contacts/presentation/contact_screens.h"
#include "features/contacts/presentation/contacts_qml.h"
#include "features/diagnostics/diagnostics.h"
#include "features/diagnostics/presentation/diagnostics_qml.h"
#include "features/dialer/dialer.h"
#include "features/dialer/presentation/dialer_qml.h"
#include "features/history/history.h"
#include "features/history/presentation/call_history_qml.h"
#include "features/history/presentation/history_screen_model.h"
#include "features/lines/lines.h"
#include "features/lines/presentation/call_mute_defaults_qml.h"
#include "features/lines/presentation/line_modes_qml.h"
#include "features/lines/presentation/lines_screen_model.h"
#include "features/settings/presentation/settings_screen_model.h"
#include "features/shell/presentation/shell_controller.h"
#include "features/shortcuts/presentation/keyboard_shortcuts_qml.h"
#include "features/shortcuts/shortcuts.h"
#include "features/tray/presentation/tray_settings_qml.h"
#include "features/tray/tray.h"
#include "linphone_sip_engine.h"
#include "notifications/morvane_system_notifications.h"
#include "platform/app_paths.h"
#include "platform/file_dialog_client.h"
#include "qml_face.h"

#include <vengine/engine.h>

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

namespace {

/// Hands a face (or the sources of the objects a view makes) to the views, as the singleton
/// every QML engine gets.
template <typename Face> std::unique_ptr<Face> handedToViews(std::unique_ptr<Face> face)
{
    QmlInstance<Face>::install(face.get());
    return face;
}

/// The backup's files through the program's file dialogs, JSON files only.
class BackupFileDialogs final : public JsonFileDialogs
{
public:
    QCoro::Task<std::optional<QString>> saveJsonPath(QString suggestedName) override
    {
        return FileDialogClient().saveFile(QStringLiteral("Exportar configuración"),
                                           std::move(suggestedName), {jsonType()});
    }
    QCoro::Task<std::optional<QString>> openJsonPath() override
    {
        return FileDialogClient().openFile(QStringLiteral("Importar configuración"), {jsonType()});
    }

private:
    static FileDialogType jsonType()
    {
        return {QStringLiteral("JSON"),
                {QStringLiteral("json"), QStringLiteral("JSON")},
                QStringLiteral("public.json")};
    }
};

} // namespace

const Provider<SipEngine> sipEngineProvider([](StateScope &scope) {
    auto linphone = std::make_unique<LinphoneSipEngine>(appDataDir() + QStringLiteral("/linphone"),
                                                        sessionLogDir());
    linphone->setUserAgentName(appIdentity().userAgent);
    std::unique_ptr<SipEngine> engine = std::move(linphone);
    SipEngine *raw = engine.get();
    // The scope destroys the engine right after this signal; starting dispose first lets the
    // lines unregister instead of vanishing from the PBX. A second dispose does nothing.
    QObject::connect(&scope, &StateScope::disposing, raw,
                     [raw] { detach(raw->dispose(), QStringLiteral("Cierre del motor SIP")); });
    return engine;
});

const Provider<CallHistoryNotifier> callHistoryProvider([](StateScope &scope) {
    return std::make_unique<CallHistoryNotifier>(*sipEngineProvider.read(scope));
});

const Provider<HistoryReadNotifier> historyReadProvider([](StateScope &scope) {
    return std::make_unique<HistoryReadNotifier>(*voiceMessagesProvider.read(scope));
});

const Provider<CallsIndicator> callsIndicatorProvider([](StateScope &scope) {
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    HistoryReadNotifier *read = historyReadProvider.read(scope);
    VoiceMessagesNotifier *messages = voiceMessagesProvider.read(scope);
    return std::make_unique<CallsIndicator>(*history, *read, *messages);
});

LineModeSources lineModeSources(StateScope &scope)
{
    return LineModeSources{*lineModesProvider.read(scope), *autoAnswerProvider.read(scope),
                           *greetingsProvider.read(scope)};
}

const Provider<SipController> sipControllerProvider([](StateScope &scope) {
    SipEngine *engine = sipEngineProvider.read(scope);
    QPointer<CallIdSet> automated = automatedCallsProvider.read(scope);
    QPointer<CallMuteDefaultsNotifier> muteDefaults = callMuteDefaultsProvider.read(scope);
    auto isAutomated = [automated](const QString &callId) {
        return automated && automated->contains(callId);
    };
    auto muteDefaultsOf = [muteDefaults](const QString &lineId, CallDirection direction) {
        if (!muteDefaults)
            return SipController::StartMuting();
        const CallMuteDefaults defaults = muteDefaults->of(lineId);
        return direction == CallDirection::outgoing
                   ? SipController::StartMuting{defaults.micOutgoing(), defaults.speakerOutgoing()}
                   : SipController::StartMuting{defaults.micIncoming(), defaults.speakerIncoming()};
    };
    return std::make_unique<SipController>(engine, std::move(isAutomated),
                                           std::move(muteDefaultsOf));
});

// Every dependency is read before the holder is made, so that it is older in the scope and
// outlives it.
const Provider<AccountsNotifier> accountsProvider([](StateScope &scope) {
    AccountRepository *repository = accountRepositoryProvider.read(scope);
    CentralsNotifier *centrals = centralsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    return std::make_unique<AccountsNotifier>(repository, centrals, controller);
});

const Provider<CallAccountNotifier> callAccountProvider([](StateScope &scope) {
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    SelectedCallAccountNotifier *selected = selectedCallAccountIdProvider.read(scope);
    return std::make_unique<CallAccountNotifier>(accounts, controller, selected);
});

const Provider<AutoAnswerService> autoAnswerServiceProvider([](StateScope &scope) {
    // The holders it reads exist and start loading before the first call arrives.
    return std::make_unique<AutoAnswerService>(
        AutoAnswerService::Sources{.engine = *sipEngineProvider.read(scope),
                                   .settings = *autoAnswerProvider.read(scope),
                                   .greetings = *greetingsProvider.read(scope),
                                   .modes = *lineModesProvider.read(scope),
                                   .oneAtATime = *autoAnswerOneAtATimeProvider.read(scope),
                                   .history = *callHistoryProvider.read(scope),
                                   .messages = *voiceMessagesProvider.read(scope),
                                   .automatedCalls = *automatedCallsProvider.read(scope),
                                   .status = *autoAnswerStatusProvider.read(scope),
                                   .fileExists = &audioFileExists});
});

const Provider<LineModesService> lineModesServiceProvider([](StateScope &scope) {
    // The holders it reads exist and start loading before the first call arrives.
    autoAnswerOneAtATimeProvider.read(scope);
    return std::make_unique<LineModesService>(
        LineModesService::Sources{.engine = *sipEngineProvider.read(scope),
                                  .lineModes = lineModeSources(scope),
                                  .oneAtATime = *autoAnswerOneAtATimeProvider.read(scope),
                                  .history = *callHistoryProvider.read(scope),
                                  .automatedCalls = *automatedCallsProvider.read(scope),
                                  .silentCalls = *silentCallsProvider.read(scope),
                                  .controller = sipControllerProvider.read(scope)});
});

const Provider<AudioRoutesNotifier> audioRoutesProvider([](StateScope &scope) {
    AudioSettingsNotifier *settings = audioSettingsProvider.read(scope);
    RingtoneSettingsNotifier *ringtones = ringtoneSettingsProvider.read(scope);
    AccountsNotifier *accounts = accountsProvider.read(scope);
    return std::make_unique<AudioRoutesNotifier>(*settings, *ringtones, *accounts);
});

const Provider<AudioDevicesNotifier> audioDevicesProvider([](StateScope &scope) {
    return std::make_unique<AudioDevicesNotifier>(*sipEngineProvider.read(scope));
});

const Provider<BuiltInRingtonesNotifier> builtInRingtonesProvider([](StateScope &scope) {
    return std::make_unique<BuiltInRingtonesNotifier>(*sipEngineProvider.read(scope));
});

const Provider<AudioRoutingService> audioRoutingServiceProvider([](StateScope &scope) {
    SipEngine *engine = sipEngineProvider.read(scope);
    AudioRoutesNotifier *routes = audioRoutesProvider.read(scope);
    CallAudioSettingsNotifier *callAudio = callAudioSettingsProvider.read(scope);
    AudioNoticeNotifier *notice = audioNoticeProvider.read(scope);
    ContactsNotifier *contacts = contactsProvider.read(scope);
    return std::make_unique<AudioRoutingService>(
        AudioRoutingService::Sources{.engine = *engine,
                                     .routes = *routes,
                                     .callAudio = *callAudio,
                                     .notice = *notice,
                                     .contacts = *contacts});
});

// The lines as shown are made of the lines, the controller, the call account and the history.
const Provider<LineStatusesNotifier> lineStatusesProvider([](StateScope &scope) {
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    CallAccountNotifier *callAccount = callAccountProvider.read(scope);
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    return std::make_unique<LineStatusesNotifier>(*accounts, *controller, *callAccount, *history);
});
const Provider<VisibleLinesNotifier> visibleLinesProvider([](StateScope &scope) {
    LineStatusesNotifier *statuses = lineStatusesProvider.read(scope);
    LineFilterHolder *filter = lineFilterProvider.read(scope);
    LineTagHolder *tag = lineTagProvider.read(scope);
    ValueHolder<std::optional<QString>> *central = centralFilterProvider.read(scope);
    LineQueryHolder *query = lineQueryProvider.read(scope);
    LineSortHolder *sort = lineSortProvider.read(scope);
    CentralsNotifier *centrals = centralsProvider.read(scope);
    return std::make_unique<VisibleLinesNotifier>(VisibleLinesNotifier::Sources{
        *statuses, *filter, *tag, *central, *query, *sort, *centrals});
});

namespace {

void startTrayService(StateScope &scope)
{
    TrayAvailabilityNotifier *availability = trayAvailabilityProvider.read(scope);
    trayServiceProvider.read(scope);
    // A tray that comes after the start (a panel started later, or restarted) gets the
    // service then; made once, the service follows the tray's going and coming itself.
    QObject::connect(availability, &TrayAvailabilityNotifier::stateChanged, availability,
                     [&scope, availability] {
                         if (availability->state() && !scope.isDisposing())
                             trayServiceProvider.read(scope);
                     });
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

const Provider<TrayService>
    trayServiceProvider([](StateScope &scope) -> std::unique_ptr<TrayService> {
        TrayAvailabilityNotifier *availability = trayAvailabilityProvider.read(scope);
        if (!availability->state())
            return nullptr;
        TrayDriver *driver = trayDriverProvider.read(scope);
        if (!driver)
            return nullptr;
        SipController *controller = sipControllerProvider.read(scope);
        AccountsNotifier *accounts = accountsProvider.read(scope);
        TraySettingNotifier *closeToTray = closeToTrayProvider.read(scope);
        TraySettingNotifier *minimizeToTray = minimizeToTrayProvider.read(scope);
        return std::make_unique<TrayService>(
            TrayService::Sources{.controller = *controller,
                                 .accounts = *accounts,
                                 .closeToTray = *closeToTray,
                                 .minimizeToTray = *minimizeToTray,
                                 .quit =
                                     [] {
                                         if (vengine::Engine *engine = vengine::Engine::instance())
                                             engine->requestExit();
                                     },
                                 .availability = availability},
            *driver);
    });

// The history badge's request that the history show its unseen calls.
const Provider<ValueHolder<bool>> historyUnseenRequestProvider([](StateScope &) {
    return std::make_unique<ValueHolder<bool>>();
});

// The history cards' details switch: the lines' kind of switch, under the history's key.
const Provider<ShowDetailsNotifier> showHistoryDetailsProvider([](StateScope &) {
    return std::make_unique<ShowDetailsNotifier>(QStringLiteral("vintor_show_history_details"));
});

// The switch as the history screen reads it.
const Provider<ValueHolder<bool>> historyDetailsFlagProvider([](StateScope &scope) {
    ShowDetailsNotifier *details = showHistoryDetailsProvider.read(scope);
    auto flag = std::make_unique<ValueHolder<bool>>();
    flag->set(details->state());
    QObject::connect(details, &ShowDetailsNotifier::stateChanged, flag.get(),
                     [details, raw = flag.get()] { raw->set(details->state()); });
    return flag;
});

namespace {

/// Registers the lines, then looks at the password store not in use: what a move left there is
/// removed again, and passwords that sit in both stores are told (they are read from both).
QCoro::Task<void> startLines(QPointer<AccountsNotifier> accounts,
                             std::shared_ptr<PasswordVault> vault,
                             std::shared_ptr<QPointer<ShellController>> shell)
{
    if (!accounts)
        co_return;
    auto booting = accounts->bootstrap();
    co_await booting;
    auto tidying = vault->tidyOtherStore();
    const PasswordVault::OtherStore other = co_await tidying;
    if (other.onlyThere == 0)
        co_return;
    const QString text = QStringLiteral(
        "Hay contraseñas SIP en el llavero del sistema y en un archivo sin cifrar: se usan las de "
        "los dos. Juntalas desde Ajustes → Estado de la app → Contraseñas SIP.");
    qCWarning(lcAccounts).noquote() << text;
    if (*shell)
        (*shell)->showToast(text, 2);
}

} // namespace

const Provider<ShellController> shellControllerProvider([](StateScope &scope) {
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
                    detach(startLines(accounts, vault, shellSlot),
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
    // A missing device (the ringer unplugged) reaches the user as a warning, once.
    QObject::connect(notice, &AudioNoticeNotifier::stateChanged, shell.get(),
                     [notice, raw = shell.get()] {
                         if (!notice->state())
                             return;
                         const QString text = *notice->state();
                         notice->clear();
                         raw->showToast(text, 2);
                     });
    return handedToViews(std::move(shell));
});

DiagnosticsSources diagnosticsSources(StateScope &scope)
{
    QPointer<AccountsNotifier> accounts = accountsProvider.read(scope);
    QPointer<SipController> controller = sipControllerProvider.read(scope);
    QPointer<PlainPasswordStorageNotifier> plain = plainPasswordStorageProvider.read(scope);
    QPointer<SipEngine> engine = sipEngineProvider.read(scope);
    AccountRepository *repository = accountRepositoryProvider.read(scope);
    const std::shared_ptr<PasswordVault> vault = repository->vault();
    auto registrations = [controller] {
        QMap<QString, RegistrationState> out;
        if (!controller)
            return out;
        const SipState::Registrations &all = controller->state().registrations();
        for (const QString &id : all.keys())
            out.insert(id, *all.find(id));
        return out;
    };
    // Whether the next device listing rescans the sound devices: every one does but those of
    // the checks a registration change brings, which says nothing about the devices.
    auto rescanDevices = std::make_shared<bool>(true);
    return DiagnosticsSources{
        .lines =
            [accounts] {
                QList<HealthLine> out;
                if (accounts)
                    for (const SipAccountModel &model : accounts->state())
                        out << HealthLine{model.account(), model.autoRegister()};
                return out;
            },
        .readPassword = [vault](QString lineId) { return vault->readPassword(std::move(lineId)); },
        .registrations = registrations,
        .plainPasswords = [plain] { return plain && plain->state(); },
        .passwordProblem = [vault] { return vault->readProblem(); },
        .otherPasswordStore = [vault]() -> QCoro::Task<OtherPasswordStore> {
            auto tidying = vault->tidyOtherStore();
            const PasswordVault::OtherStore other = co_await tidying;
            co_return OtherPasswordStore{other.onlyThere, other.leftover,
                                         appDataDir() + QLatin1Char('/') +
                                             QLatin1String(FileSecretStore::fileName)};
        },
        .engine =
            [engine] {
                const auto *linphone = qobject_cast<const LinphoneSipEngine *>(engine.data());
                if (!linphone)
                    return SipEngineHealth{engine != nullptr, engine != nullptr, engine == nullptr};
                return SipEngineHealth{linphone->hasCore(), linphone->isCoreThreadRunning(),
                                       linphone->isDisposed()};
            },
        .audioDevices = [engine,
                         rescanDevices]() -> QCoro::Task<std::optional<QList<AudioDevice>>> {
            const bool rescan = std::exchange(*rescanDevices, true);
            if (!engine)
                co_return std::nullopt;
            try {
                auto listing = engine->audioDevices(rescan);
                QList<AudioDevice> devices = co_await listing;
                co_return devices;
            } catch (...) {
                co_return std::nullopt;
            }
        },
        .osNotificationStatus = []() -> QCoro::Task<std::optional<OsNotificationStatus>> {
            auto asking = MorvaneSystemNotifications::osStatus();
            const MorvaneOsNotificationStatus status = co_await asking;
            switch (status) {
            case MorvaneOsNotificationStatus::enabled:
                co_return OsNotificationStatus::enabled;
            case MorvaneOsNotificationStatus::silenced:
                co_return OsNotificationStatus::silenced;
            case MorvaneOsNotificationStatus::blocked:
                co_return OsNotificationStatus::blocked;
            case MorvaneOsNotificationStatus::noService:
                co_return OsNotificationStatus::noService;
            case MorvaneOsNotificationStatus::unknown:
                break;
            }
            co_return OsNotificationStatus::unknown;
        },
        .notificationsOn = [] { return MorvaneSystemNotifications::globalEnabled(); },
        .engineLogFolder = [] { return sessionLogDir(); },
        .watch =
            [accounts, controller, plain, registrations,
             rescanDevices](QObject *context, std::function<void()> changed) {
                if (accounts)
                    QObject::connect(accounts, &AccountsNotifier::stateChanged, context, changed);
                if (plain)
                    QObject::connect(plain, &PlainPasswordStorageNotifier::stateChanged, context,
                                     changed);
                if (controller) {
                    // Only the registrations (the calls change far more often), looked at once
                    // the events already queued are taken in: a burst of hundreds of
                    // registrations is one change. The checks it brings list the sound devices
                    // without rescanning them.
                    using Registrations = QMap<QString, RegistrationState>;
                    // None while nobody watches the checks: they are computed afresh when
                    // someone starts to.
                    auto last = std::make_shared<std::optional<Registrations>>(registrations());
                    auto scheduled = std::make_shared<bool>(false);
                    const QPointer<QObject> watcher(context);
                    const auto watched = [watcher] {
                        const auto *health = qobject_cast<HealthChecksNotifier *>(watcher.data());
                        return !health || health->isWatched();
                    };
                    auto compare = [last, scheduled, registrations, rescanDevices, changed,
                                    watched] {
                        *scheduled = false;
                        if (!watched()) {
                            last->reset();
                            return;
                        }
                        Registrations now = registrations();
                        const bool same = *last && **last == now;
                        *last = std::move(now);
                        if (same)
                            return;
                        // Computed again once, listing the devices without rescanning them.
                        *rescanDevices = false;
                        changed();
                    };
                    QObject::connect(
                        controller, &SipController::stateChanged, context,
                        [controller, scheduled, watcher, watched, last, compare] {
                            if (*scheduled || !watcher || controller->touchedLines().isEmpty())
                                return;
                            if (!watched()) {
                                last->reset();
                                return;
                            }
                            *scheduled = true;
                            QMetaObject::invokeMethod(watcher, compare, Qt::QueuedConnection);
                        });
                }
            },
    };
}

const Provider<HealthChecksNotifier> healthChecksProvider([](StateScope &scope) {
    return std::make_unique<HealthChecksNotifier>(diagnosticsSources(scope));
});

const Provider<DiagnosticsPlatform> diagnosticsPlatformProvider([](StateScope &) {
    // Where the report goes: the program's save dialog, for a text file.
    auto chooseSavePath = [](QString suggestedName) {
        return FileDialogClient().saveFile(QStringLiteral("Exportar diagnóstico"),
                                           std::move(suggestedName),
                                           {FileDialogType{QStringLiteral("Texto"),
                                                           {QStringLiteral("txt")},
                                                           QStringLiteral("public.plain-text")}});
    };
    return std::make_unique<DiagnosticsPlatform>(
        DiagnosticsPlatform{.log = DiagnosticLog::instance(), .chooseSavePath = chooseSavePath});
});

const Provider<SoundFileDialogs> soundFileDialogsProvider([](StateScope &) {
    return std::make_unique<SoundFileDialogs>(
        SoundFileDialogs{.client = std::make_shared<const FileDialogClient>()});
});

const Provider<CallPlacer> callPlacerProvider([](StateScope &scope) {
    SipController *controller = sipControllerProvider.read(scope);
    CallAccountNotifier *account = callAccountProvider.read(scope);
    LastLineNotifier *lastLines = lastLineByNumberProvider.read(scope);
    return std::make_unique<CallPlacer>(controller, account, lastLines);
});

namespace {

const Provider<KeyboardShortcutsQml> keyboardShortcutsQmlProvider([](StateScope &scope) {
    KeyboardShortcutsNotifier *shortcuts = keyboardShortcutsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    return handedToViews(std::make_unique<KeyboardShortcutsQml>(shortcuts, controller));
});

// What the dialer's screens read and act through.
const Provider<DialerViews> dialerSourcesProvider([](StateScope &scope) {
    QPointer<KeyToneNotifier> tone = keyToneProvider.read(scope);
    return handedToViews(std::make_unique<DialerViews>(
        DialerSources{.placer = callPlacerProvider.read(scope),
                      .accounts = accountsProvider.read(scope),
                      .history = callHistoryProvider.read(scope),
                      .shortcuts = keyboardShortcutsProvider.read(scope),
                      .number = dialNumberProvider.read(scope),
                      .line = dialLineIdProvider.read(scope),
                      .keyTonesOn = [tone] { return !tone || tone->state(); }}));
});

// What the calls panel, its bar and overlay and the in-call keypad read and act through.
const Provider<CallsPanelViews> callsPanelViewsProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<CallsPanelViews>(
        CallsPanelSources{.controller = sipControllerProvider.read(scope),
                          .accounts = accountsProvider.read(scope),
                          .contacts = contactsProvider.read(scope),
                          .silent = silentCallsProvider.read(scope),
                          .autoAnswerStatus = autoAnswerStatusProvider.read(scope),
                          .lineModes = lineModesServiceProvider.read(scope),
                          .panelOpen = callsPanelOpenProvider.read(scope)}));
});

const Provider<CallPlacementQml> callPlacementQmlProvider([](StateScope &scope) {
    const DialerSources &sources = dialerSourcesProvider.read(scope)->sources();
    return handedToViews(std::make_unique<CallPlacementQml>(sources));
});

const Provider<SipControllerQml> sipControllerQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<SipControllerQml>(sipControllerProvider.read(scope)));
});

// The log and health screens' face, over the health checks and the platform's parts.
const Provider<DiagnosticsQml> diagnosticsQmlProvider([](StateScope &scope) {
    HealthChecksNotifier *health = healthChecksProvider.read(scope);
    QPointer<PlainPasswordStorageNotifier> plain = plainPasswordStorageProvider.read(scope);
    const std::shared_ptr<PasswordVault> vault = accountRepositoryProvider.read(scope)->vault();
    const DiagnosticsPlatform *platform = diagnosticsPlatformProvider.read(scope);
    auto reporter = std::make_shared<DiagnosticReporter>(diagnosticsSources(scope), health,
                                                         platform->log, platform->chooseSavePath);
    auto face = std::make_unique<DiagnosticsQml>(DiagnosticsQml::Sources{
        .log = platform->log,
        .health = health,
        .reporter = std::move(reporter),
        .useKeychain = [plain]() -> QCoro::Task<Result<void>> {
            if (!plain)
                co_return Result<void>(Error{StorageFailure(QStringLiteral("No disponible"))});
            auto moving = plain->set(false);
            Result<void> result = co_await moving;
            co_return result;
        },
        .gatherPasswords = [vault]() -> QCoro::Task<Result<void>> {
            auto gathering = vault->gatherPasswords();
            Result<void> result = co_await gathering;
            co_return result;
        },
        .openOsNotificationSettings = {}});
    return handedToViews(std::move(face));
});

// What the health views are made from.
const Provider<DiagnosticsViews> diagnosticsViewsProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<DiagnosticsViews>(
        HealthViewSources{.health = healthChecksProvider.read(scope)}));
});

// Whether there is a tray is known from the tray service, asked only once a view wants to know,
// and again as the tray comes and goes.
const Provider<TraySettingsQml> traySettingsQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<TraySettingsQml>(
        closeToTrayProvider.read(scope), minimizeToTrayProvider.read(scope),
        [&scope] {
            return trayServiceProvider.read(scope) != nullptr &&
                   trayAvailabilityProvider.read(scope)->state();
        },
        trayAvailabilityProvider.read(scope)));
});

const Provider<AccountsQml> accountsQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AccountsQml>(accountsProvider.read(scope)));
});

QCoro::Task<void> removeCodesOfCentral(QPointer<FeatureCodesNotifier> codes, QString centralId)
{
    if (!codes)
        co_return;
    auto removing = codes->removeCentral(std::move(centralId));
    co_await removing;
}

QCoro::Task<void> forgetCentral(QPointer<FeatureCodesNotifier> codes,
                                QPointer<AudioSettingsNotifier> audio,
                                QPointer<RingtoneSettingsNotifier> ringtones, QString centralId)
{
    auto removingCodes = removeCodesOfCentral(codes, centralId);
    co_await removingCodes;
    if (audio) {
        auto forgetting = audio->forget(CascadeLevel::central, centralId);
        co_await forgetting;
    }
    if (ringtones) {
        auto forgetting = ringtones->forget(CascadeLevel::central, centralId);
        co_await forgetting;
    }
}

// A deleted central's feature codes, audio profile and ringtone choices go with it.
const Provider<CentralsQml> centralsQmlProvider([](StateScope &scope) {
    CentralsNotifier *centrals = centralsProvider.read(scope);
    ValueHolder<std::optional<QString>> *filter = centralFilterProvider.read(scope);
    AccountsNotifier *lines = accountsProvider.read(scope);
    QPointer<FeatureCodesNotifier> codes = featureCodesProvider.read(scope);
    QPointer<AudioSettingsNotifier> audio = audioSettingsProvider.read(scope);
    QPointer<RingtoneSettingsNotifier> ringtones = ringtoneSettingsProvider.read(scope);
    auto face = std::make_unique<CentralsQml>(centrals, filter, lines);
    // The lambda only starts the clearing: a coroutine of its own holds what it needs, since
    // the deletion lets it run on after the editor (and its copy of the lambda) has gone.
    face->setCentralCleanup([codes, audio, ringtones](QString centralId) {
        return forgetCentral(codes, audio, ringtones, std::move(centralId));
    });
    return handedToViews(std::move(face));
});

// What the central editor is made from: the centrals' face's holders, the lines over them
// and what goes with a deleted central.
const Provider<CentralViews> centralViewsProvider([](StateScope &scope) {
    CentralsQml *face = centralsQmlProvider.read(scope);
    return handedToViews(std::make_unique<CentralViews>(
        CentralEditSources{.centrals = face->notifier(),
                           .lines = face->lines(),
                           .linesOwner = accountsProvider.read(scope),
                           .cleanup = face->centralCleanup()}));
});

const Provider<FeatureCodeViews> featureCodeScreenSourcesProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<FeatureCodeViews>(FeatureCodeScreenSources{
        .codes = featureCodesProvider.read(scope), .centrals = centralsProvider.read(scope)}));
});

const Provider<CallAccountQml> callAccountQmlProvider([](StateScope &scope) {
    CallAccountNotifier *account = callAccountProvider.read(scope);
    SelectedCallAccountNotifier *selected = selectedCallAccountIdProvider.read(scope);
    PlainPasswordStorageNotifier *plain = plainPasswordStorageProvider.read(scope);
    return handedToViews(std::make_unique<CallAccountQml>(account, selected, plain));
});

const Provider<CallMuteDefaultsQml> callMuteDefaultsQmlProvider([](StateScope &scope) {
    return handedToViews(
        std::make_unique<CallMuteDefaultsQml>(callMuteDefaultsProvider.read(scope)));
});

const Provider<AudioSettingsQml> audioSettingsQmlProvider([](StateScope &scope) {
    AudioSettingsNotifier *settings = audioSettingsProvider.read(scope);
    AudioRoutesNotifier *routes = audioRoutesProvider.read(scope);
    return handedToViews(std::make_unique<AudioSettingsQml>(settings, routes));
});

const Provider<RingtonesQml> ringtonesQmlProvider([](StateScope &scope) {
    RingtoneSettingsNotifier *ringtones = ringtoneSettingsProvider.read(scope);
    BuiltInRingtonesNotifier *builtIns = builtInRingtonesProvider.read(scope);
    CustomRingtonesNotifier *custom = customRingtonesProvider.read(scope);
    return handedToViews(std::make_unique<RingtonesQml>(ringtones, builtIns, custom));
});

const Provider<AudioDevicesQml> audioDevicesQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AudioDevicesQml>(audioDevicesProvider.read(scope)));
});

const Provider<CallAudioQml> callAudioQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<CallAudioQml>(callAudioSettingsProvider.read(scope)));
});

const Provider<KeyToneQml> keyToneQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<KeyToneQml>(keyToneProvider.read(scope)));
});

const Provider<AudioNoticeQml> audioNoticeQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AudioNoticeQml>(audioNoticeProvider.read(scope)));
});

// What the audio screens and fields make their objects from: the engine's real devices and
// local playback, the audio holders and the host's file dialogs.
const Provider<AudioViews> audioViewsProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AudioViews>(
        AudioViewSources{.engine = sipEngineProvider.read(scope),
                         .settings = audioSettingsProvider.read(scope),
                         .ringtones = ringtoneSettingsProvider.read(scope),
                         .devices = audioDevicesProvider.read(scope),
                         .builtInRingtones = builtInRingtonesProvider.read(scope),
                         .customRingtones = customRingtonesProvider.read(scope),
                         .dialogs = soundFileDialogsProvider.read(scope)->client}));
});

const Provider<FeatureCodesQml> featureCodesQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<FeatureCodesQml>(featureCodesProvider.read(scope)));
});

const Provider<ContactsQml> contactsQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<ContactsQml>(contactsProvider.read(scope)));
});

// The contacts' screens, and the hand-over of a contact's number (and line) to the dialer.
const Provider<ContactViews> contactScreenSourcesProvider([](StateScope &scope) {
    QPointer<TextHolder> dialNumber = dialNumberProvider.read(scope);
    QPointer<TextHolder> dialLine = dialLineIdProvider.read(scope);
    QPointer<SectionRequestHolder> section = sectionRequestProvider.read(scope);
    return handedToViews(std::make_unique<ContactViews>(ContactScreenSources{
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
        }}));
});

const Provider<HistoryViews> historyScreenSourcesProvider([](StateScope &scope) {
    QPointer<ShowDetailsNotifier> details = showHistoryDetailsProvider.read(scope);
    return handedToViews(std::make_unique<HistoryViews>(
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
                             .now = {}}));
});

const Provider<CallHistoryQml> callHistoryQmlProvider([](StateScope &scope) {
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    HistoryReadNotifier *read = historyReadProvider.read(scope);
    VoiceMessagesNotifier *messages = voiceMessagesProvider.read(scope);
    CallsIndicator *indicator = callsIndicatorProvider.read(scope);
    return handedToViews(std::make_unique<CallHistoryQml>(history, read, messages, indicator));
});

const Provider<AutoAnswerSettingsQml> autoAnswerSettingsQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AutoAnswerSettingsQml>(autoAnswerProvider.read(scope)));
});

const Provider<GreetingsQml> greetingsQmlProvider([](StateScope &scope) {
    GreetingsNotifier *greetings = greetingsProvider.read(scope);
    AutoAnswerNotifier *settings = autoAnswerProvider.read(scope);
    return handedToViews(std::make_unique<GreetingsQml>(greetings, settings));
});

const Provider<VoiceMessagesQml> voiceMessagesQmlProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<VoiceMessagesQml>(voiceMessagesProvider.read(scope)));
});

const Provider<AutoAnswerStatusQml> autoAnswerStatusQmlProvider([](StateScope &scope) {
    return handedToViews(
        std::make_unique<AutoAnswerStatusQml>(autoAnswerStatusProvider.read(scope)));
});

// What the answering-machine screens make their objects from.
const Provider<AutoAnswerViews> autoAnswerViewsProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AutoAnswerViews>(
        AutoAnswerViewSources{.engine = sipEngineProvider.read(scope),
                              .settings = autoAnswerProvider.read(scope),
                              .greetings = greetingsProvider.read(scope),
                              .dialogs = soundFileDialogsProvider.read(scope)->client}));
});

const Provider<LineModesQml> lineModesQmlProvider([](StateScope &scope) {
    LineModeSources sources = lineModeSources(scope);
    AutoAnswerOneAtATimeNotifier *oneAtATime = autoAnswerOneAtATimeProvider.read(scope);
    return handedToViews(std::make_unique<LineModesQml>(sources, oneAtATime));
});

// What the lines screen reads and whom it hands over to.
const Provider<LinesViews> linesScreenSourcesProvider([](StateScope &scope) {
    QPointer<TextHolder> dialLine = dialLineIdProvider.read(scope);
    QPointer<SectionRequestHolder> section = sectionRequestProvider.read(scope);
    return handedToViews(std::make_unique<LinesViews>(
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
                                  .now = {}}));
});

// The line editor's holders; a deleted line's answering-machine settings go with it.
const Provider<AccountEditViews> accountEditSourcesProvider([](StateScope &scope) {
    QPointer<AutoAnswerNotifier> autoAnswer = autoAnswerProvider.read(scope);
    QPointer<AudioSettingsNotifier> audio = audioSettingsProvider.read(scope);
    QPointer<RingtoneSettingsNotifier> ringtones = ringtoneSettingsProvider.read(scope);
    return handedToViews(std::make_unique<AccountEditViews>(AccountEditForm::Sources{
        .accounts = accountsProvider.read(scope),
        .centrals = centralsProvider.read(scope),
        .lineCleanup = [autoAnswer, audio, ringtones](QString lineId) -> QCoro::Task<void> {
            if (autoAnswer) {
                auto removing = autoAnswer->remove(lineId);
                co_await removing;
            }
            if (audio) {
                auto forgetting = audio->forget(CascadeLevel::line, lineId);
                co_await forgetting;
            }
            if (ringtones) {
                auto forgetting = ringtones->forget(CascadeLevel::line, lineId);
                co_await forgetting;
            }
        }}));
});

const Provider<AccountListViews> accountListSourcesProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<AccountListViews>(
        AccountListModel::Sources{.accounts = accountsProvider.read(scope),
                                  .centrals = centralsProvider.read(scope),
                                  .filter = centralFilterProvider.read(scope)}));
});

// The export and import of the configuration over the holders of its four sections.
const Provider<BackupService> backupServiceProvider([](StateScope &scope) {
    return std::make_unique<BackupService>(
        BackupService::Sources{.accounts = *accountsProvider.read(scope),
                               .centrals = *centralsProvider.read(scope),
                               .contacts = *contactsProvider.read(scope),
                               .featureCodes = *featureCodesProvider.read(scope)});
});

const Provider<BackupViews> backupSectionSourcesProvider([](StateScope &scope) {
    QPointer<PlainPasswordStorageNotifier> plain = plainPasswordStorageProvider.read(scope);
    return handedToViews(std::make_unique<BackupViews>(BackupSectionModel::Sources{
        .service = backupServiceProvider.read(scope),
        .dialogs = std::make_shared<BackupFileDialogs>(),
        .plainPasswords = [plain] { return plain && plain->state(); }}));
});

const Provider<SettingsViews> settingsScreenSourcesProvider([](StateScope &scope) {
    return handedToViews(std::make_unique<SettingsViews>(
        SettingsScreenModel::Sources{.accounts = accountsProvider.read(scope),
                                     .centrals = centralsProvider.read(scope),
                                     .greetings = greetingsProvider.read(scope),
                                     .lineActions = visibleLineActionsProvider.read(scope),
                                     .audio = audioSettingsProvider.read(scope),
                                     .ringtones = ringtoneSettingsProvider.read(scope)}));
});

} // namespace

void readQmlFaces(StateScope &scope)
{
    sipControllerQmlProvider.read(scope);
    diagnosticsQmlProvider.read(scope);
    diagnosticsViewsProvider.read(scope);
    traySettingsQmlProvider.read(scope);
    centralsQmlProvider.read(scope);
    centralViewsProvider.read(scope);
    accountsQmlProvider.read(scope);
    callAccountQmlProvider.read(scope);
    callMuteDefaultsQmlProvider.read(scope);
    audioSettingsQmlProvider.read(scope);
    ringtonesQmlProvider.read(scope);
    audioDevicesQmlProvider.read(scope);
    callAudioQmlProvider.read(scope);
    keyToneQmlProvider.read(scope);
    audioNoticeQmlProvider.read(scope);
    audioViewsProvider.read(scope);
    featureCodesQmlProvider.read(scope);
    featureCodeScreenSourcesProvider.read(scope);
    contactsQmlProvider.read(scope);
    contactScreenSourcesProvider.read(scope);
    callHistoryQmlProvider.read(scope);
    historyScreenSourcesProvider.read(scope);
    autoAnswerSettingsQmlProvider.read(scope);
    greetingsQmlProvider.read(scope);
    voiceMessagesQmlProvider.read(scope);
    autoAnswerStatusQmlProvider.read(scope);
    autoAnswerViewsProvider.read(scope);
    lineModesQmlProvider.read(scope);
    shellControllerProvider.read(scope);
    keyboardShortcutsQmlProvider.read(scope);
    callPlacementQmlProvider.read(scope);
    dialerSourcesProvider.read(scope);
    callsPanelViewsProvider.read(scope);
    linesScreenSourcesProvider.read(scope);
    accountEditSourcesProvider.read(scope);
    accountListSourcesProvider.read(scope);
    backupSectionSourcesProvider.read(scope);
    settingsScreenSourcesProvider.read(scope);
}

} // namespace vintor

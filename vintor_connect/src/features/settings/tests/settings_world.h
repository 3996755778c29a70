#pragma once

#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/backup/backup.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "features/diagnostics/diagnostics.h"
#include "features/history/history.h"
#include "features/history/presentation/history_screen_model.h"
#include "features/lines/lines.h"
#include "features/shell/presentation/shell_controller.h"
#include "features/shell/presentation/shell_notices.h"
#include "platform/file_dialog_client.h"
#include "qml_face.h"
#include "scope_values.h"
#include "scope_world.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace settings_world {

using namespace vintor;

/// The settings screen and the screens it opens over the scope world, without the composition
/// root: the settings' features and those under them make their own holders and faces, and
/// this world makes, from the scope's real holders, what the program's composition hands them
/// besides. That is the platform's (the sound and backup file dialogs, the diagnostics' log and
/// save dialog) and the faces that read features above their own: the centrals' face with its
/// lines, the history's views with the lines' kind of details switch, and the shell whose
/// keyboard scope holds the screen in the window. A test's own values (`overrideWith`) come
/// before the platform's.
class SettingsWorld : public scope_world::ScopeWorld
{
protected:
    void SetUp() override
    {
        ScopeWorld::SetUp();
        handOverFaces();
    }
    void overrideProviders(StateScope &scope) override
    {
        soundFileDialogsProvider.makeWith(scope, [](StateScope &) {
            return std::make_unique<SoundFileDialogs>(
                SoundFileDialogs{.client = std::make_shared<const FileDialogClient>()});
        });
        backupFileDialogsProvider.makeWith(scope, [](StateScope &) {
            return std::make_unique<BackupFileDialogs>(
                BackupFileDialogs{.client = std::make_shared<HostJsonFileDialogs>()});
        });
        diagnosticsPlatformProvider.makeWith(scope, [](StateScope &) {
            return std::make_unique<DiagnosticsPlatform>(DiagnosticsPlatform{
                .log = DiagnosticLog::instance(),
                .chooseSavePath = [](QString) -> QCoro::Task<std::optional<QString>> {
                    co_return std::nullopt;
                }});
        });
    }
    /// As at the program's next start, with the faces made anew over the new scope's holders.
    void restartScope()
    {
        ScopeWorld::restartScope();
        handOverFaces();
    }

private:
    void handOverFaces()
    {
        values = std::make_unique<scope_values::ScopeValues>(*scope);
        handToViews(
            std::make_unique<CentralsQml>(centrals, centralFilterProvider.read(*scope), accounts));

        auto *details = values->keep(
            std::make_unique<ShowDetailsNotifier>(QStringLiteral("vintor_show_history_details")));
        ValueHolder<bool> *detailsFlag = values->keep(historyDetailsFlag(*details));
        handToViews(std::make_unique<HistoryViews>(
            HistoryScreenSources{.history = history,
                                 .read = historyReadProvider.read(*scope),
                                 .messages = voiceMessagesProvider.read(*scope),
                                 .accounts = accounts,
                                 .details = detailsFlag,
                                 .toggleDetails = [details] { details->toggle(); },
                                 .showUnseen = historyUnseenRequestProvider.read(*scope),
                                 .now = {}}));

        QPointer<ValueHolder<bool>> unseen = historyUnseenRequestProvider.read(*scope);
        auto shell = std::make_unique<ShellController>(ShellController::Sources{
            .controller = *controller,
            .accounts = *accounts,
            .callsIndicator = *callsIndicatorProvider.read(*scope),
            .callsPanelOpen = *callsPanelOpenProvider.read(*scope),
            .lineFilter = *lineFilterProvider.read(*scope),
            .sectionRequest = *sectionRequestProvider.read(*scope),
            .modeOf = [modes = lineModeSources(*scope)](
                          const QString &lineId) { return lineMode(modes, lineId); },
            .startServices = [] {},
            .bootstrapAccounts = [] {},
            .notify = [](const ShellNotification &) {},
            .showUnseenHistory =
                [unseen] {
                    if (unseen)
                        unseen->set(true);
                },
        });
        toastAudioNotices(*audioNoticeProvider.read(*scope), *shell);
        handToViews(std::move(shell));
    }
    /// Hands a face (or the sources of the objects a view makes) to the views, as the
    /// singleton every QML engine gets, for as long as the scope.
    template <typename Face> void handToViews(std::unique_ptr<Face> face)
    {
        QmlInstance<Face>::install(values->keep(std::move(face)));
    }

    std::unique_ptr<scope_values::ScopeValues> values;
};

} // namespace settings_world

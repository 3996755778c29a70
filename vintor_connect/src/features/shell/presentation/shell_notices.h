#pragma once

#include "features/audio/audio.h"
#include "features/shell/presentation/shell_controller.h"

#include "vintor_namespace.h"

namespace vintor {

/// Each audio notice for the user (a missing device: the ringer unplugged) reaches them as one
/// warning toast of the shell, and the notice goes back to none as it is shown; for as long as
/// the shell lives.
void toastAudioNotices(AudioNoticeNotifier &notice, ShellController &shell);

} // namespace vintor

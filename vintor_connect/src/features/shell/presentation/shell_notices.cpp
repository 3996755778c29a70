/*
 * Forwards a pending audio notice as a toast of type 2, with the shell as the connection's context
 * object.
 */
#include "features/shell/presentation/shell_notices.h"

#include "vintor_namespace.h"

namespace vintor {

void toastAudioNotices(AudioNoticeNotifier &notice, ShellController &shell)
{
    QObject::connect(&notice, &AudioNoticeNotifier::stateChanged, &shell,
                     [notice = &notice, raw = &shell] {
                         // A change back to none ends here.
                         if (!notice->state())
                             return;
                         const QString text = *notice->state();
                         // The text is copied first.
                         notice->clear();
                         raw->showToast(text, 2);
                     });
}

} // namespace vintor

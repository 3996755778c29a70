#pragma once

// Waiting on a Qt Quick window the way a person looks at it: until it has taken in what was
// done to it, until its picture holds still.

#include <vtest/await.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

namespace vtest {

/// Lets the window take in what was just done to it (a click, a key, a changed property): the
/// events that queued, then the layout they asked for. Animations and timers are not waited
/// for; a test waits for what it checks with `waitUntil`.
inline bool settle(QQuickWindow &window)
{
    deliverQueued();
    return QQuickTest::qWaitForPolish(&window, 5000);
}

/// Lets the window's scene graph free what the items it showed left, once they are destroyed
/// and before the window goes. Qt Quick's software scene graph (the one of the offscreen
/// platform) frees a destroyed image's texture at the window's next frame only, and keeps the
/// textures of the images it still caches; the render context goes at the end of the process
/// without freeing either. So the images' caches are emptied and one frame drawn.
inline void releaseScene(QQuickWindow *window)
{
    if (!window)
        return;
    deliverQueued();
    window->releaseResources();
    (void)window->grabWindow();
}

/// The window's picture once it holds still: two grabs 50 ms apart that are the same (at most
/// `timeoutMs`; a picture that never settles, say a ticking clock, is given as it is then).
inline QImage stillPicture(QQuickWindow &window, int timeoutMs = 3000)
{
    settle(window);
    QImage last = window.grabWindow();
    QElapsedTimer sinceLast;
    sinceLast.start();
    waitUntil(
        [&] {
            if (sinceLast.elapsed() < 50)
                return false;
            QImage now = window.grabWindow();
            sinceLast.restart();
            const bool still = now == last;
            last = std::move(now);
            return still;
        },
        timeoutMs);
    return last;
}

/// Waits until the window's picture holds still (see `stillPicture`): what was shown has
/// come to rest, its transitions and animations ended.
inline void waitUntilStill(QQuickWindow &window, int timeoutMs = 3000)
{
    stillPicture(window, timeoutMs);
}

/// Saves the window's still picture as `<folder>/<name>.png`, for people to look at.
inline void saveScreenshot(QQuickWindow &window, const QString &folder, const QString &name)
{
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    stillPicture(window).save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace vtest

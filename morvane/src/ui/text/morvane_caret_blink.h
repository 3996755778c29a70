#pragma once

#include <QObject>
#include <QTimer>

namespace morvane {

/// Lets text carets rest: a caret blinks after the user types, clicks or moves the focus, and
/// once `restMs` have passed without any of these it stays lit without blinking, so that an
/// idle window draws nothing. The next key, click or focus change makes carets blink again
/// at the platform's rate. One instance serves the whole application.
class MorvaneCaretBlink : public QObject
{
    Q_OBJECT
public:
    /// Ten seconds, as desktops that stop the caret's blinking do.
    static constexpr int defaultRestMs = 10000;

    /// The application's instance, made on the first call (`restMs` then applies).
    static MorvaneCaretBlink *install(int restMs = defaultRestMs);
    ~MorvaneCaretBlink() override;

    /// Whether carets stay lit without blinking now.
    [[nodiscard]] bool isResting() const { return _resting; }

Q_SIGNALS:
    void restingChanged(bool resting);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MorvaneCaretBlink(int restMs);
    void _wake();
    void _rest();
    void _setFlashTime(int flashTime);

    QTimer _restTimer;
    int _platformFlashTime = 0;
    bool _resting = false;
};

} // namespace morvane

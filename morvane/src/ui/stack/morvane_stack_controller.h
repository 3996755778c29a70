#pragma once

#include "haptics/morvane_haptics.h"
#include "overflow/morvane_overflow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace morvane {

/// One level of a stack. An entry that replaces another in place keeps its key, so the
/// level's view state survives.
struct MorvaneStackEntry
{
    Q_GADGET
    QML_VALUE_TYPE(morvaneStackEntry)
    Q_PROPERTY(QObject *screen READ screenObject CONSTANT)
    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitleText CONSTANT)
    /// The actions as QML reads them, a list of objects (QML's type information knows no
    /// QList<QObject *>).
    Q_PROPERTY(QVariantList actions READ actionVariants CONSTANT)
    Q_PROPERTY(int overflowBehavior READ overflowIndex CONSTANT)
    Q_PROPERTY(quint64 key MEMBER key CONSTANT)
public:
    QPointer<QObject> screen;
    /// What was pushed: the screen, or the stackable whose content `screen` is.
    QPointer<QObject> pushed;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QList<QObject *>> actions;
    MorvaneOverflowBehavior overflowBehavior = MorvaneOverflowBehavior::none;
    quint64 key = 0;

    /// A new key, never given before in this process.
    static quint64 newKey();

    QObject *screenObject() const { return screen.data(); }
    QString titleText() const { return title.value_or(QString()); }
    QString subtitleText() const { return subtitle.value_or(QString()); }
    QList<QObject *> actionList() const { return actions.value_or(QList<QObject *>()); }
    QVariantList actionVariants() const;
    int overflowIndex() const { return overflowBehavior; }
};

/// How a screen describes itself to a stack. A screen is stackable when its type declares the
/// property `stackTitle`; it may also declare `stackContent` (what the level shows; the screen
/// itself by default), `stackSubtitle` (none when empty), `stackActions` and
/// `overflowBehavior` (an index of `MorvaneOverflowBehavior`).
namespace MorvaneStackable {
bool isStackable(const QObject *screen);
QObject *stackContent(QObject *screen);
std::optional<QString> stackTitle(const QObject *screen);
std::optional<QString> stackSubtitle(const QObject *screen);
std::optional<QList<QObject *>> stackActions(const QObject *screen);
std::optional<MorvaneOverflowBehavior> overflowBehavior(const QObject *screen);
/// Hands a screen made for a stack over to the stacks: the stack that holds it keeps it (as
/// its QObject child) and destroys it once its level leaves (popped, cleared, its root
/// replaced), unless the level moved to another stack. Screens not handed over belong to
/// whoever made them.
void giveToStack(QObject *screen);
[[nodiscard]] bool isGivenToStack(const QObject *screen);
} // namespace MorvaneStackable

/// What a push or an in-place update is given; each member optional.
struct MorvaneStackLevel
{
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QList<QObject *>> actions;
    std::optional<MorvaneOverflowBehavior> overflowBehavior;
};

/// What a stack's view does with one entry's level view, root first.
struct MorvaneStackLevelChange
{
    /// The entry's key, as the view keeps its level views by it.
    QString key;
    QObject *screen = nullptr;
    /// 1 for the root.
    int depth = 0;
    bool isTop = false;
    /// The entry has no level view yet: make one.
    bool add = false;
    /// The level becomes the top one (new or uncovered): it plays its entrance.
    bool enter = false;
    MorvaneOverflowBehavior overflowBehavior = MorvaneOverflowBehavior::none;

    [[nodiscard]] QVariantMap toVariant() const;
    friend bool operator==(const MorvaneStackLevelChange &,
                           const MorvaneStackLevelChange &) = default;
};

/// What turns the level views a stack's view shows into the stack's entries.
struct MorvaneStackViewChanges
{
    /// One per entry, root first.
    QList<MorvaneStackLevelChange> levels;
    /// The keys of the level views whose entries left, in the order shown.
    QStringList removed;
    /// The top entry's key; empty for an empty stack.
    QString top;

    [[nodiscard]] QVariantMap toVariant() const;
};

/// The changes that bring a view showing the level views `shown` (by key), `shownTop` on top,
/// to `entries`.
[[nodiscard]] MorvaneStackViewChanges stackViewChanges(const QList<MorvaneStackEntry> &entries,
                                                       const QStringList &shown,
                                                       const QString &shownTop);

/// An ordered list of levels, root first, and the pinned flag. One notification (`changed`)
/// per change; operations that change nothing do not notify. Held screens are kept with C++
/// ownership; those given to the stack (`MorvaneStackable::giveToStack`) are destroyed, after
/// the notification, once no level holds them. A screen a script made without a parent goes
/// back to the script's garbage collector once no level holds it, or when the stack goes.
class MorvaneStackController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    Q_PROPERTY(bool pinned READ isPinned NOTIFY changed)
    Q_PROPERTY(morvane::MorvaneStackEntry top READ topEntry NOTIFY changed)
    Q_PROPERTY(QVariantList stack READ stackVariant NOTIFY changed)
public:
    struct Init
    {
        QObject *initialScreen = nullptr;
        std::optional<QString> initialTitle{};
        std::optional<QString> initialSubtitle{};
        std::optional<QList<QObject *>> initialActions{};
        std::optional<MorvaneOverflowBehavior> initialOverflowBehavior{};
        bool initialPinned = false;
        /// The shared service when none.
        MorvaneHaptics *haptics = nullptr;
    };

    explicit MorvaneStackController(QObject *parent = nullptr);
    explicit MorvaneStackController(const Init &init, QObject *parent = nullptr);
    ~MorvaneStackController() override;

    /// The process-wide controller, made empty on first use.
    static MorvaneStackController *shared();

    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] int depth() const { return int(_entries.size()); }
    [[nodiscard]] bool isPinned() const { return _pinned; }
    /// The last entry, or none.
    [[nodiscard]] std::optional<MorvaneStackEntry> top() const;
    [[nodiscard]] MorvaneStackEntry topEntry() const { return top().value_or(MorvaneStackEntry{}); }
    /// A copy of the entries, root first.
    [[nodiscard]] QList<MorvaneStackEntry> stack() const { return _entries; }
    [[nodiscard]] QVariantList stackVariant() const;

    /// Adds a level; a stackable gives what `level` leaves out.
    void push(QObject *screen, const MorvaneStackLevel &level = {});
    /// Removes the top level unless it is the root; false when nothing was popped.
    Q_INVOKABLE bool pop();
    Q_INVOKABLE void popToRoot();
    Q_INVOKABLE void clear();
    /// Empties the stack and pushes `stackable`, with one notification.
    Q_INVOKABLE void clearAndPush(QObject *stackable);
    /// Replaces the top level's title; a subtitle or actions given replace those too.
    void updateTop(const QString &title, std::optional<QString> subtitle = std::nullopt,
                   std::optional<QList<QObject *>> actions = std::nullopt);
    /// Replaces the root level's screen (adding it, silently, to an empty stack).
    void updateRootScreen(QObject *screen, const MorvaneStackLevel &level = {});
    Q_INVOKABLE void togglePin(bool pinned);
    /// Moves every entry of `other` onto the end of this stack as it is (screen, texts,
    /// actions, overflow behaviour and key, so level views keep their state) and empties it.
    Q_INVOKABLE void takeEntriesFrom(morvane::MorvaneStackController *other);
    /// Sets the pinned flag without notifying.
    void setPinnedSilently(bool pinned) { _pinned = pinned; }
    /// QML: `updateTop` with a title and a subtitle (an empty one means none).
    Q_INVOKABLE void updateTopLevel(const QString &title, const QString &subtitle);

    /// QML: push with `title`, `subtitle`, `actions` and `overflowBehavior` from `options`.
    Q_INVOKABLE void pushScreen(QObject *screen, const QVariantMap &options = {});
    /// QML: `stackViewChanges` of this stack as a map: `levels` (maps with `key`, `screen`,
    /// `depth`, `isTop`, `add`, `enter`, `overflowBehavior`), `removed` and `top`.
    Q_INVOKABLE QVariantMap viewChanges(const QStringList &shown, const QString &shownTop) const;

Q_SIGNALS:
    void changed();

private:
    MorvaneStackEntry entryFor(QObject *screen, const MorvaneStackLevel &level) const;
    void hold(QObject *screen);
    /// Destroys the screens given to the stack that `gone` held and no level holds now, and
    /// hands the scripts' own back to them.
    void dispose(const QList<MorvaneStackEntry> &gone);
    void haptic();

    QList<MorvaneStackEntry> _entries;
    bool _pinned = false;
    MorvaneHaptics *_haptics;
};

} // namespace morvane

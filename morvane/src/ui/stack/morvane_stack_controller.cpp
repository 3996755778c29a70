/*
 * Keeps an ordered list of screen levels and settles who owns each screen while a level refers to
 * it. A push fills in what the caller left out from the screen's own properties, holds the
 * objects, appends an entry and notifies. Removal shortens the list first, then emits changed(),
 * then disposes of the screens that left, so listeners run before those screens go and the check
 * for remaining holders sees the new list. A view sends the keys it shows and gets back which
 * level views to add, animate or remove.
 */
#include "morvane_stack_controller.h"

#include <QJSEngine>
#include <QMetaProperty>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <utility>

namespace morvane {

quint64 MorvaneStackEntry::newKey()
{
    // Counting starts at 1, so the key 0 of a default-constructed entry is never issued at the
    // start, and the atomic keeps concurrent callers from getting the same key.
    static std::atomic<quint64> next{1};
    return next++;
}

QVariantList MorvaneStackEntry::actionVariants() const
{
    QVariantList out;
    for (QObject *action : actionList())
        out.append(QVariant::fromValue(action));
    return out;
}

namespace MorvaneStackable {

namespace {

// Finds the property through the meta-object, so a name merely set with setProperty() does not
// count. A null screen, an undeclared name and an invalid or null value all give nullopt, which
// callers treat as "not given".
std::optional<QVariant> member(const QObject *screen, const char *name)
{
    if (!screen)
        return std::nullopt;
    const int index = screen->metaObject()->indexOfProperty(name);
    if (index < 0)
        return std::nullopt;
    const QVariant value = screen->metaObject()->property(index).read(screen);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

bool isStackable(const QObject *screen)
{
    // Only the declaration matters: a screen whose stackTitle is empty at the moment is still
    // stackable.
    return screen && screen->metaObject()->indexOfProperty("stackTitle") >= 0;
}

QObject *stackContent(QObject *screen)
{
    const auto content = member(screen, "stackContent");
    // A value that is not an object, or a null one, falls back to the screen itself.
    QObject *object = content ? content->value<QObject *>() : nullptr;
    return object ? object : screen;
}

std::optional<QString> stackTitle(const QObject *screen)
{
    const auto v = member(screen, "stackTitle");
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QString> stackSubtitle(const QObject *screen)
{
    const auto v = member(screen, "stackSubtitle");
    // A view's string property is empty rather than absent when it gives no subtitle.
    if (!v || v->toString().isEmpty())
        return std::nullopt;
    return v->toString();
}

std::optional<QList<QObject *>> stackActions(const QObject *screen)
{
    const auto v = member(screen, "stackActions");
    if (!v)
        return std::nullopt;
    // A value that converts to the typed list is taken whole. Otherwise the items are walked and
    // those that are no object are dropped, so a list without objects gives an empty list, not
    // nullopt.
    if (v->canConvert<QList<QObject *>>())
        return v->value<QList<QObject *>>();
    QList<QObject *> out;
    for (const QVariant &item : v->toList())
        if (QObject *o = item.value<QObject *>())
            out.append(o);
    return out;
}

std::optional<MorvaneOverflowBehavior> overflowBehavior(const QObject *screen)
{
    const auto v = member(screen, "overflowBehavior");
    bool ok = false;
    // An absent or non-numeric value leaves `ok` false. The range test comes before the cast, so
    // an index outside the enum never becomes a behaviour and the caller's default applies.
    const int index = v ? v->toInt(&ok) : -1;
    if (!ok || index < MorvaneOverflowBehavior::none ||
        index > MorvaneOverflowBehavior::fitOrScroll)
        return std::nullopt;
    return static_cast<MorvaneOverflowBehavior>(index);
}

namespace {
constexpr char givenToStack[] = "morvaneGivenToStack";
} // namespace

// Only sets a mark; hold() does the adopting. Mark a screen before it is pushed, because dispose()
// deletes only screens that are both marked and children of the stack.
void giveToStack(QObject *screen)
{
    if (screen)
        screen->setProperty(givenToStack, true);
}

bool isGivenToStack(const QObject *screen)
{
    return screen && screen->property(givenToStack).toBool();
}

} // namespace MorvaneStackable

MorvaneStackController::MorvaneStackController(QObject *parent)
    : MorvaneStackController(Init{}, parent)
{
}

MorvaneStackController::MorvaneStackController(const Init &init, QObject *parent)
    : QObject(parent), _pinned(init.initialPinned),
      _haptics(init.haptics ? init.haptics : MorvaneHaptics::shared())
{
    if (!init.initialScreen)
        return;
    // The root is the screen itself; a stackable's own title and actions are not consulted.
    MorvaneStackEntry root;
    root.screen = init.initialScreen;
    root.pushed = init.initialScreen;
    root.title = init.initialTitle;
    root.subtitle = init.initialSubtitle;
    root.actions = init.initialActions;
    // The caller's value wins, then a valid index declared by the screen, then `none`.
    root.overflowBehavior = init.initialOverflowBehavior
                                ? *init.initialOverflowBehavior
                                : MorvaneStackable::overflowBehavior(init.initialScreen)
                                      .value_or(MorvaneOverflowBehavior::none);
    root.key = MorvaneStackEntry::newKey();
    hold(init.initialScreen);
    _entries.append(root);
}

namespace {

/// Marks a screen whose script made it without a parent: the script's garbage collector owns
/// it, and gets it back once the stack lets it go.
constexpr char lentByScript[] = "morvaneLentByScript";

void handBackToScript(QObject *screen)
{
    if (!screen || !screen->property(lentByScript).toBool())
        return;
    // An invalid QVariant removes the dynamic property, so a second call for the same object, as
    // when `pushed` and `screen` are equal, does nothing.
    screen->setProperty(lentByScript, QVariant());
    QJSEngine::setObjectOwnership(screen, QJSEngine::JavaScriptOwnership);
}

} // namespace

MorvaneStackController::~MorvaneStackController()
{
    // Screens that are children of this stack need no step here, as the QObject destructor deletes
    // them afterwards.
    for (const MorvaneStackEntry &entry : std::as_const(_entries)) {
        handBackToScript(entry.pushed);
        handBackToScript(entry.screen);
    }
}

MorvaneStackController *MorvaneStackController::shared()
{
    // Created once and not destroyed at static teardown, since only the pointer is static.
    static MorvaneStackController *controller = new MorvaneStackController();
    return controller;
}

std::optional<MorvaneStackEntry> MorvaneStackController::top() const
{
    if (_entries.isEmpty())
        return std::nullopt;
    return _entries.last();
}

QVariantMap MorvaneStackLevelChange::toVariant() const
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("screen"), QVariant::fromValue(screen)},
            {QStringLiteral("depth"), depth},
            {QStringLiteral("isTop"), isTop},
            {QStringLiteral("add"), add},
            {QStringLiteral("enter"), enter},
            {QStringLiteral("overflowBehavior"), int(overflowBehavior)}};
}

QVariantMap MorvaneStackViewChanges::toVariant() const
{
    QVariantList levelMaps;
    for (const MorvaneStackLevelChange &level : levels)
        levelMaps.append(level.toVariant());
    return {{QStringLiteral("levels"), levelMaps},
            {QStringLiteral("removed"), removed},
            {QStringLiteral("top"), top}};
}

// Entries and level views are matched by key alone. With entries 1 and 2, `shown` 1, 2, 3 and
// `shownTop` 3, nothing is added, level 2 enters because it is now the top but was not before,
// `removed` is 3 and `top` is 2.
MorvaneStackViewChanges stackViewChanges(const QList<MorvaneStackEntry> &entries,
                                         const QStringList &shown, const QString &shownTop)
{
    MorvaneStackViewChanges changes;
    QSet<QString> kept;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MorvaneStackEntry &entry = entries[i];
        MorvaneStackLevelChange level;
        level.key = QString::number(entry.key);
        level.screen = entry.screen.data();
        level.depth = int(i) + 1;
        level.isTop = i == entries.size() - 1;
        level.add = !shown.contains(level.key);
        // A level keeps its view (form contents, scroll position) while its entry stays; one
        // that comes to the top, pushed or uncovered by a pop, plays its entrance.
        level.enter = level.isTop && (level.add || level.key != shownTop);
        level.overflowBehavior = entry.overflowBehavior;
        kept.insert(level.key);
        changes.levels.append(level);
    }
    for (const QString &key : shown)
        if (!kept.contains(key))
            changes.removed.append(key);
    // With no entries, each shown key has landed in `removed` and `top` stays empty.
    if (!changes.levels.isEmpty())
        changes.top = changes.levels.constLast().key;
    return changes;
}

QVariantMap MorvaneStackController::viewChanges(const QStringList &shown,
                                                const QString &shownTop) const
{
    return stackViewChanges(_entries, shown, shownTop).toVariant();
}

QVariantList MorvaneStackController::stackVariant() const
{
    // The items are copies, so a list kept by a caller does not follow later changes to the stack.
    QVariantList out;
    for (const MorvaneStackEntry &entry : _entries)
        out.append(QVariant::fromValue(entry));
    return out;
}

// May run again for a screen already held: its ownership is C++ by then, so no new mark is set,
// and an earlier mark stays until the screen is handed back.
void MorvaneStackController::hold(QObject *screen)
{
    if (!screen)
        return;
    // Held with C++ ownership, else the script's collector could take a screen that only the
    // stack refers to from under a level.
    if (!screen->parent() && !MorvaneStackable::isGivenToStack(screen) &&
        QJSEngine::objectOwnership(screen) == QJSEngine::JavaScriptOwnership)
        screen->setProperty(lentByScript, true);
    // Must come after the test above, which reads the ownership that this call overwrites.
    QJSEngine::setObjectOwnership(screen, QJSEngine::CppOwnership);
    // A screen given to the stack goes with the stack too, should the stack go first.
    if (MorvaneStackable::isGivenToStack(screen) && !screen->parent())
        screen->setParent(this);
}

// Call this once `_entries` has its new content, since only the current levels count as holders. A
// screen that sits on two levels therefore survives the removal of one.
void MorvaneStackController::dispose(const QList<MorvaneStackEntry> &gone)
{
    const auto held = [this](const QObject *screen) {
        return std::any_of(_entries.cbegin(), _entries.cend(), [screen](const auto &entry) {
            return entry.screen == screen || entry.pushed == screen;
        });
    };
    for (const MorvaneStackEntry &entry : gone) {
        // A stackable and its content can be two objects, so both are visited. When they are one,
        // the second pass adds nothing: a repeated deleteLater() deletes once, and the script's
        // mark is already cleared.
        for (QObject *screen : {entry.pushed.data(), entry.screen.data()}) {
            // The pointer is null if the screen was destroyed in the meantime, for example by a
            // listener of changed().
            if (!screen || held(screen))
                continue;
            // Later, not now: the screen may be running the handler that closed it.
            if (MorvaneStackable::isGivenToStack(screen) && screen->parent() == this)
                screen->deleteLater();
            else
                handBackToScript(screen);
        }
    }
}

void MorvaneStackController::haptic()
{
    _haptics->trigger(MorvaneHaptic::selection);
}

// Each field is settled on its own. A stackable titled "Orders", pushed with only the subtitle "3
// open" in `level`, gives an entry with both texts.
MorvaneStackEntry MorvaneStackController::entryFor(QObject *screen,
                                                   const MorvaneStackLevel &level) const
{
    MorvaneStackEntry entry;
    if (MorvaneStackable::isStackable(screen)) {
        entry.screen = MorvaneStackable::stackContent(screen);
        entry.title = level.title ? level.title : MorvaneStackable::stackTitle(screen);
        entry.subtitle = level.subtitle ? level.subtitle : MorvaneStackable::stackSubtitle(screen);
        entry.actions = level.actions ? level.actions : MorvaneStackable::stackActions(screen);
        entry.overflowBehavior = level.overflowBehavior
                                     ? *level.overflowBehavior
                                     : MorvaneStackable::overflowBehavior(screen).value_or(
                                           MorvaneOverflowBehavior::none);
    } else {
        // Without stackTitle none of the screen's other properties are read; the level alone
        // describes it.
        entry.screen = screen;
        entry.title = level.title;
        entry.subtitle = level.subtitle;
        entry.actions = level.actions;
        entry.overflowBehavior = level.overflowBehavior.value_or(MorvaneOverflowBehavior::none);
    }
    // The original object is remembered beside its content so that it can be held, and later
    // disposed of, with the level.
    entry.pushed = screen;
    entry.key = MorvaneStackEntry::newKey();
    return entry;
}

void MorvaneStackController::push(QObject *screen, const MorvaneStackLevel &level)
{
    haptic();
    MorvaneStackEntry entry = entryFor(screen, level);
    // For a stackable these can be two objects, and each needs holding; for a plain screen the
    // second call changes nothing.
    hold(screen);
    hold(entry.screen);
    _entries.append(entry);
    Q_EMIT changed();
}

bool MorvaneStackController::pop()
{
    // Covers both the empty stack and a lone root, with no haptic and no notification.
    if (_entries.size() < 2)
        return false;
    haptic();
    // The list shrinks before the signal, so listeners read the new depth, while `gone` keeps the
    // pointers for dispose().
    const QList<MorvaneStackEntry> gone{_entries.takeLast()};
    Q_EMIT changed();
    dispose(gone);
    return true;
}

void MorvaneStackController::popToRoot()
{
    if (_entries.size() < 2)
        return;
    haptic();
    // At depth 3 this takes levels 2 and 3, and a single notification covers both.
    const QList<MorvaneStackEntry> gone = _entries.mid(1);
    _entries.resize(1);
    Q_EMIT changed();
    dispose(gone);
}

void MorvaneStackController::clear()
{
    if (_entries.isEmpty())
        return;
    // Takes the root as well, unlike popToRoot(), and triggers no haptic.
    const QList<MorvaneStackEntry> gone = std::exchange(_entries, {});
    Q_EMIT changed();
    dispose(gone);
}

void MorvaneStackController::clearAndPush(QObject *stackable)
{
    // The haptic and the one notification come from push(). Disposal waits until after it, so a
    // `stackable` that was already in the old stack is found held again and is kept.
    const QList<MorvaneStackEntry> gone = std::exchange(_entries, {});
    push(stackable);
    dispose(gone);
}

void MorvaneStackController::updateTop(const QString &title, std::optional<QString> subtitle,
                                       std::optional<QList<QObject *>> actions)
{
    if (_entries.isEmpty())
        return;
    MorvaneStackEntry &entry = _entries.last();
    entry.title = title;
    // nullopt leaves the old subtitle in place, while an empty string replaces it. The key is
    // untouched, so the level keeps its view.
    if (subtitle)
        entry.subtitle = subtitle;
    if (actions)
        entry.actions = actions;
    Q_EMIT changed();
}

void MorvaneStackController::updateRootScreen(QObject *screen, const MorvaneStackLevel &level)
{
    // The behaviour comes from `level`, else from the new screen, else from the current root, else
    // it is `none`.
    std::optional<MorvaneOverflowBehavior> behavior = level.overflowBehavior;
    if (!behavior)
        behavior = MorvaneStackable::overflowBehavior(screen);
    if (!behavior && !_entries.isEmpty())
        behavior = _entries.first().overflowBehavior;
    hold(screen);
    if (_entries.isEmpty()) {
        MorvaneStackEntry root;
        // The screen is shown as it is; unlike push(), this does not look for its stackContent.
        root.screen = screen;
        root.pushed = screen;
        root.title = level.title;
        root.subtitle = level.subtitle;
        root.actions = level.actions;
        root.overflowBehavior = behavior.value_or(MorvaneOverflowBehavior::none);
        root.key = MorvaneStackEntry::newKey();
        _entries.append(root);
        return;
    }
    MorvaneStackEntry &root = _entries.first();
    // Copied before the root is overwritten, because dispose() needs the old pointers. If the same
    // screen is passed again, it is found held and stays.
    const QList<MorvaneStackEntry> gone{root};
    root.screen = screen;
    root.pushed = screen;
    // Texts and actions that `level` leaves out stay those of the previous root; the new screen is
    // not asked for its own.
    if (level.title)
        root.title = level.title;
    if (level.subtitle)
        root.subtitle = level.subtitle;
    if (level.actions)
        root.actions = level.actions;
    root.overflowBehavior = behavior.value_or(MorvaneOverflowBehavior::none);
    Q_EMIT changed();
    dispose(gone);
}

void MorvaneStackController::togglePin(bool pinned)
{
    haptic();
    // Sets the value it is given instead of flipping the current one.
    _pinned = pinned;
    Q_EMIT changed();
}

void MorvaneStackController::pushScreen(QObject *screen, const QVariantMap &options)
{
    MorvaneStackLevel level;
    // Presence is tested, not content: an empty title in `options` overrides the screen's
    // stackTitle, whereas a missing key lets it through.
    if (options.contains(QStringLiteral("title")))
        level.title = options.value(QStringLiteral("title")).toString();
    if (options.contains(QStringLiteral("subtitle")))
        level.subtitle = options.value(QStringLiteral("subtitle")).toString();
    if (options.contains(QStringLiteral("actions"))) {
        QList<QObject *> actions;
        for (const QVariant &item : options.value(QStringLiteral("actions")).toList())
            if (QObject *o = item.value<QObject *>())
                actions.append(o);
        // Set even when no object was found, so an empty list hides the actions a stackable
        // declares.
        level.actions = actions;
    }
    if (options.contains(QStringLiteral("overflowBehavior"))) {
        const int index = options.value(QStringLiteral("overflowBehavior")).toInt();
        // An index out of range is treated as not given, which leaves the choice to entryFor().
        if (index >= MorvaneOverflowBehavior::none && index <= MorvaneOverflowBehavior::fitOrScroll)
            level.overflowBehavior = static_cast<MorvaneOverflowBehavior>(index);
    }
    push(screen, level);
}

void MorvaneStackController::takeEntriesFrom(MorvaneStackController *other)
{
    if (!other || other == this || other->_entries.isEmpty())
        return;
    // The parent changes before hold(), which adopts only screens that have none. A screen left as
    // a child of `other` would be destroyed with it, and dispose() here would not delete it.
    for (const MorvaneStackEntry &entry : std::as_const(other->_entries)) {
        // The screens given to the stacks move with their levels.
        for (QObject *screen : {entry.pushed.data(), entry.screen.data()})
            if (screen && screen->parent() == other)
                screen->setParent(this);
        hold(entry.pushed);
        hold(entry.screen);
    }
    // Both lists are final before either signal, so no listener sees an entry in two stacks.
    // Nothing is disposed of, as the screens live on here: depth 1 taking 2 entries becomes depth
    // 3.
    _entries.append(std::exchange(other->_entries, {}));
    Q_EMIT other->changed();
    Q_EMIT changed();
}

void MorvaneStackController::updateTopLevel(const QString &title, const QString &subtitle)
{
    // An empty subtitle is passed as nullopt, which updateTop() reads as not given, so the level
    // keeps the subtitle it has.
    updateTop(title, subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle));
}

} // namespace morvane

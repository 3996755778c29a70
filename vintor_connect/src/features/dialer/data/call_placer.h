#pragma once

#include "features/account/account.h"
#include "features/call/call.h"
#include "features/dialer/domain/call_line.h"
#include "storage/stored_setting.h"
#include "value_holder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// One text handed between screens (the dialer's number; the dialer's line, empty for none).
/// Not stored.
using TextHolder = ValueHolder<QString>;

/// The line last used to call each number (the number exactly as it was called), kept under
/// `vintor_last_line_by_number` as one flat object. Entries are never removed.
class LastLineNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QHash<QString, QString>;
    static constexpr auto storageKey = "vintor_last_line_by_number";

    explicit LastLineNotifier(QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _setting.value(); }
    [[nodiscard]] QCoro::Task<void> loaded() const { return _setting.load(); }
    /// Remembers the pair and writes the whole map (not awaited) unless it is held already.
    void remember(const QString &number, const QString &lineId);

Q_SIGNALS:
    void stateChanged();

private:
    StoredSetting<State> _setting;
};

/// How a placement ended: placed, or the error toast to show.
struct PlaceOutcome
{
    bool placed = false;
    QString errorMessage;
};

/// Places calls from a chosen or the default line and remembers the line per number.
class CallPlacer : public QObject
{
    Q_OBJECT
public:
    static inline const QString noLineMessage = QStringLiteral("No hay ninguna cuenta registrada");
    static inline const QString failedPrefix = QStringLiteral("No se pudo llamar: ");

    /// The three must outlive the placer.
    CallPlacer(SipController *controller, CallAccountNotifier *callAccount,
               LastLineNotifier *lastLines, QObject *parent = nullptr);

    /// The number is passed to the controller unchanged.
    QCoro::Task<PlaceOutcome> place(QString number, std::optional<QString> lineId);
    /// The line a call to `number` would go out on (`callLine`, with the line last used for
    /// the number).
    [[nodiscard]] std::optional<QString> resolve(const QString &number,
                                                 const std::optional<QString> &preferred) const;

private:
    QPointer<SipController> _controller;
    QPointer<CallAccountNotifier> _callAccount;
    QPointer<LastLineNotifier> _lastLines;
};

/// One entry of the line picker's list: a section header, a line, or the empty notice.
class LinePickerRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString lineId MEMBER lineId CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString badge MEMBER badge CONSTANT)
    Q_PROPERTY(bool isDefault MEMBER isDefault CONSTANT)
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
public:
    QString key;
    /// "header", "line" or "empty".
    QString kind;
    QString text;
    QString lineId;
    QString subtitle;
    QString badge;
    bool isDefault = false;
    bool enabled = true;

    friend bool operator==(const LinePickerRow &, const LinePickerRow &) = default;
};

/// The picker's list for the registered lines, the default line, the suggested line and the
/// typed query.
[[nodiscard]] QList<LinePickerRow> linePickerRows(const QList<SipAccountModel> &lines,
                                                  const SipState &state,
                                                  const std::optional<SipAccount> &callAccount,
                                                  const std::optional<QString> &suggestedLineId,
                                                  const QString &query);
/// The registered lines, sorted by their lower-cased title.
[[nodiscard]] QList<SipAccount> registeredLines(const QList<SipAccountModel> &lines,
                                                const SipState &state);
/// How many of the lines are registered (what `registeredLines` holds, without making it).
[[nodiscard]] int registeredLineCount(const QList<SipAccountModel> &lines, const SipState &state);

} // namespace vintor

Q_DECLARE_METATYPE(vintor::LinePickerRow)

#pragma once

#include "features/autoanswer/presentation/auto_answer_view_sources.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// One greeting as the greetings screen lists it.
class GreetingRow
{
    Q_GADGET
    Q_PROPERTY(QString greetingId MEMBER greetingId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString path MEMBER path CONSTANT)
    /// Its length, "General" and "propia de N línea(s)", joined with " · ".
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(bool general MEMBER general CONSTANT)
public:
    QString greetingId;
    QString name;
    QString path;
    QString detail;
    bool general = false;

    friend bool operator==(const GreetingRow &, const GreetingRow &) = default;
};

/// The greeting library as its screen lists it, and its delete rule.
class GreetingListModel : VINTOR_VIEW_OBJECT(AutoAnswerViews, AutoAnswerViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The answering machine's, handed over by the view that makes it.
    Q_PROPERTY(vintor::AutoAnswerViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
public:
    explicit GreetingListModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit GreetingListModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }

    /// The delete dialog's text for that greeting.
    Q_INVOKABLE QString deleteQuestion(const QString &greetingId) const;
    /// The lines fall back to the general greeting, then the greeting and its file go.
    Q_INVOKABLE QCoro::QmlTask remove(const QString &greetingId);
    Q_INVOKABLE void setGeneral(const QString &greetingId);

protected:
    void wire() override;

private:
    void _refresh();
    [[nodiscard]] int linesNaming(const QString &greetingId) const;

    GadgetListModel<GreetingRow> _rows;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::GreetingRow)

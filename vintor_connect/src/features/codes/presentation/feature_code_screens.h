#pragma once

#include "features/centrals/centrals.h"
#include "features/codes/data/feature_codes_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroQmlTask>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the feature-code screens, the editor and the picker are made of.
struct FeatureCodeScreenSources
{
    FeatureCodesNotifier *codes = nullptr;
    CentralsNotifier *centrals = nullptr;

    VINTOR_REQUIRED_SOURCES(codes, centrals)
};

class FeatureCodeViews;

/// What the feature-code screens make their objects from, as the views' singleton
/// `FeatureCodeViews`.
class FeatureCodeViews : public ViewSources<FeatureCodeScreenSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static FeatureCodeViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<FeatureCodeViews>::forEngine(js);
    }
};

/// One row of the feature-code list: a code as it applies to the central shown, with the
/// texts its row shows and the options it offers.
class FeatureCodeRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    /// The group's heading, in upper case.
    Q_PROPERTY(QString group MEMBER group CONSTANT)
    Q_PROPERTY(QString origin MEMBER origin CONSTANT)
    Q_PROPERTY(bool hidden MEMBER hidden CONSTANT)
    /// The entries of the row's options menu; empty for none.
    Q_PROPERTY(QStringList options MEMBER options CONSTANT)
public:
    QString key;
    QString code;
    QString label;
    QString subtitle;
    QString group;
    QString origin;
    bool hidden = false;
    QStringList options;

    friend bool operator==(const FeatureCodeRow &, const FeatureCodeRow &) = default;
};

/// The feature-code list of the general codes or of one central: the central chooser, the
/// texts, the rows by group, their options and the reset.
class FeatureCodesScreenModel : VINTOR_VIEW_OBJECT(FeatureCodeViews, FeatureCodeScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The feature codes' and the centrals', handed over by the view that makes it.
    Q_PROPERTY(vintor::FeatureCodeViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    /// The central to show ("" for the general codes); one that does not exist shows those.
    Q_PROPERTY(QString centralId READ centralId WRITE setCentralId NOTIFY changed)
    Q_PROPERTY(bool forCentral READ forCentral NOTIFY changed)
    /// "General (todas las centrales)" followed by every central's title; `centralIndex` in it.
    Q_PROPERTY(QStringList choices READ choices NOTIFY changed)
    Q_PROPERTY(int centralIndex READ centralIndex WRITE setCentralIndex NOTIFY changed)
    Q_PROPERTY(QString centralTitle READ centralTitle NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString addText READ addText NOTIFY changed)
    Q_PROPERTY(QString resetText READ resetText NOTIFY changed)
    Q_PROPERTY(QString resetDialogText READ resetDialogText NOTIFY changed)
    Q_PROPERTY(QString resetConfirmText READ resetConfirmText NOTIFY changed)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
public:
    explicit FeatureCodesScreenModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit FeatureCodesScreenModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString centralId() const { return _central().value_or(QString()); }
    void setCentralId(const QString &id);
    [[nodiscard]] bool forCentral() const { return _central().has_value(); }
    [[nodiscard]] QStringList choices() const;
    [[nodiscard]] int centralIndex() const;
    void setCentralIndex(int index);
    [[nodiscard]] QString centralTitle() const;
    [[nodiscard]] QString explanation() const;
    [[nodiscard]] QString addText() const;
    [[nodiscard]] QString resetText() const;
    [[nodiscard]] QString resetDialogText() const;
    [[nodiscard]] QString resetConfirmText() const;
    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }

    /// What the editor opens with for the row (its code, the level, the central's title and
    /// whether it is a personalised version); for a new code with no key.
    Q_INVOKABLE QVariantMap editorProperties(const QString &key) const;
    /// Runs one of the row's options ("Personalizar" and "Editar" are the view's: they open
    /// the editor); nobody waits for it, a refusal comes as `failed`.
    Q_INVOKABLE void runOption(const QString &key, const QString &option);
    /// Back to the built-in general codes, or the central's own entries removed.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();
    /// An option could not be carried out: the message for an error toast.
    void failed(const QString &message);

protected:
    void wire() override;

private:
    void _refresh();
    [[nodiscard]] std::optional<QString> _central() const;
    [[nodiscard]] const ResolvedFeatureCode *_entry(const QString &key) const;

    QString _requested;
    QList<ResolvedFeatureCode> _resolved;
    QStringList _keys;
    GadgetListModel<FeatureCodeRow> _rows;
};

/// The feature-code editor: creates, edits or personalises one code at one level, or deletes
/// it there.
class FeatureCodeEditForm : VINTOR_VIEW_OBJECT(FeatureCodeViews, FeatureCodeScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The feature codes' and the centrals', handed over by the view that makes it.
    Q_PROPERTY(vintor::FeatureCodeViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QString stackTitle READ stackTitle NOTIFY startedChanged)
    Q_PROPERTY(QString stackSubtitle READ stackSubtitle NOTIFY startedChanged)
    Q_PROPERTY(bool personalizing READ personalizing NOTIFY startedChanged)
    Q_PROPERTY(QString personalNote READ personalNote NOTIFY startedChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY startedChanged)
    Q_PROPERTY(QString deleteText READ deleteText NOTIFY startedChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY startedChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY fieldsChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY fieldsChanged)
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY fieldsChanged)
    Q_PROPERTY(QString argLabel READ argLabel WRITE setArgLabel NOTIFY fieldsChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY fieldsChanged)
    /// True for "En llamada", false for "Se marca".
    Q_PROPERTY(bool inCall READ inCall WRITE setInCall NOTIFY fieldsChanged)
    Q_PROPERTY(QString labelError READ labelError NOTIFY fieldsChanged)
    Q_PROPERTY(QString valueError READ valueError NOTIFY fieldsChanged)
public:
    explicit FeatureCodeEditForm(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit FeatureCodeEditForm(Sources sources, QObject *parent = nullptr);

    /// `code`: a `FeatureCode` or nothing for a new one; `centralId` "" for the general list.
    Q_INVOKABLE void start(const QVariant &code, const QString &centralId,
                           const QString &centralName, bool overridesGeneral);

    [[nodiscard]] QString stackTitle() const;
    [[nodiscard]] QString stackSubtitle() const;
    [[nodiscard]] bool personalizing() const;
    [[nodiscard]] QString personalNote() const;
    [[nodiscard]] bool canDelete() const;
    [[nodiscard]] QString deleteText() const;
    [[nodiscard]] QString deleteQuestion() const;
    [[nodiscard]] QString label() const { return _label; }
    [[nodiscard]] QString value() const { return _value; }
    [[nodiscard]] QString group() const { return _group; }
    [[nodiscard]] QString argLabel() const { return _arg; }
    [[nodiscard]] QString description() const { return _description; }
    [[nodiscard]] bool inCall() const { return _kind == FeatureCodeKind::inCall; }
    void setLabel(const QString &text);
    void setValue(const QString &text);
    void setGroup(const QString &text);
    void setArgLabel(const QString &text);
    void setDescription(const QString &text);
    void setInCall(bool inCall);
    [[nodiscard]] QString labelError() const;
    [[nodiscard]] QString valueError() const;

    /// Checks the fields (the messages then show) and stores the code; false when a field
    /// fails. The list takes the code at once; its write finishes on its own.
    Q_INVOKABLE bool save();
    /// Deletes the code at its own level (the list at once, the write on its own).
    Q_INVOKABLE void remove();

Q_SIGNALS:
    void startedChanged();
    void fieldsChanged();

protected:
    void wire() override;

private:
    void _set(QString &field, const QString &text);

    std::optional<FeatureCode> _code;
    std::optional<QString> _centralId;
    QString _centralName;
    bool _overridesGeneral = false;
    QString _label;
    QString _value;
    QString _group = QStringLiteral("Otros");
    QString _arg;
    QString _description;
    FeatureCodeKind _kind = FeatureCodeKind::dial;
    bool _attempted = false;
};

/// One code the picker offers.
class FeatureCodePickerRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    /// The code with "{}" shown as "…".
    Q_PROPERTY(QString shownCode MEMBER shownCode CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString group MEMBER group CONSTANT)
    Q_PROPERTY(bool needsArgument MEMBER needsArgument CONSTANT)
    Q_PROPERTY(QString argLabel MEMBER argLabel CONSTANT)
public:
    QString key;
    QString shownCode;
    QString label;
    QString description;
    QString group;
    bool needsArgument = false;
    QString argLabel;

    friend bool operator==(const FeatureCodePickerRow &, const FeatureCodePickerRow &) = default;
};

/// The picker's sheet: the usable codes of one kind for one central, narrowed by a search.
class FeatureCodePickerModel : VINTOR_VIEW_OBJECT(FeatureCodeViews, FeatureCodeScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The feature codes' and the centrals', handed over by the view that makes it.
    Q_PROPERTY(vintor::FeatureCodeViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QString centralId READ centralId WRITE setCentralId NOTIFY changed)
    /// True for in-call codes, false for dial codes.
    Q_PROPERTY(bool inCall READ inCall WRITE setInCall NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
public:
    explicit FeatureCodePickerModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit FeatureCodePickerModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString centralId() const { return _centralId; }
    void setCentralId(const QString &id);
    [[nodiscard]] bool inCall() const { return _inCall; }
    void setInCall(bool inCall);
    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString header() const;
    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }

    /// The text to dial or send for the row's code with its value: an `ActionResult` whose
    /// value is the text, refused when the result is not a dial string.
    Q_INVOKABLE QVariant dialText(const QString &key, const QString &argument) const;

Q_SIGNALS:
    void changed();

protected:
    void wire() override;

private:
    void _refresh();

    QString _centralId;
    bool _inCall = false;
    QString _query;
    QList<FeatureCode> _usable;
    GadgetListModel<FeatureCodePickerRow> _rows;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::FeatureCodeRow)
Q_DECLARE_METATYPE(vintor::FeatureCodePickerRow)

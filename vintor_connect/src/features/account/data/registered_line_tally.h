#pragma once

#include "features/account/domain/sip_account_model.h"

#include <QList>
#include <QSet>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

class SipController;

/// How many of the configured lines are registered, kept rather than counted again: a change
/// of the controller's state adjusts it by the lines that change touched, so that a
/// registration costs what its own line costs however many lines there are. A new list of
/// lines, or changes of the state missed between two looks, count every line once.
class RegisteredLineTally
{
public:
    /// The registered lines among `lines` in the controller's current state.
    [[nodiscard]] int count(const QList<SipAccountModel> &lines, const SipController &controller);

private:
    void _recount(const QList<SipAccountModel> &lines, const SipController &controller);

    /// The list counted last, shared with its holder: a new list is another one.
    QList<SipAccountModel> _lines;
    bool _known = false;
    quint64 _generation = 0;
    QSet<QString> _configured;
    QSet<QString> _registered;
};

} // namespace vintor

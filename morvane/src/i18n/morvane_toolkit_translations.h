#pragma once

#include "morvane_i18n.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace morvane {

/// The toolkit's own texts (dialog buttons, context menus) in the application frame's
/// locale, from the system's Qt translations.
namespace MorvaneToolkitTranslations {

/// The frame's locale: the first of `supported` whose language the first possible of
/// `preferred` shares (the preferred order decides), else the first of `supported`.
MorvaneLocale resolveFrameLocale(const QStringList &preferred,
                                 const std::vector<MorvaneLocale> &supported);

/// Installs Qt's translations for `locale` from the system's translations folder (or
/// `folder`), replacing those installed before; false when none exists for it.
bool install(const MorvaneLocale &locale, const QString &folder = {});

/// `install` of the frame's locale for the platform's preferred languages among the
/// framework's eight.
bool installForPlatform();

} // namespace MorvaneToolkitTranslations

} // namespace morvane

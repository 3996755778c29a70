#pragma once

#include "core/result.h"

#include <QList>
#include <QString>

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

/// One entry of the licences an about page lists: the package and its licence text.
struct LicenceEntry
{
    QString package;
    QString text;
    friend bool operator==(const LicenceEntry &, const LicenceEntry &) = default;
};

/// Yields licence entries when the licences are first asked for; throws when a text cannot be
/// read.
using LicenceCollector = std::function<QList<LicenceEntry>()>;

/// Adds a collector; collectors run in the order they were added.
void addLicenceCollector(LicenceCollector collector);

/// Every registered collector's entries, in order; an error when one of them fails (a missing
/// asset fails only this listing).
[[nodiscard]] Result<QList<LicenceEntry>> licenceEntries();

/// The collector of the fonts the assets carry: "Montserrat" with
/// "assets/fonts/OFL-Montserrat.txt", then "DejaVu Sans Mono" with
/// "assets/fonts/LICENSE-DejaVu.txt". Texts are read once and kept.
[[nodiscard]] LicenceCollector fontLicenceCollector();

/// Tests only: forgets every collector.
void resetLicencesForTesting();

} // namespace vintor

/*
 * Both functions rethrow a captured exception and let the catch clauses sort it by type, since an
 * `exception_ptr` gives no direct access to its object.
 */
#include "result.h"

#include <stdexcept>

namespace morvane {

QString describeThrown(const std::exception_ptr &thrown)
{
    // `std::rethrow_exception` must not be given a null pointer.
    if (!thrown)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(thrown);
    } catch (const Failure &failure) {
        return failure.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (const QString &text) {
        return text;
    } catch (const std::string &text) {
        return QString::fromStdString(text);
    } catch (const char *text) {
        return QString::fromUtf8(text);
    } catch (bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } catch (int value) {
        return QString::number(value);
    } catch (long value) {
        return QString::number(value);
    } catch (long long value) {
        return QString::number(value);
    } catch (unsigned value) {
        return QString::number(value);
    } catch (unsigned long value) {
        return QString::number(value);
    } catch (double value) {
        // Six significant digits at most: 1234567.0 becomes "1.23457e+06".
        return QString::number(value);
    } catch (...) {
        // Handlers match without numeric conversion, so a thrown float or short lands here
        // although double and int have their own.
        return QStringLiteral("Unknown exception");
    }
}

std::optional<Failure> thrownFailure(const std::exception_ptr &thrown)
{
    if (!thrown)
        return std::nullopt;
    try {
        std::rethrow_exception(thrown);
    } catch (const Failure &failure) {
        // The copy is cut down to a plain `Failure` but loses nothing, as the derived kinds add no
        // fields.
        return failure;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace morvane

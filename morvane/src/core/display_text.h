#pragma once

#include <QString>

namespace morvane {

/// A text that came from outside the program (a caller's name or number, a contact, a line's
/// or a central's name from a backup, a reason a server gave) as a view, the log or a
/// notification shows it, on one line:
/// - control characters never pass: line breaks, tabs and the other separators become a space
///   (as do the line and paragraph separators), every other control character is left out;
/// - bidirectional embeddings and overrides are left out (an override shows the characters
///   after it in another order than they were sent: "gnp.exe" as "exe.png"), and so is an
///   isolate's start or end that has no partner;
/// - a text that holds right-to-left letters, Arabic digits or any other format character
///   (a mark, a zero-width character, a paired isolate) is wrapped in an isolate of its own
///   (FIRST STRONG ISOLATE … POP DIRECTIONAL ISOLATE), so that nothing in it reorders or
///   joins the text it is shown within; a text that needs none comes back as it was.
/// The result passes through unchanged a second time.
[[nodiscard]] QString displayText(const QString &text);

/// `displayText` for a text of several lines (a log entry): each line on its own, the line
/// breaks kept.
[[nodiscard]] QString displayLines(const QString &text);

} // namespace morvane

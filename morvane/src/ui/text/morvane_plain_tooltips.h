#pragma once

class QQmlEngine;

namespace morvane {

/// Makes the engine's shared tooltip, the one every `ToolTip.text` shows, draw its text as
/// plain text. The style's label reads it as rich text when it looks like markup, and a
/// tooltip often shows what came from outside (a line's status, a number to call back): a
/// "<b>x</b>" there is shown as it was sent. Called once for each engine, before its views
/// are made; the tooltip is made then.
/// Returns false (and says why in the log) when the style's tooltip has no plain text label.
bool showToolTipsAsPlainText(QQmlEngine &engine);

} // namespace morvane

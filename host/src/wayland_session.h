#pragma once

#include <QSize>

#include <optional>

namespace vhost {

/// Run before the application object exists. On a Wayland display that offers no seat (no
/// keyboard and no pointer, as on a headless compositor), Qt 6.4's Wayland input context
/// reaches for the missing seat's text input and crashes the first time a text item without
/// text asks for the input direction. With no seat there is nothing to type with, so Qt's
/// compose input context, the one it uses on a display without text-input protocols, is picked
/// instead. An input method the user chose (QT_IM_MODULE) is left alone, and so is a session
/// that does not use Wayland.
void chooseInputContextForSeatlessWayland();

/// Whether the Wayland display the environment names offers a seat; false when there is none
/// or it cannot be reached.
[[nodiscard]] bool waylandDisplayHasSeat();

/// The size the compositor of the Wayland display the environment names gives a maximised
/// window: its work area, the output less its panels, which Qt 6.4 cannot read (its screens'
/// available geometry is the whole output). It is asked with a window of its own that is never
/// drawn, so nothing shows. None when the compositor leaves the size to the window (as a tiling
/// one does before it maps the window), does not answer within a second or cannot be reached.
[[nodiscard]] std::optional<QSize> waylandMaximizedSize();

} // namespace vhost

// Lifts the object-like macros of platform headers (Xlib's above all) that collide with names
// the framework and the softphone declare or use (`Success`, and Qt's event types such as
// `QEvent::KeyPress`), until the matching foreign_macros_pop.h. Include the pair around the
// declarations that use such a name; a translation unit that included those platform headers
// gets its macros back right after. No include guard: each push is paired with a pop.
#pragma push_macro("Success")
#undef Success
#pragma push_macro("None")
#undef None
#pragma push_macro("True")
#undef True
#pragma push_macro("False")
#undef False
#pragma push_macro("Status")
#undef Status
#pragma push_macro("Bool")
#undef Bool
#pragma push_macro("KeyPress")
#undef KeyPress
#pragma push_macro("KeyRelease")
#undef KeyRelease
#pragma push_macro("FocusIn")
#undef FocusIn
#pragma push_macro("FocusOut")
#undef FocusOut
#pragma push_macro("Expose")
#undef Expose

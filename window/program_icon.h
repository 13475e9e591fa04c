#pragma once

typedef struct _GdkPixbuf GdkPixbuf;

namespace halvex {

// Size the program's icon is drawn at for the window; the desktop scales it from there.
inline constexpr int kProgramIconPixels = 64;

// Icon 128, drawn from the program's own SVG that is built into it, so that the window has
// its icon whether or not the program is installed. Null when GDK has no SVG loader
// (librsvg2-common). The caller owns the result.
GdkPixbuf* LoadProgramIcon(int pixels);

}  // namespace halvex

/*
 * Renders the built-in SVG text into a pixbuf through a GDK loader, giving null if a step fails.
 */
#include <gtk/gtk.h>

#include <cstring>

#include "window/program_icon.h"

namespace halvex {

// The text of res/halvex-update.svg, written into the build by CMake.
extern const char kProgramIconSvg[];

GdkPixbuf* LoadProgramIcon(int pixels) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (loader == nullptr) return nullptr;
  gdk_pixbuf_loader_set_size(loader, pixels, pixels);
  const bool loaded =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(kProgramIconSvg),
                              std::strlen(kProgramIconSvg), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf and drops its reference when released, so this one keeps the icon
  // alive for the caller.
  if (icon != nullptr) g_object_ref(icon);
  g_object_unref(loader);
  return icon;
}

}  // namespace halvex

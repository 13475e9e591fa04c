/*
 * Builds a GTK file filter that compares display names with a glob pattern, case-folding the
 * pattern once at creation and each name when GTK tests it.
 */
#include "window/file_filter_gtk.h"

#include <gtk/gtk.h>

#include "platform/utf.h"

namespace halvex {
namespace {

gboolean MatchesCaseless(const GtkFileFilterInfo* info, gpointer data) {
  if (info->display_name == nullptr) return FALSE;
  gchar* name = g_utf8_casefold(info->display_name, -1);
  const gboolean matches = g_pattern_spec_match_string(static_cast<GPatternSpec*>(data), name);
  g_free(name);
  return matches;
}

void FreePattern(gpointer data) {
  g_pattern_spec_free(static_cast<GPatternSpec*>(data));
}

}  // namespace

GtkFileFilter* MakeFileFilter(const std::u16string& name, const std::u16string& pattern) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, ToUtf8(name).c_str());
  gchar* folded = g_utf8_casefold(ToUtf8(pattern).c_str(), -1);
  // The filter takes over the compiled pattern and frees it through FreePattern; the spec keeps
  // its own copy of the text, so folded can go.
  gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, MatchesCaseless,
                             g_pattern_spec_new(folded), FreePattern);
  g_free(folded);
  return filter;
}

}  // namespace halvex

#include "window/dialog_layout_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "platform/utf.h"
#include "window/dialog_template.h"
#include "window/window_layer.h"

namespace halvex {
namespace {

enum class ControlKind { kProgressBar, kPushButton, kCentredText, kLeftText, kStatusText };

struct TemplateControl {
  int id;
  ControlKind kind;
  const char16_t* text;
  int x, y, width, height;  // dialog units
  bool visible;
};

constexpr int kDialogWidth = 273;
constexpr int kDialogHeight = 159;

// Dialog units as the font gives them: a quarter of the average letter width across, an
// eighth of the line height down.
struct BaseUnits {
  int x;
  int y;
};

BaseUnits MeasureBaseUnits(GtkWidget* window) {
  PangoLayout* layout = gtk_widget_create_pango_layout(
      window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return {std::max(1, (width / 26 + 1) / 2), std::max(1, height)};
}

int Scale(int units, int base, int perBase) {
  return (units * base + perBase / 2) / perBase;
}

// GTK draws a thin trough in the middle of a tall progress bar; the template's bar is as high
// as its control.
void FillHeight(GtkWidget* progressBar, int height) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule =
      "progressbar trough, progressbar progress { min-height: " + std::to_string(height) + "px; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(progressBar);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

GtkWidget* MakeStaticText(const std::string& text, float xalign, GtkJustification justify) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_justify(GTK_LABEL(label), justify);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  return label;
}

// GTK gives a wrapping label the natural width of its whole text on one line, and a window
// that does not resize takes its children's natural widths: a long text would widen it. The
// natural width is held to the control's own, counted in letters as GTK counts them.
void HoldNaturalWidth(GtkWidget* label, int width) {
  PangoContext* context = gtk_widget_get_pango_context(label);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
  const int letter = std::max({1, pango_font_metrics_get_approximate_char_width(metrics),
                               pango_font_metrics_get_approximate_digit_width(metrics)});
  pango_font_metrics_unref(metrics);
  gtk_label_set_max_width_chars(GTK_LABEL(label), std::max(1, width * PANGO_SCALE / letter));
}

GtkWidget* MakeControl(const TemplateControl& control, int width, int height) {
  std::string text = ToUtf8(control.text);
  std::erase(text, '\r');
  switch (control.kind) {
    case ControlKind::kProgressBar: {
      GtkWidget* bar = gtk_progress_bar_new();
      FillHeight(bar, height);
      return bar;
    }
    case ControlKind::kPushButton:
      return gtk_button_new_with_label(text.c_str());
    case ControlKind::kCentredText:
      return MakeStaticText(text, 0.5f, GTK_JUSTIFY_CENTER);
    case ControlKind::kStatusText: {
      // Two lines: a long status wraps between words, and Chinese between any two letters.
      GtkWidget* label = MakeStaticText(text, 0.0f, GTK_JUSTIFY_LEFT);
      gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
      HoldNaturalWidth(label, width);
      // A status bar to assistive technologies, whose name is the text it shows: a change of
      // text is told to them as a change of the status.
      atk_object_set_role(gtk_widget_get_accessible(label), ATK_ROLE_STATUSBAR);
      return label;
    }
    case ControlKind::kLeftText:
      break;
  }
  return MakeStaticText(text, 0.0f, GTK_JUSTIFY_LEFT);
}

}  // namespace

TemplateWindow CreateTemplate102Window() {
  const TemplateControl controls[] = {
      {IDC_PROGRESS, ControlKind::kProgressBar, u"", 7, 7, 259, 14, true},
      {IDC_USB_UPDATE, ControlKind::kPushButton, kTemplateButtonText, 7, 128, 259, 23, true},
      {IDC_SUCCESS_LABEL, ControlKind::kCentredText, kTemplateSuccessLabel, 99, 113, 85, 12, false},
      {IDC_HINT, ControlKind::kLeftText, kTemplateInstructions, 7, 23, 259, 74, true},
      {IDC_STATUS, ControlKind::kStatusText, u"", 7, 97, 259, 16, true},
  };

  TemplateWindow built;
  built.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(built.window);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  const BaseUnits base = MeasureBaseUnits(built.window);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, Scale(kDialogWidth, base.x, 4),
                              Scale(kDialogHeight, base.y, 8));
  gtk_container_add(GTK_CONTAINER(built.window), fixed);
  gtk_widget_show(fixed);

  for (const TemplateControl& control : controls) {
    const int width = Scale(control.width, base.x, 4);
    const int height = Scale(control.height, base.y, 8);
    GtkWidget* widget = MakeControl(control, width, height);
    gtk_widget_set_size_request(widget, width, height);
    gtk_fixed_put(GTK_FIXED(fixed), widget, Scale(control.x, base.x, 4),
                  Scale(control.y, base.y, 8));
    if (control.visible) gtk_widget_show(widget);
    built.controls.push_back({control.id, widget, control.text});
  }
  return built;
}

}  // namespace halvex

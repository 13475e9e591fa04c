#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace halvex {

struct TemplateControlWidget {
  int id;
  GtkWidget* widget;
  std::u16string text;  // the template's text
};

struct TemplateWindow {
  GtkWidget* window = nullptr;
  std::vector<TemplateControlWidget> controls;
};

// Creates the window of dialog template 102, not yet shown, with its controls where the
// template puts them. Dialog units are scaled by the window's font, as a dialog's are, so the
// layout keeps its proportions with any font size. The controls that the template marks
// visible are shown.
TemplateWindow CreateTemplate102Window();

}  // namespace halvex

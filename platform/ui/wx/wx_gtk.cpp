// The toolkit's own measures of a widget.
#include "wx_gtk.h"

#include <gtk/gtk.h>

namespace hv::ui {

namespace {

GtkWidget* Native(const wxWindow& widget) {
    return static_cast<GtkWidget*>(widget.GetHandle());
}

}  // namespace

MinimumSize ToolkitMinimum(const wxWindow& widget, int width) {
    GtkWidget* g = Native(widget);
    MinimumSize out;
    if (g == nullptr) {
        return out;
    }
    int natural = 0;
    gtk_widget_get_preferred_width(g, &out.width, &natural);
    gtk_widget_get_preferred_height_for_width(g, std::max(width, out.width), &out.height, &natural);
    return out;
}

GtkLabel* ButtonLabel(const wxWindow& widget) {
    GtkWidget* g = Native(widget);
    if (g == nullptr || !GTK_IS_BIN(g)) {
        return nullptr;
    }
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(g));
    return child != nullptr && GTK_IS_LABEL(child) ? GTK_LABEL(child) : nullptr;
}

}  // namespace hv::ui

namespace hv::ui {

void InstallDialogStyle() {
    static constexpr char kCss[] =
        "button { min-height: 15px; min-width: 12px; padding: 2px 6px; }\n"
        "checkbutton, radiobutton { min-height: 0; padding: 0 1px; }\n"
        "check, radio { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; }\n"
        "entry { min-height: 0; padding-top: 1px; padding-bottom: 1px; }\n";
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) {
        return;
    }
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

}  // namespace hv::ui

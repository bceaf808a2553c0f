// The toolkit's own measures of a widget.
#include "wx_gtk.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include "platform/ui/words.h"

namespace hv::ui {

namespace {

GtkWidget* Native(const wxWindow& widget) {
    return static_cast<GtkWidget*>(widget.GetHandle());
}

}  // namespace

// The least width comes from the widget's preferred width. The height is then asked at the larger
// of `width` and that least, so a label given 40 pixels when it needs 60 is measured at 60. A
// widget without a native handle gives 0 by 0.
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

int ToolkitOwnMinimumWidth(const wxWindow& widget) {
    GtkWidget* g = Native(widget);
    if (g == nullptr) {
        return 0;
    }
    // The width request is lifted for the measurement and put back after it, so the answer is the
    // widget's own least width rather than a size it was told to take; the height request stays as
    // it was.
    int askedWidth = -1;
    int askedHeight = -1;
    gtk_widget_get_size_request(g, &askedWidth, &askedHeight);
    gtk_widget_set_size_request(g, -1, askedHeight);
    int least = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(g, &least, &natural);
    gtk_widget_set_size_request(g, askedWidth, askedHeight);
    return least;
}

int ToolkitTextWidth(const wxWindow& widget, const std::string& text) {
    GtkWidget* g = Native(widget);
    if (g == nullptr) {
        return 0;
    }
    PangoLayout* layout = gtk_widget_create_pango_layout(g, text.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

namespace {

// On "event", which comes before the key signal whose first handler, the toolkit's own, makes a
// Return the list's double click.
gboolean ListKeyPress(GtkWidget*, GdkEvent* any, gpointer data) {
    // Only a press of Return or keypad Enter with none of Shift, Control or Mod1 held is taken.
    // Returning TRUE stops it before the list's own key handling, while every other event returns
    // FALSE and goes on as usual.
    if (any->type != GDK_KEY_PRESS) {
        return FALSE;
    }
    const GdkEventKey* event = &any->key;
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    const auto mods = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    if (!enter || (event->state & mods) != 0) {
        return FALSE;
    }
    (*static_cast<std::function<void()>*>(data))();
    return TRUE;
}

void DeletePress(gpointer data, GClosure*) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void TakeReturnOfList(wxWindow& list, std::function<void()> press) {
    GtkWidget* widget = list.GetHandle();
    // A list box is a tree view inside a scrolled window.
    if (GTK_IS_BIN(widget) && gtk_bin_get_child(GTK_BIN(widget)) != nullptr) {
        widget = gtk_bin_get_child(GTK_BIN(widget));
    }
    // The connection holds a heap copy of `press`, which DeletePress frees when the connection
    // goes.
    g_signal_connect_data(widget, "event", G_CALLBACK(ListKeyPress),
                          new std::function<void()>(std::move(press)), DeletePress,
                          static_cast<GConnectFlags>(0));
}

GtkLabel* ButtonLabel(const wxWindow& widget) {
    GtkWidget* g = Native(widget);
    // Only a GtkBin whose child is a GtkLabel has a label here; a button holding anything else
    // gives null.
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
    // Without a default screen nothing is styled; otherwise the rules apply at application
    // priority, above the theme's own, to every widget on the screen.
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

namespace hv::ui {

namespace {

// The toolkit's translation catalogue names of the UI languages.
const char* CatalogueOf(resources::LangId language) {
    // Only the low ten bits of the id choose the catalogue; any value not listed falls back to
    // "en".
    switch (language & 0x3FF) {
        case 0x07:
            return "de";
        case 0x0C:
            return "fr";
        case 0x10:
            return "it";
        case 0x0A:
            return "es";
        case 0x11:
            return "ja";
        case 0x12:
            return "ko";
        case 0x19:
            return "ru";
        case 0x1F:
            return "tr";
        case 0x04:
            return "zh_CN";
        default:
            return "en";
    }
}

}  // namespace

ScopedToolkitLanguage::ScopedToolkitLanguage() {
    // A null answer is saved as "C" so the destructor always has a locale to restore.
    const char* before = std::setlocale(LC_MESSAGES, nullptr);
    messages_ = before != nullptr ? before : "C";
    // The catalogue language is read only under a message locale other than "C"; C.UTF-8
    // changes nothing else.
    if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr) {
        // When C.UTF-8 cannot be set, the object stays inactive and its destructor changes
        // nothing.
        return;
    }
    active_ = true;
    // An unset LANGUAGE stays an empty optional, so the destructor unsets it again rather than
    // setting it to an empty value.
    if (const char* old = std::getenv("LANGUAGE")) {
        language_ = old;
    }
    ::setenv("LANGUAGE", CatalogueOf(UiLanguage()), 1);
    textdomain(textdomain(nullptr));  // catalogues already read are read again
}

ScopedToolkitLanguage::~ScopedToolkitLanguage() {
    if (!active_) {
        return;
    }
    // LANGUAGE is put back before the locale, and catalogues are read again as in the constructor.
    if (language_) {
        ::setenv("LANGUAGE", language_->c_str(), 1);
    } else {
        ::unsetenv("LANGUAGE");
    }
    std::setlocale(LC_MESSAGES, messages_.c_str());
    textdomain(textdomain(nullptr));
}

// Looks `text` up in the "gtk30" domain, the toolkit's own catalogue.
std::string ToolkitText(const char* text) {
    return g_dgettext("gtk30", text);
}

}  // namespace hv::ui

/*
 * Exposes wx windows the wizard draws itself to ATK. DescribeForReaders sets the role and name on
 * the widget's toolkit object. For texts with links, the widget's accessible type is a
 * GtkContainerAccessible subclass that appends one link object per link after its own children.
 * The link list and the open callback live in a LinkSource attached to the GtkWidget as object
 * data and deleted with it. Link objects are cached by position and read their name, address and
 * focus from that source on every query. PrepareReaderObjects must run before the widgets'
 * accessibles exist, and opening a link is deferred to wx's event loop.
 */
#include "ui/accessible_wx.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <memory>

namespace ui {
namespace {

// The object-data key under which the LinkSource is stored. ListLinksForReaders and SourceOf must
// use the same key.
constexpr char kLinksKey[] = "nebrix-reader-links";

struct LinkSource {
  wxWindow* window;
  // Called on every query, so the link count, names and focus are always those of the current
  // text.
  std::function<std::vector<ReaderLink>()> links;
  std::function<void(std::size_t)> open;
  std::vector<AtkObject*> objects;  // one per link, made when a reader first asks

  // Gives back the one reference the cache holds for each link object.
  ~LinkSource() {
    for (AtkObject* object : objects) g_object_unref(object);
  }
};

// On the GTK port, a wx window's handle is its GtkWidget.
GtkWidget* WidgetOf(wxWindow& window) { return static_cast<GtkWidget*>(window.GetHandle()); }

LinkSource* SourceOf(GtkWidget* widget) {
  return widget ? static_cast<LinkSource*>(g_object_get_data(G_OBJECT(widget), kLinksKey)) : nullptr;
}

// ATK takes UTF-8, so wide text is converted through wxString.
std::string Utf8(const std::wstring& text) { return wxString(text).ToStdString(wxConvUTF8); }

// ---- A link: an ATK object of its own, a part of its text, with the
// action that opens it.

struct ReaderLinkObject {
  // AtkObject comes first so a pointer to this struct is a valid instance of the registered
  // subtype.
  AtkObject parent;
  GtkWidget* text;
  // The link's position among the text's links, counted from 0, and fixed for the object's life.
  std::size_t index;
  // The last strings lent to ATK. Each is freed when the same property is asked again, or at
  // finalize.
  gchar* name;
  gchar* address;
};
struct ReaderLinkObjectClass {
  AtkObjectClass parent;
};

GType ReaderLinkType();
ReaderLinkObject* AsLink(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, ReaderLinkType(), ReaderLinkObject);
}

// Looks up the link afresh. It gives nothing when the widget has no source, or when the text now
// has fewer links; for example, index 3 after the text shrank to 2 links.
std::optional<ReaderLink> LinkNow(ReaderLinkObject* link) {
  const LinkSource* source = SourceOf(link->text);
  if (!source) return std::nullopt;
  const auto links = source->links();
  if (link->index >= links.size()) return std::nullopt;
  return links[link->index];
}

// The text kept in `slot` until it is asked for again (ATK lends it).
const gchar* Lend(gchar** slot, const std::wstring& text) {
  // The previous string is freed only now, so the pointer ATK received last time stays valid until
  // the next query of the same property.
  g_free(*slot);
  *slot = g_strdup(Utf8(text).c_str());
  return *slot;
}

const gchar* LinkName(AtkObject* object) {
  ReaderLinkObject* link = AsLink(object);
  const auto now = LinkNow(link);
  // A link that no longer exists reports an empty name.
  return Lend(&link->name, now ? now->name : L"");
}

// Where the link leads, as its description.
const gchar* LinkAddress(AtkObject* object) {
  ReaderLinkObject* link = AsLink(object);
  const auto now = LinkNow(link);
  return Lend(&link->address, now ? now->address : L"");
}

AtkObject* LinkParent(AtkObject* object) {
  ReaderLinkObject* link = AsLink(object);
  // The parent is the text widget's accessible, the same object that lists this link as a child.
  return link->text ? gtk_widget_get_accessible(link->text) : nullptr;
}

gint LinkIndex(AtkObject* object) {
  ReaderLinkObject* link = AsLink(object);
  if (!link->text) return -1;
  // After the text's own children (it has none of the toolkit's).
  GtkContainerAccessibleClass* base = GTK_CONTAINER_ACCESSIBLE_CLASS(
      g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE));
  // Adds the container's own child count to the link's position, which matches TextChild's
  // numbering; for example, 0 own children and link 2 give 2. The base class is called directly
  // because this class's get_n_children also counts links.
  return ATK_OBJECT_CLASS(base)->get_n_children(gtk_widget_get_accessible(link->text)) +
         static_cast<gint>(link->index);
}

AtkStateSet* LinkStates(AtkObject* object) {
  ReaderLinkObject* link = AsLink(object);
  AtkStateSet* states = atk_state_set_new();
  const auto now = LinkNow(link);
  // A link whose entry is gone reports only DEFUNCT, which tells readers to drop it.
  if (!now) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  // An existing link is always presented as enabled, visible and focusable; FOCUSED comes from the
  // source.
  for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                             ATK_STATE_FOCUSABLE}) {
    atk_state_set_add_state(states, state);
  }
  if (now->focused) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  return states;
}

void LinkFinalize(GObject* object) {
  g_free(AsLink(object)->name);
  g_free(AsLink(object)->address);
  // Frees the lent strings, then chains to AtkObject's own finalize.
  G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->finalize(object);
}

// A single action, index 0, named "click"; any other index fails in LinkAct.
gint LinkActions(AtkAction*) { return 1; }
const gchar* LinkActionName(AtkAction*, gint) { return "click"; }
gboolean LinkAct(AtkAction* action, gint index) {
  ReaderLinkObject* link = AsLink(action);
  LinkSource* source = SourceOf(link->text);
  if (index != 0 || !source) return FALSE;
  // Out of the reader's call: opening may show a window.
  source->window->CallAfter([open = source->open, at = link->index] { open(at); });
  return TRUE;
}

void LinkActionInit(gpointer table, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(table);
  iface->get_n_actions = LinkActions;
  iface->get_name = LinkActionName;
  iface->do_action = LinkAct;
}

void LinkClassInit(gpointer klass, gpointer) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = LinkName;
  atk->get_description = LinkAddress;
  atk->get_parent = LinkParent;
  atk->get_index_in_parent = LinkIndex;
  atk->ref_state_set = LinkStates;
  // The class init wires the getters to the functions above, which all read the source on each
  // call.
  G_OBJECT_CLASS(klass)->finalize = LinkFinalize;
}

GType ReaderLinkType() {
  // Registered once on first use as a subtype of AtkObject that also implements AtkAction.
  static const GType type = [] {
    const GType made = g_type_register_static_simple(ATK_TYPE_OBJECT, "NebrixReaderLink", sizeof(ReaderLinkObjectClass),
                                                     LinkClassInit, sizeof(ReaderLinkObject), nullptr, GTypeFlags(0));
    const GInterfaceInfo action{LinkActionInit, nullptr, nullptr};
    g_type_add_interface_static(made, ATK_TYPE_ACTION, &action);
    return made;
  }();
  return type;
}

// ---- The text: the toolkit's object of a window of the wizard, with the
// links after its own children.

AtkObjectClass* ContainerBase() {
  return ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE));
}

GtkWidget* WidgetOfObject(AtkObject* object) { return gtk_accessible_get_widget(GTK_ACCESSIBLE(object)); }

gint TextChildren(AtkObject* object) {
  // Own children come first, then one per current link. For example, 0 own children and 3 links
  // give 3, with indices 0 to 2 being links 0 to 2.
  const gint own = ContainerBase()->get_n_children(object);
  const LinkSource* source = SourceOf(WidgetOfObject(object));
  return own + (source ? static_cast<gint>(source->links().size()) : 0);
}

AtkObject* TextChild(AtkObject* object, gint index) {
  const gint own = ContainerBase()->get_n_children(object);
  if (index < own) return ContainerBase()->ref_child(object, index);
  GtkWidget* widget = WidgetOfObject(object);
  LinkSource* source = SourceOf(widget);
  const std::size_t link = static_cast<std::size_t>(index - own);
  if (!source || link >= source->links().size()) return nullptr;
  // Link objects are made lazily, in order. Asking for link 2 first also makes links 0 and 1, so
  // objects[i] always has index i.
  while (source->objects.size() <= link) {
    auto* made = static_cast<ReaderLinkObject*>(g_object_new(ReaderLinkType(), nullptr));
    made->text = widget;
    made->index = source->objects.size();
    AtkObject* atk = ATK_OBJECT(made);
    atk->role = ATK_ROLE_LINK;
    atk->accessible_parent = object;  // not referenced: the text outlives its links
    source->objects.push_back(atk);
  }
  // Returns a new reference, as ref_child requires; the cache keeps its own.
  return ATK_OBJECT(g_object_ref(source->objects[link]));
}

void TextClassInit(gpointer klass, gpointer) {
  ATK_OBJECT_CLASS(klass)->get_n_children = TextChildren;
  ATK_OBJECT_CLASS(klass)->ref_child = TextChild;
}

GType ReaderTextType() {
  static const GType type = [] {
    GTypeQuery base;
    // The subclass adds no fields, only overridden class methods, so it reuses the base's class
    // and instance sizes.
    g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &base);
    return g_type_register_static_simple(GTK_TYPE_CONTAINER_ACCESSIBLE, "NebrixReaderText", base.class_size,
                                         TextClassInit, base.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

AtkRole AtkRoleOf(ReaderRole role) {
  switch (role) {
    case ReaderRole::Dialog: return ATK_ROLE_DIALOG;
    case ReaderRole::StaticText: return ATK_ROLE_LABEL;
    case ReaderRole::Picture: return ATK_ROLE_IMAGE;
  }
  // Reached only for a value outside the enum.
  return ATK_ROLE_UNKNOWN;
}

}  // namespace

void PrepareReaderObjects() {
  // The toolkit's windows of wx (class wxPizza) get the object that can
  // hold links; without links it is the toolkit's own.
  if (const GType pizza = g_type_from_name("wxPizza")) {
    // The class reference makes sure the class is initialized while its accessible type is set.
    auto* klass = static_cast<GtkWidgetClass*>(g_type_class_ref(pizza));
    gtk_widget_class_set_accessible_type(klass, ReaderTextType());
    g_type_class_unref(klass);
  }
}

void DescribeForReaders(wxWindow& window, ReaderRole role, const std::wstring& name) {
  GtkWidget* widget = WidgetOf(window);
  if (!widget) return;
  // The widget's accessible is made on the first call, with the class's accessible type.
  AtkObject* object = gtk_widget_get_accessible(widget);
  atk_object_set_role(object, AtkRoleOf(role));
  atk_object_set_name(object, Utf8(name).c_str());
}

void ListLinksForReaders(wxWindow& window, std::function<std::vector<ReaderLink>()> links,
                         std::function<void(std::size_t)> open) {
  GtkWidget* widget = WidgetOf(window);
  if (!widget) return;
  // The widget owns the source. set_data_full deletes it when the widget is finalized or the key
  // is set again, so a second call replaces the links.
  g_object_set_data_full(G_OBJECT(widget), kLinksKey, new LinkSource{&window, std::move(links), std::move(open), {}},
                         [](gpointer source) { delete static_cast<LinkSource*>(source); });
}

void AnnounceLinkFocus(wxWindow& window, std::size_t link) {
  LinkSource* source = SourceOf(WidgetOf(window));
  if (!source) return;
  AtkObject* text = gtk_widget_get_accessible(WidgetOf(window));
  const gint own = ContainerBase()->get_n_children(text);
  // The link object is fetched through the text's ref_child at own children + link, which makes it
  // if no reader has asked yet. FOCUSED is then announced on the link, and
  // active-descendant-changed on the text.
  if (AtkObject* object = atk_object_ref_accessible_child(text, own + static_cast<gint>(link))) {
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
    g_signal_emit_by_name(text, "active-descendant-changed", object);
    g_object_unref(object);
  }
}

}  // namespace ui

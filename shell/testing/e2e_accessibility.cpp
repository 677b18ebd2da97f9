/*
 * Turns what the programs on the accessibility bus show into a flat list of Widget, and answers
 * questions about such a list. accessibilityBusAddress comes first, since the functions that talk
 * to the bus need the address it returns. accessibleWidgets then walks each program's object tree
 * with blocking D-Bus calls. The lookups after it work on that snapshot alone and send nothing, so
 * a changed screen needs a new list. doDefaultAction goes back to the bus, using the service and
 * path kept in the Widget.
 */
#include "shell/testing/e2e_accessibility.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include "runtime/text/blanks.h"

namespace quiln::testing::e2e {

namespace {

using text::trimBlanksBothEnds;

// QtDBus wants an application object; the test has none of its own.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "e2e";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

using Ref = std::pair<QString, QString>;  // bus name, object path

// Unpacks an array of (bus name, object path) structures. A failed call arrives as an invalid
// QVariant and gives an empty list.
std::vector<Ref> refsOf(const QVariant& v) {
  std::vector<Ref> refs;
  if (!v.canConvert<QDBusArgument>()) return refs;  // the object went away meanwhile
  // Const selects QDBusArgument's reading overloads; on a non-const one beginStructure would start
  // writing.
  const QDBusArgument arg = v.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    refs.emplace_back(service, path.path());
  }
  arg.endArray();
  return refs;
}

class Accessibility {
 public:
  explicit Accessibility(const QDBusConnection& bus) : bus_(bus) {}

  // Blocks for up to 10 seconds. An error, a timeout or a reply without arguments gives an invalid
  // QVariant, which converts to an empty string or false, so most callers need no check of their
  // own.
  QVariant call(const Ref& r, const char* interface, const char* method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(r.first, r.second, QString::fromLatin1(interface),
                                                    QString::fromLatin1(method));
    m.setArguments(args);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first();
  }

  // Appends r before its children, so out is in depth-first order, which textAfter and fieldAfter
  // rely on. Each object costs several round trips on the bus.
  void walk(const Ref& r, int depth, std::vector<Widget>& out) {
    // Bounds the recursion even if an object turns up among its own descendants.
    if (depth > 40) return;
    // What is not on the screen (closed menus, hidden windows) is left out with its children.
    const QVariant state = call(r, "org.a11y.atspi.Accessible", "GetState");
    if (!state.canConvert<QDBusArgument>()) return;  // the object went away meanwhile
    const QDBusArgument states = state.value<QDBusArgument>();
    // The states come as a bit set in 32-bit words. The three bits tested here, 12, 23 and 25, are
    // all below 32, so the first word is enough.
    std::vector<uint> words;
    states.beginArray();
    while (!states.atEnd()) {
      uint word = 0;
      states >> word;
      words.push_back(word);
    }
    states.endArray();
    constexpr uint kShowing = 1u << 25;
    // Depth 0 is the application object itself, which is walked whether or not it is marked as
    // showing; otherwise its whole tree could be lost.
    if (depth > 0 && (words.empty() || !(words[0] & kShowing))) return;
    constexpr uint kFocused = 1u << 12;
    Widget w;
    w.depth = depth;
    w.focused = !words.empty() && (words[0] & kFocused);
    constexpr uint kSelected = 1u << 23;
    w.selected = !words.empty() && (words[0] & kSelected);
    w.role = call(r, "org.a11y.atspi.Accessible", "GetRoleName").toString().toStdString();
    const QVariant name = call(r, "org.freedesktop.DBus.Properties", "Get",
                               {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    // Properties.Get wraps its value in a variant, hence the extra unwrapping. A failed call ends
    // as an empty name.
    w.name = name.value<QDBusVariant>().variant().toString().toStdString();
    const QVariant description = call(r, "org.freedesktop.DBus.Properties", "Get",
                                      {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description")});
    w.description = description.value<QDBusVariant>().variant().toString().toStdString();
    w.service = r.first.toStdString();
    w.path = r.second.toStdString();
    const QStringList interfaces = call(r, "org.a11y.atspi.Accessible", "GetInterfaces").toStringList();
    // Only objects with the Text interface are asked; the others keep an empty text. The range 0
    // to -1 means the whole text.
    if (interfaces.contains(QStringLiteral("org.a11y.atspi.Text")))
      w.text = call(r, "org.a11y.atspi.Text", "GetText", {0, -1}).toString().toStdString();
    out.push_back(w);
    const std::vector<Ref> children = refsOf(call(r, "org.a11y.atspi.Accessible", "GetChildren"));
    // The limit is per object, not for the whole walk: the 301st child makes n 301 and ends the
    // loop.
    size_t n = 0;
    for (const Ref& c : children) {
      if (++n > 300) break;
      walk(c, depth + 1, out);
    }
  }

 private:
  QDBusConnection bus_;
};

QDBusConnection connectTo(const std::string& address, const char* purpose) {
  // QtDBus keeps connections by name and returns the existing one for a known name, so repeated
  // polling reuses one connection per purpose and address.
  return QDBusConnection::connectToBus(QString::fromStdString(address),
                                       QString::fromStdString(std::string(purpose) + " " + address));
}

}  // namespace

std::string accessibilityBusAddress(const std::string& sessionBus, Seconds patience) {
  ensureApplication();
  QDBusConnection session = connectTo(sessionBus, "e2e-session");
  std::string address;
  // An error reply leaves address empty and leads to another try, which covers a launcher that has
  // not yet claimed its name on the session bus.
  waitUntil([&] {
    const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      address = reply.arguments().first().toString().toStdString();
    return !address.empty();
  }, patience);
  return address;
}

std::vector<Widget> accessibleWidgets(const std::string& busAddress) {
  std::vector<Widget> out;
  ensureApplication();
  QDBusConnection bus = connectTo(busAddress, "e2e-a11y");
  // To a polling caller this looks the same as a screen with nothing on it yet.
  if (!bus.isConnected()) return out;
  Accessibility a(bus);
  const Ref registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
  // The registry root's children are the applications; their trees follow one another in out, each
  // starting at depth 0.
  for (const Ref& app : refsOf(a.call(registry, "org.a11y.atspi.Accessible", "GetChildren"))) a.walk(app, 0, out);
  return out;
}

// Runs action 0 of the object. False also covers a call that failed, for instance because the
// object has gone since the list was read.
bool doDefaultAction(const std::string& busAddress, const Widget& button) {
  ensureApplication();
  Accessibility a(connectTo(busAddress, "e2e-a11y"));
  return a.call({QString::fromStdString(button.service), QString::fromStdString(button.path)},
                "org.a11y.atspi.Action", "DoAction", {0})
      .toBool();
}

bool showsText(const std::vector<Widget>& widgets, const std::string& text) {
  for (const Widget& w : widgets)
    if (trimBlanksBothEnds(w.text) == text || trimBlanksBothEnds(w.name) == text) return true;
  return false;
}

// With text widgets "7" and "Rice" in that order, asking for "7" gives "Rice", even if a label
// lies between them. An empty string means the next field is empty; nullopt means there was no
// match or no text widget after it.
std::optional<std::string> textAfter(const std::vector<Widget>& widgets, const std::string& text) {
  for (size_t i = 0; i < widgets.size(); ++i) {
    if (widgets[i].role != "text" || trimBlanksBothEnds(widgets[i].text) != text) continue;
    for (size_t j = i + 1; j < widgets.size(); ++j)
      if (widgets[j].role == "text") return trimBlanksBothEnds(widgets[j].text);
  }
  return std::nullopt;
}

// The name is compared with its outer blanks cut, the description exactly as it came.
std::optional<Widget> find(const std::vector<Widget>& widgets, const std::string& role, const std::string& label) {
  for (const Widget& w : widgets)
    if (w.role == role && (trimBlanksBothEnds(w.name) == label || w.description == label)) return w;
  return std::nullopt;
}

std::optional<Widget> fieldAfter(const std::vector<Widget>& widgets, const std::string& label) {
  for (size_t i = 0; i < widgets.size(); ++i) {
    // A caption is matched by its name, whereas textAfter matches by text.
    if (widgets[i].role != "label" || trimBlanksBothEnds(widgets[i].name) != label) continue;
    for (size_t j = i + 1; j < widgets.size(); ++j)
      if (widgets[j].role == "text") return widgets[j];
  }
  return std::nullopt;
}

// Several widgets can carry the focus state at once, windows included, so the search goes on past
// focused ones of another role or label.
bool focusOn(const std::vector<Widget>& widgets, const std::string& role, const std::string& label) {
  for (const Widget& w : widgets)
    if (w.focused && w.role == role && (trimBlanksBothEnds(w.name) == label || w.description == label)) return true;
  return false;
}

std::optional<Widget> focused(const std::vector<Widget>& widgets, const std::string& role) {
  for (const Widget& w : widgets)
    if (w.focused && w.role == role) return w;
  return std::nullopt;
}

// Indents by two spaces per depth: a focused text widget at depth 2, named Code and holding 7,
// prints as four spaces and then "text [Code] 7 (focus)".
std::string describe(const std::vector<Widget>& widgets) {
  std::string s;
  for (const Widget& w : widgets)
    s += std::string(size_t(w.depth) * 2, ' ') + w.role + " [" + w.name + "] " + w.text +
         (w.description.empty() ? "" : " {" + w.description + "}") + (w.focused ? " (focus)" : "") + (w.selected ? " (selected)" : "") +
         "\n";
  return s;
}

}  // namespace quiln::testing::e2e

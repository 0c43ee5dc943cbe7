/*
 * Talks to the X server over a connection of its own, through libX11 functions looked up at run
 * time. open must succeed before any other method is used, as they call through its table
 * unchecked. Window ids are read with tree and idsOf, on which the public lookups build. Events
 * serve only to wake waitFor, which then asks its condition again; their contents are thrown away.
 * Windows shown here belong to this object and go with it.
 */
#include "x11rootwindow.h"

#include <QDeadlineTimer>

#include <poll.h>

namespace {

// Xlib's own values, written out because its headers are not included.
constexpr long PropertyChangeMask = 1L << 22;
constexpr long SubstructureRedirectMask = 1L << 20;
constexpr long SubstructureNotifyMask = 1L << 19;
constexpr long StructureNotifyMask = 1L << 17;
constexpr int ConfigureNotify = 22;
constexpr int ClientMessage = 33;
// The requester of an activation that stands for a person's choice (a task bar, a pager).
constexpr long SourcePager = 2;

// Xlib's XClientMessageEvent, inside the room of an XEvent (24 longs).
struct ClientMessageEvent
{
    // Xlib reads these fields by their offset, so order and types must match its declaration: Bool
    // is an int, window ids and atoms are unsigned longs.
    int type;
    unsigned long serial;
    int sendEvent;
    void *display;
    unsigned long window;
    unsigned long messageType;
    int format;
    // Longs even for format 32, also where a long has 64 bits.
    long data[5];
};
// Xlib's XConfigureEvent.
struct ConfigureEvent
{
    int type;
    unsigned long serial;
    int sendEvent;
    void *display;
    unsigned long event;
    unsigned long window;
    int x;
    int y;
    int width;
    int height;
    int borderWidth;
    unsigned long above;
    int overrideRedirect;
};
// XNextEvent writes a whole XEvent whatever its type, so the room must cover the largest, not just
// the two kinds built here.
union Event
{
    ClientMessageEvent message;
    ConfigureEvent configure;
    long room[24];
};

// A window asked about may be gone by the time the X server answers: the request fails, where
// Xlib's own handler would end the test.
int ignoreError(void *, void *)
{
    // Xlib ignores the value; returning at all is what lets the test go on.
    return 0;
}

} // namespace

// The entry points of libX11 besides the connection's.
struct X11RootWindow::Api
{
    // Each pointer stays null until open has found its function, and open refuses to go on if one
    // is missing.
    unsigned long (*rootWindow)(void *) = nullptr;
    unsigned long (*internAtom)(void *, const char *, int) = nullptr;
    int (*selectInput)(void *, unsigned long, long) = nullptr;
    int (*getWindowProperty)(void *, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long *,
                             int *, unsigned long *, unsigned long *, unsigned char **) = nullptr;
    int (*free)(void *) = nullptr;
    int (*pending)(void *) = nullptr;
    int (*nextEvent)(void *, void *) = nullptr;
    int (*connectionNumber)(void *) = nullptr;
    int (*flush)(void *) = nullptr;
    unsigned long (*createSimpleWindow)(void *, unsigned long, int, int, unsigned int, unsigned int, unsigned int,
                                        unsigned long, unsigned long) = nullptr;
    int (*mapWindow)(void *, unsigned long) = nullptr;
    int (*destroyWindow)(void *, unsigned long) = nullptr;
    int (*sendEvent)(void *, unsigned long, int, long, void *) = nullptr;
    int (*queryTree)(void *, unsigned long, unsigned long *, unsigned long *, unsigned long **, unsigned int *) =
        nullptr;
    void *(*setErrorHandler)(int (*)(void *, void *)) = nullptr;
    int (*translateCoordinates)(void *, unsigned long, unsigned long, int, int, int *, int *, unsigned long *) =
        nullptr;
};

X11RootWindow::X11RootWindow() = default;

X11RootWindow::~X11RootWindow()
{
    // After an open that failed early there is no table or no connection, and so no window to
    // destroy.
    if (!m_api || !m_x.display())
        return;
    for (unsigned long window : qAsConst(m_windows))
        m_api->destroyWindow(m_x.display(), window);
    // The destroy requests may still wait in Xlib's buffer.
    m_x.sync();
}

bool X11RootWindow::open(QString *reason)
{
    if (!m_x.load(reason))
        return false;
    m_api = std::make_unique<Api>();
    // Each lookup takes its type from the field it fills, so a signature is written down only
    // once, in Api.
    m_api->rootWindow = m_x.x11<decltype(m_api->rootWindow)>("XDefaultRootWindow");
    m_api->internAtom = m_x.x11<decltype(m_api->internAtom)>("XInternAtom");
    m_api->selectInput = m_x.x11<decltype(m_api->selectInput)>("XSelectInput");
    m_api->getWindowProperty = m_x.x11<decltype(m_api->getWindowProperty)>("XGetWindowProperty");
    m_api->free = m_x.x11<decltype(m_api->free)>("XFree");
    m_api->pending = m_x.x11<decltype(m_api->pending)>("XPending");
    m_api->nextEvent = m_x.x11<decltype(m_api->nextEvent)>("XNextEvent");
    m_api->connectionNumber = m_x.x11<decltype(m_api->connectionNumber)>("XConnectionNumber");
    m_api->flush = m_x.x11<decltype(m_api->flush)>("XFlush");
    m_api->createSimpleWindow = m_x.x11<decltype(m_api->createSimpleWindow)>("XCreateSimpleWindow");
    m_api->mapWindow = m_x.x11<decltype(m_api->mapWindow)>("XMapWindow");
    m_api->destroyWindow = m_x.x11<decltype(m_api->destroyWindow)>("XDestroyWindow");
    m_api->sendEvent = m_x.x11<decltype(m_api->sendEvent)>("XSendEvent");
    m_api->queryTree = m_x.x11<decltype(m_api->queryTree)>("XQueryTree");
    m_api->setErrorHandler = m_x.x11<decltype(m_api->setErrorHandler)>("XSetErrorHandler");
    m_api->translateCoordinates = m_x.x11<decltype(m_api->translateCoordinates)>("XTranslateCoordinates");
    if (!m_api->rootWindow || !m_api->internAtom || !m_api->selectInput || !m_api->getWindowProperty || !m_api->free
        || !m_api->pending || !m_api->nextEvent || !m_api->connectionNumber || !m_api->flush
        || !m_api->createSimpleWindow || !m_api->mapWindow || !m_api->destroyWindow || !m_api->sendEvent
        || !m_api->queryTree || !m_api->setErrorHandler || !m_api->translateCoordinates) {
        *reason = QStringLiteral("X11 entry points missing");
        return false;
    }
    // Connecting comes after the check, so missing functions leave no connection behind.
    if (!m_x.connect(reason))
        return false;
    // Set before the first request that can fail. Xlib has one handler for the whole process, not
    // one per connection; failures then show only in what the calls return.
    m_api->setErrorHandler(ignoreError);
    m_root = m_api->rootWindow(m_x.display());
    // Property changes on the root window now arrive as events, which is what ends the sleep in
    // waitFor.
    m_api->selectInput(m_x.display(), m_root, PropertyChangeMask);
    m_x.sync();
    return true;
}

unsigned long X11RootWindow::atom(const char *name)
{
    // The 0 has the server create an unknown name, so asking for a property nobody has set gives
    // an empty list instead of an invalid atom.
    return m_api->internAtom(m_x.display(), name, 0);
}

QList<unsigned long> X11RootWindow::ids(const char *property, const char *type)
{
    return idsOf(m_root, property, type);
}

QList<unsigned long> X11RootWindow::stacking()
{
    unsigned long parent = 0;
    QList<unsigned long> children;
    // The X server lists children from the bottom up, so the last id is the topmost window.
    tree(m_root, &parent, &children);
    return children;
}

unsigned long X11RootWindow::topLevelOf(unsigned long window)
{
    unsigned long parent = 0;
    QList<unsigned long> children;
    // A window manager may put a window inside a frame, so this climbs until the parent is the
    // root: for window 7 in frame 5 on the root it returns 5, for an unframed window the window
    // itself. A window that is gone, or the root itself, gives 0.
    while (window != 0 && tree(window, &parent, &children)) {
        if (parent == m_root)
            return window;
        window = parent;
    }
    return 0;
}

QPoint X11RootWindow::origin(unsigned long window)
{
    int x = 0;
    int y = 0;
    unsigned long child = 0;
    // Translates the window's own corner 0,0 into root coordinates, which counts in any frame
    // around it. If the request fails, the result stays 0,0.
    m_api->translateCoordinates(m_x.display(), window, m_root, 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

unsigned long X11RootWindow::transientFor(unsigned long window)
{
    const QList<unsigned long> named = idsOf(window, "WM_TRANSIENT_FOR", "WINDOW");
    return named.isEmpty() ? 0 : named.first();
}

bool X11RootWindow::tree(unsigned long window, unsigned long *parent, QList<unsigned long> *children)
{
    unsigned long root = 0;
    unsigned long *items = nullptr;
    unsigned int count = 0;
    // Cleared first, so a failed request leaves no values from an earlier call, such as the
    // previous round in topLevelOf.
    children->clear();
    *parent = 0;
    if (m_api->queryTree(m_x.display(), window, &root, parent, &items, &count) == 0)
        return false;
    for (unsigned int i = 0; i < count; ++i)
        children->append(items[i]);
    // Without children Xlib hands back a null list; otherwise the caller must free it.
    if (items)
        m_api->free(items);
    return true;
}

QList<unsigned long> X11RootWindow::idsOf(unsigned long window, const char *property, const char *type)
{
    QList<unsigned long> found;
    const unsigned long wanted = atom(type);
    unsigned long actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // Reads from the start, at most 4096 items of 32 bits, and leaves the property in place. An
    // unset property succeeds with null data, hence the second check.
    if (m_api->getWindowProperty(m_x.display(), window, atom(property), 0, 4096, 0, wanted, &actualType, &format,
                                 &count, &after, &data)
            != 0
        || !data)
        return found;
    // Xlib hands 32-bit items as longs.
    if (actualType == wanted && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            found.append(items[i]);
    }
    // Freed also when type or format did not match and nothing was taken.
    m_api->free(data);
    return found;
}

bool X11RootWindow::waitFor(const std::function<bool()> &condition, int milliseconds, int ended)
{
    // The condition is asked at least once, even with no time left. -1 waits without limit, since
    // the remaining time is then -1 as well, which poll takes the same way.
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        if (condition())
            return true;
        // A look at a property may have read change events along with its answer.
        if (m_api->pending(m_x.display()) > 0) {
            // Such events already sit in Xlib's queue, where poll on the socket would not see them
            // and would sleep on. The condition is asked again before any sleep.
            takeEvents();
            continue;
        }
        // ended is a descriptor that calls the wait off once it becomes readable or closes; a
        // negative one is left out of the poll by the count of 1.
        pollfd waiting[2] = {{m_api->connectionNumber(m_x.display()), POLLIN, 0}, {ended, POLLIN, 0}};
        const int left = int(deadline.remainingTime());
        if (left == 0 || ::poll(waiting, ended >= 0 ? 2 : 1, left) <= 0 || (ended >= 0 && waiting[1].revents != 0))
            return false;
        takeEvents();
    }
}

unsigned long X11RootWindow::showWindow(int x, int y, int width, int height)
{
    // A border of one pixel and a white background. The position is a request that a window
    // manager may change.
    const unsigned long window = m_api->createSimpleWindow(m_x.display(), m_root, x, y, unsigned(width),
                                                           unsigned(height), 1, 0, 0xffffff);
    if (window == 0)
        return 0;
    m_windows.append(window);
    m_api->mapWindow(m_x.display(), window);
    // Sends the requests without waiting for an answer, so the window may not be visible yet on
    // return.
    m_api->flush(m_x.display());
    return window;
}

void X11RootWindow::requestActivation(unsigned long window)
{
    Event event{};
    event.message.type = ClientMessage;
    event.message.window = window;
    event.message.messageType = atom("_NET_ACTIVE_WINDOW");
    event.message.format = 32;
    event.message.data[0] = SourcePager;
    // The message goes to the root window with these two masks because a window manager listens
    // there with them. It decides whether to follow, and nothing here waits for that.
    m_api->sendEvent(m_x.display(), m_root, 0, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    m_api->flush(m_x.display());
}

void X11RootWindow::tellConfigured(unsigned long window, const QRect &geometry)
{
    // Zeroed, so the fields not set below are sent as 0.
    Event event{};
    event.configure.type = ConfigureNotify;
    event.configure.event = window;
    event.configure.window = window;
    event.configure.x = geometry.x();
    event.configure.y = geometry.y();
    event.configure.width = geometry.width();
    event.configure.height = geometry.height();
    // Only tells the window's client this geometry; the window itself is neither moved nor
    // resized.
    m_api->sendEvent(m_x.display(), window, 0, StructureNotifyMask, &event);
    m_api->flush(m_x.display());
}

void X11RootWindow::takeEvents()
{
    Event event{};
    // XNextEvent blocks on an empty queue, so the count is asked before each call.
    while (m_api->pending(m_x.display()) > 0)
        m_api->nextEvent(m_x.display(), &event);
}

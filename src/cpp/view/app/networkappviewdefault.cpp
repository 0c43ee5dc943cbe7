/*
 * Turns the records a server sends for one program into windows, and sends what the windows answer
 * back as records. renderModel picks a handler by group letter and command; the handler builds a
 * widget, which processAddWidget files under its number, or passes the record to the window
 * already filed there. The layout manager reads m_windows and m_dialogNumbers through pointers, so
 * a new window must be filed before its signal goes out. A show command then brings up dialogs and
 * arrangement. Later changes to the arrangement start a timer, and saveWLayout sends them as one
 * group.
 */
#include "view/app/networkappviewdefault.h"

#include "engine/apptabwindow.h"
#include "engine/dynamiczwstyle.h"
#include "engine/layoutmanager.h"
#include "engine/networkapp.h"
#include "model/iconcontainer.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqflist.h"
#include "records/zwqwlayout.h"
#include "service/network/networkpackagegroupe.h"
#include "service/velteditor/editorverwalter.h"
#include "utilitys/krsglobals.h"
#include "view/editors/editor.h"
#include "view/elements/gelement.h"
#include "view/elements/gregler.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/lists/multicoltreeview.h"
#include "view/lists/tableview.h"
#include "view/lists/toolbar.h"
#include "view/lists/treeview.h"
#include "view/lists/windowmenu.h"
#include "view/viewers/fileviewermanager.h"
#include "view/viewers/iconedit.h"
#include "view/viewers/pdfframewidget.h"
#include "view/viewers/printframewidget.h"
#include "view/viewers/printpreviewwindow.h"
#include "view/viewers/webviewwidget.h"
#include "view/windows/abstractwindowbase.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/focusmanager.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/smartwindowstack.h"
#include "view/windows/windowinterface.h"
#include "view/windows/zwqeevent.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Where the records that carry a window part keep its window number and window function.
constexpr int WwinWindow = 48;
// Counted from the start of the record, as are the flags and the source type, so these fit only
// records whose window part begins at 48. Other records hold that part elsewhere but keep the
// distance of 5 between number and function: f/5 has them at 344 and 349, f/8 at 10160 and 10165.
constexpr int WwinFunction = 53;
constexpr int WwinFlags = 56;
constexpr int WwinSourceType = 52;
// Unlike the offsets above, this one and WwinTitle count from the start of the window part. For a
// record with its window part at 48 the buttons therefore begin at byte 728.
constexpr int WwinButtons = 680;
constexpr int WwinTitle = 72;
constexpr int AppTitleWidth = 128;
// A bit of the byte at WwinFlags. With it renderWindow builds an AppTabWindow, without it a
// FrameWidget.
constexpr quint8 FlagProgramTab = 0x10;


// The offset is tied to the record type, so group and command must be settled before it is used:
// the window number stands at 8 in d/2, at 20 in f/4 and at 344 in f/5.
quint32 u32(const ZWQobject &record, int offset)
{
    return record.value<quint32>(offset);
}

quint8 byteAt(const ZWQobject &record, int offset)
{
    return record.value<quint8>(offset);
}

// Takes 64 bits so that an unsigned 32-bit window number keeps its value in the text: 4294967295
// is printed as such and not as -1.
QString number(qint64 value)
{
    return QString::number(value);
}

// The second argument is the offset at which the window part begins, not the title's own offset.
// For f/8 it is 10160, so the text is read from byte 10232.
QString titleAt(const ZWQobject &record, int wwin)
{
    return krsGlobals::readTextField(record.getPackage() + wwin + WwinTitle, AppTitleWidth);
}

// A record shorter than its type is cut at its length before a window reads it.
void endAtLength(ZWQobject &record)
{
    // Zeroes the first byte after the record's own length, in the record itself. With a type of
    // 100 bytes and a length of 60, byte 60 becomes zero. A length equal to the type's size is
    // left alone, since that index would already lie past the end.
    const quint32 length = record.lenc();
    if (length < quint32(record.recordSize()))
        record.getPackage()[length] = '\0';
}

// Commands of group g that find their window through parevnr() and need no treatment of their own
// in renderGraphics. A number added here is delivered by the default branch there; a command that
// keeps its window number at another offset needs a separate case instead.
bool isElementRecord(quint8 number)
{
    switch (number) {
    case 2: case 4: case 5: case 6: case 8: case 10: case 11: case 13: case 14: case 15: case 17: case 19:
    case 21: case 22: case 23: case 26: case 27:
        return true;
    default:
        return false;
    }
}

// The log text of an arrangement record (w/2).
QString arrangementText(const ZWQobject &record)
{
    // Builds text only and changes nothing. Operation 0 with layout 2, child type 1, child 17 and
    // factor 0.5 gives "ADD Window (17) TO Layout (2) with factor (0.5)". An operation or child
    // type without a case gives an empty text under operation 0.
    const quint8 operation = byteAt(record, 8);
    const QString layout = number(byteAt(record, 9));
    const quint8 layoutType = byteAt(record, 10);
    const quint8 childType = byteAt(record, 11);
    const QString child = number(u32(record, 12));
    const QString factor = QString::number(record.value<double>(16), 'g', 6);
    switch (operation) {
    case 0:
        switch (childType) {
        case 1:
            return QStringLiteral("ADD Window (") + child + QStringLiteral(") TO Layout (") + layout
                   + QStringLiteral(") with factor (") + factor + QLatin1Char(')');
        case 2:
            return QStringLiteral("ADD Layout (") + child + QStringLiteral(") TO Layout (") + layout
                   + QStringLiteral(") with factor (") + factor + QLatin1Char(')');
        case 3:
            return QStringLiteral("REMOVE Window (") + child + QStringLiteral(") FROM Layout (") + layout
                   + QStringLiteral(") ");
        case 4:
            return QStringLiteral("REMOVE Layout (") + child + QStringLiteral(") FROM Layout (") + layout
                   + QStringLiteral(") (DISABLE)");
        default:
            return QString();
        }
    case 1: {
        static const char *const created[] = {"CREATE Unbekanntes Layout ", "CREATE HorLayout ", "CREATE VerLayout ",
                                              "CREATE Tablayout "};
        // The test keeps the type byte inside the table of four entries. A type of 4 or more
        // leaves out the words, and the line then begins with the layout number in brackets.
        QString text = layoutType < 4 ? QLatin1String(created[layoutType]) : QString();
        text += QLatin1Char('(') + layout + QStringLiteral(") ");
        if (childType == 1)
            text += QStringLiteral("ADD Window (") + child + QStringLiteral(") TO Layout (") + layout + QStringLiteral(") ");
        else if (childType == 2)
            text += QStringLiteral("ADD Layout (") + child + QStringLiteral(") TO Layout (") + layout + QStringLiteral(") ");
        else if (childType == 5)
            text += QStringLiteral("ADD Frame TO Layout (") + layout + QStringLiteral(") ");
        return text + QStringLiteral("with factor (") + factor + QLatin1Char(')');
    }
    case 2:
        return QStringLiteral("REMOVE All Layouts");
    case 3:
        return QStringLiteral("LayoutInstruction End");
    default:
        return QString();
    }
}

// The view's column of header and window area. It keeps the view at least as large as its
// windows need, and never smaller than the program's window record allows.
class ViewLayout : public QVBoxLayout
{
public:
    explicit ViewLayout(NetworkAppViewBase *view) : QVBoxLayout(view), m_view(view) {}

    // Takes the larger value in each direction separately: contents that need 300 x 200 and a
    // server minimum of 400 x 150 give 400 x 200. The SetMinimumSize constraint set in the view's
    // constructor makes Qt apply the result to the view.
    QSize minimumSize() const override
    {
        return QVBoxLayout::minimumSize().expandedTo(m_view->serverMinimumSize());
    }

private:
    // Not owned. The view is the layout's parent and so outlives its use here.
    NetworkAppViewBase *m_view;
};

} // namespace

NetworkAppViewDefault::NetworkAppViewDefault(NetworkApp *app, const ZWQobject *windowRecord, QWidget *parent)
    : NetworkAppViewBase(app, windowRecord, parent)
{
    // Without a window record the view ends here with no layout, focus manager, window area or
    // save timer. The methods further down test those pointers for this reason, and a new method
    // that uses them has to do the same.
    if (!windowRecord)
        return;
    auto *layout = new ViewLayout(this); // owned by the view
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMainLayout(layout);
    layout->addWidget(header());
    connect(header(), &InteractiveWindowHeader::sendEvent, this, &NetworkAppViewDefault::processEvent);

    m_focusManager = new FocusManager(context(), this); // child of the view
    m_focusManager->setObjectName(QStringLiteral("Hauptfenster-Manager App ") + QString::number(appId()));
    // As an event filter the manager sees the view's events before the view does, so what it
    // consumes never arrives in keyPressEvent.
    installEventFilter(m_focusManager);
    // With key handling off the manager turns the view's key presses into records for the server.
    connect(m_focusManager, &FocusManager::sendEvent, this, &NetworkAppViewDefault::processEvent);
    if (FocusManager *headerManager = header()->focusManager()) {
        headerManager->setObjectName(QStringLiteral("HauptHeader-Manager App ") + QString::number(appId()));
        headerManager->setChildManager(m_focusManager);
    }

    m_scrollArea = new QScrollArea(this); // child of the view
    if (context() && context()->getStyle())
        m_scrollArea->setStyle(context()->getStyle());
    // Starts from the view's own palette, which setPalette then changes in place. Without a
    // context the area simply keeps the view's colours.
    QPalette areaPalette = palette();
    if (context())
        context()->getColorModel().setPalette(0, areaPalette);
    m_scrollArea->setPalette(areaPalette);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setContentsMargins(0, 0, 0, 0);
    // Lets the scroll area stretch the layout manager over the free room. Without it the manager
    // would keep its own size and leave an empty margin in a large view.
    m_scrollArea->setWidgetResizable(true);

    // The manager gets the addresses of the two containers, not copies, and so sees each change at
    // once. A number must be in m_windows before notifyWidgetAdded goes out and gone from it
    // before notifyWidgetDeleted does.
    m_layoutManager = new LayoutManager(appId(), &m_windows, &m_dialogNumbers, context(), this); // the scroll area's
    connect(this, &NetworkAppViewDefault::showAllWidgetsInLayoutManger, m_layoutManager, &LayoutManager::showAllWidgets);
    connect(this, &NetworkAppViewDefault::notifyWidgetAdded, m_layoutManager, &LayoutManager::processWidgetAdded);
    connect(this, &NetworkAppViewDefault::notifyWidgetDeleted, m_layoutManager, &LayoutManager::processWidgetRemoved);
    connect(this, &NetworkAppViewDefault::notifyWidgetReplaced, m_layoutManager,
            &LayoutManager::processWidgetReplaced);
    connect(this, &NetworkAppViewDefault::instructCreateLayout, m_layoutManager, &LayoutManager::processCreateLayout);
    connect(this, &NetworkAppViewDefault::instructUpdateLayout, m_layoutManager, &LayoutManager::processUpdateLayout);
    connect(this, &NetworkAppViewDefault::instructDeleteLayout, m_layoutManager, &LayoutManager::processDeleteLayout);
    connect(this, &NetworkAppViewDefault::instructHideWidgetFromLayout, m_layoutManager,
            &LayoutManager::processHideWidgetFromLayout);
    // The empty qOverload picks the version without arguments; the one that takes a bool serves
    // the editors' painting signal in renderForms.
    connect(m_layoutManager, &LayoutManager::showAllDone, this,
            qOverload<>(&NetworkAppViewDefault::processEnabledUpdates));
    connect(m_layoutManager, &LayoutManager::sendEvent, this, &NetworkAppViewDefault::processEvent);
    if (this->app())
        connect(m_layoutManager, &LayoutManager::showIssue, this->app(),
                qOverload<const InteractionModel &>(&NetworkApp::processShowIssue));
    connect(m_layoutManager, &LayoutManager::notifyStructureChanged, this,
            &NetworkAppViewDefault::processSaveLayoutStructure);
    connect(m_layoutManager, &LayoutManager::addTabHost, m_focusManager, &FocusManager::addTabHost);
    connect(m_layoutManager, &LayoutManager::removeTabHost, m_focusManager, &FocusManager::removeTabHost);
    connect(m_layoutManager, &LayoutManager::notifyEnsureVisible, this,
            &NetworkAppViewDefault::processEnsureVisibleContent);

    m_scrollArea->setWidget(m_layoutManager);
    for (QScrollBar *bar : {m_scrollArea->horizontalScrollBar(), m_scrollArea->verticalScrollBar()}) {
        // Queued, because a range changes in the middle of a layout pass. Scrolling right there
        // would work with positions that are still moving; queued, it runs when the event loop is
        // reached again.
        connect(bar, &QScrollBar::rangeChanged, this, &NetworkAppViewDefault::bringImportantWindowIntoSight,
                Qt::QueuedConnection);
        // Once the person scrolls, the area stays where the person put it.
        connect(bar, &QScrollBar::actionTriggered, this, &NetworkAppViewDefault::forgetImportantWindow);
    }
    // The window area's minimum changes reach its scroll area as layout requests.
    m_scrollArea->viewport()->installEventFilter(this);
    // The stretch factor gives the window area all the height the header leaves over.
    layout->addWidget(m_scrollArea, 1);
    m_scrollArea->show();
    m_layoutManager->show();
    setMouseTracking(true);
    m_layoutManager->setMouseTracking(true);
    m_scrollArea->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    updateFrameMargins();
    // An explicit hide keeps the view from appearing together with its parent. It stays hidden
    // until something shows it; processShowMainView only reports that it is ready.
    hide();

    // Single shot and restarted by each change, so the interval measures quiet time since the last
    // change, not time between two saves. setLayoutSaveInterval can alter the 5000 ms.
    m_saveTimer = new QTimer(this); // child of the view
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(5000);
    connect(m_saveTimer, &QTimer::timeout, this, &NetworkAppViewDefault::saveWLayout);
}

// Child widgets are deleted by Qt's own destructor, which runs after the view's members are gone.
// A watch still connected then would run its lambda on a destroyed m_windowWatches, so all of them
// are cut here first.
NetworkAppViewDefault::~NetworkAppViewDefault()
{
    // Windows that die with the view's children must not reach a view that is gone.
    for (const QMetaObject::Connection &watch : qAsConst(m_windowWatches))
        disconnect(watch);
    m_windowWatches.clear();
    // The editor manager reads the window map, which goes before the windows themselves.
    delete m_editors;
    m_editors = nullptr;
}

void NetworkAppViewDefault::install()
{
    // The lambda captures nothing and only builds the view. The registration has to happen before
    // the first view is wanted from NetworkApp.
    NetworkApp::setViewFactory([](NetworkApp *app, ZWQobject *windowRecord, QWidget *parent) -> NetworkAppViewBase * {
        return new NetworkAppViewDefault(app, windowRecord, parent); // owned by the instance
    });
}

// Gives an empty text when there is no context, so an error built from it can be empty as well. In
// this code 217 goes with a missing record or a command without a branch, 218 with an unknown
// group letter.
QString NetworkAppViewDefault::kindText(int number) const
{
    return context() ? context()->tr(number) : QString();
}

// Prepares the header from the view's window record and takes title, icon and visibility from what
// the header then reports. Does nothing without a record or a header.
void NetworkAppViewDefault::setupHeader(ZWQobject *windowRecord)
{
    InteractiveWindowHeader *bar = header();
    if (!windowRecord || !bar)
        return;
    // The window part begins at byte 48, and the button data lies 680 bytes into it, at byte 728
    // of the record.
    const char *wwin = windowRecord->getPackage() + WwinWindow;
    bar->setWindowRecord(wwin, wwin + WwinButtons);
    // Every program view offers the window menu (minimise, maximise, close, screenshot, help).
    bar->setOwnButtonVisible(true);
    bar->buildWindowMenu(true);
    // Title, tab name and flags are asked of the header and not read from the record here, so
    // setWindowRecord has to come before them.
    setTitle(bar->titelText());
    const QString iconName = bar->tabName(QString());
    // A record without an icon name gets the icon "krs". A named icon is set when the container
    // has it; otherwise it is requested and the window icon stays as it is for now.
    if (IconContainer *icons = context() ? context()->getIconContainer() : nullptr) {
        if (iconName.isEmpty())
            setWindowIcon(icons->icon(QStringLiteral("krs")));
        const QString appName = context()->getAppName(appId());
        if (!iconName.isEmpty()) {
            if (icons->hasIcon(iconName))
                setWindowIcon(icons->iconWithContext(iconName, appName));
            else
                icons->requestIcon(iconName, appName);
        }
    }
    // Two separate bits decide: 0x02 for an embedded view, 0x01 for one that stands alone. Flags
    // of 1 therefore show the header on a separate window and hide it when the view is embedded.
    const int flags = bar->headerFlags();
    bar->setVisible(isEmbedded() ? (flags & 0x02) : (flags & 0x01));
    // Unique, so that a second call of this method does not connect twice. With two connections
    // one press of button 101 would maximise the view and restore it again at once.
    connect(bar, &InteractiveWindowHeader::notifyHeaderButtonTriggered, this,
            &NetworkAppViewDefault::processMainHeaderButtonTriggered, Qt::UniqueConnection);
}

// ---- routing ---------------------------------------------------------------------------------

bool NetworkAppViewDefault::renderModel(std::unique_ptr<ZWQobject> record, QString &errMessage)
{
    // Takes ownership of the record. Most handlers get a reference, and the record is freed when
    // this method returns; group w gets the owning pointer so that a layout record can be kept
    // longer. True means handled, false leaves the reason in errMessage.
    if (!record) {
        errMessage = kindText(217);
        return false;
    }
    disableUpdatesFor(*record);
    switch (record->cmgr()) {
    case 'b':
        if (record->cmd() == 5) {
            // Number 0 names the view itself, whose size is then set by processWindowSize. Another
            // number passes the size on to that window.
            const quint32 window = u32(*record, 8);
            if (window == 0)
                return processWindowSize(*record, errMessage);
            return deliver(window, *record, QStringLiteral("Window"),
                           QStringLiteral("BCBWSIZE  laynr = ") + number(byteAt(*record, 12)), errMessage);
        }
        break;
    case 'd':
        if (record->cmd() == 2) {
            // The managers for files and editors are asked first and exist only once a viewer or
            // an editor was wanted. The cut at the record's length comes after both have declined,
            // because it writes into the record, and only when a window is there to read it.
            if (m_fileViewers && m_fileViewers->processPackage(record.get(), errMessage))
                return true;
            if (m_editors && m_editors->processServerData(record.get(), errMessage))
                return true;
            if (m_windows.contains(u32(*record, 8)))
                endAtLength(*record);
            return deliver(u32(*record, 8), *record, QStringLiteral("Window "), QStringLiteral("bcdfile"), errMessage);
        }
        break;
    case 'f':
        return renderForms(record, errMessage);
    case 'g':
        return renderGraphics(*record, errMessage);
    case 's':
        return renderServerData(*record, errMessage);
    case 'w':
        return renderArrangement(record, errMessage);
    default:
        errMessage = kindText(218);
        return false;
    }
    errMessage = kindText(217);
    return false;
}

// Looks the number up and passes the record to the window found. An unknown number and a window
// without WidgetDataInterface end the same way, with the error text built from kind and detail,
// because the cast gives null for both. The caller keeps the record, and the result is the
// window's own verdict.
bool NetworkAppViewDefault::deliver(uint window, ZWQobject &record, const QString &kind, const QString &detail,
                                    QString &errMessage)
{
    QWidget *widget = m_windows.value(window, nullptr);
    if (auto *data = dynamic_cast<WidgetDataInterface *>(widget))
        return data->processIncomingData(&record, errMessage);
    errMessage = context() ? context()->msgNoMainWindow(kind, window, detail) : detail;
    return false;
}

bool NetworkAppViewDefault::refuseMissingClass(const char *className, uint window, QString &errMessage) const
{
    errMessage = QStringLiteral("Window (evnr = ") + number(window) + QStringLiteral(") ")
                 + QStringLiteral("kann nicht erstellt werden: ") + QLatin1String(className)
                 + QStringLiteral(" gibt es in diesem Client noch nicht.");
    return false;
}

// Most commands here follow one pattern: the function byte of the window part says whether to
// create (1, in some cases also 6) or to pass the record to the window already filed. New widgets
// are made without a parent; processAddContentWidget wraps them and so gives them an owner.
bool NetworkAppViewDefault::renderForms(std::unique_ptr<ZWQobject> &owned, QString &errMessage)
{
    ZWQobject &record = *owned;
    switch (record.cmd()) {
    case 4: {
        // The cut is made before the first field is read, since the menu and toolbar constructors
        // below get the record as well as the windows that deliver reaches.
        endAtLength(record);
        const quint8 function = byteAt(record, 8);
        const quint8 type = byteAt(record, 9);
        const quint32 window = u32(record, 20);
        if (type == 1) {
            if (function == 1) {
                auto *menu = new WindowMenu(window, appId(), &record, context(), nullptr, true); // owned by the view
                processAddWidget(menu);
                // Must follow processAddWidget, which pushes a dialog onto the window stack. This
                // call takes the hidden menu off again and ties its place on the stack to its
                // popping up and closing.
                stackWhileShown(menu);
                m_dialogOpen = true;
                processEnabledUpdates();
                return true;
            }
            return deliver(window, record, QStringLiteral("Menu "),
                           QStringLiteral("FMENU  fkt = ") + number(function) + QStringLiteral(" typ=") + number(type),
                           errMessage);
        }
        if (type == 2) {
            if (function == 1) {
                auto *toolbar = new ToolBar(window, appId(), &record, context(), nullptr, true); // owned by its window
                processAddContentWidget(toolbar, &record);
                return true;
            }
            return deliver(window, record, QStringLiteral(" Toolbar "),
                           QStringLiteral("FMENU fkt = ") + number(function) + QStringLiteral(" typ=") + number(type),
                           errMessage);
        }
        errMessage = QStringLiteral("Unbekannter typ BCFMENU (typ = ") + number(type) + QStringLiteral(") mit evnr ")
                     + number(window);
        return false;
    }
    case 5: {
        const quint8 function = byteAt(record, 349);
        // The window part of this record starts at 344, so its function byte is at 349. Function 1
        // or 6 makes a tree; with another value the record must find window 344's number already
        // filed.
        if (function == 1 || function == 6) {
            auto *tree = new TreeView(u32(record, 344), appId(), &record, context(), nullptr, 1); // owned by its window
            processAddContentWidget(tree, &record);
            return true;
        }
        return deliver(u32(record, 344), record, QStringLiteral("Window "),
                       QStringLiteral("FTREE  bc_wwin.fkt = ") + number(function), errMessage);
    }
    case 6: {
        const quint8 function = byteAt(record, 1053);
        if (function == 1 || function == 6) {
            // Owned by its window.
            auto *web = new WebViewWidget(u32(record, 1048), appId(), &record, context(), nullptr, true);
            processAddContentWidget(web, &record);
            return true;
        }
        return deliver(u32(record, 1048), record, QStringLiteral("Webview "),
                       QStringLiteral("FWEBV  bc_wwin.fkt = ") + number(function) + QStringLiteral(" typ=")
                           + number(byteAt(record, 8)),
                       errMessage);
    }
    case 8: {
        const quint32 window = u32(record, 10160);
        const quint8 function = byteAt(record, 10165);
        if (function == 1 || function == 6) {
            // Bit 0x04 of byte 11 chooses the kind of list: set, it becomes a MultiColTreeView,
            // else a TableView.
            if (byteAt(record, 11) & 0x04) {
                auto *folding = new MultiColTreeView(window, appId(), &record, context(), nullptr, 1); // owned by its window
                processAddContentWidget(folding, &record);
                return true;
            }
            // TableView takes the specific record class. A record that arrives as another class is
            // refused with a message instead of being passed on as a null pointer.
            const auto *list = dynamic_cast<const ZWQbcflist *>(&record);
            if (!list) {
                errMessage = QStringLiteral("FLIST: kein Listensatz");
                return false;
            }
            auto *table = new TableView(window, appId(), list, context(), nullptr, 1); // owned by its window
            processAddContentWidget(table, &record);
            return true;
        }
        QString detail = QStringLiteral("FLIST  bc_wwin.fkt = ") + number(function);
        const QString title = titleAt(record, 10160);
        if (!title.isEmpty())
            detail += QStringLiteral(" titel=") + title;
        return deliver(window, record, QStringLiteral("Window "), detail, errMessage);
    }
    case 9:
        return deliver(u32(record, 8), record, QStringLiteral("flist"),
                       QStringLiteral("FLISTFKT  fkt = ") + number(byteAt(record, 12)) + QStringLiteral(" fkte=")
                           + number(byteAt(record, 13)),
                       errMessage);
    case 10:
        // A command to the view counts as handled whatever bits it carries, so no error is
        // reported from here.
        processCommand(record);
        return true;
    case 11: {
        const quint8 function = byteAt(record, 957);
        if (function == 1 || function == 6) {
            // editors() creates the manager if this is the first editor. That happens before the
            // window is filed, so the manager is already listening when notifyWidgetAdded goes out
            // for it.
            Editor *editor = editors()->createEditor(&record);
            if (!editor) {
                errMessage = QStringLiteral("Editor (evnr = ") + number(u32(record, 952))
                             + QStringLiteral(") FEDIT: kein Editsatz");
                return false;
            }
            // The editor holds painting back while it rewrites its text in several steps.
            connect(editor, &Editor::enablePaintevents, this,
                    qOverload<bool>(&NetworkAppViewDefault::processEnabledUpdates), Qt::UniqueConnection);
            processAddContentWidget(editor, &record);
            return true;
        }
        return deliver(u32(record, 952), record, QStringLiteral("Window "),
                       QStringLiteral("FEDITT  bc_wwin.fkt = ") + number(function) + QStringLiteral(" titel=")
                           + titleAt(record, 952),
                       errMessage);
    }
    case 12:
        // A zero in byte 9 is refused before any window is looked up, and the text names the
        // parent number at 12 and the element at 20 to help find the sender.
        if (byteAt(record, 9) == 0) {
            errMessage = (context() ? context()->trl(246) : QString()) + QStringLiteral(" bcfvlist.parevnr = ")
                         + number(u32(record, 12)) + QStringLiteral(", bcfvlist.evsub = ") + number(u32(record, 20));
            return false;
        }
        return deliver(u32(record, 12), record, QStringLiteral("Das Window"),
                       QStringLiteral("FVLIST  parevnr = ") + number(u32(record, 12)) + QStringLiteral(" parlayevnr=")
                           + number(u32(record, 16)) + QStringLiteral(" evsub=") + number(u32(record, 20)),
                       errMessage);
    case 13:
        return deliver(u32(record, 8), record, QStringLiteral("Editor "),
                       QStringLiteral("FEDITFKT  fkt = ") + number(byteAt(record, 12)), errMessage);
    case 14: {
        const quint8 function = byteAt(record, 325);
        if (function == 1) {
            auto *icons = new IconEdit(u32(record, 320), appId(), &record, context(), nullptr, true); // owned by its window
            processAddContentWidget(icons, &record);
            return true;
        }
        return deliver(u32(record, 320), record, QStringLiteral("Window "),
                       QStringLiteral("FICOEDITT  bc_wwin.fkt = ") + number(function) + QStringLiteral(" titel=")
                           + titleAt(record, 320),
                       errMessage);
    }
    case 15:
        if (m_windows.contains(u32(record, 8)))
            endAtLength(record);
        return deliver(u32(record, 8), record, QStringLiteral("Iconedit "),
                       QStringLiteral("FICOEDITTFKT  bc_wwin.fkt = ") + number(byteAt(record, 12)), errMessage);
    case 16: {
        // Creates the manager when there is none yet, even for a function that makes no window.
        // Such a record then goes to processPackage like the later ones.
        FileViewerManager *viewers = fileViewers();
        const quint8 function = byteAt(record, 541);
        if (function == 1 || function == 6)
            return viewers->createViewerWindow(&record, errMessage);
        if (viewers->processPackage(&record, errMessage))
            return true;
        // A message set by the manager says more and is kept; the general one only fills an empty
        // text.
        if (errMessage.isEmpty())
            errMessage = context() ? context()->msgNoMainWindow(QStringLiteral("Viewer "), u32(record, 536),
                                                                 QStringLiteral("FSHOW  bc_wwin.fkt = ")
                                                                     + number(function))
                                   : QString();
        return false;
    }
    case 17:
        // Asks the member and not fileViewers(), so a command for a viewer never brings the
        // manager into being. Without one there can be no viewer to receive it.
        if (!m_fileViewers) {
            errMessage = QStringLiteral("Viewer (evnr = ") + number(u32(record, 8))
                         + QStringLiteral(") FSHOWFKT ohne Dateianzeige: es wurde noch keine Datei gezeigt");
            return false;
        }
        if (m_fileViewers->processPackage(&record, errMessage))
            return true;
        if (errMessage.isEmpty())
            errMessage = context() ? context()->msgNoMainWindow(QStringLiteral("Viewer "), u32(record, 8),
                                                                 QStringLiteral("FSHOWFKT  fkt = ")
                                                                     + number(byteAt(record, 12)))
                                   : QString();
        return false;
    default:
        break;
    }
    errMessage = kindText(217);
    return false;
}

// For a known number the window decides. Otherwise the error differs by number: one equal to
// appId() says that the main window cannot handle the record, another that no such window exists.
// The text starts with the command's name and ends with the detail, which is used for nothing
// else.
bool NetworkAppViewDefault::deliverElement(uint window, ZWQobject &record, const QString &detail, QString &errMessage)
{
    if (m_windows.contains(window))
        return deliver(window, record, QString(), QString(), errMessage);
    const QString described = krsGlobals::commandName(uchar(record.cmgr()), record.cmd()) + QLatin1Char(' ') + detail;
    if (!context()) {
        errMessage = described;
        return false;
    }
    if (int(window) == appId())
        errMessage = context()->msgMainWindowCannotHandle(window, described);
    else
        errMessage = context()->msgNoMainWindow(QStringLiteral("Das selektierte Window"), window, described);
    return false;
}

bool NetworkAppViewDefault::renderGraphics(ZWQobject &record, QString &errMessage)
{
    // Starts from the window chosen by the last g/1 record. If that record chose 42, a following
    // g/9 with 0 at byte 52 goes to window 42, and one with 50 goes to window 50 while 42 stays
    // chosen for the next.
    uint window = m_currentWindow;
    const quint8 cmd = record.cmd();
    // Replaces the target only by a number other than 0, so 0 means the window chosen before. It
    // changes the local variable, never m_currentWindow.
    const auto when = [&window](quint32 candidate) {
        if (candidate != 0)
            window = candidate;
    };
    switch (cmd) {
    case 1: {
        const quint64 function = record.value<quint64>(8);
        // Only the low four bits select a window. A function of 1 makes the number at 20 current;
        // a function of 16 has none of these bits set, so the record goes to the current window
        // and the choice stays.
        if (function & 0x0F) {
            window = u32(record, 20);
            m_currentWindow = window;
        }
        return deliverElement(window, record,
                              QStringLiteral(" fkt ") + number(qint64(function)) + QStringLiteral(", layevnr = ")
                                  + number(u32(record, 16)) + QStringLiteral(", winevnr = ") + number(u32(record, 20)),
                              errMessage);
    }
    case 3: {
        // When byte 9 is 3 the number at 12 counts even if it is 0; otherwise 0 falls back to the
        // chosen window.
        if (u32(record, 12) != 0 || byteAt(record, 9) == 3)
            window = u32(record, 12);
        const QString detail = QStringLiteral(" evnr ") + number(u32(record, 20)) + QStringLiteral(", evpar = ")
                               + number(window) + QStringLiteral(", sta = ") + number(byteAt(record, 8));
        log((app() ? app()->name() : QString()) + QStringLiteral(" Knopfsta erhalten: ") + detail);
        // The main view's number is normally not filed among its own windows, so a button state
        // for it would find no target. The header takes it here; a window that is filed under that
        // number has precedence.
        if (!m_windows.contains(window) && app() && int(window) == app()->mainViewId() && header()) {
            if (header()->processButtonState(record.getPackage()))
                return true;
            errMessage = context() ? context()->msgUnknownElement(QStringLiteral("Das Hauptfenster"), uint(appId()),
                                                                  QStringLiteral("headerButton"),
                                                                  int(u32(record, 20)), QString())
                                   : QString();
            return false;
        }
        return deliverElement(window, record, detail, errMessage);
    }
    case 9:
        when(u32(record, 52));
        return deliverElement(window, record,
                              QStringLiteral("layevnr ") + number(u32(record, 32)) + QStringLiteral(", typ = ")
                                  + number(byteAt(record, 9)),
                              errMessage);
    case 12: {
        when(u32(record, 12));
        // The cast serves the error text alone. A record of another class is still delivered, only
        // its content is missing from the message.
        const auto *text = dynamic_cast<const ZWQbcgfeldtx *>(&record);
        return deliverElement(window, record,
                              QStringLiteral("parevnr ") + number(window) + QStringLiteral(", evsub = ")
                                  + number(record.value<qint32>(20)) + QStringLiteral(", feldtx.inh = '")
                                  + (text ? text->text(1) : QString()) + QLatin1Char('\''),
                              errMessage);
    }
    case 16:
        // Taken without the test for 0, so this record does not fall back to the chosen window.
        // Command 28 below treats its parevnr() the same way.
        window = u32(record, 8);
        return deliverElement(window, record,
                              QStringLiteral("layevnr ") + number(u32(record, 12)) + QStringLiteral(", evnr = ")
                                  + number(u32(record, 8)),
                              errMessage);
    case 18:
    case 20:
        when(u32(record, 8));
        return deliverElement(window, record,
                              QStringLiteral("parevnr ") + number(window) + QStringLiteral(", evsub = ")
                                  + number(record.value<qint32>(16)),
                              errMessage);
    case 24:
        when(quint32(record.parevnr()));
        return deliverElement(window, record,
                              QStringLiteral("parevnr ") + number(window) + QStringLiteral(", evsub = ")
                                  + number(u32(record, 48)),
                              errMessage);
    case 25:
        when(u32(record, 12));
        return deliverElement(window, record,
                              QStringLiteral(" fkt ") + number(byteAt(record, 8)) + QStringLiteral(", layevnr = ")
                                  + number(u32(record, 16)) + QStringLiteral(", winevnr = ") + number(u32(record, 12)),
                              errMessage);
    case 28:
        window = uint(record.parevnr());
        return deliverElement(window, record,
                              QStringLiteral("grafel parevnr ") + number(window) + QStringLiteral(", evsub =? "),
                              errMessage);
    default:
        // What remains is told apart by the list in isElementRecord. The two casts only find the
        // best description for an error; delivery is the same for each of these commands.
        if (isElementRecord(cmd)) {
            when(quint32(record.parevnr()));
            QString detail;
            if (const auto *element = dynamic_cast<const GElement *>(&record))
                detail = element->describe();
            else if (const auto *slider = dynamic_cast<const ZWQbcgregler *>(&record))
                detail = GRegler::describeRecord(*slider);
            return deliverElement(window, record, detail, errMessage);
        }
        break;
    }
    errMessage = kindText(217);
    return false;
}

// Group s carries content for windows that exist already, so nothing is created here. Where
// several receivers are possible, the file viewers are asked before the editors and those before
// the window itself.
bool NetworkAppViewDefault::renderServerData(ZWQobject &record, QString &errMessage)
{
    switch (record.cmd()) {
    case 7:
        if (m_windows.contains(u32(record, 8)))
            endAtLength(record);
        return deliver(u32(record, 8), record, QStringLiteral("Der Tree"), QString(), errMessage);
    case 8: {
        // Asked before the type is looked at, so a viewer can take a record even when its type is
        // one of the editors' lists.
        if (m_fileViewers && m_fileViewers->processPackage(&record, errMessage))
            return true;
        const quint32 window = u32(record, 8);
        const quint8 type = byteAt(record, 18);
        const QString detail = QStringLiteral("SDATA  typ ") + number(type);
        // The editors' lists (typ 6, 7, 9) go to the editor manager, never to the window they name.
        if ((type == 6 || type == 7 || type == 9) && m_windows.contains(window)) {
            // The manager's answer is final here, also when it refuses: the record does not go on
            // to the window. If the number is unknown the branch is not entered, and deliver
            // reports the missing window.
            if (m_editors)
                return m_editors->processServerData(&record, errMessage);
            errMessage = QStringLiteral("Das Window (evnr = ") + number(window) + QStringLiteral(") ") + detail
                         + QStringLiteral(" ohne Editorverwaltung: es wurde noch kein Editor geöffnet");
            return false;
        }
        return deliver(window, record, QStringLiteral("Das Window"), detail, errMessage);
    }
    case 10:
        if (m_fileViewers && m_fileViewers->processPackage(&record, errMessage))
            return true;
        if (m_editors && m_editors->processServerData(&record, errMessage))
            return true;
        if (m_windows.contains(u32(record, 20)))
            endAtLength(record);
        // The window number stands at 20 in this record and the path begins at 56, with up to 256
        // bytes read for the error text.
        return deliver(u32(record, 20), record, QStringLiteral("Das Window"),
                       QStringLiteral("SFILE Pfad:") + krsGlobals::readTextField(record.getPackage() + 56, 256),
                       errMessage);
    case 11:
        return deliver(u32(record, 16), record, QStringLiteral("Der Editor"),
                       QStringLiteral("sedit.list.fkt ") + number(byteAt(record, 8)), errMessage);
    default:
        break;
    }
    errMessage = kindText(217);
    return false;
}

// Gets the owning pointer by reference so that a layout record can change hands. Whatever is not
// released here is still freed by renderModel.
bool NetworkAppViewDefault::renderArrangement(std::unique_ptr<ZWQobject> &owned, QString &errMessage)
{
    ZWQobject &record = *owned;
    switch (record.cmd()) {
    case 1:
        return renderWindow(record, errMessage);
    case 2: {
        const quint8 operation = byteAt(record, 8);
        auto *layout = dynamic_cast<ZWQwlayout *>(owned.get());
        // Hiding needs only the layout number and the window number. They are passed as plain
        // values, so the record stays with its owner and the branch ends before any text is built.
        if (operation == 0 && byteAt(record, 11) == 3) {
            emit instructHideWidgetFromLayout(byteAt(record, 9), u32(record, 12));
            return true;
        }
        // Read before the window area takes the record, which it may release at once.
        const QString text = arrangementText(record);
        // The window area keeps the records it is given; a view without one drops them.
        if (operation == 0 && layout && m_layoutManager) {
            // Released before the signal goes out, because the receiver may delete the record
            // during the call. If the pointer still owned it, the record would be deleted a second
            // time later. The variable layout is the only handle from here on.
            owned.release();
            emit instructUpdateLayout(layout);
        } else if (operation == 1 && layout && m_layoutManager) {
            owned.release();
            emit instructCreateLayout(layout);
        } else if (operation == 2) {
            // Clearing needs no data, so no record is passed. Operation 3 matches none of these
            // branches and is merely logged.
            emit instructDeleteLayout();
        }
        log(logPrefix() + QStringLiteral("Receive wlayout ") + text);
        return true;
    }
    case 3:
        return deliver(u32(record, 8), record, QStringLiteral("Das selektierte Window"), QStringLiteral("bcwcur"),
                       errMessage);
    default:
        break;
    }
    errMessage = kindText(217);
    return false;
}

// The order of the tests decides. Function 1 or 6 creates even if the number is taken, and
// processAddWidget then replaces the old window. Any other function goes to an existing window
// first. Only for an unknown number does 8 create a form and 9 or 16 start a print run.
bool NetworkAppViewDefault::renderWindow(ZWQobject &record, QString &errMessage)
{
    const quint8 flags = byteAt(record, WwinFlags);
    const quint8 function = byteAt(record, WwinFunction);
    const quint32 window = u32(record, WwinWindow);
    const QString detail = QStringLiteral("WWIN  bc_wwin.fkt = ") + number(function);
    if (flags & FlagProgramTab) {
        if (function == 1 || function == 6) {
            // Placed into the window area by the layout manager; parented to the area so that it
            // goes with the view when no arrangement ever takes it.
            auto *tab = new AppTabWindow(&record, appId(), context(), true);
            if (m_layoutManager)
                tab->setParent(m_layoutManager);
            processAddWidget(tab);
            return true;
        }
        return deliver(window, record, QStringLiteral("Tabhost "), detail, errMessage);
    }
    // Shared by the functions that create a form. The frame is filed first and gets the window
    // stack afterwards, null when there is no app.
    const auto createForm = [&] {
        auto *frame = new FrameWidget(window, appId(), context(), 1); // owned by its window
        processAddContentWidget(frame, &record);
        frame->setWindowStack(app() ? app()->windowStack() : nullptr);
        return true;
    };
    if (function == 1 || function == 6)
        return createForm();
    // Function 9 for window 12 shows this step: with window 12 open the record is delivered to it,
    // without it a print run begins.
    if (m_windows.contains(window))
        return deliver(window, record, QStringLiteral("Window "), detail, errMessage);
    switch (function) {
    case 8:
        return createForm();
    case 9:
    case 16:
        return startPrintRun(record, function == 16, errMessage);
    default:
        return deliver(window, record, QStringLiteral("Window "), detail, errMessage);
    }
}

// Builds the form of a print run, or of a PDF run, and files it under its number. Its constructor
// reports through ok and errMessage, and ok is returned as it stands, also when the form cannot
// paint.
bool NetworkAppViewDefault::startPrintRun(ZWQobject &record, bool pdf, QString &errMessage)
{
    // From the start of a run a lost connection waits with its question until the run's window
    // has closed; a run that does not start leaves the flag as other runs set it.
    const bool printing = isPrinting();
    setPrinting(true);
    bool ok = false;
    // Owned by the view: deleted here when it cannot paint, else through its window number.
    PrintRunFrame *frame = nullptr;
    if (pdf)
        frame = new PdfFrameWidget(&record, app(), &ok, &errMessage, true);
    else
        frame = new PrintFrameWidget(appId(), &record, context(), &ok, &errMessage, true);
    if (!frame->isPainting()) {
        // A run that cannot paint is of no further use; its form and context go with it.
        setPrinting(printing);
        delete frame;
        if (!pdf) {
            // A printer run that cannot start is answered with an event record of kind 3. A PDF
            // run sends none.
            bcallTyp cancelled;
            cancelled.setHeader(EventRecord::Size, 'e', 2);
            cancelled.bytes[EventRecord::Kind] = 3;
            emit sendEvent(cancelled);
        }
        return ok;
    }
    // The program measures in the device's units from now on; the form keeps using the context.
    if (app()) {
        if (GlobalContext *own = frame->takePrivateContext())
            app()->setGlobalContext(own);
    }
    frame->setWindowStack(nullptr);
    // The run is never shown and so has no window to relay its close; the server ends it here.
    connect(frame, &FrameWidget::notifyToCloseWindow, this, &NetworkAppViewDefault::processRemoveWidget);
    // The run's stand-in lives as long as the run's form, which the view owns by its number.
    processAddWidget(new PrintPreviewWindow(frame, frame));
    return ok;
}

// Makes the manager on first use and returns the same one afterwards. Callers that must not create
// it test m_fileViewers themselves. It works on m_windows through a pointer, so it sees the view's
// windows without being told.
FileViewerManager *NetworkAppViewDefault::fileViewers()
{
    if (m_fileViewers)
        return m_fileViewers;
    // Its viewer windows start in the window area, like the windows the view wraps itself.
    QWidget *area = m_layoutManager ? static_cast<QWidget *>(m_layoutManager) : this;
    m_fileViewers = new FileViewerManager(&m_windows, appId(), context(), area); // child of the area
    // Viewer windows come ready made and go straight to processAddWidget, without the wrapping in
    // processAddContentWidget. Their removal likewise takes the view's normal way.
    connect(m_fileViewers, &FileViewerManager::processAddWindow, this, &NetworkAppViewDefault::processAddWidget);
    connect(m_fileViewers, &FileViewerManager::sendEvent, this, &NetworkAppViewDefault::processEvent);
    connect(m_fileViewers, &FileViewerManager::removeWindow, this, &NetworkAppViewDefault::processRemoveWidget);
    if (app()) {
        connect(m_fileViewers, &FileViewerManager::showIssue, app(),
                qOverload<const InteractionModel &>(&NetworkApp::processShowIssue));
        // Uploads of locally opened files go as package groups.
        connect(m_fileViewers, &FileViewerManager::sendPackageGroup, app(), &NetworkApp::sendPackages);
    }
    return m_fileViewers;
}

// Made on first use, like the file viewers. From then on it hears of each embeddable window that
// is filed; windows filed before the first editor are not reported to it, but it can find them
// through the shared map.
EditorVerwalter *NetworkAppViewDefault::editors()
{
    if (m_editors)
        return m_editors;
    m_editors = new EditorVerwalter(app(), &m_windows, this); // child
    if (app())
        connect(m_editors, &EditorVerwalter::showIssue, app(),
                qOverload<const InteractionModel &>(&NetworkApp::processShowIssue));
    connect(this, &NetworkAppViewDefault::notifyWidgetAdded, m_editors, &EditorVerwalter::processExtraWindowCreated);
    connect(m_editors, &EditorVerwalter::sendEvent, this, &NetworkAppViewDefault::processEvent);
    return m_editors;
}

// The byte at 8 is a set of bits handled in a fixed order: 0x01 shows the windows, 0x20 has the
// layout saved, 0x10 toggles the splitter handles, 0x40 toggles key handling. A value of 0x21
// calls showAll(true) and then starts the save timer.
void NetworkAppViewDefault::processCommand(const ZWQobject &record)
{
    const quint8 function = byteAt(record, 8);
    const QString prefix = context() ? context()->logPrefix(appId()) : QString();
    if (function & 0x01)
        showAll(function & 0x20);
    else
        log(prefix + QStringLiteral(" fcmd ohne ShowAll"));
    if (function & 0x20)
        processSaveLayoutStructure();
    if ((function & 0x10) && m_layoutManager)
        m_layoutManager->toggleSplitterHandleState();
    if (function & 0x40) {
        // The bit flips the state, so sending it twice restores the old one. The windows get the
        // view's new state, not a flip of their own, which brings those that differed back in
        // line.
        setKeyHandlingDisabled(!m_keyHandlingDisabled);
        const quint32 target = u32(record, 12);
        // A filed target that is a WindowInterface gets the state alone. A number that is not
        // filed means all such windows. A filed widget of another kind changes nothing beyond the
        // view itself.
        if (auto *window = dynamic_cast<WindowInterface *>(m_windows.value(target, nullptr))) {
            window->setKeyHandlingDisabled(m_keyHandlingDisabled);
        } else if (!m_windows.contains(target)) {
            for (QWidget *widget : qAsConst(m_windows)) {
                if (auto *any = dynamic_cast<WindowInterface *>(widget))
                    any->setKeyHandlingDisabled(m_keyHandlingDisabled);
            }
        }
    }
}

// Works in two passes. The first repaints the windows, makes hidden dialogs visible and collects
// what a window could not settle alone; the second gives those objects to the windows they belong
// to. The layout manager is told last, when the contents are ready.
void NetworkAppViewDefault::showAll(bool saveLayout)
{
    m_shown = true;
    const QString prefix = context() ? context()->logPrefix(appId()) : QString();
    log(prefix + QStringLiteral(" ShowAll empfangen"));
    QList<QObject *> pending;
    for (auto it = m_windows.constBegin(); it != m_windows.constEnd(); ++it) {
        const uint number = it.key();
        if (auto *window = dynamic_cast<AbstractWindowBase *>(it.value())) {
            // Adds to the list the objects that another window has to reorder. They wait for the
            // second loop so that each window has been repainted before one of them is touched.
            window->repaintContentIfNeeded(&pending);
            if (m_dialogNumbers.contains(number) && !window->isShown()) {
                log(prefix + QStringLiteral("zeige dialogWindow evnr =") + QString::number(number));
                window->makeVisible();
                window->focusFirstChild();
            }
        } else if (auto *dialog = qobject_cast<InteractiveDialog *>(it.value())) {
            if (m_dialogNumbers.contains(number)) {
                log(prefix + QStringLiteral("zeige dialogWindow evnr =") + QString::number(number));
                dialog->processShow();
            }
        }
    }
    for (QObject *object : qAsConst(pending)) {
        // A layout whose scrolling is coupled with a layout of another window goes to that window.
        const auto *coupled = qobject_cast<GLayout *>(object);
        // A coupled layout names its partner's window. Any other object is asked for its dynamic
        // property widgetId, which reads as 0 when it is not set.
        const uint number = coupled ? uint(coupled->partnerWindow())
                                    : (object ? object->property("widgetId").toUInt() : 0u);
        if (auto *window = dynamic_cast<AbstractWindowBase *>(m_windows.value(number, nullptr))) {
            window->reorderContent(object);
            continue;
        }
        if (coupled)
            log(prefix + QStringLiteral(" Das Fenster evnr = ") + QString::number(number)
                + QStringLiteral(" mit dem Partner der Scroll-Kopplung von Layout ")
                + QString::number(coupled->layevnr()) + QStringLiteral(" existiert nicht."));
    }
    emit showAllWidgetsInLayoutManger(saveLayout);
    processEnabledUpdates();
}

// ---- windows ---------------------------------------------------------------------------------

void NetworkAppViewDefault::processAddContentWidget(ContentWindowInterface *content, ZWQobject *record)
{
    // Decides between a dialog and a window in the area, and wraps the content accordingly. Both
    // ways end in processAddWidget, where the number is filed.
    SmartWindowStack *stack = app() ? app()->windowStack() : nullptr;
    QWidget *parent = stack ? stack->topWindow() : nullptr;
    // The flag 0x20 counts only in records of group w, because the offset of WwinFlags holds the
    // flags there; in an f record byte 56 belongs to something else. Content can also declare
    // itself a dialog, and then no record is needed.
    if (content->isDialog() || (record && (byteAt(*record, WwinFlags) & 0x20) && record->cmgr() == 'w')) {
        // Owned by the view until the window stack deletes it.
        auto *dialog = new InteractiveDialog(record, content, parent ? parent : this, parent);
        processAddWidget(dialog);
        return;
    }
    auto *base = dynamic_cast<ContentWindowBase *>(content);
    // The window area's layouts take the window into their own widgets when they place it.
    QWidget *area = m_layoutManager ? static_cast<QWidget *>(m_layoutManager) : this;
    auto *window = new InteractiveWindow(base, record, area, area); // owned by the window area
    processAddWidget(window);
}

// Files a window under its number and hooks it up. A dialog whose number is already an open dialog
// is refused; any other window with that number is replaced. Embeddable windows are announced to
// the layout manager, the rest go onto the window stack.
void NetworkAppViewDefault::processAddWidget(WindowBaseInterface *window)
{
    if (!window)
        return;
    QWidget *widget = window->windowWidget();
    const uint n = window->windowId();
    const QString prefix = context() ? context()->logPrefix(appId()) : QString();
    if (window->isDialog()) {
        if (m_dialogNumbers.contains(n)) {
            // Bytes 4 and 5 of the record are its group letter and command, which give the name
            // shown in the message. Without a record the name stays empty.
            const char *created = window->windowRecord();
            const QString recordName = created ? krsGlobals::commandName(uchar(created[4]), uchar(created[5]))
                                               : QString();
            emit showIssue(InteractionModel(kindText(192),
                                            (context() ? context()->trl(192) : QString()) + QStringLiteral(" evnr = ")
                                                + QString::number(n) + QStringLiteral(" typ = ") + recordName
                                                + QLatin1Char('.'),
                                            krsGlobals::Error));
            // Neither filed nor connected, no record can reach it again: kept, it would only
            // hold its content until the view goes.
            widget->hide();
            widget->deleteLater();
            return;
        }
        // As a window's: what the dialog's content sends or reports would otherwise be lost.
        connectWindow(widget);
    } else if (auto *embeddable = dynamic_cast<WindowInterface *>(window)) {
        if (window->isEmbeddable() && m_focusManager)
            m_focusManager->addElement(embeddable, -1);
        connectWindow(widget);
    }

    // Takes the old entry out before anything else happens to it. When its widget is destroyed
    // later, forgetDestroyedWindow no longer finds it under this number and leaves the new window
    // alone.
    if (QWidget *old = m_windows.take(n)) {
        log(prefix + QStringLiteral(" Widget mit der evnr = ") + QString::number(n) + QStringLiteral(" existiert bereits! ."),
            __FILE__, __LINE__);
        // An old window is detached step by step: its dialog number, its event connection, its
        // place in the layout, its focus entry. deleteLater comes last, so the pointer stays good
        // for the receivers of the signal.
        if (auto *oldWindow = dynamic_cast<WindowInterface *>(old)) {
            m_dialogNumbers.removeAll(n);
            // A new window that is a child of the old one would be deleted along with it, so it
            // moves up to the old one's parent first.
            if (widget->parentWidget() == old)
                window->setParentWidget(old->parentWidget());
            // Hiding the old window could still make it send events. Under a number that now
            // belongs to the new window they would be misread.
            disconnect(old, SIGNAL(sendEvent(bcallTyp)), this, SLOT(processEvent(bcallTyp)));
            // The number is not in m_windows at this moment, so the signal carries both windows
            // themselves instead of the number.
            if (window->isEmbeddable())
                emit notifyWidgetReplaced(dynamic_cast<WidgetInterface *>(old), dynamic_cast<WidgetInterface *>(window));
            old->hide();
            if (m_focusManager)
                m_focusManager->removeElement(oldWindow);
            old->deleteLater();
        } else {
            log(prefix + QStringLiteral(" Window mit der evnr = ") + QString::number(n)
                + QStringLiteral(" konnte nicht gecastet werden oder ist NULL."));
            // Such an entry is a dialog: left open on the window stack under a number that now
            // names another window, no record could close it and it would block the view.
            old->hide();
            old->deleteLater();
        }
    }
    log(prefix + QStringLiteral(" Widget mit der evnr = ") + QString::number(n) + QStringLiteral(" wird erstellt."));
    // Filed before notifyWidgetAdded is emitted, because the receivers get only the number and
    // look the widget up with it.
    m_windows.insert(n, widget);
    watchWindow(n, widget);

    if (window->isEmbeddable()) {
        if (auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(window))
            embeddable->setAppViewFlag(m_appViewFlag);
        emit notifyWidgetAdded(n);
        // A new window asked to come to the front while it was made, before it was filed here.
        processWindowMadeImportant(n);
        return;
    }
    // Only windows that are not embeddable get this far. Their number goes into m_dialogNumbers,
    // where showAll looks for what it has to make visible, and the widget onto the stack, if the
    // app has one.
    m_dialogOpen = true;
    processEnabledUpdates();
    widget->setUpdatesEnabled(true);
    widget->update();
    m_dialogNumbers.append(n);
    log(QStringLiteral("NetworkAppViewDefault: Add Dialog to Stack"));
    if (app() && app()->windowStack())
        app()->windowStack()->pushWindow(widget);
}

// A context menu is made once and popped up as often as the server asks; closing only hides it.
// Left on the window stack while hidden it would keep its view veiled and deaf to the pointer,
// so it stands on the stack from its popping up to its closing, however it closes.
void NetworkAppViewDefault::stackWhileShown(QMenu *menu)
{
    // Asks for the stack at each use and does not keep the pointer, so the menu also works when
    // there is no app or no stack at that moment.
    const auto stack = [this]() { return app() ? app()->windowStack() : nullptr; };
    // processAddWidget may just have pushed the menu. It is taken off only while it is hidden and
    // on top; false is passed since the menu itself lives on, whereas processRemoveWidget passes
    // true for a window that is to go.
    if (SmartWindowStack *windows = stack(); windows && !menu->isVisible() && windows->topWindow() == menu)
        windows->removeWindow(menu, false);
    // The view is the context object of this connection and the next, so both end with the view.
    // The test with contains keeps the menu from standing on the stack twice.
    connect(menu, &QMenu::aboutToShow, this, [menu, stack] {
        if (SmartWindowStack *windows = stack(); windows && !windows->contains(menu))
            windows->pushWindow(menu);
    });
    // The server may hide a menu that another one covers: it leaves the stack all the same.
    connect(menu, &QMenu::aboutToHide, this, [menu, stack] {
        if (SmartWindowStack *windows = stack(); windows && windows->contains(menu))
            windows->withdrawWindow(menu);
    });
}

void NetworkAppViewDefault::watchWindow(uint number, QWidget *widget)
{
    // One watch for each widget. A second one would report the same destruction twice.
    if (m_windowWatches.contains(widget))
        return;
    // Captured now: once the window is being destroyed it is no longer one.
    FocusInterface *focus = dynamic_cast<FocusInterface *>(widget);
    // The lambda drops its own entry first, so m_windowWatches never keeps a connection of a
    // widget that is gone. Inside it the pointer is good for comparing only, since the widget
    // parts of the object are already destroyed.
    m_windowWatches.insert(widget, connect(widget, &QObject::destroyed, this, [this, number, focus](QObject *gone) {
        m_windowWatches.remove(gone);
        forgetDestroyedWindow(number, gone, focus);
    }));
}

// Handles destruction that did not start in the view. After processRemoveWidget or a replacement
// the number is free or names another widget, so the first test ends the call without effect.
void NetworkAppViewDefault::forgetDestroyedWindow(uint number, QObject *gone, FocusInterface *focus)
{
    // A window the view still files under its number may be deleted by another owner (a
    // layout of the window area that goes takes its widgets along): a later record for that
    // number must find no window rather than freed memory.
    if (m_windows.value(number) != gone)
        return;
    m_windows.remove(number);
    m_dialogNumbers.removeAll(number);
    // With the last dialog gone the view must not go on believing that one is open.
    // processRemoveWidget ends with the same rule.
    if (m_dialogNumbers.isEmpty())
        m_dialogOpen = false;
    if (focus && m_focusManager)
        m_focusManager->removeElement(focus);
    const QString prefix = context() ? context()->logPrefix(appId()) : QString();
    log(prefix + QStringLiteral(" Window mit der evnr = ") + QString::number(number)
        + QStringLiteral(" wurde von seinem Besitzer gelöscht und ist nicht mehr vorhanden."));
}

// The windows are of several classes with different signals, so each one is looked up by name
// before it is connected. This avoids Qt's warnings for signals a class does not have. The four
// that belong to the app also need an app to exist or they are skipped.
void NetworkAppViewDefault::connectWindow(QWidget *window)
{
    const auto has = [window](const char *signal) {
        // SIGNAL puts a code digit before the signature, as in "2sendEvent(bcallTyp)". Skipping
        // one character leaves the name the meta object knows.
        return window->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0;
    };
    if (has(SIGNAL(sendZwqObject(ZWQobject *))))
        connect(window, SIGNAL(sendZwqObject(ZWQobject *)), this, SLOT(processZwqObject(ZWQobject *)),
                Qt::DirectConnection);
    if (has(SIGNAL(sendEvent(bcallTyp))))
        connect(window, SIGNAL(sendEvent(bcallTyp)), this, SLOT(processEvent(bcallTyp)), Qt::DirectConnection);
    if (has(SIGNAL(sendData(NetworkPackageGroupe))) && app())
        connect(window, SIGNAL(sendData(NetworkPackageGroupe)), app(), SIGNAL(sendPackages(NetworkPackageGroupe)),
                Qt::DirectConnection);
    if (has(SIGNAL(showIssue(InteractionModel))) && app())
        connect(window, SIGNAL(showIssue(InteractionModel)), app(), SLOT(processShowIssue(InteractionModel)),
                Qt::DirectConnection);
    if (has(SIGNAL(removeWindow(uint, bool))))
        connect(window, SIGNAL(removeWindow(uint, bool)), this, SLOT(processRemoveWidget(uint, bool)),
                Qt::DirectConnection);
    if (has(SIGNAL(selectWidgetInTab(uint))))
        connect(window, SIGNAL(selectWidgetInTab(uint)), this, SLOT(processWindowMadeImportant(uint)),
                Qt::UniqueConnection);
}

// Makes one window the one to keep in sight. A number not yet filed is ignored without harm,
// because processAddWidget calls this again after filing an embeddable window.
void NetworkAppViewDefault::processWindowMadeImportant(uint widgetId)
{
    QWidget *window = m_windows.value(widgetId);
    if (!window || !m_scrollArea)
        return;
    // Dropped first, so that no more than one window carries this event filter and an earlier
    // window no longer pulls the area towards itself.
    forgetImportantWindow();
    m_importantWindow = window;
    window->installEventFilter(this);
    bringImportantWindowIntoSight();
}

void NetworkAppViewDefault::bringImportantWindowIntoSight()
{
    QWidget *window = m_importantWindow;
    if (!window || !m_scrollArea || !m_scrollArea->widget())
        return;
    // Its moves and resizes come once the splitters have given it its place.
    const QSize least = window->minimumSizeHint();
    // Waits until the window lies inside the area, is visible and has at least its minimum size.
    // With a hint of 200 x 100 a window still 150 wide is left for now; its next resize brings the
    // call again through eventFilter.
    if (!m_scrollArea->widget()->isAncestorOf(window) || !window->isVisible() || window->width() < least.width()
        || window->height() < least.height())
        return;
    // The splitters and the area's scroll range may still be settling: it is kept in sight
    // until the person scrolls or another window comes to the front.
    m_scrollArea->ensureWidgetVisible(window, 0, 0);
}

// Also runs when the person moves a scroll bar. The view's own scrolling sets the bar's value,
// which emits no actionTriggered, so it does not end the watch it serves.
void NetworkAppViewDefault::forgetImportantWindow()
{
    if (m_importantWindow)
        m_importantWindow->removeEventFilter(this);
    m_importantWindow = nullptr;
}

// Ends a window under control of the view. The number is taken out first, so that a signal raised
// on the way, or the destruction later, finds nothing filed there. An unknown number is ignored.
void NetworkAppViewDefault::processRemoveWidget(uint widgetId, bool removeReference)
{
    QWidget *widget = m_windows.take(widgetId);
    if (!widget)
        return;
    const QString prefix = context() ? context()->logPrefix(appId()) : QString();
    const QString text = QStringLiteral("Window mit der evnr = ") + QString::number(widgetId) + QStringLiteral(" wird ")
                         + (removeReference ? QStringLiteral("inkl. LayoutReferenzDaten ") : QString())
                         + QStringLiteral("gelöscht!.");
    log(prefix + text, __FILE__, __LINE__);
    if (auto *focus = dynamic_cast<FocusInterface *>(widget); focus && m_focusManager)
        m_focusManager->removeElement(focus);
    if (m_dialogNumbers.contains(widgetId)) {
        m_dialogNumbers.removeAll(widgetId);
        SmartWindowStack *stack = app() ? app()->windowStack() : nullptr;
        // A dialog on the stack is left to the stack, which also decides when it is deleted. One
        // that is not on it is hidden and deleted like an ordinary window.
        if (stack && stack->contains(widget)) {
            // Only a dialog under another one stays, waiting to go with it; one that was on top
            // has left the stack at once, and the line would say otherwise.
            const bool blocked = stack->topWindow() != widget;
            stack->removeWindow(widget, true);
            if (blocked)
                log(prefix + text
                    + QStringLiteral("Jedoch ist es ein Dialog welches von einem anderen Dialog Blockiert wird. Deshlab "
                                     "wird das später gelöscht"));
        } else {
            widget->hide();
            widget->deleteLater();
        }
    } else {
        // removeWindow is connected directly, so this can run inside a call made by the window
        // itself. deleteLater keeps the object alive until that call has returned to the event
        // loop.
        widget->hide();
        widget->deleteLater();
    }
    if (m_dialogNumbers.isEmpty())
        m_dialogOpen = false;
    // Emitted for dialogs too, and last, when the number is gone from both containers.
    // removeReference tells the layout manager whether the stored place of the window goes as
    // well.
    emit notifyWidgetDeleted(widgetId, removeReference);
}

// ---- arrangement ----------------------------------------------------------------------------

namespace {

// The log text of an arrangement record the view sends.
QString exportText(const ZWQwlayout &record)
{
    // Counterpart of arrangementText for outgoing records, with child types read differently: 1
    // and 3 are both a window, 4 is a border. Type 2, layout 3, child type 1, window 17 and factor
    // 0.5 give "CREATE VER-Layout (3) ADD Window (17) TO Layout (3) with factor (0.5)".
    const QString layout = number(record.laynr());
    QString text;
    switch (record.typ()) {
    case 1:
        text = QStringLiteral("CREATE HOR-Layout (") + layout + QStringLiteral(") ");
        break;
    case 2:
        text = QStringLiteral("CREATE VER-Layout (") + layout + QStringLiteral(") ");
        break;
    case 3:
        text = QStringLiteral("CREATE TAB-Layout (") + layout + QStringLiteral(") ");
        break;
    default:
        break;
    }
    switch (record.wtyp()) {
    case 1:
    case 3:
        text += QStringLiteral("ADD Window (") + number(record.wnr()) + QStringLiteral(") TO Layout (") + layout
                + QStringLiteral(") ");
        break;
    case 2:
        text += QStringLiteral("ADD Layout (") + number(record.wnr()) + QStringLiteral(") TO Layout (") + layout
                + QStringLiteral(") ");
        break;
    case 4:
        text += QStringLiteral("ADD Border TO Layout (") + layout + QStringLiteral(") ");
        break;
    default:
        break;
    }
    return text + QStringLiteral("with factor (") + QString::number(record.faktor(), 'g', 6) + QLatin1Char(')');
}

} // namespace

// If a save is already waiting, Qt starts its count afresh with the new interval. A view without a
// timer ignores the call.
void NetworkAppViewDefault::setLayoutSaveInterval(int milliseconds)
{
    if (m_saveTimer)
        m_saveTimer->setInterval(milliseconds);
}

// Returns 0 for a view that has no timer, which is one built without a window record.
int NetworkAppViewDefault::layoutSaveInterval() const
{
    return m_saveTimer ? m_saveTimer->interval() : 0;
}

void NetworkAppViewDefault::processSaveLayoutStructure()
{
    // With no layout references there is nothing to send. Saving anyway would produce a group that
    // holds just the delete record and the end record.
    if (!m_layoutManager || !m_saveTimer || m_layoutManager->layoutReferenceList().isEmpty())
        return;
    // Nothing goes out before the program runs or while it ends.
    if (!app() || app()->state() <= krsGlobals::Closed)
        return;
    // Starting a running timer restarts it, so a series of changes is sent once. With the 5000 ms
    // interval, changes after 0, 3 and 4 seconds lead to one save at 9 seconds.
    m_saveTimer->start();
}

// Sends the complete arrangement each time, not the difference: a delete record, one record for
// each reference in the manager's order, then an end record. They travel in one group, so they go
// out together.
void NetworkAppViewDefault::saveWLayout()
{
    if (!m_layoutManager)
        return;
    log(logPrefix() + QStringLiteral(" saveWlayouts to Server..."));
    NetworkPackageGroupe group;
    const ZWQwlayout removeAll(ZWQwlayout::DeleteModus, 0, 0, 0, 0, 0.0);
    group.addPackage(removeAll.getPackage());
    const QList<ZWQwlayout *> references = m_layoutManager->layoutReferenceList();
    // The references belong to the layout manager; they are read here and not freed.
    for (const ZWQwlayout *reference : references) {
        group.addPackage(reference->getPackage());
        log(logPrefix() + QStringLiteral(" Send wlayout mit ") + exportText(*reference));
    }
    const ZWQwlayout end(ZWQwlayout::EndModus, 0, 0, 0, 0, 0.0);
    group.addPackage(end.getPackage());
    if (app())
        emit app()->sendPackages(group);
    log(logPrefix() + QStringLiteral(" Layoutinformationen wurden an den Server gesendet."));
}

// Serves two watched objects, the viewport of the scroll area and the window kept in sight. The
// events are only observed: each goes on to the base class, whose result is returned.
bool NetworkAppViewDefault::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::LayoutRequest)
        fitWindowArea();
    // A filter runs before the widget has handled its own event. The queued call scrolls
    // afterwards, when the new position and size are in force.
    if (m_importantWindow && watched == m_importantWindow
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, &NetworkAppViewDefault::bringImportantWindowIntoSight, Qt::QueuedConnection);
    return NetworkAppViewBase::eventFilter(watched, event);
}

// Sets the smallest size of the scroll area from what the windows need and what the screen can
// hold, then lets a separate view grow if the windows need more room to share. It runs on each
// layout request of the viewport, so it acts only where a value has changed.
void NetworkAppViewDefault::fitWindowArea()
{
    if (!m_scrollArea || !m_layoutManager || !mainLayout())
        return;
    // The upper bound is the view's own maximum, or the free part of the screen if that is
    // smaller. Margins and header come off below, as they share the same room.
    QSize limit = maximumSize();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        limit = limit.boundedTo(screen->availableGeometry().size());
    const QMargins margins = mainLayout()->contentsMargins();
    // isHidden is asked and not isVisible, because a header that will be shown does not count as
    // visible while the view itself is still hidden.
    const int headerHeight = header() && !header()->isHidden() ? header()->minimumSizeHint().height() : 0;
    const QSize decoration(margins.left() + margins.right(), margins.top() + margins.bottom() + headerHeight);
    limit -= decoration;
    const QSize least = m_layoutManager->minimumSizeHint();
    // On a very small screen the limit can turn negative after the deduction; the second step
    // keeps the size at 0 or more.
    QSize wanted = least.boundedTo(limit).expandedTo(QSize(0, 0));
    // Where the windows scroll one way, the scroll bar takes room from the other.
    const int barHeight = m_scrollArea->horizontalScrollBar()->sizeHint().height();
    const int barWidth = m_scrollArea->verticalScrollBar()->sizeHint().width();
    // Windows that do not fit the screen one way scroll that way at any size of the view: there
    // the area asks no more than a scroll area does, so the person can still make the view smaller.
    const QSize scrolling = m_scrollArea->QScrollArea::minimumSizeHint();
    // With a limit of 1000 x 700, windows that need 1200 x 500, a bar 15 high and a scroll area
    // hint of 70 x 70, the wanted size becomes 70 x 515: narrow, as the width scrolls anyway, and
    // higher by the bar.
    if (least.width() > limit.width())
        wanted = QSize(std::min(wanted.width(), scrolling.width()), std::min(limit.height(), wanted.height() + barHeight));
    // Builds on the result of the step before. If the same windows need 1200 x 900, the first step
    // gives 70 x 700 and this one 85 x 70 with a bar 15 wide, so the area can shrink in both
    // directions.
    if (least.height() > limit.height())
        wanted = QSize(std::min(limit.width(), wanted.width() + barWidth), std::min(wanted.height(), scrolling.height()));
    if (m_scrollArea->minimumSize() != wanted)
        m_scrollArea->setMinimumSize(wanted);
    // Windows placed side by side get the room to share the area by their factors, so that a
    // splitter between them can move; the person may make the view smaller again.
    const QSize sharing = m_layoutManager->sharingSizeHint().boundedTo(limit).expandedTo(wanted);
    // The last size is remembered so that the view grows only when the wish changes. Compared with
    // the current size instead, each layout request would undo a smaller size chosen by the
    // person.
    if (sharing != m_sharingSize) {
        m_sharingSize = sharing;
        // Only grows, each direction for itself: a view of 800 x 600 that wants 900 x 430 becomes
        // 900 x 600. An embedded view is left out, since its size is not its own to set.
        if (isWindow() && !isEmbedded())
            resize(size().expandedTo(sharing + decoration));
    }
}

// A stored size of 0 x 0 is valid for Qt but null, and is treated like no stored size; the frame's
// own hint is used then.
QSize NetworkAppViewDefault::sizeHint() const
{
    const QSize stored = storedSizeHint();
    return stored.isValid() && !stored.isNull() ? stored : QFrame::sizeHint();
}

void NetworkAppViewDefault::processEnsureVisibleContent(int x, int y)
{
    // Keeps 50 pixels around the point in sight as well, so that what lies there is not stuck to
    // the edge.
    if (m_scrollArea)
        m_scrollArea->ensureVisible(x, y, 50, 50);
}

// Collects the tabs afresh at each call. The pointers stay owned elsewhere, and a list that is
// kept does not notice when a tab is removed.
QList<AppTabWindow *> NetworkAppViewDefault::appTabWindows() const
{
    QList<AppTabWindow *> tabs;
    for (QWidget *widget : m_windows) {
        if (auto *tab = qobject_cast<AppTabWindow *>(widget))
            tabs.append(tab);
    }
    return tabs;
}

// ---- header, keys, cursor --------------------------------------------------------------------

void NetworkAppViewDefault::processMainHeaderButtonTriggered(const bcallTyp &buttonEvent)
{
    // Copied byte by byte, as the field need not lie at an address suited to a 32-bit read.
    quint32 evsub = 0;
    std::memcpy(&evsub, buttonEvent.bytes + EventRecord::Element, sizeof evsub);
    // Buttons 100, 101 and 102 are settled in the client: minimise, toggle between maximised and
    // normal, ask for the view's removal. No record is sent from here for these; other numbers go
    // to the server below.
    switch (evsub) {
    case 100:
        showMinimized();
        return;
    case 101:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return;
    case 102:
        emit removeWindow(widgetId());
        return;
    default:
        break;
    }
    // Changes a copy, since the event passed in is constant. The window field becomes 0, the
    // source type comes from the view's own window record, and the kind is set to 10.
    bcallTyp event = buttonEvent;
    put<quint32>(event, EventRecord::Window, 0);
    event.bytes[EventRecord::Source] = char(windowRecordObject().value<quint8>(WwinSourceType));
    event.bytes[EventRecord::Kind] = 10;
    if (app())
        emit app()->sendPackage(event, -1);
}

void NetworkAppViewDefault::processShowMainView(bool success)
{
    // Reports readiness without showing anything itself. A view that is already visible, or a
    // start without success, is not reported.
    if (!isVisible() && success)
        emit notifyReadyForShow(widgetId());
}

void NetworkAppViewDefault::setVisible(bool visible)
{
    // The base class comes first, so that the windows are on screen when the focus manager looks
    // for one to receive the focus.
    NetworkAppViewBase::setVisible(visible);
    // A view that appears gives the focus back to the window that had it, or to its first one.
    if (visible && m_focusManager)
        m_focusManager->setFocus(FocusInterface::SearchRestore);
}

// The focus manager picks the window, then the view takes Qt's own focus. Key presses thus arrive
// at the view, where the manager sees them first as event filter. True is returned even without a
// manager.
bool NetworkAppViewDefault::takeFocus(Qt::FocusReason reason)
{
    if (m_focusManager)
        m_focusManager->setFocus(FocusInterface::SearchRestore);
    setFocus(reason);
    return true;
}

void NetworkAppViewDefault::setKeyHandlingDisabled(bool disabled)
{
    // The flag is kept here and in the manager and must be the same in both: the manager judges
    // the keys as a filter, keyPressEvent those that still reach the view.
    m_keyHandlingDisabled = disabled;
    if (m_focusManager)
        m_focusManager->setKeyHandlingDisabled(disabled);
}

void NetworkAppViewDefault::setWindowCursor(Qt::CursorShape shape)
{
    // Only framed windows show the wait cursor; menus and program tabs keep their own.
    if (shape == Qt::WaitCursor) {
        for (QWidget *widget : qAsConst(m_windows)) {
            if (auto *window = dynamic_cast<AbstractWindowBase *>(widget))
                window->setWindowCursor(shape);
        }
    }
    // Other shapes than the wait cursor are set on the view alone and show wherever a child has no
    // cursor of its own.
    setCursor(shape);
}

void NetworkAppViewDefault::unsetWindowCursor()
{
    // Takes back the cursor from all framed windows without asking which shape was set, so it also
    // fits when a window was added after setWindowCursor.
    for (QWidget *widget : qAsConst(m_windows)) {
        if (auto *window = dynamic_cast<AbstractWindowBase *>(widget))
            window->unsetWindowCursor();
    }
    // A window without a cursor of its own, and the area between the windows, show the view's:
    // kept, the wait cursor would stay over a program that has finished its work.
    unsetCursor();
}

void NetworkAppViewDefault::keyPressEvent(QKeyEvent *event)
{
    // With key handling on, the key takes Qt's normal course. With it off, the key becomes a
    // record for the server, and the base class is not called; the event stays accepted, so it
    // does not travel on to the parent as well.
    if (!m_keyHandlingDisabled) {
        NetworkAppViewBase::keyPressEvent(event);
        return;
    }
    emit sendEvent(ZWQeevent::keyEventRecord(event));
}

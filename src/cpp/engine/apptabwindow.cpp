/*
 * A top-level window that shows application views as tabs under a header of its own, driven by
 * window records. The constructor builds the header and fills it from the record; addViewTab()
 * then takes views in and the destructor releases them. Incoming records reach
 * processIncomingData(), which shows, hides or asks for removal of the window. In the other
 * direction, header buttons not handled here, and keys while key handling is disabled, leave as
 * records through sendEvent.
 */
#include "engine/apptabwindow.h"

#include "model/iconcontainer.h"
#include "view/app/networkappviewbase.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/tabbar.h"
#include "view/windows/zwqeevent.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Byte offset of the window fields within a record. The Wwin offsets count from here, so each
// access to a whole package must add it.
constexpr int WindowBlock = 48;

quint32 recordWindowNumber(const ZWQobject *record)
{
    // The base class needs the number before m_record exists, so it is read from the incoming
    // record; a null record gives 0.
    return record ? record->value<quint32>(WindowBlock + ContentWindowBase::WwinNumber) : 0;
}

} // namespace

AppTabWindow::AppTabWindow(ZWQobject *windowRecord, int appId, GlobalContext *context,
                           bool childrenShown)
    : TabLayout(recordWindowNumber(windowRecord), appId, context, childrenShown, false, nullptr),
      m_record(windowRecord ? ZWQbcwwin(windowRecord->getPackage()) : ZWQbcwwin())
{
    m_header = new InteractiveWindowHeader(widgetId(), context, false, this); // owned by the window
    m_header->setAppId(appId);
    // Stays hidden until setupHeader() has read the flags that decide on its visibility.
    m_header->hide();
    m_header->setWindowNumber(widgetId());
    outerLayout()->insertWidget(0, m_header, 0, Qt::AlignTop);
    setObjectName(QStringLiteral("AppTab id = ") + QString::number(widgetId()));
    setAcceptDrops(true);
    updatePalette();
    if (context) {
        setFont(context->font(-12));
        connect(context, &GlobalContext::notifyModelReceived, this, &TabLayout::processModelUpdate,
                Qt::UniqueConnection);
    }
    setForceCloseButtons(true);
    const char *part = m_record.getPackage() + WindowBlock;
    setLayoutOption(qint8(part[ContentWindowBase::WwinKind]));
    setFrameShown(quint8(part[ContentWindowBase::WwinFrameFlags]) & 0x02);
    m_itemDragMarkers = false;
    // Needs m_header and m_record, and so comes after both are set up.
    setupHeader();
    // Cuts the tab bar's close click off from TabLayout. The window as a whole is closed by header
    // button 102 instead.
    disconnect(tabBar(), &TabBar::closeButtonClicked, this, &TabLayout::closeButtonClicked);
    tabBar()->setCloseButtonVisible(false);
    m_outerEdges = krsGlobals::CentreDropArea;
    m_allowedDropAreas = krsGlobals::CentreDropArea;
}

AppTabWindow::~AppTabWindow()
{
    // The views go back to their programs.
    for (int i = count() - 1; i >= 0; --i) {
        if (auto *view = qobject_cast<NetworkAppViewBase *>(widget(i))) {
            takeWidget(i);
            view->setEmbedded(false);
            // Without a parent the view is not deleted along with this window's child widgets.
            // Together with setEmbedded(false) this undoes what addViewTab() did.
            view->setParent(nullptr);
        }
    }
    emit appTabClosed();
}

void AppTabWindow::setupHeader()
{
    const char *part = m_record.getPackage() + WindowBlock;
    m_header->setOwnButtonVisible(true);
    // The header must have the record before its texts, tab name and flags are read below.
    m_header->setWindowRecord(part, part + ContentWindowBase::WwinButtons);
    setWindowTitle(m_header->titelText());
    setWindowIconByName(m_header->tabName(QString()));
    // Either of the two lowest flag bits is enough to show the header.
    m_header->setVisible(m_header->headerFlags() & 0x03);
    connect(m_header, &InteractiveWindowHeader::notifyHeaderButtonTriggered, this,
            &AppTabWindow::processMainHeaderButtonTriggered);
    // Follows setWindowIconByName() so that the header gets the icon chosen there.
    m_header->setIcon(windowIcon());
}

void AppTabWindow::setWindowIconByName(const QString &name)
{
    GlobalContext *ctx = globalContext();
    IconContainer *icons = ctx ? ctx->getIconContainer() : nullptr;
    if (!icons)
        return;
    // Names the window for which the icon is wanted, such as "ProgTab, evnr = 7" for window 7.
    const QString context = QStringLiteral("ProgTab, evnr = ") + QString::number(widgetId());
    if (name.isEmpty())
        setWindowIcon(icons->icon(QStringLiteral("krs")));
    if (icons->hasIcon(name, QSize()))
        setWindowIcon(icons->iconWithContext(name, context));
    else
        icons->requestIcon(name, context, QSize());
}

void AppTabWindow::addViewTab(NetworkAppViewBase *view)
{
    if (!view)
        return;
    view->setEmbedded(true);
    // Not every view class need have this signal, and a connect by name to a missing one fails
    // only at run time with a warning. indexOfSignal() needs the normalized signature, so no blank
    // may follow the comma.
    if (view->metaObject()->indexOfSignal("titelUpdated(uint,QString)") >= 0)
        connect(view, SIGNAL(titelUpdated(uint, QString)), this, SLOT(updateTabTitel(uint, QString)),
                Qt::UniqueConnection);
    addTab(view, view->windowIcon(), view->windowTitle(), view->widgetId());
    view->show();
}

void AppTabWindow::setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType)
{
    // A negative id becomes 0; converted directly, -1 would turn into 4294967295.
    m_layoutId = uint(std::max(0, layoutId));
    setParentLayoutType(layoutType);
}

QString AppTabWindow::titelText() const
{
    return m_header->titelText();
}

QString AppTabWindow::titelTooltip() const
{
    return m_header->titelTooltip();
}

void AppTabWindow::updateTitelTexts(QString text, QString tooltip)
{
    m_header->setTitelTexts(text, tooltip);
}

bool AppTabWindow::takeFocus(Qt::FocusReason reason)
{
    TabLayout::takeFocus(reason);
    // Reports the focus as taken whatever the base class returned.
    return true;
}

void AppTabWindow::processMainHeaderButtonTriggered(bcallTyp buttonEvent)
{
    char *bytes = buttonEvent.bytes;
    quint32 button = 0;
    // The button number occupies bytes 12 to 15 in the machine's byte order. memcpy avoids reading
    // a quint32 through a char pointer that may not be aligned for it.
    std::memcpy(&button, bytes + 12, sizeof(button));
    switch (button) {
    case 100:
        showMinimized();
        break;
    case 101:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        break;
    case 102:
        requestClose();
        break;
    default:
        // Buttons other than 100 to 102 are not decided here: the record gets this window's source
        // type and is sent on.
        bytes[16] = m_record.getPackage()[WindowBlock + ContentWindowBase::WwinSourceType];
        bytes[18] = 10;
        emit sendEvent(buttonEvent);
        break;
    }
}

bool AppTabWindow::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = globalContext();
    // Only command 1 of group 'w' is accepted. errMessage is written only when the result is
    // false.
    if (!package || package->cmgr() != 'w' || package->cmd() != 1) {
        errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("Progtab(wwin)"), m_layoutId)
                         : QStringLiteral("Progtab(wwin)");
        return false;
    }
    const quint8 function = package->value<quint8>(WindowBlock + ContentWindowBase::WwinFunction);
    const quint8 control = package->value<quint8>(WindowBlock + ContentWindowBase::WwinControlFlags);
    // Functions 2 and 7 both ask for removal and differ only in the flag they pass. Function 3 is
    // accepted without any action, so it raises no error. A function without a case, such as 6,
    // fails with the detail "wwin.wwin.fkt = 6".
    switch (function) {
    case 1:
        if (control & 0x04)
            setForceCloseButtons(true);
        show();
        return true;
    case 2:
        emit removeWindow(widgetId(), false);
        return true;
    case 3:
        return true;
    case 4:
        hide();
        return true;
    case 5:
        show();
        return true;
    case 7:
        emit removeWindow(widgetId(), true);
        return true;
    default: {
        const uint number = package->value<quint32>(WindowBlock + ContentWindowBase::WwinNumber);
        const QString detail = QStringLiteral("wwin.wwin.fkt = ") + QString::number(function);
        errMessage = ctx ? ctx->msgFunctionNotImplemented(QStringLiteral("ProgTab(wwin)"), number, detail)
                         : detail;
        return false;
    }
    }
}

void AppTabWindow::keyPressEvent(QKeyEvent *event)
{
    // While key handling is disabled TabLayout does not see the key; it is turned into a record
    // and sent out instead.
    if (!m_keyHandlingDisabled) {
        TabLayout::keyPressEvent(event);
        return;
    }
    emit sendEvent(ZWQeevent::keyEventRecord(event));
}

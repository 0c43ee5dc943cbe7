/*
 * Lets one widget serve both as a container of tabs and as a window that can be placed in other
 * layouts. The window interfaces are mostly answered inline from a few stored values and from the
 * record kept at construction, so a placement setter changes what later queries return and moves
 * nothing by itself. Requests to the surroundings leave as signals, and the number that identifies
 * the window is the widget id of the layout base. Several interface calls have no effect for this
 * kind of window and have empty bodies.
 */
#pragma once

#include "engine/tablayout.h"
#include "records/zwqrecords.h"
#include "service/network/networkpackagegroupe.h"
#include "view/windows/widgetdatainterface.h"
#include "view/windows/windowinterface.h"
#include "view/windows/windowwithheaderbarinterface.h"

class InteractiveWindowHeader;
class NetworkAppViewBase;

/// The program tab: a server window whose pages are the main views of child programs. It is a
/// tab layout that answers as a window (placed and taken away by its window number), carries the
/// window header built from its record, never dissolves, and gives the views back to their
/// programs when it goes.
class AppTabWindow : public TabLayout,
                     public WidgetDataInterface,
                     public WindowInterface,
                     public WindowWithHeaderBarInterface
{
    Q_OBJECT
    Q_INTERFACES(WidgetInterface LayoutInterface MovableWidgetInterface FocusInterface
                     WindowBaseInterface WindowInterface WindowWithHeaderBarInterface
                         WidgetDataInterface)

public:
    /// windowRecord is the creating w/1 record; the window keeps a copy.
    AppTabWindow(ZWQobject *windowRecord, int appId, GlobalContext *context, bool childrenShown);
    ~AppTabWindow() override;

    void addViewTab(NetworkAppViewBase *view);
    InteractiveWindowHeader *header() const { return m_header; }
    bool isKeyHandlingDisabled() const { return m_keyHandlingDisabled; }
    void setWindowIconByName(const QString &name);

    // TabLayout
    bool showCloseButtonWhenEmpty() const override { return false; }
    bool dissolvesWhenEmpty() const override { return false; }

    // WidgetInterface
    int widgetType() const override { return krsGlobals::WindowWidget; }

    // WindowBaseInterface
    uint windowId() const override { return widgetId(); }
    QWidget *windowWidget() override { return this; }
    const char *windowRecord() const override { return m_record.getPackage(); }
    // QWidget::setParent hides the widget, so a window that was visible needs makeVisible() after
    // it has been moved to another parent.
    void setParentWidget(QWidget *parent) override { setParent(parent); }
    bool isEmbeddable() const override { return true; }
    bool isDialog() const override { return false; }

    // WindowInterface
    void setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType) override;
    // This value answers two queries, parentLayoutType() and layoutType(), so a change here also
    // changes the type this window reports for itself as a layout.
    void setParentLayoutType(krsGlobals::LayoutType layoutType) override { m_parentLayoutType = layoutType; }
    int layoutId() const override { return m_layoutId; }
    krsGlobals::LayoutType parentLayoutType() const override { return m_parentLayoutType; }
    void windowState(int) override {}
    bool isShown() const override { return isVisible(); }
    void makeVisible() override { show(); }
    void requestClose() override {}
    // An override of this name hides the overloads inherited from LayoutBase; the using
    // declarations below bring them back for callers that hold an AppTabWindow.
    void setSizeFactor(double factor) override { m_sizeFactor = factor; }
    // The orientation is ignored, one factor holds for both directions, and it is 0.0 until a
    // factor has been set.
    double sizeFactor(Qt::Orientation) const override { return m_sizeFactor; }
    using LayoutBase::setSizeFactor;
    using LayoutBase::sizeFactor;
    void setKeyHandlingDisabled(bool disabled) override { m_keyHandlingDisabled = disabled; }
    uchar layoutPlacementFlags() const override { return 0; }
    // The number is byte 5 of the record, read as unsigned: a byte of 0xC8 gives 200 and not -56
    // where char is signed. The record must therefore hold at least six bytes.
    int windowRecordNumber() const override { return quint8(m_record.getPackage()[5]); }
    void setWindowCursor(Qt::CursorShape) override {}
    void unsetWindowCursor() override {}

    // LayoutInterface
    int layoutType() const override { return m_parentLayoutType; }

    // WindowWithHeaderBarInterface
    QString titelText() const override;
    QString titelTooltip() const override;

    // WidgetDataInterface
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    // FocusInterface
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters) override { return false; }
    // Null is a regular answer here, so callers must test it before use.
    FocusManager *focusManager() const override { return nullptr; }

signals:
    void appTabClosed();
    void sendData(NetworkPackageGroupe packages);
    void removeWindow(uint windowId, bool saveReferance = false);

public slots:
    void processShortCut() override {}
    void processMainHeaderButtonTriggered(bcallTyp buttonEvent);
    void updateTitelTexts(QString text, QString tooltip = QString()) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupHeader();

    uint m_layoutId = 0;
    krsGlobals::LayoutType m_parentLayoutType = krsGlobals::NoLayout;
    double m_sizeFactor = 0.0;
    bool m_keyHandlingDisabled = false;
    // Null until a header is assigned; header() passes it on unchecked.
    InteractiveWindowHeader *m_header = nullptr;
    ZWQbcwwin m_record;
};

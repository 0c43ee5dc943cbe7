#pragma once

#include "records/bcalltyp.h"
#include "view/windows/contentwindowinterface.h"

#include <QByteArray>

class ZWQobject;

/// The part of every content widget that is not its toolkit class: it keeps a copy of the
/// window part bc_wwin, answers the window's questions from it, applies the design font and
/// palette of the window kind, links the header's focus manager with the content's own, answers
/// window-size requests and builds the close request. The header and the managers it points to
/// are owned elsewhere.
class ContentWindowBase : public ContentWindowInterface
{
public:
    // Offsets in the window part bc_wwin.
    static constexpr int WwinSize = 3080;
    static constexpr int WwinKeptSize = 680;
    static constexpr int WwinNumber = 0;
    static constexpr int WwinSourceType = 4;
    static constexpr int WwinFunction = 5;
    static constexpr int WwinControlFlags = 6;
    static constexpr int WwinFrameFlags = 7;
    static constexpr int WwinDialogFlags = 8;
    static constexpr int WwinPositionFlags = 9;
    static constexpr int WwinKind = 12;
    static constexpr int WwinButtonCount = 13;
    static constexpr int WwinPlacementFlags = 14;
    static constexpr int WwinWidth = 40;
    static constexpr int WwinHeight = 48;
    static constexpr int WwinTitle = 72;
    static constexpr int WwinTooltip = 200;
    static constexpr int WwinIconName = 456;
    static constexpr int WwinButtons = 680;
    static constexpr int WwinButtonSize = 200;
    static constexpr int WwinMaxButtons = 12;

    ContentWindowBase(uint windowNumber, int appId, GlobalContext *context, int kind);
    ~ContentWindowBase() override;

    // WidgetInterface
    int widgetType() const override { return krsGlobals::WindowWidget; }
    uint widgetId() const override { return m_windowNumber; }
    int appId() const override { return m_appId; }
    void setBlocked(bool blocked) override { m_blocked = blocked; }
    int windowKind() const override { return m_windowKind; }
    double frameWidth() const override;
    bool hasFrame() const override { return m_hasFrame; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // ContentWindowInterface
    void setHeaderBar(CustomHeaderBarInterface *header) override;
    void setKeyHandlingDisabled(bool disabled) override { m_keyHandlingDisabled = disabled; }
    GlobalContext *context() const override { return m_context; }
    void setWindowRecord(const char *wwin) override;
    void setWindowId(uint windowId) override { m_windowNumber = windowId; }
    void setCentredOnParent(bool centred) override { m_centredOnParent = centred; }
    void setContentAlignment(Qt::Alignment alignment) override;
    void setWindowKind(int kind) override { m_windowKind = kind; }
    uchar eventSourceType() const override { return uchar(m_sourceType); }
    QString headerTabName() const override;
    bool hasTabIcon() const override { return m_hasTabIcon; }
    bool showContent() override;
    bool isDialog() const override { return m_isDialog; }
    bool isClosable() const override { return m_isClosable; }
    bool hasFrameWhenEmbedded() const override { return m_hasFrameWhenEmbedded; }
    bool windowOptionE() const override { return m_windowOptionE; }
    QSize preferredSize() const override;
    uchar placementFlags() const override;
    bool centredOnParent() const override { return m_centredOnParent; }
    void setOrientation(Qt::Orientation orientation) override;
    Qt::Orientation orientation() const override { return Qt::Horizontal; }
    int outerEdges() const override { return 0; }
    int excludedDropAreas() const override { return 0; }
    bool isToolWindow() const override { return false; }
    void setToolSize(const QSize &size) override;
    void sendCloseRequest() override;
    void setContentFocus() override;
    void setLayoutId(int layoutId, krsGlobals::LayoutType layoutType) override;
    bool needsRepaint() const override { return m_needsRepaint; }
    void repaintContent(QList<QObject *> *objects = nullptr) override;
    void reorderContent(QObject *object) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override;
    int visibleScrollBars() const override { return m_visibleScrollBars; }
    QFont windowFont() const override;
    void setFocusSuspended(bool suspended) override;
    bool hasPendingData() const override { return false; }
    void setContentCursor(Qt::CursorShape shape) override;
    void unsetContentCursor() override;
    void relayoutContent() override;

    /// Answers a window-size request (b/5) with r/6, emitted as sendEvent; a request for a
    /// layout inside the window is refused with *ok false and the reason in errorText.
    virtual bcallTyp processWindowSize(const ZWQobject &request, bool *ok, QString *errorText);
    virtual void updateFont();
    virtual void updateSizes();
    virtual void updatePalette();
    /// An object of the content that must see its keys before the window's focus managers do;
    /// the window keeps it the last filter installed on the content widget.
    virtual QObject *ownKeyFilter() { return nullptr; }

    CustomHeaderBarInterface *header() const { return m_header; }
    bool isBlocked() const { return m_blocked; }
    bool isFocusSuspended() const { return m_focusSuspended; }
    bool isKeyHandlingDisabled() const { return m_keyHandlingDisabled; }
    bool wasShownOnce() const { return m_shownOnce; }
    /// The first 680 bytes of the window part.
    const QByteArray &windowPart() const { return m_wwin; }

    /// The close-request event of a window: e/2 with kind 10.
    static bcallTyp closeRequest(uint windowNumber, uchar sourceType);
    /// Font index of the content, of the title and the palette kind of a window kind.
    static int contentFontIndex(int kind);
    static int titleFontIndex(int kind);
    static int paletteKind(int kind);

protected:
    /// Emits a record through the content's sendEvent(bcallTyp) signal.
    void emitSendEvent(const bcallTyp &event);
    void setOwnFocusManager(FocusManager *manager) { m_focusManager = manager; }
    FocusManager *ownFocusManager() const { return m_focusManager; }
    void setVisibleScrollBars(int bars) { m_visibleScrollBars = bars; }
    void setNeedsRepaint(bool needed) { m_needsRepaint = needed; }

private:
    QWidget *contentWidget() const;

    int m_appId = 0;
    uint m_windowNumber = 0;
    int m_sourceType = 0;
    int m_windowKind = 0;
    bool m_needsRepaint = false;
    bool m_hasTabIcon = true;
    bool m_windowOptionE = false;
    bool m_blocked = false;
    bool m_focusSuspended = false;
    bool m_keyHandlingDisabled = false;
    bool m_isDialog = false;
    bool m_shownOnce = false;
    bool m_isClosable = false;
    bool m_hasFrame = false;
    bool m_hasFrameWhenEmbedded = false;
    bool m_centredOnParent = false;
    CustomHeaderBarInterface *m_header = nullptr;
    int m_visibleScrollBars = 0;
    FocusManager *m_focusManager = nullptr;
    QByteArray m_wwin;
    GlobalContext *m_context = nullptr;
};

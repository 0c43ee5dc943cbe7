#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class GlobalContext;
class ZWFontMetrics;

// The drawn push button of the forms (g/2): background pattern, frame, an image (icon, symbol
// or a picture set by code), caption and menu marker, in the look of its state. A click is
// hit-tested and reported by its layout. Built by the record factory in the connection's
// thread from the command bytes; it makes no widget there. Once dispatched it belongs to its
// receiver.
class GKnopf : public ZWQbcgknopf, public GElement
{
public:
    static constexpr int DefaultFontIndex = -13;
    static constexpr int PositionBlock = 40;

    // Record offsets.
    enum Offset {
        FunctionByte = 8,
        StateByte = 10,
        LayoutByte = 13,
        DisplayFlagsByte = 14,
        PatternStyleByte = 16,
        SymbolNumberByte = 17,
        SymbolFlagsByte = 18,
        AttachByte = 19,
        ShortcutByte = 20,
        StateColorBytes = 21,
        SourceTypeByte = 27,
        SymbolRotation = 36,
        CaptionFontSize = 96,
        IconSizeValue = 104,
    };
    // Text fields of the record: icon names 0 to 3, caption, tooltip.
    enum TextFieldIndex { IconNames = 0, CaptionText = 1, ToolTipText = 2 };
    enum State : quint8 { Normal = 0, Highlighted = 1, Pressed = 2, Disabled = 3, Invisible = 4 };
    enum DisplayFlag : quint8 {
        IconImage = 0x01,
        Caption = 0x02,
        Frame = 0x08,
        SymbolImage = 0x10,
        MenuMarker = 0x20,
    };
    // Image and caption arrangement.
    enum Arrangement : quint8 { ImageLeft = 0, ImageAbove = 1, CaptionLeft = 2, CaptionAbove = 3 };

    GKnopf(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GKnopf(GlobalContext *context, int appId);
    ~GKnopf() override;

    quint8 state() const { return value<quint8>(StateByte); }
    // Stores the state in the record; the look follows with applyStateStyle. While the button
    // is disabled by setDisabled, it is also the state that enabling gives back.
    void setState(quint8 state)
    {
        if (m_disabledByCaller)
            m_savedState = state;
        setValue<quint8>(StateByte, state);
    }
    void applyStateStyle();

    QString caption() const { return text(CaptionText); }
    void setCaption(const QString &caption) { setText(CaptionText, 0, caption); }
    QString recordToolTip() const { return text(ToolTipText); }
    void setRecordToolTip(const QString &toolTip) { setText(ToolTipText, 0, toolTip); }
    QString iconName(int index) const { return text(IconNames, index); }
    void setIconName(int index, const QString &name) { setText(IconNames, index, name); }
    quint8 sourceType() const { return value<quint8>(SourceTypeByte); }
    // The picture shown as the button image; kept as a copy and marked as set by code.
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QIcon imageIcon() const;
    // Whether the button shows the named icon (any icon when the name is empty).
    bool usesIcon(const QString &name) const;
    void setMenuIndicator(bool shown);
    bool isMenuIndicatorShown() const { return m_markerShown; }
    // A flat button draws no background, no frame and no focus frame.
    void setFlat(bool flat) { m_flat = flat; }
    bool isFlat() const { return m_flat; }
    // Index into the design's font model; not part of the record.
    int fontIndex() const { return m_fontIndex; }
    void setFontIndex(int index) { m_fontIndex = index; }

    quint8 displayFlags() const { return m_displayFlags; }
    quint8 arrangement() const { return m_layout; }
    double iconSize() const { return m_iconSize; }
    bool isHovered() const { return m_hover; }
    // Hidden by the server's state 4; the state look decides it.
    bool isInvisible() const { return m_invisible; }
    // Hidden by its container (a toolbar's overflow, an embedded window's header), whatever the
    // server's state says.
    bool isSetHidden() const { return m_setHidden; }
    bool iconFound() const { return m_iconFound; }
    int spacing() const { return m_spacing; }
    QRect imageRect() const { return m_imageRect; }
    QRect captionRect() const { return m_captionRect; }
    QColor textColor() const { return m_textColor; }
    QFont captionFont() const { return m_font; }
    const ZWQbcgrahm &frameRecord() const { return m_frame; }
    const ZWQbcgrect &patternRecord() const { return m_pattern; }
    // Drawn without its background pattern, as on a layout's header line.
    void clearPattern();
    const ZWQbcgsym &symbolRecord() const { return m_symbol; }
    // Null until the menu marker was first shown.
    const ZWQbcgsym *markerRecord() const { return m_marker.get(); }

    virtual void loadIconImage();
    void loadSymbolImage();
    // Whether the layout keeps room for the picture, shown or not.
    bool reservesImage() const;

    // GElement
    bool canTakeFocus() const override;
    void clearFocus() override;
    bool hasShortcut() const override { return shortcutKey() != 0; }
    int shortcutKey() const override { return value<quint8>(ShortcutByte); }
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setLogicalWidth(double mm) override;
    void setLogicalHeight(double mm) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return cmd(); }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
    void applyPosition() override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    void updateDesign() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    bool isElementActive() const override { return !isElementHidden(); }
    int hitTest(int x, int y, GElement **hit) override;
    bool processKeyFunction(int function, bool *sendClick) override;
    bool isHoverable() const override { return state() == Normal; }
    bool hoverAt(int x, int y) override;
    bool hasToolTip() const override { return !recordToolTip().isEmpty(); }
    QString toolTipText() const override;
    void attachToParent(double parentHeight) override;
    bool setDisabled(bool disabled) override;
    void setHidden(bool hidden) override { m_setHidden = hidden; }
    bool isElementHidden() const override { return m_invisible || m_setHidden; }

protected:
    // Sets the hover look; the state style follows in state 0.
    void setHover(bool hover) { m_hover = hover; }
    void setDisplayFlags(quint8 flags) { m_displayFlags = flags; }

private:
    void initOwnRecords();
    void computeIconSize();
    void drawCaption(QPainter *painter) const;
    // The spacing in millimetres of one axis.
    double spacingMm(bool horizontal) const;
    double logicalWidth() const;
    double logicalHeight() const;
    double markerWidth() const;
    double markerHeight() const;

    ZWQbcgrahm m_frame;
    ZWQbcgrect m_pattern;
    int m_fontIndex = DefaultFontIndex;
    quint8 m_displayFlags = 0;
    quint8 m_layout = 0;
    double m_iconSize = 0.0;
    bool m_hover = false;
    bool m_markerShown = false;
    QImage m_image;
    bool m_imageSetByCode = false;
    ZWQbcgsym m_symbol;
    QFont m_font;
    // Metrics of a font sized by the record's caption font size; otherwise the design's.
    std::unique_ptr<ZWFontMetrics> m_ownMetrics;
    int m_spacing = 0;
    QRect m_imageRect;
    QRect m_captionRect;
    QColor m_textColor;
    double m_cornerFactor = 0.0;
    bool m_invisible = false;
    bool m_setHidden = false;
    bool m_iconFound = false;
    std::unique_ptr<ZWQbcgsym> m_marker;
    quint8 m_savedState = 0;
    bool m_disabledByCaller = false;
    bool m_flat = false;
};

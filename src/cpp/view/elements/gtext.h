#pragma once

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class GlobalContext;
class ZWFontMetrics;

// The drawn text of a form (g/10): one line, several lines, a text wrapped to a width or a
// rotated line, in its own font, colour and alignment, on an optional background. Takes part in
// the layout's text search and in mouse selection. Built by the record factory in the
// connection's thread from the command bytes; it makes no widget there. Window headers make
// one without a record for their titles.
class GText : public ZWQbcgtext, public GElement, public SelfCheckingPackageInterface
{
public:
    static constexpr int PositionBlock = 32;

    // Record offsets.
    enum Offset {
        AlignmentByte = 8,
        FontIndexByte = 9,
        TextColorByte = 10,
        BackgroundColorByte = 11,
        FlagsByte = 12,
        BackgroundStyleByte = 13,
        ChangeByte = 14,
        FontStyleByte = 15,
        TextRgb = 16,
        RotationAngle = 28,
    };
    enum Flag : quint8 {
        WidthFollowsContent = 0x01,
        HeightFollowsContent = 0x04,
        Selectable = 0x10,
        WrapIntoClip = 0x20,
        OwnWordWrap = 0x40,
    };
    enum TextFieldIndex { ToolTipField = 0, TextField = 1 };

    GText(const char *command, GlobalContext *context, int appId);
    // A text without a server record (header titles): the empty record, filled by its creator.
    GText(GlobalContext *context, int appId);
    ~GText() override;

    QString textContent() const { return m_text; }
    void setTextContent(const QString &text);
    QString displayedText() const { return m_displayedText; }
    QRect textRect() const { return m_textRect; }
    QStringList lines() const { return m_lines; }
    bool isMultiLine() const { return m_multiLine; }
    int lineHeight() const { return m_lineHeight; }
    int sideMargin() const { return m_sideMargin; }
    int textWidth() const { return m_textWidth; }
    QSize blockSize() const { return m_blockSize; }
    QFont font() const { return m_font; }
    QColor textColor() const { return m_textColor; }
    double fontHeight() const { return m_fontHeight; }
    const ZWQbcgrect &backgroundRecord() const { return m_background; }
    const ZWQbcgrahm &frameRecord() const { return m_frame; }

    // SelfCheckingPackageInterface
    QList<InteractionModel> checkPackage(GlobalContext *context) override;
    QString packageDescription() const override { return describe(); }

    // GElement
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    void logicalSize(double *width, double *height, int mode) const override;
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return cmd(); }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override { return value<quint8>(ChangeByte) == 1; }
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    bool findText(int *x, const QString &pattern, int caseSensitivity, int direction) override;
    bool updateFromElement(GElement *newer, QString *log) override;
    bool isSelectable() const override { return flagByte() & Selectable; }
    QString selectedText() const override;
    bool hasToolTip() const override { return !m_toolTip.isEmpty(); }
    // The tooltip of a text without a server record (header titles).
    void setToolTip(const QString &toolTip)
    {
        setText(ToolTipField, 0, toolTip);
        m_toolTip = toolTip;
    }
    bool isAutoSize(bool horizontal) const override;
    QString toolTipText() const override { return m_toolTip; }

private:
    void initOwnRecords();
    void takeTexts();
    quint8 flagByte() const { return value<quint8>(FlagsByte); }
    void wrapText();
    void wrapWord(const QString &piece, QString &line, int &lineWidth, int &widest,
                  int blockWidth);
    int alignmentFlags() const;
    void paintSingleLine(QPainter *painter, bool searchActive, quint8 hitType,
                         int caseSensitivity, const QString &searchText);

    QString m_toolTip;
    QString m_text;
    QFont m_font;
    // Either the font model's shared metrics or m_ownMetrics.
    const ZWFontMetrics *m_metrics = nullptr;
    std::unique_ptr<ZWFontMetrics> m_ownMetrics;
    int m_lineHeight = 0;
    int m_sideMargin = 0;
    int m_textWidth = 0;
    QSize m_blockSize;
    QStringList m_lines;
    bool m_multiLine = false;
    QColor m_textColor;
    QRect m_textRect;
    QString m_displayedText;
    double m_fontHeight = 0.0;
    ZWQbcgrect m_background;
    ZWQbcgrahm m_frame;
};

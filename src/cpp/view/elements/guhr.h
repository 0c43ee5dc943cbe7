#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class GlobalContext;
class RepaintUhr;

// The clock element (g/19): a digital clock (caption over "hh:mm" or "hh:mm:ss") or an
// analogue face showing the client's local time, repainted every second. Built by the record
// factory in the connection's thread from the command bytes; it makes no widget or timer
// there (applyRecord starts the timer in the GUI thread). Once dispatched it belongs to its
// receiver.
class GUhr : public ZWQbcguhr, public GElement
{
public:
    static constexpr int PositionBlock = 48;
    static constexpr int RepaintInterval = 1000;
    enum Kind : quint8 { Minutes = 0, Seconds = 1, Analogue = 3 };
    enum Flag : quint8 { ProgramDesign = 0x02, Divider = 0x04, OwnFrame = 0x08 };

    GUhr(const char *command, GlobalContext *context, int appId);
    ~GUhr() override;

    QString timeFormat() const { return m_format; }
    QRectF faceRect() const { return m_face; }
    QRectF captionRect() const { return m_captionRect; }
    QRectF timeRect() const { return m_timeRect; }
    QColor color(int i) const { return m_colors[qBound(0, i, 4)]; }
    // Paints the clock as it stands at that time of day.
    void paintAt(QPainter *painter, ZWRenderer *renderer, const QTime &time);

    // GElement
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 19; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override { return false; }
    bool hasRepainter() const override { return true; }
    QObject *repainter() const override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    int designApp() const;
    void snapAnalogueSize();

    QColor m_colors[5];
    QString m_format;
    QFont m_captionFont;
    QFont m_timeFont;
    int m_captionNarrow = 0;
    double m_timeHalfNarrow = 0.0;
    int m_lineWidth = 0;
    // The record named no background colour: the clock is drawn without a background pattern.
    bool m_plainBackground = false;
    QRectF m_face;
    QRectF m_captionRect;
    QRectF m_timeRect;
    std::unique_ptr<RepaintUhr> m_timer;
    ZWQbcgrect m_background;
    ZWQbcgrahm m_frame;
    ZWQbcgrahm m_focusFrame;
};

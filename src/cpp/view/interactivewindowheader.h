#pragma once

#include "engine/zwrenderinterface.h"
#include "records/bcalltyp.h"
#include "view/customheaderbarinterface.h"

#include <QFrame>
#include <QIcon>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>

class FocusManager;
class GKnopf;
class GlobalContext;

/// The title bar the client draws above a server window: the title with its tooltip and the
/// server's header buttons left and right of it, laid out in millimetres by their index in the
/// element row. A click on a button becomes an event record for the server.
class InteractiveWindowHeader : public QFrame, public CustomHeaderBarInterface, public ZWRenderInterface
{
    Q_OBJECT
    Q_INTERFACES(CustomHeaderBarInterface)

public:
    static constexpr int ButtonRecordSize = 784;
    static constexpr int DefaultTitleIndex = 12;

    InteractiveWindowHeader(uint windowNumber, GlobalContext *context, bool noOwnButton,
                            QWidget *parent);
    ~InteractiveWindowHeader() override;

    // CustomHeaderBarInterface
    QWidget *headerWidget() override { return this; }
    QObject *headerObject() override { return this; }
    FocusManager *focusManager() const override { return m_focusManager; }
    void setWindowRecord(const char *wwin, const char *buttons) override;
    bool processButtonState(const char *gknopfsta) override;
    bool processHeaderElement(ZWQobject *package, QString &errMessage) override;
    void setTitleFont(int fontIndex) override;
    void setTitelTexts(QString text, QString tooltip) override;
    void setTitelTooltip(QString tooltip) override;
    QString titelText() const override { return m_titleText; }
    QString titelTooltip() const override { return m_titleTooltip; }
    int headerFlags() const override { return m_headerFlags; }
    void setWindowIcon(QString iconName) override;
    QString tabName(QString defaultName) const override;
    int windowKind() const override { return m_windowKind; }
    void setHeaderMode(int mode) override;
    void setHeaderOption(bool option) override { m_headerOption = option; }
    void clearHeaderElements() override;
    QSize sizeHint() const override { return m_headerSizeHint; }
    QSize minimumSizeHint() const override { return m_headerMinimumSizeHint; }
    void updateElementColors() override;
    void recalculateElements() override;
    void setEventSourceType(uchar type) override;

    // ZWRenderInterface
    int renderElementKind() const override { return m_windowKind; }
    bool renderVariant() const override { return true; }
    bool renderBorder() const override { return false; }
    void renderBorderSides(int &sides) const override { sides = 15; }
    bool renderBackground() const override { return true; }
    bool renderHasFocus() const override { return false; }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const override;

    void setEmbedded(bool embedded);
    bool isEmbedded() const { return m_embedded; }
    void setWindowNumber(uint windowNumber) { m_windowNumber = windowNumber; }
    uint windowNumber() const { return m_windowNumber; }
    /// The text the title element shows (empty while the header sits in a tab).
    QString shownTitle() const { return m_shownTitle; }
    QIcon headerIcon() const { return m_icon; }
    void updateElementFonts();
    int titleIndex() const { return m_titleIndex; }
    /// Row indexes in ascending order (the title included).
    QList<int> rowIndexes() const;
    /// The evsub of the button at a row index, -1 for the title or an empty index.
    int evsubAt(int index) const;
    /// The button record at a row index, null for the title or an empty index.
    const GKnopf *buttonAt(int index) const;
    /// Where an element of the row lies, in pixels of the header.
    QRect elementRect(int index) const;

public slots:
    void reorderElements();
    void calculateSizeHint();
    /// An event record of a header element: passed on to the window as notifyHeaderButtonTriggered.
    void processFeldEvent(bcallTyp event, bool logText, QString idString);
    void processFeldEvent(bcallTyp event, bool logText) { processFeldEvent(event, logText, QString()); }
    void processFeldEvent(bcallTyp event) { processFeldEvent(event, true, QString()); }
    void processIconUpdate(QString iconName);

signals:
    void notifyHeaderButtonTriggered(bcallTyp event);
    void notifyHeaderDoubleClicked();
    void notifyHeaderTextsChanged(uint windowNumber, QString text, QString tooltip);
    void notifyHeaderTextsChanged(uint windowNumber, QString text);
    void notyfyHeaderIconChanged();
    /// Records the header builds complete for the server (help requests, disabled keys).
    void sendEvent(bcallTyp event);

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Element
    {
        std::unique_ptr<GKnopf> button; // null for the title
        QRectF rectMm;
        bool hidden = false;
    };

    std::unique_ptr<GKnopf> buildEntryButton(const char *entry, int n) const;
    QSizeF elementSizeMm(const Element &element) const;
    QFont titleFont() const;
    QFont buttonFont() const;
    int elementAt(const QPoint &pos) const;
    void setIcon(const QIcon &icon);

    uint m_windowNumber = 0;
    uchar m_eventSourceType = 0;
    GlobalContext *m_context = nullptr;
    FocusManager *m_focusManager = nullptr;
    bool m_headerOption = false;
    bool m_noOwnButton = false;
    int m_titleFontIndex = -8;
    int m_titleIndex = DefaultTitleIndex;
    std::map<int, Element> m_row;
    QMap<int, int> m_elementIndexes;
    QString m_iconName;
    QIcon m_icon;
    QString m_titleText;
    QString m_titleTooltip;
    QString m_shownTitle;
    int m_windowKind = 0;
    int m_headerFlags = 0;
    QSize m_headerSizeHint;
    QSize m_headerMinimumSizeHint;
    bool m_embedded = false;
    QSizeF m_elementGap;
};

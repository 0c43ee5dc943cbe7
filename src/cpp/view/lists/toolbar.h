#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"

#include <QByteArray>
#include <QFrame>
#include <QMultiMap>
#include <QSize>
#include <QSizeF>

#include <memory>

class FeldManager;
class FrameFocusManager;
class GElement;
class GFeld;
class GKnopf;
class ToolbarFocusWidget;
class ZWQobject;

/// The toolbar a server program builds with menu records of kind 2: a row or column of buttons
/// (from menu records) and input fields (from field records) with gaps between them. When it is
/// too short for its elements it hides them from the end and offers the hidden buttons behind
/// an overflow button. It answers the records that address its elements and passes their events
/// on. Owns the field manager, the focus manager and the element container.
class ToolBar : public QFrame, public ContentWindowBase
{
    Q_OBJECT

public:
    static constexpr int RecordSize = 624;
    static constexpr int WindowKind = 2;

    ToolBar(uint windowNumber, int appId, const ZWQobject *record, GlobalContext *context, QWidget *parent,
            bool flag);
    ~ToolBar() override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    // WidgetInterface / ContentWindowInterface
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    QSize sizeHint() const override { return m_sizeHint; }
    QSize minimumSizeHint() const override;
    const char *windowRecord() const override { return m_record.constData(); }
    QString tabName() const override { return QStringLiteral("tab_toolmen"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    uchar placementFlags() const override { return 0; }
    bool isToolWindow() const override { return true; }
    Qt::Orientation orientation() const override { return m_horizontal ? Qt::Horizontal : Qt::Vertical; }
    void setOrientation(Qt::Orientation orientation) override;
    void setToolSize(const QSize &size) override;
    void relayoutContent() override;
    void setFocusSuspended(bool suspended) override;
    bool showContent() override;

    ToolbarFocusWidget *container() const { return m_container; }
    FrameFocusManager *frameFocusManager() const { return m_focusManager; }
    FeldManager *feldManager() const { return m_feldManager; }
    /// The length along the toolbar that the shown elements need, in millimetres.
    double shownLength() const { return m_shownLength; }
    QSizeF extent() const { return m_extent; }
    QSizeF gaps() const { return m_gaps; }
    QSize toolSize() const { return m_toolSize; }
    bool isOverflowActive() const { return m_overflowActive; }
    int buttonCount() const { return m_buttonCount; }
    int hiddenButtonCount() const { return m_hiddenButtons; }
    int hiddenElementCount() const { return m_hiddenElements; }

public slots:
    void processFeldEvent(bcallTyp event, bool withText, QString text);
    void processFeldEvent(bcallTyp event) { processFeldEvent(event, true, QString()); }
    void processIconUpdate(QString iconName);
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name);

signals:
    void sendEvent(bcallTyp event);
    void showIssue(const InteractionModel &issue);
    void notifyToCloseWindow(uint windowId, bool removeReference);
    void hideWindow();
    void showWindow();
    void sizeChanged();
    void modelChanged(GlobalContext::ContextModelType type);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEvent *event) override;

private:
    bool processMenuRecord(const ZWQobject &record, QString &errMessage);
    bool processValueList(const ZWQobject &record, QString &errMessage);
    bool processButtonState(const ZWQobject &record, QString &errMessage);
    bool processField(const ZWQobject &record, QString &errMessage);
    bool processFieldText(const ZWQobject &record, QString &errMessage);
    // A button built from a menu record; the function byte says new (1) or change (3).
    std::unique_ptr<GKnopf> buttonFromMenuRecord(const ZWQobject &record, quint8 function) const;
    void addButton(const ZWQobject &record);
    GElement *findElement(quint8 recordType, qint32 evsub) const;
    QString unknownElement(const QString &what, qint32 evsub, const QString &detail) const;
    void takeGaps(const ZWQobject &record);
    void applyElementDesign();
    void applyButtonDesigns();
    void applyColors();
    void applyFonts();
    void overflowStep();
    void fittingStep();
    // Hides the last shown element from the end (never the first), buttons only when asked.
    bool hideLast(bool buttonsOnly);
    bool showNext(double available, double overflowLength);
    void placeElements(bool skipHidden);
    void storeSizeHint(const QSize &hint);
    double along(const GElement *element) const;
    double gapAlong() const { return m_horizontal ? m_gaps.width() : m_gaps.height(); }
    bool hasOtherThanButtons() const;

    double m_shownLength = 0.0;
    QSize m_toolSize;
    QSizeF m_extent {-1.0, -1.0};
    bool m_horizontal = false;
    FeldManager *m_feldManager = nullptr;
    FrameFocusManager *m_focusManager = nullptr;
    ToolbarFocusWidget *m_container = nullptr;
    QMultiMap<QString, qint32> m_iconWaiting;
    int m_buttonCount = 0;
    int m_hiddenButtons = 0;
    int m_hiddenElements = 0;
    bool m_overflowActive = false;
    QSizeF m_gaps {0.0, 0.0};
    QByteArray m_record;
    QSize m_sizeHint;
};

#pragma once

#include "records/bcalltyp.h"
#include "records/zwqrecords.h"
#include "utilitys/interactionmodel.h"
#include "view/contentwindowbase.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>

class GlobalContext;
class QFrame;
class ZWQobject;

/// The content widget of a form window: it takes the layout, element, field text and button
/// state records addressed to its window, keeps the form they describe, and sends the form's
/// event records (e/2) for field input and button presses. The form keeps copies of what it is
/// given; the sender keeps ownership of every record object it hands in.
class FrameWidget : public QScrollArea, public ContentWindowBase
{
    Q_OBJECT

public:
    // Source kinds and field event kinds of the e/2 records the form sends.
    static constexpr quint8 ButtonSource = 9;
    static constexpr quint8 FieldSource = 12;
    enum FieldEventKind : quint8 { SelectionButtonUsed = 1, InputCommitted = 2, InputChanged = 3 };
    // Button states of g/3.
    enum ButtonState : quint8 { Usable = 0, NotUsable = 3, Hidden = 4, TakeFocus = 10 };
    // Function byte of g/12.
    static constexpr quint8 FocusAndSelect = 2;
    static constexpr quint8 MarkChanged = 8;

    enum ElementType { NoElement = 0, ButtonElement = 2, FieldElement = 11, ImageElement = 15 };
    struct Focus
    {
        int type = NoElement;
        qint32 evsub = 0;
        bool textSelected = false;
    };

    /// A local frame: window number, application number, context and the flag of its window
    /// kind (1 for a frame the client fills itself).
    FrameWidget(uint windowId, int appId, GlobalContext *context, int flag,
                QWidget *parent = nullptr);
    ~FrameWidget() override;

    uint widgetId() const override { return m_windowId; }
    int appId() const override { return m_appId; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return m_context; }
    void setWindowRecord(const char *wwin) override;
    const char *windowRecord() const override { return m_windowRecord.getPackage(); }
    void setWindowId(uint windowId) override;
    void setContentAlignment(Qt::Alignment alignment) override { setAlignment(alignment); }
    void setFocusSuspended(bool suspended) override { m_focusSuspended = suspended; }
    QString tabName() const override { return QStringLiteral("tab_wwin"); }
    bool isFixedSize(Qt::Orientation orientation) const override
    {
        Q_UNUSED(orientation)
        return false;
    }

    /// Takes a record addressed to this window (a w/1 window record becomes the current one);
    /// false, with the reason in errMessage, when it is refused. The caller keeps the record.
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    /// First showing: visible, keyboard focus to the form's current element.
    bool showContent() override;
    /// Repaints the form.
    void repaintContent(QList<QObject *> *objects = nullptr) override;

    /// The user's input in a field of the form: sends its event (source 12).
    void sendFieldEvent(qint32 evsub, FieldEventKind kind, const QString &text);
    /// The user pressed a button of the form: sends its event (source 9).
    void sendButtonEvent(qint32 evsub);

    // What the form holds. A layevnr of 0 means the layout addressed last.
    bool hasField(qint32 evsub, qint32 layevnr = 0) const;
    QString fieldText(qint32 evsub, qint32 layevnr = 0) const;
    bool isFieldHidden(qint32 evsub, qint32 layevnr = 0) const;
    bool isFieldChanged(qint32 evsub, qint32 layevnr = 0) const;
    QString fieldCaption(qint32 evsub, qint32 layevnr = 0) const;
    bool hasButton(qint32 evsub) const;
    /// The button's state (ButtonState), -1 for a button the form does not have.
    int buttonState(qint32 evsub) const;
    QString buttonCaption(qint32 evsub) const;
    QImage buttonImage(qint32 evsub) const;
    bool hasLayout(qint32 layevnr) const { return m_layouts.contains(layevnr); }
    /// Layout numbers in the order their records arrived.
    QList<qint32> layoutOrder() const { return m_layoutOrder; }
    Focus focus() const { return m_focus; }
    /// Counts the times the form had to be laid out again (an element appeared or vanished).
    int layoutRuns() const { return m_layoutRuns; }

signals:
    void sendEvent(const bcallTyp &event);
    void showIssue(const InteractionModel &issue);

private:
    struct Field
    {
        QByteArray record;
        QString caption;
        QString toolTip;
        QString content;
        QString key;
        bool changed = false;
    };
    struct Button
    {
        QByteArray record;
        qint32 layevnr = 0;
        QString caption;
        QString toolTip;
        QImage image;
        int fontIndex = 0;
        quint8 state = Usable;
    };
    struct Image
    {
        QByteArray record;
        QImage image;
    };
    struct Layout
    {
        QByteArray record;
        qint32 parent = 0;
        QMap<qint32, Field> fields;
        QMap<qint32, Image> images;
    };

    bool takeLayout(const ZWQobject &record, QString &errMessage);
    bool takeField(const ZWQobject &record, QString &errMessage);
    bool takeFieldText(const ZWQobject &record, QString &errMessage);
    bool takeButton(const ZWQobject &record, QString &errMessage);
    bool takeButtonState(const ZWQobject &record, QString &errMessage);
    bool takeImage(const ZWQobject &record, QString &errMessage);
    const Field *findField(qint32 evsub, qint32 layevnr) const;
    QString noLayoutText(qint32 layevnr, const char *element, qint32 evsub) const;
    void layOutAgain();

    uint m_windowId = 0;
    int m_appId = 0;
    GlobalContext *m_context = nullptr;
    int m_flag = 0;
    ZWQbcwwin m_windowRecord;
    bool m_focusSuspended = false;
    QFrame *m_contentFrame = nullptr;
    QHash<qint32, Layout> m_layouts;
    QList<qint32> m_layoutOrder;
    QMap<qint32, Button> m_buttons;
    qint32 m_lastLayout = 0;
    Focus m_focus;
    int m_layoutRuns = 0;
    bool m_shownOnce = false;
};

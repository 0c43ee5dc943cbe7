#pragma once

#include "records/bcalltyp.h"
#include "view/framefocusresponsibleinterface.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class FrameFocusManager;
class GElement;
class GKnopf;
class GlobalContext;
class Menu;
class QAction;

/// The one child of a toolbar: it holds the toolbar's buttons and input fields in toolbar order,
/// paints them, turns clicks and the activation key into event records, shows hover looks and
/// tooltips, and owns the overflow button with the menu that offers the buttons that do not
/// fit. The toolbar's frame focus manager reaches the elements through it. The container owns the
/// elements and the overflow button; the toolbar owns the overflow menu.
class ToolbarFocusWidget : public QWidget, public FrameFocusResponsibleInterface
{
    Q_OBJECT

public:
    static constexpr int ButtonRecordSize = 784;
    static constexpr quint8 ButtonType = 2;
    static constexpr quint8 InputFieldType = 11;
    static constexpr quint8 TextListType = 13;

    ToolbarFocusWidget(uint windowNumber, GlobalContext *context, int appId, QWidget *parent);
    ~ToolbarFocusWidget() override;

    /// Appends the element and keeps it for the toolbar's lifetime.
    GElement *addElement(std::unique_ptr<GElement> element);
    /// The first element with the newer one's record type and evsub takes over its record;
    /// false with "element nicht gefunden" when there is none.
    bool replaceElement(GElement *newer, QString *errorText);
    const QList<GElement *> &elements() const { return m_elements; }
    GKnopf *overflowButton() const { return m_overflowButton.get(); }
    Menu *overflowMenu() const { return m_overflowMenu; }
    GElement *hoverElement() const { return m_hoverElement; }
    GElement *currentElement() const { return m_currentElement; }
    /// While blocked, mouse, tooltip and key filtering do nothing.
    void setBlocked(bool blocked) { m_blocked = blocked; }
    bool isBlocked() const { return m_blocked; }

    // FrameFocusResponsibleInterface
    void clearElements() override;
    void installFocusFilter(QObject *filter) override;
    void setFocusToWidget() override;
    void setCurrentElement(FrameFocusInterface *element) override;
    void updateElementRect(const QRect &rect) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool processKeyFunction(int keyFunction, FrameFocusInterface *element) override;
    bool isCursorModeActive() const override { return false; }
    bool isFirstFocusElement(FrameFocusInterface *element) const override;
    bool isLastFocusElement(FrameFocusInterface *element) const override;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void extendMenue();
    void processActionTriggered(QAction *action);

signals:
    void sendEvent(bcallTyp event);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A click record e/2 with the element's event source; false when the element sends nothing.
    bool clickEvent(GElement *element, quint8 mouseButton, bcallTyp *record) const;
    void repaintElement(const GElement *element);
    bool overflowShown() const;

    QList<GElement *> m_elements;
    std::vector<std::unique_ptr<GElement>> m_owned;
    std::unique_ptr<GKnopf> m_overflowButton;
    Menu *m_overflowMenu = nullptr;
    uint m_windowNumber = 0;
    GlobalContext *m_context = nullptr;
    GElement *m_hoverElement = nullptr;
    FrameFocusManager *m_focusManager = nullptr;
    GElement *m_currentElement = nullptr;
    bool m_blocked = false;
};

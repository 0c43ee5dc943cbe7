#pragma once

#include "view/windows/elementfocuswidget.h"

#include <QList>

#include <memory>
#include <vector>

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
class ToolbarFocusWidget : public ElementFocusWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonRecordSize = 784;
    static constexpr quint8 ButtonType = 2;
    static constexpr quint8 InputFieldType = 11;
    static constexpr quint8 TextListType = 13;

    // Whether the element sits in the overflow. A button the server hid (state 4) keeps its
    // place in the row and is not in the overflow for that.
    static bool inOverflow(const GElement *element);

    ToolbarFocusWidget(uint windowNumber, GlobalContext *context, int appId, QWidget *parent);
    ~ToolbarFocusWidget() override;

    /// Appends the element and keeps it for the toolbar's lifetime.
    GElement *addElement(std::unique_ptr<GElement> element);
    /// The first element with the newer one's record type and evsub takes over its record;
    /// false with "element nicht gefunden" when there is none.
    bool replaceElement(GElement *newer, QString *errorText);
    const QList<GElement *> &elements() const { return m_elements; }
    QList<GElement *> focusElements() const override { return m_elements; }
    GKnopf *overflowButton() const { return m_overflowButton.get(); }
    Menu *overflowMenu() const { return m_overflowMenu; }
    /// While blocked, mouse, tooltip and key filtering do nothing.
    void setBlocked(bool blocked) { m_blocked = blocked; }
    bool isBlocked() const { return m_blocked; }

    // FrameFocusResponsibleInterface
    void clearElements() override;
    bool processKeyFunction(int keyFunction, FrameFocusInterface *element) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void extendMenue();
    void processActionTriggered(QAction *action);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool overflowShown() const;

    QList<GElement *> m_elements;
    std::vector<std::unique_ptr<GElement>> m_owned;
    std::unique_ptr<GKnopf> m_overflowButton;
    Menu *m_overflowMenu = nullptr;
    bool m_blocked = false;
};

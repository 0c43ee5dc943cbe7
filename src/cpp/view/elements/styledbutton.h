#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/elements/gknopf.h"
#include "view/windows/focusinterface.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QTimer>

class Menu;

// A real push button that looks and sizes itself like a drawn form button: for window headers,
// tab bars, toolbars, dialogs and editors. It sends an event record (e/2) on release, on its
// shortcut and on the activation key, shows an attached menu when pressed and held, names its
// shortcut key in its tooltip and follows design-model and icon updates. GUI thread only.
class StyledButton : public QAbstractButton, public GKnopf, public FocusInterface
{
    Q_OBJECT
    Q_INTERFACES(FocusInterface)

public:
    static constexpr int HoldMilliseconds = 500;

    // A symbol button (frame and symbol image).
    StyledButton(quint8 symbol, int angle, const QString &toolTip, int evsub, int parevnr,
                 GlobalContext *context, int appId, QWidget *parent);
    // Icon image, caption and frame.
    StyledButton(GlobalContext *context, int appId, QWidget *parent);
    // Bound to the program's context until its owner calls setWindowContext.
    explicit StyledButton(QWidget *parent);
    // An icon button.
    StyledButton(const QIcon &icon, const QString &toolTip, int evsub, int parevnr,
                 GlobalContext *context, int appId, QWidget *parent);
    // A caption with an icon by name; an empty name shows no image.
    StyledButton(const QString &caption, const QString &toolTip, const QString &iconName, int evsub,
                 int parevnr, GlobalContext *context, int appId, QWidget *parent);
    // An icon by name.
    StyledButton(const QString &iconName, const QString &toolTip, int evsub, int parevnr,
                 GlobalContext *context, int appId, QWidget *parent);
    ~StyledButton() override;

    // Answers whether the state changed; state 3 disables the widget.
    bool setButtonState(int state);
    void setCaption(const QString &caption);
    // The widget's tooltip names the shortcut key when one is set; shown as plain text.
    void setToolTipText(const QString &text);
    void setShortcutKey(int keyFunction);
    // 1 icon image, 2 caption, 8 frame, 16 symbol image, 32 menu marker.
    void setContentFlags(int flags);
    void setIcon(const QIcon &icon);
    void iconImage(const QSize &size);
    // The menu stays the caller's.
    void setMenu(Menu *menu);
    Menu *menu() const;
    void setMenuOnPress(bool onPress) { m_menuOnPress = onPress; }
    void setButtonSize(int width, int height);
    void setWindowContext(GlobalContext *context, int appId);
    // The kind byte of the event records the button sends.
    void setEventKind(int kind) { m_eventKind = kind; }
    bool isHoldTimerActive() const { return m_holdTimer.isActive(); }

    // Both bases use these names: the widget's and the element's overloads are all at hand.
    using QAbstractButton::size;
    using GKnopf::size;
    using QAbstractButton::text;
    using GKnopf::text;
    using QAbstractButton::setText;
    using GKnopf::setText;

    // GElement
    bool isHidden() const override { return !isVisible(); }
    bool setFocus(int reason) override;
    using QAbstractButton::setFocus;
    void clearFocus() override;
    void setFocusManager(QObject *manager) override;
    bool focusIntoChildren(int direction) override;
    void setParentWidget(QWidget *parent) override;
    bool updateGeometry() override;
    void applyPosition() override;
    void updateColors() override;
    void updateFonts() override;
    void loadIconImage() override;
    bool setDisabled(bool disabled) override;
    void setHidden(bool hidden) override;
    bool hasShortcut() const override { return GKnopf::hasShortcut(); }
    int shortcutKey() const override { return GKnopf::shortcutKey(); }

    // FocusInterface
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override { return nullptr; }
    void installFocusFilter(QObject *filter) override;
    bool processFocusKey(uint keyFunction) override;

    QSize sizeHint() const override;

signals:
    void sendEvent(const bcallTyp &event);
    void showIssue(const InteractionModel &issue);

public slots:
    void processShortCut() override;
    void menuTimerEnded();
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change, const QString &name);
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change);
    void processIconUpdate(const QString &iconName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void initialise(bool clickFocus);
    // A release carries the pointer's place on the screen; the shortcut and the key none.
    void sendButtonEvent(quint8 evtext, quint8 mbutton, const QPointF *globalPixels);
    void showMenuAt(const QPoint &globalPosition);
    void refreshLook();
    void connectContext();

    int m_eventKind = 0;
    QPointer<Menu> m_menu;
    bool m_menuOnPress = false;
    QTimer m_holdTimer;
    bool m_iconSet = false;
    QIcon m_icon;
};

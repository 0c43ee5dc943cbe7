#pragma once

#include <QFrame>
#include <QIcon>
#include <QString>
#include <QVariant>

class GlobalContext;
class QBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class TabBar;

/// The client's own tab container: a frame stacking pages under a tab bar, page i belonging to
/// tab i. Pages outlive it: on destruction they lose their parent and go back to their owners.
class TabWidget : public QFrame
{
    Q_OBJECT

public:
    TabWidget(GlobalContext *context, int appId, QWidget *parent = nullptr);
    ~TabWidget() override;

    int insertTab(int index, QWidget *page, const QString &title, const QString &tooltip,
                  const QIcon &icon, bool closable);
    int insertTab(int index, QWidget *page, const QString &title, const QString &tooltip,
                  bool closable);
    int addTab(QWidget *page, const QString &title, const QString &tooltip, const QIcon &icon,
               bool closable);
    int addTab(QWidget *page, const QString &title, const QString &tooltip, bool closable);
    /// Takes the page out of the stack (its tab goes too) without deleting it.
    QWidget *takeWidget(int index);
    int count() const;
    int currentIndex() const;
    QWidget *currentWidget() const;
    int indexOf(QWidget *page) const;
    QWidget *widget(int index) const;
    TabBar *tabBar() const { return m_tabBar; }
    QStackedWidget *stack() const { return m_stack; }
    void setCurrentIndex(int index);
    void setTabText(int index, const QString &text);
    void setTabToolTip(int index, const QString &tooltip);
    void setTabIcon(int index, const QIcon &icon);
    void setTabItemsOption(bool locked);
    void setTabOrientation(int type);
    void setForceCloseButtons(bool force) { m_forceCloseButtons = force; }
    bool forceCloseButtons() const { return m_forceCloseButtons; }
    void setPalette(const QPalette &palette);
    void setVisible(bool visible) override;
    QSize minimumSizeHint() const override;
    GlobalContext *globalContext() const { return m_context; }

signals:
    void currentChanged(int index);
    void tabCloseButtonClicked(QVariant index);

public slots:
    virtual void processCurrentChanged(int index);
    void stackedWidgetRemoved();
    virtual bool moveTab(int fromIndex, int toIndex);

protected:
    QVBoxLayout *outerLayout() const { return m_outer; }
    /// Within a burst of inserts into a visible tab widget the page stack stays off screen until
    /// the event loop runs again; the bar, the current tab and the stack's current page follow
    /// each insert at once.
    void setStackHiddenInBursts(bool hidden) { m_hideStackInBursts = hidden; }

private:
    void beginInsertBurst();
    void showHeldStack();

    GlobalContext *m_context;
    bool m_forceCloseButtons = false;
    bool m_hideStackInBursts = false;
    bool m_burstPending = false;
    bool m_stackHeldOff = false;
    QVBoxLayout *m_outer = nullptr;
    QBoxLayout *m_inner = nullptr;
    TabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
};

#pragma once

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QVector>

class OverlayWidget;
class QWidget;

/// The order of the modal windows of one scope (the whole client, or one application):
/// only the top window takes keyboard input; the windows below have their focus handling
/// suspended, and the scope's overlay veils its area while more than one window is stacked.
/// A window removed while covered stays in place, marked, until everything above it is gone.
class SmartWindowStack : public QObject
{
    Q_OBJECT

public:
    explicit SmartWindowStack(QObject *parent = nullptr);
    ~SmartWindowStack() override;

    void pushWindow(QWidget *window);
    /// Takes the window off the stack. A covered window is only marked and deleted when it
    /// surfaces; the top window is deleted later when deleteWindow is set.
    void removeWindow(QWidget *window, bool deleteWindow);
    /// Takes a window that closes but lives on (a popup shown again later) off the stack at
    /// once, wherever it stands; the windows above it keep their places.
    void withdrawWindow(QWidget *window);
    /// Removes and deletes every window, top first.
    void closeAllWindows();
    QWidget *topWindow() const;
    int count() const { return m_entries.size(); }
    bool contains(const QWidget *window) const;

    /// The stack does not own the overlay; it forgets an overlay whose parent window leaves it.
    void setOverlay(OverlayWidget *overlay);
    bool hasOverlay() const;

public slots:
    void windowDeleted(QObject *object);

private:
    using Entry = QPair<QWidget *, bool>; // window (null once destroyed while covered), removed

    static void setSuspended(QWidget *window, bool suspended);
    void release(QWidget *window);

    QVector<Entry> m_entries;
    QPointer<OverlayWidget> m_overlay;
};

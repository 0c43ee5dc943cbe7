#pragma once

#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"

#include <QWidget>

#include <memory>

class GlobalContext;
class ZWQobject;

/// The window of one server program: the instance hands it every record it does not handle
/// itself and shows it free or inside another program's tab. The concrete views turn the
/// records into windows; this base keeps what the instance asks of every view.
class NetworkAppViewBase : public QWidget
{
    Q_OBJECT

public:
    NetworkAppViewBase(GlobalContext *context, int appId, uint widgetId, QWidget *parent = nullptr);
    ~NetworkAppViewBase() override;

    uint widgetId() const { return m_widgetId; }
    int appId() const { return m_appId; }
    GlobalContext *context() const { return m_context; }

    /// Handles one record of the program and owns it from then on; false, with the reason in
    /// message, when the view cannot place it.
    virtual bool renderModel(std::unique_ptr<ZWQobject> record, QString &message) = 0;
    /// Takes the title, flags and sizes of a window record (w/1) that creates or updates the view.
    virtual void setupHeader(ZWQobject *windowRecord) = 0;

    /// Whether the view sits as a tab in another program's tab window.
    bool isEmbedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    /// The element number of the window record: for an embedded view the parent program.
    int windowEvnr() const { return m_windowEvnr; }
    void setWindowEvnr(int evnr) { m_windowEvnr = evnr; }
    /// A print run of the view is open; a lost connection then only marks the program closing.
    bool isPrinting() const { return m_printing; }
    void setPrinting(bool printing) { m_printing = printing; }

    /// Place and size from the window record, in pixels.
    virtual void placeView(const QPoint &position, const QSize &size);
    virtual void setWindowCursor(Qt::CursorShape shape);
    virtual void unsetWindowCursor();
    /// Shows an issue in the view's own message window.
    virtual void showMessageDialog(const InteractionModel &issue);

signals:
    void notifyReadyForShow(uint widgetId);
    void sendData(NetworkPackageGroupe packages);
    void removeWindow(uint widgetId);
    void showIssue(const InteractionModel &issue);
    void isEmbedded(bool embedded);

public slots:
    /// Painting resumes after a burst of records.
    virtual void processEnabledUpdates();

private:
    GlobalContext *m_context = nullptr;
    const int m_appId;
    const uint m_widgetId;
    int m_windowEvnr = 0;
    bool m_embedded = false;
    bool m_printing = false;
};

#pragma once

#include "view/app/networkappviewbase.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>

class AppTabWindow;
class ContentWindowInterface;
class EditorVerwalter;
class FileViewerManager;
class FocusInterface;
class FocusManager;
class LayoutManager;
class QMenu;
class QScrollArea;
class QTimer;
class WidgetInterface;
class WindowBaseInterface;
class ZWQwlayout;

/// The view every server program gets: it turns the program's window records into windows
/// (form windows, lists, and dialogs on the program's window stack), hands every record for an
/// existing window to that window's content and acts on the server's own view commands
/// (show-all, arrangement, key handling).
class NetworkAppViewDefault : public NetworkAppViewBase
{
    Q_OBJECT

public:
    /// The view of a program's window record (copied); without record the program's default
    /// view, which creates no window area of its own.
    NetworkAppViewDefault(NetworkApp *app, const ZWQobject *windowRecord, QWidget *parent);
    ~NetworkAppViewDefault() override;

    /// Makes every program's views NetworkAppViewDefaults.
    static void install();

    bool renderModel(std::unique_ptr<ZWQobject> record, QString &errMessage) override;
    void setupHeader(ZWQobject *windowRecord) override;

    void setWindowCursor(Qt::CursorShape shape) override;
    void unsetWindowCursor() override;
    void setKeyHandlingDisabled(bool disabled) override;
    /// The size stored as the view's wish when there is one, else what its layout asks for.
    QSize sizeHint() const override;
    void setVisible(bool visible) override;
    bool takeFocus(Qt::FocusReason reason) override;
    FocusManager *focusManager() const override { return m_focusManager; }
    bool isKeyHandlingDisabled() const { return m_keyHandlingDisabled; }
    /// The window for element and layout records that name none; set by g/1.
    uint currentWindow() const { return m_currentWindow; }
    /// The widgets in the window area whose class is AppTabWindow.
    QList<AppTabWindow *> appTabWindows() const;
    /// The window area: the server's arrangement of the embeddable windows.
    LayoutManager *layoutManager() const { return m_layoutManager; }
    /// The quiet time after the last arrangement change before it goes to the server.
    void setLayoutSaveInterval(int milliseconds);
    int layoutSaveInterval() const;

signals:
    void notifyWidgetAdded(uint widgetId);
    void notifyWidgetReplaced(WidgetInterface *oldWindow, WidgetInterface *newWindow);
    void notifyWidgetDeleted(uint widgetId, bool removeReference);
    void showAllWidgetsInLayoutManger(bool saveLayout);
    void instructCreateLayout(ZWQwlayout *record);
    void instructHideWidgetFromLayout(uint layoutId, uint widgetId);
    void instructDeleteLayout();
    void instructUpdateLayout(ZWQwlayout *record);

public slots:
    /// Takes a window out of the view; a dialog leaves the window stack, anything else is
    /// deleted with the next return to the event loop.
    void processRemoveWidget(uint widgetId, bool removeReference);
    void processMainHeaderButtonTriggered(const bcallTyp &buttonEvent);
    void processShowMainView(bool success);
    /// Sends the arrangement once the window area has been quiet for the save interval.
    void processSaveLayoutStructure();
    void processEnsureVisibleContent(int x, int y);
    /// A window that asks to be brought to the front is scrolled into sight in the window area,
    /// once it has its place there.
    void processWindowMadeImportant(uint widgetId);
    /// Sends the window area's arrangement to the server as one group.
    void saveWLayout();

protected:
    /// Wraps a new content widget in a dialog or an interactive window and files it.
    void processAddContentWidget(ContentWindowInterface *content, ZWQobject *record);
    /// Files a finished window: dialogs go on the window stack, the others into the window area.
    void processAddWidget(WindowBaseInterface *window);
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Gives the window area the room its windows need at least, and the room to share it by
    /// their factors, as far as the screen allows: the view grows with it, and only what the
    /// screen cannot show scrolls.
    void fitWindowArea();
    bool deliver(uint window, ZWQobject &record, const QString &kind, const QString &detail, QString &errMessage);
    bool deliverElement(uint window, ZWQobject &record, const QString &detail, QString &errMessage);
    bool refuseMissingClass(const char *className, uint window, QString &errMessage) const;
    bool renderWindow(ZWQobject &record, QString &errMessage);
    /// A print (w/1 function 9) or PDF (16) run: the form drawn onto pages, filed by its number.
    bool startPrintRun(ZWQobject &record, bool pdf, QString &errMessage);
    /// The manager of the file and web viewers, made with the first file-show record.
    FileViewerManager *fileViewers();
    /// The manager of the editor windows, made with the first edit record that opens one.
    EditorVerwalter *editors();
    bool renderForms(std::unique_ptr<ZWQobject> &record, QString &errMessage);
    bool renderGraphics(ZWQobject &record, QString &errMessage);
    bool renderServerData(ZWQobject &record, QString &errMessage);
    bool renderArrangement(std::unique_ptr<ZWQobject> &record, QString &errMessage);
    void processCommand(const ZWQobject &record);
    void showAll(bool saveLayout);
    void connectWindow(QWidget *window);
    void bringImportantWindowIntoSight();
    void forgetImportantWindow();
    /// Keeps a context menu on the window stack only while it is shown.
    void stackWhileShown(QMenu *menu);
    /// Whoever deletes a filed window, the view forgets it under its number.
    void watchWindow(uint number, QWidget *widget);
    void forgetDestroyedWindow(uint number, QObject *gone, FocusInterface *focus);
    QString kindText(int number) const;

    bool m_keyHandlingDisabled = false;
    uint m_currentWindow = 0;
    QScrollArea *m_scrollArea = nullptr;      // child of the view
    FocusManager *m_focusManager = nullptr;   // child of the view
    LayoutManager *m_layoutManager = nullptr; // owned by the scroll area
    QTimer *m_saveTimer = nullptr;            // child of the view
    FileViewerManager *m_fileViewers = nullptr; // child of the window area
    EditorVerwalter *m_editors = nullptr;       // child of the view
    QHash<QObject *, QMetaObject::Connection> m_windowWatches;
    QPointer<QWidget> m_importantWindow;      // kept in sight in the window area
    QSize m_sharingSize;                      // the window area's room when the view last grew for it
};

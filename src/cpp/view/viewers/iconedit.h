#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class DataTransferWorker;
class DrawWidget;
class IconUndoView;
class PaintSettings;
class QHBoxLayout;
class QLabel;
class QUndoStack;
class QVBoxLayout;
class ToolArea;
class ZWQobject;
class ZoomPanel;

/// The content of the server's icon editor window (f/14): it receives the icon the server
/// streams and lets the person draw on it on a zoomed canvas with tools, colours and an undo
/// history; on the server's request it saves the icon into the program's file folder and sends
/// it to the server path, under the same or a new path, takes back all changes or sends the
/// check record. The modified state goes to the server whenever it is set.
class IconEdit : public QWidget, public ContentWindowBase
{
    Q_OBJECT

public:
    static constexpr int RecordSize = 3400;
    static constexpr int WindowBlock = 320;

    IconEdit(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context, QWidget *parent = nullptr,
             bool flag = true);
    ~IconEdit() override;

    QObject *object() override { return this; }
    void setBlocked(bool blocked) override;
    QWidget *widget() override { return this; }
    const char *windowRecord() const override { return m_record.constData(); }
    QString tabName() const override { return QStringLiteral("tab_edit"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    bool processIcoeditFunction(const ZWQobject &record);
    /// Writes the icon into the file folder and sends it to the server path.
    void saveIcon();

    /// The edited icon.
    QImage image() const;
    QString fileName() const { return m_fileName; }
    QString serverPath() const { return m_serverPath; }
    bool isModified() const { return m_modified; }
    DrawWidget *canvas() const { return m_canvas; }
    ToolArea *toolArea() const { return m_toolArea; }
    ZoomPanel *zoomPanel() const { return m_zoomPanel; }
    IconUndoView *undoView() const { return m_undoView; }
    QUndoStack *undoStack() const { return m_stack; }
    PaintSettings *paintSettings() const { return m_settings; }
    QLabel *positionLabel() const { return m_positionLabel; }
    QLabel *iconSizeLabel() const { return m_sizeLabel; }
    QLabel *ratioLabel() const { return m_ratioLabel; }
    /// Sends the saved icon; made on the first open.
    DataTransferWorker *transferWorker() const { return m_worker; }

signals:
    void showIssue(const InteractionModel &issue);
    void sendZwqObject(ZWQobject *package);
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void notifyToCloseWindow(uint windowId, bool removeReferance);
    void notifyWindowIconReceived();
    void hideWindow();
    void showWindow();
    void sizeChanged();
    void resizeWindow(bool calcNewPosition = true);
    void makeImportantWindow(uint widgetId);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay = 0);
    void notifyHideOverlayPicture();
    void modelChanged(GlobalContext::ContextModelType type);
    void setIconSize(int size);
    void enableUndo(bool enabled);
    void beginFileTransfer(TransferTask task);

public slots:
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void setIsModified(bool modified);
    void processIconUpdate(const QString &iconName);
    void processColorModel();
    void processFontModel();
    void updatePosition(QPoint pixel);
    void updatePixelSize(int factor);
    void updateIconSize(int size);
    void canUndoChanged(bool canUndo);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepOnScreen();
    void queueKeepOnScreen();
    void retranslateLabels();
    bool processEditRecord(const ZWQobject &record, QString &errMessage);
    void open();
    void readPaths();
    void takeChunk(const ZWQobject &record);
    void issue(const QString &title, const QString &text, krsGlobals::MessageType type);
    QString folder(int *problem, QString *detail) const;

    QHBoxLayout *m_mainLayout = nullptr;  // the window's layout
    QVBoxLayout *m_leftLayout = nullptr;  // inside the main layout
    ToolArea *m_toolArea = nullptr;       // child
    ZoomPanel *m_zoomPanel = nullptr;     // child
    DrawWidget *m_canvas = nullptr;       // child of the zoom panel
    IconUndoView *m_undoView = nullptr;   // child
    QLabel *m_positionLabel = nullptr;    // child
    QLabel *m_sizeLabel = nullptr;        // child
    QLabel *m_ratioLabel = nullptr;       // child
    PaintSettings *m_settings = nullptr;  // owned, saved with the window's end
    QString m_fileName;
    QString m_serverPath;
    QByteArray m_chunks;
    bool m_receiving = false;
    DataTransferWorker *m_worker = nullptr; // child
    TransferTask m_task;
    QUndoStack *m_stack = nullptr;          // child
    bool m_modified = false;
    bool m_canUndo = false;
    int m_cleanIndex = 0;
    QByteArray m_record;
    // What the screen leaves this content below and right of its window's corner; the record's
    // size is bounded by it. Unbounded until the window first shows.
    QSize m_room{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QPointer<QWidget> m_watchedWindow;
    bool m_keepQueued = false;
};

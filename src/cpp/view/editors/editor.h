#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class ScrollSummaryView;
class TextDocument;
class QThread;
class QVBoxLayout;
class TextEditor;
class UndoStack;
class ZWQbcfedit;
class ZWQbcfeditfkt;
class ZWQobject;

/// The content of an editor window: one server edit (f/11) with its inner editor. It routes
/// every record addressed to its window number, turns the window function of the edit record
/// into window actions, passes the server's edit functions on to the further views of the same
/// file, and hands the inner editor's events, data and issues up to the view. A further window
/// on a file that is already open shares the first one's text and undo stack.
class Editor : public QWidget, public ContentWindowBase
{
    Q_OBJECT

public:
    static constexpr int WindowBlock = 952;
    static constexpr int HeaderEntryFlags = 0;
    static constexpr quint8 ViewCloseFlag = 0x40;

    /// The first view of a file, with a text of its own.
    Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
           QWidget *parent = nullptr, bool flag = true);
    /// A further view of the file that other edits.
    Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
           Editor *other, QWidget *parent = nullptr, bool flag = true);
    ~Editor() override;

    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    const char *windowRecord() const override;
    QString tabName() const override { return QStringLiteral("tab_edit"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    void setBlocked(bool blocked) override;
    void setHeaderBar(CustomHeaderBarInterface *header) override;
    void setContentFocus() override;
    void setLayoutId(int layoutId, krsGlobals::LayoutType layoutType) override;
    void repaintContent(QList<QObject *> *objects = nullptr) override;
    void setVisible(bool visible) override;

    TextEditor *textEditor() const { return m_innerEditor; }
    QSharedPointer<TextDocument> sharedDocument() const;
    ScrollSummaryView *summaryView() const { return m_summaryView; }
    QSharedPointer<UndoStack> sharedUndoStack() const;
    /// true: the file path of the edit (f/11 text at 440); false: its save path (696).
    QString getFilePath(bool filePath) const;
    int getEditType() const;
    void setEditType(int type);
    QString getEditName() const;
    /// The inner editor takes the names of another edit record.
    void setEditRecord(ZWQbcfedit *record);
    void setViewCount(bool shared, int count);
    bool isSharedView() const { return m_sharedView; }
    int viewCount() const { return m_viewCount; }
    /// The row the cursor goes to once the text has loaded (-1 none).
    void setStartRow(int row);
    void requestFile(TransferTask task, bool timeCheckFirst);
    QThread *editorThread() const { return m_editorThread; }
    int viewCloseEntry() const { return m_viewCloseEntry; }

    virtual void focusEditor();
    void applyDesign();
    void applyFont();

signals:
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void notifyToCloseWindow(uint windowId, bool removeReferance);
    void hideWindow();
    void showWindow();
    void makeImportantWindow(uint widgetId);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay = 0);
    void notifyHideOverlayPicture();
    void sizeChanged();
    void modelChanged(GlobalContext::ContextModelType type);
    void notifyToCloseEditor(const QString &pathSynonym, uint evnr, Editor *editor);
    void sendEditFkt(ZWQbcfeditfkt *record);
    void focusEvent(uint widgetId);
    void sendLayoutId(int layoutId, krsGlobals::LayoutType type, int evnr);
    void enablePaintevents(bool value);
    void sendEditRequest(int id, const QString &fileName, int editType, int showRow);

public slots:
    void select(int currentRow = -1);
    void receiveEditFkt(ZWQbcfeditfkt *record);
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void setFileChanged(bool changed);
    void processHeaderBtnTriggered(const bcallTyp &event);
    void checkAutosaveExists();

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupLayout();
    void connectEditor();
    bool processEditRecord(const ZWQobject &record, QString &errMessage);
    bool processEditFunction(ZWQbcfeditfkt &record, QString &errMessage, bool fromServer);
    bool processDataRecord(const ZWQobject &record, QString &errMessage);
    bool processButtonState(const ZWQobject &record, QString &errMessage);
    void takeHeaderRecord();
    void takeWindowPart(const ZWQbcfedit &record);
    const char *windowPartOf(const ZWQbcfedit *record) const;
    void log(const QString &text, krsGlobals::MessageType type) const;

    QVBoxLayout *m_mainLayout = nullptr; // owned by the window
    QHBoxLayout *m_editorRow = nullptr; // owned by the main layout
    TextEditor *m_innerEditor = nullptr; // child
    ScrollSummaryView *m_summaryView = nullptr; // child
    int m_viewCloseEntry = -1;
    bool m_autosavePending = false;
    bool m_sharedView = false;
    bool m_fileChanged = false;
    int m_viewCount = 1;
    // The window's edit record, and the one the inner editor keeps; both copies of the
    // server's records, which last only while the view handles them.
    std::unique_ptr<ZWQbcfedit> m_editRecord;
    std::unique_ptr<ZWQbcfedit> m_innerRecord;
    QThread *m_editorThread;
};

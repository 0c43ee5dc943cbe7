#pragma once

#include "records/bcalltyp.h"
#include "records/bceeventtyp.h"
#include "service/transfertask.h"
#include "service/velteditor/methodlistentry.h"
#include "utilitys/interactionmodel.h"

#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

class DefaultWindowInterface;
class Editor;
class MultiColTreeView;
class NetworkApp;
class SearchListProxy;
class TableView;
class VeltMethodProxy;
class ZWQbcfedit;
class ZWQbcflistfkt;
class QWidget;

/// The side windows of the script editors of one view: compiler messages, the method window,
/// two lists of texts to insert and the global-search results. The server creates them as
/// ordinary list windows and names their numbers in every edit record. This manager fills the
/// method window for the active editor, marks the compiler list's messages in the editors, and
/// takes the person's row choices: one that concerns an open file is handled here (jump, mark,
/// insert), any other goes on to the server. GUI thread only; the editor manager owns it.
class ExtraWindowManager : public QObject
{
    Q_OBJECT

public:
    enum ExtraWindowType {
        CompilerWindow = 0,
        MethodWindow = 1,
        VeltTextWindow = 2,
        VeltClassWindow = 3,
        SearchWindow = 4
    };
    Q_ENUM(ExtraWindowType)

    /// Row formats of the side windows.
    static constexpr int MethodRowNumberWidth = 6;
    static constexpr int MethodRowTextWidth = 250;
    /// Method-window rows handed to the list in one turn of the event loop: a source of
    /// declarations has one entry a line, and the list is filled again at every parse. 20,000
    /// rows at once held the GUI thread 1.2 s each time; the first turn of 500 took 14 ms.
    static constexpr int MethodRowsPerTurn = 500;

    /// viewWindows and editorsByPath belong to the editor manager and its view and must outlive
    /// this manager.
    ExtraWindowManager(NetworkApp *app, QMap<uint, QWidget *> *viewWindows,
                       QMultiHash<QString, Editor *> *editorsByPath, QObject *parent = nullptr);
    ~ExtraWindowManager() override;

    /// Learns the side windows an edit record names and its insertion columns; the first time,
    /// the named windows that exist already are attached.
    void registerWindows(const ZWQbcfedit &record, QObject *editorManager);
    bool isExtraWindow(uint windowNumber) const { return m_windowTypes.contains(windowNumber); }
    /// Attaches a side window: its events go through the editor manager's task queue.
    void windowCreated(DefaultWindowInterface *window, QObject *editorManager);
    void replayPendingEvent();
    void forgetEditor(uint editorId) { m_outlineRows.remove(editorId); }

    uint activeEditorId() const { return m_activeEditorId; }
    void setActiveEditorId(uint editorId) { m_activeEditorId = editorId; }
    bool pendingEvent() const { return m_pendingEvent; }
    void setPendingEvent(bool pending) { m_pendingEvent = pending; }
    QString pendingFile() const { return m_pendingFile; }
    void setPendingFile(const QString &file) { m_pendingFile = file; }
    int pendingLine() const { return m_pendingLine; }
    void setPendingLine(int line) { m_pendingLine = line; }
    /// The number of the window of a type: the attached one, else the first registered; 0 when
    /// none.
    uint windowOfType(int type) const;
    /// The attached window of a type; null when none exists now.
    QWidget *attachedWindow(int type) const;
    QString methodWindowTitle() const { return m_methodWindowTitle; }
    QString infoMessageFile() const { return m_infoMessageFile; }
    QMap<uint, int> outlineRows() const { return m_outlineRows; }
    int insertTextColumn() const { return m_insertTextColumn; }
    int insertCommentColumn() const { return m_insertCommentColumn; }
    int classTextColumn() const { return m_classTextColumn; }
    int classCommentColumn() const { return m_classCommentColumn; }

public slots:
    void compilerErrorChosen(int listRow);
    void aktMethodChanged(int outlineNumber, uint editId);
    void processSendEvent(const bceeventTyp &event);
    void processExtraWindowRemoved(uint widgetId);
    bool processCompilerUpdate(int row, int fkt, int fkte);
    bool processCompilerUpdate(int row, int fkt) { return processCompilerUpdate(row, fkt, 0); }
    bool processVeltWindowPressed(ExtraWindowManager::ExtraWindowType type, int row);
    void checkUpdateMethodWindow(uint widgetid, bool newWindow);
    void checkUpdateMethodWindow(uint widgetid) { checkUpdateMethodWindow(widgetid, false); }
    void processMethodWindowPressed(int row);
    bool processSearchWindowPressed(int row);

signals:
    void sendEvent(const bcallTyp &event);
    /// A list function for the side window of that number, to be handled as if the server had
    /// sent it; the receiver owns the record.
    void processListData(uint windowNumber, ZWQbcflistfkt *package);
    void processShowCompilerErrors(Editor *edit, bool showMeldung);
    void processClearCompilerErrors(Editor *edit);
    void processInsertText(Editor *edit, const QString &text, const QString &kommentar, bool emptyClass);
    /// The receiver owns the proxy.
    void processMethodChosen(Editor *edit, VeltMethodProxy *method);
    /// The receiver owns the result.
    void processGlobalSearch(Editor *edit, SearchListProxy *searchRes);
    void finishedOutline();
    void showIssue(const InteractionModel &issue);
    void requestFile(const TransferTask &task, bool checkTime);

private:
    // forward: a choice not handled here goes to the server (and is kept for a replay).
    // True when handled here.
    bool handleEvent(const bceeventTyp &event, bool forward);
    void refreshMethodWindow(bool newWindow);
    // The next rows of the method window's fill; the rest follows in later turns.
    void sendMethodRows();
    Editor *activeEditor() const;
    TableView *tableOf(int type) const;
    MultiColTreeView *treeOf(int type) const;
    /// The raw bytes of the list row that carries ind; empty when there is none.
    QByteArray rowBytes(TableView *table, int ind) const;
    QString cellText(TableView *table, int ind, int column) const;
    void sendListFunction(uint window, quint8 fkt, quint8 fkte, qint32 ind,
                          const QByteArray &rowData = QByteArray());
    static QByteArray methodRow(int number, const QString &name, const QString &description);

    uint m_activeEditorId = 0;
    bool m_pendingEvent = false;
    QString m_pendingFile;
    int m_pendingLine = -1;
    NetworkApp *m_app;
    QMultiHash<QString, Editor *> *m_editorsByPath;
    QString m_infoMessageFile;
    bool m_windowsRegistered = false;
    int m_insertTextColumn = 0;
    int m_insertCommentColumn = 0;
    int m_classTextColumn = 0;
    int m_classCommentColumn = 0;
    QMap<uint, int> m_windowTypes;
    // By type; a window deleted without saying so is forgotten rather than left dangling.
    QMap<int, QPointer<QWidget>> m_typeWindows;
    QMap<int, uint> m_typeWindowNumbers;
    QMap<uint, QWidget *> *m_viewWindows;
    QMap<uint, int> m_outlineRows;
    QString m_methodWindowTitle;
    // The method window's fill under way: the list it fills, its entries, the next row.
    uint m_methodFillWindow = 0;
    QList<MethodListEntry> m_methodFillEntries;
    int m_methodFillNext = 0;
    QTimer m_methodFillTimer;
    bceeventTyp m_storedEvent;
    // A forwarded choice is kept; a pending jump of an edit request keeps none.
    bool m_hasStoredEvent = false;
};

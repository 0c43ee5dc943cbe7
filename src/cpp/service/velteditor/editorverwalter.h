#pragma once

#include "records/bcalltyp.h"
#include "records/bceeventtyp.h"
#include "service/transfertask.h"
#include "service/velteditor/editthreadtask.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QMultiMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

class Editor;
class ExtraWindowManager;
class GlobalSyntaxBaum;
class SearchListProxy;
class ServerSymbolStore;
class StructureStore;
class TemplateStore;
class VeltMethodProxy;
class GlobalContext;
class NetworkApp;
class QThread;
class QWidget;
class ZWQbcflistfkt;
class ZWQobject;

/// The editor manager of one application view: it creates the editor windows of the view's
/// edit records, keeps them by the server file they edit (further views of one file share its
/// text), follows which editor is active and which are shown, and routes the server's file
/// records to the editor that asked for them. Lives in the GUI thread, as the view's child;
/// the worker thread "EditorThread" it owns is handed to every editor and hosts the parser.
/// Parses, method-window refreshes and side-window events run one at a time as tasks, the
/// active editor's first.
class EditorVerwalter : public QObject
{
    Q_OBJECT

public:
    static constexpr int EditBlock = 952;

    /// windows: the view's windows by number; read only, and it must outlive the manager.
    EditorVerwalter(NetworkApp *app, QMap<uint, QWidget *> *windows, QObject *parent);
    ~EditorVerwalter() override;

    /// The editor window of an edit record (f/11); null when the record is none.
    Editor *createEditor(ZWQobject *record);
    /// Server data of the editors: symbol lists (s/8 of kinds 6, 7 and 9) and the answers and
    /// chunks of their file transfers (s/10, d/2); false when no editor takes the record.
    bool processServerData(ZWQobject *package, QString &errMessage);

    uint activeEditorId() const { return m_activeEditorId; }
    QMap<uint, int> shownEditors() const { return m_shownEditors; }
    QList<Editor *> editorsOf(const QString &path) const { return m_editorsByPath.values(path); }
    int editorCount() const { return m_editorsByPath.size(); }
    QThread *editThread() const { return m_editThread; }
    QSharedPointer<GlobalSyntaxBaum> syntaxTree() const { return m_syntaxTree; }
    QSharedPointer<StructureStore> structureStore() const { return m_structureStore; }
    QSharedPointer<ServerSymbolStore> serverSymbols() const { return m_serverSymbols; }
    QSharedPointer<TemplateStore> templateStore() const { return m_templateStore; }
    QString findString() const { return m_findString; }
    ExtraWindowManager *extraWindows() const { return m_extraWindows.get(); }
    bool threadBusy() const { return m_threadBusy; }
    /// The waiting tasks, in the order they will run.
    QList<EditThreadTask> waitingTasks() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sendEvent(const bcallTyp &event);
    void sendFindString(const QString &findString);
    void showIssue(const InteractionModel &issue);
    void notifyUserIsActive();
    void updateMethodWindow(uint editId, bool newWindow);
    void processEvent(const bceeventTyp &event);

public slots:
    /// A window of the view was added: a side window named by the edit records is attached.
    void processExtraWindowCreated(uint widgetId);
    void processSendPackage(const bcallTyp &package);
    void editorRequestsTask(const EditThreadTask &task);
    void startNextEditThreadTask();

private slots:
    void setFindString(const QString &findString);
    void setEditLayoutId(int layoutId, krsGlobals::LayoutType type, int editId);
    void setActiveEditor(uint widgetId);
    void editorRemoved(const QString &editPath, uint id, Editor *removed);
    void processEditRequest(int id, const QString &fileName, int editType, int showRow);
    void requestFile(const TransferTask &task, bool checkTime);
    void requestedInclude(int evnr, const QString &filePath, const QString &fileName, bool checkTime);
    void processShowCompilerErrors(Editor *edit, bool showMeldung);
    void processClearCompilerErrors(Editor *edit);
    void processMethodChosen(Editor *edit, VeltMethodProxy *method);
    void processGlobalSearch(Editor *edit, SearchListProxy *searchRes);
    void searchOptionsChanged();
    void editorSettingsChanged();
    /// Hands a list function of the side-window manager to its window; takes the record.
    void processListData(uint evnr, ZWQbcflistfkt *package);
    void processInsertText(Editor *edit, const QString &text, const QString &kommentar, bool emptyClass);

private:
    void runEditThreadTask(const EditThreadTask &task);
    void requestServerSymbols(int editType, uint widgetId);
    bool takeSymbols(ZWQobject *package);
    void includeArrived(const QString &name);
    Editor *editorOfNumber(uint number) const;
    void forgetEditorNumber(uint id);
    void updateViewCounts(const QString &path, const QString &secondPath, int count);
    void writeRequestFailure(const QString &localPath);
    bcallTyp editorEvent(uint number, quint8 source, quint8 kind) const;
    void log(const QString &text, krsGlobals::MessageType type) const;

    int m_appId = 0;
    GlobalContext *m_globalContext = nullptr;
    QMap<uint, QWidget *> *m_viewWindows;
    NetworkApp *m_app;
    uint m_activeEditorId = 0;
    QMap<uint, int> m_shownEditors;
    QMultiMap<int, uint> m_editorsOfLayout;
    QMultiHash<QString, Editor *> m_editorsByPath;
    // requesting editor -> include whose transfer it follows: each editor's transfers come one
    // after another, those of several editors may interleave.
    QHash<uint, QString> m_receivedFiles;
    std::unique_ptr<ExtraWindowManager> m_extraWindows;
    QString m_findString;
    QSharedPointer<StructureStore> m_structureStore;
    QSharedPointer<ServerSymbolStore> m_serverSymbols;
    QSharedPointer<TemplateStore> m_templateStore;
    QSharedPointer<GlobalSyntaxBaum> m_syntaxTree;
    QThread *m_editThread = nullptr; // child
    bool m_threadBusy = false;
    // Within startNextEditThreadTask: a task that completes at once asks for the next by a
    // further round of its loop instead of a nested call.
    bool m_servingTasks = false;
    bool m_nextTaskWanted = false;
    QList<EditThreadTask> m_activeEditorTasks;
    QList<EditThreadTask> m_shownEditorTasks;
    QList<EditThreadTask> m_parseTasks;
    QList<EditThreadTask> m_methodWindowTasks;
};

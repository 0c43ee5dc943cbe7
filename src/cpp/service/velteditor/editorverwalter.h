#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QMap>
#include <QMultiHash>
#include <QMultiMap>
#include <QObject>
#include <QString>

class Editor;
class GlobalContext;
class NetworkApp;
class QThread;
class QWidget;
class ZWQobject;

/// The editor manager of one application view: it creates the editor windows of the view's
/// edit records, keeps them by the server file they edit (further views of one file share its
/// text), follows which editor is active and which are shown, and routes the server's file
/// records to the editor that asked for them. Lives in the GUI thread, as the view's child;
/// the worker thread "EditorThread" it owns is handed to every editor.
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

signals:
    void sendEvent(const bcallTyp &event);
    void showIssue(const InteractionModel &issue);

private slots:
    void setEditLayoutId(int layoutId, krsGlobals::LayoutType type, int editId);
    void setActiveEditor(uint widgetId);
    void editorRemoved(const QString &editPath, uint id, Editor *removed);

private:
    Editor *editorOfNumber(uint number) const;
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
    QThread *m_editThread = nullptr; // child
};

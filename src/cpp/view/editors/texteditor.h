#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QList>
#include <QMap>
#include <QPlainTextEdit>
#include <QSharedPointer>
#include <QString>

#include <memory>

class DataTransferWorker;
class GlobalContext;
class QTextDecoder;
class QTimer;
class TextCommand;
class UndoStack;
class ZWQbcfedit;
class ZWQbcfeditfkt;
class ZWQobject;

/// The editing widget of an editor window: the text of one server edit, its undo stack, the
/// server's line marks and the file transfer of the edit. Every change of the text goes
/// through an undoable command on the stack, which decides whether the text is modified. The
/// text arrives in data chunks, is autosaved beside the local copy while it is modified, and
/// goes back to the server as a file when the server asks for a save. Further views of the
/// same file share the document and the undo stack.
class TextEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int AutosaveInterval = 60000;
    static constexpr int ServerMarkKind = 3;
    static constexpr int MaxListLines = 1000;

    /// An editor with a text of its own.
    TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, QWidget *parent = nullptr);
    /// A further view of the text that source edits.
    TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, TextEditor *source,
               QWidget *parent = nullptr);
    ~TextEditor() override;

    QSharedPointer<QTextDocument> sharedDocument() const { return m_document; }
    QSharedPointer<UndoStack> sharedUndoStack() const { return m_undoStack; }

    int editorNumber() const { return m_editorNumber; }
    int editType() const { return m_editType; }
    /// The names the edit record carries: file name (312), file path on the server (440) and
    /// the path a save uploads to (696).
    QString getEditName() const;
    QString getFilePath() const;
    QString getFullPath() const;
    bool isContentComplete() const { return m_contentComplete; }
    bool lineMarksEnabled() const { return m_lineMarksEnabled; }
    bool lineNumbersShown() const { return m_lineNumbersShown; }
    const QMultiMap<int, int> &lineMarkMap() const { return m_lineMarks; }
    QList<TransferTask> failedTasks() const { return m_failedTasks; }
    QMap<QString, bool> receivedFiles() const { return m_receivedFiles; }
    DataTransferWorker *transferWorker() const { return m_transferWorker; }
    bool isAutosaveRunning() const;
    /// Where save writes the local copy, and the autosave copy beside it; empty, with the
    /// reason, when the path may not be written.
    QString localCopyPath(const QString &serverPath, QString *reason) const;
    QString autosavePath(QString *reason) const;

    /// The three changes of the text, each one undoable command at the selection start.
    void insertText(const QString &text);
    void removeText(const QString &text);

    /// The server's operations on the edit.
    virtual bool processEditFkt(const ZWQbcfeditfkt &record, QString &errMessage);
    bool processMarkFkt(int function, int line, QString &errMessage);
    virtual bool processDataRecord(const ZWQobject &record, QString &errMessage);
    /// Takes the edit record and wires the edit's own transfer worker; once, by the window.
    virtual void setDataTransfer(ZWQbcfedit *record);
    virtual bool processEditList(const ZWQobject &record, QString &errMessage);
    virtual void setEditRecord(ZWQbcfedit *record);
    /// A new save path; the file name and the end of the file path follow it.
    virtual void setFullPath(const QString &fullPath);
    virtual void setEditType(int type);
    virtual void moveCursorToPos(int line, int column);
    void setPendingRow(int row) { m_pendingRow = row; }

    /// Writes the local copy and uploads it (a real save) or writes the autosave copy.
    virtual void save(bool autosave);
    /// Writes the text as the local copy of serverPath and uploads it there.
    virtual void saveFile(const QString &serverPath);
    void removeAutosaveFile();
    /// Queues a download for the edit's worker; the worker starts once the transfer timer runs out.
    void requestFile(TransferTask task, bool timeCheckFirst);

signals:
    void sendEvent(const bcallTyp &event);
    void sendPackageGroup(NetworkPackageGroupe packagegroupe);
    void showIssue(const InteractionModel &issue);
    /// Notices the editor window shows itself.
    void showIssueIntern(const InteractionModel &issue);
    void makeImportantWindow(uint widgetId);
    void issuesUpdated();
    void sendFileChanged(bool changed);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay = 0);
    void notifyHideOverlayPicture();
    void focusEvent(uint editorNumber);
    void beginFileTransfer(TransferTask task);

public slots:
    void cursorRowChanged(int row);
    virtual void processFilePackage(ZWQobject *package);
    void handleWorkerMessage(const QString &message, krsGlobals::MessageType type);
    virtual void allFilesRequested();
    void undo();
    void redo();
    void cut();
    void paste();
    void setIsModified(bool modified);
    void fileRequestFailed(TransferTask failedTask);
    void fileRequestReady(TransferTask successedTask);
    void autosave();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void checkNewBlockCount(int blockCount);

private:
    void initEditor();
    void pushCommand(TextCommand *command);
    void processPlainKey(QKeyEvent *event);
    void removeSelectionOrCharacter(bool before);
    bool writeCopy(const QString &target, bool autosave);
    QString fileFolder(int *problem, QString *detail) const;
    void applyFont();
    void log(const QString &text, krsGlobals::MessageType type) const;
    bcallTyp editorEvent(quint8 kind) const;

    ZWQbcfedit *m_editRecord; // the window's copy; the window outlives its editor
    int m_editorNumber;
    QSharedPointer<QTextDocument> m_document;
    int m_editType = 0;
    GlobalContext *m_context;
    bool m_lineNumbersShown = false;
    bool m_lineMarksEnabled = false;
    QMultiMap<int, int> m_lineMarks;
    DataTransferWorker *m_transferWorker = nullptr; // child
    bool m_documentShared = false;
    QSharedPointer<UndoStack> m_undoStack;
    QTimer *m_transferTimer = nullptr; // child
    QMap<QString, bool> m_receivedFiles;
    QList<TransferTask> m_failedTasks;
    QTimer *m_autosaveTimer = nullptr; // child
    QString m_receiveBuffer;
    std::unique_ptr<QTextDecoder> m_decoder;
    bool m_contentComplete = false;
    int m_pendingRow = -1;
    int m_currentLine = 1;
    int m_lastBlockCount = 1;
};

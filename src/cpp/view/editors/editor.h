#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "view/editors/levelledlines.h"
#include "view/editors/scripteditorstores.h"
#include "view/viewers/diffhunk.h"
#include "view/windows/contentwindowbase.h"

#include <QColor>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTextEdit>
#include <QTextFormat>
#include <QWidget>

#include <memory>

class AbfragenEditor;
class CompileEditorInterface;
class FileDiff;
class GlobalSearchEditorInterface;
class MethodEditorInterface;
class InfoBar;
class QHBoxLayout;
class QTimer;
class QUndoStack;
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
    /// Byte of a header entry that marks the entry that starts a translation.
    static constexpr int CompileEntryByte = 199;
    static constexpr quint8 CompileEntryMark = 52;
    /// How long the comparison waits after the last edit before it compares again.
    static constexpr int DiffInputDelay = 500;
    /// Block format property of a line the comparison put into the edited text.
    static constexpr int FillerLineProperty = LevelledLines::FillerProperty;

    /// The inner editor for an edit type: the seam where each kind of editor plugs in. source,
    /// when given, is the inner editor of another window on the same file, whose text and undo
    /// stack the new one shares.
    static TextEditor *createInnerEditor(int editType, GlobalContext *context, int editorNumber,
                                         ZWQbcfedit *record, TextEditor *source, QWidget *parent,
                                         const ScriptEditorStores &stores = ScriptEditorStores());

    /// The first view of a file, with a text of its own.
    Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
           QWidget *parent = nullptr, bool flag = true, const ScriptEditorStores &stores = ScriptEditorStores());
    /// A further view of the file that other edits.
    Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
           Editor *other, QWidget *parent = nullptr, bool flag = true,
           const ScriptEditorStores &stores = ScriptEditorStores());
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
    /// The inner editor as a script editor; null for the plain text and terminal editors.
    AbfragenEditor *getAbfragenEditor() const;
    /// The inner editor as the side windows reach it; null for a plain text editor.
    CompileEditorInterface *getCompileEditor() const;
    MethodEditorInterface *getMethodEditor() const;
    GlobalSearchEditorInterface *getGlobalSearchEditor() const;
    InfoBar *infoBar() const { return m_infoBar; }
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
    int compileEntry() const { return m_compileEntry; }
    void reloadEditorSettings();
    void reloadSearchOptions();

    /// The comparison: the edited text beside another version, read-only, line by line.
    void openDiff(const QString &name);
    bool loadDiffText(const QString &text);
    bool processHistoryData(const ZWQobject &record, QString &errMessage);
    bool isDiffMode() const { return m_diffMode; }
    bool isComparisonBusy() const { return m_comparisonBusy; }
    /// Whether edits made while comparing still wait for their input check.
    bool isInputCheckPending() const;
    bool isAutosaveShown() const { return m_autosaveShown; }
    TextEditor *comparisonEditor() const { return m_comparisonEditor; }
    const QMap<int, DiffHunk> &diffMarks() const { return m_diffMarks; }
    QUndoStack *diffUndoStack() const { return m_diffUndoStack; }
    /// Whether the search works on the comparison editor.
    bool searchesComparison() const { return m_searchInComparison; }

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
    void cursorPositionChanged(const QPoint &position, int absolutePosition);
    void sendFindString(const QString &findString);
    void searchOptionsChanged();
    void editorSettingsChanged();
    void compareStrings(const QString &editText, const QString &differentText);

public slots:
    void select(int currentRow = -1);
    void receiveEditFkt(ZWQbcfeditfkt *record);
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void setFileChanged(bool changed);
    void processHeaderBtnTriggered(const bcallTyp &event);
    void checkAutosaveExists();
    void setFindString(const QString &findString);
    void processIconUpdate(const QString &iconName);
    void cursorPositionChanged();
    void setSearchFocusToEdit(uint evnr);
    void setSearchFocusToDiffWidget(int evnr);
    void closeDiff();
    void copyAll();
    void startDiffTimer();
    void checkInputWhileDiff();
    void findDifferences();
    void jumpToNextDiff(bool next);
    void unselectDiffs();
    void removeIncludedRows();
    void highlightDifferences(int diffRetc);

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupLayout();
    void connectEditor();
    void connectSearch();
    /// Takes the filler lines out of the edited text and folds the edits made while comparing
    /// into the ordinary undo stack as one step.
    void foldComparisonEdits();
    void setComparisonText(const QString &text);
    void releaseFileDiff();
    /// A search renews the view's own highlights: the difference marks go back on top.
    void restoreDiffMarks(TextEditor *editor);
    bool processEditRecord(const ZWQobject &record, QString &errMessage);
    /// Asks the view to close the window; a modified text is kept as the autosave copy first.
    void closeWindow(bool removeReference);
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
    int m_compileEntry = -1;
    int m_viewCloseEntry = -1;
    bool m_autosavePending = false;
    InfoBar *m_infoBar = nullptr; // child
    bool m_wiringDone = false;
    ScrollSummaryView *m_summaryView = nullptr; // child
    QList<QMetaObject::Connection> m_searchConnections;
    // The comparison.
    bool m_searchInComparison = false;
    TextEditor *m_comparisonEditor = nullptr; // child while comparing
    bool m_copiedAll = false;
    FileDiff *m_fileDiff = nullptr; // lives in the comparison thread; deleted there
    QTimer *m_diffInputTimer = nullptr; // child while comparing
    QUndoStack *m_diffUndoStack = nullptr; // child while comparing
    bool m_diffMode = false;
    bool m_comparisonBusy = false;
    QColor m_diffColors[3]; // by DiffHunk kind
    QMap<int, DiffHunk> m_diffMarks;
    bool m_autosaveShown = false;
    // The compared text as it came, without the filler lines the comparison puts into its view.
    QString m_comparisonText;
    // The edited text as last sent to the comparison.
    QString m_comparedText;
    bool m_comparisonFilled = false;
    // The difference marks as last drawn, per view.
    QList<QTextEdit::ExtraSelection> m_innerDiffMarks;
    QList<QTextEdit::ExtraSelection> m_comparedDiffMarks;
    std::unique_ptr<ZWQbcfedit> m_comparisonRecord;
    // Where the comparison runs when the window was given no editor thread.
    QThread *m_ownDiffThread = nullptr;
    bool m_sharedView = false;
    bool m_fileChanged = false;
    int m_viewCount = 1;
    // The window's edit record, and the one the inner editor keeps; both copies of the
    // server's records, which last only while the view handles them.
    std::unique_ptr<ZWQbcfedit> m_editRecord;
    std::unique_ptr<ZWQbcfedit> m_innerRecord;
    QThread *m_editorThread;
};

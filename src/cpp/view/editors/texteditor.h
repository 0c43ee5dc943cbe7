#pragma once

#include "records/bcalltyp.h"
#include "service/network/networkpackagegroupe.h"
#include "service/transfertask.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "view/editors/infobar.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPlainTextEdit>
#include <QSharedPointer>
#include <QString>
#include <QTextCursor>

#include <memory>

class LevelledLines;
class QTextBlock;

class DataTransferWorker;
class GlobalContext;
class LineNumberArea;
class Menu;
class QAction;
class QTextDecoder;
class QTimer;
class QUndoCommand;
class QUndoStack;
class TextCommand;
class TextDocument;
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
    static constexpr int CursorHistorySize = 10;
    /// The most text an edit takes in, in bytes as the server sends them (its document then
    /// holds some 250 MB and loads in seconds): beyond it the editor keeps what it has, shows it
    /// read-only and refuses to save it, so that a cut-off text never replaces the server's file.
    static constexpr qint64 MaxTextBytes = 32 * 1024 * 1024;
    /// A line longer than this is not edited: every change would lay it out anew for seconds.
    static constexpr int MaxEditableLine = 100000;
    /// The current line's highlight of a longer line is painted by the editor, its selection
    /// marked with OwnHighlightProperty: the toolkit's full-width selection walks every piece of
    /// the line three times at each paint, the cursor's blink included.
    static constexpr int OwnHighlightLength = 2000;
    static constexpr int OwnHighlightProperty = QTextFormat::UserProperty + 2;

    /// Options of a search or replacement: the info bar's.
    using FindFlag = InfoBar::FindFlag;
    using FindFlags = InfoBar::FindFlags;
    static constexpr FindFlag FindBackward = InfoBar::FindBackward;
    static constexpr FindFlag FindWholeWords = InfoBar::FindWholeWords;
    static constexpr FindFlag FindCaseSensitive = InfoBar::FindCaseSensitive;
    static constexpr FindFlag FindPreserveCase = InfoBar::FindPreserveCase;

    struct CursorEntry
    {
        int position;
        int firstLine; // 1-based first visible line when the entry was made
    };

    /// An editor with a text of its own.
    TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, QWidget *parent = nullptr);
    /// A further view of the text that source edits.
    TextEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, TextEditor *source,
               QWidget *parent = nullptr);
    ~TextEditor() override;

    QSharedPointer<TextDocument> sharedDocument() const { return m_document; }
    TextDocument *textDocument() const { return m_document.data(); }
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
    QMap<int, QString> markIcons() const { return m_markIcons; }
    int gutterMargin() const { return m_gutterMargin; }
    int lineHeight() const { return m_lineHeight; }
    LineNumberArea *lineNumberArea() const { return m_lineNumberArea; }
    Menu *contextMenu() const { return m_contextMenu; }
    QList<QAction *> contextActions() const { return m_contextActions; }
    bool isBlocked() const { return m_blocked; }
    bool isTextTooLarge() const { return m_textTooLarge; }
    bool searchInSelection() const { return m_searchInSelection; }
    QTextCursor searchRange() const { return m_searchRange; }
    QList<QTextEdit::ExtraSelection> searchHits() const { return m_searchHits; }
    QString markedPattern() const { return m_markedPattern; }
    QList<CursorEntry> cursorHistory() const { return m_cursorHistory; }
    int historyIndex() const { return m_historyIndex; }
    bool isDiffMode() const { return m_diffMode; }
    bool generateBraces() const { return m_generateBraces; }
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
    void replaceText(const QString &oldText, const QString &newText, bool preserveCase);
    void pushCommand(QUndoCommand *command);

    /// A click into the gutter on the 1-based line; -1 below the last line.
    void processLineClick(int line);
    virtual void paintLineNumbers(QPainter *painter, const QRect &eventRect);
    virtual int lineNumberAreaWidth();
    virtual void lineNumberAreaMousePress(QMouseEvent *event);
    virtual bool hasFoldMarker(QMouseEvent *event);

    virtual void applyDesign();
    virtual void applyFont();
    virtual void retranslateActions();
    virtual void createContextMenu();
    /// Enables the menu's entries and shows it at position (editor coordinates).
    virtual void updateContextMenu(const QPoint &position);
    virtual void setGenerateBraces(bool generate) { m_generateBraces = generate; }
    virtual bool cancelCompletion() { return false; }
    virtual void revealLine(int line) { Q_UNUSED(line) }
    virtual void highlightLine(int line, const QColor &colour, bool force, bool clear);
    virtual void insertTextAtCursor(const QString &text);
    void setBlocked(bool blocked);
    virtual void setFileNames(const QString &fileName, const QString &fullPath, const QString &filePath);

    /// Line commands.
    void copyLine(bool up);
    void swapLines(bool up);
    void processTab();
    void processBacktab();
    void extendSelection(int key);

    /// Search: one step, and the steps inside the search range.
    void markSearchHits(const QString &pattern, FindFlags flags, bool mark);
    bool searchOnce(const QString &findString, bool replace, const QString &newString, FindFlags options,
                    bool once);
    bool searchInRange(const QString &findString, bool replace, bool all, const QString &newString,
                       FindFlags options);
    bool searchInRangeText(QString &text, int start, const QString &findString, bool replace,
                           const QString &newString, FindFlags options);
    void initSearchFromSelection();

    /// Cursor history.
    void addCursorPosition(int position, bool replaceable);
    void resetCursorHistory();
    void shiftCursorHistory(int position, int removed, int added);
    void gotoCursorPosition();

    void addExtraSelection(const QTextEdit::ExtraSelection &selection);
    void appendExtraSelections(const QList<QTextEdit::ExtraSelection> &selections);
    void setSingleExtraSelection(const QTextEdit::ExtraSelection &selection);
    void setDiffUndoStack(QUndoStack *stack) { m_diffUndoStack = stack; }
    void setDiffViewReadOnly();
    void toggleDiffMode();
    void announceBlockCount();
    /// While the text is held level with a compared one, its lines keep the numbers they have
    /// without the filler lines: the 1-based line of a block number, and back.
    int ownLineNumber(int blockNumber) const;
    int levelledLineNumber(int ownLine) const;
    /// The number the gutter shows for a block; none for a filler line.
    QString lineNumberText(const QTextBlock &block) const;
    /// The filler lines have changed.
    void invalidateLevelledLines();
    /// The comparison puts its filler lines in or takes them out while one of these lives: the
    /// line marks keep to their lines of the text meanwhile, instead of moving as for an edit.
    class HeldLineMarks
    {
    public:
        explicit HeldLineMarks(TextEditor *editor);
        ~HeldLineMarks();
        HeldLineMarks(const HeldLineMarks &) = delete;
        HeldLineMarks &operator=(const HeldLineMarks &) = delete;

    private:
        TextEditor *m_editor;
    };

    /// The server's operations on the edit.
    virtual bool processEditFkt(const ZWQbcfeditfkt &record, QString &errMessage);
    /// Line marks 30 (set) and 31 (clear) on a line of the text as the server counts it.
    bool processMarkFkt(int function, int ownLine, QString &errMessage);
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
    void visibleHeightChanged(int height);
    void initSearch(bool directStart = false);
    void sendSelectionState(bool selectionIsActive);
    void setFindString(const QString &findString);
    void verticalScrollbarValueChanged(int value);
    void findDifferences();
    void removeDiffRows();
    void cursorPosStackChanged(bool lastPosAvailable, bool nextPosAvailable);
    void enablePaintevents(bool value);
    void sendEditRequest(int id, const QString &fileName, int editType, int showRow);

public slots:
    void cursorRowChanged(int row);
    void processToggleSelectionState();
    void processRequestSelectionState();
    bool searchFor(const QString &findString, bool replace, const QString &newString, FindFlags options,
                   bool once = true);
    void replace(const QString &findString, const QString &newString, FindFlags options, bool replaceAll);
    void replaceSearchNext(const QString &findString, const QString &newString, FindFlags options);
    void setSearchInSelection(bool hasSelection = false);
    void setVerticalScrollbarValue(int value);
    void redoCursorPosIndex();
    void undoCursorPosIndex();
    virtual void processCursorPositionChanged();
    void switchCase();
    void deleteCurrentLine();
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(const QRect &rect, int dy);
    void searchFromMenu();
    virtual void processFilePackage(ZWQobject *package);
    // An icon named by the edit record arrived in the icon cache.
    virtual void processIconUpdate(const QString &iconName) { Q_UNUSED(iconName) }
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
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

protected slots:
    virtual void checkNewBlockCount(int blockCount);

protected:
    // What the editors built on this one read and change of it.
    GlobalContext *context() const { return m_context; }
    ZWQbcfedit *editRecord() const { return m_editRecord; }
    QMultiMap<int, int> &lineMarks() { return m_lineMarks; }
    QMap<int, QString> &markIconsRef() { return m_markIcons; }
    void setLineMarksEnabled(bool enabled) { m_lineMarksEnabled = enabled; }
    void setGutterMargin(int margin) { m_gutterMargin = margin; }
    // The server names another edit type for the source than its edit record did.
    void takeEditType(int type) { m_editType = type; }
    /// The part of the text's margin that sideways scrolled text would fill, to be kept clear.
    QRect marginCover() const;
    /// While set, the view's update requests come from colours changed in its lines: the gutter
    /// beside them stays as it is unless the lines moved.
    void setColoursOnly(bool coloursOnly) { m_coloursOnly = coloursOnly; }
    int currentLine() const { return m_currentLine; }
    void setCurrentPosition(int line, int column)
    {
        m_currentLine = line;
        m_currentColumn = column;
    }
    QList<QAction *> &contextActionsRef() { return m_contextActions; }
    int lastBlockCount() const { return m_lastBlockCount; }
    bool lineMarksHeld() const { return m_lineMarksHeld > 0; }
    void setLastBlockCount(int count) { m_lastBlockCount = count; }
    int loadedBlockCount() const { return m_loadedBlockCount; }
    void setLoadedBlockCount(int count) { m_loadedBlockCount = count; }
    UndoStack *undoStack() const { return m_undoStack.data(); }
    bool highlightsCurrentLine() const { return m_highlightCurrentLine; }
    // The current line's own highlight and the search range's, as highlightLine sets them.
    QList<QTextEdit::ExtraSelection> currentLineSelections() const;
    bcallTyp editorEvent(quint8 kind) const;
    QString fileFolder(int *problem, QString *detail) const;
    void log(const QString &text, krsGlobals::MessageType type) const;
    void setMarkIcon(int kind, const QString &iconName) { m_markIcons.insert(kind, iconName); }
    QTextEdit::ExtraSelection searchRangeHighlight() const { return m_searchRangeHighlight; }
    GlobalContext *globalContext() const { return m_context; }
    /// The height of a text line as the layout places the lines: the gutter's row height.
    int rowHeight() const;

    /// Lines a derived editor keeps of its own follow the text while the comparison changes its
    /// fillers, as the line marks do: held as lines of the text without fillers, placed back.
    virtual void holdOwnLines() {}
    virtual void placeOwnLines() {}

private:
    void initEditor();
    /// Paints the highlights of long current lines beneath the text (see OwnHighlightProperty).
    void paintOwnLineHighlights(const QRect &exposed);
    /// Whether this view's text holds filler lines of a comparison (its own or another view's).
    bool isLevelled() const;
    /// Read-only while another view's comparison holds its fillers in the text.
    void updateEditable();
    /// The text as the file holds it.
    QString fileText() const;
    void holdLineMarks();
    void placeLineMarks();
    void pushTextCommand(int kind, const QString &first, const QString &second, bool preserveCase);
    void unmarkSplitFillers(int position, int length);
    void processPlainKey(QKeyEvent *event);
    QUndoStack *editStack() const;
    /// The id of the comparison's command at index (a macro's by its first edit), 0 when none.
    int diffCommandId(int index) const;
    int firstVisibleLine() const;
    int gutterWidthFor(int lines) const;
    int gutterDigitWidth() const;
    QTextDocument::FindFlags documentFlags(FindFlags flags) const;
    /// Where the text cannot go back to the server's code page: empty when it can.
    QString unwritableText() const;
    void takeChunk(const char *bytes, int length);
    // The received text as the document's whole text, or the part not yet shown appended to it
    // (the chunk at chunkStart of the buffer arrived last).
    void showReceivedText(bool last);
    void appendReceivedText(bool last, int chunkStart);
    // Whether the rest of a text still comes chunk by chunk.
    void setAppending(bool appending);
    // The end of the buffer the document may hold: a "\r" that may begin a line end waits.
    int shownEnd(bool last) const;
    // The view's margin for a gutter of that many lines, set before they come.
    void setGutterWidthFor(int lines);
    void renewRangeHighlight();
    bool touchesOverlongLine(int position, int length);
    void removeSelectionOrCharacter(bool before);
    // logSteps: the open, filled and closed lines that a save of the edit logs.
    bool writeCopy(const QString &target, bool autosave, bool logSteps);
    void tellSaveFailure(InteractionModel issue);

    ZWQbcfedit *m_editRecord; // the window's copy; the window outlives its editor
    int m_editorNumber;
    QSharedPointer<TextDocument> m_document;
    bool m_diffMode = false;
    int m_editType = 0;
    GlobalContext *m_context;
    bool m_lineNumbersShown = false;
    bool m_lineMarksEnabled = false;
    LineNumberArea *m_lineNumberArea = nullptr; // child
    // Where the view stood at the last update request: one that only scrolled it sideways
    // leaves the gutter as it is.
    struct GutterPosition
    {
        int horizontal = -1;
        int vertical = -1;
        int lines = -1;
        int firstLine = -1;
        // Lines shown (folded ones not, wrapped ones each): a fold or a wrap moves the lines below.
        int shownLines = -1;
        bool sameLines(const GutterPosition &other) const
        {
            return vertical == other.vertical && lines == other.lines && firstLine == other.firstLine
                   && shownLines == other.shownLines;
        }
    };
    GutterPosition m_gutterPosition;
    bool m_coloursOnly = false;
    QMultiMap<int, int> m_lineMarks;
    QMap<int, QString> m_markIcons;
    int m_lineHeight = 0;
    DataTransferWorker *m_transferWorker = nullptr; // child
    bool m_searchInSelection = false;
    QTextCursor m_searchRange;
    QList<QTextEdit::ExtraSelection> m_searchHits;
    QString m_markedPattern;
    QColor m_searchHitColor;
    bool m_documentShared = false;
    QSharedPointer<UndoStack> m_undoStack;
    QUndoStack *m_diffUndoStack = nullptr; // the window's
    Menu *m_contextMenu = nullptr; // child
    QList<QAction *> m_contextActions; // children of the menu
    QTimer *m_transferTimer = nullptr; // child
    QMap<QString, bool> m_receivedFiles;
    QList<TransferTask> m_failedTasks;
    QTimer *m_autosaveTimer = nullptr; // child
    QString m_receiveBuffer;
    // How much of the buffer the document holds, while it holds the text's start.
    int m_shownLength = 0;
    // How much of the text arrived so far the buffer has let go of, as the document holds it.
    qint64 m_releasedLength = 0;
    bool m_appending = false;
    // The last complete text was not empty (its buffer is let go once the document holds it).
    bool m_receivedText = false;
    std::unique_ptr<QTextDecoder> m_decoder;
    bool m_contentComplete = false;
    qint64 m_receivedBytes = 0;
    bool m_textTooLarge = false;
    bool m_undecodable = false;
    bool m_overlongLineTold = false;
    int m_pendingRow = -1;
    int m_gutterMargin = 0;
    QList<CursorEntry> m_cursorHistory;
    int m_historyIndex = -1;
    bool m_historyReplaceable = false;
    int m_currentLine = 1;
    int m_currentColumn = 1;
    int m_lastBlockCount = 1;
    int m_loadedBlockCount = 1;
    bool m_highlightCurrentLine = false;
    bool m_lineHighlightForced = false;
    // Where the editor painted the highlights of long current lines last.
    QVector<QRect> m_ownHighlights;
    QColor m_lineHighlightColor;
    QColor m_cursorLineColor;
    QTextEdit::ExtraSelection m_searchRangeHighlight;
    bool m_readOnlyView = false;
    std::unique_ptr<LevelledLines> m_levelledLines;
    bool m_blocked = false;
    bool m_dragPending = false;
    QString m_dragText;
    bool m_generateBraces = false;
    // While above 0, the line marks are keyed by the lines of the text without its fillers.
    int m_lineMarksHeld = 0;
};

#pragma once

#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/indentereditor.h"
#include "service/velteditor/completesbz.h"
#include "service/velteditor/methodlistentry.h"
#include "service/velteditor/velterror.h"
#include "view/editors/compileeditorinterface.h"
#include "view/editors/globalsearcheditorinterface.h"
#include "view/editors/methodeditorinterface.h"
#include "view/editors/texteditor.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QMultiMap>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AutovervollstaendigungModel;
class AutovervollstaendigungView;
class EditorVerwalter;
class GlobalSyntaxBaum;
class QIcon;
class QKeyEvent;
class QTimer;
class StructureStore;
class SyntaxBaum;
class TemplateStore;
class VeltHighlighter;
class VeltMeldungList;
class Indenter;
class VeltConverter;
class VeltMeldungProxy;

/// The editor of Velt sources and queries: a text editor whose text is parsed in the background
/// half a second after it last changed. The parse result (its syntax tree) gives the folds, the
/// partner brackets, the TODO marks, the current method and the highlighter's syntax data;
/// parser errors and the compiler's messages mark their lines; the server's debugger sets
/// breakpoints and debug positions. GUI thread only.
///
/// The editor reaches the parse service through its signals and slots alone: requestStartTask
/// asks for a parse (kind 1) or a method-window update (kind 2); processSyntaxbaumChanged,
/// processParserError and clearParserErrors take the results; syntaxBaumRequested asks the
/// service for the source's tree, which it hands over with setSyntaxBaum.
class AbfragenEditor : public TextEditor,
                       public CompileEditorInterface,
                       public MethodEditorInterface,
                       public GlobalSearchEditorInterface,
                       public IndenterEditor
{
    Q_OBJECT

public:
    static constexpr int ParseDelayMs = 500;
    static constexpr int ScrollSettleMs = 8;
    /// Compiler messages and parser errors are recorded while fewer marks of kinds 0 and 2 stand.
    static constexpr int MaxCompilerMarks = 100;
    enum MarkKind {
        CompilerError = 0,
        TodoMark = 1,
        CompilerWarning = 2,
        ServerMark = 3,
        Breakpoint = 4,
        InactiveBreakpoint = 5,
        DebugPosition = 6,
        DebugMark = 7,
        ParserError = 8
    };
    enum TaskKind { ParseTask = 1, MethodWindowTask = 2 };

    AbfragenEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord,
                   const QSharedPointer<StructureStore> &structureStore,
                   const QSharedPointer<TemplateStore> &templateStore, QWidget *parent = nullptr);
    /// A further view of the text that source edits.
    AbfragenEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, AbfragenEditor *source,
                   const QSharedPointer<StructureStore> &structureStore,
                   const QSharedPointer<TemplateStore> &templateStore, QWidget *parent = nullptr);
    ~AbfragenEditor() override;

    /// The line marks by line, for the services that set marks of their own.
    using TextEditor::lineMarks;
    /// Connects the editor to the manager's task queue and parse service: parse and
    /// method-window requests, the source's tree, renames, results and parser errors.
    void connectToEditingServices(EditorVerwalter *manager);
    VeltHighlighter *highlighter() const { return m_highlighter; }
    VeltMeldungList *messageList() const { return m_messageList; }
    SyntaxBaum *syntaxBaum() const { return m_syntaxBaum; }
    /// The tree of the source, owned by the parse service; set once.
    void setSyntaxBaum(SyntaxBaum *tree);
    /// Where the record designators of the server for a file type come from (the parse
    /// service); asked at every parse result, for the highlighter.
    void setRecordDesignatorSource(const std::function<QStringList(int fileType)> &source)
    {
        m_recordDesignators = source;
    }
    bool hasParseService() const { return m_parseService; }
    /// Whether parse requests go out (the service is connected).
    void setParseServiceConnected(bool connected) { m_parseService = connected; }
    bool isParseServiceConnected() const { return m_parseService; }
    int fileType() const { return m_fileType; }
    int visibleLineCount() const { return m_visibleLineCount; }
    bool debugMarksEnabled() const { return m_debugMarksEnabled; }
    bool compilerIconsEnabled() const { return m_compilerIconsEnabled; }
    bool isDocCommentPending() const { return m_docCommentPending; }
    void setDocCommentPending(bool pending) { m_docCommentPending = pending; }
    QTimer *parserTimer() const { return m_parserTimer; }
    QString templateFileName() const { return m_templateFileName; }
    bool isTemplateTransferActive() const { return m_templateTransferActive; }
    QMap<int, QColor> pendingColours() const { return m_pendingColours; }
    QMap<int, QTextEdit::ExtraSelection> markSelections() const { return m_markSelections; }
    int iconSize();

    // Syntax-tree queries; empty without a tree. Lines count from 1.
    QList<SharedAbfragenPosition> todos() const;
    /// mode: 0 by the block's start, 1 by its end, other: the block holding the place.
    QSharedPointer<AbfragenBlock> findEnclosingBlock(int line, int column, int mode, int kind,
                                                     bool matchColumn) const override;

    // Folding and partner brackets.
    bool hideBlockLines(int line, int *hiddenCount, bool *alreadyHidden);
    bool setBlockFolded(int line, bool fold);
    void toggleFoldAt(int line);
    void revealLine(int line) override;
    void moveCursorToPos(int line, int column) override;
    using TextEditor::moveCursorToPos;
    /// position: in the cursor's line and column (from 0), out the bracket's column; partner
    /// out with its column from 1.
    bool findPartnerBrace(AbfragenPosition &position, const QString &lineText, int kind,
                          AbfragenPosition &partner, bool highlightMode) const;
    bool highlightPartnerBraces(int line, int column, const QString &lineText,
                                QList<QTextEdit::ExtraSelection> &selections) const;

    // Gutter.
    void paintLineNumbers(QPainter *painter, const QRect &eventRect) override;
    int lineNumberAreaWidth() override;
    void lineNumberAreaMousePress(QMouseEvent *event) override;
    bool hasFoldMarker(QMouseEvent *event) override;

    // Server records.
    bool processEditFkt(const ZWQbcfeditfkt &record, QString &errMessage) override;
    bool processBreakpointFkt(int function, int line);
    bool processDebugPositionFkt(int function, int line);
    bool processEditList(const ZWQobject &record, QString &errMessage) override;
    bool processDataRecord(const ZWQobject &record, QString &errMessage) override;
    void setDataTransfer(ZWQbcfedit *record) override;
    void requestTemplateFiles();
    void save(bool autosave) override;
    void saveFile(const QString &serverPath) override;
    void processMarkerClick(int line, int x, int y);
    void setFileNames(const QString &fileName, const QString &fullPath, const QString &filePath) override;
    void setEditRecord(ZWQbcfedit *record) override;
    void setFullPath(const QString &fullPath) override;
    void setEditType(int type) override;
    void applyDesign() override;
    void applyFont() override;
    void highlightLine(int line, const QColor &colour, bool mark, bool current) override;

    // The compiler messages of a line, in the order they came.
    QList<QSharedPointer<VeltMeldungProxy>> compilerMessagesAt(int line) const;

    // CompileEditorInterface
    void processCompilerMessage(QSharedPointer<VeltMeldungProxy> message, int updateKind) override;
    void markCompilerMessage(int line, QSharedPointer<VeltMeldungProxy> message) override;
    void markLine(QTextCursor &cursor, int lines, const QColor &colour) override;
    void clearCompilerMessages(bool resetSelections) override;
    void showCompilerMessages(bool announce) override;
    /// The editor window's header button: the end of the next translation is announced.
    void requestCompileNotice() { m_compileNoticeArmed = true; }

    // MethodEditorInterface
    void jumpToMethod(VeltMethodProxy *method) override;
    QList<MethodListEntry> getMethodEntries() override;
    TextEditor *toEditor() override { return this; }

    // GlobalSearchEditorInterface
    void jumpToSearchResult(SearchListProxy *result) override;

signals:
    void highlight(int firstVisibleRow, int visibleCount);
    void requestStartTask(int kind, uint editorNumber, const QString &fileName, int value);
    void syntaxbaumChanged(unsigned int editorNumber) override;
    void compilerErrorChosen(int listRow);
    void aktMethodChanged(int outlineNumber, uint editId);
    /// The editor needs its source's tree: the service answers with setSyntaxBaum.
    void syntaxBaumRequested(uint editorNumber, int editType, int fileType, const QString &path);
    /// The names of the edit changed: the service re-keys the tree.
    void sourceRenamed(uint editorNumber, const QString &path);

public slots:
    void processSyntaxbaumChanged(uint evnr, const QString &error, bool highlightOnly);
    void processContentsChanged();
    void startParserTimer();
    void scrollPositionChanged(int position = 0);
    void processNewTodos(const QList<SharedAbfragenPosition> &todos);
    void processParserError(uint evnr, const VeltError &error);
    void clearParserErrors(uint evnr);
    bool jumpToPartnerBrace();
    void processIconUpdate(const QString &iconName) override;
    void processFilePackage(ZWQobject *package) override;
    void processCursorPositionChanged() override;
    void scrollBarFinishedChanged();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void holdOwnLines() override;
    void placeOwnLines() override;

protected slots:
    void checkNewBlockCount(int blockCount) override;

private:
    void init();
    /// The error marks' waves of the lines in rect, over the painted text.
    void paintErrorWaves(const QRect &rect);
    void followLineChanges(int position, int removed, int added);
    void emitHighlight();
    void drawFoldImages();
    void watchTemplateFile(ZWQobject *package);
    void sendLineList(int listKind, const QList<int> &lines);
    void updateHeaderFor(bool realSave);
    int compilerMarkCount() const;
    /// Files every compiler message under the line that lineOf gives for its line.
    void moveMessageLines(const std::function<int(int)> &lineOf);
    int lineUnderPointer(int y, int *lineTop);
    void repaintGutter();

    QTimer *m_scrollbarTimer = nullptr; // child
    QSharedPointer<StructureStore> m_structureStore;
    QSharedPointer<TemplateStore> m_templateStore;
    bool m_templateTransferActive = false;
    QString m_templateFileName;
    QMap<int, QTextEdit::ExtraSelection> m_markSelections;
    int m_visibleLineCount = 0;
    VeltHighlighter *m_highlighter = nullptr; // child
    bool m_debugMarksEnabled = false;
    bool m_compilerIconsEnabled = false;
    QMultiMap<int, QSharedPointer<VeltMeldungProxy>> m_compilerMessageLines;
    // The marks of kinds 0 and 2 in the line marks, kept as they come and go: counted anew for
    // each parser error, a parse with thousands of errors walked all marks thousands of times.
    int m_compilerMarks = 0;
    QMap<int, QColor> m_pendingColours;
    bool m_compileNoticeArmed = false;
    VeltMeldungList *m_messageList = nullptr; // child of the viewport
    std::unique_ptr<QIcon> m_errorIcon;
    std::unique_ptr<QIcon> m_warningIcon;
    QColor m_errorColor;
    QColor m_warningColor;
    QColor m_braceMatchColor;
    QImage m_foldImage180;
    QImage m_foldImage90;
    bool m_parseService = false;
    QWeakPointer<GlobalSyntaxBaum> m_globalSyntaxBaum;
    SyntaxBaum *m_syntaxBaum = nullptr; // the service's; forgotten when it goes
    std::function<QStringList(int)> m_recordDesignators;
    QTimer *m_parserTimer = nullptr; // child
    bool m_docCommentPending = false;
    int m_methodStartLine = 0;
    int m_methodEndLine = 0;
    int m_methodNumber = 0;
    int m_fileType = 0;
    // The edit type the server corrected the record's to; -1 while it has not.
    int m_parseType = -1;
    // The line count that the findings of the last parse are placed for.
    int m_followedBlockCount = 1;
    // The folds a save opens to write the whole text, folded again after it.
    QList<int> m_heldFolds;
    int m_iconSize = 0;

    // ---- keys, pointer, call tips, definitions, conversions, header and documentation ----
public:
    static constexpr int HoverCheckMs = 10;
    static constexpr quint8 KindDebugVariable = 23;
    static constexpr int TemplateIndentUnits = 6;
    static bool isIdentifierChar(QChar c, bool extended);
    QTextCursor selectIdentifierAt(const QTextCursor &cursor, bool extended) const;
    /// point in viewport coordinates.
    bool findDefinitionAt(const QPoint &point, bool jump);
    bool gotoDefinition(const QTextCursor &cursor, bool jump);
    void endDefinitionHover();
    void showCallTip(const QTextCursor &cursor);
    void convertSelectedKeywords();
    void convertSelectedProgram();
    void insertTextAtCursor(const QString &text) override;
    void createContextMenu() override;
    void updateContextMenu(const QPoint &position) override;
    void setGenerateBraces(bool generate) override;
    Indenter *indenter() const { return m_indenter; }
    VeltConverter *converter() const { return m_converter; }
    void setCallTips(const QMap<QString, QString> &tips) { m_callTips = tips; }
    bool isCallTipShown() const { return m_callTipShown; }
    int callTipDepth() const { return m_callTipDepth; }
    QString callTipText() const { return m_callTipText; }
    QPoint callTipPosition() const { return m_callTipPos; }
    QTimer *mouseCheckTimer() const { return m_mouseCheckTimer; }

    void updateSourceHeader();
    void updateChangeEntry();
    void findChangeLine(QTextCursor &cursor, int firstLine) const;
    void writeChangeEntry(QTextCursor &cursor);
    /// A text chosen in an insertion list, with its comment after it; emptyClass: a class
    /// frame named after the text.
    void insertClassTemplate(const QString &text, const QString &comment, bool emptyClass);

    // IndenterEditor
    SharedAbfragenPosition findBlockAt(int line, int column) const override;
    bool generateDocComment(int line, QString *text, int *cursorOffset) override;
    void insertText(const QString &text) override { TextEditor::insertText(text); }
    void removeText(const QString &text) override { TextEditor::removeText(text); }
    void replaceText(const QString &oldText, const QString &newText) override
    {
        TextEditor::replaceText(oldText, newText, false);
    }
    using TextEditor::replaceText;

public slots:
    bool sendDebugVariable();
    void processMouseCheck();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString userText(int which) const;
    bool headerBody(int *headerLine, int *bodyStart, int *bodyEnd) const;

    QTimer *m_mouseCheckTimer = nullptr; // child
    int m_hoverX = 0;
    int m_hoverY = 0;
    QMap<QString, QString> m_callTips;
    QString m_callTipText;
    QPoint m_callTipPos;
    bool m_callTipShown = false;
    int m_callTipDepth = 0;
    Indenter *m_indenter = nullptr; // child
    VeltConverter *m_converter = nullptr; // child of the indenter
    // ---- completion: a popup of proposals under the cursor, filtered by the word typed since
    // it opened; the key and mouse handling call in.
public:
    /// The identifier ending at position (an index "[...]" there skipped); position moves to
    /// the character before it. Empty unless it starts with a letter.
    static QString wordBefore(const QString &line, int &position);
    /// A record designator's fields before a ".", or the documentation tags after "@"; true
    /// only when designator proposals are shown.
    bool startCompletion();
    void openCompletion(bool keepModel);
    void closeCompletion();
    /// While a completion is open: whether the editor still handles the key itself.
    bool completionKeyPress(QKeyEvent *event);
    /// Closes the completion when the cursor left its line or went before its start.
    bool leftCompletionStart();
    void updateCompletionFilter();
    void showCompletionPopup();
    void showTemplates();
    /// The fields of the designator word (or of the designator it names) from start, the
    /// cursor staying where it is: a Ctrl+click on a designator.
    bool completeRecordDesignatorAt(const QTextCursor &start, const QString &word);
    bool cancelCompletion() override;
    bool isCompletionActive() const { return m_completionActive; }
    bool isPopupNavigating() const { return m_popupNavigating; }
    /// Where the completion started: a line and column, which the typed word does not move.
    QTextCursor completionStart() const;
    void setCompletionStart(const QTextCursor &cursor);
    bool hasPendingSbzRequest() const { return m_pendingSbzRequest; }
    CompleteSBZ pendingSbz() const { return m_pendingSbz; }
    AutovervollstaendigungView *completionView() const { return m_completionView; }
    AutovervollstaendigungModel *completionModel() const { return m_completionModel; }

public slots:
    void processVervollstaendigungChosen();
    void requestSbzFelder(const CompleteSBZ &sbz);

private:
    void logDebug(const QString &text) const;
    // Flags cleared, popup hidden, model emptied.
    void dropCompletion();
    bool takeFieldAnswer(const ZWQobject &record, QString &errMessage);
    QSharedPointer<GlobalSyntaxBaum> parseService() const;

    bool m_completionActive = false;
    bool m_popupNavigating = false;
    bool m_startCursorFixed = false;
    // The tree is shared by every view of the file: only the view asking hears its requests.
    bool m_askingTree = false;
    int m_startLine = 0;   // block number
    int m_startColumn = 0; // in the block
    AutovervollstaendigungView *m_completionView = nullptr;  // child
    AutovervollstaendigungModel *m_completionModel = nullptr; // child
    bool m_pendingSbzRequest = false;
    CompleteSBZ m_pendingSbz;
};

#pragma once

#include "view/editors/compileeditorinterface.h"
#include "view/editors/globalsearcheditorinterface.h"
#include "view/editors/highlighter.h"
#include "view/editors/methodeditorinterface.h"
#include "view/editors/texteditor.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QTextEdit>

class QTimer;

/// The inner editor of the line-oriented texts that feed the compiler (edit type 9). The
/// generic highlighter colours its visible lines whenever the view scrolls, resizes, gains focus
/// or changes design; compiler messages show as error and warning marks in the gutter and as
/// coloured line backgrounds; lines beginning with "#" that hold a ":" form a section list for
/// the method window; a real save keeps an "@change" line with date and user at the end of the
/// text's leading comment header.
class TerminalEditor : public TextEditor,
                       public CompileEditorInterface,
                       public MethodEditorInterface,
                       public GlobalSearchEditorInterface
{
    Q_OBJECT

public:
    static constexpr int ScrollDelay = 8;
    /// Compiler messages are taken only while fewer error and warning marks stand.
    static constexpr int MaxCompilerMarks = 100;
    static constexpr int ErrorMark = 0;
    static constexpr int WarningMark = 2;

    TerminalEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, QWidget *parent = nullptr);
    /// A further view of the text that source edits.
    TerminalEditor(GlobalContext *context, int editorNumber, ZWQbcfedit *editRecord, TextEditor *source,
                   QWidget *parent = nullptr);
    ~TerminalEditor() override;

    Highlighter *highlighter() { return &m_highlighter; }
    bool isMarkerColumnShown() const { return m_markerColumn; }
    int visibleLineCount() const { return m_visibleLines; }
    QMap<int, QColor> lineColours() const { return m_lineColours; }
    QMap<int, QSharedPointer<VeltMeldungProxy>> messages() const { return m_messages; }
    QMap<int, QTextEdit::ExtraSelection> markedLines() const { return m_markedLines; }
    QColor errorLineColour() const { return m_errorColour; }
    QColor warningLineColour() const { return m_warningColour; }

    void applyDesign() override;
    void paintLineNumbers(QPainter *painter, const QRect &eventRect) override;
    int lineNumberAreaWidth() override;
    void save(bool autosave) override;
    void saveFile(const QString &serverPath) override;
    bool processDataRecord(const ZWQobject &record, QString &errMessage) override;
    void setDataTransfer(ZWQbcfedit *record) override;
    void setFileNames(const QString &fileName, const QString &fullPath, const QString &filePath) override;
    void setEditRecord(ZWQbcfedit *record) override;
    void setFullPath(const QString &fullPath) override;

    /// Rebuilds the section list from the lines beginning with "#".
    void scanSections();
    /// Refreshes or adds the "@change" line of the leading header with today's date and the user.
    void updateChangeMarker();

    // CompileEditorInterface
    void processCompilerMessage(QSharedPointer<VeltMeldungProxy> message, int updateKind) override;
    void markCompilerMessage(int line, QSharedPointer<VeltMeldungProxy> message) override;
    void markLine(QTextCursor &cursor, int lines, const QColor &colour) override;
    void clearCompilerMessages(bool resetSelections) override;
    void showCompilerMessages(bool announce) override;
    // MethodEditorInterface
    void jumpToMethod(VeltMethodProxy *method) override;
    QList<MethodListEntry> getMethodEntries() override;
    TextEditor *toEditor() override { return this; }
    // GlobalSearchEditorInterface
    void jumpToSearchResult(SearchListProxy *result) override;

signals:
    void highlight(int firstBlock, int count);
    void syntaxbaumChanged(unsigned int editorNumber) override;

public slots:
    void scrollBarFinishedChanged();
    void processIconUpdate(const QString &iconName) override;
    void scrollPositionChanged(int action);
    void scrollPositionChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void init();
    void requestHighlight();
    int compilerMarkCount() const;
    int markerWidth();

    int m_visibleLines = 0;
    Highlighter m_highlighter;
    QTimer *m_scrollTimer = nullptr; // child
    bool m_markerColumn = false;
    QColor m_errorColour;
    QColor m_warningColour;
    QMap<int, QColor> m_lineColours;
    QMap<int, QSharedPointer<VeltMeldungProxy>> m_messages;
    QMap<int, QTextEdit::ExtraSelection> m_markedLines;
    QList<MethodListEntry> m_sections;
    int m_pendingSectionLine = -1;
};

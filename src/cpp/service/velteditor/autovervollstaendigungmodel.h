#pragma once

#include "service/velteditor/functionhead.h"
#include "service/velteditor/proposallist.h"
#include "service/velteditor/veltmethodproxy.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QTextCursor>

#include <memory>
#include <vector>

class GlobalContext;
class GlobalSyntaxBaum;
class QTextDocument;
class RecordDesignatorField;
class SyntaxBaum;

// The item model behind a script editor's completion popup: one proposal list per kind, rows of
// (proposal, description) built from them once per fill, optionally under category rows, and
// filtered by the word typed so far. A row is a small record pointing into its list, so a fill
// of many thousand proposals costs little beyond the lists themselves.
class AutovervollstaendigungModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Proposal kinds; each is also the number of the editor text that names it.
    enum Kind {
        ReservedWords = 30,
        CallFunctions = 31,
        Constants = 32,
        Structures = 33,
        LocalVariables = 34,
        ClassVariables = 35,
        GlobalVariables = 36,
        ClassFunctions = 37,
        GlobalFunctions = 38,
        RecordDesignators = 39,
        GeneralFunctions = 40,
        PredefinedFunctions = 41,
        Fields = 53
    };

    explicit AutovervollstaendigungModel(GlobalContext *context, QObject *parent = nullptr);
    ~AutovervollstaendigungModel() override;

    // The editor text naming an edit type: 1..7 give 42..48, 10 gives 49, others 0.
    static int mapEditType(int editType);

    void clear();
    void clearRows();
    // kind -> list, shared with whoever fills them for a cursor position.
    QMap<int, ProposalList *> proposalLists() const { return m_kindLists; }
    // What the fill found out about the file: its type, mapped edit type and symbol file.
    void setSource(int fileType, int mappedEditType, const QString &symbolFile);
    void setNoCategories(bool noCategories) { m_noCategories = noCategories; }
    bool noCategories() const { return m_noCategories; }
    // The last step of a fill: the lists shown by name are sorted by character code.
    void sortProposalLists();
    // Fills the lists for the cursor of an editor on filePath whose source tree is tree: the
    // scope decides the kinds, the project collects them across the includes.
    void fillProposals(GlobalSyntaxBaum *project, SyntaxBaum *tree, const QTextCursor &cursor,
                       const QString &filePath);
    // Keeps the functions of the tree's last parse with their place in the document, which
    // follows the edits. A parse that lost functions (a statement being written) leaves the lost
    // ones as they were, so that a line inside them is still placed in its function.
    void rememberFunctions(const SyntaxBaum *tree, QTextDocument *document, const QString &filePath);
    // Lines inserted (delta > 0) or removed before firstLine's text move the remembered heads from
    // firstLine on; the heads of removed lines fall onto the line before them.
    void shiftLines(int firstLine, int delta);
    // The proposals held in the lists, category rows not counted.
    int proposalCount() const;
    // Whether a row (of this proxy) names a kind rather than proposing a text.
    bool isCategoryRow(const QModelIndex &index) const;

    // Builds the rows after a clear (with category rows when the word is empty), then filters
    // them to rows with a word starting with it.
    void setFilterWord(const QString &word);
    QString getFilterWord() const { return m_filterWord; }
    void setCaseSensitive(bool caseSensitive);

    // Direct additions: a single list without category rows.
    void addFieldProposal(const RecordDesignatorField &field);
    void addProposals(const QList<ProposalPair> &proposals);
    // (full definition text, name): shows the name and the definition's first line; choosing
    // it inserts the whole definition.
    void addTypeDefinitionProposal(const ProposalPair &definition);
    void addDocTagProposals();

    // The rows a view is handed at a time: rowCount() answers at most that many matching rows
    // more than the view has fetched, so a view that lays out every row it is told of lays out
    // what can be scrolled to, not a million. 0 (the default) hands every matching row at once.
    void setRowPage(int rows) { m_rowPage = std::max(0, rows); }
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text to insert for a chosen row; *nameLength the length of its proposal part.
    QString chosenText(const QModelIndex &index, int *nameLength) const;
    int getRowHeight() const;
    // -1 the category column, 0 the proposals, other the descriptions (at most 60 characters).
    int columnWidth(int column);
    // The rows built for the fill, before filtering.
    int builtRowCount() const { return int(m_rows.size()); }
    // Rows the filters have looked at, for the tests of their cost.
    qint64 rowsExamined() const { return m_rowsExamined; }

private:
    // Whether the remembered function's head line still names it.
    bool stillStands(const FunctionHead &function) const;
    // The innermost remembered function whose body (the tree's braces are whole even when its
    // parse is not) holds the line, when the tree has lost it; null otherwise. A function whose
    // head is the line counts when column (from 0) is past the line's start.
    const FunctionHead *lostFunctionAt(int line, int column, const SyntaxBaum *tree,
                                       const QSet<QString> &treeFunctions) const;
    // The remembered functions the tree has lost, as the tree would offer them, and the
    // parameters and variables of the lost function the line lies in.
    void addLostFunctions(const QString &className, const FunctionHead *scope,
                          const QSet<QString> &treeFunctions);

    // One built row: a proposal of a kind's list, or the heading of a kind (position -1 - the
    // heading's number in m_headings).
    struct Row
    {
        qint32 kind;
        qint32 position;
    };

    // The built rows of a kind's proposals: m_rows[first + i] is the list's pair i.
    struct Segment
    {
        int kind;
        size_t first;
    };

    void buildRows(bool withCategories);
    void addHeading(int kind);
    // The rows the word matches are looked for as far as they are wanted: a view handed a page
    // needs a page of them, not all of a million. The rows still to look at are m_pending from
    // m_pendingAt, then the built rows from m_nextRow.
    void startScan(bool narrowed);
    bool scanDone() const;
    // Until that many rows match (all when negative), or the rows up to that built row are seen.
    void scanFor(int wanted);
    void scanPast(int row);
    template <typename Go>
    void scanWhile(const Go &go);
    const Row *rowAt(const QModelIndex &index) const;
    const QString &rowText(const Row &row) const;
    const QString &rowDescription(const Row &row) const;
    // The matching rows a view is told of now.
    int handedRows() const;
    // After a new filter: a page, and at least the rows up to the last of those kept current.
    void handFirstPage(const QModelIndexList &kept);

    GlobalContext *m_context;
    std::vector<Row> m_rows;
    std::vector<Segment> m_segments;
    // The rows found to match: positions in m_rows, ascending.
    std::vector<int> m_shown;
    std::vector<int> m_pending;
    size_t m_pendingAt = 0;
    size_t m_nextRow = 0;
    int m_rowPage = 0;
    // Rows of m_shown a view has been told of, when handed in pages.
    int m_handed = 0;
    QStringList m_headings;
    QStringList m_headingDescriptions;
    QColor m_headingColor;
    QColor m_descriptionColor;
    QMap<int, ProposalList *> m_kindLists;
    std::vector<std::unique_ptr<ProposalList>> m_lists;
    bool m_noCategories = false;
    int m_nameWidth = 0;
    int m_descriptionWidth = 0;
    int m_categoryWidth = 0;
    QString m_filterWord;
    Qt::CaseSensitivity m_caseSensitivity = Qt::CaseInsensitive;
    int m_fileType = 0;
    int m_mappedEditType = 0;
    QString m_symbolFile;
    bool m_typeDefinitionMode = false;
    QList<ProposalPair> m_typeDefinitions;
    // position in the field list -> position in m_typeDefinitions
    QHash<int, int> m_typeDefinitionOfField;
    // The remembered functions, their head lines moved with the edits by shiftLines. (A text
    // cursor per function would be moved by the document itself, but every key of a person
    // typing would then move and announce thousands of them.)
    QVector<FunctionHead> m_functions;
    // The document whose lines the remembered heads are.
    QPointer<QTextDocument> m_functionsDocument;
    qint64 m_rowsExamined = 0;
};

#pragma once

#include "service/velteditor/proposallist.h"

#include <QHash>
#include <QMap>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <memory>
#include <vector>

class GlobalContext;
class GlobalSyntaxBaum;
class QStandardItem;
class QTextCursor;
class RecordDesignatorField;
class SyntaxBaum;

// The item model behind a script editor's completion popup: one proposal list per kind, rows of
// (proposal, description) built from them once per fill, optionally under category rows, and
// filtered by the word typed so far.
class AutovervollstaendigungModel : public QSortFilterProxyModel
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

    // The text to insert for a chosen row; *nameLength the length of its proposal part.
    QString chosenText(const QModelIndex &index, int *nameLength) const;
    int getRowHeight() const;
    // -1 the category column, 0 the proposals, other the descriptions (at most 60 characters).
    int columnWidth(int column);
    QStandardItem *rootItem() const { return m_items.invisibleRootItem(); }
    int builtRowCount() const { return m_rowCount; }

private:
    void buildRows(bool withCategories);
    void appendRow(const QString &text, const QString &description, bool category, int kind,
                   int position);

    GlobalContext *m_context;
    mutable QStandardItemModel m_items;
    QMap<int, ProposalList *> m_kindLists;
    std::vector<std::unique_ptr<ProposalList>> m_lists;
    bool m_noCategories = false;
    int m_rowCount = 0;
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
};

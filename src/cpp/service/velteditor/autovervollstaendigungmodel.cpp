#include "service/velteditor/autovervollstaendigungmodel.h"

#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/where.h"

#include <QRegExp>
#include <QStandardItem>
#include <QTextBlock>
#include <QTextCursor>

namespace {

constexpr int CompletionTextGroup = 3;
constexpr int CompletionFont = -14;
constexpr int MaxDescriptionWidth = 60;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int PositionRole = Qt::UserRole + 2;

// Creation order of the lists; rows are built in ascending kind order.
constexpr int CompletionKinds[] = {30, 31, 32, 35, 36, 34, 38, 37, 33, 39, 40, 41, 53};
// The lists shown sorted by name after a fill.
constexpr int SortedCompletionKinds[] = {30, 39, 33, 32, 38, 35, 36, 37, 34, 41};

} // namespace

AutovervollstaendigungModel::AutovervollstaendigungModel(GlobalContext *context, QObject *parent)
    : QSortFilterProxyModel(parent), m_context(context), m_items(0, 2)
{
    for (int kind : CompletionKinds) {
        m_lists.push_back(std::make_unique<ProposalList>());
        m_kindLists.insert(kind, m_lists.back().get());
    }
    setSourceModel(&m_items);
    setFilterKeyColumn(0);
    setFilterRole(Qt::DisplayRole);
    setFilterCaseSensitivity(Qt::CaseSensitive);
}

AutovervollstaendigungModel::~AutovervollstaendigungModel()
{
    setSourceModel(nullptr);
}

int AutovervollstaendigungModel::mapEditType(int editType)
{
    if (editType >= 1 && editType <= 7)
        return 41 + editType;
    return editType == 10 ? 49 : 0;
}

void AutovervollstaendigungModel::clear()
{
    m_filterWord.clear();
    for (ProposalList *list : qAsConst(m_kindLists))
        list->clear();
    m_typeDefinitions.clear();
    m_typeDefinitionOfField.clear();
    m_typeDefinitionMode = false;
    clearRows();
}

void AutovervollstaendigungModel::clearRows()
{
    m_items.removeRows(0, m_items.rowCount());
    m_rowCount = 0;
    m_nameWidth = 0;
    m_descriptionWidth = 0;
    m_categoryWidth = 0;
}

void AutovervollstaendigungModel::setSource(int fileType, int mappedEditType,
                                            const QString &symbolFile)
{
    m_fileType = fileType;
    m_mappedEditType = mappedEditType;
    m_symbolFile = symbolFile;
}

void AutovervollstaendigungModel::sortProposalLists()
{
    for (int kind : SortedCompletionKinds)
        m_kindLists.value(kind)->sortByText();
}

void AutovervollstaendigungModel::fillProposals(GlobalSyntaxBaum *project, SyntaxBaum *tree,
                                                const QTextCursor &cursor, const QString &filePath)
{
    if (project == nullptr || tree == nullptr || cursor.isNull())
        return;
    const int line = cursor.blockNumber() + 1;
    Where where;
    where.file = filePath;
    if (!tree->findFunctionAtLine(line, where))
        return;
    const QString prefix = cursor.block().text().left(cursor.positionInBlock()).trimmed();
    const int fileType = tree->fileType();
    m_fileType = fileType;
    m_mappedEditType = tree->mappedEditType();
    const bool include = fileType == 50 || fileType == 51;
    ProposalFlags flags;
    flags.withReservedWords = true;
    flags.withCallFunctions = fileType == 2 || fileType == 50;
    if (!include
        && (where.functionName == QLatin1String("global")
            || where.functionName == QLatin1String("header"))) {
        flags.atGlobalScope = true;
        // At the start of a statement only the words that can begin one are offered.
        const bool statementStart = prefix.isEmpty() || prefix.endsWith(QLatin1Char(';'));
        flags.withConstants = !statementStart;
        flags.withRecordDesignators = !statementStart;
        m_noCategories = statementStart;
    } else {
        m_noCategories = false;
        flags.withFunctions = true;
        flags.withVariables = true;
        flags.withConstants = true;
        flags.withRecordDesignators = true;
        if (include)
            flags.atGlobalScope = where.functionLine == -1;
    }
    if (prefix.contains(QLatin1Char('='))) {
        const int column = cursor.positionInBlock() + 1;
        // An assignment inside a declaration statement may take a structure.
        const QSharedPointer<AbfragenBlock> statement = tree->findEnclosingBlock(line, column, 2, 3, true);
        if (statement) {
            QTextCursor start(cursor);
            start.movePosition(QTextCursor::Up, QTextCursor::MoveAnchor, line - statement->startLine());
            start.movePosition(QTextCursor::StartOfBlock);
            start.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                               qBound(0, statement->startColumn() - 1, start.block().length() - 1));
            start.select(QTextCursor::WordUnderCursor);
            if (start.selectedText() == QLatin1String("var"))
                flags.withStructures = true;
        } else if (tree->findEnclosingBlock(line + 1, column, 0, 1, false)) {
            flags.withStructures = true;
        }
    }
    project->collectProposalLists(where, fileType, tree, flags, m_kindLists);
    m_symbolFile = tree->extraText();
    sortProposalLists();
}

int AutovervollstaendigungModel::proposalCount() const
{
    int count = 0;
    for (const ProposalList *list : m_kindLists)
        count += list->size();
    return count;
}

bool AutovervollstaendigungModel::isCategoryRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return false;
    const QStandardItem *item = m_items.item(mapToSource(index).row(), 0);
    return item != nullptr && item->data(PositionRole).toInt() < 0;
}

void AutovervollstaendigungModel::setFilterWord(const QString &word)
{
    m_filterWord = word;
    if (m_rowCount == 0) {
        // Rows appended one by one under the proxy would be mapped one by one: the proxy
        // takes the built rows in one reset instead.
        setSourceModel(nullptr);
        buildRows(word.isEmpty());
        setSourceModel(&m_items);
    }
    // The word is part of the pattern as typed: a metacharacter in it acts as one, and an
    // invalid pattern hides every row.
    setFilterRegExp(QRegExp(QStringLiteral("\\b") + word + QStringLiteral(".*"),
                            m_caseSensitivity, QRegExp::RegExp2));
}

void AutovervollstaendigungModel::setCaseSensitive(bool caseSensitive)
{
    m_caseSensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void AutovervollstaendigungModel::addFieldProposal(const RecordDesignatorField &field)
{
    m_kindLists.value(Fields)->append(field.name, field.description);
    m_noCategories = true;
}

void AutovervollstaendigungModel::addProposals(const QList<ProposalPair> &proposals)
{
    ProposalList *fields = m_kindLists.value(Fields);
    for (const ProposalPair &pair : proposals)
        fields->append(pair);
    m_noCategories = true;
}

void AutovervollstaendigungModel::addTypeDefinitionProposal(const ProposalPair &definition)
{
    m_typeDefinitionMode = true;
    ProposalList *fields = m_kindLists.value(Fields);
    m_typeDefinitionOfField.insert(fields->size(), m_typeDefinitions.size());
    m_typeDefinitions.append(definition);
    const QString firstLine = definition.text.section(QLatin1Char('\n'), 0, 0);
    fields->append(definition.description, firstLine + QStringLiteral(" ..."));
    m_noCategories = true;
}

void AutovervollstaendigungModel::addDocTagProposals()
{
    m_noCategories = true;
    if (m_context == nullptr)
        return;
    ProposalList *fields = m_kindLists.value(Fields);
    for (int text : {27, 28, 29})
        fields->append(m_context->tr(text, CompletionTextGroup),
                       m_context->trl(text, CompletionTextGroup));
}

void AutovervollstaendigungModel::buildRows(bool withCategories)
{
    for (auto it = m_kindLists.constBegin(); it != m_kindLists.constEnd(); ++it) {
        const int kind = it.key();
        const ProposalList &list = *it.value();
        if (!m_noCategories && withCategories && !list.isEmpty()) {
            QString name;
            QString description;
            if (m_context != nullptr) {
                name = m_context->tr(kind, CompletionTextGroup);
                description = m_context->trl(kind, CompletionTextGroup);
                if (kind == RecordDesignators || kind == PredefinedFunctions) {
                    if (m_mappedEditType == 0 && m_fileType == 50) {
                        name = m_context->trl(kind, CompletionTextGroup);
                        description = m_context->trl(231, CompletionTextGroup) + m_symbolFile;
                    } else {
                        name = m_context->tr(m_mappedEditType, CompletionTextGroup)
                               + QLatin1Char(' ') + name;
                        description += QStringLiteral(", ")
                                       + m_context->trl(m_mappedEditType, CompletionTextGroup);
                    }
                }
            }
            appendRow(name, description, true, kind, -1);
        }
        for (int i = 0; i < list.size(); ++i)
            appendRow(list.pairs().at(i).text, list.pairs().at(i).description, false, kind, i);
    }
}

void AutovervollstaendigungModel::appendRow(const QString &text, const QString &description,
                                            bool category, int kind, int position)
{
    auto *nameItem = new QStandardItem(text);
    auto *descriptionItem = new QStandardItem(description);
    nameItem->setData(kind, KindRole);
    nameItem->setData(position, PositionRole);
    nameItem->setEditable(false);
    descriptionItem->setEditable(false);
    if (m_context != nullptr) {
        if (category)
            nameItem->setForeground(m_context->colorModel().color(-60, -1));
        descriptionItem->setForeground(m_context->colorModel().color(-111, -1));
    }
    m_items.appendRow({nameItem, descriptionItem});
    if (category) {
        m_categoryWidth = std::max(m_categoryWidth, int(text.size()));
    } else {
        m_nameWidth = std::max(m_nameWidth, int(text.size()));
        m_descriptionWidth = std::max(m_descriptionWidth, int(description.size()));
    }
    ++m_rowCount;
}

QString AutovervollstaendigungModel::chosenText(const QModelIndex &index, int *nameLength) const
{
    const QModelIndex nameIndex = index.sibling(index.row(), 0);
    if (m_typeDefinitionMode) {
        const QModelIndex source = mapToSource(nameIndex);
        const QStandardItem *item = m_items.item(source.row(), 0);
        if (item != nullptr && item->data(KindRole).toInt() == Fields) {
            const int definition =
                m_typeDefinitionOfField.value(item->data(PositionRole).toInt(), -1);
            if (definition >= 0) {
                const QString &text = m_typeDefinitions.at(definition).text;
                if (nameLength != nullptr)
                    *nameLength = text.size();
                return text;
            }
        }
        return QString();
    }
    QString text = nameIndex.data(Qt::DisplayRole).toString();
    if (nameLength != nullptr)
        *nameLength = text.size();
    if (index.column() >= 1)
        text += QStringLiteral("         //") + index.data(Qt::DisplayRole).toString();
    return text;
}

int AutovervollstaendigungModel::getRowHeight() const
{
    if (m_context == nullptr)
        return 0;
    const ZWFontMetrics *metrics = m_context->fontMetrics(CompletionFont, -1);
    return metrics != nullptr ? metrics->rowHeight() : 0;
}

int AutovervollstaendigungModel::columnWidth(int column)
{
    if (column != -1 && column != 0)
        m_descriptionWidth = std::min(m_descriptionWidth, MaxDescriptionWidth);
    if (m_context == nullptr)
        return 0;
    if (column == -1)
        return m_context->charWidth(CompletionFont, 2, -1) * m_categoryWidth;
    if (column == 0)
        return m_context->charWidth(CompletionFont, 1, -1) * m_nameWidth;
    return m_context->charWidth(CompletionFont, 1, -1) * m_descriptionWidth;
}

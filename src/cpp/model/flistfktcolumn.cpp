/*
 * Holds the text, kind and look of a cell and gives the text-based comparisons that typed cells
 * fall back to. Text loses its trailing blanks on construction, so comparisons see the shortened
 * form.
 */
#include "model/flistfktcolumn.h"

namespace {

constexpr int defaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

QString FlistfktColumn::withoutTrailingBlanks(const QString &text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

FlistfktColumn::FlistfktColumn() : FlistfktColumn(DefaultKind) {}

FlistfktColumn::FlistfktColumn(char defaultKind) : m_kind(defaultKind), m_alignment(defaultAlignment) {}

FlistfktColumn::FlistfktColumn(const QString &text, char kind, int alignment)
    : m_kind(kind), m_text(withoutTrailingBlanks(text)), m_alignment(alignment)
{
}

FlistfktColumn::FlistfktColumn(const FlistfktColumn &other)
    : ModelWithIconsBase(),
      m_kind(other.m_kind),
      m_text(other.m_text),
      m_alignment(other.m_alignment),
      m_hasIcon(other.m_hasIcon),
      m_icon(other.m_icon),
      m_sizeHint(other.m_sizeHint)
{
}

FlistfktColumn &FlistfktColumn::operator=(const FlistfktColumn &other)
{
    // Without this check, assigning a cell to itself would reset its own base state in the next
    // step.
    if (this == &other)
        return *this;
    // The base is reset, not copied, to match the copy constructor.
    ModelWithIconsBase::operator=(ModelWithIconsBase());
    m_kind = other.m_kind;
    m_text = other.m_text;
    m_alignment = other.m_alignment;
    m_hasIcon = other.m_hasIcon;
    m_icon = other.m_icon;
    m_sizeHint = other.m_sizeHint;
    return *this;
}

FlistfktColumn::~FlistfktColumn() = default;

void FlistfktColumn::setIcon(const QIcon &icon, int kind)
{
    ModelWithIconsBase::setIcon(icon, kind);
    m_hasIcon = true;
    m_icon = icon;
}

bool FlistfktColumn::lessThan(const FlistfktColumn &other) const
{
    return m_text < other.m_text;
}

bool FlistfktColumn::greaterThan(const FlistfktColumn &other) const
{
    // Runs the virtual lessThan of the other cell with the sides swapped, so the class of the
    // other cell decides how the two compare.
    return other.lessThan(*this);
}

bool FlistfktColumn::equal(const FlistfktColumn &other) const
{
    return m_kind == other.m_kind && m_text == other.m_text;
}

int FlistfktColumn::toInt() const
{
    return m_text == QLatin1String("n") ? 0 : 1;
}

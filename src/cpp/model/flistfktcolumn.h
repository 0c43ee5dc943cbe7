#pragma once

#include "model/modelwithiconsbase.h"

#include <QIcon>
#include <QMetaType>
#include <QSize>
#include <QString>

// One cell of a list row: the column's kind letter, the text as received and how it is shown.
// Cells of this class compare by text; the typed cells derived from it compare parsed values.
// A copy takes everything shown but starts with an empty icon state.
class FlistfktColumn : public ModelWithIconsBase
{
public:
    static constexpr char DefaultKind = 'X';

    FlistfktColumn();
    // Trailing blanks of the text are dropped.
    FlistfktColumn(const QString &text, char kind, int alignment);
    FlistfktColumn(const FlistfktColumn &other);
    FlistfktColumn &operator=(const FlistfktColumn &other);
    ~FlistfktColumn() override;

    // The text as a cell keeps it.
    static QString withoutTrailingBlanks(const QString &text);

    // Also shows the icon in place of the text.
    void setIcon(const QIcon &icon, int kind) override;

    // Cells of another class than this one compare as text cells.
    virtual bool lessThan(const FlistfktColumn &other) const;
    virtual bool greaterThan(const FlistfktColumn &other) const;
    virtual bool equal(const FlistfktColumn &other) const;
    // 0 for the text "n", else 1: icon columns pick one of two icons with it.
    virtual int toInt() const;

    char kind() const { return m_kind; }
    QString text() const { return m_text; }
    int alignment() const { return m_alignment; }
    bool hasIcon() const { return m_hasIcon; }
    void setHasIcon(bool hasIcon) { m_hasIcon = hasIcon; }
    QIcon icon() const { return m_icon; }
    QSize sizeHint() const { return m_sizeHint; }
    void setSizeHint(const QSize &size) { m_sizeHint = size; }

protected:
    explicit FlistfktColumn(char defaultKind);

private:
    char m_kind;
    QString m_text;
    int m_alignment;
    bool m_hasIcon = false;
    QIcon m_icon;
    QSize m_sizeHint;
};

Q_DECLARE_METATYPE(FlistfktColumn *)

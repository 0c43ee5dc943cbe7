#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// One input field of a question dialog: caption, input kind, initial value and optional limits.
class InteractionAnswer
{
public:
    InteractionAnswer() = default;
    InteractionAnswer(const QString &caption, int kind, const QVariant &value, const QString &text);

    void setLimits(const QVariant &limit1, const QVariant &limit2);

    QVariant value() const { return m_value; }
    bool hasLimits() const { return m_hasLimits; }
    QVariant limit1() const { return m_limit1; }
    QVariant limit2() const { return m_limit2; }
    // Field width in characters; 0 means the length of the value's text.
    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    QString caption() const { return m_caption; }
    QString text() const { return m_text; }
    // 2 numeric, 3 date, 4 to 7 text fields with different options, others plain text.
    int kind() const { return m_kind; }
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }

private:
    QVariant m_value;
    bool m_hasLimits = false;
    QVariant m_limit1;
    QVariant m_limit2;
    int m_width = 0;
    QString m_caption;
    QString m_text;
    int m_kind = 0;
    bool m_flag = false;
};

Q_DECLARE_METATYPE(InteractionAnswer)

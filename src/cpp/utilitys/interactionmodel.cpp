/*
 * Fills the message value through constructors for its different uses and through setters that
 * each overwrite one group of fields. Whatever a constructor does not take keeps its default from
 * the class, such as type 5 and line -1. Nothing is checked or looked up here; iconKind derives
 * its result from the stored type on each call.
 */
#include "utilitys/interactionmodel.h"

#include "records/zwqobject.h"

InteractionModel::InteractionModel(const QString &title, const QString &text,
                                   const AnswerList &answers, int type, int firstValue,
                                   int secondValue)
    : m_title(title), m_text(text), m_type(type), m_answers(answers), m_question(true),
      m_firstValue(firstValue), m_secondValue(secondValue)
{
}

InteractionModel::InteractionModel(const QString &title, const QString &text, int type,
                                   const QString &details, const QString &fileName, int line,
                                   int firstValue)
    : m_title(title), m_text(text), m_details(details), m_type(type), m_fileName(fileName),
      m_line(line), m_firstValue(firstValue)
{
}

// The type is fixed at 7 and the list of answer buttons starts empty.
InteractionModel::InteractionModel(const QString &title, const QList<InteractionAnswer> &options,
                                   const QString &text, int firstValue)
    : m_title(title), m_text(text), m_type(7), m_options(options), m_question(true),
      m_firstValue(firstValue)
{
}

InteractionModel::InteractionModel(const QString &fileName, int line, int firstValue)
    : m_fileName(fileName), m_line(line), m_firstValue(firstValue)
{
}

InteractionModel::InteractionModel(const QString &text, int type, const QString &fileName, int line,
                                   int firstValue)
    : m_text(text), m_type(type), m_fileName(fileName), m_line(line), m_firstValue(firstValue)
{
}

// The text number is only stored; hasTextNumber() holds for numbers above 0.
InteractionModel::InteractionModel(int ptxNr, int type, const QString &text, int textGroup,
                                   const QString &fileName, int line, int firstValue)
    : m_text(text), m_type(type), m_fileName(fileName), m_line(line), m_firstValue(firstValue),
      m_ptxNr(ptxNr), m_textGroup(textGroup)
{
}

// Answers, status code and source location keep their earlier values.
void InteractionModel::setTexts(const QString &title, const QString &text, int type,
                                const QString &details)
{
    m_title = title;
    m_text = text;
    m_type = type;
    m_details = details;
}

void InteractionModel::setText(const QString &text, int type)
{
    m_text = text;
    m_type = type;
}

void InteractionModel::setStatus(int opCode, const QString &details, const QString &title,
                                 const QString &text)
{
    // Type 8 falls under the information icon in iconKind().
    m_type = 8;
    m_opCode = opCode;
    m_details = details;
    m_title = title;
    m_text = text;
}

void InteractionModel::setAll(const QString &title, const QString &text, int type, int opCode,
                              int extra, const QString &details)
{
    m_title = title;
    m_text = text;
    m_type = type;
    m_opCode = opCode;
    m_extra = extra;
    m_details = details;
}

// Replaces all earlier answers but leaves the question flag as it was; setQuestion changes that.
void InteractionModel::setTitleTextAnswers(const QString &title, const QString &text,
                                           const AnswerList &answers)
{
    m_title = title;
    m_text = text;
    m_answers = answers;
}

int InteractionModel::iconKind() const
{
    // Types 1 to 3 give 0 and type 4 gives 1. Everything else, including the default 5 and values
    // below 1, gives 2.
    if (m_type >= 1 && m_type <= 3)
        return 0;
    return m_type == 4 ? 1 : 2;
}

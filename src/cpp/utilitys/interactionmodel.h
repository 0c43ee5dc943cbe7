#pragma once

#include "utilitys/interactionanswer.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSharedPointer>
#include <QString>

class ZWQobject;

// An issue or message: texts, kind, source location, status code, answers of a question and
// optionally a server record to show. A plain value, cheap to copy between threads.
class InteractionModel
{
public:
    using Answer = QPair<QString, int>; // caption, value returned by the dialog
    using AnswerList = QList<Answer>;

    InteractionModel() = default;
    // A question with answer buttons.
    InteractionModel(const QString &title, const QString &text, const AnswerList &answers, int type,
                     int firstValue, int secondValue);
    // The general form.
    InteractionModel(const QString &title, const QString &text, int type = 5,
                     const QString &details = QString(), const QString &fileName = QString(),
                     int line = -1, int firstValue = 0);
    // A question with input options.
    InteractionModel(const QString &title, const QList<InteractionAnswer> &options,
                     const QString &text, int firstValue = 0);
    // Only the source; the texts are set later.
    InteractionModel(const QString &fileName, int line, int firstValue);
    // A log message.
    InteractionModel(const QString &text, int type, const QString &fileName, int line = -1,
                     int firstValue = 0);
    // Texts from a text table entry; text is appended to the long text when not empty.
    InteractionModel(int ptxNr, int type, const QString &text = QString(), int textGroup = 0,
                     const QString &fileName = QString(), int line = -1, int firstValue = 0);

    void setTexts(const QString &title, const QString &text, int type, const QString &details);
    void setText(const QString &text, int type);
    void setStatus(int opCode, const QString &details, const QString &title, const QString &text);
    void setAll(const QString &title, const QString &text, int type, int opCode, int extra,
                const QString &details);
    void setTitleTextAnswers(const QString &title, const QString &text, const AnswerList &answers);
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setQuestion(bool question) { m_question = question; }
    // The record is shared: it lives as long as any copy of the model that carries it.
    void setPackage(const QSharedPointer<ZWQobject> &package) { m_package = package; }
    void setPackageFlag(quint8 flag) { m_packageFlag = flag; }
    void setOrigin(int origin) { m_origin = origin; }
    // Raised by what the program does on its own (a transfer the server ordered), not by
    // anything the person did: it must not take the keys of a window the person types in.
    void setUnasked(bool unasked) { m_unasked = unasked; }
    // The issue, raised unasked.
    static InteractionModel unasked(InteractionModel issue)
    {
        issue.setUnasked(true);
        return issue;
    }
    void addAnswer(const QString &caption, int value) { m_answers.append(Answer(caption, value)); }

    int firstSpare() const { return m_firstSpare; }
    int secondSpare() const { return m_secondSpare; }
    QString title() const { return m_title; }
    QString getText() const { return m_text; }
    QString details() const { return m_details; }
    int opCode() const { return m_opCode; }
    int type() const { return m_type; }
    int origin() const { return m_origin; }
    int extra() const { return m_extra; }
    AnswerList answers() const { return m_answers; }
    QList<InteractionAnswer> options() const { return m_options; }
    QString fileName() const { return m_fileName; }
    int line() const { return m_line; }
    bool isQuestion() const { return m_question; }
    bool isGlobal() const { return m_global; }
    bool isUnasked() const { return m_unasked; }
    QString extraText() const { return m_extraText; }
    int firstValue() const { return m_firstValue; }
    int secondValue() const { return m_secondValue; }
    QSharedPointer<ZWQobject> package() const { return m_package; }
    quint8 packageFlag() const { return m_packageFlag; }
    int ptxNr() const { return m_ptxNr; }
    int textGroup() const { return m_textGroup; }

    bool hasDetails() const { return !m_details.isEmpty(); }
    bool hasTextNumber() const { return m_ptxNr > 0; }
    bool hasPackage() const { return !m_package.isNull(); }
    // 0 error icon, 1 warning icon, 2 information icon.
    int iconKind() const;

private:
    int m_firstSpare = 0;
    int m_secondSpare = 0;
    QString m_title;
    QString m_text;
    QString m_details;
    int m_opCode = 0;
    int m_type = 5;
    int m_origin = 0;
    int m_extra = 0;
    AnswerList m_answers;
    QList<InteractionAnswer> m_options;
    QString m_fileName;
    int m_line = -1;
    bool m_question = false;
    bool m_global = false;
    bool m_unasked = false;
    QString m_extraText;
    int m_firstValue = 0;
    int m_secondValue = 0;
    QSharedPointer<ZWQobject> m_package;
    quint8 m_packageFlag = 0;
    int m_ptxNr = 0;
    int m_textGroup = 0;
};

Q_DECLARE_METATYPE(InteractionModel)

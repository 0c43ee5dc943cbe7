#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class InteractiveDialog;

// Answers the client's next modal question with one answer, as a click on it would, while it
// lives: a question that comes after the test function that waited for it is left alone. A
// question that the answer does not end is ended within a stretched bound and the test fails
// there, naming it, instead of the class running into its limit inside the modal run.
class ModalAnswer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswer(int answer, QObject *parent = nullptr);
    ~ModalAnswer() override;

    int asked() const { return m_asked; }
    // The title and text of the question answered, each followed by a line break.
    QString shown() const { return m_shown; }

private:
    void look();
    void endStuckQuestion();

    int m_answer;
    int m_asked = 0;
    QString m_shown;
    QTimer m_poll;
    QTimer m_bound;
    QPointer<InteractiveDialog> m_answered;
};

#pragma once

#include <QString>
#include <QTimer>
#include <QVariant>

// A timer that names itself when it fires: it carries an id and a message (what the owner was
// waiting for) and hands both on with its time-out.
class TimeoutTimer : public QTimer
{
    Q_OBJECT

public:
    explicit TimeoutTimer(const QVariant &id, QObject *parent = nullptr);
    ~TimeoutTimer() override;

    QVariant id() const { return m_id; }
    void setMessage(const QString &message) { m_message = message; }
    QString message() const { return m_message; }

public slots:
    void processTimeout();
    void setTimeoutValue(const QVariant &value);

signals:
    void timeout(QVariant id);
    void timeoutWithMessage(QVariant id, QString message);

private:
    QVariant m_id;
    QString m_message;
};

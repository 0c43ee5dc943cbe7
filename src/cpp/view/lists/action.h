#pragma once

#include <QAction>
#include <QString>
#include <QVariant>

class QIcon;

/// A menu or toolbar action that, when triggered, emits the data attached to it, so a receiver
/// learns which entry was chosen without knowing the action. Server menus keep the entry's
/// window number, element number and event source type in the three numbers.
class Action : public QAction
{
    Q_OBJECT

public:
    explicit Action(QObject *parent);
    Action(const QIcon &icon, const QString &text, QObject *parent);
    ~Action() override;

    int evnr() const { return m_evnr; }
    void setEvnr(int evnr) { m_evnr = evnr; }
    int evsub() const { return m_evsub; }
    void setEvsub(int evsub) { m_evsub = evsub; }
    int sourceType() const { return m_sourceType; }
    void setSourceType(int sourceType) { m_sourceType = sourceType; }
    /// A server button state: 2 checks the action, 3 disables and unchecks it, any other
    /// value unchecks it (a disabled action stays disabled).
    virtual void setButtonState(int state);
    bool checkedState() const { return m_checkedState; }

public slots:
    void processTriggered();

signals:
    void sendData(const QVariant &data);

private:
    int m_evnr = 0;
    int m_evsub = 0;
    int m_sourceType = 0;
    bool m_checkedState = false;
};

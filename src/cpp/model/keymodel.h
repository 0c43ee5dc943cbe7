#pragma once

#include "records/zwqrecords.h"

#include <QList>
#include <QVector>

class ErrorNotifier;
class QKeyEvent;

// The key definitions of the key record (s/12). The position of a definition is its key
// function code; focus managers, fields and editors never test raw keys for their functions
// but ask this model for the code of a key press. The model always holds 57 definitions.
class KeyModel : public ZWQbcsmodkey
{
public:
    static constexpr int DefinitionCount = 57;

    // Empty: no definitions, so no key has a function.
    KeyModel();
    // More than 57 definitions are reported (137) at once with a notifier, else when one is set.
    KeyModel(const char *record, ErrorNotifier *notifier);
    KeyModel(const KeyModel &other) = default;
    KeyModel &operator=(const KeyModel &other) = default;
    ~KeyModel() override;

    void setNotifier(ErrorNotifier *notifier);

    // The code of the first definition with the event's key and exactly its modifiers, 0 when
    // none.
    int keyCode(const QKeyEvent *event) const;
    // Every matching code in ascending order; [0] when none.
    QList<int> keyCodes(const QKeyEvent *event) const;
    bool isKeyFunction(int code, const QKeyEvent *event) const;
    bool isShortcutKey(const QKeyEvent *event) const;
    QString keyLabel(int code) const;
    int definitionCount() const { return m_keys.size(); }
    int key(int code) const;
    int modifiers(int code) const;

    static bool isPrintableKey(const QKeyEvent *event);
    static bool isTextInputKey(const QKeyEvent *event);

    void buildKeyList();

private:
    struct Definition
    {
        int key;
        int modifiers; // Qt::KeyboardModifiers as int
    };

    bool matches(const Definition &definition, const QKeyEvent *event) const;

    QVector<Definition> m_keys;
    ErrorNotifier *m_notifier = nullptr;
    bool m_countErrorPending = false;
    int m_pendingCount = 0;
};

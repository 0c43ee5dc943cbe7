#pragma once

#include <QString>

/// Where the web module reports what it refused or could not do (a blocked request, a refused
/// download). Implemented by the program; called in the GUI thread.
class WebEngineLog
{
public:
    virtual ~WebEngineLog() = default;
    virtual void webEngineMessage(const QString &text, bool warning) = 0;
};

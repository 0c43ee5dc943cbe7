// A connection to the test's own X server with the XTest extension, through libX11 and libXtst
// loaded at run time, so that tests build without the X headers: without an X server, or on a
// machine without libXtst, the test is told why and skips. The XTest keyboard and pointer each
// hold one.
#pragma once

#include <QString>

class XTestConnection
{
public:
    XTestConnection() = default;
    ~XTestConnection();
    XTestConnection(const XTestConnection &) = delete;
    XTestConnection &operator=(const XTestConnection &) = delete;

    // Loads the libraries; false (with the reason) when they or the entry points the connection
    // needs are missing.
    bool load(QString *reason);
    // Opens the display named by DISPLAY; false (with the reason) when there is none or it has
    // no XTest extension.
    bool connect(QString *reason);

    // An entry point of libX11 or of libXtst as the function type given; null when missing.
    template <typename Function>
    Function x11(const char *name) const
    {
        return reinterpret_cast<Function>(symbol(m_x11, name));
    }
    template <typename Function>
    Function xtest(const char *name) const
    {
        return reinterpret_cast<Function>(symbol(m_xtst, name));
    }

    // The display's Display pointer; null until connect() opened it.
    void *display() const { return m_display; }
    // Sends what is queued and waits until the X server has handled it.
    void sync() const;

private:
    static void *symbol(void *library, const char *name);

    void *m_x11 = nullptr;
    void *m_xtst = nullptr;
    void *m_display = nullptr;
    void *(*m_openDisplay)(const char *) = nullptr;
    int (*m_closeDisplay)(void *) = nullptr;
    int (*m_sync)(void *, int) = nullptr;
    int (*m_queryExtension)(void *, int *, int *, int *, int *) = nullptr;
};

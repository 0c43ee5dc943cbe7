// The plain pictures the demonstration's server has for its icons, drawn at the size the client
// asks for: a rounded square of one colour with a white sign on it.
#pragma once

#include <QByteArray>
#include <QRgb>

#include <optional>

class DemoPicture
{
public:
    enum class Sign { Check, Cross, Again, Page, Star, Pen, Minus };

    // The sign of a script's word ("check", "cross", "again", "page", "star", "pen", "minus").
    static std::optional<Sign> signNamed(const QByteArray &word);
    // The picture as a PNG file of pixels x pixels (held to 8..256).
    static QByteArray png(Sign sign, QRgb colour, int pixels);
};

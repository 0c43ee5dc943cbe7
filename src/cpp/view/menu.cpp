#include "view/menu.h"

#include <QFont>

Menu::Menu(QWidget *parent) : QMenu(parent) {}

Menu::~Menu() = default;

void Menu::setMenuFont(const QFont &font)
{
    setFont(font);
    setMinimumWidth(0);
    // The size hint is measured in the new font.
    setMinimumWidth(sizeHint().width());
}

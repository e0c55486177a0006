#ifndef WINDOWDRIVER_H
#define WINDOWDRIVER_H

// Reaching the main window's title-bar menus by their shown texts, for the end-to-end suite and
// the end-to-end benchmark.

#include <QAction>
#include <QMenu>
#include <QString>
#include <QToolButton>
#include <QWidget>

// The action with this text in the menu or any of its submenus.
inline QAction *findAction(QMenu *menu, const QString &text)
{
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (QAction *inner = findAction(action->menu(), text))
            return inner;
    }
    return nullptr;
}

inline QMenu *subMenu(QMenu *menu, const QString &title)
{
    QAction *action = findAction(menu, title);
    return action ? action->menu() : nullptr;
}

// The menu of the title-bar button with this object name.
inline QMenu *menuOf(const QWidget *window, const char *buttonName)
{
    auto *button = window->findChild<QToolButton *>(QLatin1String(buttonName));
    return button ? button->menu() : nullptr;
}

// The entry "submenu/entry" or "entry" of a title-bar button's menu; null when there is none.
inline QAction *menuEntry(const QWidget *window, const char *buttonName, const QString &path)
{
    QMenu *menu = menuOf(window, buttonName);
    if (path.contains(QLatin1Char('/')))
        menu = subMenu(menu, path.section(QLatin1Char('/'), 0, 0));
    return findAction(menu, path.section(QLatin1Char('/'), -1));
}

#endif // WINDOWDRIVER_H

#pragma once

#include <QString>
#include <QWidget>

// Gives a widget a style sheet only when it differs from the one it has: setting a sheet makes
// Qt re-polish the widget and load its images again, and the views refresh their looks after
// every reply from the device.
inline void setLook(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

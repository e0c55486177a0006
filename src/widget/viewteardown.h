#ifndef VIEWTEARDOWN_H
#define VIEWTEARDOWN_H

#include <QList>
#include <QObject>
#include <QWidget>

// Destroying a widget closes or hides it before its children go. A line edit that has the focus
// then loses it and reports editingFinished, by which time the view's own destructor has run: a
// slot reached from there would act on an object that is no longer the view. A view calls this
// first in its destructor, so that nothing its children emit from then on reaches it; an edit not
// yet taken is dropped with the view.
inline void detachFromChildren(QWidget *view)
{
    const QList<QObject *> children = view->findChildren<QObject *>();
    for (QObject *child : children)
        QObject::disconnect(child, nullptr, view, nullptr);
}

#endif // VIEWTEARDOWN_H

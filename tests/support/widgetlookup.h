#ifndef WIDGETLOOKUP_H
#define WIDGETLOOKUP_H

// What the view suites share to reach a form's widgets and to run a view in another language.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTranslator>

// The child of parent with this object name. A missing widget means the form and the suite no
// longer agree, which no later check could report sensibly: the run stops with its name.
template <typename T> T *namedChild(const QObject *parent, const QString &name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qFatal("no widget %s", qPrintable(name));
    return w;
}

// One of the program's catalogues installed for as long as this object lives (or until remove()),
// so that a failing check cannot leave the next test running in the wrong language.
class ScopedCatalogue
{
public:
    explicit ScopedCatalogue(const QString &path)
    {
        loaded = translator.load(path);
        if (loaded)
            QCoreApplication::installTranslator(&translator);
    }
    ~ScopedCatalogue() { remove(); }
    ScopedCatalogue(const ScopedCatalogue &) = delete;
    ScopedCatalogue &operator=(const ScopedCatalogue &) = delete;

    bool isLoaded() const { return loaded; }
    void remove()
    {
        if (loaded)
            QCoreApplication::removeTranslator(&translator);
        loaded = false;
    }

private:
    QTranslator translator;
    bool loaded = false;
};

#endif // WIDGETLOOKUP_H

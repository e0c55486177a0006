// Ends the process right after the first window has been painted and flushed, and reports on
// stderr when each stage was reached, in ms since $STARTUP_T0_NS (the launcher's clock reading
// just before it started the program):
//   startup: app=<Qt's GUI layer up> show=<first window shown> paint=<painted> done=<flushed>
// Qt creates generic plugins while the application object is being built, so "app" covers the
// loader, static initialisation and the platform connection.

#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

double sinceLaunchMs()
{
    static const long long t0 = [] {
        const char *text = std::getenv("STARTUP_T0_NS");
        return text ? std::atoll(text) : 0LL;
    }();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    return double(ns - t0) / 1e6;
}

class FirstPaint : public QObject
{
public:
    FirstPaint() : appMs(sinceLaunchMs()) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->windowType() == Qt::ToolTip ||
            widget->windowType() == Qt::Popup)
            return false;
        if (event->type() == QEvent::Show && showMs < 0) {
            showMs = sinceLaunchMs();
        } else if (event->type() == QEvent::Paint && paintMs < 0) {
            paintMs = sinceLaunchMs();
            // The paint event is delivered before the backing store is flushed: end once the
            // event loop is back, with nothing torn down (the teardown is not start-up).
            QTimer::singleShot(0, [this] {
                std::fprintf(stderr, "startup: app=%.1f show=%.1f paint=%.1f done=%.1f\n", appMs,
                             showMs, paintMs, sinceLaunchMs());
                std::fflush(stderr);
                _exit(0);
            });
        }
        return false;
    }

private:
    double appMs;
    double showMs = -1;
    double paintMs = -1;
};

class FirstPaintPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "firstpaint.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        auto *probe = new FirstPaint;
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

} // namespace

#include "firstpaint.moc"

#ifndef MODALHANDLER_H
#define MODALHANDLER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal widgets that the code under test opens (PromptDialog, QMessageBox,
// QFileDialog, any QDialog), so a test does not block in their exec().
//
// Queue one answer per expected modal before triggering it; the handler polls
// QApplication::activeModalWidget() from a timer, which also runs inside the modal's own event
// loop, records what the modal showed and answers it. A modal that appears while no answer is
// queued is closed and recorded in unexpected(), so a surprise dialog fails a test instead of
// hanging it. While several handlers are alive, only the newest one answers.
class ModalHandler : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString className;   // metaObject()->className(), e.g. "PromptDialog"
        QString title;       // window title (the caption of a file dialog)
        QString text;        // the message: a PromptDialog's label, a QMessageBox's text
        QStringList buttons; // visible button texts of the dialog's button box, '&' removed
        QString directory;   // QFileDialog only
        QStringList filters; // QFileDialog only
        int result = -1;     // the dialog's result() once answered; -1 when not a QDialog
    };

    explicit ModalHandler(QObject *parent = nullptr);
    ~ModalHandler() override;

    // Answers, in the order the modals will appear.
    ModalHandler &accept(); // OK / accept role
    ModalHandler &reject(); // Cancel / reject role
    ModalHandler &close();  // the window's close button
    ModalHandler &click(const QString &buttonText);
    ModalHandler &chooseFile(const QString &path);               // QFileDialog: select and accept
    ModalHandler &custom(std::function<void(QWidget *)> answer); // anything else

    // Spins the event loop until every queued answer is used up; false on time-out.
    bool waitDone(int timeoutMs = 30000);

    // Answers not yet given, including one that is being given right now.
    int pending() const { return int(queue.size()) + inFlight; }
    const QList<Seen> &seen() const { return handled; }
    Seen last() const { return handled.isEmpty() ? Seen() : handled.last(); }
    const QList<Seen> &unexpected() const { return surprises; }
    // One line per surprise (class, title, text), for a failure message.
    QString unexpectedSummary() const;

    // What a modal shows, without answering it; usable on any dialog.
    static Seen describe(QWidget *modal);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Answer
    {
        enum Kind
        {
            Accept,
            Reject,
            Close,
            Click,
            ChooseFile,
            Custom
        } kind;
        QString argument;
        std::function<void(QWidget *)> function;
    };

    ModalHandler &enqueue(Answer answer);
    void poll();
    static void apply(QWidget *modal, const Answer &answer);

    QTimer timer;
    QList<Answer> queue;
    QList<Seen> handled;
    QList<Seen> surprises;
    int inFlight = 0;
    QList<QPointer<QWidget>> answering;
    // The modal answered last, until it hides: a dialog that is reused, even straight away in the
    // same slot, is answered again, but one that refused its answer is not answered twice.
    QPointer<QWidget> answered;
};

#endif // MODALHANDLER_H

#include "modalhandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace {

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QList<QAbstractButton *> dialogButtons(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        return box->buttons();
    QList<QAbstractButton *> buttons;
    for (QDialogButtonBox *box : modal->findChildren<QDialogButtonBox *>())
        buttons += box->buttons();
    return buttons;
}

QAbstractButton *buttonWithRole(QWidget *modal,
                                std::initializer_list<QDialogButtonBox::ButtonRole> roles)
{
    for (QAbstractButton *button : dialogButtons(modal)) {
        if (!button->isVisibleTo(modal))
            continue;
        QDialogButtonBox::ButtonRole role = QDialogButtonBox::InvalidRole;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            role = QDialogButtonBox::ButtonRole(box->buttonRole(button));
        else if (auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget()))
            role = box->buttonRole(button);
        for (QDialogButtonBox::ButtonRole wanted : roles) {
            if (role == wanted)
                return button;
        }
    }
    return nullptr;
}

} // namespace

namespace {

// The handlers alive in this process, oldest first. Only the newest one answers: a handler that a
// test keeps in scope after its own modals must not take (and close as a surprise) the modal that
// a later handler is waiting for.
QList<ModalHandler *> &liveHandlers()
{
    static QList<ModalHandler *> handlers;
    return handlers;
}

} // namespace

ModalHandler::ModalHandler(QObject *parent) : QObject(parent)
{
    liveHandlers().append(this);
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &ModalHandler::poll);
    timer.start();
}

ModalHandler::~ModalHandler()
{
    liveHandlers().removeOne(this);
}

ModalHandler &ModalHandler::accept()
{
    return enqueue({Answer::Accept, {}, {}});
}

ModalHandler &ModalHandler::reject()
{
    return enqueue({Answer::Reject, {}, {}});
}

ModalHandler &ModalHandler::close()
{
    return enqueue({Answer::Close, {}, {}});
}

ModalHandler &ModalHandler::click(const QString &buttonText)
{
    return enqueue({Answer::Click, buttonText, {}});
}

ModalHandler &ModalHandler::chooseFile(const QString &path)
{
    return enqueue({Answer::ChooseFile, path, {}});
}

ModalHandler &ModalHandler::custom(std::function<void(QWidget *)> answer)
{
    return enqueue({Answer::Custom, {}, std::move(answer)});
}

ModalHandler &ModalHandler::enqueue(Answer answer)
{
    queue.append(std::move(answer));
    return *this;
}

bool ModalHandler::waitDone(int timeoutMs)
{
    return QTest::qWaitFor([this] { return pending() == 0; }, timeoutMs);
}

QString ModalHandler::unexpectedSummary() const
{
    QStringList lines;
    for (const Seen &seen : surprises)
        lines << QStringLiteral("%1 \"%2\": %3").arg(seen.className, seen.title, seen.text);
    return lines.join(QLatin1Char('\n'));
}

ModalHandler::Seen ModalHandler::describe(QWidget *modal)
{
    Seen seen;
    seen.className = QString::fromLatin1(modal->metaObject()->className());
    seen.title = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.text = box->text();
    } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
        seen.directory = files->directory().absolutePath();
        seen.filters = files->nameFilters();
    } else if (auto *label = modal->findChild<QLabel *>(QStringLiteral("label"))) {
        // PromptDialog's message label; other dialogs of the program name theirs the same way.
        seen.text = label->text();
    }
    for (QAbstractButton *button : dialogButtons(modal)) {
        if (button->isVisibleTo(modal))
            seen.buttons << plain(button->text());
    }
    return seen;
}

void ModalHandler::apply(QWidget *modal, const Answer &answer)
{
    auto *dialog = qobject_cast<QDialog *>(modal);
    switch (answer.kind) {
    case Answer::Accept:
        if (QAbstractButton *ok =
                buttonWithRole(modal, {QDialogButtonBox::AcceptRole, QDialogButtonBox::YesRole}))
            ok->click();
        else if (dialog)
            dialog->accept();
        break;
    case Answer::Reject:
        if (QAbstractButton *cancel =
                buttonWithRole(modal, {QDialogButtonBox::RejectRole, QDialogButtonBox::NoRole}))
            cancel->click();
        else if (dialog)
            dialog->reject();
        break;
    case Answer::Close:
        modal->close();
        break;
    case Answer::Click:
        for (QAbstractButton *button : dialogButtons(modal)) {
            if (button->isVisibleTo(modal) && plain(button->text()) == answer.argument) {
                button->click();
                return;
            }
        }
        qWarning("ModalHandler: no button \"%s\" on %s; closing it", qPrintable(answer.argument),
                 modal->metaObject()->className());
        modal->close();
        break;
    case Answer::ChooseFile:
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // Directory first, then the name. selectFile() leaves the name field alone while it
            // has the focus (as it has in a visible save dialog), so the field is filled here.
            const QFileInfo info(answer.argument);
            files->setDirectory(info.absolutePath());
            files->selectFile(info.fileName());
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(info.fileName());
            // Through the base: QFileDialog keeps its override protected.
            static_cast<QDialog *>(files)->accept();
            // A refused name (a missing file to open, an overwrite turned down) would leave the
            // dialog waiting for a person; cancel it so the test fails instead of hanging.
            if (files->isVisible()) {
                qWarning("ModalHandler: the file dialog refused \"%s\"; cancelling it",
                         qPrintable(answer.argument));
                files->reject();
            }
        } else {
            qWarning("ModalHandler: %s is no file dialog; closing it",
                     modal->metaObject()->className());
            modal->close();
        }
        break;
    case Answer::Custom:
        answer.function(modal);
        break;
    }
}

bool ModalHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == answered) {
        watched->removeEventFilter(this);
        answered = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

void ModalHandler::poll()
{
    if (liveHandlers().last() != this)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == answered || !modal->isVisible())
        return;
    // A dialog whose answer opened a modal of its own comes back on top when that one closes;
    // it is still being answered.
    for (const QPointer<QWidget> &busy : answering) {
        if (busy == modal)
            return;
    }
    if (answered)
        answered->removeEventFilter(this);
    answered = modal;
    modal->installEventFilter(this);

    // The answer runs from the event loop, not from this timer slot: answering may open a modal
    // of its own (an overwrite question, a complaint about a missing file), and a timer does not
    // fire again while its own slot is still running.
    QPointer<QWidget> target(modal);
    const bool expected = !queue.isEmpty();
    const Answer answer = expected ? queue.takeFirst() : Answer{Answer::Close, {}, {}};
    if (expected)
        handled.append(describe(modal));
    else
        surprises.append(describe(modal));
    const int index = int((expected ? handled : surprises).size()) - 1;
    ++inFlight;
    QMetaObject::invokeMethod(
        this,
        [this, target, answer, expected, index] {
            --inFlight;
            if (!target)
                return;
            answering.append(target);
            apply(target, answer);
            answering.removeOne(target);
            auto *dialog = qobject_cast<QDialog *>(target.data());
            // A message box without an escape button ignores the close button.
            if (!expected && dialog && dialog->isVisible())
                dialog->reject();
            if (expected && dialog && !dialog->isVisible())
                handled[index].result = dialog->result();
        },
        Qt::QueuedConnection);
}

/*
 * Exercises ModalHandler against real Qt dialogs. A test queues its answers first, then makes a
 * call that blocks in the dialog's own event loop, so the handler has to act from inside that
 * loop. Once the call returns, the test compares what Qt reports with the handler's records:
 * seen() and last() for answered dialogs, unexpected() for those that had no answer waiting,
 * pending() for answers still unused. Queued answers are used in order, one for each dialog shown.
 */
#include "modalhandler.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The helper that the GUI and end-to-end suites answer dialogs with.
class TestModalHandler : public QObject
{
    Q_OBJECT

private slots:
    void answersAMessageBoxByRole_data();
    void answersAMessageBoxByRole();
    void clicksANamedButton();
    void choosesAFileToOpen();
    void choosesAFileToSave();
    void answersADialogReusedStraightAway();
    void closesAndRecordsASurprise();
    void waitsForADialogOpenedLater();
};

// Each row pairs the kind of answer queued with the standard button that question() must return
// for it.
void TestModalHandler::answersAMessageBoxByRole_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("result");
    QTest::newRow("accept") << true << int(QMessageBox::Yes);
    QTest::newRow("reject") << false << int(QMessageBox::No);
}

void TestModalHandler::answersAMessageBoxByRole()
{
    QFETCH(bool, accept);
    QFETCH(int, result);
    // The answer has to be queued before question() is called: that call returns only when the box
    // has closed, so nothing after it could still answer.
    ModalHandler modals;
    if (accept)
        modals.accept();
    else
        modals.reject();
    const int answer =
        QMessageBox::question(nullptr, QStringLiteral("系统"), QStringLiteral("继续？"),
                              QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(answer, result);
    // The box exists only inside question(), so its class, title, text and buttons are checked
    // from the handler's record.
    QCOMPARE(modals.last().className, QStringLiteral("QMessageBox"));
    QCOMPARE(modals.last().title, QStringLiteral("系统"));
    QCOMPARE(modals.last().text, QStringLiteral("继续？"));
    QCOMPARE(modals.last().buttons.size(), 2);
}

void TestModalHandler::clicksANamedButton()
{
    // Like the exit question: own button texts, no escape button.
    QMessageBox box(QMessageBox::Information, QStringLiteral("系统"), QStringLiteral("退出？"));
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // With 取消 as the default, merely pressing the default button would fail the first check below.
    box.setDefaultButton(cancel);
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));

    ModalHandler modals;
    // The first exec() takes 确定 and the second 取消, though both run the same box.
    modals.click(QStringLiteral("确定")).click(QStringLiteral("取消"));
    box.exec();
    QCOMPARE(box.clickedButton(), ok);
    box.exec();
    QCOMPARE(box.clickedButton(), cancel);
    QCOMPARE(modals.seen().size(), 2);
    QCOMPARE(modals.seen().first().buttons,
             (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
}

void TestModalHandler::choosesAFileToOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mode.nv"));
    // An open dialog accepts only a file that exists, so an empty one is created; its content
    // plays no part.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    ModalHandler modals;
    modals.chooseFile(path);
    const QString chosen = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("打开数据"), dir.path(), QStringLiteral("Norvo Files(*.nv)"));
    QCOMPARE(chosen, path);
    QCOMPARE(modals.last().title, QStringLiteral("打开数据"));
    QCOMPARE(modals.last().filters, QStringList{QStringLiteral("Norvo Files(*.nv)")});
    QCOMPARE(modals.last().directory, QDir(dir.path()).absolutePath());

    // A file that is not there: the dialog's own complaint is a surprise, and the dialog is
    // cancelled instead of waiting for a person.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
    modals.chooseFile(dir.filePath(QStringLiteral("missing.nv")));
    // A cancelled file dialog gives an empty name, which shows that the call ended without the
    // missing file being accepted.
    QVERIFY(
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("打开数据"), dir.path()).isEmpty());
    QCOMPARE(modals.unexpected().size(), 1);
    QCOMPARE(modals.unexpected().first().className, QStringLiteral("QMessageBox"));
}

void TestModalHandler::choosesAFileToSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("new.allnv"));

    ModalHandler modals;
    // Nothing exists at this path yet, so no overwrite question comes up and one answer is enough.
    modals.chooseFile(path);
    QCOMPARE(QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存数据"), dir.path(),
                                          QStringLiteral("Norvo Files(*.allnv)")),
             path);

    // Over an existing file the dialog asks first; that question is answered in turn.
    QFile existing(path);
    // getSaveFileName() only returns a name and creates nothing, so the file is made here to bring
    // up the question.
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    // One call uses two answers: the file name for the dialog, then the acceptance for the
    // question it opens. The question is therefore the last dialog recorded.
    modals.chooseFile(path).accept();
    QCOMPARE(QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存数据"), dir.path()), path);
    QCOMPARE(modals.last().className, QStringLiteral("QMessageBox"));

    // Cancelled: no name.
    modals.reject();
    QVERIFY(
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存数据"), dir.path()).isEmpty());
    // The same handler served all three saves, so this covers each of them; the summary is printed
    // if a surprise turned up.
    QVERIFY2(modals.unexpected().isEmpty(), qPrintable(modals.unexpectedSummary()));
}

void TestModalHandler::answersADialogReusedStraightAway()
{
    // Two messages in one go through the same dialog, as the main window shows them.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), QString(), QMessageBox::Ok);
    // The second exec() follows the first with no return to an outer event loop, so the handler
    // must take the same object as a new dialog when it is shown again.
    ModalHandler modals;
    modals.accept().accept();
    for (const QString &text : {QStringLiteral("one"), QStringLiteral("two")}) {
        box.setText(text);
        box.exec();
    }
    QCOMPARE(modals.pending(), 0);
    QCOMPARE(modals.seen().size(), 2);
    // The text has to be read afresh at the second showing; a record kept from the first would
    // still say "one".
    QCOMPARE(modals.seen().at(1).text, QStringLiteral("two"));
}

void TestModalHandler::closesAndRecordsASurprise()
{
    // No answer is queued, so exec() returns only if the handler closes the box by itself.
    ModalHandler modals;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("surprise"));
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    box.exec();
    QCOMPARE(modals.unexpected().size(), 1);
    QCOMPARE(modals.unexpected().first().text, QStringLiteral("surprise"));
    // A surprise is recorded in unexpected() alone and does not count as seen.
    QVERIFY(modals.seen().isEmpty());
}

void TestModalHandler::waitsForADialogOpenedLater()
{
    ModalHandler modals;
    modals.accept();
    // Starts as something other than Ok, so the later check passes only once exec() in the lambda
    // has returned Ok.
    int result = -1;
    QTimer::singleShot(50, this, [&result] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("完成！"), QStringLiteral("later"),
                        QMessageBox::Ok);
        result = box.exec();
    });
    // The timer fires only while events are processed, so the wait must keep the event loop
    // running until the box has opened and been answered.
    QVERIFY(modals.waitDone());
    QTRY_COMPARE(result, int(QMessageBox::Ok));
    QCOMPARE(modals.last().text, QStringLiteral("later"));
}

QTEST_MAIN(TestModalHandler)
#include "tst_modalhandler.moc"

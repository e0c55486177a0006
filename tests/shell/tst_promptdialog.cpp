/*
 * Checks a modal prompt dialog by what a user would see: title, text, icon, buttons, result code
 * and layout. A kind number drives it: 0 is an error, 1 information, 2 a question, and 3 and -1
 * stand in for unknown kinds. The tests that run the dialog call setPrompt, queue an answer in a
 * ModalHandler and only then call exec(), which blocks until the dialog closes; afterwards they
 * read what the handler recorded. Child widgets are looked up by object name, so renaming one in
 * the dialog breaks these tests.
 */
#include "modalhandler.h"
#include "promptdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTranslator>

namespace {

// Compared as whole strings with the button's style sheet, so even a changed space or a dropped
// semicolon in the dialog makes a test fail.
const QString kErrorIcon = QStringLiteral("border-image: url(:/File/img/error1.png);");
const QString kInfoIcon = QStringLiteral("border-image: url(:/File/img/devices1.png);");

// The icon is a push button's style sheet, not a QIcon, so the sheet's text is what tells one icon
// from another. findChild gives null for an unknown name, and the result is used unchecked.
QString iconOf(PromptDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->styleSheet();
}

QString labelOf(PromptDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("label"))->text();
}

// Dialog buttons with their standard icons, as Linux desktop styles show them: the icon takes
// part of a button's width from its text.
class ButtonIconStyle : public QProxyStyle
{
public:
    // Naming the base style keeps the measurements independent of the desktop the tests run on.
    ButtonIconStyle() : QProxyStyle(QStringLiteral("fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The width a push button leaves its text: its contents less the icon and the gap the style puts
// between icon and text.
int textRoom(const QPushButton *button)
{
    // Rebuilt by hand because QPushButton::initStyleOption is protected. It has to mirror the
    // button's real state, or the style works out a different contents rectangle from the one it
    // paints.
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    // A style may inset the contents of default and auto-default buttons to leave space for their
    // frame, so both flags affect the width measured below.
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    int room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // actualSize can be smaller than iconSize, so the icon's real width is taken off. Contents of
    // 70 px with a 16 px icon leave 70 - 16 - 4 = 50 px for the text.
    if (!option.icon.isNull())
        room -= option.icon.actualSize(option.iconSize).width() + 4;
    return room;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot ending in _data is not a
// test: it fills the rows for the slot of the same name, which then runs once per row.
class TestPromptDialog : public QObject
{
    Q_OBJECT

private slots:
    void constructorSetsTitleTextAndLook_data();
    void constructorSetsTitleTextAndLook();
    void outerPanelIsTranslucentBlue();
    void kindsPickIconAndButtons_data();
    void kindsPickIconAndButtons();
    void answersGiveTheResult_data();
    void answersGiveTheResult();
    void reuseSwitchesButtonsBackAndForth();
    void unknownKindKeepsIconAndButtons();
    void buttonTextsFollowTheInstalledLanguage();
    void buttonTextsFitTheirButtons_data();
    void buttonTextsFitTheirButtons();
};

void TestPromptDialog::constructorSetsTitleTextAndLook_data()
{
    // QFETCH looks a column up by this name and needs the same type, so a change here has to be
    // repeated in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    QTest::newRow("error") << 0 << kErrorIcon;
    // Only an error gets its icon at construction; every use sets the icon through setPrompt.
    QTest::newRow("information") << 1 << QString();
    QTest::newRow("question") << 2 << QString();
}

// Looks at the dialog straight after construction, before any setPrompt and without showing it.
void TestPromptDialog::constructorSetsTitleTextAndLook()
{
    QFETCH(int, kind);
    QFETCH(QString, icon);
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), kind, nullptr);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("标题"));
    QCOMPARE(labelOf(dialog), QStringLiteral("错误文本"));
    QCOMPARE(iconOf(dialog), icon);
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), QSize(404, 123));
    QCOMPARE(dialog.maximumSize(), QSize(404, 123));
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    auto *label = dialog.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label->wordWrap());
    // Converts 11 points to whole pixels: at 96 dpi, 96 * 11 / 72 is 14.67, which int() cuts to
    // 14. The dialog has to round the same way.
    const int pixels = int(QGuiApplication::primaryScreen()->logicalDotsPerInch() * 11 / 72);
    QCOMPARE(label->font().pixelSize(), pixels);
    // family() returns the family that was asked for, not the one found, so this passes on
    // machines without that font.
    QCOMPARE(label->font().family(), QStringLiteral("Microsoft YaHei"));

    // Both buttons stand until the first setPrompt decides.
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    // isVisible() would be false for both, as the dialog was never shown; isVisibleTo() tells
    // whether they would appear along with it.
    QVERIFY(box->button(QDialogButtonBox::Ok)->isVisibleTo(&dialog));
    QVERIFY(box->button(QDialogButtonBox::Cancel)->isVisibleTo(&dialog));
}

void TestPromptDialog::outerPanelIsTranslucentBlue()
{
    // The outer panel's colour carries an alpha value; written as rgb() with four values, Qt 6
    // rejects the whole colour and the panel is not drawn at all.
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    // grab() renders the dialog into a pixmap without putting it on screen.
    const QImage image = dialog.grab().toImage();
    const QColor windowColour = dialog.palette().color(QPalette::Window);
    // Inside the outer panel, outside the inner one: the window shows through, tinted blue.
    const QColor shown = image.pixelColor(2, 60);
    // A panel that is not drawn leaves the bare window colour here, which this check catches; the
    // next one makes sure that the difference is a blue tint.
    QVERIFY2(shown != windowColour, qPrintable(shown.name()));
    QVERIFY2(shown.blue() > shown.red(), qPrintable(shown.name()));
}

void TestPromptDialog::kindsPickIconAndButtons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("buttons");
    const QStringList ok{QStringLiteral("确定")};
    QTest::newRow("error") << 0 << kErrorIcon << ok;
    QTest::newRow("information") << 1 << kInfoIcon << ok;
    // A question shares the error icon, so the button list is what sets these two rows apart.
    QTest::newRow("question") << 2 << kErrorIcon
                              << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
}

// The dialog is always built as kind 1 with other texts, so every value compared afterwards must
// come from setPrompt and not from the constructor.
void TestPromptDialog::kindsPickIconAndButtons()
{
    QFETCH(int, kind);
    QFETCH(QString, icon);
    QFETCH(QStringList, buttons);
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    dialog.setPrompt(QStringLiteral("完成！"), QStringLiteral("模式保存完成！"), kind);

    ModalHandler modals;
    // Queued before exec(), since nothing after that call runs until the dialog has closed.
    modals.accept();
    // 1 is QDialog::Accepted; a rejected dialog returns 0.
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(modals.unexpected().isEmpty());
    const ModalHandler::Seen seen = modals.last();
    QCOMPARE(seen.className, QStringLiteral("PromptDialog"));
    QCOMPARE(seen.title, QStringLiteral("完成！"));
    QCOMPARE(seen.text, QStringLiteral("模式保存完成！"));
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(iconOf(dialog), icon);
}

// Of the four ways out, only OK gives 1. Cancel, the close button and Escape all give 0, so a
// caller cannot tell them apart.
void TestPromptDialog::answersGiveTheResult_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << 1;
    QTest::newRow("Cancel") << "cancel" << 0;
    QTest::newRow("close button") << "close" << 0;
    QTest::newRow("Escape") << "escape" << 0;
}

void TestPromptDialog::answersGiveTheResult()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    // Kind 2, because the "cancel" row needs a Cancel button to click.
    dialog.setPrompt(QStringLiteral("恢复出厂设置！"), QStringLiteral("是否恢复出厂设置？"), 2);

    ModalHandler modals;
    // A word that is not ok, cancel or close ends in the Escape branch, so a new row needs its own
    // branch here.
    if (answer == QLatin1String("ok"))
        modals.click(QStringLiteral("确定"));
    else if (answer == QLatin1String("cancel"))
        modals.click(QStringLiteral("取消"));
    else if (answer == QLatin1String("close"))
        modals.close();
    else
        modals.custom([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });

    QCOMPARE(dialog.exec(), result);
    // Nothing left pending shows that the queued answer was really what ended exec().
    QCOMPARE(modals.pending(), 0);
    QVERIFY(modals.unexpected().isEmpty());
    QVERIFY(!dialog.isVisible());
}

// One dialog serves all five prompts, so whatever a prompt hides must come back when a later one
// needs it.
void TestPromptDialog::reuseSwitchesButtonsBackAndForth()
{
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    ModalHandler modals;
    const QStringList ok{QStringLiteral("确定")};
    const QStringList okCancel{QStringLiteral("确定"), QStringLiteral("取消")};
    struct Step
    {
        int kind;
        QStringList buttons;
    };
    // The button count goes 1, 2, 1, 2, 1, so Cancel is both brought back and removed twice, from
    // an error as well as from an information prompt.
    const Step steps[] = {{0, ok}, {2, okCancel}, {1, ok}, {2, okCancel}, {0, ok}};
    for (const Step &step : steps) {
        // The kind serves as the text too. Neighbouring steps differ in kind, so a record left
        // over from the step before would fail the text comparison.
        dialog.setPrompt(QStringLiteral("错误"), QString::number(step.kind), step.kind);
        modals.accept();
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(modals.last().text, QString::number(step.kind));
        QCOMPARE(modals.last().buttons, step.buttons);
    }
    QCOMPARE(modals.seen().size(), 5);
    QVERIFY(modals.unexpected().isEmpty());
}

// Tries the numbers just past both ends of the known range, 3 and -1. Title and text must still
// change, while icon and buttons stay as the previous prompt left them.
void TestPromptDialog::unknownKindKeepsIconAndButtons()
{
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    ModalHandler modals;

    dialog.setPrompt(QStringLiteral("提示！"), QStringLiteral("a"), 2);
    dialog.setPrompt(QStringLiteral("信息！"), QStringLiteral("b"), 3);
    modals.reject();
    QCOMPARE(dialog.exec(), 0);
    QCOMPARE(modals.last().title, QStringLiteral("信息！"));
    QCOMPARE(modals.last().text, QStringLiteral("b"));
    QCOMPARE(modals.last().buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    QCOMPARE(iconOf(dialog), kErrorIcon);

    // The second round starts from the other icon and a single button. With the first round alone,
    // an unknown kind that always fell back to the question's look would pass too.
    dialog.setPrompt(QStringLiteral("提示！"), QStringLiteral("c"), 1);
    dialog.setPrompt(QStringLiteral("完成"), QStringLiteral("d"), -1);
    modals.accept();
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(modals.last().text, QStringLiteral("d"));
    QCOMPARE(modals.last().buttons, QStringList{QStringLiteral("确定")});
    QCOMPARE(iconOf(dialog), kInfoIcon);
}

void TestPromptDialog::buttonTextsFollowTheInstalledLanguage()
{
    // Installed before the dialog is built, so its buttons get English texts from the start.
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    dialog.setPrompt(QStringLiteral("Warning!"), QStringLiteral("Disconnect"), 2);
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("CANCEL"));

    QVERIFY(QCoreApplication::removeTranslator(&english));
    // No event loop runs between removing the translator and this call, so the new texts come from
    // the call itself. Without a translator the Chinese source texts show again.
    dialog.retranslateButtons();
    QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

void TestPromptDialog::buttonTextsFitTheirButtons_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<int>("kind");
    QTest::newRow("Chinese question") << QString() << 2;
    QTest::newRow("English question") << QStringLiteral(":/translations/en.qm") << 2;
    QTest::newRow("English error") << QStringLiteral(":/translations/en.qm") << 0;
}

// Measures the texts in a shown dialog, with icons taking their share of the width, since that is
// the tightest case.
void TestPromptDialog::buttonTextsFitTheirButtons()
{
    QFETCH(QString, catalogue);
    QFETCH(int, kind);
    QTranslator language;
    if (!catalogue.isEmpty()) {
        QVERIFY(language.load(catalogue));
        QVERIFY(QCoreApplication::installTranslator(&language));
    }
    // Kept as a name, not a pointer, because setStyle deletes the style it replaces. The
    // application owns the new one.
    const QString style = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconStyle);
    // A failing check returns early from the test, and the guard restores the style even then. The
    // dialog is declared later, so it is destroyed before the style changes back.
    const auto restore = qScopeGuard([&style] { QApplication::setStyle(style); });
    PromptDialog dialog(QStringLiteral("标题"), QStringLiteral("错误文本"), 1, nullptr);
    dialog.setPrompt(QStringLiteral("恢复出厂设置！"), QStringLiteral("是否恢复出厂设置？"), kind);
    dialog.show();
    // Positions and isVisible() can be relied on only once the window is up and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    auto *panel = dialog.findChild<QWidget *>(QStringLiteral("verticalWidget"));
    int shown = 0;
    for (QAbstractButton *button : box->buttons()) {
        // The box still lists a button that is hidden, such as Cancel in an error prompt.
        if (!button->isVisible())
            continue;
        ++shown;
        auto *push = qobject_cast<QPushButton *>(button);
        const int needed = push->fontMetrics().horizontalAdvance(push->text());
        QVERIFY2(needed <= textRoom(push), qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                                          .arg(push->text())
                                                          .arg(needed)
                                                          .arg(textRoom(push))));
        // Whole on the dialog's light panel, not over its border.
        const QRect onDialog(push->mapTo(&dialog, QPoint(0, 0)), push->size());
        QVERIFY(panel->geometry().adjusted(2, 2, -2, -2).contains(onDialog));
    }
    // Guards against a loop that skipped every button and so checked nothing.
    QCOMPARE(shown, kind == 2 ? 2 : 1);
}

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPromptDialog)
#include "tst_promptdialog.moc"

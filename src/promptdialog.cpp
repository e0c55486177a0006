/*
 * Builds a modal message box on a generated form and swaps its title, text, icon and buttons for
 * each message. The constructor fixes the size, window flags and font once. setPrompt() then
 * resets what differs between messages, so that one instance can serve a question and later a
 * plain notice.
 */
#include "promptdialog.h"
#include "ui_promptdialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

const char kErrorIcon[] = "border-image: url(:/File/img/error1.png);";
const char kInformationIcon[] = "border-image: url(:/File/img/devices1.png);";

// The button texts are shared with every other run-time text of the program.
QString okText()
{
    // Without a matching translation, translate() returns the source text itself, so the button
    // still gets a label.
    return QCoreApplication::translate("QLabel", "确定");
}

QString cancelText()
{
    return QCoreApplication::translate("QLabel", "取消");
}

} // namespace

PromptDialog::PromptDialog(const QString &title, const QString &text, int kind, QWidget *parent)
    : QDialog(parent), ui(new Ui::PromptDialog)
{
    ui->setupUi(this);
    setFixedSize(404, 123);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    ui->label->setWordWrap(true);
    setWindowTitle(title);
    ui->label->setText(text);
    // Other kinds keep the form's own icon until setPrompt() picks one; the buttons are not
    // touched here.
    if (kind == KindError)
        ui->pushButton->setStyleSheet(QString::fromLatin1(kErrorIcon));
    ui->label->setStyleSheet(QStringLiteral("color: rgb(2, 124, 255)"));

    // 11 pt at the screen's own logical resolution, whatever the system's font scaling says. The
    // size checks only keep QFont from warning about a degenerate screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QFont font;
        font.setFamily(QStringLiteral("Microsoft YaHei"));
        const int pointSize = screen->availableGeometry().width() / 174;
        if (pointSize > 0)
            font.setPointSize(pointSize);
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        // QFont keeps either a point or a pixel size and the last call wins, so this one decides:
        // 96 dpi gives 96 * 11 / 72 = 14.67, cut to 14 pixels.
        const int pixelSize = int(screen->logicalDotsPerInch() * 11 / 72);
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        ui->label->setFont(font);
    }
    setModal(true);
}

PromptDialog::~PromptDialog()
{
    // The form object is not a QObject child, so nothing else frees it.
    delete ui;
}

void PromptDialog::setPrompt(const QString &title, const QString &text, int kind)
{
    setWindowTitle(title);
    ui->label->setText(text);
    QPushButton *ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = ui->buttonBox->button(QDialogButtonBox::Cancel);
    switch (kind) {
    case KindError:
    case KindInformation:
        // An earlier question may have left Cancel visible on this instance.
        cancel->hide();
        ok->setText(okText());
        ui->pushButton->setStyleSheet(
            QString::fromLatin1(kind == KindError ? kErrorIcon : kInformationIcon));
        break;
    case KindQuestion:
        cancel->show();
        cancel->setText(cancelText());
        ok->setText(okText());
        ui->pushButton->setStyleSheet(QString::fromLatin1(kErrorIcon));
        break;
    default:
        break;
    }
}

// Renews both labels, even that of a hidden Cancel, and leaves title and text as they are.
void PromptDialog::retranslateButtons()
{
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(cancelText());
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(okText());
}

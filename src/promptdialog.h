#ifndef PROMPTDIALOG_H
#define PROMPTDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class PromptDialog;
}

// The program's one message box: an icon, a text and OK (or OK and Cancel for a question). Each
// owner keeps one instance and reuses it: setPrompt() and then exec(), which returns 1 for OK.
class PromptDialog : public QDialog
{
    Q_OBJECT

public:
    // Kinds of message; they pick the icon and the buttons.
    enum Kind
    {
        KindError = 0,
        KindInformation = 1,
        KindQuestion = 2
    };

    PromptDialog(const QString &title, const QString &text, int kind, QWidget *parent = nullptr);
    ~PromptDialog() override;

    // Kind 0 and 1 show OK only, 2 shows OK and Cancel; any other kind only replaces the title
    // and the text and leaves icon and buttons as the previous message left them.
    void setPrompt(const QString &title, const QString &text, int kind);
    void retranslateButtons();

private:
    Ui::PromptDialog *ui;
};

#endif // PROMPTDIALOG_H

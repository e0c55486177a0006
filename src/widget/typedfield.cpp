/*
 * Decides when typed text counts as an edit and whether it is accepted. TypedField filters its
 * line edit's events and, on Enter or loss of focus, calls finish(), which emits commit() for
 * acceptable text and restore() if the field is still marked as modified afterwards. The two
 * validators support this by letting wrong but number-like text stay visible as Intermediate,
 * which takes() then refuses.
 */
#include "typedfield.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Numbers are typed as the program shows them, whatever the system's locale.
QLocale typedLocale()
{
    // Omitting covers numbers turned into text, rejecting covers text being read: "1,000" is not
    // taken as 1000.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

bool onlyNumberCharacters(const QString &text)
{
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char('.') &&
            c != QLatin1Char(','))
            return false;
    }
    return true;
}

} // namespace

// The field is also the parent, so the watcher is destroyed with it and needs no other owner.
TypedField::TypedField(QLineEdit *field) : QObject(field), field(field)
{
    field->installEventFilter(this);
}

TypedField *TypedField::watch(QLineEdit *field, QObject *context, std::function<void()> commit,
                              std::function<void()> restore)
{
    auto *typed = new TypedField(field);
    connect(typed, &TypedField::commit, context, std::move(commit));
    connect(typed, &TypedField::restore, context, std::move(restore));
    return typed;
}

bool TypedField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != field)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            finish(true);
    } else if (event->type() == QEvent::FocusOut) {
        // A context menu over the field is part of editing it.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            finish(false);
    }
    // The field still sees the event: what it then holds is the model's text, unmodified, which
    // its own editingFinished cannot turn into another edit.
    return false;
}

void TypedField::finish(bool byEnter)
{
    // The modified flag is set by typing and cleared by setText(), so text the program wrote never
    // counts as an edit.
    if (finishing || !field->isModified())
        return;
    finishing = true;
    if (takes())
        emit commit();
    // A commit that wrote the model's value back with setText() has cleared the flag. If it is
    // still set, the text was refused by the validator or left untouched by the send path, and
    // both cases end in a restore.
    if (field->isModified()) {
        emit restore();
        // The value the user meant is still to be typed: ready to be typed over.
        if (byEnter && field->hasFocus())
            field->selectAll();
    }
    finishing = false;
}

bool TypedField::takes() const
{
    const QValidator *validator = field->validator();
    if (!validator)
        return true;
    // validate() takes its arguments by reference and may change them, so it gets copies and the
    // check leaves the field as it is.
    QString text = field->text();
    int pos = field->cursorPosition();
    return validator->validate(text, pos) == QValidator::Acceptable;
}

WholeNumberValidator::WholeNumberValidator(int bottom, int top, QObject *parent)
    : QIntValidator(bottom, top, parent)
{
    setLocale(typedLocale());
}

QValidator::State WholeNumberValidator::validate(QString &input, int &pos) const
{
    // A line edit refuses a key that makes its text Invalid. In 0..80, "-1" is raised to
    // Intermediate and stays, while "12a" remains Invalid and the letter is refused.
    const State state = QIntValidator::validate(input, pos);
    if (state == Invalid && onlyNumberCharacters(input))
        return Intermediate;
    return state;
}

void WholeNumberValidator::fixup(QString &) const {}

DecimalValidator::DecimalValidator(double bottom, double top, int decimals, QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
    // Standard notation rules out exponents such as "1e3".
    setNotation(StandardNotation);
    setLocale(typedLocale());
}

QValidator::State DecimalValidator::validate(QString &input, int &pos) const
{
    const State state = QDoubleValidator::validate(input, pos);
    if (state != Invalid || !input.contains(QLatin1Char(',')))
        return state;
    QString withPoint = input;
    withPoint.replace(QLatin1Char(','), QLatin1Char('.'));
    int pointPos = pos;
    // The text is judged as if the comma were a point, but at best it becomes Intermediate: "1,5"
    // stays as typed, while "1,2,3" is refused because "1.2.3" is no number.
    return QDoubleValidator::validate(withPoint, pointPos) == Invalid ? Invalid : Intermediate;
}

void DecimalValidator::fixup(QString &) const {}

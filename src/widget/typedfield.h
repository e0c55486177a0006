#ifndef TYPEDFIELD_H
#define TYPEDFIELD_H

#include <QDoubleValidator>
#include <QIntValidator>
#include <QObject>

#include <functional>

class QLineEdit;

// How every field that takes a typed number ends an edit. When Enter is pressed or the focus
// leaves a field the user has typed in, its text is taken as a whole or not at all: a text the
// field's validator accepts as complete goes to the owner's send path, which stores it, sends it
// and writes back what the model now holds; any other text (out of range, incomplete, written
// with another locale's separator), and one the send path did not take, is replaced by the value
// the model holds, and nothing is sent. A field nobody typed in is left as it is.
//
// Qt's own line edit does neither: a text its validator calls intermediate raises no
// editingFinished and stays on screen, and on losing the focus Qt first runs the validator's
// fix-up, which can turn a refused text into another number, and then reports it as unchanged.
// Owners therefore take their edits from here, not from editingFinished.
class TypedField : public QObject
{
    Q_OBJECT

public:
    // Watches the field for as long as it lives. Both functions run with `context` as their
    // receiver, so disconnecting a child's signals from the owner (as a view's destructor does)
    // stops them. `commit` reads the field's text; `restore` writes the model's value into the
    // field and sends nothing.
    static TypedField *watch(QLineEdit *field, QObject *context, std::function<void()> commit,
                             std::function<void()> restore);

signals:
    void commit();
    void restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TypedField(QLineEdit *field);
    void finish(bool byEnter);
    bool takes() const;

    QLineEdit *field;
    bool finishing = false; // the send path may take the focus away while it runs
};

// A whole number in the C locale, without group separators. A text made only of digits, signs
// and separators stays in the field as typed even when it is no number in the range ("90" in
// 0..80, "-1", "4,5", "100"): refusing the key instead would leave another number on screen
// than the one typed ("100" becoming "10"). Such a text is never acceptable, and the validator
// never rewrites one.
class WholeNumberValidator : public QIntValidator
{
public:
    WholeNumberValidator(int bottom, int top, QObject *parent);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// A decimal number in the C locale: a point before the decimals, no group separators. A comma
// where the point belongs stays in the field as typed and is never acceptable, so "1,5" is
// neither read as 15 nor as 1.5. Otherwise the validator behaves as QDoubleValidator in
// standard notation: a key the field can never use (a decimal beyond the field's, a letter) is
// refused as it is typed.
class DecimalValidator : public QDoubleValidator
{
public:
    DecimalValidator(double bottom, double top, int decimals, QObject *parent);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

#endif // TYPEDFIELD_H

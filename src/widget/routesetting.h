#ifndef ROUTESETTING_H
#define ROUTESETTING_H

#include <QByteArray>
#include <QDialog>

class QCheckBox;

namespace Ui {
class RouteSetting;
}

// The input-to-output routing: one check box per pair of the six inputs and the eight outputs.
// Cell i is output i / 6 and input i % 6; its box is checkBox_Route_<i + 1>. A click toggles the
// pair in AllData::RouteMap and sends that output's whole input mask at once.
class RouteSetting : public QDialog
{
    Q_OBJECT

public:
    explicit RouteSetting(QWidget *parent = nullptr);
    ~RouteSetting() override;

public slots:
    void translateUI();

signals:
    // (flag, frame) of one edit; the owner connects it to the link worker.
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);

protected:
    // Fills the matrix from the model; sends nothing.
    void showEvent(QShowEvent *event) override;

private slots:
    void CheckSlot(int num);

private:
    QCheckBox *checkBoxAt(int index) const;

    Ui::RouteSetting *ui;
};

#endif // ROUTESETTING_H

#pragma once
// The product chooser: before the repair tool's main dialog shows, the user picks the
// product to work for from the product description files ("*.ini" with a [Settings]
// section holding ProgName and ProgID) beside the program.

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

class TChoseProgDlg : public QDialog {
    Q_OBJECT
public:
    explicit TChoseProgDlg(QWidget* parent = nullptr);
    ~TChoseProgDlg() override;

    // The chosen product's ProgID; empty until one is chosen.
    const QString& ProgID() const { return FProgID; }

    QLabel* Label1 = nullptr;
    QListWidget* lbProgID = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void btnNextClick();

    QString FProgID;
};

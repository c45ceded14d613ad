#pragma once
// The bottom strip of the tenant dialogs: 42 pixels high, a plain separator line along its
// top edge and push buttons 25 pixels high anchored to its right end, 9 pixels below the
// line.

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class TMirkBevel;

class TDlgButtonPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDlgButtonPanel(QWidget* parent);

    // A new button at the right end of the row, Width pixels wide (wider when its caption
    // needs it).
    QPushButton* AddButton(const QString& caption, int width);

    TMirkBevel* MirkBevel1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* FRow;
};

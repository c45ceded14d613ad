/*
 * A fixed-height strip whose row begins with a stretch, so buttons from AddButton line up at the
 * right in the order they were added. The bevel is outside the layout; resizeEvent stretches it
 * across the top edge.
 */
#include "tenants/DlgButtonPanel.h"

#include "foundation/MirkBevel.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
constexpr int PanelHeight = 42;
constexpr int ButtonHeight = 25;
}  // namespace

TDlgButtonPanel::TDlgButtonPanel(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(PanelHeight);
    MirkBevel1 = new TMirkBevel(this);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    FRow = new QHBoxLayout(this);
    // The bottom margin works out to 42 - 9 - 25 = 8, so the 25-pixel buttons fill the row
    // exactly.
    FRow->setContentsMargins(8, 9, 8, PanelHeight - 9 - ButtonHeight);
    FRow->setSpacing(6);
    FRow->addStretch(1);
}

QPushButton* TDlgButtonPanel::AddButton(const QString& caption, int width)
{
    auto* button = new QPushButton(caption, this);
    button->setAutoDefault(false);
    // The button is the requested width, or its caption's hinted width if that is wider.
    button->setFixedSize(qMax(width, button->sizeHint().width()), ButtonHeight);
    FRow->addWidget(button);
    return button;
}

void TDlgButtonPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    MirkBevel1->setGeometry(0, 0, width(), 2);
}

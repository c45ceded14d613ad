#include "services/MirkLinkLabel.h"

#include "platform/StyleServices.h"

TMirkLinkLabel::TMirkLinkLabel(QWidget* AOwner) : TLinkLabel(AOwner)
{
    setFocusPolicy(Qt::StrongFocus);  // a tab stop
    UseVisualStyle = true;
}

void TMirkLinkLabel::PaintBackground(QPainter& painter)
{
    // Themed: the parent's background, which Qt has drawn already, shows through.
    if (!StyleServicesEnabled())
        TLinkLabel::PaintBackground(painter);
}

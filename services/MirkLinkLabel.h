#pragma once
// The platform's link label, transparent over its parent while themed drawing is on,
// so it sits on coloured panels; with the classic look it paints as the base label.

#include "platform/LinkLabel.h"

class TMirkLinkLabel : public TLinkLabel {
    Q_OBJECT
public:
    explicit TMirkLinkLabel(QWidget* AOwner = nullptr);

protected:
    void PaintBackground(QPainter& painter) override;
};

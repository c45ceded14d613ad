#pragma once
// The separator line of the system's dialogs. With themed drawing it replaces the
// classic double line by one flat line whose colour follows the parent's background
// (8 percent towards black), and a top or bottom line can show the band of ten
// colours instead. With themed drawing off it paints exactly like the platform's bevel.

#include "platform/Bevel.h"

enum class TMirkBevelStyle { sbsDefault, sbsInmed };

class TMirkBevel : public TBevel {
    Q_OBJECT
public:
    using TBevel::TBevel;

    TMirkBevelStyle MirkBevelStyle() const { return FMirkBevelStyle; }
    // Repaints only when the value changes.
    void SetMirkBevelStyle(TMirkBevelStyle value);

    // One entry of the colour band: the colour and its share of the width in percent
    // (the last entry takes what is left).
    struct TBandEntry {
        int Red, Green, Blue;
        int Percent;
    };
    static const TBandEntry Band[10];

protected:
    void Paint(QPainter& painter) override;

private:
    void PaintBand(QPainter& painter);

    TMirkBevelStyle FMirkBevelStyle = TMirkBevelStyle::sbsDefault;
};

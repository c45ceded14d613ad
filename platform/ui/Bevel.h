#pragma once
// The platform's bevel: a separator line or frame in the classic raised or lowered
// look, two one-pixel lines in the button shadow and highlight colours.

#include <QWidget>

class QPainter;

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public QWidget {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle style);

    // Draws the axis-parallel line from (x1, y1) towards (x2, y2) in one-pixel width;
    // like the platform's line drawing, the end point itself is not painted.
    static void DrawLine(QPainter& painter, const QColor& color, int x1, int y1, int x2, int y2);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The painting of the control; descendants replace it.
    virtual void Paint(QPainter& painter);
    // The classic double-line painting.
    void PaintBevel(QPainter& painter);

private:
    TBevelShape FShape = TBevelShape::bsBox;
    TBevelStyle FStyle = TBevelStyle::bsLowered;
};
